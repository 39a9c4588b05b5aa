// Move words and the text forms of squares, moves, boards, scores and times.
#include "board/move.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "board/fen.h"
#include "board/textforms.h"
#include "tests/board/legalperft.h"

// Pins the bit layout of move words first, then the strings made from squares, moves, boards,
// scores and times. The from-square fills bits 0 to 5, the to-square bits 6 to 11, the promotion
// code bits 12 to 15 and a signed value the upper half, so 12 + 28 * 64 gives 1804. Sorting and
// comparing rest on that split: the value orders a list, while the low 16 bits say which move it
// is.
TEST(MoveWords, PackAndTakeApart) {
    EXPECT_EQ(packMove(12, 28, 0), 1804u);
    EXPECT_EQ(packMove(52, 60, 14), 61236u);
    EXPECT_EQ(moveFrom(61236), 52);
    EXPECT_EQ(moveTo(61236), 60);
    EXPECT_EQ(movePromotion(61236), 14);
    EXPECT_EQ(moveFrom(noMove), 0);
    EXPECT_EQ(moveTo(noMove), 25);
    EXPECT_EQ(movePromotion(noMove), 0);
    EXPECT_EQ(packFromTo(12, 28), 1804u);
    EXPECT_EQ(packMoveWithValue(12, 28, 0, -3), 0xfffd0000u | 1804u);

    uint32_t move = 61236;
    setMoveValue(&move, -24000);
    // 65536 - 24000 = 41536, which is 0xA240. The low half must survive the write, and the value
    // reads as negative only after the cast to int16_t.
    EXPECT_EQ(move >> 16, 0xA240u);
    EXPECT_EQ(move & 0xffff, 61236u);
    EXPECT_EQ(static_cast<int16_t>(moveValue(move)), -24000);
    EXPECT_TRUE(sameMove(packMoveWithValue(12, 28, 0, 5), packMoveWithValue(12, 28, 0, -3)));
    EXPECT_FALSE(sameMove(packMove(52, 60, 14), packMove(52, 60, 8)));
    EXPECT_EQ(opponent(0), 1);

    uint32_t list[4] = {packMoveWithValue(1, 2, 0, -24000), packMoveWithValue(1, 3, 0, 29),
                        packMoveWithValue(1, 4, 0, 4000), packMoveWithValue(1, 5, 0, -1)};
    // The order falls by signed value; compared as unsigned, -1 (0xffff) would come ahead of 4000.
    qsort(list, 4, sizeof list[0], compareMoveValues);
    int values[4];
    for (int i = 0; i < 4; i++) values[i] = static_cast<int16_t>(moveValue(list[i]));
    EXPECT_EQ(values[0], 4000);
    EXPECT_EQ(values[1], 29);
    EXPECT_EQ(values[2], -1);
    EXPECT_EQ(values[3], -24000);
}

TEST(TextForms, SquaresMovesBoardsScoresTimes) {
    prepareBoardTables();
    char text[boardTextSize];
    squareToText(0, text);
    EXPECT_STREQ(text, "a1");
    squareToText(63, text);
    EXPECT_STREQ(text, "h8");
    moveToLongText(1804, text);
    EXPECT_STREQ(text, "e2-e4");
    moveToLongText(packMove(52, 60, 8), text);
    EXPECT_STREQ(text, "e7-e8=N");

    BoardPosition position = {};
    ASSERT_EQ(parseFen(startPositionFen, &position), 0);
    boardToText(&position, text);
    EXPECT_STREQ(
        text,
        "rnbqkbnr\npppppppp\n********\n********\n********\n********\nPPPPPPPP\nRNBQKBNR\nWhite to move");

    struct Score {
        int score;
        const char* text;
    } scores[] = {{0, "0.00"},     {125, "1.25"}, {-30, "-0.30"},  {29500, "295.00"},
                  {29501, "#250"}, {29999, "#1"}, {-29998, "-#1"}, {-29501, "-#249"}};
    // Above 29500 the text gives moves to mate, worked out from the distance to 30000: for 29501
    // that is 499, which rounds up to #250, while on the negative side 499 rounds down to -#249.
    for (const Score& s : scores) {
        scoreToText(s.score, text);
        EXPECT_STREQ(text, s.text) << s.score;
    }
    struct Time {
        long seconds;
        const char* text;
    } times[] = {{59, "00:00:59"}, {3600, "01:00:00"}, {3661, "01:01:01"}};
    for (const Time& t : times) {
        timeToText(t.seconds, text);
        EXPECT_STREQ(text, t.text) << t.seconds;
    }
}
