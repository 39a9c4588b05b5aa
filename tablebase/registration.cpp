// Tablebase registration. A broken or mis-sized table file ends the program with a "***" message
// on standard output and status 1, since probing it would give wrong mate distances; a directory
// without tables is only reported.
#include "tablebase/registration.h"

#include "base/io.h"
#include "tablebase/blockcache.h"
#include "tablebase/compressedfile.h"
#include "tablebase/indexscheme.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

// Walks a list of directories, looks in each for the files of every known table, checks their
// sizes and fills the shared table descriptors with path, compressed-file data and cache chains. A
// second structure, a tree keyed by the ten piece counts, maps a position's men to a table id. A
// probe first asks the tree for the id and then whether that side of the table is registered. A
// new registration drops the descriptors' former contents before it searches, while the tree is
// built once and keeps its ids.
SpinLock tablebaseLock;
std::atomic<uint8_t> tablebasesAvailable{0};
DecodeBlock* decodeBlock = nullptr;
int32_t compressedFileCount = 0;

namespace {

constexpr int32_t pathBytes = 1024;
constexpr int32_t pieceCountKeys = 10;

// Tree node: slot 0 holds the maximum key m, slots 1..m + 1 the children (or, at the tenth level,
// the table ids).
using PieceCountNode = intptr_t;
// One root for each count of the first key, 0 to 4; the other nine keys are the levels below.
PieceCountNode* pieceCountTree[5];
bool pieceCountTreeBuilt = false;

// Recursive: each level passes on what its key leaves of the budget, so only count sets with a sum
// of at most four get a leaf, 1001 in all. A slot holds a child pointer or, at the last level, an
// id, which is why the node type is an integer as wide as a pointer. Leaves start at 0, meaning no
// table.
PieceCountNode* buildPieceCountNode(int32_t maximum, int32_t level) {
    auto* node = static_cast<PieceCountNode*>(allocateOrExit(sizeof(PieceCountNode) * size_t(maximum + 2)));
    node[0] = maximum;
    for (int32_t key = 0; key <= maximum; key++) {
        node[key + 1] = level + 1 == pieceCountKeys
                            ? 0
                            : reinterpret_cast<intptr_t>(buildPieceCountNode(maximum - key, level + 1));
    }
    return node;
}

// The leaf slot of the counts, or null when a count exceeds what is left of the budget of four.
intptr_t* pieceCountLeaf(const int32_t counts[10]) {
    if (uint32_t(counts[0]) > 4) return nullptr;
    PieceCountNode* node = pieceCountTree[counts[0]];
    for (int32_t level = 1; level < pieceCountKeys; level++) {
        // The unsigned comparison also rejects negative counts.
        if (uint32_t(counts[level]) > uint32_t(node[0])) return nullptr;
        if (level + 1 == pieceCountKeys) return &node[counts[level] + 1];
        node = reinterpret_cast<PieceCountNode*>(node[counts[level] + 1]);
    }
    return nullptr;
}

// Callers print the reason first; control never returns to them.
[[noreturn]] void exitWithMessage() {
    fflush(stdout);
    exit(1);
}

bool isSymmetric(const TablebaseDescriptor& descriptor) {
    return (descriptor.flags & symmetricTable) != 0;
}

// A part is 2^31 bytes either way: 2^30 positions of two bytes or 2^31 of one.
uint64_t partPositions(const TablebaseDescriptor& descriptor) {
    return (descriptor.flags & twoByteValues) ? uint64_t(1) << 30 : uint64_t(1) << 31;
}

// Every pointer must be null afterwards, because registerTableFile takes a non-null file name as
// already registered and would skip the search.
void forgetRegistration() {
    for (TablebaseDescriptor& descriptor : tablebaseDescriptors) {
        for (int32_t side = 0; side < 2; side++) {
            free(descriptor.cacheChains[side]);
            descriptor.cacheChains[side] = nullptr;
            for (int32_t part = 0; part < tableFileParts; part++) {
                free(descriptor.fileName[side][part]);
                descriptor.fileName[side][part] = nullptr;
                freeCompressedTablebase(descriptor.compressedInfo[side][part]);
                descriptor.compressedInfo[side][part] = nullptr;
            }
        }
    }
    free(decodeBlock);
    decodeBlock = nullptr;
    // Cache entries of the former registration must not be reached through the new chains.
    resetTablebaseCache();
}

// Positions that a compressed file holds.
uint64_t compressedPositions(const TablebaseDescriptor& descriptor, const CompressedFileInfo* info) {
    // All blocks but the last are full. With blocks of 8192 bytes, a count of 3 and a last block
    // of 100 bytes, a one-byte table has 2 * 8192 + 100 = 16484 positions and a two-byte table 50
    // + 8192 = 8242.
    uint64_t blocks = uint64_t(info->blockCount - 1);
    if (descriptor.flags & twoByteValues)
        return uint64_t(info->lastBlockSize) / 2 + blocks * uint64_t(info->blockSize) / 2;
    return uint64_t(info->blockSize) * blocks + uint64_t(info->lastBlockSize);
}

// stem + separator + suffix + ending into a path buffer; registration leaves room for them.
void appendPathName(char* out, const char* stem, const char* separator, const char* suffix,
                    const char* ending) {
    size_t used = 0;
    for (const char* piece : {stem, separator, suffix, ending}) {
        size_t length = strlen(piece);
        // A piece that does not fit is cut so that the terminating zero still has a place.
        if (used + length >= size_t(pathBytes)) length = size_t(pathBytes) - 1 - used;
        memcpy(out + used, piece, length);
        used += length;
    }
    out[used] = '\0';
}

} // namespace

