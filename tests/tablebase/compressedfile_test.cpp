// Compressed table files: the header checksum, round trips of the three forms through the
// writer and the reader, the block offset checkpoints, the corner cases of the codes and match
// lengths, every fault of the writer, and mutated files that must fail without a stray access.
#include "tablebase/compressedfile.h"

#include "tests/tablebase/compressedwriter.h"
#include "tests/tablebase/tablebasefiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace compressedwriter;
using tablebasefiles::TablebaseTest;

using CompressedFile = TablebaseTest;

TEST(CompressedChecksum, KnownValues) {
    EXPECT_EQ(compressedChecksum(reinterpret_cast<const uint8_t*>("abc"), 3), 0xCADBBEC2u);
    EXPECT_EQ(compressedChecksum(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x20D421B6u);
    EXPECT_EQ(compressedChecksum(nullptr, 0), 0u);
    const uint8_t zero = 0, full = 0xff;
    EXPECT_EQ(compressedChecksum(&zero, 1), 0x2D02EF8Du); // table[0]
    EXPECT_EQ(compressedChecksum(&full, 1), 0u);          // table[255]
}

// The file opened and every block decoded; the first error code, or 0.
struct Decoded {
    int code = 0;
    int32_t blockCount = 0;
    std::vector<int64_t> offsets;
    std::vector<uint8_t> bytes;
};

Decoded decodeFile(const std::string& path) {
    Decoded result;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        result.code = -1;
        return result;
    }
    CompressedFileInfo* info = nullptr;
    result.code = openCompressedTablebase(&info, file);
    if (result.code == 0) {
        result.blockCount = info->blockCount;
        for (int32_t i = 0; i <= info->blockCount; i++)
            result.offsets.push_back(compressedBlockOffset(info, uint32_t(i)));
        DecodeBlock* block = nullptr;
        EXPECT_EQ(allocateDecodeBlock(&block, compressedBlockBytes), 0);
        std::vector<int8_t> output(tablebaseCacheDataBytes);
        for (int32_t i = 0; i < info->blockCount && result.code == 0; i++) {
            result.code = initDecodeBlock(block, compressedBlockBytes, output.data());
            if (result.code == 0) result.code = readCompressedBlock(block, info, file, i);
            if (result.code == 0) result.code = decodeCompressedBlock(block, info, block->expectedSize);
            if (result.code == 0)
                result.bytes.insert(result.bytes.end(), output.begin(), output.begin() + block->expectedSize);
        }
        free(block);
        freeCompressedTablebase(info);
    }
    fclose(file);
    return result;
}

// Forty blocks, the last one short: runs, short periods (distances 1 to 3 overlap what they
// copy), longer repeats, noise, and a solved table.
std::vector<uint8_t> mixedData() {
    std::vector<uint8_t> data;
    std::mt19937 random(17);
    FILE* file = fopen((tablebasefiles::fixtureDirectory("plain") + "/kpk.nbw").c_str(), "rb");
    std::vector<uint8_t> table(81664);
    if (file != nullptr) {
        EXPECT_EQ(fread(table.data(), 1, table.size(), file), table.size());
        fclose(file);
    }
    data.insert(data.end(), table.begin(), table.end());
    for (int period : {1, 2, 3, 5, 12, 100, 1000, 3000})
        for (int i = 0; i < 12000; i++) data.push_back(uint8_t(i % period * 37 + period));
    for (int i = 0; i < 30000; i++) data.push_back(uint8_t(random() % 7 == 0 ? random() : 127));
    for (int i = 0; i < 20000; i++) data.push_back(uint8_t(random()));
    data.resize(40 * 8192 - 1000, 0);
    return data;
}

