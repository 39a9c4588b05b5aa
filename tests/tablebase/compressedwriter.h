// Writer of compressed table files for the tests and the fixture tool: block tokenising (stored,
// literals only, or literals and matches found by an LZ77 search over the 24 distances),
// canonical Huffman codes, the code-length description, and faults planted on request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace compressedwriter {

enum class Form { stored, literals, matches };

enum class Fault {
    none,
    wrongTag,           // format tag 0x004001F4
    shortHeader,        // L = 83
    distanceCount23,    // header byte 71 = 23
    changedTableByte,   // one byte under the checksum changed
    truncatedTables,    // the file ends inside its tables
    truncatedBlocks,    // the file ends inside its blocks
    overrunningSizes,   // block 0's stored size too large: the last blocks lie past the end
    incompleteCode,     // the main code's Kraft sum below 1
    oversubscribedCode, // above 1
    matchBeforeStart,   // block 1 starts with a match reaching before the block
};

struct Options {
    Form form = Form::matches;
    int32_t log2BlockSize = 13;
    Fault fault = Fault::none;
};

// One coded symbol with its extra bits.
struct Token {
    uint16_t symbol;
    uint8_t extraBits;
    uint32_t extra;
};

// The distances of the 24 slots the writer uses: 1 to 3 among them.
extern const int32_t writerDistances[24];

// A whole file for the table bytes.
std::vector<uint8_t> compressTable(const uint8_t* data, uint64_t size, const Options& options);

// Building blocks, for hand-made streams.
struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t bitCount = 0;
    void write(uint32_t value, int32_t bits); // most significant bit first
};
// Huffman code lengths (at most limit) for the frequencies; one used symbol gets length 1.
std::vector<uint8_t> huffmanLengths(const std::vector<uint64_t>& frequencies, int32_t limit);
// Canonical codes of the lengths.
std::vector<uint32_t> canonicalCodes(const std::vector<uint8_t>& lengths);
// The code-length description of 1024 main code lengths.
void writeCodeLengths(BitWriter* writer, const std::vector<uint8_t>& lengths);
// Appends the tokens; a code with a single symbol writes no bits for it.
void writeTokens(BitWriter* writer, const std::vector<Token>& tokens, const std::vector<uint8_t>& lengths,
                 const std::vector<uint32_t>& codes);
// A match token of the length at distance slot.
Token matchToken(int32_t slot, uint32_t length);

struct FileParts {
    int32_t log2BlockSize = 13;
    std::vector<uint32_t> sizeValues; // N + 1 values as written: stored sizes, then the last block's size
    int32_t distances[24] = {};
    std::vector<uint8_t> description;         // code-length description, whole bytes
    std::vector<std::vector<uint8_t>> blocks; // stored bytes of each block
    uint32_t tag = 0x004001F5;
    int32_t distanceCount = 24;
};
// Header, tables, checksum and blocks.
std::vector<uint8_t> assembleFile(const FileParts& parts);

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace compressedwriter
