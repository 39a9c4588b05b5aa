// The static evaluation's driver: pawn hash probe, material part with bishop pair and tempo, the
// bitbase's draws, the positional terms, and the endgame scale of the material table.

#include "evaluation/evaluation.h"

#include <algorithm>
#include <atomic>

#include "base/engineoptions.h"
#include "evaluation/evaluationpieces.h"
#include "evaluation/evaluationtables.h"
#include "evaluation/kpbitbase.h"
#include "evaluation/materialtable.h"

namespace {

bool hasBishopPair(const BoardPosition* position, int colour) {
    const uint64_t bishops = position->pieceBitboards[whiteBishop + colour];
#if defined(__i386__)
    // The square colours repeat every 32 squares: the set's two halves folded into one word are
    // tested with 32-bit masks instead of moving two 64-bit sets through SSE registers.
    const uint32_t folded = static_cast<uint32_t>(bishops) | static_cast<uint32_t>(bishops >> 32);
    return (folded & 0x55aa55aau) != 0 && (folded & 0xaa55aa55u) != 0;
#else
    return (bishops & lightSquares) != 0 && (bishops & darkSquares) != 0;
#endif
}

// The blended material part from the side to move's view; pawn terms when given.
int materialPart(const BoardPosition* position, const EvaluationState* pawnTerms, int pairOpening,
                 int pairEndgame) {
    int opening = position->openingSum[white] - position->openingSum[black];
    int endgame = position->endgameSum[white] - position->endgameSum[black];
    if (pawnTerms != nullptr) {
        opening += pawnTerms->openingValue[white] - pawnTerms->openingValue[black];
        endgame += pawnTerms->endgameValue[white] - pawnTerms->endgameValue[black];
    }
    if (hasBishopPair(position, white)) opening += pairOpening, endgame += pairEndgame;
    if (hasBishopPair(position, black)) opening -= pairOpening, endgame -= pairEndgame;
    if (position->activeColor == white)
        opening += 20, endgame += 10;
    else
        opening -= 20, endgame -= 10;
    int material = blendByPhase(opening, endgame, position->phase);
    return position->activeColor == white ? material : -material;
}

// The material table's scale for the side the total favours. A position that the bitbase has
// judged won or lost keeps its value: the rook-pawn rule of the table would call some of them
// drawn.
int scaleByMaterial(const BoardPosition* position, int total, bool judgedByBitbase) {
    if (judgedByBitbase) return total;
    bool favoursBlack = position->activeColor == white ? total < 0 : total > 0;
    int favoured = favoursBlack ? black : white;
    if (nonPawnCount(position, favoured) >= 5 || countPieces(position, whiteQueen) >= 2 ||
        countPieces(position, blackQueen) >= 2)
        return total;
    const MaterialEntry& entry = materialTable[materialTableIndex(position)];
    int scale = favoured == white ? entry.whiteScale : entry.blackScale;
    int type = favoured == white ? entry.whiteType : entry.blackType;
    if (type != 0) scale = std::min(scale, endgameScaleFactor(position, type, favoured));
    return total * scale / 16;
}

// Kings and single pawns: 1 when the bitbase calls the position won or lost, 0 when drawn, -1 when
// it does not apply.
int bitbaseVerdict(const BoardPosition* position) {
    if (!hasKingsAndSinglePawns(position)) return -1;
    return probeKpkpBitbase(position) != 0 ? 1 : 0;
}

// Men of the colour in the enemy half (ranks 5-8 for White, 1-4 for Black): the half is two of the
// four 16-bit chunks that popCount adds up, so the other two are not looked up.
int menInEnemyHalf(const BoardPosition* position, int colour) {
    const uint64_t men = position->colorPieces[colour];
    if (colour == white) return popCount16[men >> 48] + popCount16[(men >> 32) & 0xffff];
    return popCount16[men & 0xffff] + popCount16[(men >> 16) & 0xffff];
}

// The protocol thread may change these during a search; a relaxed read sees one value or the other.
int bishopPairOpening() {
    return valueBishopPairOpening.load(std::memory_order_relaxed);
}
int bishopPairEndgame() {
    return valueBishopPairEndgame.load(std::memory_order_relaxed);
}

// The positional part, inlined into the evaluation driver: every evaluation saves a call frame.
[[gnu::always_inline]] inline int positionalTerms(const BoardPosition* position, EvaluationState* state) {
    // The sums are cleared together, before any load that might alias them, so that the compiler
    // merges their stores into a few wide ones.
    for (int c = white; c <= black; c++) {
        state->openingValue[c] = 0;
        state->endgameValue[c] = 0;
        state->kingAttackerCount[c] = 0;
        state->threatCount[c] = 0;
        state->kingAttackWeightSum[c] = 0;
        state->enemyHalfExtra[c] = 0;
    }
    state->packedExtra = 0;
    for (int c = white; c <= black; c++) {
        int o = 1 - c;
        state->mobilityArea[c] = ~(position->colorPieces[c] | state->pawnAttacks[o]);
        state->unguardedPieces[c] = position->colorPieces[c] & ~state->pawnAttacks[c];
        state->attackedSquares[c] = state->pawnAttacks[c];
        state->kingZone[c] = pieceAttacks[whiteKing][position->kingSquare[c]];
        state->evaluateKingSafety[c] = needsKingSafety(position, c);
    }
    evaluatePieces(position, state);
    state->packedExtra += evaluateBlockedPawns(position);
    if (state->passedPawns[white] | state->passedPawns[black]) evaluatePassedPawns(position, state);
    if (state->evaluateKingSafety[white])
        state->openingValue[white] -= kingSafetyPenalty<white>(position, state);
    if (state->evaluateKingSafety[black])
        state->openingValue[black] -= kingSafetyPenalty<black>(position, state);
    for (int c = white; c <= black; c++) {
        if (isWeakPawnlessSide(position, c)) {
            int penalty = cornerPenalty(position, c);
            state->openingValue[c] -= penalty;
            state->endgameValue[c] -= penalty;
            break;
        }
    }
    for (int c = white; c <= black; c++) {
        int inEnemyHalf = std::min(16, menInEnemyHalf(position, c));
        state->openingValue[c] += (state->enemyHalfExtra[c] + inEnemyHalf) * enemyHalfWeight[inEnemyHalf];
    }
    addDoubleThreats(state);
    return blendByPhase(
        state->openingValue[white] - state->openingValue[black] + packedOpening(state->packedExtra),
        state->endgameValue[white] - state->endgameValue[black] + packedEndgame(state->packedExtra),
        position->phase);
}

// The whole evaluation with the given bishop-pair values.
int evaluateWithPairValues(const BoardPosition* position, PawnHashEntry* pawnTable,
                           KingSafetyEntry* kingSafetyTable, int pairOpening, int pairEndgame) {
    EvaluationState state;
    state.kingSafetyTable = kingSafetyTable;
    if (pawnTable == nullptr || !loadPawnHashEntry(pawnTable, position, &state)) {
        for (int c = white; c <= black; c++) state.openingValue[c] = state.endgameValue[c] = 0;
        analyzePawnStructure(position, &state);
        evaluatePawnTerms(position, &state);
        if (pawnTable != nullptr) storePawnHashEntry(pawnTable, position, &state);
    }
    int material = materialPart(position, &state, pairOpening, pairEndgame);
    int verdict = bitbaseVerdict(position);
    if (verdict == 0) return 0;
    int positional = positionalTerms(position, &state);
    int total = material + (position->activeColor == white ? positional : -positional);
    return scaleByMaterial(position, total, verdict == 1);
}

} // namespace

