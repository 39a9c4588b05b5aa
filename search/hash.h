// The transposition table: search results cached by position key in buckets of four 16-byte
// entries, shared by the search threads without a lock, with an age ("date") that lets entries
// of earlier searches be replaced first. Also the small table of contexts outside the threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#if defined(__i386__)
#include <emmintrin.h>
#endif

#include "board/bitboard.h"

// One entry: two words written and read as relaxed 64-bit atomics. An entry belongs to key K
// exactly when check XOR data equals K, so an entry torn by two writers reads as a miss.
struct TranspositionEntry {
    std::atomic<uint64_t> check;
    std::atomic<uint64_t> data;
};
static_assert(sizeof(TranspositionEntry) == 16, "an entry is two machine words");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "entries need lock-free 64-bit words");

struct TranspositionTable {
    TranspositionEntry* entries; // entryCount entries on the heap; null before allocation
    uint64_t entryCount;         // 2^bits + 3, so that the last bucket start has four entries
    // Stores into empty slots or slots of an earlier search, since the last clear or launch;
    // an estimate for "hashfull", counted without read-modify-write.
    std::atomic<uint64_t> newEntryCount;
    uint64_t mask; // 2^bits - 1
    int32_t bits;
    std::atomic<uint8_t> date; // 0..15
    // Filled by a mate search since the last clear: its values are no bounds of a normal
    // search, so the next normal search clears the table first.
    std::atomic<uint8_t> holdsMateBounds;
};

constexpr int boundUpper = 0;
constexpr int boundExact = 1;
constexpr int boundLower = 2;

// Value 30000, depth and move depth -128, move noMove, date 0, bound upper.
constexpr uint64_t emptyEntryData = 0x0000064080807530ULL;
// Scores of at least this magnitude are mate scores, stored relative to the node.
constexpr int mateScoreBound = 29900;

extern TranspositionTable transpositionTable;      // shared by the search threads
extern TranspositionTable smallTranspositionTable; // contexts that are not thread contexts

void resetTranspositionTable(TranspositionTable* table);
// Allocates 2^min(bits, 56) + 3 entries (not initialised) and only then frees the old array.
// A size that the processor cannot address or the heap cannot give is refused with a message;
// the old table then stays as it was. Returns 0, or -1 when refused.
int allocateTranspositionTable(TranspositionTable* table, int bits);
void clearTranspositionTable(TranspositionTable* table);
// date := (date + 1) AND 15, as one atomic step.
void advanceTableDate(TranspositionTable* table);
// Bytes of a table of 2^bits + 3 entries, and whether this processor can address that many.
uint64_t transpositionTableBytes(int bits);
bool isAddressableTableSize(uint64_t bytes);
// log2 of the largest power-of-two number of entries that fits into the megabytes.
int hashBitsForMegabytes(uint32_t megabytes);
// Resizes and clears the shared table; the caller makes sure no search runs. Returns 0 or -1
// (refused: the old table stays).
int setHashSize(uint32_t megabytes);
// The "Hash" default: the shared table's size from start-up until the option is set.
constexpr uint32_t defaultHashMegabytes = 16;
// Start-up: the shared table of defaultHashMegabytes, 2^20 entries (part of initCoordination).
void initSharedTranspositionTable();
// Start-up: the small table with 2^14 entries, installed by initSearchContext.
int initSmallTranspositionTable();

inline uint64_t packTableEntry(int value, int depth, int moveDepth, uint32_t move, int date, int bound) {
    // Packed as two 32-bit halves, which a 32-bit processor joins without 64-bit shifts.
    const uint32_t low = (static_cast<uint32_t>(value) & 0xffff) |
                         (static_cast<uint32_t>(depth) & 0xff) << 16 |
                         (static_cast<uint32_t>(moveDepth) & 0xff) << 24;
    const uint32_t high = (move & 0xffff) | (static_cast<uint32_t>(date) & 0xff) << 16 |
                          (static_cast<uint32_t>(bound) & 0xff) << 24;
    return static_cast<uint64_t>(high) << 32 | low;
}

// A relaxed store of a table word. A 32-bit processor moves a 64-bit atomic word through an SSE2
// register; built there from its halves, the word skips the compiler's way through the stack,
// where the 64-bit read of two 32-bit writes cannot be forwarded and waits for the cache.
inline void storeTableWord(std::atomic<uint64_t>* word, uint64_t value) {
#if defined(__i386__)
    const __m128i halves =
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(static_cast<uint32_t>(value))),
                           _mm_cvtsi32_si128(static_cast<int>(value >> 32)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(word), halves); // one aligned 8-byte store
#else
    word->store(value, std::memory_order_relaxed);
#endif
}

// Readers of a data word, always the one word that passed the key test.
inline int entryValue(uint64_t data) {
    return static_cast<int16_t>(data & 0xffff);
}
inline int entryDepth(uint64_t data) {
    return static_cast<int8_t>((data >> 16) & 0xff);
}
inline int entryMoveDepth(uint64_t data) {
    return static_cast<int8_t>((data >> 24) & 0xff);
}
inline uint32_t entryMove(uint64_t data) {
    return static_cast<uint32_t>((data >> 32) & 0xffff);
}
inline int entryDate(uint64_t data) {
    return static_cast<int>((data >> 48) & 0xff);
}
inline int entryBound(uint64_t data) {
    return static_cast<int>(data >> 56);
}

inline int mateScoreToTable(int value, int ply) {
    if (value >= mateScoreBound) return value + ply;
    if (value <= -mateScoreBound) return value - ply;
    return value;
}

inline int mateScoreFromTable(int value, int ply) {
    if (value >= mateScoreBound) return value - ply;
    if (value <= -mateScoreBound) return value + ply;
    return value;
}

inline TranspositionEntry* tableBucket(const TranspositionTable* table, uint64_t key) {
    return table->entries + static_cast<size_t>(key & table->mask);
}

// Starts reading the key's bucket (64 bytes, on one or two cache lines) into the cache, so that
// a child node's probe does not wait for memory.
inline void prefetchTableBucket(const TranspositionTable* table, uint64_t key) {
    const char* bucket = reinterpret_cast<const char*>(tableBucket(table, key));
    __builtin_prefetch(bucket);
    __builtin_prefetch(bucket + sizeof(TranspositionEntry) * 4 - 1);
}

// Finds the key's entry in its bucket and copies its data word into *data; refreshes the
// entry's date when it is older than the table's. Returns false on a miss.
inline bool probeTranspositionTable(TranspositionTable* table, uint64_t key, uint64_t* data) {
    TranspositionEntry* bucket = tableBucket(table, key);
    for (int i = 0; i < 4; i++) {
        uint64_t check = bucket[i].check.load(std::memory_order_relaxed);
        uint64_t word = bucket[i].data.load(std::memory_order_relaxed);
        if ((check ^ word) != key) continue;
        int date = table->date.load(std::memory_order_relaxed);
        if (entryDate(word) != date) {
            word = (word & ~(0xffULL << 48)) | (static_cast<uint64_t>(date) << 48);
            storeTableWord(&bucket[i].check, key ^ word);
            storeTableWord(&bucket[i].data, word);
        }
        *data = word;
        return true;
    }
    return false;
}

// Stores a result (value already converted by mateScoreToTable) by the bucket and
// replacement rules: the same position is kept when the old entry is deeper and at least as
// useful, otherwise the slot of the oldest and shallowest entry is replaced.
REGISTER_ARGUMENTS void storeTranspositionEntry(TranspositionTable* table, uint64_t key, int value, int depth,
                                                uint32_t move, int bound);
