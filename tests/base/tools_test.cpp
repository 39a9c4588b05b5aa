// String helpers, the string buffer and the clocks.
#include "base/tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

// Checks the text helpers on small literals whose results can be counted by hand, then the growing
// string buffer and the two clocks. The tests share no state, and those that receive allocated
// memory free it themselves.
TEST(Tools, FindWholeWords) {
    struct Case {
        const char* text;
        const char* word;
        int position; // -1: not found
    } cases[] = {
        {"position startpos moves e2e4", "moves", 18},
        {"position startpos", "moves", -1},
        {"moves", "moves", 0},
        {"go ponderhit", "ponder", -1},
        {"go wtime 10 ponder", "ponder", 12},
        {"setoption name x Value 3", "value", -1},
        {"xmoves moves", "moves", 7},
        {"go\tdepth\t5", "depth", 3},
    };
    for (const Case& c : cases) {
        const char* found = findWord(c.text, c.word);
        EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found - c.text), c.position) << c.text;
    }
}

TEST(Tools, TrimCopyAndWrap) {
    char text[64] = "   abcd efgh\n  ";
    trimWhitespace(text);
    EXPECT_STREQ(text, "abcd efgh");
    char blank[] = " ";
    trimWhitespace(blank);
    EXPECT_STREQ(blank, "");
    char empty[] = "";
    trimWhitespace(empty);
    EXPECT_STREQ(empty, "");

    // The delimiter itself is not copied; when it does not occur, the whole text is.
    char* copy = copyUntilDelimiter("123456", "6");
    EXPECT_STREQ(copy, "12345");
    free(copy);
    copy = copyUntilDelimiter("123456", " ");
    EXPECT_STREQ(copy, "123456");
    free(copy);

    // The only space becomes the break at each width, even at 3, where the words are longer than
    // the line; words are never cut.
    for (unsigned width : {3u, 4u, 5u}) {
        char line[] = "abcd efgh";
        wrapText(line, width);
        EXPECT_STREQ(line, "abcd\nefgh") << width;
    }
    char word[] = "abcdefgh";
    wrapText(word, 3);
    EXPECT_STREQ(word, "abcdefgh");
    char several[] = "one two three four";
    // "one two" takes 7 of 8 columns and "three" no longer fits; "three four" would need 10.
    wrapText(several, 8);
    EXPECT_STREQ(several, "one two\nthree\nfour");
}

TEST(Tools, StringBufferGrows) {
    StringBuffer buffer;
    initStringBuffer(&buffer);
    EXPECT_EQ(buffer.capacity, 256u);
    std::string text(300, 'x');
    appendToStringBuffer(&buffer, text.c_str());
    // 602 is twice the 301 bytes that the text and its terminator need.
    EXPECT_EQ(buffer.capacity, 602u);
    EXPECT_EQ(buffer.end - buffer.start, 300);
    appendFormatted(&buffer, "%d-%s", 42, "end");
    EXPECT_EQ(std::string(buffer.start), text + "42-end");
    free(buffer.start);

    const char source[] = "abcdef";
    // The end pointer is inclusive: offsets 1 to 3 give three characters, and the terminator makes
    // the capacity 4.
    initStringBufferFromRange(&buffer, source + 1, source + 3);
    EXPECT_STREQ(buffer.start, "bcd");
    EXPECT_EQ(buffer.capacity, 4u);
    EXPECT_EQ(*buffer.end, '\0');
    free(buffer.start);
}

TEST(Tools, ClocksAdvance) {
    int64_t wall = currentMilliseconds();
    // The bound does not fit in 32 bits, so a truncated clock would fail here.
    EXPECT_GT(wall, int64_t{1600000000} * 1000); // 64-bit milliseconds since 1970
    int64_t cpu = cpuMilliseconds();
    // The wait must burn processor time, since sleeping would not advance the CPU clock.
    volatile uint64_t spin = 0;
    while (cpuMilliseconds() < cpu + 5) spin = spin + 1;
    EXPECT_GE(currentMilliseconds(), wall);
    EXPECT_GE(cpuMilliseconds(), cpu + 5);
}
