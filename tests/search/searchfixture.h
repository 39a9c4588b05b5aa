// Shared set-up of the search tests: the engine's tables built once, and a search of a FEN run
// on the engine's own threads exactly as a "go" starts it.
#pragma once

#include <cstdint>

#include "board/context.h"
#include "search/threads.h"
#include "search/timecontrol.h"

// Runs the start-up initialisers once per process.
void prepareEngineTables();

struct SearchRequest {
    const char* fen;
    int depth = 0; // depth limit in plies, 0 for none
    int threads = 1;
    int timeMode = timeModeUnlimited;
    TimeControl clock = {0, 0, 0, -1}; // of the side to move, read in timed mode
    uint64_t nodeLimit = 0;
    bool newGame = true;         // clear the table and caches first
    int mateIn = -1;             // 0 or more: a mate search for a mate in so many moves
    uint64_t startNodeCount = 0; // node count of the root context when the search starts
    bool stopAtOnce = false;     // "stop" right after the threads were started
};

struct SearchOutcome {
    uint32_t bestMove; // with its value in bits 16-31
    int value;
    int iterations;
    uint64_t nodes;
    int64_t milliseconds;
};

// The root context and task of the searches below, and the events its callback counted.
extern SearchContext testRootContext;
extern SearchTask testTask;
extern int testEventCounts[6];

// Sets up testRootContext from the FEN (the test fails on a bad FEN), with the counting callback.
void setTestRoot(const char* fen);
// Points the context at history, pawn and king-safety tables of the tests' own, for calling
// the search nodes directly on it.
void attachTestTables(SearchContext* context);
// The test root at the given ply as a search node below the root sees it, for calling a node
// directly: a helper thread's node (no callback, no lines) of the given iteration, running,
// with empty killers and the in-check flag of the move that led to it.
SearchContext& placeSearchNode(const char* fen, int ply, int iteration);
// Starts the search on testTask with the request's limits and waits for all its threads.
SearchOutcome runTestSearch(const SearchRequest& request);

inline int moveValueOf(uint32_t move) {
    return static_cast<int16_t>(move >> 16);
}
// "e2e4" for a move word.
const char* moveText(uint32_t move);
