// The tablebase block cache. A miss reads one plain block with one seek, or reads and decodes one
// compressed block; a read that fails drops the file part's name, so later reads of that part
// answer at once.
#include "tablebase/blockcache.h"

#include "base/io.h"
#include "tablebase/compressedfile.h"
#include "tablebase/descriptors.h"
#include "tablebase/registration.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sys/types.h>

// Serves single bytes of tablebase files from a fixed pool of block buffers. A lookup walks a hash
// chain that belongs to the table and side; a hit moves the entry to the front of its chain and of
// one LRU list shared by all tables, while a miss takes a free entry or evicts the LRU tail and
// fills it from disk. An entry in use sits in both lists, a free one in neither. Nothing here
// takes a lock, so callers must serialise lookups, resets and closes.
TablebaseCacheEntry* cacheEntries = nullptr;
uint32_t cacheEntryCount = 0;

namespace {

// The allocation owned by setTablebaseCacheSize; it stays null when installTablebaseCache was
// given memory by another caller, who then keeps ownership.
void* tablebaseCacheMemory = nullptr;
TablebaseCacheEntry* lruHead = nullptr;
TablebaseCacheEntry* lruTail = nullptr;
// Singly linked through lruNext, which is free for this use because an unused entry is not in the
// LRU list.
TablebaseCacheEntry* freeCacheEntries = nullptr;

// Taking out the only entry leaves head and tail both null, the state in which pushLruHead sets
// the tail again.
void unlinkFromLru(TablebaseCacheEntry* entry) {
    if (entry->lruPrev != nullptr)
        entry->lruPrev->lruNext = entry->lruNext;
    else
        lruHead = entry->lruNext;
    if (entry->lruNext != nullptr)
        entry->lruNext->lruPrev = entry->lruPrev;
    else
        lruTail = entry->lruPrev;
    entry->lruNext = entry->lruPrev = nullptr;
}

void pushLruHead(TablebaseCacheEntry* entry) {
    entry->lruPrev = nullptr;
    entry->lruNext = lruHead;
    if (lruHead != nullptr) lruHead->lruPrev = entry;
    lruHead = entry;
    if (lruTail == nullptr) lruTail = entry;
}

// The entry's block must still be the one it was filed under, since the chain slot is computed
// from it. With null chains only the neighbours' links are repaired.
void unlinkFromChain(TablebaseCacheEntry** chains, TablebaseCacheEntry* entry) {
    if (entry->chainPrev != nullptr)
        entry->chainPrev->chainNext = entry->chainNext;
    else if (chains != nullptr)
        chains[uint32_t(entry->block) & (cacheChainCount - 1)] = entry->chainNext;
    if (entry->chainNext != nullptr) entry->chainNext->chainPrev = entry->chainPrev;
    entry->chainNext = entry->chainPrev = nullptr;
}

void pushChainHead(TablebaseCacheEntry** head, TablebaseCacheEntry* entry) {
    entry->chainPrev = nullptr;
    entry->chainNext = *head;
    if (*head != nullptr) (*head)->chainPrev = entry;
    *head = entry;
}

// Whole 8192-byte blocks, or the last block of the part with exactly the bytes the table's length
// leaves for it: any other short read would hand out the stale bytes of the entry's former block.
uint64_t expectedPlainBlockBytes(const TablebaseDescriptor& descriptor, int side, uint32_t block) {
    uint64_t bytesPerPosition = (descriptor.flags & twoByteValues) ? 2 : 1;
    uint64_t total = descriptor.length[side] * bytesPerPosition;
    uint64_t start = uint64_t(block) * tablebaseBlockBytes;
    if (start >= total) return 0;
    uint64_t left = total - start;
    return left < tablebaseBlockBytes ? left : tablebaseBlockBytes;
}

// partBlock gives the file offset and block the expected length, so a short read in any part but
// the table's last is refused: the table still has a full block or more left there.
bool readPlainBlock(const TablebaseDescriptor& descriptor, FILE* file, int side, uint32_t block,
                    uint32_t partBlock, int8_t* data) {
    off_t offset = off_t(uint64_t(partBlock) * tablebaseBlockBytes);
    if (fseeko(file, offset, SEEK_SET) != 0) return false;
    size_t count = fread(data, 1, tablebaseBlockBytes, file);
    if (count == size_t(tablebaseBlockBytes)) return true;
    // A length of 0 is not known: any short last block is taken then.
    if (ferror(file)) return false;
    if (descriptor.length[side] == 0) return true;
    return count == expectedPlainBlockBytes(descriptor, side, block);
}

// Decodes straight into the entry's buffer through the one shared decodeBlock, so two calls must
// not overlap. A failure midway can leave the buffer partly written; the caller then returns the
// entry to the free list.
bool readCompressedPart(CompressedFileInfo* info, FILE* file, uint32_t partBlock, int8_t* data) {
    if (decodeBlock == nullptr || partBlock >= uint32_t(info->blockCount)) return false;
    if (initDecodeBlock(decodeBlock, tablebaseBlockBytes, data) != 0) return false;
    if (readCompressedBlock(decodeBlock, info, file, int(partBlock)) != 0) return false;
    return decodeCompressedBlock(decodeBlock, info, decodeBlock->expectedSize) == 0;
}

} // namespace

