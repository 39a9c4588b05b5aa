// PGN that no one here wrote: every game of the ECO file that Debian's pgn-extract installs
// (with a brace comment before its first tag) loads and survives the writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "board/gamerecord.h"
#include "games/pgnwriter.h"
#include "tests/games/pgntesting.h"

namespace {

const char* const ecoFile = "/usr/share/pgn-extract/eco.pgn";

TEST(PgnOutside, EveryEcoGameLoadsAndRoundTrips) {
    if (access(ecoFile, R_OK) != 0) GTEST_SKIP() << ecoFile << " is missing: install pgn-extract";
    preparePgnTables();
    std::vector<GameRecord*> games = loadAllGames(ecoFile);
    ASSERT_EQ(games.size(), 2014u);
    int withoutMoves = 0;
    for (size_t i = 0; i < games.size(); i++) {
        ASSERT_NE(games[i], nullptr) << "game " << i + 1;
        if (games[i]->firstMove == nullptr) withoutMoves++;
        char* text = gameToPgn(games[i]);
        GameRecord* again = readGame(text);
        EXPECT_EQ(treeText(again->firstMove), treeText(games[i]->firstMove)) << "game " << i + 1 << "\n"
                                                                             << text;
        EXPECT_STREQ(again->tags[tagEco], games[i]->tags[tagEco]);
        free(text);
        freeGameRecord(again);
        freeGameRecord(games[i]);
    }
    EXPECT_EQ(withoutMoves, 0);
}

} // namespace