// Without a configured path this succeeds and registers nothing.
int initTablebaseModule() {
    tablebaseLock.flag.clear();
    if (commandLineOptions.tablebasePath != nullptr) return initTablebases(commandLineOptions.tablebasePath);
    return 0;
}

// Returns 0 when at least one table was found and the cache could be set up, otherwise -1. The
// availability flag is raised last, when both are ready.
int initTablebases(const char* pathList) {
    int menCount = registerTablebases(pathList);
    if (menCount <= 0) {
        printMessage("### Error while looking for tablebases in %s ###\n",
                     pathList == nullptr ? "" : pathList);
        tablebasesAvailable.store(0, std::memory_order_relaxed);
        return -1;
    }
    if (setTablebaseCacheSize(4) != 0) {
        closeAllTablebaseFiles();
        return -1;
    }
    tablebasesAvailable.store(1, std::memory_order_relaxed);
    return 0;
}

// Finds the trimmed name but returns the untrimmed length, which the caller needs to reach the
// separator. For " a ;b" the name is "a" with length 1 and the result is 3, so the next element
// starts at offset 4.
size_t findTablebaseDirectory(const char* element, const char** name, size_t* length) {
    const size_t elementLength = strcspn(element, ",;:");
    // Lists are written as "a; b" too: the blanks around a name are no part of it.
    size_t first = 0, last = elementLength;
    while (first < last && isspace(static_cast<unsigned char>(element[first]))) first++;
    while (last > first && isspace(static_cast<unsigned char>(element[last - 1]))) last--;
    *name = element + first;
    *length = last - first;
    return elementLength;
}

// Returns the largest number of men for which some table was found, 0 for none. It does not say
// that all tables of that size are present.
int registerTablebases(const char* pathList) {
    closeAllTablebaseFiles();
    initIndexTables();
    initPieceCountTree();
    forgetRegistration();
    // A null list still clears the former registration.
    if (pathList == nullptr) return 0;

    int32_t highest = 0;
    const char* element = pathList;
    while (true) {
        const char* name;
        size_t length;
        const size_t elementLength = findTablebaseDirectory(element, &name, &length);
        char directory[pathBytes];
        // Room for the directory, "/", the longest name with its part and suffixes.
        if (length + 1 + 8 + 2 + 8 + 1 > sizeof directory) {
            printMessage("### Tablebase directory name too long, skipped: %.*s ###\n", int(length), name);
        } else {
            memcpy(directory, name, length);
            directory[length] = '\0';
            for (int32_t id = 1; id <= tablebaseCount; id++) {
                // Directories are tried in list order and the first one with a file wins; later
                // copies are skipped because the name is already set.
                bool found = registerTableSide(directory, id, 0);
                if (!isSymmetric(tablebaseDescriptors[id]) && registerTableSide(directory, id, 1))
                    found = true;
                if (found && id > highest) highest = id;
            }
        }
        if (element[elementLength] == '\0') break;
        element += elementLength + 1;
    }

    // Plain files need no decoding, so the buffer is allocated only once a compressed file has
    // been met.
    if (compressedFileCount > 0 && decodeBlock == nullptr) {
        int code = allocateDecodeBlock(&decodeBlock, compressedBlockBytes);
        if (code != 0) {
            printf("*** Cannot allocate decode block: error code %d\n", code);
            exitWithMessage();
        }
    }
    // Ids ascend with the number of men: 1 to 5 have three, 6 to 35 four, 36 to 145 five, and
    // higher ones six.
    return highest > 145 ? 6 : highest > 35 ? 5 : highest > 5 ? 4 : highest > 0 ? 3 : 0;
}

