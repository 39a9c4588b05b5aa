// The transposition table: allocation and sizing, clearing, the date, and the store with its
// bucket and replacement rules. The probe is inline in the header.
#include "search/hash.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

#include "base/io.h"
#include "board/context.h"
#include "board/move.h"

TranspositionTable transpositionTable;
TranspositionTable smallTranspositionTable;

namespace {

constexpr int maximumTableBits = 56;
constexpr size_t largePageBytes = size_t{1} << 21;

// A bucket is one cache line; a table of a large page or more starts on a large page.
std::align_val_t entryAlignment(uint64_t bytes) {
    return std::align_val_t{bytes >= largePageBytes ? largePageBytes : 64};
}

void freeEntries(TranspositionTable* table) {
    if (table->entries != nullptr)
        ::operator delete(table->entries, entryAlignment(table->entryCount * sizeof(TranspositionEntry)));
}

inline void writeEntry(TranspositionEntry* entry, uint64_t key, uint64_t data) {
    storeTableWord(&entry->check, key ^ data);
    storeTableWord(&entry->data, data);
}

// Only an estimate: racing threads may lose an increment, which is why no locked add is paid.
inline void countNewEntry(TranspositionTable* table) {
    storeTableWord(&table->newEntryCount, table->newEntryCount.load(std::memory_order_relaxed) + 1);
}

} // namespace

void resetTranspositionTable(TranspositionTable* table) {
    table->entries = nullptr;
    table->entryCount = 0;
    table->newEntryCount.store(0, std::memory_order_relaxed);
}

uint64_t transpositionTableBytes(int bits) {
    if (bits > maximumTableBits) bits = maximumTableBits;
    if (bits < 0) bits = 0;
    return ((uint64_t{1} << bits) + 3) * sizeof(TranspositionEntry);
}

bool isAddressableTableSize(uint64_t bytes) {
    // x86-64 gives a process 47 bits of address space; a 32-bit process cannot hold an object
    // beyond PTRDIFF_MAX.
    constexpr uint64_t limit = sizeof(void*) == 8 ? uint64_t{1} << 47 : static_cast<uint64_t>(PTRDIFF_MAX);
    return bytes <= limit;
}

int allocateTranspositionTable(TranspositionTable* table, int bits) {
    if (bits > maximumTableBits) bits = maximumTableBits;
    if (bits < 0) bits = 0;
    uint64_t bytes = transpositionTableBytes(bits);
    void* block = nullptr;
    if (isAddressableTableSize(bytes))
        block = ::operator new(static_cast<size_t>(bytes), entryAlignment(bytes), std::nothrow);
    if (block == nullptr) {
        printMessage("### Hash table of %llu bytes could not be allocated; the old table is kept. ###\n",
                     static_cast<unsigned long long>(bytes));
        return -1;
    }
#if defined(MADV_HUGEPAGE)
    // Large pages where the system gives them on request: a probe at a random bucket then far
    // less often waits for the processor to walk the page tables. Without them it still works.
    if (bytes >= largePageBytes) madvise(block, static_cast<size_t>(bytes), MADV_HUGEPAGE);
#endif
    freeEntries(table);
    // The entries are aggregates of atomics: the new block holds them without construction.
    table->entries = static_cast<TranspositionEntry*>(block);
    table->bits = bits;
    table->entryCount = (uint64_t{1} << bits) + 3;
    table->mask = (uint64_t{1} << bits) - 1;
    return 0;
}

void clearTranspositionTable(TranspositionTable* table) {
    for (uint64_t i = 0; i < table->entryCount; i++) {
        table->entries[i].check.store(0, std::memory_order_relaxed);
        table->entries[i].data.store(emptyEntryData, std::memory_order_relaxed);
    }
    table->date.store(0, std::memory_order_relaxed);
    table->newEntryCount.store(0, std::memory_order_relaxed);
    table->holdsMateBounds.store(0, std::memory_order_relaxed);
}

void advanceTableDate(TranspositionTable* table) {
    uint8_t date = table->date.load(std::memory_order_relaxed);
    while (!table->date.compare_exchange_weak(date, static_cast<uint8_t>((date + 1) & 15),
                                              std::memory_order_relaxed)) {
    }
}

void storeTranspositionEntry(TranspositionTable* table, uint64_t key, int value, int depth, uint32_t move,
                             int bound) {
    TranspositionEntry* bucket = tableBucket(table, key);
    const int date = table->date.load(std::memory_order_relaxed);
    int victim = 0;
    int bestScore = 0;
    for (int i = 0; i < 4; i++) {
        const uint64_t check = bucket[i].check.load(std::memory_order_relaxed);
        const uint64_t data = bucket[i].data.load(std::memory_order_relaxed);
        if ((check ^ data) == key) {
            const int oldDepth = static_cast<int>((data >> 16) & 0xff); // unsigned byte
            const int oldBound = entryBound(data);
            const int oldValue = entryValue(data);
            if (depth < oldDepth && bound == oldBound &&
                (bound == boundExact || (bound == boundUpper && value > oldValue) ||
                 (bound == boundLower && value < oldValue)))
                return;
            if (entryDate(data) != date) countNewEntry(table);
            uint32_t newMove = move;
            int moveDepth = depth;
            if ((move & 0xffff) == noMove) {
                newMove = entryMove(data);
                moveDepth = entryMoveDepth(data);
            }
            writeEntry(&bucket[i], key, packTableEntry(value, depth, moveDepth, newMove, date, bound));
            return;
        }
        // Older entries first, and among entries of one age the shallower.
        const int score = ((date - entryDate(data)) & 15) * 256 - static_cast<int>((data >> 16) & 0xff);
        if (score > bestScore) {
            bestScore = score;
            victim = i;
        }
    }
    // The victim's words are read again instead of being carried through the loop, which saves
    // registers and copies; another thread's write in between only moves the estimated count.
    const uint64_t victimData = bucket[victim].data.load(std::memory_order_relaxed);
    if (bucket[victim].check.load(std::memory_order_relaxed) == 0 || entryDate(victimData) != date)
        countNewEntry(table);
    const int moveDepth = (move & 0xffff) == noMove ? -128 : depth;
    writeEntry(&bucket[victim], key, packTableEntry(value, depth, moveDepth, move, date, bound));
}

int hashBitsForMegabytes(uint32_t megabytes) {
    // v counts half the 16-byte entries that fit: the doublings of 16 that exceed it give the
    // largest power-of-two entry count within the size.
    const uint64_t v = static_cast<uint64_t>(megabytes) << 19;
    if (v < 16) return 0;
    int bits = 0;
    for (uint64_t size = 16; size <= v; size *= 2) bits++;
    return bits;
}

int setHashSize(uint32_t megabytes) {
    if (allocateTranspositionTable(&transpositionTable, hashBitsForMegabytes(megabytes)) != 0) return -1;
    clearTranspositionTable(&transpositionTable);
    return 0;
}

void initSharedTranspositionTable() {
    resetTranspositionTable(&transpositionTable);
    // The size "uci" announces as the default of "Hash": a GUI that sends only the options it
    // changes leaves the table at this size.
    allocateTranspositionTable(&transpositionTable, hashBitsForMegabytes(defaultHashMegabytes));
    clearTranspositionTable(&transpositionTable);
}

int initSmallTranspositionTable() {
    resetTranspositionTable(&smallTranspositionTable);
    allocateTranspositionTable(&smallTranspositionTable, 14);
    clearTranspositionTable(&smallTranspositionTable);
    contextTranspositionTable = &smallTranspositionTable;
    return 0;
}
