// The principal-variation search node and the verification search of null-move cut-offs.
#include "search/search.h"

#include <cstdlib>

#include "base/engineoptions.h"
#include "board/bitboard.h"
#include "board/exchange.h"
#include "board/history.h"
#include "board/makemove.h"
#include "board/movegeneration.h"
#include "board/moveiterator.h"
#include "evaluation/evaluation.h"
#include "evaluation/materialtable.h"
#include "evaluation/pawnstructure.h"
#include "search/hash.h"
#include "search/quiescence.h"
#include "search/threads.h"
#include "search/timecontrol.h"
#include "tablebase/probe.h"
#include "tablebase/registration.h"

namespace {

// Quiet moves of one node whose history counters a cut-off raises; more quiet moves than this
// cannot come from one position.
constexpr int quietListSize = 256;

// Futility margins by depth in plies: the static value must lie this far below alpha.
constexpr int futilityMargins[7] = {0, 150, 150, 350, 350, 550, 550};

// The history and killer update of a node whose best move is quiet: the move's value by the
// depth, and when the node failed high, the tried counters of every quiet move searched and
// the succeeded counter of the best one.
void updateQuietHistory(SearchContext* context, int ply, uint32_t bestMove, int plies, bool failedHigh,
                        const uint16_t* quietMoves, int quietCount) {
    const BoardPosition* position = &context->position;
    const int index = historyIndex(bestMove, position);
    raiseHistoryValue(context, index, plies);
    updateKillers(context->plies[ply].killers, killerEntry(bestMove, position));
    if (!failedHigh) return;
    // The list already holds the best move, because the node adds a quiet move before it tests for
    // the cut-off. A success is thus counted together with a try.
    for (int i = 0; i < quietCount; i++) raiseHistoryTried(context, quietMoves[i]);
    context->historySucceeded[index] = static_cast<uint16_t>(context->historySucceeded[index] + 1);
}

// The value is compared with alpha as it was on entry, not with the alpha raised by the move loop;
// otherwise an exact value would pass for an upper bound. With entry alpha 10 and beta 50, 10 is
// stored as upper, 30 as exact and 50 as lower. The depth goes in as plies, half the search's
// unit.
void storeNodeResult(SearchContext* context, int ply, int depth, int alphaAtEntry, int beta, int bestValue,
                     uint32_t bestMove) {
    const int bound = bestValue <= alphaAtEntry ? boundUpper : bestValue >= beta ? boundLower : boundExact;
    storeTranspositionEntry(context->transpositionTable, context->position.hashKey,
                            mateScoreToTable(bestValue, ply), depth / 2, bestMove, bound);
}

inline bool isPawn(int piece) {
    // The two colours of a piece differ only in the lowest bit, so clearing it maps both pawns to
    // whitePawn.
    return (piece & ~1) == whitePawn;
}

inline bool hasMove(uint32_t move) {
    // Only the low 16 bits name the move; the upper half can carry a value and must not take part
    // in the comparison.
    return (move & 0xffff) != noMove;
}

} // namespace

// True when the move takes away the piece that the opponent's threat would capture and the
// exchange evaluation sees no loss in it. The search uses it to keep such a move from being
// reduced.
bool isSafeThreatEscape(uint32_t move, uint32_t threatMove, const BoardPosition* position) {
    if (moveFrom(move) != moveTo(threatMove)) return false;
    return isExchangeNotLosing(position, move);
}