bool needsKingSafety(const BoardPosition* position, int colour) {
    int other = 1 - colour;
    return position->pieceBitboards[whiteQueen + other] != 0 && nonPawnCount(position, other) >= 3;
}

bool isWeakPawnlessSide(const BoardPosition* position, int colour) {
    return position->pawnCount[white] + position->pawnCount[black] == 0 &&
           nonPawnCount(position, colour) <= 2 &&
           phaseWeight(position, colour) < phaseWeight(position, 1 - colour);
}

int32_t evaluateBlockedPawns(const BoardPosition* position) {
    int whiteBlocked = popCount(position->pieceBitboards[whitePawn] & (position->allPieces >> 8));
    int blackBlocked = popCount(position->pieceBitboards[blackPawn] & (position->allPieces << 8));
    return (whiteBlocked - blackBlocked) * packScore(-3, -10);
}

void addDoubleThreats(EvaluationState* state) {
    if (state->threatCount[white] >= 2) state->packedExtra += packScore(15, 25);
    if (state->threatCount[black] >= 2) state->packedExtra -= packScore(15, 25);
}

int evaluatePositionalTerms(const BoardPosition* position, EvaluationState* state) {
    return positionalTerms(position, state);
}

int evaluatePosition(const BoardPosition* position, PawnHashEntry* pawnTable,
                     KingSafetyEntry* kingSafetyTable) {
    return evaluateWithPairValues(position, pawnTable, kingSafetyTable, bishopPairOpening(),
                                  bishopPairEndgame());
}

int cachedEvaluation(const BoardPosition* position, PawnHashEntry* pawnTable,
                     KingSafetyEntry* kingSafetyTable, uint64_t* evaluationCache) {
    const int pairOpening = bishopPairOpening();
    const int pairEndgame = bishopPairEndgame();
    if (evaluationCache == nullptr)
        return evaluateWithPairValues(position, pawnTable, kingSafetyTable, pairOpening, pairEndgame);
    // The bishop-pair options change the value, so they take part in the key: an entry made
    // with other values does not match.
    // Both go to the upper half, mixed in 32 bits first: a 32-bit processor touches one word.
    const uint32_t pairMix = static_cast<uint32_t>(pairOpening) << 16 ^ static_cast<uint32_t>(pairEndgame);
    const uint64_t key = position->hashKey ^ static_cast<uint64_t>(pairMix) << 32;
    uint64_t* slot = &evaluationCache[key & (evaluationCacheEntries - 1)];
    const uint64_t tag = key & ~uint64_t{0xffff};
    // The search revisits many positions in every iteration: a hit saves a whole evaluation.
    if ((*slot & ~uint64_t{0xffff}) == tag) return static_cast<int16_t>(*slot & 0xffff);
    const int value = evaluateWithPairValues(position, pawnTable, kingSafetyTable, pairOpening, pairEndgame);
    if (value >= -32768 && value <= 32767) *slot = tag | static_cast<uint16_t>(value);
    return value;
}

void clearEvaluationCache(uint64_t* evaluationCache) {
    for (int i = 0; i < evaluationCacheEntries; i++) evaluationCache[i] = 0;
}

int materialBalance(const BoardPosition* position) {
    return scaleByMaterial(position,
                           materialPart(position, nullptr, bishopPairOpening(), bishopPairEndgame()),
                           bitbaseVerdict(position) == 1);
}
