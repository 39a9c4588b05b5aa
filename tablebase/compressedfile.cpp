// Compressed table files: header and block tables checked under their checksum, canonical
// Huffman decoding tables, and the block decoder. Every count, size and distance comes from an
// untrusted file and is checked before it indexes, sizes or fills anything.
#include "tablebase/compressedfile.h"

#include <cstdlib>
#include <cstring>
#include <sys/types.h>

namespace {

// Opening a file goes through its header once: the sizes are checked, the checksum is compared,
// and only then are the packed block sizes, match distances and code lengths unpacked into one
// CompressedFileInfo allocation. Fetching a block takes two calls that share a DecodeBlock:
// readCompressedBlock loads the stored bytes that compressedBlockOffset locates, then
// decodeCompressedBlock expands them into the output set by the caller. The same bit reader and
// decodeSymbol serve the code lengths at opening and the blocks later. Apart from the lazily built
// checksum table, all state lives in objects the caller passes in.
constexpr uint32_t decodeBlockTag = 0x7462646b;
// Symbols 0 to 255 are literal bytes; the other 768 are 24 distance slots times 32 length codes.
constexpr int32_t mainSymbolCount = 1024;
constexpr int32_t auxiliaryDirectBits = 8;
// 256 direct entries plus 64 node pairs. A complete code over 64 symbols has at most 63 inner
// nodes, so the pairs suffice.
constexpr int32_t auxiliaryTableSize = 256 + 128;

uint32_t checksumTable[256];
// A plain flag without a lock, so the first checksum or open must not run on two threads at once.
bool checksumTableBuilt = false;

void buildChecksumTable() {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        // The constant is mixed in when the bit shifted out is 0, the reverse of the usual CRC-32
        // table. Entry i therefore equals the usual entry i ^ 255, and a standard CRC routine
        // would not give the same sums.
        for (int32_t step = 0; step < 8; step++) c = (c & 1) ? c >> 1 : (c >> 1) ^ 0xEDB88320u;
        checksumTable[i] = c;
    }
    checksumTableBuilt = true;
}

constexpr int32_t errorCode(int32_t step, int32_t kind) {
    return step * 256 + kind;
}

// Most significant bit first over bytes [0, size); bits past the end read as 0 but are counted,
// so that a stream that runs past its input is seen once the reading is done.
struct BitStream {
    const uint8_t* data;
    uint64_t size;
    uint64_t nextByte;
    uint64_t window; // the next bits at the top
    // Count of bits in window that may be used. After a fast refill the window can hold a few real
    // bits below them that are not counted yet.
    int32_t bits;
    uint64_t consumed;
};

void startBitStream(BitStream* stream, const uint8_t* data, uint64_t size) {
    *stream = {data, size, 0, 0, 0, 0};
}

inline void refill(BitStream* stream) {
    // The fast path needs eight readable bytes; near the end of the input the byte loop below
    // takes over.
    if (stream->nextByte + 8 <= stream->size) {
        // Eight bytes at once; the bits below the whole bytes taken are those the next refill puts
        // there again.
        uint64_t word;
        memcpy(&word, stream->data + stream->nextByte, 8);
        stream->window |= __builtin_bswap64(word) >> stream->bits;
        // Only whole bytes are counted. With bits = 5 this takes 7 bytes and leaves 61; the 3
        // surplus bits already in the window are ORed in again with the same values next time,
        // which is harmless. The swap in the line above assumes a little-endian host.
        int32_t bytes = (63 - stream->bits) >> 3;
        stream->nextByte += uint64_t(bytes);
        stream->bits += 8 * bytes;
        return;
    }
    // Ends with 57 to 64 bits, enough for the widest peek of 32. nextByte keeps growing past size,
    // which also keeps the fast path switched off.
    while (stream->bits <= 56) {
        uint64_t byte = stream->nextByte < stream->size ? stream->data[stream->nextByte] : 0;
        stream->nextByte++;
        stream->window |= byte << (56 - stream->bits);
        stream->bits += 8;
    }
}

// n is 1..32.
inline uint32_t peekBits(BitStream* stream, int32_t n) {
    // Every skip of n bits must follow a peek of at least n, since only the peek refills.
    if (stream->bits < n) refill(stream);
    return uint32_t(stream->window >> (64 - n));
}