// Answers before the move is made: it reads the mover from the from square, so it must not be
// called after makeMove. Direct checks from the target square come first, then checks uncovered by
// leaving the from square.
bool mayGiveCheck(uint32_t move, const BoardPosition* position) {
    const int side = position->activeColor;
    const int king = position->kingSquare[1 - side];
    const int from = moveFrom(move);
    const int to = moveTo(move);
    const int piece = position->board[from];
    // The from square is still occupied here. That hides no direct slider check: a king seen from
    // the target only through the from square was already attacked before the move.
    const uint64_t occupancy = position->allPieces;
    const uint64_t kingMask = squareMask[king];
    // A slider whose target is off the king's empty-board lines needs no look-up.
    switch (piece & ~1) {
    case whiteRook:
        if (hasSquare(pieceAttacks[whiteRook][to], king) && (rookAttacks(to, occupancy) & kingMask))
            return true;
        break;
    case whiteBishop:
        if (hasSquare(pieceAttacks[whiteBishop][to], king) && (bishopAttacks(to, occupancy) & kingMask))
            return true;
        break;
    case whiteQueen:
        if (hasSquare(pieceAttacks[whiteQueen][to], king) && (queenAttacks(to, occupancy) & kingMask))
            return true;
        break;
    case whiteKnight:
        if (knightAttacks(to) & kingMask) return true;
        break;
    case whitePawn:
        if (pieceAttacks[whitePawn + side][to] & kingMask) return true;
        break;
    default: break;
    }
    // A discovered check needs an own slider of the line's kind beyond the from square: without
    // one on the empty-board ray the look-up is spared.
    const uint64_t after = (occupancy | squareMask[to]) & squareClearMask[from];
    const uint64_t behind = raysBeyond[from][king];
    const uint64_t* pieces = position->pieceBitboards;
    const uint64_t queens = pieces[whiteQueen + side];
    // A square shares either a rook line or a bishop line with the king, not both, so the first
    // matching block can decide the answer. The target square counts as occupied: with a rook on
    // e1 and the king on e8, a pawn going from e2 to e3 still blocks the file.
    if (hasSquare(pieceAttacks[whiteRook][king], from)) {
        const uint64_t sliders = behind & (pieces[whiteRook + side] | queens);
        return sliders != 0 && (rookAttacks(king, after) & sliders) != 0;
    }
    if (hasSquare(pieceAttacks[whiteBishop][king], from)) {
        const uint64_t sliders = behind & (pieces[whiteBishop + side] | queens);
        return sliders != 0 && (bishopAttacks(king, after) & sliders) != 0;
    }
    return false;
}

