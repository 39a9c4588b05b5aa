// Shared set-up of the search tests.
#include "tests/search/searchfixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/tools.h"
#include "board/history.h"
#include "board/moveiterator.h"
#include "board/position.h"
#include "search/hash.h"
#include "search/threads.h"
#include "tests/evaluation/evaluationhelpers.h"

// Turns a FEN into a root context that tests either search on the engine's threads or hand
// straight to one search node. Both ways pass through setTestRoot, which has the engine tables
// built first, and both work on the same globals, so a test must read its results before it
// prepares the next position.
SearchContext testRootContext;
SearchTask testTask;
int testEventCounts[6];

namespace {

uint16_t testHistoryValues[historyTableSize];
uint16_t testHistoryTried[historyTableSize];
uint16_t testHistorySucceeded[historyTableSize];

void countEvent(int event, SearchContext*) {
    if (event >= 0 && event < 6) testEventCounts[event]++;
}

} // namespace

void prepareEngineTables() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    // The start-up of the engine below the protocol: board, evaluation, table and thread slots.
    prepareEvaluationTables();
    initHistoryPieceIndex();
    initCoordination();
    initMoveGenerationStages();
    initSmallTranspositionTable();
}

void setTestRoot(const char* fen) {
    prepareEngineTables();
    ASSERT_EQ(setRootFromFen(&testRootContext, fen), 0) << fen;
    testRootContext.eventCallback = countEvent;
    testRootContext.pondering = 0;
    testRootContext.stopRequested = 0;
    testRootContext.lastReportedValue = 0;
}

void attachTestTables(SearchContext* context) {
    const EvaluationCaches caches = clearedEvaluationCaches();
    context->pawnTable = caches.pawnTable;
    context->kingSafetyTable = caches.kingSafetyTable;
    context->historyValues = testHistoryValues;
    context->historyTried = testHistoryTried;
    context->historySucceeded = testHistorySucceeded;
    // The pointers are set first because the two clearing calls get only the context to find the
    // arrays by.
    clearHistoryValues(context);
    resetHistoryCounts(context);
}

// Needs a ply of at least 1, since the check flag goes into the entry before it: ply 1 writes
// plies[0]. The reference is to testRootContext itself, so a second call changes the node returned
// by the first.
SearchContext& placeSearchNode(const char* fen, int ply, int iteration) {
    setTestRoot(fen);
    SearchContext& context = testRootContext;
    attachTestTables(&context);
    // Must follow setTestRoot, which installs countEvent.
    context.eventCallback = nullptr;
    context.iteration = iteration;
    context.searchState = searchRunning;
    context.ply = ply;
    for (int i = 0; i < 64; i++) context.plies[i].killers[0] = context.plies[i].killers[1] = noMove;
    context.plies[ply - 1].checkingMove = isNotInCheck(&context.position) ? 0 : 1;
    return context;
}

SearchOutcome runTestSearch(const SearchRequest& request) {
    setTestRoot(request.fen);
    memset(testEventCounts, 0, sizeof testEventCounts);
    // Zero already selects a mate search; only a negative mateIn gives a normal one.
    testTask.type = request.mateIn >= 0 ? taskMateSearch : taskSearch;
    testTask.mateIn = request.mateIn;
    testTask.context = &testRootContext;
    testRootContext.nodeCount = request.startNodeCount;
    testTask.resultMove = static_cast<int32_t>(noMove);
    testTask.nodeTotal = 0;
    testTask.depthLimit = request.depth;
    testTask.nodeLimit = request.nodeLimit;
    setThreadCount(request.threads);
    if (request.newGame) newGameFlag.store(1);
    // A copy, because startSearch takes a pointer to the clock and the request is const.
    TimeControl clock = request.clock;
    const int64_t start = currentMilliseconds();
    startSearch(&testTask, &clock, request.timeMode);
    if (request.stopAtOnce) stopSearchThreads();
    joinSearchThreads();
    SearchOutcome outcome;
    outcome.milliseconds = currentMilliseconds() - start;
    // A mate search's move is taken from the first thread's context, a normal one's from the task.
    outcome.bestMove =
        static_cast<uint32_t>(request.mateIn >= 0 ? mainThreadContext()->bestMove : testTask.resultMove);
    outcome.value = moveValueOf(outcome.bestMove);
    outcome.iterations = mainThreadContext()->iteration;
    outcome.nodes = testTask.nodeTotal;
    setThreadCount(1);
    return outcome;
}

// The text lives in one static buffer, so the next call overwrites it. Squares count from a1 = 0
// along the ranks: 1804 is 12 + 28 * 64, from 12 and to 28, which gives "e2e4".
const char* moveText(uint32_t move) {
    static char text[8];
    const int from = move & 63, to = (move >> 6) & 63, promotion = (move >> 12) & 15;
    text[0] = static_cast<char>('a' + (from & 7));
    text[1] = static_cast<char>('1' + (from >> 3));
    text[2] = static_cast<char>('a' + (to & 7));
    text[3] = static_cast<char>('1' + (to >> 3));
    // Other codes end the text after four characters.
    text[4] = promotion == 14   ? 'q'
              : promotion == 6  ? 'r'
              : promotion == 10 ? 'b'
              : promotion == 8  ? 'n'
                                : '\0';
    text[5] = '\0';
    return text;
}