TEST_F(CompressedFile, RoundTripsAndCheckpoints) {
    std::vector<uint8_t> data = mixedData();
    for (Form form : {Form::stored, Form::literals, Form::matches}) {
        Options options;
        options.form = form;
        std::vector<uint8_t> file = compressTable(data.data(), data.size(), options);
        std::string path = scratch + "/table.emd";
        ASSERT_TRUE(writeFile(path, file));
        Decoded decoded = decodeFile(path);
        ASSERT_EQ(decoded.code, 0) << int(form);
        ASSERT_EQ(decoded.blockCount, 40);
        EXPECT_TRUE(decoded.bytes == data) << int(form);
        EXPECT_EQ(uint64_t(decoded.offsets.back()), file.size()) << "offset N is the end of the last block";
        if (form == Form::stored) {
            uint32_t headerLength =
                uint32_t(file[64]) << 24 | uint32_t(file[65]) << 16 | uint32_t(file[66]) << 8 | file[67];
            for (int32_t i = 0; i < 40; i++) {
                EXPECT_EQ(decoded.offsets[size_t(i)], headerLength + 8192 * int64_t(i)) << i;
            }
        }
        if (form == Form::matches) {
            EXPECT_LT(file.size(), data.size() / 2);
        }
    }
}

TEST_F(CompressedFile, CheckpointsAreTheNearerBlockOf16) {
    std::vector<uint8_t> data = mixedData();
    std::vector<uint8_t> bytes = compressTable(data.data(), data.size(), Options{});
    std::string path = scratch + "/table.emd";
    ASSERT_TRUE(writeFile(path, bytes));
    Decoded decoded = decodeFile(path);
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    CompressedFileInfo* info = nullptr;
    ASSERT_EQ(openCompressedTablebase(&info, file), 0);
    fclose(file);
    // N = 40: checkpoints of blocks 0, 16, 32 and the end; blocks 8..15 back from block 16.
    EXPECT_EQ(info->offsetCheckpoints[1], decoded.offsets[16]);
    EXPECT_EQ(info->offsetCheckpoints[3], decoded.offsets[40]);
    for (int32_t i = 8; i <= 15; i++)
        EXPECT_EQ(info->offsetCheckpoints[1] - info->offsetDeltas[i], decoded.offsets[i]);
    for (int32_t i = 16; i <= 23; i++)
        EXPECT_EQ(info->offsetCheckpoints[1] + info->offsetDeltas[i], decoded.offsets[i]);
    freeCompressedTablebase(info);
}

TEST_F(CompressedFile, AllStoredAndSingleSymbolFiles) {
    // Full blocks, all stored: every size in the packed area is 0.
    std::vector<uint8_t> data(3 * 8192);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7);
    Options stored;
    stored.form = Form::stored;
    std::vector<uint8_t> file = compressTable(data.data(), data.size(), stored);
    // Four sizes of 13 bits, then the distances.
    for (size_t i = 80 + 8 * 3; i < 80 + 8 * 3 + 6; i++) EXPECT_EQ(file[i], 0) << i;
    EXPECT_EQ(file[80 + 8 * 3 + 6] >> 4, 0);
    ASSERT_TRUE(writeFile(scratch + "/stored.emd", file));
    Decoded decoded = decodeFile(scratch + "/stored.emd");
    ASSERT_EQ(decoded.code, 0);
    EXPECT_TRUE(decoded.bytes == data);

    // One symbol: its code has length 1 and is read with no bits at all.
    std::vector<uint8_t> same(20000, 0x55);
    Options literals;
    literals.form = Form::literals;
    ASSERT_TRUE(writeFile(scratch + "/same.emd", compressTable(same.data(), same.size(), literals)));
    decoded = decodeFile(scratch + "/same.emd");
    ASSERT_EQ(decoded.code, 0);
    EXPECT_TRUE(decoded.bytes == same);
    EXPECT_EQ(decoded.offsets[1] - decoded.offsets[0], 1);
}