// Negamax node that returns the best value found, which may lie outside the window. Depth counts
// half plies, so 2 is one ply and an extension of 1 is half a ply. The singular test and the
// search for a missing hash move call it again at the same ply, so it must find plies[ply - 1] as
// the parent left it. After a stop it returns 0, which is no value: callers must ask isStopping
// before they use a result.
int principalVariationSearch(SearchContext* context, int alpha, int beta, int ply, int depth, uint8_t pvNode,
                             uint8_t reduced, uint32_t excludedMove, PrincipalVariation* pv) {
    BoardPosition* position = &context->position;
    PlyRecord* plies = context->plies;
    const int alphaAtEntry = alpha;

    if (context->selDepth < ply + 1) context->selDepth = ply + 1;
    // Cleared before the first return, because callers take the first move of a line whenever its
    // length is above zero.
    pv->length = 0;
    if (depth < 2) return quiescenceSearch(context, alpha, beta, ply, 0, pvNode, pv);

    countSearchNode(context);
    if (isSearchStopped(context)) return 0;

    const int side = position->activeColor;
    const int drawValue = context->drawValue[side];
    // This comes before the table probe, since an entry is found by position and cannot tell how
    // often that position occurred on the current path. The clock counts half-moves, so 100 means
    // fifty moves by each side.
    if (position->halfMoveClock >= 100 || isRepetition(context, ply)) return drawValue;

    const bool hasCallback = context->eventCallback != nullptr;
    if (ply >= 2) {
        if ((pvNode || depth >= 12) && position->pieceCount[white] + position->pieceCount[black] <= 5 &&
            tablebasesAvailable.load(std::memory_order_relaxed) != 0 && hasCallback) {
            const int value = probeTablebase(position);
            if (value != noTablebaseValue) {
                context->tablebaseHits++;
                if (value == 0) return drawValue;
                // The distance from the root is taken off a win and added to a loss, so that
                // quicker wins and slower losses are preferred: 29000 at ply 5 becomes 28995, and
                // -29000 becomes -28995.
                return value > 0 ? value - ply : value + ply;
            }
        }
        // The king-and-pawn bitbase's draw is exact.
        if (depth >= 8 && hasKingsAndSinglePawns(position) && evaluateNode(context) == 0) return 0;
    }

    // The parent records after its move whether it gave check, and clears the flag for a null
    // move. A stale flag would choose the wrong move generation and extensions here.
    const bool inCheck = plies[ply - 1].checkingMove != 0;
    const bool excluding = hasMove(excludedMove);
    uint32_t hashMove = noMove;
    bool singular = false;
    PrincipalVariation childLine;
    childLine.length = 0;
    uint64_t entry;
    if (probeTranspositionTable(context->transpositionTable, position->hashKey, &entry)) {
        const int tableDepth = entryDepth(entry);
        const int bound = entryBound(entry);
        const int storedValue = entryValue(entry);
        hashMove = entryMove(entry);
        if (hashMove != noMove) {
            // Different positions can share an entry, so the move must fit the board before it is
            // tried or shown.
            if (!isPseudoLegal(position, hashMove)) {
                hashMove = noMove;
            } else if (hasCallback) {
                pv->moves[0] = static_cast<uint16_t>(hashMove);
                pv->length = 1;
            }
        }
        // A search that leaves out a move does not see the whole node: the entry of the full
        // node, which started the singular test, must not answer it.
        if (!pvNode && !excluding && 2 * tableDepth >= depth) {
            // Table depth is in plies and is doubled for the comparison: an entry of depth 6
            // answers nodes up to depth 12. Bounds in the mate range return the window's edge
            // instead of their own value. The entries written by storePvInTable have depth 0, so
            // they cannot answer a node here and only supply a move.
            const int value = mateScoreFromTable(storedValue, ply);
            if (bound == boundUpper && value <= alpha) return value <= -mateScoreBound ? alpha : value;
            if (bound == boundExact) return value;
            if (bound == boundLower && value >= beta) return value >= mateScoreBound ? beta : value;
        }
        // Singular test: is the hash move the only one that reaches the stored lower bound?
        if (hashMove != noMove && !excluding && depth >= (pvNode ? 12 : 16) && 2 * tableDepth >= depth - 6 &&
            bound == boundLower && abs(storedValue) < mateScoreBound) {
            const int value = mateScoreFromTable(storedValue, ply);
            // The other moves are searched to half the depth against a bound 40 below the stored
            // value. With a stored value of 120 the window is 79 to 80; a result under 80 means no
            // other move comes close, and the first move searched is extended by one ply.
            const int result = principalVariationSearch(context, value - 41, value - 40, ply, depth / 2, 0, 0,
                                                        hashMove, &childLine);
            if (isStopping(context)) return 0;
            if (result < value - 40) singular = true;
        }
    }

    // An extension of 2 leaves the depth unchanged from parent to child, so depth alone does not
    // end the recursion; the ply limit does.
    if (ply >= 64) return evaluateNode(context);

    int bounded;
    // This may move both alpha and beta. The bound stored at the end is still judged against
    // alphaAtEntry, taken before this call.
    if (narrowToMateDistance(ply, inCheck, &alpha, &beta, &bounded)) return bounded;

    savePlyState(context);
    int bestValue = -30000;
    uint32_t bestMove = noMove;
    uint16_t quietMoves[quietListSize];
    int quietCount = 0;
    uint32_t threatMove = noMove;
    bool threat = false;
    bool verified = false;

    // Passing is tried only out of check, since the king could otherwise be captured. The demands
    // on pieces and their moves keep out positions where having to move may be a disadvantage,
    // because there a good value after passing proves little.
    if (depth >= 4 && !inCheck && !pvNode && nonPawnCount(position, side) >= 2 &&
        countPieceMoves(position, side) >= 6) {
        makeMove(context, nullMove);
        // The child reads this as its inCheck. Without the reset it would see whatever an earlier
        // search left at this ply.
        plies[ply].checkingMove = 0;
        int value = -principalVariationSearch(context, -beta, -beta + 1, ply + 1, depth - 8, 0, 0, noMove,
                                              &childLine);
        unmakeMove(context);
        if (isStopping(context)) return 0;
        // The opponent's best reply to passing shows what this side has to fear. An empty line
        // leaves noMove, which turns off the escape test in the move loop.
        threatMove = childLine.length > 0 ? childLine.moves[0] : noMove;
        if (value >= beta) {
            // Up to depth 10 the null-move value is trusted without verification. A mate value is
            // cut to mateScoreBound, because a mate found after passing is not one that real moves
            // have proved.
            if (depth <= 10) {
                bestValue = value < mateScoreBound ? value : mateScoreBound;
                if (!excluding) storeNodeResult(context, ply, depth, alphaAtEntry, beta, bestValue, noMove);
                return bestValue;
            }
            // At greater depth real moves must confirm the cut-off. If they do, the move loop is
            // skipped and the result goes straight to the history update and the table; if not,
            // the node is searched normally.
            const int result =
                verificationSearch(context, alpha, beta, ply, depth - 10, hashMove, &childLine);
            if (isStopping(context)) return 0;
            if (result >= beta) {
                verified = true;
                bestValue = result;
                bestMove = childLine.length > 0 ? childLine.moves[0] : noMove;
                *pv = childLine;
                // The verification search keeps no list of quiet moves, so its best move is
                // entered here for updateQuietHistory to count the try as well as the success.
                if (hasMove(bestMove) && isQuietMove(bestMove, position))
                    quietMoves[quietCount++] = static_cast<uint16_t>(historyIndex(bestMove, position));
            }
            value = result;
        }
        // Only a node reached by a reduced move asks this. A large gap between the static
        // evaluation and the searched value means a serious threat, and then no move of this node
        // is reduced.
        if (!verified && reduced)
            threat = evaluateNode(context) - value >= threatLimit.load(std::memory_order_relaxed);
    }

    if (!verified) {
        // A principal-variation node without a hash move gets one from a search two plies
        // shallower, as good ordering matters most here. The values are discarded. If the first
        // search fails low, alpha is opened to -30000 so that a best move can emerge.
        if (pvNode && depth >= 6 && hashMove == noMove) {
            const int value =
                principalVariationSearch(context, alpha, beta, ply, depth - 4, 1, 0, noMove, &childLine);
            if (isStopping(context)) return 0;
            if (value <= alpha) {
                principalVariationSearch(context, -30000, beta, ply, depth - 4, 1, 0, noMove, &childLine);
                if (isStopping(context)) return 0;
            }
            if (childLine.length > 0 && isPseudoLegal(position, childLine.moves[0]))
                hashMove = childLine.moves[0];
        }

        bool futile = false;
        // An own pawn about to promote can gain more than the margins allow for, so such a node is
        // not treated as futile.
        const bool pawnOnSeventh = (position->pieceBitboards[whitePawn + side] & seventhRank[side]) != 0;
        if (!pvNode && depth <= 12 && !inCheck && !pawnOnSeventh) {
            // The index is the depth in plies, 1 to 6 here. At depth 6 the margin is 350, so with
            // alpha 100 the value must lie below -250. The cheap material balance is tested first
            // to spare most full evaluations.
            const int margin = futilityMargins[depth / 2];
            if (materialBalance(position) < alpha - margin) {
                const int value = evaluateNode(context);
                if (value < alpha - margin) {
                    futile = true;
                    // The static value becomes the floor of the result. It also keeps the mate and
                    // stalemate rule after the loop from firing when the shorter move list yields
                    // no legal move.
                    bestValue = value;
                }
            }
        }

        int32_t* killers = plies[ply].killers;
        // The killers of two plies earlier belong to the same side and often still work. At ply 1
        // there is no such record.
        killers[2] = ply >= 2 ? plies[ply - 2].killers[0] : static_cast<int32_t>(noMove);
        killers[3] = ply >= 2 ? plies[ply - 2].killers[1] : static_cast<int32_t>(noMove);

        MoveIterator iterator;
        if (futile)
            initFutilityMoveIterator(&iterator, position, killers, context->historyValues, hashMove, inCheck);
        else
            initMoveIterator(&iterator, position, killers, context->historyValues, hashMove, inCheck);

        const uint32_t previousMove = plies[ply - 1].move;
        const int previousTo = moveTo(previousMove);
        // The null move captures nothing; its record keeps an older capture.
        const int previousCaptured = moveFrom(previousMove) == previousTo ? 0 : plies[ply - 1].captured;
        const int historyPlies = depth / 2;
        // The count of quiet moves is rounded up to an even number, and the rate asked for falls
        // with depth. Depth 6 is 3 plies: 4 quiet moves and 30 percent; depth 10 is 5 plies: 6
        // quiet moves and 20 percent. Depth is at least 2 here, so the divisor is at least 1.
        const int historyMinimumQuiet = historyPlies + (historyPlies & 1);
        const int historyMinimumRate = 60 / ((historyPlies + 1) / 2);
        int movesSearched = 0;

        for (uint32_t move = nextMove(&iterator); move != noMove; move = nextMove(&iterator)) {
            const int stage = moveStages[iterator.stageIndex];
            const int from = moveFrom(move);
            const int to = moveTo(move);
            const int mover = position->board[from];
            const int victim = position->board[to];
            int extension = singular && movesSearched == 0 ? 2 : 0;
            // An en passant capture lands on an empty square, so an empty target alone does not
            // make a move quiet.
            const bool quiet = victim == 0 && movePromotion(move) == 0 &&
                               !(isPawn(mover) && to == position->enPassantSquare);
            // The second alternative covers a previous en passant capture, which left no captured
            // piece in the record: the pawn that made it stands on the old en passant square.
            const bool recapture =
                victim != 0 && to == previousTo &&
                (previousCaptured != 0 || (isPawn(victim) && previousTo == plies[ply - 1].enPassantBefore));
            const bool recaptureExtension = recapture && !isPawn(victim) && !isPawn(previousCaptured);

            if (excluding && sameMove(move, excludedMove)) continue;

            bool veto = false;
            if (depth >= 6 && threatMove != noMove && quiet && !inCheck && !threat)
                veto = isSafeThreatEscape(move, threatMove, position);

            // History pruning: late moves whose cut-off rate has been low.
            if (depth <= 12 && !pvNode && !inCheck && quietCount >= historyMinimumQuiet &&
                stage != stageCaptures && !(isPawn(mover) && isPassedSquare(position, to, side))) {
                const int index = historyIndex(move, position);
                // This is a whole percentage: 3 cut-offs in 40 tries give 7, below the 20 asked at
                // depth 10, so the move is skipped unless it may give check. The tried counter is
                // a divisor and must not be zero.
                if (context->historySucceeded[index] * 100 / context->historyTried[index] <
                        historyMinimumRate &&
                    !mayGiveCheck(move, position))
                    continue;
            }

            // A move that makeMove rejects must still be taken back, just like one found illegal
            // afterwards.
            if (makeMove(context, move) != 0) {
                unmakeMove(context);
                continue;
            }
            // The child probes the table first: its bucket is read while the legality test and
            // the extensions are worked out.
            prefetchTableBucket(context->transpositionTable, position->hashKey);
            prefetchEvaluationEntries(context);
            if (!isMadeMoveLegal(context, inCheck)) {
                unmakeMove(context);
                continue;
            }
            const bool checking = isMadeMoveCheck(context);
            plies[ply].checkingMove = checking ? 1 : 0;

            bool extended = false;
            bool onlyAdvanceRules = false;
            // A single generated reply earns a full ply, two earn half a ply each. If the reply
            // does not itself give check, onlyAdvanceRules skips the recapture and check rules,
            // but the rules for principal-variation nodes below can still raise the extension to
            // 2.
            if (inCheck && pvNode && iterator.moveCount <= 2) {
                // One or two replies to a check.
                if (extension == 0) extension = iterator.moveCount == 1 ? 2 : 1;
                if (checking) {
                    extension = 2;
                    extended = true;
                } else {
                    onlyAdvanceRules = true;
                }
            }
            if (!extended && !onlyAdvanceRules) {
                if (extension == 0 && recaptureExtension) extension = 1;
                if (checking) {
                    extension = 2;
                    extended = true;
                }
            }
            if (!extended && pvNode) {
                // The move has been made, so a promoted pawn shows up as its new piece and the
                // piece counts below exclude the captured one. The rank is seen from the mover's
                // side: 5 and 6 are the sixth and seventh ranks, so square 44 for White and square
                // 20 for Black both give 5.
                const int moved = position->board[to];
                const int rank = side == white ? to >> 3 : 7 - (to >> 3);
                if (isPawn(moved) && (rank == 5 || rank == 6 || isPassedSquare(position, to, side)))
                    extension = 2;
                else if (recapture)
                    extension = 2;
                else if (victim != 0 && !isPawn(victim) &&
                         (depth >= 12 || (nonPawnCount(position, white) <= 2 &&
                                          nonPawnCount(position, white) == nonPawnCount(position, black))))
                    extension = 2;
            }
            int newDepth = depth - 2 + extension;

            uint8_t reducedChild = 0;
            // From the fourth searched move on, unremarkable moves lose one more ply. Checks are
            // left out through extension == 0, since a checking move was extended above.
            if (!inCheck && extension == 0 && movesSearched >= 3 && depth >= 6 && stage != stageCaptures &&
                !isPassedPawnOn(to, to, position) && !pvNode && !threat && !veto) {
                newDepth -= 2;
                reducedChild = 1;
            }

            int value;
            if (pvNode) {
                // No principal-variation node is futile, so -30000 means that no move has a value
                // yet and the full window is needed. Later moves only have to be shown not to beat
                // alpha: with alpha 30 the child gets -31 to -30, and a move that does beat it is
                // searched again.
                if (bestValue == -30000) {
                    value = -principalVariationSearch(context, -beta, -alpha, ply + 1, newDepth, 1, 0, noMove,
                                                      &childLine);
                } else {
                    value = -principalVariationSearch(context, -alpha - 1, -alpha, ply + 1, newDepth, 0, 0,
                                                      noMove, &childLine);
                    if (value > alpha)
                        value = -principalVariationSearch(context, -beta, -alpha, ply + 1, newDepth, 1, 0,
                                                          noMove, &childLine);
                }
            } else {
                value = -principalVariationSearch(context, -beta, -alpha, ply + 1, newDepth, 0, reducedChild,
                                                  noMove, &childLine);
                // A reduced move that beats alpha must prove it at normal depth. That is depth -
                // 2, since only moves without an extension are reduced.
                if (reducedChild && value > alpha)
                    value = -principalVariationSearch(context, -beta, -alpha, ply + 1, depth - 2, 0, 0,
                                                      noMove, &childLine);
            }

            unmakeMove(context);
            movesSearched++;
            // The index is computed after unmakeMove, when the mover is back on its from square as
            // in the pruning test above. Adding the move before the cut-off test puts the refuting
            // move itself in the list.
            if (quiet && quietCount < quietListSize)
                quietMoves[quietCount++] = static_cast<uint16_t>(historyIndex(move, position));
            if (isStopping(context)) return 0;

            if (value > bestValue) {
                bestValue = value;
                if (hasCallback) updatePv(&childLine, pv, move);
                if (value > alpha) {
                    alpha = value;
                    // Set only above alpha, so a node that fails low stores no move and updates no
                    // history, although bestValue and the line follow its best try.
                    bestMove = move;
                    if (value >= beta) break;
                }
            }
        }
        // No legal move was found: mate if in check, else stalemate. Mate counts from the root, so
        // being mated at ply 3 is -29997 and at ply 5 -29995, and the defender prefers the longer
        // line.
        if (bestValue == -30000) bestValue = inCheck ? ply - 30000 : drawValue;
    }

    if (hasMove(bestMove) && isQuietMove(bestMove, position))
        updateQuietHistory(context, ply, bestMove, depth / 2, bestValue >= beta, quietMoves, quietCount);
    // The position key is the same with or without the excluded move, so a partial result would
    // overwrite the entry of the full node.
    if (!excluding) storeNodeResult(context, ply, depth, alphaAtEntry, beta, bestValue, bestMove);
    return bestValue;
}

