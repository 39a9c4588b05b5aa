// Time allocation from the clock and the periodic time check of the search nodes.
#include "search/timecontrol.h"

#include "base/tools.h"
#include "search/threads.h"

// Turns a clock into two budgets in milliseconds, stores them in the root context and launches the
// threads, which search on copies of it. While they run, the two check functions compare elapsed
// time and the summed node counts with the limits. A limit that is passed only moves the search
// state from running to stopping. A budget or node limit of 0 switches its test off.
std::atomic<int32_t> timeCheckCounter{0};

namespace {

// What must stay on the clock when the hard limit is reached: the time checks come only
// every 65536 nodes, and the move still has to reach the GUI.
int64_t clockSafetyMargin(int64_t remaining) {
    // With 1000 ms left the margin is 50 + 50 = 100, so no budget exceeds 900.
    return 50 + remaining / 20;
}

} // namespace

int64_t timeControlTarget(const TimeControl* clock) {
    const int64_t remaining = clock->remainingTime;
    const int64_t increment = clock->increment;
    if (remaining < 0) return 2 * increment;
    if (clock->controlMoves > 0) {
        // With a control every 40 moves and 45 played, 40 - 5 = 35 moves remain.
        const int64_t movesToGo = clock->controlMoves - clock->movesPlayed % clock->controlMoves;
        return remaining / (movesToGo > 2 ? movesToGo : 2);
    }
    if (increment > 0) return increment + remaining / 20;
    return remaining / 30;
}

int64_t timeControlLimit(const TimeControl* clock) {
    const int64_t remaining = clock->remainingTime;
    const int64_t increment = clock->increment;
    if (remaining < 0) return increment;
    if (clock->controlMoves > 0) {
        const int64_t movesToGo = clock->controlMoves - clock->movesPlayed % clock->controlMoves;
        return 5 * remaining / (movesToGo > 10 ? movesToGo : 10);
    }
    // The fixed reserve decides only below 3000 ms: 2000 ms without increment give -250, raised to
    // 200, against a share of 500. With 60000 ms the share of 15000 is the smaller.
    int64_t spare = remaining + increment - 2250;
    if (spare < remaining / 10) spare = remaining / 10;
    const int64_t share = increment + remaining / 4;
    return spare < share ? spare : share;
}

int64_t computeTimeBudget(const SearchContext* root, TimeControl* clock, int32_t timeMode, bool target) {
    if (timeMode == timeModeUnlimited) return 0;
    clock->movesPlayed = root->position.moveNumber - 1;
    const int64_t base = target ? timeControlTarget(clock) : timeControlLimit(clock);
    int64_t budget = base * 95 / 100;
    // A timed budget must not round down to 0, which the checks read as no limit.
    if (budget < 1) budget = 1;
    if (clock->remainingTime >= 0) {
        const int64_t remaining = clock->remainingTime;
        int64_t ceiling = remaining - clockSafetyMargin(remaining);
        if (ceiling < 1) ceiling = 1;
        if (budget > ceiling) budget = ceiling;
    }
    return budget;
}

void startSearch(SearchTask* task, TimeControl* clock, int32_t timeMode) {
    SearchContext* root = task->context;
    // Both budgets must be in the root context before the launch, because each thread slot copies
    // it there.
    root->timeTarget = computeTimeBudget(root, clock, timeMode, true);
    root->timeLimit = computeTimeBudget(root, clock, timeMode, false);
    root->drawValue[root->position.activeColor] = 0;
    root->drawValue[1 - root->position.activeColor] = 0;
    launchSearchThreads(task);
}

void checkLimits(SearchContext* context) {
    // Publishing first lets the total include this thread's newest nodes.
    publishNodeCount(context);
    if (loadSearchState(context) != searchRunning) return;
    const bool pastNodes = searchNodeLimit != 0 && totalNodeCount() >= searchNodeLimit;
    const bool pastLimit = context->timeLimit != 0 && !loadFlag(context->pondering) &&
                           currentMilliseconds() - context->startTime >= context->timeLimit;
    if (pastNodes || pastLimit) storeSearchState(context, searchStopping);
}

void checkTime(SearchContext* context) {
    const int64_t now = currentMilliseconds();
    context->currentTime = now;
    publishNodeCount(context);
    if (loadSearchState(context) == searchRunning) {
        const bool pastLimit = context->timeLimit != 0 && now - context->startTime >= context->timeLimit &&
                               !loadFlag(context->pondering);
        const bool pastNodes = searchNodeLimit != 0 && totalNodeCount() >= searchNodeLimit;
        if (pastLimit || pastNodes) storeSearchState(context, searchStopping);
    }
    // fetch_add returns the old count, so the very first check already raises the event.
    const int32_t count = timeCheckCounter.fetch_add(1, std::memory_order_relaxed);
    if (count % 10 == 0 && context->eventCallback != nullptr)
        context->eventCallback(eventStatistics, context);
}