// A one-byte split table of 5 * 2^30 positions gives 5 * 2^30 >> 31 = 2, plus 1 for the remainder,
// so 3 parts. The cap keeps part numbers inside the descriptor's arrays.
int32_t tablePartCount(const TablebaseDescriptor& descriptor, int side) {
    if (!(descriptor.flags & splitTable)) return 1;
    int32_t shift = (descriptor.flags & twoByteValues) ? 30 : 31;
    int32_t parts = int32_t(descriptor.length[side] >> shift) + 1;
    return parts > tableFileParts ? tableFileParts : parts;
}

bool registerTableSide(const char* directory, int id, int side) {
    const TablebaseDescriptor& descriptor = tablebaseDescriptors[id];
    // A table whose index function is not known yet cannot be probed.
    if (descriptor.indexFunction[side] == nullptr) return false;
    int32_t parts = tablePartCount(descriptor, side);
    bool first = false;
    for (int32_t part = 0; part < parts; part++) {
        // Parts are taken in sequence up to the first missing one; the side counts as found once
        // part 0 is there.
        if (!registerTableFile(directory, id, side, part)) break;
        if (part == 0) first = true;
    }
    return first;
}

// Returns false only when no file of that name exists; a file that is present but fails a check
// ends the program.
bool registerTableFile(const char* directory, int id, int side, int part) {
    TablebaseDescriptor& descriptor = tablebaseDescriptors[id];
    int mapped = isSymmetric(descriptor) ? 0 : side;
    if (descriptor.fileName[mapped][part] != nullptr) return true;

    bool split = (descriptor.flags & splitTable) != 0;
    size_t directoryLength = strlen(directory);
    // An empty directory name gets no slash, so the files are sought in the current directory
    // rather than the root.
    const char* separator = directoryLength == 0 || directory[directoryLength - 1] == '/' ? "" : "/";
    char stem[pathBytes];
    if (split) {
        // Part numbers are one character: 0 to 9, then a for part 10.
        char partLetter = char(part < 10 ? '0' + part : 'a' + part - 10);
        snprintf(stem, sizeof stem, "%s%s%s.%c", directory, separator, descriptor.name, partLetter);
    } else {
        snprintf(stem, sizeof stem, "%s%s%s", directory, separator, descriptor.name);
    }
    const char* suffix = side == 0 ? "nbw" : "nbb";
    // Plain, then the compressed names in the order the published tables use.
    char names[5][pathBytes];
    int32_t nameCount = 0;
    // The plain name must stay at position 0, since any later position is treated below as a
    // compressed file.
    appendPathName(names[nameCount++], stem, ".", suffix, "");
    appendPathName(names[nameCount++], stem, ".", suffix, ".emd");
    if (!split) {
        appendPathName(names[nameCount++], stem, "_", suffix, ".emd");
        appendPathName(names[nameCount++], stem, "_", suffix, "_emd");
        if (id <= 145) appendPathName(names[nameCount++], stem, "", suffix, ".emd");
    }
    // A name that is not a regular file is passed over like a missing one.
    FILE* file = nullptr;
    int32_t found = 0;
    for (; found < nameCount; found++) {
        file = openRegularFile(names[found]);
        if (file != nullptr) break;
    }
    if (file == nullptr) return false;
    const char* path = names[found];

    // Stays null for a plain file and is stored that way in the descriptor.
    CompressedFileInfo* info = nullptr;
    if (found > 0) {
        compressedFileCount++;
        int code = openCompressedTablebase(&info, file);
        if (code != 0) {
            // The low byte of the code is the kind of error; an unknown kind is printed with the
            // whole code.
            int kind = code & 0xff;
            printf("*** Unable to read %s - ", path);
            if (kind == compressedReadError)
                printf("read error\n");
            else if (kind == compressedOutOfMemory)
                printf("out of memory\n");
            else if (kind == compressedBrokenData)
                printf("file broken\n");
            else
                printf("error %d\n", code);
            exitWithMessage();
        }
        // The decode buffer is allocated for exactly this block size.
        if (info->blockSize != compressedBlockBytes) {
            printf("*** %s: Unsupported block size %d\n", path, info->blockSize);
            exitWithMessage();
        }
        checkTableLength(id, side, part, compressedPositions(descriptor, info), path);
    } else if (!(descriptor.flags & twoByteValues) && descriptor.length[side] < (uint64_t(1) << 31)) {
        // One byte per position, so the size of the file is its number of positions.
        if (fseeko(file, 0, SEEK_END) != 0) {
            printf("*** Seek in %s failed\n", path);
            exitWithMessage();
        }
        checkTableLength(id, side, part, uint64_t(ftello(file)), path);
    }
    fclose(file);

    if (!registerTableIds(&descriptor)) {
        printf("*** Unable to register %s\n", path);
        exitWithMessage();
    }
    free(descriptor.fileName[side][part]);
    // The descriptor owns this copy until forgetRegistration frees it.
    descriptor.fileName[side][part] = strdup(path);
    if (descriptor.fileName[side][part] == nullptr) {
        printf("*** Cannot allocate %d bytes of memory\n", int(strlen(path) + 1));
        exitWithMessage();
    }
    // One array of chains serves all parts of a side, so only the first part allocates it.
    if (descriptor.cacheChains[side] == nullptr) {
        descriptor.cacheChains[side] = static_cast<TablebaseCacheEntry**>(
            allocateOrExit(sizeof(TablebaseCacheEntry*) * cacheChainCount));
        for (int32_t i = 0; i < cacheChainCount; i++) descriptor.cacheChains[side][i] = nullptr;
    }
    freeCompressedTablebase(descriptor.compressedInfo[side][part]);
    descriptor.compressedInfo[side][part] = info;
    return true;
}

