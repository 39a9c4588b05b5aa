// The tablebase block cache: entry counts, least-recently-used eviction, the addressing of
// two-byte and split tables, short and vanished files, and a cache of no size.
#include "tablebase/blockcache.h"

#include "tests/tablebase/tablebasefiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tablebasefiles::BorrowedDescriptor;
using tablebasefiles::makeSparseFile;
using tablebasefiles::patchFile;
using tablebasefiles::TablebaseTest;

using BlockCache = TablebaseTest;

TEST_F(BlockCache, EntryCounts) {
    struct Case {
        int megabytes;
        uint32_t entries;
    } cases[] = {{4, 506}, {1, 126}, {64, 8101}};
    for (const Case& c : cases) {
        EXPECT_EQ(setTablebaseCacheSize(c.megabytes), 0);
        EXPECT_EQ(cacheEntryCount, c.entries) << c.megabytes;
    }
    EXPECT_FALSE(installTablebaseCache(cacheEntries, 55));
    EXPECT_EQ(cacheEntryCount, 0u);
}

// Block starts of a sparse kppkp side: zero until patched, so a hit shows the old byte and a
// miss the new one.
TEST_F(BlockCache, LeastRecentlyUsedBlockLeavesFirst) {
    std::string path = scratch + "/kppkp.nbw";
    ASSERT_TRUE(makeSparseFile(path, 84219361));
    ASSERT_EQ(initTablebases(scratch.c_str()), 0);
    ASSERT_EQ(cacheEntryCount, 506u);
    auto read = [](uint32_t block) { return readCachedTablebaseByte(36, 0, block, 0); };
    auto patchBlockStarts = [&](uint8_t value) {
        for (uint32_t block = 0; block <= 506; block++)
            ASSERT_TRUE(patchFile(path, uint64_t(block) * 8192, {value}));
    };

    for (uint32_t block = 0; block <= 506; block++) ASSERT_EQ(read(block), 0);
    patchBlockStarts(1);
    EXPECT_EQ(read(2), 0) << "still cached";
    EXPECT_EQ(read(0), 1) << "the block read first was evicted";
    EXPECT_EQ(read(1), 1) << "reading block 0 evicted the next oldest";

    resetTablebaseCache();
    for (uint32_t block = 0; block <= 505; block++) ASSERT_EQ(read(block), 1);
    EXPECT_EQ(read(0), 1); // a hit: block 0 is the most recent now
    EXPECT_EQ(read(506), 1);
    patchBlockStarts(2);
    EXPECT_EQ(read(0), 1) << "kept by the read in between";
    EXPECT_EQ(read(1), 2) << "the next oldest went instead";
}