// Hand-made block: a literal, a match of n = 15 with one extra bit (length 17), a literal, and a
// match of n = 31 with 17 extra bits, cut at the end of the block. Symbols 0..33 are unused, so
// the description starts with a run of 34 zero lengths: the run count f = 32, no extra bits.
TEST_F(CompressedFile, LongMatchCodesAndRunCounts) {
    std::vector<Token> tokens = {{34, 0, 0}, matchToken(0, 17), {35, 0, 0}, matchToken(0, (1u << 17) + 14)};
    ASSERT_EQ(tokens[1].symbol, 256 + 15);
    ASSERT_EQ(tokens[1].extraBits, 1);
    ASSERT_EQ(tokens[3].symbol, 256 + 31);
    ASSERT_EQ(tokens[3].extraBits, 17);
    std::vector<uint8_t> lengths(1024, 0);
    for (const Token& token : tokens) lengths[token.symbol] = 2;
    std::vector<uint32_t> codes = canonicalCodes(lengths);
    FileParts parts;
    for (int32_t slot = 0; slot < 24; slot++) parts.distances[slot] = writerDistances[slot];
    BitWriter block, description;
    writeTokens(&block, tokens, lengths, codes);
    writeCodeLengths(&description, lengths);
    parts.blocks = {block.bytes};
    parts.sizeValues = {uint32_t(block.bytes.size()), 0};
    parts.description = description.bytes;
    ASSERT_TRUE(writeFile(scratch + "/long.emd", assembleFile(parts)));
    Decoded decoded = decodeFile(scratch + "/long.emd");
    ASSERT_EQ(decoded.code, 0);
    std::vector<uint8_t> expected(18, 34);
    expected.resize(8192, 35);
    EXPECT_TRUE(decoded.bytes == expected);
}

// Broken data that no fault of the writer makes: each is an error, never a stray access.
TEST_F(CompressedFile, HandMadeBrokenData) {
    std::vector<uint8_t> lengths(1024, 0);
    lengths[65] = lengths[66] = lengths[256] = lengths[256 + 2] = 2; // 'A', 'B', matches at slots 0
    std::vector<uint32_t> codes = canonicalCodes(lengths);
    BitWriter description;
    writeCodeLengths(&description, lengths);
    auto fileWith = [&](const std::vector<Token>& tokens, int32_t firstDistance, size_t keptBytes,
                        const std::vector<uint8_t>& describedBy) {
        FileParts parts;
        for (int32_t slot = 0; slot < 24; slot++) parts.distances[slot] = writerDistances[slot];
        parts.distances[0] = firstDistance;
        BitWriter block;
        writeTokens(&block, tokens, lengths, codes);
        if (keptBytes > 0) block.bytes.resize(keptBytes);
        parts.blocks = {block.bytes};
        parts.sizeValues = {uint32_t(block.bytes.size()), uint32_t(tokens.size() + 2)};
        parts.description = describedBy;
        return assembleFile(parts);
    };
    std::vector<Token> tokens = {{65, 0, 0}, {66, 0, 0}, matchToken(0, 3)};
    for (int i = 0; i < 4000; i++) tokens.push_back({uint16_t(65 + i % 2), 0, 0});
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool opens;
    } cases[] = {
        {"sound", fileWith(tokens, 1, 0, description.bytes), true},
        {"small-form width 0", fileWith(tokens, 1, 0, {0x00, 0x00}), false},
        {"distance 0", fileWith(tokens, 0, 0, description.bytes), true},
        {"match before the block", fileWith({{65, 0, 0}, matchToken(0, 3)}, 2, 0, description.bytes), true},
        {"codes past the input", fileWith(tokens, 1, 40, description.bytes), true},
        {"description past the tables", fileWith(tokens, 1, 0, {0x0a, 0x00}), false}, // width 5, no values
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(scratch + "/broken.emd", c.file));
        Decoded decoded = decodeFile(scratch + "/broken.emd");
        EXPECT_EQ(decoded.blockCount > 0, c.opens) << c.what;
        EXPECT_EQ(decoded.code == 0, std::string(c.what) == "sound") << c.what;
        if (!c.opens) {
            EXPECT_EQ(decoded.code & 0xff, compressedBrokenData) << c.what;
        }
    }
}