// Returns 0, -1 when the memory cannot be had, or -2 when it is too small to install. The old
// cache is released before the new one is requested, so the two never need memory together, and a
// failure leaves the entry count at 0.
int setTablebaseCacheSize(int megabytes) {
    free(tablebaseCacheMemory);
    tablebaseCacheMemory = nullptr;
    cacheEntries = nullptr;
    cacheEntryCount = 0;
    lruHead = lruTail = freeCacheEntries = nullptr;
    // Widened before the shift: 4096 MB is 2^32 bytes, which would wrap to 0 in 32 bits. The next
    // line refuses sizes that size_t cannot hold.
    uint64_t size = uint64_t(uint32_t(megabytes)) << 20;
    void* memory = size <= uint64_t(SIZE_MAX) ? malloc(size_t(size)) : nullptr;
    if (memory == nullptr) {
        printMessage("### Could not allocate tablebase cache (%" PRIu64 " bytes). ###\n", size);
        return -1;
    }
    if (!installTablebaseCache(memory, size)) {
        printMessage("### Could not set tablebase cache size (%" PRIu64 " bytes). ###\n", size);
        free(memory);
        return -2;
    }
    tablebaseCacheMemory = memory;
    return 0;
}

bool installTablebaseCache(void* memory, uint64_t size) {
    closeAllTablebaseFiles();
    lruHead = nullptr;
    if (size < 56) {
        cacheEntryCount = 0;
        return false;
    }
    cacheEntries = static_cast<TablebaseCacheEntry*>(memory);
    cacheEntryCount = uint32_t(size / tablebaseCacheEntryCost);
    resetTablebaseCache();
    return true;
}

void resetTablebaseCache() {
    if (cacheEntryCount == 0) return;
    closeAllTablebaseFiles();
    // The memory holds the array of entries first, then their data buffers in the same order.
    int8_t* data = reinterpret_cast<int8_t*>(cacheEntries + cacheEntryCount);
    for (uint32_t i = 0; i < cacheEntryCount; i++) {
        TablebaseCacheEntry& entry = cacheEntries[i];
        entry.tableId = 0;
        entry.side = 0;
        entry.block = -1;
        entry.data = data + uint64_t(i) * tablebaseCacheDataBytes;
        entry.lruPrev = entry.chainNext = entry.chainPrev = nullptr;
        // Threads all entries into the free list, from entry 0 to the last.
        entry.lruNext = i + 1 < cacheEntryCount ? &cacheEntries[i + 1] : nullptr;
    }
    // The chains live in the descriptors and would otherwise still lead to entries that are now
    // free.
    for (TablebaseDescriptor& descriptor : tablebaseDescriptors) {
        for (TablebaseCacheEntry** chains : descriptor.cacheChains) {
            if (chains == nullptr) continue;
            for (int32_t i = 0; i < cacheChainCount; i++) chains[i] = nullptr;
        }
    }
    lruHead = lruTail = nullptr;
    freeCacheEntries = &cacheEntries[0];
}

