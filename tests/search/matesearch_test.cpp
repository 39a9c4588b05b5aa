// Mate search: mates in one, two and three with the moves it collects, "mate 0", the clamp of
// long requests, and the escape test that decides whether a check mates.
#include "search/matesearch.h"

#include <gtest/gtest.h>

#include <string>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/position.h"
#include "search/hash.h"
#include "tests/search/searchfixture.h"

namespace {

std::string listText(const MoveIterator& list) {
    std::string text;
    for (int i = 0; i < list.moveCount; i++) {
        if (i > 0) text += ' ';
        text += moveText(list.moves[i]);
        text += ':' + std::to_string(moveValueOf(list.moves[i]));
    }
    return text;
}

TEST(MateSearch, CollectsMatingMovesAtEveryStep) {
    struct Case {
        const char* fen;
        int mateIn;
        const char* moves; // the list: every mating move of each step k, with its value
    } cases[] = {
        // A mate in one is found at step 1 and again at step 2.
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 2, "d1d8:29999 d1d8:29999"},
        {"k7/8/8/2K5/8/8/8/1Q6 w - - 0 1", 2, "c5c6:29997"},
        {"k7/8/8/8/3K4/8/8/1Q6 w - - 0 1", 3, "d4d5:29995 d4c5:29995"},
        {"k7/8/8/8/3K4/8/8/1Q6 w - - 0 1", 2, ""},
        // The mating capture comes from the captures and again from the checks stage.
        {"3r2k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1, "d1d8:29999 d1d8:29999"},
    };
    for (const Case& c : cases) {
        SearchRequest request;
        request.fen = c.fen;
        request.mateIn = c.mateIn;
        const SearchOutcome outcome = runTestSearch(request);
        SCOPED_TRACE(c.fen);
        EXPECT_EQ(listText(testTask.mateMoves), c.moves);
        EXPECT_EQ(mainThreadContext()->iteration, 2 * c.mateIn - 1);
        EXPECT_EQ(testEventCounts[eventSearchDone], 1);
        const int count = testTask.mateMoves.moveCount;
        if (count > 0) {
            EXPECT_EQ(outcome.bestMove & 0xffff, testTask.mateMoves.moves[count - 1] & 0xffff);
        }
    }
}

TEST(MateSearch, NothingToSearch) {
    SearchRequest request;
    request.fen = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
    request.mateIn = 0;
    runTestSearch(request);
    EXPECT_EQ(testTask.mateMoves.moveCount, 0);
    EXPECT_EQ(testEventCounts[eventSearchDone], 1);
    // A mated root has no move to try at any step; "mate 1000" runs the deepest steps only.
    request.fen = "3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1";
    request.mateIn = 1000;
    runTestSearch(request);
    EXPECT_EQ(testTask.mateMoves.moveCount, 0);
    EXPECT_EQ(mainThreadContext()->iteration, 2 * maximumMateMoves - 1);
}

TEST(MateSearch, HelperThreadsLeaveThreadZerosListAlone) {
    // The helpers collect in lists of their own; which later moves thread 0 appends depends on
    // what the others left in the shared table, but every entry is its own mating move.
    SearchRequest request;
    request.fen = "k7/8/8/2K5/8/8/8/1Q6 w - - 0 1";
    request.mateIn = 3;
    request.threads = 4;
    runTestSearch(request);
    const MoveIterator& list = testTask.mateMoves;
    ASSERT_GE(list.moveCount, 1);
    EXPECT_STREQ(moveText(list.moves[0]), "c5c6"); // the only mate in two, from step 2
    EXPECT_LE(list.moveCount, 1 + mainThreadContext()->rootMoveCount);
    for (int i = 0; i < list.moveCount; i++) {
        EXPECT_TRUE(isLegalMove(&testRootContext.basePosition, list.moves[i])) << i;
        const int value = moveValueOf(list.moves[i]);
        EXPECT_TRUE(value == 29997 || value == 29995) << i << ": " << value;
    }
}

TEST(MateSearch, EscapeFromCheck) {
    struct Case {
        const char* fen;
        bool escapes;
    } cases[] = {
        {"3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", false},  // back-rank mate
        {"3R2k1/6pp/8/8/8/8/5PPP/6K1 b - - 0 1", true},    // the king steps to f7
        {"r2R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", true},  // the rook takes the checker
        {"3R2k1/5ppp/8/8/1b6/8/5PPP/6K1 b - - 0 1", true}, // the bishop blocks on f8
        {"3R2k1/5ppp/8/8/8/8/4rPPP/6K1 b - - 0 1", true},  // the rook blocks on e8
        {"3qkr2/3pbp2/3N4/8/8/8/8/K3R3 b - - 0 1", false}, // only a pinned bishop takes the knight
        {"3qkr2/3pbp2/3N4/8/8/8/8/K7 b - - 0 1", true},
        {"3qkr2/3p1p2/3N4/8/8/8/8/K3R3 b - - 0 1", false}, // double check, no square
        {"3qk3/3p1p2/3N4/8/8/8/8/K3R3 b - - 0 1", true},   // double check, the king goes to f8
        {"8/8/R7/4N2k/4N1Pp/8/8/K7 b - g3 0 1", true},     // the checking pawn is taken en passant
        {"8/8/R7/4N2k/4N1Pp/8/8/K7 b - - 0 1", false},
    };
    prepareEngineTables();
    for (const Case& c : cases) {
        BoardPosition position = {};
        ASSERT_EQ(parseFen(c.fen, &position), 0) << c.fen;
        derivePositionState(&position);
        ASSERT_FALSE(isNotInCheck(&position)) << c.fen;
        EXPECT_EQ(hasEscapeFromCheck(&position), c.escapes) << c.fen;
    }
}

} // namespace
