// Test helpers of the evaluation modules: the table set-up, positions from FEN text, the colour
// mirror of a position, and the two per-thread caches that a search thread would own.
#pragma once

#include <string>

#include "board/position.h"
#include "evaluation/kingsafety.h"
#include "evaluation/pawnstructure.h"

// Builds the board tables and the evaluation tables once per process.
void prepareEvaluationTables();

// The position of a FEN text with its derived state; fails the current test on a rejected text.
BoardPosition positionFromFen(const std::string& fen);

// Ranks mirrored, colours, side to move, castling rights and en-passant square swapped.
BoardPosition colourFlipped(const BoardPosition& position);

// One pawn hash and one king-safety table, as a search thread owns them (static, large).
struct EvaluationCaches {
    PawnHashEntry* pawnTable;
    KingSafetyEntry* kingSafetyTable;
};
// The process's test caches, emptied.
EvaluationCaches clearedEvaluationCaches();

struct EvaluationState;

// A state with the pawn analysis and pawn terms done and the positional terms evaluated, as
// evaluatePosition leaves it; returns the positional value.
int evaluateIntoState(const BoardPosition& position, EvaluationState* state);
