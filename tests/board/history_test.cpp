// History and killer tables: the index with its piece blocks and material classes, the killer
// slots, and the halving rules that keep the 16-bit counters in range.
#include "board/history.h"

#include <gtest/gtest.h>

#include "tests/board/movetesting.h"

namespace {

TEST(History, PieceBlocks) {
    prepareMoveTables();
    // White king, queen, rook, bishop, knight, pawn in blocks 0..5, the black pieces in 6..11.
    const int32_t expected[16] = {0,     0,     0,     0,     0,     24576, 8192, 32768,
                                  16384, 40960, 12288, 36864, 20480, 45056, 4096, 28672};
    for (int code = 0; code < 16; code++) EXPECT_EQ(historyPieceIndex[code], expected[code]) << code;
}

TEST(History, IndexByPieceTargetAndMaterial) {
    struct Case {
        const char* fen;
        const char* move;
        int index;
    };
    const Case cases[] = {
        // The worked example: a white knight to square 20, four non-pawn pieces on both sides.
        {"r2qk2r/8/8/8/8/8/8/R2QKN2 w - - 0 1", "f1e3", 16384 + 20 + 3 * 64 + 3 * 512},
        // A fifth white piece moves White to class 4.
        {"r2qk2r/8/8/8/8/8/8/R1NQK2R w - - 0 1", "c1e2", 16384 + 12 + 4 * 64 + 3 * 512},
        {"r2qk2r/8/8/8/8/8/8/R2QK2R w - - 0 1", "d1d2", 4096 + 11 + 3 * 64 + 3 * 512},
        // Kings alone: class 0; a black pawn in block 11.
        {"4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", "e7e5", 45056 + 36},
        // Nine non-pawn pieces (a promoted queen) still give class 7.
        {"4k3/8/8/8/8/3Q4/8/RNBQKBNR w - - 0 1", "d3d4", 4096 + 27 + 7 * 64},
    };
    for (const Case& entry : cases) {
        MoveTestBoard board;
        ASSERT_TRUE(setUpBoard(&board, entry.fen)) << entry.fen;
        EXPECT_EQ(historyIndex(moveFromText(entry.move), &board.context.position), entry.index) << entry.fen;
    }
    // The largest index stays inside the table.
    EXPECT_EQ(historyPieceIndex[blackPawn] + 63 + 7 * 64 + 7 * 512, historyTableSize - 1);
}

TEST(History, KillerSlots) {
    const int32_t a = 0x80000 | 1804, b = 0xA0000 | 2000, c = 0xC0000 | 1804, d = 0x80000 | 2100;
    struct Case {
        int32_t before[2];
        int32_t entry;
        int32_t after[2];
    };
    const Case cases[] = {
        {{a, b}, a, {a, b}}, // a repeat of killer 0 changes nothing
        {{a, b}, d, {d, a}}, // a new entry pushes killer 0 down, the old killer 1 is lost
        {{a, b}, b, {b, a}}, // killer 1 coming again becomes killer 0
        {{a, b}, c, {c, a}}, // the same move by another piece is another killer
    };
    for (const Case& entry : cases) {
        int32_t killers[4] = {entry.before[0], entry.before[1], 7, 9};
        updateKillers(killers, entry.entry);
        EXPECT_EQ(killers[0], entry.after[0]);
        EXPECT_EQ(killers[1], entry.after[1]);
        EXPECT_EQ(killers[2], 7); // the copies of two plies up are not touched
        EXPECT_EQ(killers[3], 9);
    }
    MoveTestBoard board;
    ASSERT_TRUE(setUpBoard(&board, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    EXPECT_EQ(killerEntry(moveFromText("g1f3"), &board.context.position), (whiteKnight << 16) | 1350);
}

TEST(History, ResetsAndHalving) {
    static uint16_t values[historyTableSize], tried[historyTableSize], succeeded[historyTableSize];
    SearchContext context;
    context.historyValues = values;
    context.historyTried = tried;
    context.historySucceeded = succeeded;

    clearHistoryValues(&context);
    resetHistoryCounts(&context);
    for (int k = 0; k < historyTableSize; k += 4099) {
        EXPECT_EQ(values[k], 0);
        EXPECT_EQ(tried[k], 1);
        EXPECT_EQ(succeeded[k], 1);
    }

    struct Case {
        uint16_t start;
        int amount;
        uint16_t after;     // the raised entry afterwards
        uint16_t neighbour; // an entry that held 7
    };
    const Case valueCases[] = {
        {16380, 5, 8193, 4},  // 16385 is beyond the limit: the whole table halves, rounding up
        {16380, 4, 16384, 7}, // exactly the limit stays
        {0, 1, 1, 7},
    };
    for (const Case& entry : valueCases) {
        clearHistoryValues(&context);
        values[100] = entry.start;
        values[101] = 7;
        raiseHistoryValue(&context, 100, entry.amount);
        EXPECT_EQ(values[100], entry.after) << entry.start << " + " << entry.amount;
        EXPECT_EQ(values[101], entry.neighbour);
    }

    // A tried counter reaching the limit halves both count tables at once.
    resetHistoryCounts(&context);
    tried[5] = 16383;
    succeeded[5] = 301;
    raiseHistoryTried(&context, 5);
    EXPECT_EQ(tried[5], 8192);
    EXPECT_EQ(succeeded[5], 151);
    EXPECT_EQ(tried[6], 1); // halving never takes a counter to 0
    tried[5] = 16382;
    raiseHistoryTried(&context, 5);
    EXPECT_EQ(tried[5], 16383);
    EXPECT_EQ(succeeded[5], 151);

    halveHistoryValues(&context);
    EXPECT_EQ(values[100], 1);
}

} // namespace
