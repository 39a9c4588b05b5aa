// The test-suite runner: every game of a PGN file is a position (its FEN tag) with its solutions
// (the first move and its alternatives). Each is searched on the search threads for up to a
// minute and counts as solved when the best move is a solution; a White tag holding "[#n" makes
// it a mate problem, solved when the mates in n are exactly the solutions. "-d" only evaluates.
#pragma once

#include <cstdint>

struct SearchTask;
struct SearchContext;

constexpr int64_t testPositionMilliseconds = 60000; // time target and limit of each search

// 0 when the suite ran; -1, after a "###" message naming the file, when the file cannot be
// opened, is no regular file, or a read of it fails.
int runTestsuite(const char* fileName);
// Starts the search threads on the task and waits until every one has ended.
void runSearchAndWait(SearchTask* task);
// The first thread's best move is one of the solutions.
bool runSolutionTask(SearchTask* task);
// The mate search lists exactly the solutions (repeats included) as its mates.
bool runMateTask(SearchTask* task);
// Evaluates the task's root position; the value is not used. Returns 1.
int evaluateTestPosition(SearchTask* task);
// The runner's search-event callback: node counts when a search ends, a line per new best line.
void onTestsuiteEvent(int event, SearchContext* context);
// "depth: time line (score) nodes" with the score from White's view.
void printTestsuiteLine(int depth, int64_t elapsedMs, const char* pvText, int value, uint64_t nodes,
                        int color);
// New heap text (free it): up to eight moves of the context's principal variation in SAN.
char* principalVariationToSan(SearchContext* context);
