// Search threads: the thread count, what each slot's context is given, and many short searches
// with four threads back to back that must neither hang nor leave threads behind.
#include "search/threads.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include "base/engineoptions.h"
#include "board/makemove.h"
#include "search/hash.h"
#include "tests/search/searchfixture.h"

namespace {

// Checks the search threads from outside: how many slots a request gives, what each slot's context
// holds after a search, and whether the process has as many threads after a long series of
// searches as before it. The count comes from the entries of /proc/self/task, one per live thread,
// without the two dot entries, and is -1 if the directory can't be opened. The tests share
// testTask, testRootContext and the global thread count, so they join before reading results and
// set the count back to 1.
int runningThreadCount() {
    DIR* directory = opendir("/proc/self/task");
    if (directory == nullptr) return -1;
    int count = 0;
    while (dirent* entry = readdir(directory))
        if (entry->d_name[0] != '.') count++;
    closedir(directory);
    return count;
}

TEST(Threads, ThreadCountIsClamped) {
    struct Case {
        int requested, threads;
    } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {3, 3}, {4, 4}, {9, 4}};
    for (const Case& c : cases) {
        setThreadCount(c.requested);
        EXPECT_EQ(numberOfThreads.load(), c.threads) << c.requested;
    }
    setThreadCount(1);
}

// runTestSearch has already joined the threads and set the count back to 1, so the loop reads what
// the search left in the four slots.
TEST(Threads, EachSlotGetsItsOwnTablesAndTheSharedOne) {
    SearchRequest request;
    request.fen = "r2q1rk1/pp1bbppp/2n1pn2/3p4/2PP4/2N1PN2/PP1BBPPP/R2Q1RK1 w - - 0 10";
    request.depth = 4;
    request.threads = 4;
    const SearchOutcome outcome = runTestSearch(request);
    EXPECT_TRUE(isLegalMove(&testRootContext.basePosition, outcome.bestMove));
    uint64_t nodes = 0;
    for (int slot = 0; slot < 4; slot++) {
        const SearchContext& context = threadContexts[slot];
        SCOPED_TRACE(slot);
        EXPECT_EQ(context.threadIndex, slot);
        EXPECT_EQ(context.transpositionTable, &transpositionTable);
        // Only the first slot carries the callback; the helpers have none.
        EXPECT_EQ(context.eventCallback != nullptr, slot == 0);
        EXPECT_EQ(context.searchState, searchIdle);
        // Comparing with lower slots only covers each pair once, six pairs for four slots.
        for (int other = 0; other < slot; other++) {
            EXPECT_NE(context.pawnTable, static_cast<const void*>(threadContexts[other].pawnTable));
            EXPECT_NE(context.kingSafetyTable,
                      static_cast<const void*>(threadContexts[other].kingSafetyTable));
            EXPECT_NE(context.historyValues, threadContexts[other].historyValues);
            EXPECT_NE(context.historyTried, threadContexts[other].historyTried);
            EXPECT_NE(context.historySucceeded, threadContexts[other].historySucceeded);
        }
        nodes += context.nodeCount;
    }
    EXPECT_EQ(totalNodeCount(), nodes);
    EXPECT_GT(outcome.nodes, 0u);
}

TEST(Threads, ManyShortSearchesWithFourThreads) {
    // Each launch stops and joins the threads of the one before.
    prepareEngineTables();
    setTestRoot("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    testTask.type = taskSearch;
    testTask.context = &testRootContext;
    setThreadCount(4);
    // The task is shared with runTestSearch, so a node limit from an earlier test is cleared here.
    testTask.nodeLimit = 0;
    // Counted after one search: a sanitizer starts a thread of its own with the first one.
    TimeControl firstClock = {0, 0, 0, 0};
    testTask.depthLimit = 1;
    startSearch(&testTask, &firstClock, timeModeUnlimited);
    joinSearchThreads();
    const int threadsBefore = runningThreadCount();
    int illegal = 0;
    for (int search = 0; search < 1000; search++) {
        TimeControl clock = {0, 0, 0, 0};
        testTask.depthLimit = 1 + search % 2;
        startSearch(&testTask, &clock, timeModeUnlimited);
        // The two remainders mix the ways a launch can meet its predecessor: search 3 is stopped
        // but not joined, 5 joined without a stop, 15 both, and 1 neither, so search 2 may start
        // while it is still running.
        if (search % 3 == 0) stopSearchThreads();
        if (search % 5 == 0) {
            joinSearchThreads();
            // resultMove is read only after a join, when no search thread can still be writing it.
            // Counting the failures gives one report at the end instead of up to 200.
            if (!isLegalMove(&testRootContext.basePosition, static_cast<uint32_t>(testTask.resultMove)))
                illegal++;
        }
    }
    // Search 999 is stopped but not joined in the loop, so the checks below need this join.
    joinSearchThreads();
    setThreadCount(1);
    EXPECT_EQ(illegal, 0);
    EXPECT_TRUE(isLegalMove(&testRootContext.basePosition, static_cast<uint32_t>(testTask.resultMove)));
    for (int slot = 0; slot < 4; slot++) EXPECT_EQ(threadContexts[slot].searchState, searchIdle);
    EXPECT_EQ(runningThreadCount(), threadsBefore);
}

// Helper threads end after the first one, each with a best move of its own; the task reports
// the first thread's.
TEST(Threads, TaskResultIsTheFirstThreadsMove) {
    const char* const fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1P1BPN2/PB1NQPPP/R4RK1 w - - 0 12",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    };
    for (const char* fen : fens) {
        SearchRequest request;
        request.fen = fen;
        request.depth = 7;
        request.threads = 4;
        const SearchOutcome outcome = runTestSearch(request);
        // Only the low 16 bits are compared: from, to and promotion. The upper half holds the
        // move's value, which this test leaves open.
        EXPECT_EQ(outcome.bestMove & 0xffff, static_cast<uint32_t>(mainThreadContext()->bestMove) & 0xffff)
            << fen;
    }
}

} // namespace