TEST_F(BlockCache, TwoByteAndSplitAddressing) {
    const uint64_t twoBytePart = uint64_t(1) << 30, oneBytePart = uint64_t(1) << 31;
    BorrowedDescriptor twoBytes(186, twoBytePart + 10, 0);
    BorrowedDescriptor oneByte(187, oneBytePart + 10, 0);
    std::string twoStem = scratch + "/" + tablebaseDescriptors[186].name;
    std::string oneStem = scratch + "/" + tablebaseDescriptors[187].name;
    ASSERT_TRUE(makeSparseFile(twoStem + ".0.nbw", oneBytePart));
    ASSERT_TRUE(makeSparseFile(twoStem + ".1.nbw", 20));
    ASSERT_TRUE(makeSparseFile(oneStem + ".0.nbw", oneBytePart));
    ASSERT_TRUE(makeSparseFile(oneStem + ".1.nbw", 10));
    // Two-byte values low byte first; index 4097 is block 1 at bytes 2 and 3.
    ASSERT_TRUE(patchFile(twoStem + ".0.nbw", 8194, {0x34, 0x12}));
    ASSERT_TRUE(patchFile(twoStem + ".0.nbw", oneBytePart - 2, {0xfe, 0xff}));
    ASSERT_TRUE(patchFile(twoStem + ".1.nbw", 0, {0x01, 0x80}));
    ASSERT_TRUE(patchFile(oneStem + ".0.nbw", oneBytePart - 1, {5}));
    ASSERT_TRUE(patchFile(oneStem + ".1.nbw", 0, {0xfb}));
    ASSERT_EQ(initTablebases(scratch.c_str()), 0);
    struct Case {
        int id;
        uint64_t index;
        int raw;
    } cases[] = {
        {186, 4097, 0x1234},
        {186, 4096, 0},
        {186, twoBytePart - 1, -2},        // the high byte is signed
        {186, twoBytePart, -32767},        // part 1, block 0
        {186, twoBytePart + 9, 0},         // the short last block of part 1
        {186, twoBytePart + 10, 32767},    // beyond the length: nothing is read
        {187, oneBytePart - 1, 5 + 32640}, // the last byte of part 0
        {187, oneBytePart, -5 - 32640},    // part 1, block 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(readTablebaseValue(c.id, 0, c.index), c.raw) << c.id << " " << c.index;
}

TEST_F(BlockCache, ShortAndVanishedFiles) {
    // A part shorter than its full size: its last block is a failed read, not stale bytes.
    BorrowedDescriptor oneByte(187, (uint64_t(1) << 31) + 10, 0);
    std::string stem = scratch + "/" + tablebaseDescriptors[187].name;
    ASSERT_TRUE(makeSparseFile(stem + ".0.nbw", (uint64_t(1) << 31) - 100));
    ASSERT_TRUE(makeSparseFile(stem + ".1.nbw", 10));
    ASSERT_TRUE(tablebasefiles::copyFile(tablebasefiles::fixtureDirectory("plain") + "/kqk.nbw",
                                         scratch + "/kqk.nbw"));
    ASSERT_EQ(initTablebases(scratch.c_str()), 0);
    EXPECT_EQ(readTablebaseValue(187, 0, 5), 0);
    EXPECT_EQ(readTablebaseValue(187, 0, (uint64_t(1) << 31) - 1), 32767);
    EXPECT_EQ(tablebaseDescriptors[187].fileName[0][0], nullptr) << "a failed read drops the part";
    EXPECT_NE(tablebaseDescriptors[187].fileName[0][1], nullptr);

    // The last block of kqk.nbw holds 25629 - 3 * 8192 bytes: no error.
    EXPECT_NE(readTablebaseValue(5, 0, 25628), 32767);
    // Removed after registration: the first read after the files were closed fails, and the part
    // is gone from then on.
    ASSERT_EQ(remove((scratch + "/kqk.nbw").c_str()), 0);
    EXPECT_NE(tablebasefiles::probeFen("8/8/8/3k4/8/8/1Q6/K7 w - - 0 1"), noTablebaseValue) << "cached";
    ASSERT_EQ(setTablebaseCacheSize(4), 0);
    EXPECT_EQ(tablebasefiles::probeFen("8/8/8/3k4/8/8/1Q6/K7 w - - 0 1"), noTablebaseValue);
    EXPECT_FALSE(isTableRegistered(5, 0));
}

TEST_F(BlockCache, NoSizeNoValues) {
    ASSERT_TRUE(tablebasefiles::copyFile(tablebasefiles::fixtureDirectory("plain") + "/kqk.nbw",
                                         scratch + "/kqk.nbw"));
    ASSERT_EQ(initTablebases(scratch.c_str()), 0);
    EXPECT_NE(tablebasefiles::probeFen("8/8/8/3k4/8/8/1Q6/K7 w - - 0 1"), noTablebaseValue);
    EXPECT_EQ(setTablebaseCacheSize(0), -2);
    EXPECT_EQ(cacheEntryCount, 0u);
    EXPECT_EQ(tablebasefiles::probeFen("8/8/8/3k4/8/8/1Q6/K7 w - - 0 1"), noTablebaseValue);
    // A registration brings the 4 MB cache back, whatever was set before.
    ASSERT_EQ(initTablebases(scratch.c_str()), 0);
    EXPECT_EQ(cacheEntryCount, 506u);
}

} // namespace
