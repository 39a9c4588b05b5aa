// The four search-thread slots: their contexts and per-thread tables, starting a search task
// on one to four threads, stopping them and joining each started thread exactly once.
#include "search/threads.h"

#include <pthread.h>

#include <cstdlib>

#include "base/engineoptions.h"
#include "base/io.h"
#include "board/history.h"
#include "evaluation/evaluation.h"
#include "search/hash.h"
#include "search/matesearch.h"
#include "search/rootsearch.h"

SearchContext threadContexts[maximumSearchThreads];
SearchTask* currentTask = nullptr;
int32_t searchDepthLimit = 0;
uint64_t searchNodeLimit = 0;
std::atomic<uint8_t> newGameFlag{0};

namespace {

// Each thread keeps a move iterator and a child line per ply on its stack, 64 plies deep with
// the nested searches of a node (verification, internal deepening, singular test) and the
// quiescence plies below; sanitizer builds need several times the frame size.
constexpr size_t threadStackSize = size_t{32} << 20;

pthread_t threadHandles[maximumSearchThreads];
// Started and not yet joined. Only the thread that launches and joins searches touches it.
bool threadStarted[maximumSearchThreads];
// Threads of the running (or last) search: read by the search threads through totalNodeCount.
std::atomic<int32_t> launchedThreadCount{1};
// Node counts that other threads may read; the 64-bit context field is not aligned for an
// atomic access on i386, so each thread copies it here at its time checks and at its end.
std::atomic<uint64_t> publishedNodeCounts[maximumSearchThreads];

PawnHashEntry pawnHashTables[maximumSearchThreads][pawnHashEntries];
KingSafetyEntry kingSafetyHashTables[maximumSearchThreads][kingSafetyEntries];
uint64_t evaluationCaches[maximumSearchThreads][evaluationCacheEntries];
// The mate lists of the helper threads; thread 0 fills the task's own list.
MoveIterator helperMateMoves[maximumSearchThreads];

// The task's two result fields are written by each finishing thread as one step.
pthread_mutex_t resultMutex = PTHREAD_MUTEX_INITIALIZER;

void prepareThreadContext(int slot, const SearchTask* task) {
    SearchContext* context = &threadContexts[slot];
    *context = *task->context;
    storeSearchState(context, searchStopping);
    context->pawnTable = pawnHashTables[slot];
    context->threadIndex = slot;
    context->stopRequested = 0;
    context->kingSafetyTable = kingSafetyHashTables[slot];
    context->evaluationCache = evaluationCaches[slot];
    context->transpositionTable = &transpositionTable;
    context->historyValues = historyValueTables[slot];
    context->historyTried = historyTriedTables[slot];
    context->historySucceeded = historySucceededTables[slot];
    if (slot > 0) context->eventCallback = nullptr;
    publishedNodeCounts[slot].store(0, std::memory_order_relaxed);
}

void startThread(int slot) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, threadStackSize);
    int result = pthread_create(&threadHandles[slot], &attributes, searchThreadEntry, &threadContexts[slot]);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        printMessage("### Search thread could not be started. ###\n");
        exit(1);
    }
    threadStarted[slot] = true;
}

} // namespace

void initThreadSlots() {
    for (int slot = 0; slot < maximumSearchThreads; slot++) {
        storeSearchState(&threadContexts[slot], searchIdle);
        threadStarted[slot] = false;
    }
}

void clearThreadEvaluationCaches() {
    for (int slot = 0; slot < maximumSearchThreads; slot++) clearEvaluationCache(evaluationCaches[slot]);
}

int initCoordination() {
    initSharedTranspositionTable();
    initThreadSlots();
    return 0;
}

void launchSearchThreads(SearchTask* task) {
    // A search never starts while threads of the last one still run in the slots.
    stopSearchThreads();
    joinSearchThreads();
    transpositionTable.newEntryCount.store(0, std::memory_order_relaxed);
    int count = numberOfThreads.load(std::memory_order_relaxed);
    count = count < 1 ? 1 : count > maximumSearchThreads ? maximumSearchThreads : count;
    launchedThreadCount.store(count, std::memory_order_relaxed);
    currentTask = task;
    searchDepthLimit = task->depthLimit;
    searchNodeLimit = task->nodeLimit;
    // Every slot is ready before the first thread runs, so that the stop which thread 0 sends
    // its helpers when it ends cannot be overwritten by a slot still being set up.
    for (int slot = 0; slot < count; slot++) prepareThreadContext(slot, task);
    for (int slot = 0; slot < count; slot++) startThread(slot);
}

void* searchThreadEntry(void* context) {
    runSearchTask(static_cast<SearchContext*>(context));
    return nullptr;
}

void runSearchTask(SearchContext* context) {
    SearchTask* task = currentTask;
    storeSearchState(context, searchRunning);
    int32_t result = 0;
    const bool isMateTask = task->type == taskMateSearch || task->type == taskMateProblem;
    if (isMateTask) {
        MoveIterator* list =
            context->threadIndex == 0 ? &task->mateMoves : &helperMateMoves[context->threadIndex];
        mateSearch(context, list, task->mateIn);
    } else {
        result = static_cast<int32_t>(
            searchRoot(context, task->type == taskSolutionSearch ? &task->solutionMoves : nullptr));
    }
    publishNodeCount(context);
    pthread_mutex_lock(&resultMutex);
    // The first thread's move is the search's answer, whichever thread ends last.
    if (!isMateTask && context->threadIndex == 0) task->resultMove = result;
    task->nodeTotal = totalNodeCount();
    pthread_mutex_unlock(&resultMutex);
    storeSearchState(context, searchIdle);
    if (context->threadIndex == 0) {
        const int count = launchedThreadCount.load(std::memory_order_relaxed);
        for (int slot = 1; slot < count; slot++) storeFlag(threadContexts[slot].stopRequested, 1);
    }
}

void stopSearchThreads() {
    const int count = launchedThreadCount.load(std::memory_order_relaxed);
    for (int slot = 0; slot < count; slot++) storeFlag(threadContexts[slot].stopRequested, 1);
}

void clearThreadPondering() {
    const int count = launchedThreadCount.load(std::memory_order_relaxed);
    for (int slot = 0; slot < count; slot++) storeFlag(threadContexts[slot].pondering, 0);
}

void joinSearchThreads() {
    for (int slot = 0; slot < maximumSearchThreads; slot++) {
        if (!threadStarted[slot]) continue;
        pthread_join(threadHandles[slot], nullptr);
        threadStarted[slot] = false;
    }
}

SearchContext* mainThreadContext() {
    return &threadContexts[0];
}

void setThreadCount(int n) {
    numberOfThreads.store(n > maximumSearchThreads ? maximumSearchThreads
                          : n <= 0                 ? 1
                                                   : n,
                          std::memory_order_relaxed);
}

uint64_t totalNodeCount() {
    const int count = launchedThreadCount.load(std::memory_order_relaxed);
    uint64_t total = 0;
    for (int slot = 0; slot < count; slot++)
        total += publishedNodeCounts[slot].load(std::memory_order_relaxed);
    return total;
}

void publishNodeCount(const SearchContext* context) {
    // Contexts outside the slots (the test suite's, a test's own) have no count to publish.
    const int slot = context->threadIndex;
    if (context != &threadContexts[slot < 0 || slot >= maximumSearchThreads ? 0 : slot]) return;
    publishedNodeCounts[slot].store(context->nodeCount, std::memory_order_relaxed);
}