inline void skipBits(BitStream* stream, int32_t n) {
    stream->window <<= n;
    stream->bits -= n;
    stream->consumed += uint64_t(n);
}

inline uint32_t readBits(BitStream* stream, int32_t n) {
    // Zero is handled here because peekBits would shift a 64-bit value by 64, which is undefined.
    if (n == 0) return 0;
    uint32_t value = peekBits(stream, n);
    skipBits(stream, n);
    return value;
}

inline bool isOverrun(const BitStream* stream) {
    return stream->consumed > stream->size * 8;
}

// Builds the decoding table of a canonical code: directBits-bit entries (symbol << 5 | length),
// then node pairs for longer codes. False for a length above 31, a single length other than 1,
// or a code that is not complete.
bool buildHuffmanTable(const uint8_t* lengths, int32_t symbolCount, int32_t directBits, int16_t* table,
                       int32_t tableSize) {
    int32_t directSize = 1 << directBits;
    int32_t lengthCounts[32] = {};
    int32_t used = 0, lastSymbol = 0;
    for (int32_t symbol = 0; symbol < symbolCount; symbol++) {
        if (lengths[symbol] > 31) return false;
        if (lengths[symbol] == 0) continue;
        lengthCounts[lengths[symbol]]++;
        used++;
        lastSymbol = symbol;
    }
    // With fewer than two symbols the code cannot be complete, so this case must come before the
    // sum below. The entry's length field is 0, so decodeSymbol skips nothing.
    if (used <= 1) {
        // No code at all decodes symbol 0, a single code of length 1 its symbol; neither reads bits.
        if (used == 1 && lengths[lastSymbol] != 1) return false;
        int16_t entry = int16_t(used == 0 ? 0 : lastSymbol << 5);
        for (int32_t i = 0; i < directSize; i++) table[i] = entry;
        return true;
    }
    uint64_t kraft = 0;
    // Each length takes its share of 2^31 code points. Lengths 1, 2, 2 give 2^30 + 2^29 + 2^29 =
    // 2^31, a complete code; a larger sum is ambiguous and a smaller one leaves bit patterns
    // without a symbol.
    for (int32_t length = 1; length <= 31; length++) kraft += uint64_t(lengthCounts[length]) << (31 - length);
    if (kraft != (uint64_t(1) << 31)) return false;

    uint32_t nextCode[32];
    uint32_t code = 0;
    for (int32_t length = 1; length <= 31; length++) {
        // First code of each length, in canonical order. For lengths 1, 2, 2 the codes are 0, then
        // 10 and 11. lengthCounts[0] stays 0 because unused symbols were not counted.
        code = (code + uint32_t(lengthCounts[length - 1])) << 1;
        nextCode[length] = code;
    }
    // Zero marks a slot not yet taken, which the node building below relies on.
    for (int32_t i = 0; i < tableSize; i++) table[i] = 0;
    int32_t nextNode = directSize;
    for (int32_t symbol = 0; symbol < symbolCount; symbol++) {
        int32_t length = lengths[symbol];
        if (length == 0) continue;
        uint32_t symbolCode = nextCode[length]++;
        if (length <= directBits) {
            // A short code owns every index that begins with it: a 1-bit code 0 with 8 direct bits
            // fills entries 0 to 127. Symbol 1023 with length 13 packs to 32749, which still fits
            // int16_t.
            int32_t first = int32_t(symbolCode << (directBits - length));
            int32_t count = 1 << (directBits - length);
            for (int32_t i = 0; i < count; i++) table[first + i] = int16_t((symbol << 5) | length);
            continue;
        }
        // A longer code starts at the slot of its first directBits bits and goes down one node
        // pair for each remaining bit, so a 15-bit code in a 13-bit table takes two steps.
        int32_t slot = int32_t(symbolCode >> (length - directBits));
        for (int32_t bit = length - directBits - 1; bit >= 0; bit--) {
            if (table[slot] == 0) {
                if (nextNode + 2 > tableSize) return false;
                // Links are stored negated to tell them from symbols. Nodes begin at directSize,
                // so a link is never 0 and cannot be mistaken for an empty slot.
                table[slot] = int16_t(-nextNode);
                nextNode += 2;
            }
            if (table[slot] > 0) return false; // cannot happen for a complete prefix code
            slot = -table[slot] + int32_t((symbolCode >> bit) & 1);
        }
        // A leaf below the direct part holds the bare symbol, without a length, because
        // decodeSymbol has consumed its bits one by one on the way down.
        table[slot] = int16_t(symbol);
    }
    return true;
}

