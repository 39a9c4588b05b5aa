// Shared helpers of the move-generation tests: table set-up, positions from FEN, move words
// from text and back, and draining an iterator with the stage of every move.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/context.h"
#include "board/history.h"
#include "board/moveiterator.h"

// The board tables plus the history offsets and the stage tables, once per process.
void prepareMoveTables();

// A context at the FEN's root with empty killers on every ply and a zero history table.
struct MoveTestBoard {
    SearchContext context;
    uint16_t history[historyTableSize];
};
// Sets the board up; false when the FEN is refused.
bool setUpBoard(MoveTestBoard* board, const std::string& fen);

// A normal iterator over the board's root position with its ply-0 killers and history table.
void startIterator(MoveTestBoard* board, MoveIterator* iterator, uint32_t hashMove, bool inCheck);

// "e2e4", "e7e8q" (promotion letters q, r, b, n) into a move word without value.
uint32_t moveFromText(const std::string& text);
std::string moveToText(uint32_t move);
inline int16_t valueOf(uint32_t move) {
    return static_cast<int16_t>(move >> 16);
}

// A move as handed out, with the stage code it came from.
struct StagedMove {
    uint32_t move;
    int stage;
};
std::vector<StagedMove> drainIterator(MoveIterator* iterator);
// The moves alone, low 16 bits.
std::vector<uint32_t> moveWords(const std::vector<StagedMove>& moves);
// Low 16 bits of the list entries moves[0 .. moveCount - 1].
std::vector<uint32_t> listedWords(const MoveIterator& iterator);
// Space-separated move texts, for failure messages.
std::string movesToText(const std::vector<uint32_t>& moves);