// Needs an installed cache with at least one entry and allocated chains for this table and side.
// The byte comes back sign-extended from int8_t.
int readCachedTablebaseByte(int id, int side, uint32_t block, uint32_t offset) {
    TablebaseDescriptor& descriptor = tablebaseDescriptors[id];
    TablebaseCacheEntry** chains = descriptor.cacheChains[side];
    // A pointer to the slot, not a copy of its value: the eviction below may remove the first
    // entry of this same chain, and pushChainHead must then see the updated slot.
    TablebaseCacheEntry** head = &chains[block & (cacheChainCount - 1)];
    for (TablebaseCacheEntry* entry = *head; entry != nullptr; entry = entry->chainNext) {
        if (uint32_t(entry->block) != block) continue;
        if (entry != lruHead) {
            unlinkFromLru(entry);
            pushLruHead(entry);
        }
        if (entry != *head) {
            unlinkFromChain(chains, entry);
            pushChainHead(head, entry);
        }
        return entry->data[offset];
    }

    TablebaseCacheEntry* entry = freeCacheEntries;
    if (entry != nullptr) {
        freeCacheEntries = entry->lruNext;
        entry->lruNext = nullptr;
    } else {
        // With no free entry the LRU list holds them all, so its tail is the least recently used
        // block. It must leave its chain before tableId, side and block are overwritten, because
        // they locate that chain.
        entry = lruTail;
        unlinkFromLru(entry);
        unlinkFromChain(tablebaseDescriptors[entry->tableId].cacheChains[entry->side], entry);
    }
    entry->tableId = id;
    entry->side = side;
    entry->block = int32_t(block);

    int32_t part = 0;
    uint32_t partBlock = block;
    if (descriptor.flags & splitTable) {
        // A part of a split table holds 2^18 blocks: block 262147 (0x40003) is block 3 of part 1,
        // at byte 24576 of a plain file.
        part = int32_t(block >> 18);
        partBlock = block & 0x3ffff;
    }
    bool good = false;
    if (part < tableFileParts && descriptor.fileName[side][part] != nullptr) {
        // A reference into the descriptor, so the opened file is kept for later misses, and
        // closeAllTablebaseFiles resets it along with the others before the second attempt.
        FILE*& file = descriptor.file[side][part];
        if (file == nullptr) {
            // Never a blocking open under the tablebase lock: a FIFO swapped in counts as missing.
            file = openRegularFile(descriptor.fileName[side][part]);
            if (file == nullptr) {
                // Perhaps out of file handles: free them all and try once more.
                closeAllTablebaseFiles();
                file = openRegularFile(descriptor.fileName[side][part]);
            }
        }
        if (file != nullptr) {
            CompressedFileInfo* info = descriptor.compressedInfo[side][part];
            good = info == nullptr ? readPlainBlock(descriptor, file, side, block, partBlock, entry->data)
                                   : readCompressedPart(info, file, partBlock, entry->data);
        }
    }
    // The entry was in neither list while being filled, so a failed read never becomes findable.
    // Blocks of this part cached earlier still answer, as a hit does not look at the file name.
    if (!good) {
        // The part is no longer registered; its file, if open, stays open until the next close-all.
        if (part < tableFileParts) {
            free(descriptor.fileName[side][part]);
            descriptor.fileName[side][part] = nullptr;
        }
        entry->lruNext = freeCacheEntries;
        entry->lruPrev = nullptr;
        freeCacheEntries = entry;
        return noTablebaseByte;
    }
    pushLruHead(entry);
    pushChainHead(head, entry);
    return entry->data[offset];
}

// Also without a cache: a file left open across a registration would be read for a new name.
void closeAllTablebaseFiles() {
    // Table ids start at 1.
    for (int id = 1; id <= tablebaseCount; id++) {
        closeTableFiles(id, 0);
        closeTableFiles(id, 1);
    }
}

void closeTableFiles(int id, int side) {
    // The reference lets the null reach the descriptor, which makes the next miss reopen the file
    // instead of using a closed handle.
    for (FILE*& file : tablebaseDescriptors[id].file[side]) {
        if (file != nullptr) fclose(file);
        file = nullptr;
    }
}
