// Iterative deepening at the root: every root move is searched in each iteration, the first
// inside an aspiration window around the last value, the others with a null window first;
// between iterations the driver decides from time, value and best-move stability whether to go
// on, and it raises the events that the front end prints.
#include "search/rootsearch.h"

#include "base/tools.h"
#include "board/history.h"
#include "board/makemove.h"
#include "evaluation/kingsafety.h"
#include "evaluation/pawnstructure.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/threads.h"

namespace {

inline void raiseEvent(SearchContext* context, int event) {
    if (context->eventCallback != nullptr) context->eventCallback(event, context);
}

inline int valueOf(uint32_t move) {
    return static_cast<int16_t>(moveValue(move) & 0xffff);
}

// What the end of a search or a "ucinewgame" makes stale before the next search begins: the
// new game clears the table and this thread's caches; entries of a mate search, whose values
// are no bounds of a normal search, are cleared too.
void clearStaleTables(SearchContext* context) {
    TranspositionTable* table = context->transpositionTable;
    if (newGameFlag.exchange(0, std::memory_order_relaxed) != 0) {
        clearTranspositionTable(table);
        clearPawnTable(context->pawnTable);
        clearKingSafetyTable(context->kingSafetyTable);
        if (context->evaluationCache != nullptr) clearEvaluationCache(context->evaluationCache);
    }
    if (table->holdsMateBounds.exchange(0, std::memory_order_relaxed) != 0) clearTranspositionTable(table);
}

// A search stopped before it finished any root move answers with the move it would have
// searched first: the table's move for the root when it is legal there, else the head of the
// ordered root list. The move word carries the last reported value, which is all that is
// known; the front end writes no score for it.
void answerWithFirstRootMove(SearchContext* context, const MoveIterator* list) {
    uint32_t move = list->moves[0] & 0xffff;
    uint64_t entry;
    if (probeTranspositionTable(context->transpositionTable, context->position.hashKey, &entry)) {
        const uint32_t tableMove = entryMove(entry);
        if (tableMove != noMove && isLegalMove(&context->position, tableMove)) move = tableMove;
    }
    answerWithoutValue(context, move);
}

// A search of the reported best move that is not registered, because it failed low or found the
// move no better than rootAlpha, still says what the move is worth: an upper bound when it fell
// below the window, the move's own value when it fell inside (the last widening opens the window
// below rootAlpha). The front end shows that from now on, though no line is written for it
// and the move stays the best one. A value of a search that was cut short says nothing.
void reportBestMoveValue(SearchContext* context, uint32_t move, int value, uint8_t bound) {
    if ((static_cast<uint32_t>(context->bestMove) & 0xffff) != (move & 0xffff)) return;
    if (loadSearchState(context) != searchRunning || !context->hasRootValue) return;
    context->bestValue = value;
    context->bestValueBound = bound;
}

} // namespace

void clearRootReport(SearchContext* context) {
    context->pvLength = 0;
    context->hasRootValue = 0;
    context->bestValueBound = scoreExact;
}

void answerWithoutValue(SearchContext* context, uint32_t move) {
    setMoveValue(&move, context->lastReportedValue);
    context->bestMove = static_cast<int32_t>(move);
    context->bestValue = context->lastReportedValue;
    context->pvMoves[0] = static_cast<uint16_t>(move & 0xffff);
    context->pvLength = 1;
}

void reportRootWithoutMoves(SearchContext* context) {
    const BoardPosition* position = &context->position;
    // Mated at the root scores as a mate at ply 0; stalemate is a draw.
    context->bestValue = isNotInCheck(position) ? context->drawValue[position->activeColor] : -30000;
    context->pvLength = 0;
    context->hasRootValue = 1;
    context->bestValueBound = scoreExact;
}

void clearPawnTable(PawnHashEntry* table) {
    for (int i = 0; i < pawnHashEntries; i++) table[i].pawnKey = 0;
}

void clearKingSafetyTable(KingSafetyEntry* table) {
    for (int i = 0; i < kingSafetyEntries; i++) table[i].key = 0;
}

void listLegalRootMoves(SearchContext* context, MoveIterator* list) {
    BoardPosition* position = &context->position;
    initMoveList(list, position);
    int32_t* killers = context->plies[context->ply].killers;
    killers[0] = killers[1] = static_cast<int32_t>(noMove);
    MoveIterator iterator;
    initMoveIterator(&iterator, position, killers, context->historyValues, noMove, false);
    for (uint32_t move = nextMove(&iterator); move != noMove; move = nextMove(&iterator))
        if (isLegalMove(position, move) && list->moveCount < maximumMoves)
            list->moves[list->moveCount++] = move;
    sortMoves(list);
}

