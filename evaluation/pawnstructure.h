// Pawn structure: the pawn sets and per-side pawn terms derived from the two pawn bitboards alone,
// cached per search thread under the position's pawn key, and the passed-pawn terms, which depend
// on kings and pieces and are evaluated every time.
#pragma once

#include <cstdint>

#include "board/position.h"

struct EvaluationState;

// One slot of a thread's pawn hash: what the later evaluation steps read of the pawn analysis.
struct PawnHashEntry {
    uint64_t pawnKey; // 0: empty
    uint64_t pawnAttacks[2];
    uint64_t passedPawns[2];
    uint64_t holes[2];
    uint64_t pawnReachAttacks[2];
    uint8_t pawnPotential[2];
    int32_t openingValue[2]; // pawn terms per side
    int32_t endgameValue[2];
    int32_t pawnColourWeight[2][2];
};

constexpr int pawnHashEntries = 65536; // per search thread; slot = pawnKey & 0xffff

// Fills every pawn set of the state for both sides.
void analyzePawnStructure(const BoardPosition* position, EvaluationState* state);
// Adds the doubled, weak and candidate pawn terms to openingValue and endgameValue.
void evaluatePawnTerms(const BoardPosition* position, EvaluationState* state);
// Adds the passed-pawn terms to packedExtra and endgameValue; needs the pieces' attack sets.
REGISTER_ARGUMENTS void evaluatePassedPawns(const BoardPosition* position, EvaluationState* state);

// loadPawnHashEntry, inline in evaluation.h where the state is defined, reads a slot.
// Overwrites the position's slot with the state's pawn fields.
void storePawnHashEntry(PawnHashEntry* table, const BoardPosition* position, const EvaluationState* state);

// low + ((high - low) * passerRankWeight[r] + 128) / 256.
int interpolateByRank(int low, int high, int relativeRank);
// The colour's king escorts the passed pawn to promotion.
bool isKingEscortedPasser(const BoardPosition* position, int pawnSquare, int colour);
// No enemy pawn ahead of the square on its own or a neighbouring file.
bool isPassedSquare(const BoardPosition* position, int square, int colour);
// The man on square is a pawn and, for its colour, pawnSquare is a passed square.
bool isPassedPawnOn(int square, int pawnSquare, const BoardPosition* position);
