// Messages and the number formatter.
#include "base/io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// Compares the formatter's text with the expected groups on both sides of the first comma, 999 and
// 1000, and at both ends of the 64-bit range.
TEST(FormatWithSeparators, GroupsOfThree) {
    struct Case {
        uint64_t value;
        const char* text;
    } cases[] = {{0, "0"},
                 {123, "123"},
                 {999, "999"},
                 {1000, "1,000"},
                 {1234, "1,234"},
                 {1234567, "1,234,567"},
                 {UINT64_MAX, "18,446,744,073,709,551,615"}};
    for (const Case& c : cases) {
        // Exactly enough for the largest value: 20 digits, 6 commas and the terminating zero.
        char buffer[27];
        formatWithSeparators(c.value, buffer);
        EXPECT_STREQ(buffer, c.text) << c.value;
    }
}
