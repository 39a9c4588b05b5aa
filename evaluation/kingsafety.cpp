// King safety: attack weights on the king's neighbourhood, pawn storms, the own queen's distance,
// and the cached pawn shelter of the king's square and of the squares it may still castle to.

#include "evaluation/kingsafety.h"

#include <algorithm>

#include "evaluation/evaluation.h"
#include "evaluation/evaluationtables.h"

namespace {

// Ranks 2 to 7, where a pawn of either colour may stand.
constexpr uint64_t pawnRanks = 0x00ffffffffffff00ULL;

// Lowest square of a non-empty set. A 32-bit processor counts the trailing zeros of a 64-bit word
// by a library call, so it scans the low half and else the high half.
int lowestSquare(uint64_t set) {
#if defined(__i386__)
    const uint32_t low = static_cast<uint32_t>(set);
    return low != 0 ? __builtin_ctz(low) : 32 + __builtin_ctz(static_cast<uint32_t>(set >> 32));
#else
    return __builtin_ctzll(set);
#endif
}

// Distance of the pawn of the colour on the file that shelters best: the nearest one at or ahead
// of the king's rank short of the last rank, measured to the far end of the file; 0 for none.
// One bit scan finds it instead of a walk along the file.
int shelterDistance(uint64_t pawns, int file, int kingSquare, int colour) {
    const uint64_t shelter = pawns & fileMask[file] & pawnRanks & ~ranksBehind[colour][kingSquare];
    if (shelter == 0) return 0;
    if (colour == white) return 7 - (lowestSquare(shelter) >> 3);
    return (63 - __builtin_clzll(shelter)) >> 3;
}

// Distance of the nearest storming pawn on the file to the king's back rank; 7 for none.
int stormDistance(uint64_t enemyPawns, int file, int colour) {
    const uint64_t storming = enemyPawns & fileMask[file];
    if (storming == 0) return 7;
    if (colour == white) return lowestSquare(storming) >> 3;
    return 7 - ((63 - __builtin_clzll(storming)) >> 3);
}

// The shelter of the colour's king on a miss of the cache (entry null for no cache): the value of
// its square, averaged with the best square it may still castle to; stored in the entry. Kept out
// of line so that the usual hit runs without its registers.
[[gnu::noinline]] int computeShelter(const BoardPosition* position, int colour, uint64_t key,
                                     KingSafetyEntry* entry) {
    int here = kingShelterValue(position, position->kingSquare[colour], colour);
    int best = here;
    int shortRight = colour == white ? whiteShortCastling : blackShortCastling;
    int longRight = colour == white ? whiteLongCastling : blackLongCastling;
    if (position->castlingRights & shortRight)
        best = std::min(best, kingShelterValue(position, colour == white ? 6 : 62, colour));
    if (position->castlingRights & longRight)
        best = std::min(best, kingShelterValue(position, colour == white ? 1 : 57, colour));
    int shelter = (here + best) / 2;
    if (entry != nullptr) *entry = {key, shelter};
    return shelter;
}

} // namespace

int kingShelterValue(const BoardPosition* position, int kingSquare, int colour) {
    uint64_t pawns = position->pieceBitboards[whitePawn + colour];
    uint64_t enemyPawns = position->pieceBitboards[whitePawn + 1 - colour];
    int open = std::min(6, popCount(bishopAttacks(kingSquare, pawns) & ~pawns));
    int value = 36 - (6 - open) * (6 - open);
    int kingFile = kingSquare & 7;
    int first = std::max(0, kingFile - 1), last = std::min(7, kingFile + 1);
    for (int file = first; file <= last; file++) {
        int distance = shelterDistance(pawns, file, kingSquare, colour);
        value += 36 - distance * distance;
    }
    // A perfect shelter still counts a little.
    if (value == 0) value = 11;
    for (int file = first; file <= last; file++)
        value += stormPenalty[stormDistance(enemyPawns, file, colour)];
    return value;
}

int ownQueenDistance(const BoardPosition* position, int kingSquare, int queenCode) {
    // The nearest queen straight from the distance table, rather than growing rings around the king.
    int nearest = 15;
    for (uint64_t queens = position->pieceBitboards[queenCode]; queens;)
        nearest = std::min(nearest, taxicabDistance[kingSquare][popHighestSquare(&queens)]);
    return nearest;
}

template <int colour> int kingSafetyPenalty(const BoardPosition* position, EvaluationState* state) {
    constexpr int other = 1 - colour;
    int king = position->kingSquare[colour];
    const KingZonePawnReach& reach = kingZonePawnReach[king];
    uint64_t storming =
        position->pieceBitboards[whitePawn + other] & (colour == white ? reach.blackPawns : reach.whitePawns);
    storming &= ~(state->kingZone[colour] & fileInFront[colour][king]);
    int attackers = popCount(storming) + state->kingAttackerCount[other];
    state->kingAttackerCount[other] = attackers;
    // Weights and distances are never negative: unsigned, the divisions are plain shifts.
    uint32_t attackWeights = static_cast<uint32_t>(state->kingAttackWeightSum[other]);
    int attack = static_cast<int>(attackWeights * kingAttackWeight[std::min(attackers, 16)] / 256);
    uint32_t queenDistance = static_cast<uint32_t>(ownQueenDistance(position, king, whiteQueen + colour));
    // 8/256 of the product, as one shift.
    int queen = static_cast<int>(queenDistance * kingAttackWeight[std::min(attackers + 1, 16)] / 32);

    uint64_t key = kingSafetyKey(position, colour);
    KingSafetyEntry* entry =
        state->kingSafetyTable ? &state->kingSafetyTable[key & (kingSafetyEntries - 1)] : nullptr;
    int shelter = entry != nullptr && key != 0 && entry->key == key
                      ? entry->value
                      : computeShelter(position, colour, key, entry);
    return attack + queen + shelter;
}

template int kingSafetyPenalty<white>(const BoardPosition* position, EvaluationState* state);
template int kingSafetyPenalty<black>(const BoardPosition* position, EvaluationState* state);

int kingSafetyPenalty(const BoardPosition* position, EvaluationState* state, int colour) {
    return colour == white ? kingSafetyPenalty<white>(position, state)
                           : kingSafetyPenalty<black>(position, state);
}
