// Quiescence search: a fail-soft alpha-beta over captures, promotions and first-level quiet
// checks (evasions in check), with stand pat and delta pruning.
#include "search/quiescence.h"

#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/moveiterator.h"
#include "board/position.h"
#include "evaluation/evaluation.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timecontrol.h"

// Needs ply of at least 1 and the caller's checkingMove already set in the record of ply - 1,
// which is how the node learns that it is in check. A return of 0 after a stop is no value.
int quiescenceSearch(SearchContext* context, int alpha, int beta, int ply, int qdepth, uint8_t pvNode,
                     PrincipalVariation* pv) {
    BoardPosition* position = &context->position;
    int bestValue = -30000;
    const bool inCheck = context->plies[ply - 1].checkingMove != 0;
    pv->length = 0;

    countSearchNode(context);
    if (isSearchStopped(context)) return 0;
    const int side = position->activeColor;
    if (isRepetition(context, ply)) return context->drawValue[side];

    int standPat = 0;
    // In check there is no stand pat, as doing nothing is not an option; bestValue then stays at
    // -30000 until an evasion has been searched.
    if (!inCheck) {
        standPat = evaluateNode(context);
        if (standPat > alpha) {
            alpha = standPat;
            if (standPat >= beta) return standPat;
        }
        bestValue = standPat;
    }
    // Ends the recursion with the static value, even in check, before this ply's record is used.
    if (ply >= 64) return evaluateNode(context);

    int bounded;
    if (narrowToMateDistance(ply, inCheck, &alpha, &beta, &bounded)) return bounded;

    savePlyState(context);
    MoveIterator iterator;
    initQuiescenceMoveIterator(&iterator, position, context->plies[ply].killers, context->historyValues,
                               qdepth, inCheck);
    PrincipalVariation childLine;
    // In check standPat is only a placeholder 0, so a gain built on it would mean nothing.
    const bool deltaPruning = !pvNode && !inCheck;
    for (uint32_t move = nextMove(&iterator); move != noMove; move = nextMove(&iterator)) {
        const int from = moveFrom(move);
        const int to = moveTo(move);
        if (deltaPruning) {
            const int mover = position->board[from];
            const int victim = position->board[to];
            const bool isPawn = (mover & ~1) == whitePawn;
            const int promotion = movePromotion(move);
            // The most the move is expected to reach, with a margin of 50. With standPat 0, alpha
            // 400 and a victim worth 300 it is 350, and the move is skipped.
            int gain = standPat + pieceValue[victim] + 50;
            if (promotion != 0) gain += pieceValue[promotion] - pieceValue[whitePawn];
            // The target square of an en passant capture is empty, so the pawn taken is added
            // here.
            if (isPawn && to == position->enPassantSquare) gain += pieceValue[whitePawn];
            // Captures of the queen, queen promotions and pawns going to the seventh rank can
            // change the game too much to be judged by material alone, and so can a check.
            if (gain < alpha && (victim & ~1) != whiteQueen && promotion != whiteQueen &&
                !(isPawn && hasSquare(seventhRank[side], to)) && !givesCheck(move, position)) {
                // Keeps the result fail-soft: the skipped move may have been worth this much,
                // which is still below alpha.
                if (gain > bestValue) bestValue = gain;
                continue;
            }
        }
        if (makeMove(context, move) != 0) {
            unmakeMove(context);
            continue;
        }
        prefetchEvaluationEntries(context);
        if (!isMadeMoveLegal(context, inCheck)) {
            unmakeMove(context);
            continue;
        }
        // Written before the call because the child reads it as its own in-check flag.
        context->plies[ply].checkingMove = isMadeMoveCheck(context) ? 1 : 0;
        // Successive captures go 0, -2, -4, while an evasion passes qdepth on unchanged.
        const int childDepth = inCheck ? qdepth : qdepth - 2;
        const int value = -quiescenceSearch(context, -beta, -alpha, ply + 1, childDepth, pvNode, &childLine);
        unmakeMove(context);
        if (isStopping(context)) return 0;
        if (value > bestValue) {
            bestValue = value;
            if (context->eventCallback != nullptr) updatePv(&childLine, pv, move);
            if (value > alpha) {
                alpha = value;
                if (value >= beta) return value;
            }
        }
    }
    // Only possible in check, since otherwise bestValue started from standPat. No evasion was
    // legal, so this is mate: -29995 at ply 5.
    if (bestValue == -30000) return ply - 30000;
    return bestValue;
}
