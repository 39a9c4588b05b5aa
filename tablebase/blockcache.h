// The tablebase block cache: one memory area of 8192-byte blocks of table files, least recently
// used first out, found through 32 chains per table side. It also opens the table files lazily
// and closes them all when a resize, a registration or a failed open asks for it.
#pragma once

#include <cstdint>

struct TablebaseCacheEntry {
    int32_t tableId;
    int32_t side;
    int32_t block;                // position index >> 13 (one-byte tables) or >> 12 (two-byte), across parts
    TablebaseCacheEntry* lruNext; // toward the least recently used end; also the free list
    TablebaseCacheEntry* lruPrev;
    TablebaseCacheEntry* chainNext;
    TablebaseCacheEntry* chainPrev;
    int8_t* data; // tablebaseCacheDataBytes, of which the block uses the first 8192
};

inline constexpr int32_t tablebaseBlockBytes = 8192;
// Room past the block for the decoder's four-byte copies of short matches.
inline constexpr int32_t tablebaseCacheDataBytes = 8228;
// What one entry costs: the header as 64-bit pointers make it, plus its data area. The same
// count of entries on both processors.
inline constexpr uint64_t tablebaseCacheEntryCost = 56 + tablebaseCacheDataBytes;
inline constexpr int32_t noTablebaseByte = 32767;

extern TablebaseCacheEntry* cacheEntries;
extern uint32_t cacheEntryCount; // 0: no cache, every read reports noTablebaseByte

// 0 ok, -1 allocation failed, -2 area too small; prints its message on failure.
int setTablebaseCacheSize(int megabytes);
// Carves the area into entries; false when it is too small for one header.
bool installTablebaseCache(void* memory, uint64_t size);
void resetTablebaseCache();
// The signed byte at offset in the block of the table side (side already 0 for a symmetric
// table), or noTablebaseByte. The caller holds tablebaseLock and has checked that the cache has
// entries and that the side has its chains.
int readCachedTablebaseByte(int id, int side, uint32_t block, uint32_t offset);
void closeAllTablebaseFiles();
void closeTableFiles(int id, int side);