// Returns the symbol, or -1 if no leaf is reached. The peek may see zero bits past the end of the
// input, so callers check isOverrun afterwards.
inline int32_t decodeSymbol(BitStream* stream, const int16_t* table, int32_t directBits) {
    int32_t entry = table[peekBits(stream, directBits)];
    if (entry >= 0) {
        skipBits(stream, entry & 31);
        return entry >> 5;
    }
    skipBits(stream, directBits);
    for (int32_t depth = 0; depth < 32; depth++) {
        entry = table[-entry + int32_t(readBits(stream, 1))];
        if (entry >= 0) return entry;
    }
    return -1;
}

// The code-length description of the main code: two small auxiliary codes, then 1024 lengths
// with runs of a repeated length.
bool readCodeLengths(BitStream* stream, uint8_t* lengths) {
    memset(lengths, 0, mainSymbolCount);
    // A leading 1 leaves all lengths at zero, and buildHuffmanTable then makes a code that yields
    // symbol 0 without reading bits.
    if (readBits(stream, 1) == 1) return true;
    uint8_t smallLengths[128] = {};
    if (readBits(stream, 1) == 0) {
        int32_t width = int32_t(readBits(stream, 5));
        if (width == 0) return false;
        for (int32_t i = 0; i < 128;) {
            uint32_t value = readBits(stream, width);
            if (value > 31) return false;
            smallLengths[i++] = uint8_t(value);
            if (value == 0) {
                // A zero is followed by a 4-bit count of further zeros, so a zero with count 5
                // clears six entries.
                int32_t zeros = int32_t(readBits(stream, 4));
                if (i + zeros > 128) return false;
                i += zeros;
            }
            if (isOverrun(stream)) return false;
        }
    }
    int16_t codeA[auxiliaryTableSize], codeB[auxiliaryTableSize];
    if (!buildHuffmanTable(smallLengths, 64, auxiliaryDirectBits, codeA, auxiliaryTableSize) ||
        !buildHuffmanTable(smallLengths + 64, 64, auxiliaryDirectBits, codeB, auxiliaryTableSize))
        return false;
    for (int32_t i = 0; i < mainSymbolCount;) {
        int32_t symbol = decodeSymbol(stream, codeA, auxiliaryDirectBits);
        if (symbol < 0 || isOverrun(stream)) return false;
        // Below 32 the symbol is a single length; from 32 up it is a repeated length of symbol -
        // 32, whose run comes from the second code.
        if (symbol < 32) {
            lengths[i++] = uint8_t(symbol);
            continue;
        }
        int32_t f = decodeSymbol(stream, codeB, auxiliaryDirectBits);
        if (f < 0) return false;
        int32_t count;
        if (f <= 31) {
            // Runs of 2 to 33. The wider classes carry on from there: k = 0 gives 34, k = 1 gives
            // 35 or 36, k = 2 gives 37 to 40.
            count = f + 2;
        } else {
            int32_t k = f - 32;
            // Bounds the shift and the read width before they are used; the room left in lengths
            // is checked below.
            if (k > 16) return false;
            count = (1 << k) + int32_t(readBits(stream, k)) + 33;
        }
        if (isOverrun(stream) || i + count > mainSymbolCount) return false;
        memset(lengths + i, symbol - 32, size_t(count));
        i += count;
    }
    return !isOverrun(stream);
}

uint32_t bigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

} // namespace

uint32_t compressedChecksum(const uint8_t* bytes, uint64_t count) {
    if (!checksumTableBuilt) buildChecksumTable();
    uint32_t c = 0;
    for (uint64_t i = 0; i < count; i++) c = (c >> 8) ^ checksumTable[(c ^ bytes[i]) & 0xff];
    return c;
}

