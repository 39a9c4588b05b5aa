// Writer of compressed table files: the format the engine reads, produced independently of its
// reader so that the tests check the reader against files of known content.
#include "tests/tablebase/compressedwriter.h"

#include "tablebase/compressedfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <queue>

namespace compressedwriter {

// Slot s of a match symbol stands for entry s. The table is compared unmasked during the match
// search, and compressTable masks it to the block size only when it goes into the file. A distance
// that is really used is smaller than the block, so the mask leaves it as it is.
const int32_t writerDistances[24] = {1,  2,  3,  4,   5,   6,   7,   8,    12,   16,   24,   32,
                                     48, 64, 96, 128, 256, 512, 768, 1024, 2048, 3000, 4096, 8191};

namespace {

// The identifying text of the files this writer makes.
const char identifyingText[65] = "corvantis test table: byte LZ77 with Huffman-coded symbols     ";

// Splits a match length, which must be at least 1, into a code n and extra bits. Lengths 1 to 15
// map to n 0 to 14. Length 100 gives k = 6, since 64 + 14 <= 100 < 128 + 14, so n = 20 with extra
// 100 - 64 - 14 = 22 in 6 bits.
uint32_t lengthCode(uint32_t length, uint32_t* extra, uint8_t* extraBits) {
    if (length <= 15) {
        *extraBits = 0;
        *extra = 0;
        return length - 1;
    }
    // n >= 15: 2^k + x + 14 with k = n - 14.
    uint32_t k = 1;
    while ((uint32_t(1) << (k + 1)) + 14 <= length) k++;
    *extraBits = uint8_t(k);
    *extra = length - (uint32_t(1) << k) - 14;
    return k + 14;
}

// Greedy parse of one block. Positions count from the block's start, so no match found here
// reaches into the block before it. Form::literals skips the search, which leaves bestLength at 0
// and yields one literal per byte.
std::vector<Token> tokenise(const uint8_t* data, uint32_t size, Form form) {
    std::vector<Token> tokens;
    for (uint32_t position = 0; position < size;) {
        uint32_t bestLength = 0;
        int32_t bestSlot = 0;
        if (form == Form::matches) {
            for (int32_t slot = 0; slot < 24; slot++) {
                uint32_t distance = uint32_t(writerDistances[slot]);
                if (distance > position) continue;
                uint32_t length = 0;
                // The source may overlap the bytes being matched: in a block of six equal bytes,
                // the first becomes a literal and the other five one match at distance 1.
                while (position + length < size &&
                       data[position + length] == data[position + length - distance])
                    length++;
                // The strict comparison keeps the lowest slot among equally long matches.
                if (length > bestLength) bestLength = length, bestSlot = slot;
            }
        }
        // A match of a single byte is written as a literal instead.
        if (bestLength >= 2) {
            tokens.push_back(matchToken(bestSlot, bestLength));
            position += bestLength;
        } else {
            tokens.push_back({uint16_t(data[position]), 0, 0});
            position++;
        }
    }
    return tokens;
}

void writeBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    if (at + 4 > bytes.size()) return;
    uint8_t word[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    memcpy(bytes.data() + at, word, 4);
}

} // namespace

// Fills each byte from its top bit down, opening a new zero byte whenever bitCount reaches a
// multiple of 8. On an empty writer, write(5, 3) gives 0xA0, and write(1, 1) after it makes that
// 0xB0. Unused low bits of the last byte stay 0.
void BitWriter::write(uint32_t value, int32_t bits) {
    for (int32_t bit = bits - 1; bit >= 0; bit--) {
        if (bitCount % 8 == 0) bytes.push_back(0);
        if ((value >> bit) & 1) bytes.back() |= uint8_t(0x80 >> (bitCount % 8));
        bitCount++;
    }
}

Token matchToken(int32_t slot, uint32_t length) {
    Token token;
    uint32_t n = lengthCode(length, &token.extra, &token.extraBits);
    // Symbols 0 to 255 are literals, and each slot owns the 32 symbols from 256 + 32 * slot, so 24
    // slots end at 1023. Slot 3 with length 100 gives 256 + 96 + 20 = 372.
    token.symbol = uint16_t(256 + 32 * slot + int32_t(n));
    return token;
}

// Builds a Huffman tree, reads the depths off it and, if one exceeds the limit, flattens the
// weights and starts again. Frequencies 1, 1, 2 give lengths 2, 2, 1. The limit must leave room
// for the number of used symbols, because the loop ends only when the tree fits.
std::vector<uint8_t> huffmanLengths(const std::vector<uint64_t>& frequencies, int32_t limit) {
    std::vector<uint8_t> lengths(frequencies.size(), 0);
    std::vector<uint64_t> weights = frequencies;
    while (true) {
        struct Node {
            uint64_t weight;
            int32_t left, right;
        };
        std::vector<Node> nodes;
        using Item = std::pair<uint64_t, int32_t>;
        // The smallest weight comes out first, and equal weights in order of node index, so the
        // same frequencies give the same lengths on every run.
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
        for (size_t symbol = 0; symbol < weights.size(); symbol++) {
            if (weights[symbol] == 0) continue;
            // A leaf stores its symbol as -1 - symbol in left. That is negative even for symbol 0,
            // while an inner node holds node indices from 0 up, so the sign tells them apart.
            nodes.push_back({weights[symbol], -1 - int32_t(symbol), 0});
            queue.push({weights[symbol], int32_t(nodes.size()) - 1});
        }
        std::fill(lengths.begin(), lengths.end(), 0);
        if (nodes.empty()) return lengths;
        // A lone leaf would be its own root at depth 0, and length 0 already means an unused
        // symbol.
        if (nodes.size() == 1) {
            lengths[size_t(-1 - nodes[0].left)] = 1;
            return lengths;
        }
        while (queue.size() > 1) {
            Item a = queue.top();
            queue.pop();
            Item b = queue.top();
            queue.pop();
            nodes.push_back({a.first + b.first, a.second, b.second});
            queue.push({a.first + b.first, int32_t(nodes.size()) - 1});
        }
        // Depths by walking down from the root.
        int32_t deepest = 0;
        std::vector<std::pair<int32_t, int32_t>> stack = {{queue.top().second, 0}};
        while (!stack.empty()) {
            auto [node, depth] = stack.back();
            stack.pop_back();
            if (nodes[size_t(node)].left < 0) {
                lengths[size_t(-1 - nodes[size_t(node)].left)] = uint8_t(depth);
                deepest = std::max(deepest, depth);
                continue;
            }
            stack.push_back({nodes[size_t(node)].left, depth + 1});
            stack.push_back({nodes[size_t(node)].right, depth + 1});
        }
        if (deepest <= limit) return lengths;
        // Halving brings the weights closer together and so makes the tree shallower. The + 1
        // keeps a used symbol above 0, so it can't drop out of the code: 100 becomes 51, and 1
        // stays 1.
        for (uint64_t& weight : weights)
            if (weight > 0) weight = weight / 2 + 1;
    }
}

// Hands out consecutive codes by rising length, then by symbol, and doubles the code at each step
// in length. Lengths 2, 2, 1 give the third symbol 0 and the first two binary 10 and 11. Unused
// symbols keep code 0.
std::vector<uint32_t> canonicalCodes(const std::vector<uint8_t>& lengths) {
    std::vector<uint32_t> codes(lengths.size(), 0);
    uint32_t code = 0;
    for (int32_t length = 1; length <= 31; length++) {
        for (size_t symbol = 0; symbol < lengths.size(); symbol++)
            if (lengths[symbol] == length) codes[symbol] = code++;
        code <<= 1;
    }
    return codes;
}

void writeTokens(BitWriter* writer, const std::vector<Token>& tokens, const std::vector<uint8_t>& lengths,
                 const std::vector<uint32_t>& codes) {
    int32_t used = int32_t(std::count_if(lengths.begin(), lengths.end(), [](uint8_t l) { return l != 0; }));
    for (const Token& token : tokens) {
        // With one used symbol there is nothing to tell apart, but its extra bits still have to
        // follow.
        if (used > 1) writer->write(codes[token.symbol], lengths[token.symbol]);
        if (token.extraBits > 0) writer->write(token.extra, token.extraBits);
    }
}

void writeCodeLengths(BitWriter* writer, const std::vector<uint8_t>& lengths) {
    // No symbol is used, as when every block is stored: a single 1 bit is the whole description.
    if (std::all_of(lengths.begin(), lengths.end(), [](uint8_t l) { return l == 0; })) {
        writer->write(1, 1);
        return;
    }
    writer->write(0, 1);
    // Runs of one length: a symbol of code A (the length, or 32 + length for a run) and for a run
    // a count symbol of code B.
    std::vector<Token> aTokens, bTokens;
    // Both codes need the frequencies of all their tokens before the first can be written, so the
    // tokens are collected first and this list keeps their order and pairing.
    std::vector<std::pair<int32_t, int32_t>> items; // (A token index, B token index or -1)
    for (size_t i = 0; i < lengths.size();) {
        size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == lengths[i]) run++;
        if (run == 1) {
            aTokens.push_back({uint16_t(lengths[i]), 0, 0});
            items.push_back({int32_t(aTokens.size()) - 1, -1});
        } else {
            // Symbols run to 63, so this holds only for lengths below 32.
            aTokens.push_back({uint16_t(32 + lengths[i]), 0, 0});
            Token count{0, 0, 0};
            // Runs of 2 to 33 are symbols 0 to 31. Longer ones split like match lengths: a run of
            // 1000 has k = 9, as 512 <= 967 < 1024, giving symbol 41 and extra 1000 - 512 - 33 =
            // 455 in 9 bits.
            if (run <= 33) {
                count.symbol = uint16_t(run - 2);
            } else {
                uint32_t k = 0;
                while ((uint32_t(2) << k) <= run - 33) k++;
                count.symbol = uint16_t(32 + k);
                count.extraBits = uint8_t(k);
                count.extra = uint32_t(run) - (uint32_t(1) << k) - 33;
            }
            bTokens.push_back(count);
            items.push_back({int32_t(aTokens.size()) - 1, int32_t(bTokens.size()) - 1});
        }
        i += run;
    }
    std::vector<uint64_t> aFrequencies(64, 0), bFrequencies(64, 0);
    for (const Token& token : aTokens) aFrequencies[token.symbol]++;
    for (const Token& token : bTokens) bFrequencies[token.symbol]++;
    std::vector<uint8_t> aLengths = huffmanLengths(aFrequencies, 15);
    std::vector<uint8_t> bLengths = huffmanLengths(bFrequencies, 15);
    // The lengths of both codes go out as one sequence of 128, so a run of zeros may pass from A
    // into B.
    std::vector<uint8_t> small(aLengths);
    small.insert(small.end(), bLengths.begin(), bLengths.end());
    writer->write(0, 1);
    // All lengths share the smallest width that holds the largest: a largest length of 5 needs 3
    // bits.
    uint8_t largest = *std::max_element(small.begin(), small.end());
    int32_t width = 1;
    while ((1u << width) <= largest) width++;
    writer->write(uint32_t(width), 5);
    for (size_t i = 0; i < small.size();) {
        writer->write(small[i], width);
        i++;
        // A zero is followed by a 4-bit count of further zeros, so 20 zeros become 0 with count
        // 15, then 0 with count 3.
        if (small[i - 1] == 0) {
            uint32_t zeros = 0;
            while (zeros < 15 && i + zeros < small.size() && small[i + zeros] == 0) zeros++;
            writer->write(zeros, 4);
            i += zeros;
        }
    }
    std::vector<uint32_t> aCodes = canonicalCodes(aLengths), bCodes = canonicalCodes(bLengths);
    for (auto [a, b] : items) {
        writeTokens(writer, {aTokens[size_t(a)]}, aLengths, aCodes);
        if (b >= 0) writeTokens(writer, {bTokens[size_t(b)]}, bLengths, bCodes);
    }
}

