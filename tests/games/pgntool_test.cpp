// The corvantis-pgn tool as a process: its three outputs, the stop on an illegal or unreadable
// move (message, move, board, exit status 255 with no one to press RETURN), the message for a
// FEN the board rejects, and hostile files that must end cleanly under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/games/pgntesting.h"

namespace {

ToolRun runPgnTool(const std::string& content, const std::string& option = "") {
    std::string path = writeTestFile("games.pgn", content);
    std::string directory = path.substr(0, path.rfind('/'));
    return runCommand(pgnToolCommand() + " " + option + " games.pgn", directory);
}

TEST(PgnTool, WritesCountsAndListsGames) {
    const std::string file = "[Event \"one\"]\n[Result \"1-0\"]\n\n1.e4 e5 2.Nf3 {ok} 1-0\n\n"
                             "[Event \"two\"]\n[SetUp \"1\"]\n[FEN \"4k3/P7/8/8/8/8/8/4K3 w - - 0 1\"]\n\n"
                             "1. a8=N Kd7 *\n";
    ToolRun run = runPgnTool(file);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "[Event \"one\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 {ok} 1-0\n\n"
                       "[Event \"two\"]\n[SetUp \"1\"]\n[FEN \"4k3/P7/8/8/8/8/8/4K3 w - - 0 1\"]\n\n"
                       "1. a8=N Kd7 *\n\n");
    run = runPgnTool(file, "--moves");
    EXPECT_EQ(run.out, "e2e4 e7e5 g1f3\na7a8n e8d7\n");
    run = runPgnTool(file, "--count");
    EXPECT_EQ(run.out, "2\n");
    run = runCommand(pgnToolCommand() + " /nonexistent/x.pgn");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "### PGN file '/nonexistent/x.pgn' could not be opened. ###\n");
}

