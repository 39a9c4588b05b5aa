// The mate search: iterations of a plain alpha-beta search with the table, killers and history
// for move order, looking only for forced mates.
#include "search/matesearch.h"

#include "base/tools.h"
#include "board/bitboard.h"
#include "board/history.h"
#include "board/makemove.h"
#include "board/movegeneration.h"
#include "search/hash.h"
#include "search/rootsearch.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timecontrol.h"

namespace {

// "stop" ends a mate search too: the nodes unwind at once and store nothing on the way.
inline bool isMateSearchStopped(const SearchContext* context) {
    return loadFlag(context->stopRequested) != 0;
}

// Expects the move to be on the board already. On a false return it has also taken the move back,
// so the caller goes on to the next move without calling unmakeMove itself.
inline bool isLegalAfterMake(SearchContext* context, int castlingResult) {
    if (castlingResult == 0 && isLastMoveLegal(&context->position)) return true;
    unmakeMove(context);
    return false;
}

} // namespace

// Tries the replies in turn: king steps, then capture of the checker, then a block. Everything
// after the king steps relies on there being a single checker.
bool hasEscapeFromCheck(const BoardPosition* position) {
    const int side = position->activeColor;
    const int other = 1 - side;
    const int king = position->kingSquare[side];
    const uint64_t own = position->colorPieces[side];
    // With the king lifted off, a slider's line through the king's square still counts.
    const uint64_t withoutKing = position->allPieces & squareClearMask[king];
    // Enemy pieces stay among the targets, so capturing a checker with the king is covered here,
    // provided no other enemy piece attacks that square.
    uint64_t targets = kingAttacks(king) & ~own;
    while (targets != 0) {
        const int square = popHighestSquare(&targets);
        if (!isSquareAttacked(position, square, other, withoutKing)) return true;
    }

    const uint64_t checkers = attackersOf(position, king, other, position->allPieces);
    // Against two checkers no capture or block answers both, and the king steps have already
    // failed.
    if (popCount(checkers) > 1) return false;
    uint64_t remaining = checkers;
    const int checker = popHighestSquare(&remaining);
    if (checker == noSquare) return true; // not in check after all: any move will do

    // A pinned piece cannot help: capturing or blocking another checker would take it off its pin
    // line. The king is left out because its moves were tested above.
    const uint64_t movable =
        own & ~position->pieceBitboards[whiteKing + side] & ~pinnedPieces(position, other);
    if (attackersOf(position, checker, side, position->allPieces) & movable) return true;
    const int checkerPiece = position->board[checker] & ~1;
    // A pawn that checks by a double step is captured on the square behind it, which the capture
    // test above does not see. After d7-d5 against a king on e4, a pawn on c5 or e5 can capture on
    // d6.
    if (position->enPassantSquare != noSquare && checkerPiece == whitePawn &&
        (pieceAttacks[whitePawn + other][position->enPassantSquare] &
         position->pieceBitboards[whitePawn + side] & movable) != 0)
        return true;
    // These pieces check from an adjacent square or by a leap, so there is no square to block.
    if (checkerPiece == whiteKing || checkerPiece == whiteKnight || checkerPiece == whitePawn) return false;

    uint64_t between = betweenMask[checker][king];
    while (between != 0) {
        const int square = popHighestSquare(&between);
        if (piecesReachingSquare(position, square, side) & movable) return true;
    }
    return false;
}

