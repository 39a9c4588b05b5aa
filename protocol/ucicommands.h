// The UCI front end's state and its commands "position", "go", "stop" and "ponderhit", which the
// command loop hands over while it holds the I/O mutex.
#pragma once

#include <cstdint>

#include "board/context.h"
#include "board/gamerecord.h"
#include "search/threads.h"
#include "search/timecontrol.h"

struct UciState {
    TimeControl clocks[2]; // White's and Black's clock
    int32_t timeMode;      // timeModeTimed or timeModeUnlimited
    int32_t sideToMove;    // colour to move at the root of the last "go"
    uint8_t searching;     // a search started by "go" has not yet reported its end
    uint8_t pondering;     // the running search is a ponder search without "ponderhit" or "stop"
    uint8_t bestMoveSent;  // the last search's "bestmove" was written
    GameRecord game;       // the game of the last "position" command
    // The running search is an analysis ("go infinite", with a limit or without): its
    // "bestmove" waits for "stop" even when it ends by itself.
    uint8_t holdBestMove;
};

extern UciState uciState;
extern SearchContext rootContext; // every search thread's context is copied from it
extern SearchTask searchTask;
extern int32_t lastPositionMoveCount; // moves of the last "position" command with a move list

void initUciState();
void handlePosition(const char* line);
void handleGo(const char* line);
void handleStop();
void handlePonderhit();
// Every search thread is asked to stop; pondering ends.
void stopSearch();
// Called under the I/O mutex: stops a running search and waits until every thread of the last
// search has ended (the helpers of one that has answered too), so that the caller may change
// what the search reads. Its "bestmove" is written meanwhile, unless keepHeldAnswer is set and
// the search is one that holds its answer ("go infinite", "go ponder"): that answer then waits
// for "stop" or "ponderhit" as usual.
void finishRunningSearch(bool keepHeldAnswer);
// Called under the I/O mutex: the last search ends with its "bestmove" written. A running search
// is stopped and answers as it ends; an answer held back for "stop" or "ponderhit" (a "go
// infinite" or "go ponder" search that has ended, by itself or for an option change) is written
// now. For a new "go" and before the program ends, so that every "go" gets its "bestmove".
void answerLastSearch();

// Reads the whole word after word in line as a leading integer; defaultValue when word is absent.
int readNumberAfterWord(const char* line, const char* word, int defaultValue);