// Searches the real moves of a node whose null move failed high, without a null move, table
// cut-off or pruning at this level; its children are ordinary nodes. It stores nothing itself: the
// caller does that with the value and the first move of the line.
int verificationSearch(SearchContext* context, int alpha, int beta, int ply, int depth, uint32_t hashMove,
                       PrincipalVariation* pv) {
    BoardPosition* position = &context->position;
    int bestValue = -30000;
    pv->length = 0;
    countSearchNode(context);
    if (isSearchStopped(context)) return 0;
    if (ply >= 64) return evaluateNode(context);
    const int side = position->activeColor;
    if (isRepetition(context, ply)) return context->drawValue[side];

    const bool inCheck = context->plies[ply - 1].checkingMove != 0;
    MoveIterator iterator;
    initMoveIterator(&iterator, position, context->plies[ply].killers, context->historyValues, hashMove,
                     inCheck);
    savePlyState(context);
    PrincipalVariation childLine;
    bool searched = false;
    for (uint32_t move = nextMove(&iterator); move != noMove; move = nextMove(&iterator)) {
        // The legality test runs only when makeMove accepted the move; in both failing cases the
        // move is taken back.
        if (makeMove(context, move) != 0 || !isMadeMoveLegal(context, inCheck)) {
            unmakeMove(context);
            continue;
        }
        const bool checking = isMadeMoveCheck(context);
        context->plies[ply].checkingMove = checking ? 1 : 0;
        // A checking move keeps the full depth, which amounts to an extension of one ply.
        const int value = -principalVariationSearch(context, -beta, -alpha, ply + 1,
                                                    checking ? depth : depth - 2, 0, 0, noMove, &childLine);
        unmakeMove(context);
        if (isStopping(context)) return 0;
        searched = true;
        if (value > bestValue) {
            // The line must be updated before the return at beta, because the caller takes the
            // cut-off move from it.
            if (context->eventCallback != nullptr) updatePv(&childLine, pv, move);
            bestValue = value;
            if (value > alpha) {
                if (value >= beta) return value;
                alpha = value;
            }
        }
    }
    // The caller tries a null move only when not in check, so having no legal move here means
    // stalemate and not mate.
    return searched ? bestValue : context->drawValue[side];
}