// Negamax in which depth counts plies: from mateSearch, odd depths are the attacker's and even
// ones the defender's. Being mated at this node scores ply - 30000, so shorter mates score higher.
int mateSearchNode(SearchContext* context, int alpha, int beta, int ply, int depth,
                   PrincipalVariation* line) {
    BoardPosition* position = &context->position;
    const bool inCheck = !isNotInCheck(position);
    const int alphaAtEntry = alpha;
    int best = -30000;
    uint32_t bestMove = noMove;
    // Cleared before the early returns, so that the parent never appends a stale line.
    line->length = 0;

    if (isMateSearchStopped(context)) return 0;
    // Tested before the table, because an entry is found by position alone and knows nothing of
    // the path that led here.
    if (isRepetition(context, ply)) return 0;

    uint32_t hashMove = noMove;
    uint64_t entry;
    if (probeTranspositionTable(context->transpositionTable, position->hashKey, &entry)) {
        hashMove = entryMove(entry);
        if (isPseudoLegal(position, hashMove)) {
            line->moves[0] = static_cast<uint16_t>(hashMove);
            line->length = 1;
        } else {
            hashMove = noMove;
        }
        // An entry of smaller depth still supplies its move for the ordering, but its value proves
        // nothing about mates further away.
        if (depth <= entryDepth(entry)) {
            const int value = mateScoreFromTable(entryValue(entry), ply);
            const int bound = entryBound(entry);
            if ((bound == boundUpper && value <= alpha) || bound == boundExact ||
                (bound == boundLower && value >= beta))
                return value;
        }
    }

    // Slots 2 and 3 borrow the killers of two plies earlier, where the same side was to move.
    int32_t* killers = context->plies[ply].killers;
    killers[2] = ply >= 2 ? context->plies[ply - 2].killers[0] : static_cast<int32_t>(noMove);
    killers[3] = ply >= 2 ? context->plies[ply - 2].killers[1] : static_cast<int32_t>(noMove);

    MoveIterator iterator;
    if (depth == 1)
        initMateMoveIterator(&iterator, position, context->historyValues);
    else
        initMoveIterator(&iterator, position, killers, context->historyValues, hashMove, inCheck);
    savePlyState(context);

    PrincipalVariation childLine;
    for (uint32_t move = nextMove(&iterator); move != noMove; move = nextMove(&iterator)) {
        countSearchNode(context);
        if (!isLegalAfterMake(context, makeMove(context, move))) continue;
        // The branches for depth 1 and below call no child that would reset this line.
        childLine.length = 0;
        int value;
        if (depth == 1) {
            // The attacker's last ply: only a check can mate, and the escape test decides it.
            if (isNotInCheck(position)) {
                unmakeMove(context);
                continue;
            }
            // The same score as searching the reply would give: a mate delivered at ply 2 is
            // 29997, and the mated child at ply 3 would return -29997.
            value = hasEscapeFromCheck(position) ? 0 : 29999 - ply;
        } else if (depth < 1) {
            // Reached from the root's one-ply step, with window -29999 to -29998. The first legal
            // reply scores 0 and cuts off; with none, the node returns 1 - 30000 = -29999, which
            // is mate.
            value = 0;
        } else {
            value = -mateSearchNode(context, -beta, -alpha, ply + 1, depth - 1, &childLine);
        }
        unmakeMove(context);
        // Comes after unmakeMove, so the position is restored while the search unwinds, and before
        // the value is used, since a stopped child returns a meaningless 0.
        if (isMateSearchStopped(context)) return 0;
        if (value > best) {
            best = value;
            updatePv(&childLine, line, move);
            if (value > alpha) {
                alpha = value;
                bestMove = move;
                if (value >= beta) break;
            }
        }
    }
    // No move was scored: there was no legal one or, at depth 1, none that gave check.
    if (best == -30000) best = inCheck ? ply - 30000 : context->drawValue[position->activeColor];

    // bestMove is set only above alpha, so a node that failed low teaches the move ordering
    // nothing.
    if ((bestMove & 0xffff) != noMove && isQuietMove(bestMove, position)) {
        updateKillers(killers, killerEntry(bestMove, position));
        raiseHistoryValue(context, historyIndex(bestMove, position), depth * depth);
    }
    // Compared with the entry value because alpha may have risen. Under mateSearch's null windows
    // a result is an upper or a lower bound, not exact.
    const int bound = best <= alphaAtEntry ? boundUpper : best >= beta ? boundLower : boundExact;
    // Makes the score relative to this node: 29997 at ply 2 is stored as 29999 and reads back as
    // 29995 at ply 4.
    storeTranspositionEntry(context->transpositionTable, position->hashKey, mateScoreToTable(best, ply),
                            depth, bestMove, bound);
    return best;
}