TEST_F(CompressedFile, FaultsGiveTheirErrors) {
    std::vector<uint8_t> data = mixedData();
    data.resize(10 * 8192);
    struct Case {
        Fault fault;
        int openKind;    // the kind of the opening error, 0 when it opens
        bool blockFails; // then some block fails to read or decode
    } cases[] = {
        {Fault::none, 0, false},
        {Fault::wrongTag, compressedBrokenData, false},
        {Fault::shortHeader, compressedBrokenData, false},
        {Fault::distanceCount23, compressedBrokenData, false},
        {Fault::changedTableByte, compressedBrokenData, false},
        {Fault::truncatedTables, compressedReadError, false}, // a short read of the tables
        {Fault::incompleteCode, compressedBrokenData, false},
        {Fault::oversubscribedCode, compressedBrokenData, false},
        {Fault::truncatedBlocks, 0, true},
        {Fault::overrunningSizes, 0, true},
        {Fault::matchBeforeStart, 0, true},
    };
    for (const Case& c : cases) {
        Options options;
        options.fault = c.fault;
        std::vector<uint8_t> file = compressTable(data.data(), data.size(), options);
        ASSERT_TRUE(writeFile(scratch + "/fault.emd", file));
        Decoded decoded = decodeFile(scratch + "/fault.emd");
        if (c.openKind != 0) {
            EXPECT_EQ(decoded.code & 0xff, c.openKind) << int(c.fault);
            EXPECT_EQ(decoded.blockCount, 0);
        } else {
            EXPECT_EQ(decoded.blockCount, 10) << int(c.fault);
            EXPECT_EQ(decoded.code != 0, c.blockFails) << int(c.fault);
        }
    }
    // A file shorter than its header: a read error.
    std::vector<uint8_t> file = compressTable(data.data(), data.size(), Options{});
    file.resize(60);
    ASSERT_TRUE(writeFile(scratch + "/short.emd", file));
    EXPECT_EQ(decodeFile(scratch + "/short.emd").code & 0xff, compressedReadError);
}

// Random changes in the tables (with the checksum made good again) and in the blocks: whatever
// the reader makes of them, it stays inside its buffers (the sanitizer build checks that).
TEST_F(CompressedFile, MutatedFilesStayInBounds) {
    std::vector<uint8_t> data = mixedData();
    data.resize(6 * 8192);
    std::vector<uint8_t> good = compressTable(data.data(), data.size(), Options{});
    size_t headerLength = size_t(good[64]) << 24 | size_t(good[65]) << 16 | size_t(good[66]) << 8 | good[67];
    std::mt19937 random(5);
    int opened = 0;
    for (int round = 0; round < 400; round++) {
        std::vector<uint8_t> file = good;
        bool inTables = round % 2 == 0;
        for (int change = 0; change < 1 + round % 4; change++) {
            size_t at = inTables ? 80 + 8 * 6 + random() % (headerLength - 84 - 8 * 6)
                                 : headerLength + random() % (file.size() - headerLength);
            file[at] = uint8_t(random());
        }
        if (inTables) {
            uint32_t checksum = compressedChecksum(file.data(), headerLength - 4);
            for (int i = 0; i < 4; i++)
                file[headerLength - 4 + size_t(i)] = uint8_t(checksum >> (24 - 8 * i));
        }
        ASSERT_TRUE(writeFile(scratch + "/mutated.emd", file));
        Decoded decoded = decodeFile(scratch + "/mutated.emd");
        opened += decoded.blockCount > 0;
    }
    EXPECT_GT(opened, 0);
}

TEST(DecodeBlockArguments, ErrorCodes) {
    EXPECT_EQ(allocateDecodeBlock(nullptr, 8192), 204551);
    DecodeBlock* block = nullptr;
    EXPECT_EQ(allocateDecodeBlock(&block, 0), 206087);
    EXPECT_EQ(block, nullptr);
    ASSERT_EQ(allocateDecodeBlock(&block, 8192), 0);
    block->tag = 0;
    CompressedFileInfo info{};
    info.blockCount = 1;
    EXPECT_EQ(readCompressedBlock(block, &info, stdin, 0) & 0xff, compressedBadArgument) << "untagged";
    int8_t output[tablebaseCacheDataBytes];
    ASSERT_EQ(initDecodeBlock(block, 8192, output), 0);
    EXPECT_EQ(readCompressedBlock(block, &info, stdin, 1) & 0xff, compressedBadArgument) << "block N";
    free(block);
}

} // namespace
