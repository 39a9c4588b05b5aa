// Search threads and tasks: one to four POSIX threads search the same root on copies of one
// context and share only the transposition table. Every "go" starts them afresh; a finished
// thread is joined before its slot is used again. Also the flags that cross threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "board/context.h"
#include "board/moveiterator.h"

constexpr int taskSearch = 0;         // normal search
constexpr int taskSolutionSearch = 1; // test position with a list of solutions
constexpr int taskMateSearch = 2;     // "go" with "mate"
constexpr int taskMateProblem = 3;    // test-suite mate problem

constexpr int maximumSearchThreads = 4;

// searchState of a context.
constexpr int32_t searchRunning = 0;
constexpr int32_t searchStopping = 1;
constexpr int32_t searchIdle = 3;

struct SearchTask {
    int32_t type;
    SearchContext* context;     // every thread's context is copied from it
    int32_t mateIn;             // mate depth in moves (mate tasks)
    MoveIterator solutionMoves; // plain list: the solutions (taskSolutionSearch)
    MoveIterator mateMoves;     // plain list: the mating root moves found by thread 0 (mate tasks)
    int32_t resultMove;         // best move of the first thread's searchRoot (search tasks)
    uint64_t nodeTotal;         // nodes of all threads when the search ended
    // Set by the front end from "go depth" and "go nodes", 0 for none.
    int32_t depthLimit; // plies
    uint64_t nodeLimit;
};

extern SearchContext threadContexts[maximumSearchThreads];
extern SearchTask* currentTask; // the task of the running (or last) search

// Limits of the running search, copied from its task at launch (0 for none): the search stops
// after the iteration that reaches the depth, and at the first time check once the threads'
// nodes reach the node limit.
extern int32_t searchDepthLimit;
extern uint64_t searchNodeLimit;

// Set by "ucinewgame", a "position" that starts a new game and the test suite; the first
// search thread that takes it clears the table and its own caches.
extern std::atomic<uint8_t> newGameFlag;

// Empties the whole-evaluation cache of every thread slot, whose values a change of the
// evaluation's tables makes stale; no search may run.
void clearThreadEvaluationCaches();
// Marks the four slots idle (start-up).
void initThreadSlots();
// Start-up: the shared table of 16 MB (2^20 entries) and the four idle thread slots.
int initCoordination();
// Stops and joins every thread of the last search, then starts numberOfThreads threads on
// copies of task->context. The thread count stays fixed until the next launch. Exits the
// program with status 1 when a thread cannot be started.
void launchSearchThreads(SearchTask* task);
void* searchThreadEntry(void* context);
void runSearchTask(SearchContext* context);
// stopRequested := 1 in the contexts of the running search ("stop", "quit").
void stopSearchThreads();
// pondering := 0 in the contexts of the running search ("ponderhit").
void clearThreadPondering();
// Waits for every started thread that was not joined yet, and joins it.
void joinSearchThreads();
SearchContext* mainThreadContext();
// numberOfThreads := n clamped to 1..4, for the next launch.
void setThreadCount(int n);
// Nodes of the threads of the running (or last) search; a running thread's count is the one
// it published at its last time check.
uint64_t totalNodeCount();
// Makes the context's node count visible to totalNodeCount (called by the time check).
void publishNodeCount(const SearchContext* context);

// The flags of a context that another thread reads or writes while a search runs
// (stopRequested, pondering, timeUpWhilePondering, valueDropping and searchState). They carry
// no other data with them, so relaxed order is enough; a search sees a change at its next node.
inline uint8_t loadFlag(const uint8_t& flag) {
    return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(flag)).load(std::memory_order_relaxed);
}
inline void storeFlag(uint8_t& flag, uint8_t value) {
    std::atomic_ref<uint8_t>(flag).store(value, std::memory_order_relaxed);
}
static_assert(offsetof(SearchContext, searchState) % std::atomic_ref<int32_t>::required_alignment == 0);
inline int32_t loadSearchState(const SearchContext* context) {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(context->searchState))
        .load(std::memory_order_relaxed);
}
inline void storeSearchState(SearchContext* context, int32_t state) {
    std::atomic_ref<int32_t>(context->searchState).store(state, std::memory_order_relaxed);
}

// The stop rule of every search node: once "stop", the hard time limit or the node limit has
// set the search stopping, every node returns at once, also in the first iteration and inside
// the first root move, and what it had not finished is neither stored nor used. The root driver
// answers with the best move it finished, or with the first root move when it finished none.
inline bool isStopping(const SearchContext* context) {
    return loadSearchState(context) != searchRunning;
}
inline bool isSearchStopped(SearchContext* context) {
    if (loadFlag(context->stopRequested)) storeSearchState(context, searchStopping);
    return isStopping(context);
}