int openCompressedTablebase(CompressedFileInfo** out, FILE* file) {
    // Here the output pointer is left untouched; on every later failure it is null.
    if (out == nullptr || file == nullptr) return errorCode(1, compressedBadArgument);
    *out = nullptr;
    if (!checksumTableBuilt) buildChecksumTable();

    // Block offsets are counted from this position, while readCompressedBlock seeks from the
    // beginning of the file, so the two agree when the table starts at 0.
    off_t start = ftello(file);
    if (start < 0 || fseeko(file, 0, SEEK_END) != 0) return errorCode(2, compressedReadError);
    off_t end = ftello(file);
    if (end < start || fseeko(file, start, SEEK_SET) != 0) return errorCode(2, compressedReadError);
    uint64_t fileSize = uint64_t(end - start);

    // The identifying text of the first 64 bytes is not compared: the tag, the sizes and the
    // checksum decide whether the file is sound.
    uint8_t header[compressedHeaderBytes];
    if (fread(header, 1, sizeof header, file) != sizeof header) return errorCode(2, compressedReadError);
    uint64_t headerLength = bigEndian32(header + 64);
    int32_t log2BlockSize = header[70];
    int32_t distanceCount = header[71];
    uint64_t blockCount = bigEndian32(header + 72);
    uint32_t tag = bigEndian32(header + 76);
    if (log2BlockSize > 16 || log2BlockSize == 0 || headerLength < 84 ||
        distanceCount != matchDistanceCount || tag != compressedFormatTag)
        return errorCode(3, compressedBrokenData);
    // Sizes before anything is allocated: a file that ends inside its tables is a short read of
    // them; every block holds at least one byte.
    if (headerLength > fileSize) return errorCode(4, compressedReadError);
    // Bits for one size per block, one more for the last block's decoded size and 24 distances,
    // rounded up to bytes. With 13 bits and 1000 blocks that is 13325 bits, or 1666 bytes.
    uint64_t packedBytes = (uint64_t(log2BlockSize) * (blockCount + 1 + matchDistanceCount) + 7) / 8;
    // The 8 bytes per block inside a 32-bit header length keep blockCount below 2^29, so the later
    // casts to int32_t cannot overflow.
    if (blockCount == 0 || blockCount > fileSize - headerLength ||
        compressedHeaderBytes + 8 * blockCount + packedBytes > headerLength - 4)
        return errorCode(3, compressedBrokenData);

    uint8_t* tables = static_cast<uint8_t*>(malloc(size_t(headerLength)));
    if (tables == nullptr) return errorCode(4, compressedOutOfMemory);
    memcpy(tables, header, sizeof header);
    size_t rest = size_t(headerLength - compressedHeaderBytes);
    if (fread(tables + compressedHeaderBytes, 1, rest, file) != rest) {
        free(tables);
        return errorCode(4, compressedReadError);
    }
    // The checksum covers everything before its own last four bytes, including the 80 header bytes
    // copied in above.
    if (compressedChecksum(tables, headerLength - 4) != bigEndian32(tables + headerLength - 4)) {
        free(tables);
        return errorCode(4, compressedBrokenData);
    }

    size_t checkpointCount = size_t(blockCount >> 4) + 2;
    // The struct and both offset arrays share one allocation, so freeing info releases them all.
    // The 64-bit array comes first to keep its alignment.
    size_t bytes = sizeof(CompressedFileInfo) + checkpointCount * sizeof(int64_t) +
                   size_t(blockCount + 1) * sizeof(uint32_t);
    CompressedFileInfo* info = static_cast<CompressedFileInfo*>(malloc(bytes));
    uint32_t* storedSizes = static_cast<uint32_t*>(malloc(size_t(blockCount + 1) * sizeof(uint32_t)));
    uint8_t* lengths = static_cast<uint8_t*>(malloc(mainSymbolCount));
    // Usable for any mix of null and allocated pointers, as free ignores null.
    auto fail = [&](int32_t code) {
        free(tables);
        free(info);
        free(storedSizes);
        free(lengths);
        return code;
    };
    if (info == nullptr || storedSizes == nullptr || lengths == nullptr)
        return fail(errorCode(5, compressedOutOfMemory));
    info->blockSize = int32_t(1) << log2BlockSize;
    info->blockCount = int32_t(blockCount);
    info->offsetCheckpoints = reinterpret_cast<int64_t*>(info + 1);
    info->offsetDeltas = reinterpret_cast<uint32_t*>(info->offsetCheckpoints + checkpointCount);

    uint64_t packedStart = compressedHeaderBytes + 8 * blockCount;
    BitStream stream;
    startBitStream(&stream, tables + packedStart, packedBytes);
    for (uint64_t i = 0; i <= blockCount; i++) {
        uint32_t size = readBits(&stream, log2BlockSize);
        // A full block size needs one bit more than the field has, so 8192 in 13 bits is written
        // as 0.
        storedSizes[i] = size == 0 ? uint32_t(info->blockSize) : size;
    }
    for (int32_t slot = 0; slot < matchDistanceCount; slot++)
        info->matchDistances[slot] = -int32_t(readBits(&stream, log2BlockSize));

    startBitStream(&stream, tables + packedStart + packedBytes, headerLength - 4 - packedStart - packedBytes);
    if (!readCodeLengths(&stream, lengths) ||
        !buildHuffmanTable(lengths, mainSymbolCount, huffmanDirectBits, info->huffmanTable,
                           int32_t(sizeof info->huffmanTable / sizeof info->huffmanTable[0])))
        return fail(errorCode(6, compressedBrokenData));

    // The entry after the last block is not a stored size but the decoded length of the last
    // block, so it never enters the offset sums.
    info->lastBlockSize = int32_t(storedSizes[blockCount]);
    int64_t offset = int64_t(headerLength);
    // The checkpoints need a pass of their own, because blocks 8 to 15 of each group are measured
    // back from the next checkpoint. With 20 blocks the checkpoints are the offsets of blocks 0,
    // 16 and 20, and block 12 is stored as its distance before block 16.
    for (uint64_t i = 0; i <= blockCount; i++) {
        if ((i & 15) == 0) info->offsetCheckpoints[i >> 4] = offset;
        if (i == blockCount) info->offsetCheckpoints[checkpointCount - 1] = offset;
        if (i < blockCount) offset += storedSizes[i];
    }
    offset = int64_t(headerLength);
    for (uint64_t i = 0; i <= blockCount; i++) {
        info->offsetDeltas[i] = (i & 8) == 0 ? uint32_t(offset - info->offsetCheckpoints[i >> 4])
                                             : uint32_t(info->offsetCheckpoints[(i >> 4) + 1] - offset);
        if (i < blockCount) offset += storedSizes[i];
    }
    free(tables);
    free(storedSizes);
    free(lengths);
    *out = info;
    return 0;
}

