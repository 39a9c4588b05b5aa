// The principal-variation search: the interior node of the alpha-beta search, with the
// transposition table, tablebase probes, null move with verification, singular extension,
// internal iterative deepening, futility and history pruning and late-move reductions.
// Depths are in half plies: one ply is 2, and a node below 2 is a quiescence node.
#pragma once

#include <cstdint>

#include "board/context.h"
#include "evaluation/evaluation.h"
#include "evaluation/pawnstructure.h"

// Fail-soft value of the node. pv receives the best line below it (thread 0 only). A node of a
// stopping search returns 0, which its callers drop.
REGISTER_ARGUMENTS int principalVariationSearch(SearchContext* context, int alpha, int beta, int ply,
                                                int depth, uint8_t pvNode, uint8_t reduced,
                                                uint32_t excludedMove, PrincipalVariation* pv);
// A plain alpha-beta search of the node that confirms a null-move cut-off: no table, no pruning.
int verificationSearch(SearchContext* context, int alpha, int beta, int ply, int depth, uint32_t hashMove,
                       PrincipalVariation* pv);
// The move leaves the target square of the threat, and the exchange there does not lose.
bool isSafeThreatEscape(uint32_t move, uint32_t threatMove, const BoardPosition* position);
// The pre-move check test of history pruning: the moved piece (not a king) attacks the enemy
// king from its target square, or it uncovers a rook, bishop or queen behind it.
REGISTER_ARGUMENTS bool mayGiveCheck(uint32_t move, const BoardPosition* position);

// The static evaluation of the node's position through the thread's caches.
inline int evaluateNode(SearchContext* context) {
    return cachedEvaluation(&context->position, context->pawnTable, context->kingSafetyTable,
                            context->evaluationCache);
}

// Starts reading the node's evaluation cache word and pawn table entry into the cache right
// after the move is made, so that a stand pat or a pruning test does not wait for memory.
inline void prefetchEvaluationEntries(const SearchContext* context) {
    const BoardPosition* position = &context->position;
    if (context->evaluationCache != nullptr)
        __builtin_prefetch(context->evaluationCache + (position->hashKey & (evaluationCacheEntries - 1)));
    if (context->pawnTable != nullptr)
        __builtin_prefetch(context->pawnTable + (position->pawnKey & (pawnHashEntries - 1)));
}

// Whether the position repeats one of the game or the search since the last irreversible
// move: the keys of every second position back, four plies and more, within the half-move
// clock and never before the start of the key history.
inline bool isRepetition(const SearchContext* context, int ply) {
    const uint64_t key = context->position.hashKey;
    int lowest = gameHistorySize + ply - context->position.halfMoveClock;
    if (lowest < 0) lowest = 0;
    for (int i = gameHistorySize + ply - 4; i >= lowest; i -= 2)
        if (context->keyHistory[i] == key) return true;
    return false;
}

// Mate-distance bounds: nothing beats a mate at this ply or being mated at it. The window
// shrinks to what is still possible; true (with the value in *result) when nothing is.
inline bool narrowToMateDistance(int ply, bool inCheck, int* alpha, int* beta, int* result) {
    if (*alpha < ply - 30000 && !inCheck) {
        *alpha = ply - 30000;
        if (*alpha >= *beta) {
            *result = *alpha;
            return true;
        }
    }
    if (*beta > 30001 - ply) {
        *beta = 30001 - ply;
        if (*alpha >= *beta) {
            *result = *beta;
            return true;
        }
    }
    return false;
}

// line := move followed by the child's line.
inline void updatePv(const PrincipalVariation* child, PrincipalVariation* line, uint32_t move) {
    line->moves[0] = static_cast<uint16_t>(move & 0xffff);
    int length = child->length;
    if (length > 65) length = 65;
    for (int i = 0; i < length; i++) line->moves[i + 1] = child->moves[i];
    line->length = length + 1;
}