std::vector<uint8_t> assembleFile(const FileParts& parts) {
    // sizeValues must hold at least the last block's size, or this wraps below zero.
    uint64_t blockCount = parts.sizeValues.size() - 1;
    BitWriter packed;
    for (uint32_t value : parts.sizeValues) packed.write(value, parts.log2BlockSize);
    for (int32_t distance : parts.distances) packed.write(uint32_t(distance), parts.log2BlockSize);
    size_t headerLength = 80 + 8 * blockCount + packed.bytes.size() + parts.description.size() + 4;
    // Bytes that nothing below sets stay 0, among them the 8 per block from byte 80 on.
    std::vector<uint8_t> file(headerLength, 0);
    memcpy(file.data(), identifyingText, 64);
    writeBigEndian(file, 64, uint32_t(headerLength));
    file[70] = uint8_t(parts.log2BlockSize);
    file[71] = uint8_t(parts.distanceCount);
    writeBigEndian(file, 72, uint32_t(blockCount));
    writeBigEndian(file, 76, parts.tag);
    size_t at = 80 + 8 * blockCount;
    memcpy(file.data() + at, packed.bytes.data(), packed.bytes.size());
    at += packed.bytes.size();
    if (!parts.description.empty())
        memcpy(file.data() + at, parts.description.data(), parts.description.size());
    // The checksum covers all header bytes before it, so it must come after every other field. The
    // blocks are appended later and lie outside it.
    writeBigEndian(file, headerLength - 4, compressedChecksum(file.data(), headerLength - 4));
    for (const std::vector<uint8_t>& block : parts.blocks)
        file.insert(file.end(), block.begin(), block.end());
    return file;
}