void registerBestMove(SearchContext* context, uint32_t* entry, int value, const PrincipalVariation* line,
                      uint8_t bound) {
    // Values of an interrupted search are 0s and must not become the best move. The root loop of
    // the first iteration registers only root moves whose search finished, and keeps the first
    // even when the stop came right after it.
    if (loadSearchState(context) != searchRunning && context->iteration > 1) return;
    setMoveValue(entry, value);
    context->bestValue = value;
    context->bestValueBound = bound;
    context->hasRootValue = 1;
    if (context->eventCallback != nullptr) {
        context->pvMoves[0] = static_cast<uint16_t>(*entry & 0xffff);
        int length = line->length < 65 ? line->length : 65;
        for (int i = 0; i < length; i++) context->pvMoves[i + 1] = line->moves[i];
        context->pvLength = length + 1;
    }
    context->bestMove = static_cast<int32_t>(*entry);
    if (context->iteration > 4 && context->currentMoveNumber > 1) {
        context->easyMove = 0;
        context->bestMoveChanged = 1;
    }
    raiseEvent(context, eventNewPv);
}

int researchWithAspiration(SearchContext* context, PrincipalVariation* line, uint32_t* entry, int rootAlpha,
                           int depth, int centre) {
    int width = 20;
    int tries = 0;
    int low = centre - 20 > rootAlpha ? centre - 20 : rootAlpha;
    int high = centre + 20 < 30000 ? centre + 20 : 30000;
    for (;;) {
        const int value = -principalVariationSearch(context, -high, -low, 1, depth - 2, 1, 0, noMove, line);
        if (value <= rootAlpha || value <= low)
            reportBestMoveValue(context, *entry, value, value <= low ? scoreUpperBound : scoreExact);
        if (value <= rootAlpha) return -30000;
        if (value >= high)
            registerBestMove(context, entry, value, line, scoreLowerBound); // worth at least value
        else if (value > low)
            return value;
        tries++;
        if (tries == 5) {
            low = -30000;
            high = 30000;
        } else {
            width += 10;
            low = value - width > rootAlpha ? value - width : rootAlpha;
            high = value + width < 30000 ? value + width : 30000;
        }
    }
}

void storePvInTable(SearchContext* context, int index) {
    int played = 0;
    for (int i = index; i < context->pvLength; i++) {
        const uint32_t move = context->pvMoves[i];
        if (!isLegalMove(&context->position, move)) break;
        storeTranspositionEntry(context->transpositionTable, context->position.hashKey, 30000, 0, move,
                                boundUpper);
        playMove(context, move);
        played++;
    }
    while (played-- > 0) unmakeMove(context);
}

int64_t iterationTimeTarget(SearchContext* context, int best, int previous, int steady, int spread,
                            int64_t elapsed) {
    const int64_t target = context->timeTarget;
    if (context->rootMoveCount == 1) return target / 16;
    if (best < previous - 50) {
        if (elapsed >= target / 32) context->easyMove = 0;
        return target * 4;
    }
    if (context->bestMoveChanged == 0 && (best >= steady || spread < 50))
        return context->easyMove && best >= steady ? target / 4 : target / 2;
    return target;
}

bool isSolutionRunOver(int solutionStreak, int best, int64_t elapsed) {
    return solutionStreak > 0 && (best > 20000 || (solutionStreak >= 2 && (best >= 25 || elapsed >= 3000)));
}

