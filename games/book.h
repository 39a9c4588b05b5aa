// The opening-book builder: the first 50 positions of every decided game of a PGN file, each
// with the move played and its count and score, into two files of 16-byte little-endian records:
// an index of positions hashed into 10007 home slots with overflow chains, and the moves, chained
// per position. Every record access is one seek and one read or write; nothing is cached. A build
// writes under temporary names and replaces the earlier book only once it has succeeded.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/position.h"

struct GameRecord;

constexpr int32_t bookHomeSlots = 10007;      // a prime
constexpr int bookRecordSize = 16;            // bytes of each record in both files
constexpr uint32_t bookNoRecord = 0xffffffff; // link that points nowhere (-1)
constexpr int bookGamePlies = 50;             // positions of a game's main line that are added
constexpr int bookPathSize = 4096;

// Results of a game, as addBookMove counts them.
constexpr int bookWhiteWins = 1;
constexpr int bookDraw = 2;
constexpr int bookBlackWins = 3;

struct BookBuilder {
    FILE* indexFile; // open for reading and writing at any offset
    FILE* movesFile;
    int32_t nextPositionRecord; // next overflow record of the index file (10007 at first)
    int32_t nextMoveRecord;     // next record of the moves file
    // A read or write of either file failed, or a file outgrew its 32-bit links: every later
    // access is skipped and the book is reported as failed.
    uint8_t failed;
    // The book's two files, and the names the build writes under until finishBookFiles puts them
    // in place; all empty for files that openBookFiles did not open.
    char indexPath[bookPathSize];
    char movesPath[bookPathSize];
    char temporaryIndexPath[bookPathSize];
    char temporaryMovesPath[bookPathSize];
    // A second name of the earlier moves file while finishBookFiles puts the new files in place.
    char earlierMovesPath[bookPathSize];
};

// Index file record: one position. Links are byte offsets, bookNoRecord for none.
struct BookPositionRecord {
    uint64_t key;       // hash key of the position
    uint32_t next;      // next record of the home slot's overflow chain
    uint32_t firstMove; // the position's first move record; bookNoRecord marks an empty slot
};

// Moves file record: one (position, move) pair.
struct BookMoveRecord {
    uint16_t move;  // low 16 bits of the move word: from, to and promotion
    uint16_t count; // times played in the position, saturating at 65535
    int16_t score;  // wins minus losses of the side that made the move, saturating at +-32767
    uint32_t next;  // the position's next move record
};

extern BookBuilder bookBuilder; // the one the command line's "-b" uses

// Book files of a PGN path: its extension (or nothing) replaced by ".bki" and ".bkm". The build
// writes to new files beside them, named as they are with ".tmp" added (one left by a killed build
// is replaced), opened for reading and writing; the book's own files are not touched before
// finishBookFiles, which keeps the earlier moves file as ".bkm.old.tmp" while it puts the new
// ones in place. A path that itself ends in ".bki" or ".bkm", one whose names do not fit, and a
// PGN file that cannot be opened and indexed are refused before any file is created. 0, or -1
// with a "###" message, both files closed and nothing left behind. Until the book is finished,
// an exit of the process (the PGN reader's stop on an illegal move) removes the temporary files.
int openBookFiles(BookBuilder* book, const char* pgnPath);
// The 10007 empty home slots {key 0, next -1, firstMove -1}; the record counters at their start.
// 0, or -1 with a "###" message when the index cannot be written.
int initBookIndex(BookBuilder* book);
// Adds every game of the PGN file. 0, or -1 with a "###" message when the PGN file cannot be
// opened or read, or after a failed read or write of a book file.
int buildBookFromPgn(BookBuilder* book, const char* pgnPath);
// Adds the first 50 plies of the main line of a game with result 1-0, 1/2-1/2 or 0-1 that does
// not start from a set-up position; any other game is reported as skipped. The result is the
// Result tag's, or without one the termination marker of the move text, as the writer takes it.
void addGameToBook(BookBuilder* book, const GameRecord* game);
// Counts one occurrence of the move in the position with the game's result code.
void addBookMove(BookBuilder* book, const BoardPosition* before, uint32_t move, int result);
// Closes each open file. 0, or -1 when closing one failed (its last writes may be lost).
int closeBookFiles(BookBuilder* book);
// Ends a build that openBookFiles began: with status 0 and every access and the closing of both
// files successful, the new files replace the book's (the earlier book, if any, is gone);
// otherwise, or when either cannot be put in place, they are removed and the earlier book stays
// as it was. 0, or -1 (with a "###" message when the failure is its own). Calling it again only
// closes what is still open.
int finishBookFiles(BookBuilder* book, int status);

// Byte offset of the position's index record, or -1.
int64_t findPositionRecord(BookBuilder* book, uint64_t key);
// Byte offset of the record of that move in that position, or -1.
int64_t findMoveRecord(BookBuilder* book, uint64_t key, uint16_t move);
// Writes a new move record at the end of the moves file and links it to the position,
// creating the position's index record when it has none.
void appendMoveRecord(BookBuilder* book, uint64_t key, const BookMoveRecord* record);
// Places a new index record in its home slot, or at the end of the slot's overflow chain.
void insertPositionRecord(BookBuilder* book, const BookPositionRecord* record);

// One 16-byte record at a byte offset; a failed access sets failed and reads as an empty record.
void readPositionRecord(BookBuilder* book, uint32_t offset, BookPositionRecord* record);
void writePositionRecord(BookBuilder* book, uint32_t offset, const BookPositionRecord* record);
void readMoveRecord(BookBuilder* book, uint32_t offset, BookMoveRecord* record);
void writeMoveRecord(BookBuilder* book, uint32_t offset, const BookMoveRecord* record);
