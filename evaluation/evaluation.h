// The static evaluation: a tapered score (opening and endgame halves blended by the game phase) of
// material and piece-square sums, pawn structure, piece terms, passed pawns and king safety, scaled
// by the material table's endgame knowledge, with the king-and-pawn bitbase's draws taken as exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "board/position.h"
#include "evaluation/kingsafety.h"
#include "evaluation/pawnstructure.h"

// The work record of one evaluation, on the caller's stack. [2] arrays are indexed by colour.
struct EvaluationState {
    // The fields of the pawn hash entry, in its order and with its types (pawnstructure.cpp checks
    // it): a hit copies them as one block.
    uint64_t pawnAttacks[2]; // squares its pawns attack now
    uint64_t passedPawns[2];
    uint64_t holes[2];            // centre squares the side's pawns can never defend
    uint64_t pawnReachAttacks[2]; // squares its pawns attack now or after safe advances
    uint8_t pawnPotential[2];     // a passed, candidate or blocked advanced pawn
    int32_t openingValue[2];      // per side, a side's good terms positive in its own slot
    int32_t endgameValue[2];
    int32_t pawnColourWeight[2][2]; // [light 0 / dark 1][side]: centre weights of its pawns

    uint64_t frontFill[2];            // the side's pawns and the squares ahead of them on their files
    uint64_t rearSpan[2];             // squares behind the side's pawns on their files
    uint64_t doubledPawns[2];         // pawns with a friendly pawn ahead on the file
    uint64_t candidatePawns[2];       // candidate passed pawns
    uint64_t blockedAdvancedPawns[2]; // feeds pawnPotential only
    uint64_t weakPawns[2];            // pawns no friendly pawn can support
    uint64_t wedgeFiles[2];           // below (White) a point held by two protected enemy pawns
    uint64_t mobilityArea[2];         // not own pieces, not attacked by enemy pawns
    uint64_t unguardedPieces[2];      // own men not attacked by own pawns
    uint64_t kingZone[2];             // the king's neighbour squares
    uint64_t attackedSquares[2];      // pawn attacks plus those of every piece evaluated so far
    int32_t kingAttackerCount[2];     // [White]: White's attackers of Black's king zone
    int32_t threatCount[2];           // threats by the side
    int32_t kingAttackWeightSum[2];   // [White]: summed weights of White's king attackers
    int32_t enemyHalfExtra[2];        // +1 per rook, +3 per queen in the enemy half
    uint8_t evaluateKingSafety[2];    // the side's king safety is scored
    KingSafetyEntry* kingSafetyTable; // the caller's king-safety cache
    int32_t packedExtra;              // packed, White's view
};

// Bytes of the pawn fields, which stand in the same order in PawnHashEntry (pawnstructure.cpp
// checks it), so that a hit and a store copy them as one block rather than field by field.
constexpr size_t cachedPawnBytes = offsetof(EvaluationState, pawnColourWeight) +
                                   sizeof(EvaluationState::pawnColourWeight) -
                                   offsetof(EvaluationState, pawnAttacks);

// The state's pawn fields from the position's slot when it holds its pawn key; false on a miss.
// Inline: every evaluation probes, and most probes hit.
inline bool loadPawnHashEntry(const PawnHashEntry* table, const BoardPosition* position,
                              EvaluationState* state) {
    const PawnHashEntry& entry = table[position->pawnKey & (pawnHashEntries - 1)];
    if (position->pawnKey == 0 || entry.pawnKey != position->pawnKey) return false;
    std::memcpy(&state->pawnAttacks, &entry.pawnAttacks, cachedPawnBytes);
    return true;
}

// Halves of a packed score (endgame * 65536 + opening).
inline int packedOpening(int32_t packed) {
    return static_cast<int16_t>(static_cast<uint16_t>(packed & 0xffff));
}
inline int packedEndgame(int32_t packed) {
    return (packed + 0x8000) >> 16;
}

// (opening * (256 - phase) + endgame * phase) / 256, truncating toward zero.
inline int blendByPhase(int opening, int endgame, int phase) {
    return (opening * (256 - phase) + endgame * phase) / 256;
}

// Score of the position in centipawns from the side to move's view. The two caches are the
// calling thread's own.
int evaluatePosition(const BoardPosition* position, PawnHashEntry* pawnTable,
                     KingSafetyEntry* kingSafetyTable);
// A search thread's cache of whole evaluations, slot = hashKey & 0xffff: each word holds the upper
// 48 bits of the key (with the bishop-pair values mixed in) and the value in its low 16 bits.
constexpr int evaluationCacheEntries = 65536;

// evaluatePosition through the cache (none when it is null); the same value either way.
REGISTER_ARGUMENTS int cachedEvaluation(const BoardPosition* position, PawnHashEntry* pawnTable,
                                        KingSafetyEntry* kingSafetyTable, uint64_t* evaluationCache);
void clearEvaluationCache(uint64_t* evaluationCache);
// The positional part (White's view) for a state whose pawn fields are filled.
int evaluatePositionalTerms(const BoardPosition* position, EvaluationState* state);
// Material and piece-square sums with bishop pair and tempo, scaled; the side to move's view.
int materialBalance(const BoardPosition* position);

// The colour's king safety is scored: its opponent has a queen and two more men besides the king.
bool needsKingSafety(const BoardPosition* position, int colour);
// No pawns at all, the colour has at most one piece besides its king and less material than the
// other side.
bool isWeakPawnlessSide(const BoardPosition* position, int colour);
// Blocked pawns (a man directly in front), packed, White's view.
int32_t evaluateBlockedPawns(const BoardPosition* position);
// Adds the double-threat bonus of each side with two or more threats to packedExtra.
void addDoubleThreats(EvaluationState* state);
