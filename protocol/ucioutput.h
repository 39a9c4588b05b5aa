// Protocol output: one flushed line at a time under the I/O mutex that keeps command handling
// and search output apart, and the search-event handler that writes "info" and "bestmove".
#pragma once

#include <cstdint>

struct SearchContext;

void lockIo();
void unlockIo();
// The formatted text and a line end on standard output, flushed. Cut at 4095 characters.
void writeUciLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The search-event callback of the first search thread's context: the event's lines under the
// I/O mutex, timed by the clock read as they are written.
void onSearchEvent(int event, SearchContext* context);
// The lines of one search event as if written at now (ms of currentMilliseconds); the caller
// holds the I/O mutex.
void writeSearchEvent(int event, SearchContext* context, int64_t now);
// The final "info" line and "bestmove" (with "ponder" when the line has a legal second move);
// "bestmove 0000" when the root has no legal move.
void sendBestMove(SearchContext* context);
// Coordinate text (e2e4, e7e8q) into at least 6 characters.
void moveToText(uint32_t move, char* buffer);
// "cp N", "mate N" or "mate -N" for a score.
void scoreToUciText(int score, char* buffer, int size);