void freeCompressedTablebase(CompressedFileInfo* info) {
    free(info);
}

// Valid for 0 to blockCount inclusive; the final value lets the size of the last block be found by
// subtraction.
int64_t compressedBlockOffset(const CompressedFileInfo* info, uint32_t block) {
    if ((block & 8) == 0) return info->offsetCheckpoints[block >> 4] + int64_t(info->offsetDeltas[block]);
    return info->offsetCheckpoints[(block >> 4) + 1] - int64_t(info->offsetDeltas[block]);
}

int allocateDecodeBlock(DecodeBlock** out, int blockSize) {
    // The literal codes keep the step * 256 + kind form: 204551 and 206087 leave 7, bad argument,
    // and 205317 leaves 5, out of memory.
    if (out == nullptr) return 204551;
    *out = static_cast<DecodeBlock*>(malloc(sizeof(DecodeBlock)));
    if (*out == nullptr) return 205317;
    if (initDecodeBlock(*out, blockSize, nullptr) != 0) {
        free(*out);
        *out = nullptr;
        return 206087;
    }
    return 0;
}

// A null output is accepted here, but the caller must set one before reading or decoding, as both
// refuse null.
int initDecodeBlock(DecodeBlock* block, int blockSize, int8_t* output) {
    if (block == nullptr || blockSize <= 0 || blockSize > compressedBlockBytes)
        return errorCode(10, compressedBadArgument);
    block->tag = decodeBlockTag;
    block->output = output;
    block->blockSize = blockSize;
    block->expectedSize = 0;
    block->inputSize = 0;
    block->storedBlock = false;
    return 0;
}

