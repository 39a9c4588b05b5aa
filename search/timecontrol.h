// Time allocation and time checks: the clock of the side to move becomes a time target and a
// hard limit when a search starts; the search nodes read the clock every 65536 nodes.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/context.h"

struct SearchTask;

// One side's clock, as the UCI front end fills it from "go".
struct TimeControl {
    int32_t controlMoves;  // move number at which the time control ends, 0 for none
    int32_t increment;     // ms per move; with a fixed time per move, that time
    int32_t movesPlayed;   // moves played before the root position
    int32_t remainingTime; // ms on the clock; -1 marks a fixed time per move
};

constexpr int32_t timeModeUnlimited = 2; // "infinite", "depth", "nodes", "mate": no budget
constexpr int32_t timeModeTimed = 4;     // the budget comes from the clock

// checkTime calls of all threads since start-up; every tenth raises the statistics event.
extern std::atomic<int32_t> timeCheckCounter;

// The bases of the target and the limit, before the 95 %, in ms.
int64_t timeControlTarget(const TimeControl* clock);
int64_t timeControlLimit(const TimeControl* clock);
// 0 in unlimited mode. Otherwise sets the clock's movesPlayed from the root position, and
// returns max(1, base * 95 / 100), never more than the clock's time less a safety margin.
int64_t computeTimeBudget(const SearchContext* root, TimeControl* clock, int32_t timeMode, bool target);
// For a "go": the root context's time target and limit from the clock of the side to move,
// both draw values 0, then the search threads start on the task. The caller has set the
// root position of task->context and stopped and joined any earlier search.
void startSearch(SearchTask* task, TimeControl* clock, int32_t timeMode);
// Reads the clock: stops a running search past its hard limit (not while pondering) or past
// the node limit, and raises every tenth check over all threads the statistics event.
void checkTime(SearchContext* context);
// Stops the search once the nodes of all threads reach the node limit ("go nodes"), or once
// the hard time limit has passed (not while pondering).
void checkLimits(SearchContext* context);

extern uint64_t searchNodeLimit; // of the running search, 0 for none

// Every search node counts itself here: the clock is read every 65536 nodes of a thread, and
// with a node or time limit the limits are also checked every 1024, so that "go nodes" stops
// close to its number and a search on a short clock does not outrun it between two checks.
inline void countSearchNode(SearchContext* context) {
    const uint64_t count = ++context->nodeCount;
    if ((count & 0xffff) == 0)
        checkTime(context);
    else if ((count & 0x3ff) == 0 && (searchNodeLimit != 0 || context->timeLimit != 0))
        checkLimits(context);
}
