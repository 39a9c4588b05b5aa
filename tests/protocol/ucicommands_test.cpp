// The "position" command's new-game rule: a move list much shorter than the last one starts a
// new game (the next search clears its tables and the reported value).
#include "protocol/ucicommands.h"

#include <gtest/gtest.h>

#include <string>

#include "../board/legalperft.h"

namespace {

// "position startpos moves" with count plies of knights going out and back.
std::string knightShuffle(int count) {
    static const char* const cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::string line = "position startpos moves";
    for (int i = 0; i < count; i++) line += std::string(" ") + cycle[i % 4];
    return line;
}

TEST(UciPosition, NewGameRule) {
    prepareBoardTables();
    const int fresh = 1000; // the count before the first "position" with moves
    struct Case {
        int before; // moves of the last "position" command with a move list
        std::string line;
        bool newGame;
        int after; // the count kept for the next command
    } cases[] = {
        {80, knightShuffle(2), true, 2},
        {80, knightShuffle(78), true, 78},
        {80, knightShuffle(79), false, 79},
        {80, knightShuffle(81), false, 81},
        {80, knightShuffle(0), true, 0}, // "moves" with an empty list
        {fresh, knightShuffle(999), false, 999},
        {fresh, knightShuffle(998), true, 998},
        {fresh, knightShuffle(1), true, 1},
        // Without "moves" the count and the flag are left alone.
        {80, "position startpos", false, 80},
        {80, "position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1", false, 80},
        // The list ends at the first illegal move: the moves before it count.
        {80, knightShuffle(79) + " e2e5 e2e4", false, 79},
        {80, knightShuffle(3) + " g1f3", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("after " + std::to_string(c.before) + ": " + c.line.substr(0, 60));
        lastPositionMoveCount = fresh;
        if (c.before != fresh) {
            handlePosition(knightShuffle(c.before).c_str());
            ASSERT_EQ(lastPositionMoveCount, c.before);
        }
        newGameFlag.store(0);
        rootContext.lastReportedValue = 123;
        handlePosition(c.line.c_str());
        EXPECT_EQ(newGameFlag.load() != 0, c.newGame);
        EXPECT_EQ(rootContext.lastReportedValue, c.newGame ? 0 : 123);
        EXPECT_EQ(lastPositionMoveCount, c.after);
    }
    newGameFlag.store(0);
    lastPositionMoveCount = fresh;
    resetGameRecord(&uciState.game);
}

} // namespace
