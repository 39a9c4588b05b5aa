// The engine's option values: set by the UCI "setoption" command, read by the table builders
// (at start-up and after a change of a piece value), the evaluation, the search and the
// tablebase code.
#pragma once

#include <atomic>
#include <cstdint>

extern int32_t valuePawnOpening, valuePawnEndgame;
extern int32_t valueKnightOpening, valueKnightEndgame;
extern int32_t valueBishopOpening, valueBishopEndgame;
extern int32_t valueRookOpening, valueRookEndgame;
extern int32_t valueQueenOpening, valueQueenEndgame;
// Read by the evaluation during searches while the protocol thread may write them.
extern std::atomic<int32_t> valueBishopPairOpening, valueBishopPairEndgame;
extern std::atomic<int32_t> threatLimit;     // read by the search during searches
extern std::atomic<int32_t> numberOfThreads; // threads of the next search, 1..4

// Requested by "setoption" and applied by the modules that own them.
extern int32_t hashSizeMegabytes;       // "Hash" in effect, 16 from start-up on
extern int32_t tablebaseCacheMegabytes; // "NalimovCache", 4 by default
extern char tablebasePathOption[256];   // "NalimovPath", empty by default
