// PGN files: one scan finds where each game starts, then any game is cut out of the file by its
// number and read into a game record.
#pragma once

#include <cstdint>
#include <cstdio>

struct GameRecord;

constexpr int64_t pgnOffsetsGrowth = 1024; // entries of the offsets table at first and per growth
constexpr int pgnScanBlockSize = 8192;     // bytes read per step of the index scan

struct PgnFile {
    int64_t* offsets;  // offset of the '[' that starts game 1, 2, ...; then file length + 1
    int64_t capacity;  // entries allocated in offsets
    int64_t gameCount; // games found
    FILE* file;        // open for binary reading while the index is used
};

// Opens and indexes the file. 0 on success; -1 when the offsets table cannot be allocated or
// grown or the file cannot be opened (what was had stays in the record for closePgnFile).
int openPgnFile(PgnFile* pgn, const char* path);
// New heap text of game i (1-based), trimmed; null when i is out of range or memory is short.
char* readGameText(const PgnFile* pgn, int64_t i);
// New heap game record of game i (free it with freeGameRecord); null when it cannot be had.
GameRecord* loadPgnGame(PgnFile* pgn, int64_t i);
// Frees the offsets and closes the file; the record is empty afterwards.
void closePgnFile(PgnFile* pgn);
