// The corvantis-perft tool driven through pipes: the per-move lines and total of one position,
// the suite mode's closing line and exit status, the last ply counted unmade against every leaf
// made, and refused input.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/protocol/enginepipe.h"

namespace {

const std::string perftProgram = std::string(CORVANTIS_BUILD_DIR) + "/corvantis-perft";

// Runs the tool to its end; answers its exit status and fills the output lines.
int runPerft(const std::vector<std::string>& arguments, std::vector<std::string>& lines,
             const std::string& workDirectory = "") {
    EngineProcess process;
    process.workDirectory = workDirectory;
    if (!startEngine(process, perftProgram, arguments)) return -2;
    closeInput(process);
    std::string line;
    while (readLine(process, line, 60000)) lines.push_back(line);
    return waitForExit(process, 60000);
}

TEST(PerftTool, OnePositionByRootMove) {
    std::vector<std::string> lines;
    // The FEN in its six fields, as a shell passes it unquoted.
    ASSERT_EQ(
        runPerft({"3", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R", "w", "KQkq", "-", "0", "1"},
                 lines),
        0);
    ASSERT_EQ(lines.size(), 49u);
    EXPECT_EQ(lines.back(), "97862");
    uint64_t sum = 0;
    for (size_t i = 0; i + 1 < lines.size(); i++) {
        size_t colon = lines[i].find(": ");
        ASSERT_TRUE(colon == 4 || colon == 5) << lines[i];
        sum += std::stoull(lines[i].substr(colon + 2));
    }
    EXPECT_EQ(sum, 97862u);
    // Castling is written as the king's two-square move.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "e1g1: 2059"), lines.end());

    // Root moves in the iterator's order: the queen promotion among the captures, the king's
    // moves, then the under-promotions from the deferred list.
    lines.clear();
    ASSERT_EQ(runPerft({"1", "8/1P6/8/8/8/8/8/k1K5 w - - 0 1"}, lines), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"b7b8q: 1", "c1d2: 1", "c1c2: 1", "c1d1: 1", "b7b8r: 1",
                                               "b7b8b: 1", "b7b8n: 1", "7"}));
}

TEST(PerftTool, SuiteChecksCountsUpToTheLimit) {
    std::string directory = makeWorkDirectory();
    {
        std::ofstream suite(directory + "/suite.epd");
        suite
            << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 ;D1 20 ;D2 400 ;D3 8902 ;D4 197281\n"
            << "\n"
            << "8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1 ;D1 6 ;D2 137\n"
            << "not a position ;D1 1\n";
    }
    std::vector<std::string> lines;
    EXPECT_EQ(runPerft({"--suite", directory + "/suite.epd", "10000"}, lines), 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "4 passed, 2 failed");

    lines.clear();
    {
        std::ofstream suite(directory + "/good.epd");
        suite << "8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1 ;D1 6 ;D2 136 ;D3 863\n";
    }
    EXPECT_EQ(runPerft({"--suite", directory + "/good.epd"}, lines), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"3 passed, 0 failed"}));
}

// An en-passant square that no double push can explain is dropped: every count of the tree, root
// move by root move, equals that of the same position written without it.
TEST(PerftTool, ImpossibleEnPassantSquareCountsAsNone) {
    const struct {
        const char* with;
        const char* without;
    } cases[] = {
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", "4k3/8/3n4/3pP3/8/8/8/4K3 w - - 0 1"},
        {"4k3/3n4/8/3pP3/8/8/8/4K3 w - d6 0 1", "4k3/3n4/8/3pP3/8/8/8/4K3 w - - 0 1"},
        {"4k3/8/3B4/2PpP3/8/8/8/4K3 w - d6 0 1", "4k3/8/3B4/2PpP3/8/8/8/4K3 w - - 0 1"},
        {"4k3/8/8/8/3Ppp2/3N4/8/4K3 b - d3 0 1", "4k3/8/8/8/3Ppp2/3N4/8/4K3 b - - 0 1"},
        {"4k3/8/8/8/2pPp3/8/3R4/4K3 b - d3 0 1", "4k3/8/8/8/2pPp3/8/3R4/4K3 b - - 0 1"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> with, without;
        ASSERT_EQ(runPerft({"4", c.with}, with), 0) << c.with;
        ASSERT_EQ(runPerft({"4", c.without}, without), 0) << c.without;
        EXPECT_FALSE(with.empty()) << c.with;
        EXPECT_EQ(with, without) << c.with;
    }
}

// Counting the last ply unmade must give every root move the count of making each leaf: in check,
// with pinned pieces, en passant past a pin on the rank, castling and promotions at the last ply.
TEST(PerftTool, LastPlyUnmadeCountsAsMakingEveryLeaf) {
    const struct {
        const char* depth;
        const char* fen;
    } cases[] = {
        {"3", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
        {"4", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"},
        {"3", "8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1"},
        {"3", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> unmade, made;
        ASSERT_EQ(runPerft({c.depth, c.fen}, unmade), 0) << c.fen;
        ASSERT_EQ(runPerft({"--make-leaves", c.depth, c.fen}, made), 0) << c.fen;
        EXPECT_GT(unmade.size(), 1u) << c.fen;
        EXPECT_EQ(unmade, made) << c.fen;
    }
}

TEST(PerftTool, RefusesBadArguments) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"3"},
        {"x", "8/8/8/8/8/8/8/k1K5 w - - 0 1"},
        {"65", "8/8/8/8/8/8/8/k1K5 w - - 0 1"},
        {"2", "8/8/8/8/8/8/8/8 w - - 0 1"},
        {"--suite", "/nonexistent/perft.epd"},
        {"--suite", "/dev/null", "many"},
        {"--make-leaves"},
        {"--make-leaves", "3"},
        {"--make-leaves", "--make-leaves", "1", "8/8/8/8/8/8/8/k1K5 w - - 0 1"},
    };
    for (const auto& arguments : cases) {
        std::vector<std::string> lines;
        EXPECT_EQ(runPerft(arguments, lines), 2) << (arguments.empty() ? "" : arguments[0]);
    }
}

} // namespace
