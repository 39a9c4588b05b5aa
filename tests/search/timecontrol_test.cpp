// Time allocation: the budgets of each kind of clock, the ceiling below the remaining time,
// 64-bit arithmetic for long clocks, and the time check's stop and statistics events.
#include "search/timecontrol.h"

#include <gtest/gtest.h>

#include "base/tools.h"
#include "tests/search/searchfixture.h"

namespace {

// Checks computeTimeBudget against a table of clocks, then calls checkTime directly on bare
// contexts, with no search running. The budget call also fills in movesPlayed from the move
// number: at move 31 of 40, 30 are played and 10 remain. Its last argument picks the target (true)
// or the limit (false). checkTime works on the context's times and on a global check counter,
// which the statistics test resets first.
TEST(TimeControl, BudgetsByClock) {
    struct Case {
        const char* what;
        int32_t controlMoves, increment, remainingTime;
        int moveNumber;
        int64_t target, limit;
    } cases[] = {
        {"sudden death, one minute", 0, 0, 60000, 1, 1900, 14250},
        {"fixed time per move", 0, 2000, -1, 1, 3800, 1900},
        {"100 ms left", 0, 0, 100, 1, 2, 9},
        {"last move of 40", 40, 0, 60000, 40, 28500, 28500},
        {"10 moves to go", 40, 0, 60000, 31, 5700, 28500},
        {"increment", 0, 1000, 60000, 1, 3800, 15200},
        // A large increment with little time left: the ceiling of 500 - (50 + 25) holds.
        {"increment above the clock", 0, 10000, 500, 1, 425, 425},
        {"no time left", 0, 3000, 0, 1, 1, 1},
        // Six hours and more: products beyond 32 bits.
        {"long clock", 0, 0, 2000000000, 1, 63333332, 475000000},
        {"long clock with increment", 0, 2000000000, 2000000000, 1, 1899999950, 1899999950},
    };
    prepareEngineTables();
    for (const Case& c : cases) {
        SearchContext root;
        root.position.moveNumber = c.moveNumber;
        TimeControl clock = {c.controlMoves, c.increment, 0, c.remainingTime};
        EXPECT_EQ(computeTimeBudget(&root, &clock, timeModeTimed, true), c.target) << c.what;
        EXPECT_EQ(computeTimeBudget(&root, &clock, timeModeTimed, false), c.limit) << c.what;
        EXPECT_EQ(clock.movesPlayed, c.moveNumber - 1) << c.what;
        EXPECT_EQ(computeTimeBudget(&root, &clock, timeModeUnlimited, true), 0) << c.what;
    }
}

TEST(TimeControl, NoLimitNeverStopsAndLimitStops) {
    SearchContext context = {};
    context.threadIndex = -1;
    // Dating the start back makes 5000 ms count as elapsed without any waiting.
    context.startTime = currentMilliseconds() - 5000;
    checkTime(&context);
    EXPECT_EQ(context.searchState, searchRunning);
    // 5000 ms are already past this limit, so pondering alone holds off the stop; clearing it
    // below makes the same check stop the search.
    context.timeLimit = 4000;
    context.pondering = 1;
    checkTime(&context);
    EXPECT_EQ(context.searchState, searchRunning);
    context.pondering = 0;
    checkTime(&context);
    EXPECT_EQ(context.searchState, searchStopping);
    EXPECT_GE(context.currentTime, context.startTime + 5000);
}

int statisticsEvents;
void countStatistics(int event, SearchContext*) {
    if (event == eventStatistics) statisticsEvents++;
}

TEST(TimeControl, StatisticsEveryTenthCheck) {
    SearchContext context = {};
    context.threadIndex = -1;
    context.eventCallback = countStatistics;
    statisticsEvents = 0;
    // The counter is shared by all contexts, so checks made earlier would shift which ones send
    // the event.
    timeCheckCounter.store(0);
    for (int check = 0; check < 21; check++) checkTime(&context);
    EXPECT_EQ(statisticsEvents, 3); // checks 1, 11 and 21
    // The counter runs on past ten instead of starting over with each event.
    EXPECT_EQ(timeCheckCounter.load(), 21);
}

} // namespace
