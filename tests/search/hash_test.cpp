// Transposition table: the bucket and replacement rules, the same-position rules, the date,
// mate scores across plies, torn entries, the sizes and the refusal of impossible sizes.
#include "search/hash.h"

#include <gtest/gtest.h>

#include "board/move.h"

namespace {

// A table of 2^4 bucket starts of its own, so that keys of one bucket are easy to make.
class SmallTable : public ::testing::Test {
  protected:
    void SetUp() override {
        resetTranspositionTable(&table);
        ASSERT_EQ(allocateTranspositionTable(&table, 4), 0);
        clearTranspositionTable(&table);
    }
    void TearDown() override { ::operator delete (table.entries, std::align_val_t{64}); }

    // Keys of bucket 5 that differ above the mask.
    static uint64_t keyInBucket(int n) { return 5 + (static_cast<uint64_t>(n + 1) << 20); }
    uint64_t slotData(int slot) { return table.entries[5 + slot].data.load(); }
    uint64_t slotKey(int slot) { return table.entries[5 + slot].check.load() ^ slotData(slot); }
    void setDate(int date) { table.date.store(static_cast<uint8_t>(date)); }

    TranspositionTable table;
};

TEST_F(SmallTable, FreshTableMissesAndFirstStoreGoesToSlotZero) {
    uint64_t data;
    EXPECT_FALSE(probeTranspositionTable(&table, keyInBucket(0), &data));
    // The empty entry's own data word would match key emptyEntryData only, and cannot cut.
    EXPECT_EQ(table.entries[0].data.load(), emptyEntryData);
    storeTranspositionEntry(&table, keyInBucket(0), 17, 3, packMove(12, 28, 0), boundExact);
    EXPECT_EQ(slotKey(0), keyInBucket(0));
    EXPECT_EQ(table.newEntryCount.load(), 1u);
    ASSERT_TRUE(probeTranspositionTable(&table, keyInBucket(0), &data));
    EXPECT_EQ(entryValue(data), 17);
    EXPECT_EQ(entryDepth(data), 3);
    EXPECT_EQ(entryMoveDepth(data), 3);
    EXPECT_EQ(entryMove(data), packMove(12, 28, 0));
    EXPECT_EQ(entryBound(data), boundExact);
}

TEST_F(SmallTable, FirstSearchAfterClearAlwaysReplacesSlotZero) {
    for (int n = 0; n < 4; n++) {
        storeTranspositionEntry(&table, keyInBucket(n), n, 2 + n, noMove, boundLower);
        EXPECT_EQ(slotKey(0), keyInBucket(n)) << n;
        EXPECT_EQ(entryMoveDepth(slotData(0)), -128); // no move stored
    }
    for (int slot = 1; slot < 4; slot++) EXPECT_EQ(slotData(slot), emptyEntryData);
    EXPECT_EQ(table.newEntryCount.load(), 1u); // later stores hit a slot of this search
}

TEST_F(SmallTable, OldestAndShallowestSlotIsReplaced) {
    // Score of a slot: 256 per date step of age, less its depth (an empty slot's depth is 128).
    struct Case {
        int dates[4], depths[4]; // date -1: the slot was never written
        int victim;
        bool counted;
    } cases[] = {
        {{2, 2, 1, 2}, {4, 2, 3, 7}, 2, true},  // one step older: 256 - 3
        {{2, 2, 2, 2}, {4, 2, 3, 7}, 0, false}, // all current: nothing scores above 0
        {{2, -1, 1, 2}, {4, 0, 3, 7}, 1, true}, // never written, two steps: 512 - 128
        {{1, 1, 1, 1}, {4, 2, 3, 7}, 1, true},  // same age: the shallowest
        {{2, 1, 0, 1}, {1, 9, 1, 5}, 2, true},  // the oldest before the shallower
        {{0, 2, 2, 2}, {20, 1, 1, 1}, 0, true}, // slot 0 wins when it scores highest
    };
    for (const Case& c : cases) {
        clearTranspositionTable(&table);
        setDate(2);
        for (int slot = 0; slot < 4; slot++) {
            if (c.dates[slot] < 0) continue;
            const uint64_t data =
                packTableEntry(slot, c.depths[slot], c.depths[slot], noMove, c.dates[slot], boundLower);
            table.entries[5 + slot].check.store(keyInBucket(slot) ^ data);
            table.entries[5 + slot].data.store(data);
        }
        storeTranspositionEntry(&table, keyInBucket(9), 77, 6, noMove, boundExact);
        SCOPED_TRACE(testing::Message() << "expected victim " << c.victim);
        EXPECT_EQ(slotKey(c.victim), keyInBucket(9));
        EXPECT_EQ(entryDate(slotData(c.victim)), 2);
        EXPECT_EQ(table.newEntryCount.load(), c.counted ? 1u : 0u);
    }
}

TEST_F(SmallTable, SamePositionKeepsDeeperEntryOfTheSameUse) {
    const uint64_t key = keyInBucket(0);
    const uint32_t move = packMove(1, 18, 0);
    struct Case {
        int oldValue, oldBound, newValue, newDepth, newBound;
        bool kept;
    } cases[] = {
        {10, boundExact, 50, 3, boundExact, true},  // shallower exact: old one is as useful
        {10, boundExact, 50, 3, boundLower, false}, // bounds differ
        {10, boundExact, 50, 5, boundExact, false}, // not shallower
        {10, boundUpper, 20, 3, boundUpper, true},  // a higher upper bound says less
        {10, boundUpper, 5, 3, boundUpper, false},
        {10, boundLower, 5, 3, boundLower, true}, // a lower lower bound says less
        {10, boundLower, 20, 3, boundLower, false},
    };
    for (const Case& c : cases) {
        clearTranspositionTable(&table);
        storeTranspositionEntry(&table, key, c.oldValue, 5, move, c.oldBound);
        const uint64_t before = slotData(0);
        storeTranspositionEntry(&table, key, c.newValue, c.newDepth, noMove, c.newBound);
        SCOPED_TRACE(testing::Message() << c.oldValue << "/" << c.oldBound << " then " << c.newValue << "/"
                                        << c.newDepth << "/" << c.newBound);
        if (c.kept) {
            EXPECT_EQ(slotData(0), before);
        } else {
            EXPECT_EQ(entryValue(slotData(0)), c.newValue);
            EXPECT_EQ(entryDepth(slotData(0)), c.newDepth);
            // A store without a move keeps the old move and the depth it came with.
            EXPECT_EQ(entryMove(slotData(0)), move);
            EXPECT_EQ(entryMoveDepth(slotData(0)), 5);
        }
        EXPECT_EQ(slotData(1), emptyEntryData);
    }
}

TEST_F(SmallTable, ProbeRefreshesTheDateWithoutCounting) {
    storeTranspositionEntry(&table, keyInBucket(0), -40, 4, packMove(6, 21, 0), boundUpper);
    setDate(3);
    table.newEntryCount.store(0);
    uint64_t data;
    ASSERT_TRUE(probeTranspositionTable(&table, keyInBucket(0), &data));
    EXPECT_EQ(entryDate(data), 3);
    EXPECT_EQ(entryDate(slotData(0)), 3);
    EXPECT_EQ(entryValue(slotData(0)), -40);
    EXPECT_EQ(entryMove(slotData(0)), packMove(6, 21, 0));
    EXPECT_EQ(table.newEntryCount.load(), 0u);
    ASSERT_TRUE(probeTranspositionTable(&table, keyInBucket(0), &data)); // still found under the new check
}

TEST_F(SmallTable, TornEntryReadsAsMiss) {
    storeTranspositionEntry(&table, keyInBucket(0), 1, 1, noMove, boundExact);
    const uint64_t check = table.entries[5].check.load();
    storeTranspositionEntry(&table, keyInBucket(0), 2, 6, noMove, boundExact);
    table.entries[5].check.store(check); // the check word of one write with the data of another
    uint64_t data;
    EXPECT_FALSE(probeTranspositionTable(&table, keyInBucket(0), &data));
}

TEST_F(SmallTable, MateScoresMoveWithThePly) {
    // A mate found 3 plies below a node at ply 7 (root view 29990) is stored as mate in 3 from
    // the node; read back at ply 11 the same node is 4 plies further from the root.
    storeTranspositionEntry(&table, keyInBucket(0), mateScoreToTable(29990, 7), 6, noMove, boundExact);
    uint64_t data;
    ASSERT_TRUE(probeTranspositionTable(&table, keyInBucket(0), &data));
    EXPECT_EQ(entryValue(data), 29997);
    EXPECT_EQ(mateScoreFromTable(entryValue(data), 11), 29986);
    storeTranspositionEntry(&table, keyInBucket(1), mateScoreToTable(-29992, 8), 6, noMove, boundExact);
    ASSERT_TRUE(probeTranspositionTable(&table, keyInBucket(1), &data));
    EXPECT_EQ(mateScoreFromTable(entryValue(data), 2), -29998);
}

TEST(TranspositionTable, MateScoreConversions) {
    struct Case {
        int value, ply, toTable, fromTable;
    } cases[] = {
        {29990, 7, 29997, 29983},    {29899, 7, 29899, 29899},    {29900, 3, 29903, 29897},
        {-29900, 3, -29903, -29897}, {-29995, 5, -30000, -29990}, {0, 9, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mateScoreToTable(c.value, c.ply), c.toTable) << c.value << " at " << c.ply;
        EXPECT_EQ(mateScoreFromTable(c.value, c.ply), c.fromTable) << c.value << " at " << c.ply;
    }
}

TEST(TranspositionTable, PackedEntryFields) {
    const uint64_t data = packTableEntry(-29950, -3, 100, packMove(63, 0, 14) | 0xabcd0000u, 15, boundLower);
    EXPECT_EQ(entryValue(data), -29950);
    EXPECT_EQ(entryDepth(data), -3);
    EXPECT_EQ(entryMoveDepth(data), 100);
    EXPECT_EQ(entryMove(data), packMove(63, 0, 14));
    EXPECT_EQ(entryDate(data), 15);
    EXPECT_EQ(entryBound(data), boundLower);
    EXPECT_EQ(packTableEntry(30000, -128, -128, noMove, 0, boundUpper), emptyEntryData);
}

TEST(TranspositionTable, DateWrapsAfterSixteenAdvances) {
    TranspositionTable table;
    table.date.store(13);
    for (int i = 0; i < 16; i++) advanceTableDate(&table);
    EXPECT_EQ(table.date.load(), 13);
    advanceTableDate(&table);
    advanceTableDate(&table);
    advanceTableDate(&table);
    EXPECT_EQ(table.date.load(), 0);
}

TEST(TranspositionTable, SizeFromMegabytes) {
    struct Case {
        uint32_t megabytes;
        int bits;
    } cases[] = {{0, 0},   {1, 16},  {3, 17},    {4, 18},         {8, 19},
                 {16, 20}, {17, 20}, {4096, 28}, {0x7fffffff, 46}};
    for (const Case& c : cases) EXPECT_EQ(hashBitsForMegabytes(c.megabytes), c.bits) << c.megabytes;
    EXPECT_EQ(transpositionTableBytes(19), ((uint64_t{1} << 19) + 3) * 16);
    EXPECT_EQ(transpositionTableBytes(60), transpositionTableBytes(56));
    EXPECT_FALSE(isAddressableTableSize(transpositionTableBytes(56)));
    EXPECT_TRUE(isAddressableTableSize(transpositionTableBytes(24)));
    // A 4096 MB table does not fit into a 32-bit address space.
    EXPECT_EQ(isAddressableTableSize(transpositionTableBytes(28)), sizeof(void*) == 8);
}

TEST(TranspositionTable, SetHashSizeAndRefusedSize) {
    ASSERT_EQ(setHashSize(8), 0);
    EXPECT_EQ(transpositionTable.entryCount, (uint64_t{1} << 19) + 3);
    // A table of 2 MB or more starts on a 2 MB boundary, where the system can map large pages.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(transpositionTable.entries) % (uintptr_t{1} << 21), 0u);
    EXPECT_EQ(transpositionTable.mask, (uint64_t{1} << 19) - 1);
    storeTranspositionEntry(&transpositionTable, 0x1234567, 5, 5, noMove, boundExact);
    TranspositionEntry* entries = transpositionTable.entries;
    // Far beyond any address space: refused, and the old table stays with its entries.
    EXPECT_EQ(allocateTranspositionTable(&transpositionTable, 56), -1);
    EXPECT_EQ(transpositionTable.entries, entries);
    EXPECT_EQ(transpositionTable.bits, 19);
    uint64_t data;
    EXPECT_TRUE(probeTranspositionTable(&transpositionTable, 0x1234567, &data));
    EXPECT_EQ(setHashSize(0x7fffffff), -1);
    EXPECT_EQ(transpositionTable.entries, entries);
    ASSERT_EQ(setHashSize(4), 0);
    EXPECT_EQ(transpositionTable.entryCount, (uint64_t{1} << 18) + 3);
    EXPECT_FALSE(probeTranspositionTable(&transpositionTable, 0x1234567, &data));
    // Down to a table below 2 MB and back: each old block is freed with its own alignment.
    ASSERT_EQ(setHashSize(1), 0);
    EXPECT_EQ(transpositionTable.entryCount, (uint64_t{1} << 16) + 3);
    ASSERT_EQ(setHashSize(4), 0);
}

} // namespace