// Only a regular file can be indexed and read again by offset.
TEST(PgnTool, FilesThatAreNoRegularFilesFailWithAMessage) {
    const std::string path = writeTestFile("kept.pgn", "");
    const std::string directory = path.substr(0, path.rfind('/'));
    ASSERT_EQ(mkdir((directory + "/folder.pgn").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((directory + "/fifo.pgn").c_str(), 0600), 0);
    for (const char* file : {"folder.pgn", "fifo.pgn", "/dev/null"}) {
        for (const char* option : {"", "--moves", "--count"}) {
            ToolRun run = runCommand(pgnToolCommand() + " " + option + " " + file, directory);
            EXPECT_EQ(run.status, 255) << file << " " << option;
            EXPECT_EQ(run.out, "") << file << " " << option;
            EXPECT_EQ(run.err, std::string("### PGN file '") + file + "' is not a regular file. ###\n")
                << file << " " << option;
        }
    }
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Files as other programs write them: the index scan and the reader agree on them in both modes,
// and what the writer makes of them is read back with the same moves by the reader and by
// pgn-extract, with their tags and without a complaint.
TEST(PgnTool, FilesFromElsewhereKeepTheirMovesBothWays) {
    const struct {
        const char* name;
        std::string content;
        const char* moves; // the main lines, one a game
        std::vector<std::string> tags;
    } cases[] = {
        {"no Result tag, and one that is no result",
         "[Event \"a\"]\n\n1. e4 e5 2. Nf3\n\n[Event \"b\"]\n[Result \"foo\"]\n\n1. d4 d5\n",
         "e2e4 e7e5 g1f3\nd2d4 d7d5\n",
         {"[Event \"a\"]", "[Result \"foo\"]"}},
        {"'{' inside a brace comment and a ';' comment",
         "[Event \"a\"]\n\n1. e4 {the { sign} e5 *\n\n[Event \"b\"]\n\n1. d4 ; a { here\n1... d5 *\n\n"
         "[Event \"c\"]\n\n1. c4 *\n",
         "e2e4 e7e5\nd2d4 d7d5\nc2c4\n",
         {"[Event \"c\"]"}},
        {"byte-order marks of two joined files",
         "\xEF\xBB\xBF[Event \"a\"]\n\n1. e4 *\n\n\xEF\xBB\xBF[Event \"b\"]\n\n1. d4 *\n",
         "e2e4\nd2d4\n",
         {"[Event \"b\"]"}},
        {"a line of blanks after the tags, an empty line in a comment",
         "[Event \"a\"]\n \t\n1. e4 {see\n\nthis} e5 *\n\n[Event \"b\"]\n\n1. d4 *\n",
         "e2e4 e7e5\nd2d4\n",
         {"[Event \"b\"]"}},
        {"escaped tag values",
         "[Black \"a \\\"] b\"]\n[White \"C:\\\\dir\"]\n\n1. e4 *\n",
         "e2e4\n",
         {"[White \"C:\\\\dir\"]", "[Black \"a \\\"] b\"]"}},
        {"SetUp 0 beside a FEN",
         "[SetUp \"0\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n\n1. e4 e5 *\n",
         "e2e4 e7e5\n",
         {"[SetUp \"0\"]"}},
    };
    const std::string pgnExtract = pgnExtractPath();
    for (const auto& test : cases) {
        const std::vector<std::string> expected = linesOf(test.moves);
        ToolRun run = runPgnTool(test.content, "--count");
        EXPECT_EQ(run.out, std::to_string(expected.size()) + "\n") << test.name;
        run = runPgnTool(test.content, "--moves");
        EXPECT_EQ(run.status, 0) << test.name << "\n" << run.out;
        EXPECT_EQ(run.out, test.moves) << test.name;
        const ToolRun written = runPgnTool(test.content);
        EXPECT_EQ(written.status, 0) << test.name << "\n" << written.out;
        EXPECT_EQ(written.err, "") << test.name;
        run = runPgnTool(written.out, "--moves");
        EXPECT_EQ(run.out, test.moves) << test.name << "\n" << written.out;
        if (pgnExtract.empty()) continue;
        const std::string path = writeTestFile("written.pgn", written.out);
        run = runCommand(pgnExtract + " -s -Wuci written.pgn", path.substr(0, path.rfind('/')));
        EXPECT_EQ(run.status, 0) << test.name;
        EXPECT_EQ(run.err, "") << test.name << "\n" << written.out;
        const std::vector<ExtractedGame> games = splitExtractedGames(run.out);
        ASSERT_EQ(games.size(), expected.size()) << test.name << "\n" << run.out;
        std::vector<std::string> allTags;
        for (size_t i = 0; i < games.size(); i++) {
            EXPECT_EQ(games[i].moves, expected[i] + " *") << test.name << " game " << i + 1;
            allTags.insert(allTags.end(), games[i].tags.begin(), games[i].tags.end());
        }
        for (const std::string& tag : test.tags)
            EXPECT_NE(std::find(allTags.begin(), allTags.end(), tag), allTags.end())
                << test.name << ": " << tag;
    }
}

TEST(PgnTool, IllegalOrUnreadableMoveStopsWithTheBoard) {
    // The second line is the move taken, or the token as read when it gave no move.
    struct {
        const char* moves;
        const char* message;
        const char* move;
    } cases[] = {
        {"1. e4 e5 2. Ke3 Nc6 *", "### Illegal move: Ke3 Nc6 *", "Ke3"}, // no king reaches e3
        {"1. e4 e5 2. Nz9 *", "### Illegal move: Nz9 *", "Nz9"},
        {"1. e4 e5 2. i4 *", "", ""}, // 'i' is no move letter: skipped, then 4 as a digit
        {"1. e4 e5 2. e9", "### Illegal move: e9", "e9"},
        {"1. e4 e5 2. exi3", "### Illegal move: exi3", "exi3"},
        {"1. e4 e5 2. e8Q", "### Illegal move: e8Q", "e8Q"},
        {"1. e4 e5 2. Nd2d4+ *", "### Illegal move: Nd2d4+ *", "Nd2d4"},   // a pawn stands on d2
        {"1. e4 e5 2. 0-0 Kd2 *", "### Illegal move: Kd2 *", "e1-d2 (0)"}, // still White after the zeros
    };
    for (const auto& test : cases) {
        for (const char* option : {"", "--moves"}) {
            ToolRun run = runPgnTool(std::string("[Event \"x\"]\n\n") + test.moves, option);
            if (test.message[0] == '\0') {
                EXPECT_EQ(run.status, 0) << test.moves;
                continue;
            }
            EXPECT_EQ(run.status, 255) << test.moves;
            // The stop's message goes to standard error, never into the games written.
            EXPECT_NE(run.err.find(test.message), std::string::npos) << test.moves << "\n" << run.err;
            EXPECT_NE(run.err.find(std::string("\n") + test.move + "\n"), std::string::npos)
                << test.moves << "\n"
                << run.err;
            // The board after 1. e4 e5 with White to move, then the halt.
            EXPECT_NE(run.err.find("rnbqkbnr\npppp*ppp\n********\n****p***\n****P***"), std::string::npos)
                << test.moves << "\n"
                << run.err;
            EXPECT_NE(run.err.find("Program halted"), std::string::npos) << test.moves;
            EXPECT_EQ(run.out.find("###"), std::string::npos) << run.out;
            EXPECT_FALSE(hasSanitizerReport(run.err)) << run.err;
        }
    }
}

TEST(PgnTool, RejectedFenIsReportedAndItsMovesAreNotRead) {
    ToolRun run = runPgnTool("[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K2K w - - 0 1\"]\n\n1. Kxx9 *\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("### "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("4k3/8/8/8/8/8/8/4K2K w - - 0 1"), std::string::npos) << run.err;
    EXPECT_FALSE(hasSanitizerReport(run.err)) << run.err;
}

TEST(PgnTool, HostileFilesEndCleanly) {
    const std::string game = "[Event \"a {b\"]\n[Site \"}\"]\n[White \"x\"]\n\n"
                             "1. e4 {c (d} e5 (1... c5 $1 2. Nf3 (2. Nc3 {e}) d6) 2. Nf3 $14 Nc6 1-0\n";
    struct Hostile {
        std::string name;
        std::string content;
        int status; // -1: 0 or 255, as the cut falls between moves or inside one
    };
    std::vector<Hostile> cases;
    // Every cut of a game with tags, comments, variations and glyphs reads to its end.
    for (size_t cut = 0; cut < game.size(); cut += 3)
        cases.push_back({"cut at " + std::to_string(cut), game.substr(0, cut), -1});
    cases.push_back(
        {"replaced comments, glyphs before the first move", "[E \"\"]\n\n{a} $1 1. e4 {b} {c} $2 $3 e5", 0});
    cases.push_back({"unclosed comment", "[E \"\"]\n\n1. e4 {never closed", 0});
    cases.push_back({"unclosed variations", "[E \"\"]\n\n1. e4 (1. d4 (1. c4 (1. b3", 0});
    cases.push_back({"10,000 opening parentheses", "[E \"\"]\n\n1. e4 " + std::string(10000, '('), 0});
    std::string nested = "[E \"\"]\n\n1. e4 ";
    for (int i = 0; i < 10000; i++) nested += "(1. d4 ";
    cases.push_back({"10,000 nested variations", nested + std::string(10000, ')') + " e5", 0});
    cases.push_back({"10,000 closing parentheses", "[E \"\"]\n\n1. e4 " + std::string(10000, ')'), 0});
    std::string many = "[E \"\"]\n\n1. e4 ";
    for (int i = 0; i < 10000; i++) many += "(1. d4 {x} $2) ";
    cases.push_back({"10,000 alternatives", many + "e5", 0});
    const std::string megabyte(1 << 20, 'a');
    cases.push_back({"1 MB move token", "[E \"\"]\n\n1. N" + megabyte, 255});
    cases.push_back({"1 MB pawn token", "[E \"\"]\n\n1. " + megabyte, 255});
    cases.push_back({"1 MB glyph", "[E \"\"]\n\n1. e4 $" + std::string(1 << 20, '1'), 0});
    cases.push_back({"1 MB comment", "[E \"\"]\n\n1. e4 {" + megabyte + "} e5", 0});
    cases.push_back({"1 MB tag value", "[Event \"" + megabyte + "\"]\n\n1. e4", 0});
    cases.push_back({"1 MB of braces", game + "\n" + std::string(1 << 20, '{'), 0});
    cases.push_back({"1 MB of brackets", std::string(1 << 20, '['), 0});
    const std::string nul(1, '\0');
    cases.push_back(
        {"NUL bytes", "[Event \"a" + nul + "b\"]\n\n1. e4 " + nul + " e5\n\n[E \"\"]\n\n" + nul + nul, 0});
    cases.push_back({"byte-order mark and line ends", "\xEF\xBB\xBF[E \"\"]\r\n\r\n1. e4\r\n", 0});
    cases.push_back({"rejected FEN",
                     "[SetUp \"1\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w\"]\n\n1. e4", 0});
    cases.push_back(
        {"FEN with a long field", "[SetUp \"1\"]\n[FEN \"" + std::string(300, '8') + "\"]\n\n1. e4", 0});
    cases.push_back({"SAN off the board", "[E \"\"]\n\n1. Nh9", 255});
    cases.push_back({"capture off the board", "[E \"\"]\n\n1. hxi3", 255});
    cases.push_back({"push off the board for Black",
                     "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 b - - 0 1\"]\n\n1... h8", 255});
    for (const Hostile& test : cases) {
        for (const char* option : {"", "--moves"}) {
            ToolRun run = runPgnTool(test.content, option);
            if (test.status >= 0)
                EXPECT_EQ(run.status, test.status) << test.name << " " << option << "\n"
                                                   << run.err.substr(0, 2000);
            else
                EXPECT_TRUE(run.status == 0 || run.status == 255) << test.name << " " << option << "\n"
                                                                  << run.err.substr(0, 2000);
            EXPECT_FALSE(hasSanitizerReport(run.err)) << test.name << " " << option << "\n"
                                                      << run.err.substr(0, 4000);
        }
    }
}

} // namespace