int readCompressedBlock(DecodeBlock* block, CompressedFileInfo* info, FILE* file, int blockNumber) {
    if (block == nullptr || block->tag != decodeBlockTag || block->output == nullptr || info == nullptr ||
        file == nullptr || blockNumber < 0 || blockNumber >= info->blockCount)
        return errorCode(11, compressedBadArgument);
    int32_t expected = blockNumber == info->blockCount - 1 ? info->lastBlockSize : info->blockSize;
    int64_t offset = compressedBlockOffset(info, uint32_t(blockNumber));
    int64_t stored = compressedBlockOffset(info, uint32_t(blockNumber) + 1) - offset;
    // Keeps the read within the input array. Opening accepts block sizes up to 65536, but a
    // DecodeBlock holds at most 8192, so larger blocks are refused here.
    if (expected > block->blockSize || stored <= 0 || stored > block->blockSize)
        return errorCode(12, compressedBadArgument);
    if (fseeko(file, off_t(offset), SEEK_SET) != 0) return errorCode(13, compressedReadError);
    if (fread(block->input, 1, size_t(stored), file) != size_t(stored))
        return errorCode(14, compressedReadError);
    block->expectedSize = expected;
    block->inputSize = int32_t(stored);
    // A block whose stored size equals its decoded size was not compressed, and its bytes go
    // straight to the output.
    block->storedBlock = stored == expected;
    if (block->storedBlock) memcpy(block->output, block->input, size_t(stored));
    return 0;
}

// Decoding starts at the block's first byte and may stop early: a smaller size yields just the
// beginning of the block, and a later call with a larger size starts over.
int decodeCompressedBlock(DecodeBlock* block, CompressedFileInfo* info, int size) {
    if (block == nullptr || block->tag != decodeBlockTag || block->output == nullptr || info == nullptr ||
        size <= 0 || size > block->blockSize)
        return errorCode(15, compressedBadArgument);
    if (block->storedBlock) return 0;
    BitStream stream;
    startBitStream(&stream, block->input, uint64_t(block->inputSize));
    int8_t* output = block->output;
    int32_t position = 0;
    while (position < size) {
        int32_t symbol = decodeSymbol(&stream, info->huffmanTable, huffmanDirectBits);
        if (symbol < 0 || isOverrun(&stream)) return errorCode(16, compressedBrokenData);
        if (symbol < 256) {
            output[position++] = int8_t(symbol);
            continue;
        }
        // Symbol 300 gives 44, so slot 1 and n = 12, a match of 13 bytes.
        int32_t slot = (symbol - 256) >> 5, n = (symbol - 256) & 31;
        int32_t distance = -info->matchDistances[slot];
        // Zero would copy a byte onto itself, and a distance beyond position would read before the
        // output.
        if (distance <= 0 || distance > position) return errorCode(17, compressedBrokenData);
        int32_t length = n + 1;
        if (n >= 15) {
            int32_t k = n - 14;
            // Lengths continue without a gap: n = 14 means 15, n = 15 means 16 or 17, n = 16 means
            // 18 to 21.
            length = (1 << k) + int32_t(readBits(&stream, k)) + 14;
            if (isOverrun(&stream)) return errorCode(18, compressedBrokenData);
        }
        // Byte by byte: a distance below the length repeats what the match has just written.
        const int8_t* from = output + position - distance;
        int8_t* to = output + position;
        // position may end up to 3 past size here, and bytes past the match are overwritten by the
        // next symbol. The output therefore needs at least 3 spare bytes after size.
        if (length <= 4) {
            // Four bytes whatever the length; the data area has room past the block's end.
            to[0] = from[0], to[1] = from[1], to[2] = from[2], to[3] = from[3];
            position += length;
        } else {
            // Long matches are cut at size, since the spare room covers only the four-byte copies.
            if (length > size - position) length = size - position;
            for (int32_t i = 0; i < length; i++) to[i] = from[i];
            position += length;
        }
    }
    return 0;
}