std::vector<uint8_t> compressTable(const uint8_t* data, uint64_t size, const Options& options) {
    uint32_t blockSize = uint32_t(1) << options.log2BlockSize;
    uint64_t blockCount = (size + blockSize - 1) / blockSize;
    std::vector<std::vector<Token>> blockTokens(blockCount);
    // One code serves all blocks, so every block is tokenised and counted before any is written.
    std::vector<uint64_t> frequencies(1024, 0);
    for (uint64_t block = 0; block < blockCount; block++) {
        uint32_t length = uint32_t(std::min<uint64_t>(blockSize, size - block * blockSize));
        if (options.form != Form::stored)
            blockTokens[block] = tokenise(data + block * blockSize, length, options.form);
        // Inserted before the counting below, so that the match symbol gets a code.
        if (options.fault == Fault::matchBeforeStart && block == 1)
            blockTokens[block].insert(blockTokens[block].begin(), matchToken(23, 2));
        for (const Token& token : blockTokens[block]) frequencies[token.symbol]++;
    }
    std::vector<uint8_t> lengths = huffmanLengths(frequencies, 24);
    std::vector<uint32_t> codes = canonicalCodes(lengths);

    FileParts parts;
    parts.log2BlockSize = options.log2BlockSize;
    for (int32_t slot = 0; slot < 24; slot++)
        parts.distances[slot] = writerDistances[slot] & int32_t(blockSize - 1);
    for (uint64_t block = 0; block < blockCount; block++) {
        const uint8_t* start = data + block * blockSize;
        uint32_t length = uint32_t(std::min<uint64_t>(blockSize, size - block * blockSize));
        BitWriter writer;
        writeTokens(&writer, blockTokens[block], lengths, codes);
        if (writer.bytes.empty()) writer.bytes.push_back(0); // a single-symbol code reads no bits
        // Coded bytes are kept only if shorter than the block, so a size equal to the block's
        // length marks a stored block.
        bool stored = options.form == Form::stored || writer.bytes.size() >= length;
        if (stored)
            parts.blocks.emplace_back(start, start + length);
        else
            parts.blocks.push_back(writer.bytes);
        // A full stored block doesn't fit the field and becomes 0: 8192 & 8191. Coded blocks have
        // at least one byte and are never 0.
        parts.sizeValues.push_back(uint32_t(parts.blocks.back().size()) & (blockSize - 1));
    }
    uint32_t lastSize = uint32_t(size - (blockCount - 1) * blockSize);
    parts.sizeValues.push_back(lastSize & (blockSize - 1));

    // Only this copy is altered for the two code faults; the blocks are already written with the
    // sound code.
    std::vector<uint8_t> describedLengths = lengths;
    if (options.fault == Fault::incompleteCode || options.fault == Fault::oversubscribedCode) {
        // The longest code one longer (a gap in the code space) or one shorter (an overlap).
        auto longest = std::max_element(describedLengths.begin(), describedLengths.end());
        if (options.fault == Fault::incompleteCode)
            *longest += 1;
        else
            *longest -= 1;
    }
    BitWriter description;
    writeCodeLengths(&description, describedLengths);
    parts.description = description.bytes;
    // These faults go in before assembleFile, so the checksum matches the altered fields.
    if (options.fault == Fault::wrongTag) parts.tag = 0x004001F4;
    if (options.fault == Fault::distanceCount23) parts.distanceCount = 23;
    if (options.fault == Fault::overrunningSizes) parts.sizeValues[0] = blockSize - 1;

    std::vector<uint8_t> file = assembleFile(parts);
    size_t headerLength = size_t(file[64]) << 24 | size_t(file[65]) << 16 | size_t(file[66]) << 8 | file[67];
    // These faults change the finished bytes, and the checksum is not computed again. headerLength
    // - 5 is the last byte of the description, just before the checksum.
    switch (options.fault) {
    case Fault::shortHeader: writeBigEndian(file, 64, 83); break;
    case Fault::changedTableByte: file[headerLength - 5] ^= 0x10; break;
    case Fault::truncatedTables: file.resize(headerLength - 6); break;
    case Fault::truncatedBlocks: file.resize(headerLength + (file.size() - headerLength) / 2); break;
    default: break;
    }
    return file;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool good = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may fail to reach the disk only then.
    return fclose(file) == 0 && good;
}

} // namespace compressedwriter
