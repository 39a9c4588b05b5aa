// Tablebase registration: finds the table files in a list of directories (plain, split and
// compressed files), checks their sizes, makes every table reachable from a position's piece
// counts, and keeps the flag that tells the search whether tablebases are available.
#pragma once

#include "tablebase/descriptors.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

struct DecodeBlock;

// A busy-waiting lock: the probe holds it only for one index computation and one block read.
struct SpinLock {
    std::atomic_flag flag;
};
inline void lockSpinLock(SpinLock* lock) {
    while (lock->flag.test_and_set(std::memory_order_acquire)) {
    }
}
inline void unlockSpinLock(SpinLock* lock) {
    lock->flag.clear(std::memory_order_release);
}

extern SpinLock tablebaseLock;
extern std::atomic<uint8_t> tablebasesAvailable; // 1 after a registration that found tables
extern DecodeBlock* decodeBlock;                 // the decompressor's work area, or null
extern int32_t compressedFileCount;              // compressed files registered since start-up

// The lock, then the registration of the "-e" directories if any; 0 or initTablebases' result.
int initTablebaseModule();
// Registers the list and resets the cache to 4 MB: 0 success, -1 failure.
int initTablebases(const char* pathList);
// Directories split at ',', ';' or ':'; the men count of the largest table found: 6, 5, 4, 3, 0.
int registerTablebases(const char* pathList);
// The directory named by the list element at element: its text up to the next ',', ';' or ':'
// without the white space around it, as name and length (empty: the current directory). Returns
// the length of the whole element, the separator not counted.
size_t findTablebaseDirectory(const char* element, const char** name, size_t* length);
bool registerTableSide(const char* directory, int id, int side);
bool registerTableFile(const char* directory, int id, int side, int part);
// Ends the program when positions is neither the full part size nor the remainder.
void checkTableLength(int id, int side, int part, uint64_t positions, const char* path);
// Number of file parts of a table side.
int32_t tablePartCount(const TablebaseDescriptor& descriptor, int side);

void initPieceCountTree();
bool registerTableIds(const TablebaseDescriptor* descriptor);
// Counts: first side's pawns, knights, bishops, rooks, queens, then the second side's. A positive
// id, the negated id when the table holds the colours exchanged, or 0.
int32_t lookupTableId(const int32_t counts[10]);
bool isTableRegistered(int id, int side);
