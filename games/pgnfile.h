// PGN files: one scan finds where each game starts, then any game is cut out of the file by its
// number and read into a game record.
#pragma once

#include <cstdint>
#include <cstdio>

struct GameRecord;

constexpr int64_t pgnOffsetsGrowth = 1024; // entries of the offsets table at first and per growth
constexpr int pgnScanBlockSize = 8192;     // bytes read per step of the index scan

// Why a PGN file could not be opened, indexed or read.
enum PgnFileFailure : int32_t {
    pgnFileFine,
    pgnFileNotOpened,  // missing, or no right to read it
    pgnFileNotRegular, // a directory, a pipe, a device: nothing that can be indexed and re-read
    pgnFileReadError,  // a seek or read failed, or came back short
    pgnFileNoMemory,   // the offsets table could not be had or grown
};

struct PgnFile {
    int64_t* offsets;  // offset of the first byte of game 1, 2, ...; then file length + 1
    int64_t capacity;  // entries allocated in offsets
    int64_t gameCount; // games found
    FILE* file;        // open for binary reading while the index is used
    int32_t failure;   // PgnFileFailure of the last open or read
};

// Opens and indexes the file. 0 on success; -1 when the offsets table cannot be allocated or
// grown, the file cannot be opened, is no regular file, or a seek or read of the scan fails
// (failure says which; what was had stays in the record for closePgnFile). Never blocks on a
// pipe.
int openPgnFile(PgnFile* pgn, const char* path);
// New heap text of game i (1-based): its bytes up to the next game's, trimmed; null when i is out of range,
// memory is short, or the seek or read fails (then failure is pgnFileReadError).
char* readGameText(PgnFile* pgn, int64_t i);
// New heap game record of game i (free it with freeGameRecord); null when it cannot be had.
GameRecord* loadPgnGame(PgnFile* pgn, int64_t i);
// Frees the offsets and closes the file; the record is empty afterwards.
void closePgnFile(PgnFile* pgn);
// "### PGN file 'PATH' ... ###" with the reason of the failure, through printMessage.
void reportPgnFileFailure(const PgnFile* pgn, const char* path);
// The reason as a phrase ("could not be opened", "is not a regular file", ...).
const char* pgnFileFailureText(const PgnFile* pgn);
