// Compressed table files: blocks of 8192 table bytes, each compressed on its own with a byte-wise
// LZ77 scheme over 24 fixed distances whose symbols share one canonical Huffman code per file.
// Opening reads and checks the header and block tables; a block is read and decoded on demand.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr int32_t compressedBlockBytes = 8192;
inline constexpr int32_t matchDistanceCount = 24;
inline constexpr uint32_t compressedFormatTag = 0x004001F5;
inline constexpr int32_t compressedHeaderBytes = 80;
inline constexpr int32_t huffmanDirectBits = 13;

// Error codes: step number * 256 + kind.
inline constexpr int32_t compressedReadError = 2;
inline constexpr int32_t compressedOutOfMemory = 5;
inline constexpr int32_t compressedBrokenData = 6;
inline constexpr int32_t compressedBadArgument = 7;

// The block tables of one compressed file part.
struct CompressedFileInfo {
    int16_t huffmanTable[8192 + 2048];          // 13-bit direct entries, then node pairs
    int32_t matchDistances[matchDistanceCount]; // negated: offsets back from the output position
    // (N >> 4) + 2 entries: the file offset of block 16 j, the last one the end of block N - 1.
    int64_t* offsetCheckpoints;
    uint32_t* offsetDeltas; // per block 0..N: the distance of its offset from the nearer checkpoint
    int32_t blockSize;
    int32_t lastBlockSize;
    int32_t blockCount;
};

// The one work area of the decoder: a block's stored bytes and where its output goes.
struct DecodeBlock {
    uint32_t tag;
    int8_t* output;
    int32_t expectedSize;
    int32_t blockSize;
    int32_t inputSize;
    bool storedBlock;
    uint8_t input[compressedBlockBytes];
};

// The 32-bit checksum of the file headers (its own table, no final inversion).
uint32_t compressedChecksum(const uint8_t* bytes, uint64_t count);

// Reads the header and tables from the file's current position (its start); 0 or an error code.
int openCompressedTablebase(CompressedFileInfo** out, FILE* file);
void freeCompressedTablebase(CompressedFileInfo* info);
int allocateDecodeBlock(DecodeBlock** out, int blockSize);
int initDecodeBlock(DecodeBlock* block, int blockSize, int8_t* output);
// Reads the stored bytes of block into the decode block; a stored block goes to the output.
int readCompressedBlock(DecodeBlock* block, CompressedFileInfo* info, FILE* file, int blockNumber);
// Decodes the block read last until size bytes stand in the output. Broken data is an error,
// never a read or write outside the buffers.
int decodeCompressedBlock(DecodeBlock* block, CompressedFileInfo* info, int size);
// Byte offset of the block in the file; block N is the end of the last block.
int64_t compressedBlockOffset(const CompressedFileInfo* info, uint32_t block);