void checkTableLength(int id, int side, int part, uint64_t positions, const char* path) {
    (void)part;
    const TablebaseDescriptor& descriptor = tablebaseDescriptors[id];
    uint64_t length = descriptor.length[side];
    // A length of 0 switches the check off for this side.
    if (length == 0) return;
    uint64_t full = length, remainder = length;
    if (descriptor.flags & splitTable) {
        full = partPositions(descriptor);
        // For a one-byte split table of 5 * 2^30 positions, full is 2^31 and the remainder 2^30.
        // An unsplit table must match its length exactly.
        remainder = length % full;
    }
    if (positions != full && positions != remainder) {
        printf("*** %s corrupted %llu %llu %llu\n", path, static_cast<unsigned long long>(full),
               static_cast<unsigned long long>(remainder), static_cast<unsigned long long>(positions));
        exitWithMessage();
    }
}

void initPieceCountTree() {
    if (pieceCountTreeBuilt) return;
    for (int32_t first = 0; first <= 4; first++) pieceCountTree[first] = buildPieceCountNode(4 - first, 1);
    pieceCountTreeBuilt = true;
}

// Enters the table in the tree under the men its name spells, and under the exchanged colours with
// a negative id. For kppkp, id 36, the keys 2,0,0,0,0,1,0,0,0,0 lead to 36 and 1,0,0,0,0,2,0,0,0,0
// to -36. Repeating it for another part or side writes the same values.
bool registerTableIds(const TablebaseDescriptor* descriptor) {
    int32_t counts[2][5] = {};
    int32_t side = -1;
    for (const char* letter = descriptor->name; *letter != 0; letter++) {
        if (*letter == 'k') {
            if (++side > 1) return false;
            continue;
        }
        if (side < 0) return false;
        // Any letter other than k, q, r, b and n counts as a pawn.
        int32_t key = *letter == 'q' ? 4 : *letter == 'r' ? 3 : *letter == 'b' ? 2 : *letter == 'n' ? 1 : 0;
        counts[side][key]++;
    }
    int32_t keys[pieceCountKeys];
    for (int32_t i = 0; i < 5; i++) keys[i] = counts[0][i], keys[i + 5] = counts[1][i];
    intptr_t* leaf = pieceCountLeaf(keys);
    if (leaf == nullptr) return false;
    *leaf = descriptor->id;
    // With equal men on both sides the exchanged keys reach the same leaf, and the negative id
    // would overwrite the positive one.
    if (isSymmetric(*descriptor)) return true;
    for (int32_t i = 0; i < 5; i++) keys[i] = counts[1][i], keys[i + 5] = counts[0][i];
    leaf = pieceCountLeaf(keys);
    if (leaf == nullptr) return false;
    *leaf = -descriptor->id;
    return true;
}

// Takes the first side's five counts, pawns to queens, then the second side's. A negative result
// means that the table holds the position with colours exchanged; 0 means no table.
int32_t lookupTableId(const int32_t counts[10]) {
    if (!pieceCountTreeBuilt) return 0;
    const intptr_t* leaf = pieceCountLeaf(counts);
    return leaf == nullptr ? 0 : int32_t(*leaf);
}

// Needed after lookupTableId, since an id in the tree does not tell whether the wanted side has a
// file: one side may be present without the other. One registered part is enough.
bool isTableRegistered(int id, int side) {
    if (id < 1 || id > tablebaseCount || side < 0 || side > 1) return false;
    const TablebaseDescriptor& descriptor = tablebaseDescriptors[id];
    int mapped = isSymmetric(descriptor) ? 0 : side;
    int32_t parts = tablePartCount(descriptor, side);
    for (int32_t part = 0; part < parts; part++) {
        if (descriptor.fileName[mapped][part] != nullptr) return true;
    }
    return false;
}