uint32_t searchRoot(SearchContext* context, const MoveIterator* solutions) {
    BoardPosition* position = &context->position;
    clearStaleTables(context);
    clearHistoryValues(context);
    resetHistoryCounts(context);

    context->startTime = currentMilliseconds();
    context->cpuStartTime = cpuMilliseconds();
    context->previousValue = -30000;
    context->bestMove = static_cast<int32_t>(noMove);
    context->currentTime = context->startTime + 1;
    context->tablebaseHits = 0;
    context->pvLinesSent = 0;
    context->easyMove = 0;
    storeFlag(context->timeUpWhilePondering, 0);
    clearRootReport(context);

    MoveIterator list;
    listLegalRootMoves(context, &list);
    savePlyState(context);
    context->rootMoveCount = list.moveCount;
    if (list.moveCount == 0) reportRootWithoutMoves(context);
    uint32_t noBestMove = noMove;
    setMoveValue(&noBestMove, -30000);
    context->bestMove = static_cast<int32_t>(noBestMove);

    int upperMateBound = 29999;
    int lowerMateBound = -29999;
    int minValue = 30000;
    int maxValue = -30000;
    int solutionStreak = 0;
    uint64_t savedNodeCount = context->nodeCount;
    PrincipalVariation line;
    line.length = 0;

    for (context->iteration = 1; context->iteration <= 64; context->iteration++) {
        const bool firstIteration = context->iteration == 1;
        context->bestMoveChanged = 0;
        int bestSoFar = -30000;
        int rootAlpha = -30000;
        for (int i = 0; i < list.moveCount; i++) setMoveValue(&list.moves[i], -30001 - i);
        storeFlag(context->valueDropping, 0);
        context->selDepth = context->iteration;
        context->currentMoveNumber = 1;

        for (int i = 0; i < list.moveCount; i++) {
            uint32_t* entry = &list.moves[i];
            context->currentMoveNumber = i + 1;
            context->currentMove = static_cast<int32_t>(*entry);
            makeMove(context, *entry);
            raiseEvent(context, eventCurrentMove);
            const bool checking = !isNotInCheck(position);
            context->plies[0].checkingMove = checking ? 1 : 0;
            // Root moves that give check are searched one ply deeper.
            const int depth = 2 * context->iteration + (checking ? 2 : 0);
            int value;
            if (firstIteration) {
                value =
                    -principalVariationSearch(context, -30000, -rootAlpha, 1, depth - 2, 1, 0, noMove, &line);
            } else if (bestSoFar == -30000) {
                value =
                    researchWithAspiration(context, &line, entry, rootAlpha, depth, context->previousValue);
            } else {
                value = -principalVariationSearch(context, -rootAlpha - 1, -rootAlpha, 1, depth - 2, 0, 0,
                                                  noMove, &line);
                if (value > rootAlpha) {
                    storeFlag(context->valueDropping, 1);
                    value = -principalVariationSearch(context, -rootAlpha - 1, -rootAlpha, 1, depth - 2, 1, 0,
                                                      noMove, &line);
                    if (value > rootAlpha)
                        value = researchWithAspiration(context, &line, entry, rootAlpha, depth, value);
                }
            }
            unmakeMove(context);
            if (isStopping(context)) break;

            if (value > bestSoFar || firstIteration) setMoveValue(entry, value);
            if (value > bestSoFar) {
                bestSoFar = value;
                if (value > rootAlpha) {
                    if (!firstIteration) rootAlpha = value;
                    registerBestMove(context, entry, value, &line);
                    if (value >= 30000 && !firstIteration) break;
                }
            }
            storeFlag(context->valueDropping, bestSoFar < context->previousValue - 50 ? 1 : 0);
        }

        sortMoves(&list);

        // The line is the one of the best move; a first iteration stopped before any root move
        // was finished has none yet.
        if (context->eventCallback != nullptr && (context->bestMove & 0xffff) != noMove) {
            const uint32_t move = context->pvMoves[0];
            if (isLegalMove(position, move)) {
                storeTranspositionEntry(context->transpositionTable, position->hashKey, 30000, 0, move,
                                        boundUpper);
                playMove(context, move);
                storePvInTable(context, 1);
                unmakeMove(context);
            }
        }

        if (firstIteration)
            context->easyMove = list.moveCount < 2 || valueOf(list.moves[0]) > valueOf(list.moves[1]) + 150;

        // Time and stop decisions.
        const int64_t elapsed = currentMilliseconds() - context->startTime;
        const int best = valueOf(static_cast<uint32_t>(context->bestMove));
        const int previous = context->previousValue;
        const int reported = context->lastReportedValue;
        if (elapsed >= context->timeTarget / 32) {
            if (best < minValue) minValue = best;
            if (best > maxValue) maxValue = best;
        }
        const int spread =
            (reported > maxValue ? reported : maxValue) - (reported < minValue ? reported : minValue);
        const int steady = reported > previous ? reported : previous;
        context->previousValue = best;

        if (solutions != nullptr && findMoveInList(solutions, static_cast<uint32_t>(context->bestMove))) {
            if (++solutionStreak == 1) savedNodeCount = context->nodeCount;
        } else {
            solutionStreak = 0;
            savedNodeCount = context->nodeCount;
        }

        const int64_t target = iterationTimeTarget(context, best, previous, steady, spread, elapsed);

        if (loadSearchState(context) != searchRunning) break;
        if (context->timeLimit != 0 && elapsed >= target) {
            if (loadFlag(context->pondering)) {
                storeFlag(context->timeUpWhilePondering, 1);
            } else {
                storeSearchState(context, searchStopping);
                break;
            }
        }
        if (best <= lowerMateBound || best >= upperMateBound || context->iteration == 64 ||
            (searchDepthLimit > 0 && context->iteration >= searchDepthLimit)) {
            storeSearchState(context, searchStopping);
            break;
        }
        if (solutions != nullptr && isSolutionRunOver(solutionStreak, best, elapsed)) {
            storeSearchState(context, searchStopping);
            break;
        }
        upperMateBound--;
        lowerMateBound++;
    }

    if ((context->bestMove & 0xffff) == noMove && list.moveCount > 0) answerWithFirstRootMove(context, &list);
    advanceTableDate(context->transpositionTable);
    context->endTime = currentMilliseconds();
    context->cpuEndTime = cpuMilliseconds();
    raiseEvent(context, eventSearchDone);
    // Only a solution run changes the count; leaving it alone otherwise keeps the front end's
    // reads of the finished context free of a write.
    if (context->nodeCount != savedNodeCount) context->nodeCount = savedNodeCount;
    return static_cast<uint32_t>(context->bestMove);
}