// Neither raises alpha nor stops at beta, so the remaining root moves are still tried after a mate
// is found. Results travel through the list and the context; mateSearch ignores the return value.
int mateSearchRoot(SearchContext* context, int alpha, int beta, int depth, MoveIterator* list) {
    BoardPosition* position = &context->position;
    const bool inCheck = !isNotInCheck(position);
    int best = -30000;
    MoveIterator iterator;
    if (depth == 1)
        initMateMoveIterator(&iterator, position, context->historyValues);
    else
        initMoveIterator(&iterator, position, context->plies[0].killers, context->historyValues, noMove,
                         inCheck);
    savePlyState(context);

    PrincipalVariation childLine;
    for (uint32_t move = nextMove(&iterator); move != noMove; move = nextMove(&iterator)) {
        countSearchNode(context);
        if (!isLegalAfterMake(context, makeMove(context, move))) continue;
        if (depth == 1 && isNotInCheck(position)) {
            unmakeMove(context);
            continue;
        }
        const int value = -mateSearchNode(context, -beta, -alpha, 1, depth - 1, &childLine);
        unmakeMove(context);
        if (isMateSearchStopped(context)) break;
        // Equal values pass, so a second move that mates just as fast is listed too.
        if (value < best) continue;
        best = value;
        setMoveValue(&move, value);
        // Below alpha a value only says that this move mates in no fewer moves: the root
        // reports a line and a score only for a mate it found.
        if (value > alpha) {
            context->bestValue = value;
            context->bestValueBound = scoreExact;
            context->hasRootValue = 1;
            context->pvMoves[0] = static_cast<uint16_t>(move & 0xffff);
            // The root move takes slot 0, so at most 65 child moves fill slots 1 to 65.
            const int length = childLine.length < 65 ? childLine.length : 65;
            for (int i = 0; i < length; i++) context->pvMoves[i + 1] = childLine.moves[i];
            context->pvLength = length + 1;
            // The list holds as many moves as a move list; later finds are dropped.
            if (list->moveCount < maximumMoves) list->moves[list->moveCount++] = move;
            context->bestMove = static_cast<int32_t>(move);
            // Raised after the report fields are set, because the callback is handed this context.
            if (context->eventCallback != nullptr) context->eventCallback(eventNewPv, context);
        }
    }
    if (best == -30000) return inCheck ? -30000 : context->drawValue[position->activeColor];
    return best;
}

void mateSearch(SearchContext* context, MoveIterator* list, int n) {
    context->startTime = currentMilliseconds();
    context->cpuStartTime = cpuMilliseconds();
    context->currentTime = context->startTime + 1;
    TranspositionTable* table = context->transpositionTable;
    // Depth counts one per ply here but two per iteration in searchRoot, so entries of a normal
    // search must not meet the depth test in mateSearchNode.
    clearTranspositionTable(table);
    table->holdsMateBounds.store(1, std::memory_order_relaxed);
    listLegalRootMoves(context, list);
    context->rootMoveCount = list->moveCount;
    // Without a mate the answer is the root move that the move order puts first.
    const uint32_t firstRootMove = list->moveCount > 0 ? list->moves[0] & 0xffff : noMove;
    storeSearchState(context, searchRunning);
    // From here the list collects mating moves, so the count and the first move had to be taken
    // before.
    list->moveCount = 0;
    clearHistoryValues(context);
    clearRootReport(context);
    // Must follow clearRootReport, which would wipe the value reported here.
    if (firstRootMove == noMove) reportRootWithoutMoves(context);
    if (n > maximumMateMoves) n = maximumMateMoves;
    for (int k = 1; k <= n && !isMateSearchStopped(context); k++) {
        context->iteration = 2 * k - 1;
        // For k = 2 the window is 29996 to 29997 at depth 3: a mate given at ply 2 scores 29999 -
        // 2 = 29997 and just exceeds alpha, while a slower one does not.
        mateSearchRoot(context, 30000 - 2 * k, 30001 - 2 * k, 2 * k - 1, list);
    }
    if (list->moveCount == 0 && firstRootMove != noMove) answerWithoutValue(context, firstRootMove);
    context->endTime = currentMilliseconds();
    storeSearchState(context, searchStopping);
    context->cpuEndTime = cpuMilliseconds();
    if (context->eventCallback != nullptr) context->eventCallback(eventSearchDone, context);
}
