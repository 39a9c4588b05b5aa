// PGN that no one here wrote: every game of the ECO file that Debian's pgn-extract installs
// (with a brace comment before its first tag) loads and survives the writer, and the tool's
// written file is read by pgn-extract with the moves of the original.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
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

TEST(PgnOutside, EcoFileWrittenByTheToolKeepsEveryGameForPgnExtract) {
    const std::string pgnExtract = pgnExtractPath();
    if (access(ecoFile, R_OK) != 0 || pgnExtract.empty()) GTEST_SKIP() << "install pgn-extract";
    const ToolRun run = runCommand(pgnToolCommand() + " " + ecoFile);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string path = writeTestFile("eco-written.pgn", run.out);
    const std::string directory = path.substr(0, path.rfind('/'));
    const std::string moves = " -s -C -N -V -Wuci ";
    const ToolRun original = runCommand(pgnExtract + moves + ecoFile, directory);
    const ToolRun written = runCommand(pgnExtract + moves + "eco-written.pgn", directory);
    ASSERT_EQ(written.status, 0);
    const std::vector<ExtractedGame> expected = splitExtractedGames(original.out);
    const std::vector<ExtractedGame> games = splitExtractedGames(written.out);
    ASSERT_EQ(expected.size(), 2014u);
    ASSERT_EQ(games.size(), expected.size());
    int withMoves = 0;
    for (size_t i = 0; i < games.size(); i++) {
        EXPECT_EQ(games[i].moves, expected[i].moves) << "game " << i + 1;
        withMoves += games[i].moves.size() > 2 ? 1 : 0; // more than a termination marker
    }
    EXPECT_EQ(withMoves, 2014);
}

// The ECO file with the empty lines before its tag lines removed, as files joined with cat are,
// and with every empty line removed: the tool reads the games and moves that pgn-extract reads
// from the original.
TEST(PgnOutside, EcoFileWithoutEmptyLinesKeepsEveryGame) {
    const std::string pgnExtract = pgnExtractPath();
    if (access(ecoFile, R_OK) != 0 || pgnExtract.empty()) GTEST_SKIP() << "install pgn-extract";
    std::ifstream file(ecoFile, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    std::string betweenGames;
    std::string none;
    for (size_t i = 0; i < lines.size(); i++) {
        if (!lines[i].empty()) none += lines[i] + "\n";
        if (!lines[i].empty() || i + 1 == lines.size() || lines[i + 1].rfind("[", 0) != 0)
            betweenGames += lines[i] + "\n";
    }
    const std::string path = writeTestFile("eco-joined.pgn", betweenGames);
    const std::string directory = path.substr(0, path.rfind('/'));
    writeTestFile("eco-packed.pgn", none);
    const ToolRun original = runCommand(pgnExtract + " -s -C -N -V -Wuci " + ecoFile, directory);
    const std::string expected = movesOfExtractedGames(splitExtractedGames(original.out));
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 2014);
    for (const char* name : {"eco-joined.pgn", "eco-packed.pgn"}) {
        ToolRun run = runCommand(pgnToolCommand() + " --count " + name, directory);
        EXPECT_EQ(run.out, "2014\n") << name;
        run = runCommand(pgnToolCommand() + " --moves " + name, directory);
        EXPECT_EQ(run.status, 0) << name << "\n" << run.err;
        EXPECT_TRUE(run.out == expected) << name;
    }
    EXPECT_EQ(betweenGames.find("\n\n["), std::string::npos);
}

} // namespace
