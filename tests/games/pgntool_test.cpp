// The corvantis-pgn tool as a process: its three outputs, the stop on an illegal or unreadable
// move (message, move, board, exit status 255 with no one to press RETURN), the message for a
// FEN the board rejects, and hostile files that must end cleanly under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/games/pgntesting.h"

namespace {

// Feeds PGN text to the built tool as a separate process and checks its exit status, standard
// output and standard error. Run without an option the tool writes the games out again, with
// --moves it prints one main line per game and with --count their number. The longest test also
// feeds the tool its own output, then has the engine and, where installed, pgn-extract read the
// games. Each call replaces games.pgn in the shared scratch directory, so a test that starts
// another program on that name must first write the content it wants.
ToolRun runPgnTool(const std::string& content, const std::string& option = "") {
    std::string path = writeTestFile("games.pgn", content);
    std::string directory = path.substr(0, path.rfind('/'));
    return runCommand(pgnToolCommand() + " " + option + " games.pgn", directory);
}

TEST(PgnTool, WritesCountsAndListsGames) {
    // The input is deliberately uneven: "1.e4" has no blank after its number, and the second game
    // starts from a FEN and promotes to a knight, so both the tidied spacing and the start
    // position show in the results.
    const std::string file = "[Event \"one\"]\n[Result \"1-0\"]\n\n1.e4 e5 2.Nf3 {ok} 1-0\n\n"
                             "[Event \"two\"]\n[SetUp \"1\"]\n[FEN \"4k3/P7/8/8/8/8/8/4K3 w - - 0 1\"]\n\n"
                             "1. a8=N Kd7 *\n";
    ToolRun run = runPgnTool(file);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "[Event \"one\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 {ok} 1-0\n\n"
                       "[Event \"two\"]\n[SetUp \"1\"]\n[FEN \"4k3/P7/8/8/8/8/8/4K3 w - - 0 1\"]\n\n"
                       "1. a8=N Kd7 *\n\n");
    run = runPgnTool(file, "--moves");
    // Each game gives one line. The promotion a8=N appears as a7a8n, its letter in lower case, and
    // the comment and the markers are left out.
    EXPECT_EQ(run.out, "e2e4 e7e5 g1f3\na7a8n e8d7\n");
    run = runPgnTool(file, "--count");
    EXPECT_EQ(run.out, "2\n");
    // The path is absolute, so the directory the command runs in plays no part, and the message
    // must repeat the path as it was given.
    run = runCommand(pgnToolCommand() + " /nonexistent/x.pgn");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "### PGN file '/nonexistent/x.pgn' could not be opened. ###\n");
}

// Only a regular file can be indexed and read again by offset.
TEST(PgnTool, FilesThatAreNoRegularFilesFailWithAMessage) {
    // Written only to learn the scratch directory's path; its content is not used.
    const std::string path = writeTestFile("kept.pgn", "");
    const std::string directory = path.substr(0, path.rfind('/'));
    // mkdir and mkfifo fail on a name that already exists, so folder.pgn and fifo.pgn must not be
    // used by other tests of this process.
    ASSERT_EQ(mkdir((directory + "/folder.pgn").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((directory + "/fifo.pgn").c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, and runCommand has no time limit. A
    // tool that opened it that way before checking its type would hang here instead of failing.
    for (const char* file : {"folder.pgn", "fifo.pgn", "/dev/null"}) {
        for (const char* option : {"", "--moves", "--count"}) {
            ToolRun run = runCommand(pgnToolCommand() + " " + option + " " + file, directory);
            EXPECT_EQ(run.status, 255) << file << " " << option;
            // No partial output is accepted, so --count must not print a 0 for a file it refuses.
            EXPECT_EQ(run.out, "") << file << " " << option;
            EXPECT_EQ(run.err, std::string("### PGN file '") + file + "' is not a regular file. ###\n")
                << file << " " << option;
        }
    }
}

// Empty lines are kept, because a game without moves is an empty line: "\ne2e4\n" gives two
// entries. The final line end adds no entry of its own.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The termination marker that ends each written game's move text, in order, between single blanks.
std::string writtenMarkers(const std::string& written) {
    std::string markers;
    size_t start = 0;
    while (start < written.size()) {
        // The next game begins where an empty line is followed by a tag line. The empty line
        // between a game's own tags and its moves does not match, as move text does not start with
        // a bracket.
        size_t end = written.find("\n\n[", start);
        end = end == std::string::npos ? written.size() : end;
        // Steps back over blanks and line ends to the marker's last character. The next search
        // finds the separator before it, which is a line end when wrapping put the marker on its
        // own line. For "e5 1-0" followed by a boundary, last is at the 0, first at the blank, and
        // the three characters between them are taken.
        size_t last = written.find_last_not_of(" \n", end == written.size() ? end - 1 : end);
        size_t first = written.find_last_of(" \n", last);
        if (!markers.empty()) markers += ' ';
        markers += written.substr(first + 1, last - first);
        // Skips the two line ends so that the next search starts at the bracket. After the last
        // game this lies past the end and stops the loop.
        start = end + 2;
    }
    return markers;
}

// Files as other programs and people write them. The index scan and the reader agree on them in
// all three modes of the tool, in the engine's test-suite mode, which reads each game's moves, and
// in its book building; pgn-extract reads the same games and moves where it reads the file; and
// what the writer makes of them is read back with the same moves by the tool and by pgn-extract,
// with their tags and without a complaint.
TEST(PgnTool, FilesFromElsewhereKeepTheirMovesBothWays) {
    // A NUL inside a literal would end it when it is converted to a string, so the byte is built
    // by length and joined to the texts that need it.
    const std::string nul(1, '\0');
    // The cases are filled by position, so the order of the members matters. The trailing defaults
    // let a case stop after its moves or tags: no check of the file as it is by pgn-extract,
    // status 0 and no check of the markers.
    const struct {
        const char* name;
        // A std::string rather than a pointer, since some contents hold NUL bytes.
        std::string content;
        const char* moves; // the main lines, one a game
        std::vector<std::string> tags;
        bool extract = false; // pgn-extract reads the file as it is
        int status = 0;
        const char* markers = ""; // when given: the marker each written game ends with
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
        // One file for each way in which a reader used to lose games or moves.
        {"a move right after a glyph",
         "[Event \"a\"]\n\n1. e4 $1 e5 2. Nf3 $14Nc6 *\n",
         "e2e4 e7e5 g1f3 b8c6\n",
         {},
         true},
        {"a '$' without digits", "[Event \"a\"]\n\n1. e4 $g6 2. d4 *\n", "e2e4 g7g6 d2d4\n", {}, true},
        {"';' comments right after a glyph and a move",
         "[Event \"a\"]\n\n1. e4 $1;a comment\n1... e5 2. Nf3;another\n2... Nc6 *\n",
         "e2e4 e7e5 g1f3 b8c6\n"},
        {"three files joined with cat, moves right after the tags",
         "[Event \"a\"]\n\n1. e4 1-0\n[Event \"b\"]\n\n1. d4 1-0\n[Event \"c\"]\n1. c4 1-0\n",
         "e2e4\nd2d4\nc2c4\n",
         {"[Event \"c\"]"},
         true},
        {"escape lines", "% written by hand\n[Event \"a\"]\n\n1. e4\n% d6\ne5 *\n", "e2e4 e7e5\n", {}, true},
        {"tag values on their line, tag lines in comments, '{' in a tag value",
         "[White \"C:\\\"]\n[Black \"Smith\"]\n\n1. e4 {see\n[White \"Fake\"] there} *\n\n"
         "[Event \"{\"]\n\n1. d4 *\n\n[Event \"b\"]\n\n1. c4 *\n",
         "e2e4\nd2d4\nc2c4\n",
         {"[White \"C:\\\\\"]", "[Black \"Smith\"]", "[Event \"b\"]"},
         true},
        {"lone carriage returns",
         "[Event \"a\"]\r[Site \"b\"]\r\r1. e4 e5 *\r\r[Event \"c\"]\r\r1. d4 *\r",
         "e2e4 e7e5\nd2d4\n",
         {"[Site \"b\"]"},
         true},
        {"NUL bytes",
         "[Event \"a\"]\n\n1. e4 " + nul + " e5 2. Nf3 *\n\n[Event \"b\"]" + nul + "\n\n1. d4 *\n",
         "e2e4 e7e5 g1f3\nd2d4\n",
         {"[Event \"b\"]"}},
        {"castling with zeros and promotions without '='",
         "[Event \"a\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0 Nf6 5. d3 0-0+ *\n\n"
         "[SetUp \"1\"]\n[FEN \"8/1P6/8/8/8/8/6p1/K6k w - - 0 1\"]\n\n1. b8Q g1n 2. Qb7 *\n",
         "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 g8f6 d2d3 e8g8\nb7b8q g2g1n b8b7\n",
         {},
         true},
        {"a FEN without SetUp, no Result tag, a stray ')'",
         "[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n\n1. Kd2 *\n\n[Event \"b\"]\n\n1. f3 e5 2. g4 Qh4# 0-1\n\n"
         "[Event \"c\"]\n\n1. e4 ) e5 2. Nf3 *\n",
         "e1d2\nf2f3 e7e5 g2g4 d8h4\ne2e4 e7e5 g1f3\n",
         {"[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]", "[Result \"0-1\"]"},
         true},
        {"a FEN the board rejects, then a game",
         "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K2K w - - 0 1\"]\n\n1. Kd2 *\n\n[Event \"b\"]\n\n1. e4 *\n",
         "\ne2e4\n",
         {},
         false,
         1},
        // A termination marker ends its game; what follows it before a tag line is a game without
        // tags, and a file of move text alone is a game.
        {"files joined with cat, no line end after the first game's marker",
         "[Event \"a\"]\n\n1. e4 e5 1-0[Event \"b\"]\n\n1. d4 d5 0-1",
         "e2e4 e7e5\nd2d4 d7d5\n",
         {"[Event \"a\"]", "[Event \"b\"]"},
         true,
         0,
         "1-0 0-1"},
        {"a game without tags after a marker",
         "[Event \"a\"]\n\n1. e4 e5 1-0\n\n1. d4 d5 0-1\n",
         "e2e4 e7e5\nd2d4 d7d5\n",
         {"[Event \"a\"]", "[Result \"0-1\"]"},
         true,
         0,
         "1-0 0-1"},
        {"move text alone", "1. e4 e5 2. Nf3 1-0", "e2e4 e7e5 g1f3\n", {"[Result \"1-0\"]"}, true, 0, "1-0"},
        {"move text after a marker on its line",
         "1. e4 e5 1-0 2. Nf3 *",
         "e2e4 e7e5\ng1f3\n",
         {},
         true,
         0,
         "1-0 *"},
        {"markers in comments and variations end nothing",
         "[Event \"a\"]\n\n1. e4 {1-0} (1. d4 0-1) e5 * {after the end}\n\n[Event \"b\"]\n\n1. d4 *",
         "e2e4 e7e5\nd2d4\n",
         {"[Event \"b\"]"},
         true,
         0,
         "* *"},
        // 0-0 where it cannot castle, with nothing but comments after it, is a result.
        {"0-0 as a result",
         "[Result \"0-0\"]\n\n0-0 {double forfeit}\n\n[Event \"b\"]\n\n1. e4 e5 2. Nf3 1-0\n",
         "\ne2e4 e7e5 g1f3\n",
         {"[Event \"b\"]"},
         false,
         0,
         "* 1-0"},
        {"moves on the line of the last tag",
         "[Result \"1-0\"] 1. e4 e5 2. Nf3 1-0\n",
         "e2e4 e7e5 g1f3\n",
         {"[Result \"1-0\"]"},
         true,
         0,
         "1-0"},
        {"blanks before ']'",
         "[Event \"x\" ]\n[White \"W\" ]\n\n1. e4 *\n",
         "e2e4\n",
         {"[Event \"x\"]", "[White \"W\"]"},
         true},
        {"an empty line between tag lines",
         "[Event \"a\"]\n\n[Site \"b\"]\n\n1. e4 e5 1-0\n",
         "e2e4 e7e5\n",
         {"[Event \"a\"]", "[Site \"b\"]"},
         true,
         0,
         "1-0"},
        // The result from the move text is its last marker outside comments.
        {"a marker in a ';' comment",
         "[Event \"a\"]\n\n1. e4 e5 ; Black could resign 1-0\n",
         "e2e4 e7e5\n",
         {},
         false,
         0,
         "*"},
        {"a byte-order mark and blanks before the next game",
         "[Event \"a\"]\n\n1. e4 e5 1-0\n\xEF\xBB\xBF  [Event \"b\"]\n\n1. d4 *\n",
         "e2e4 e7e5\nd2d4\n",
         {"[Event \"b\"]"},
         false,
         0,
         "1-0 *"},
    };
    const std::string pgnExtract = pgnExtractPath();
    const std::string engine = std::string("'") + CORVANTIS_ENGINE_PATH + "'";
    for (const auto& test : cases) {
        // The number of lines is also the expected number of games. In the rejected FEN case,
        // "\ne2e4\n" means two games, the first without moves.
        const std::vector<std::string> expected = linesOf(test.moves);
        ToolRun run = runPgnTool(test.content, "--count");
        EXPECT_EQ(run.out, std::to_string(expected.size()) + "\n") << test.name;
        run = runPgnTool(test.content, "--moves");
        EXPECT_EQ(run.status, test.status) << test.name << "\n" << run.out;
        EXPECT_EQ(run.out, test.moves) << test.name;
        EXPECT_EQ(run.out.find("###"), std::string::npos) << test.name;
        // Kept apart from run, which is reused, because this output is both the tool's next input
        // and the file given to pgn-extract further down.
        const ToolRun written = runPgnTool(test.content);
        EXPECT_EQ(written.status, test.status) << test.name << "\n" << written.out;
        // Standard error must be empty exactly when the status is 0: a rejected FEN has to be
        // reported, and a file read without trouble must cause no message.
        EXPECT_EQ(written.err.empty(), test.status == 0) << test.name << "\n" << written.err;
        EXPECT_EQ(written.out.find("###"), std::string::npos) << test.name;
        // Second pass: the tool reads what it wrote itself. The main lines must match the same
        // expectation, so a move lost or changed in writing shows here even when the first reading
        // was right.
        run = runPgnTool(written.out, "--moves");
        EXPECT_EQ(run.out, test.moves) << test.name << "\n" << written.out;
        if (test.markers[0] != '\0') {
            EXPECT_EQ(writtenMarkers(written.out), test.markers) << test.name;
        }

        // The suite mode reads the same games, each with its moves, and stops on none.
        const std::string path = writeTestFile("games.pgn", test.content);
        const std::string directory = path.substr(0, path.rfind('/'));
        run = runCommand(engine + " -d -t games.pgn", directory);
        // Status 0 is expected in every case, including the rejected FEN for which the tool itself
        // ends with 1.
        EXPECT_EQ(run.status, 0) << test.name << "\n" << run.out;
        EXPECT_NE(
            run.out.find("Processing file 'games.pgn' [" + std::to_string(expected.size()) + " game(s)]"),
            std::string::npos)
            << test.name << "\n"
            << run.out;
        // A game without moves cannot be searched and must give exactly one complaint, either for
        // its lack of a solution move or for its FEN. Equal totals show that no game with moves
        // was refused and none without them was passed over silently.
        size_t withoutMoves = 0;
        for (const std::string& moves : expected) withoutMoves += moves.empty() ? 1 : 0;
        size_t unsearched = 0;
        // rfind with position 0 tries only the start of the line, so it tests for a prefix.
        for (const std::string& line : linesOf(run.out))
            unsearched += line.rfind("### No solution move", 0) == 0 || line.rfind("### Invalid FEN", 0) == 0;
        EXPECT_EQ(unsearched, withoutMoves) << test.name << "\n" << run.out;
        // Book building reads the same games, stops on none and builds its book.
        unlink((directory + "/games.bkm").c_str());
        run = runCommand(engine + " -b games.pgn", directory);
        EXPECT_EQ(run.status, 0) << test.name << "\n" << run.out;
        EXPECT_NE(run.out.find("Processing book file 'games.pgn' [" + std::to_string(expected.size()) +
                               " game(s)]"),
                  std::string::npos)
            << test.name << "\n"
            << run.out;
        EXPECT_EQ(access((directory + "/games.bkm").c_str(), F_OK), 0) << test.name;

        // Leaves out only the rest of this case when pgn-extract is not installed. A check that
        // does not need that program belongs above this line, or it would be skipped along with
        // it.
        if (pgnExtract.empty()) continue;
        if (test.extract) {
            // Still the content restored above. Only the moves are compared, not the status or
            // standard error, since a file from elsewhere may draw complaints.
            run = runCommand(pgnExtract + " -s -Wuci games.pgn", directory);
            EXPECT_EQ(movesOfExtractedGames(splitExtractedGames(run.out)), test.moves) << test.name;
        }
        if (test.status != 0) continue;
        writeTestFile("written.pgn", written.out);
        run = runCommand(pgnExtract + " -s -Wuci written.pgn", directory);
        EXPECT_EQ(run.status, 0) << test.name;
        // For the tool's own output the demand is stricter: pgn-extract must accept it without a
        // word.
        EXPECT_EQ(run.err, "") << test.name << "\n" << written.out;
        const std::vector<ExtractedGame> games = splitExtractedGames(run.out);
        EXPECT_EQ(movesOfExtractedGames(games), test.moves) << test.name << "\n" << run.out;
        // The tag lines of all games are pooled, so the check below proves that a tag survived,
        // not in which game or in what order.
        std::vector<std::string> allTags;
        for (const ExtractedGame& game : games)
            allTags.insert(allTags.end(), game.tags.begin(), game.tags.end());
        for (const std::string& tag : test.tags)
            EXPECT_NE(std::find(allTags.begin(), allTags.end(), tag), allTags.end())
                << test.name << ": " << tag;
    }
}

TEST(PgnTool, IllegalOrUnreadableMoveStopsWithTheBoard) {
    // The second line is the move taken, or the token as read when it gave no move.
    struct {
        const char* moves;
        // An empty message marks a case that must not stop the tool.
        const char* message;
        const char* move;
    } cases[] = {
        {"1. e4 e5 2. Ke3 Nc6 *", "### Illegal move: Ke3 Nc6 *", "Ke3"}, // no king reaches e3
        {"1. e4 e5 2. Nz9 *", "### Illegal move: Nz9 *", "Nz9"},
        {"1. e4 e5 2. i4 *", "", ""}, // 'i' is no move letter: skipped, then 4 as a digit
        {"1. e4 e5 2. e9", "### Illegal move: e9", "e9"},
        {"1. e4 e5 2. exi3", "### Illegal move: exi3", "exi3"},
        {"1. e4 e5 2. e8Q", "### Illegal move: e8Q", "e8Q"},
        {"1. e4 e5 2. Nd2d4+ *", "### Illegal move: Nd2d4+ *", "Nd2d4"},       // a pawn stands on d2
        {"1. e4 e5 2. 0-0 Kd2 *", "### Illegal move: 0-0 Kd2 *", "e1-g1 (0)"}, // castling through pieces
        {"1. e4 e5 2. OO *", "### Illegal move: OO *", "OO"},
        {"1. e4 e5 2. Oxf7 *", "### Illegal move: Oxf7 *", "Oxf7"},
    };
    for (const auto& test : cases) {
        for (const char* option : {"", "--moves"}) {
            ToolRun run = runPgnTool(std::string("[Event \"x\"]\n\n") + test.moves, option);
            // Only the status is checked here, as there is no message, move or board to look for.
            if (test.message[0] == '\0') {
                EXPECT_EQ(run.status, 0) << test.moves;
                continue;
            }
            EXPECT_EQ(run.status, 255) << test.moves;
            // The stop's message goes to standard error, never into the games written.
            EXPECT_NE(run.err.find(test.message), std::string::npos) << test.moves << "\n" << run.err;
            // The line ends on both sides require the text to stand alone on its line. Castling
            // that was understood but is not possible appears as the move e1-g1 (0), while a token
            // that gave no move appears as it was read.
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

// The message goes to standard error, the games after it are read, and the status says it.
TEST(PgnTool, RejectedFenIsReportedAndItsMovesAreNotRead) {
    // The first game has two white kings, which the board rejects. Its move text is unreadable as
    // well and would stop the tool with 255 if it were read, so status 1 also proves that it was
    // passed over.
    const std::string file =
        "[FEN \"4k3/8/8/8/8/8/8/4K2K w - - 0 1\"]\n\n1. Kxx9 *\n\n[Event \"b\"]\n\n1. e4 *\n";
    for (const char* option : {"", "--moves"}) {
        ToolRun run = runPgnTool(file, option);
        EXPECT_EQ(run.status, 1) << option;
        EXPECT_NE(run.err.find("### "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("4k3/8/8/8/8/8/8/4K2K w - - 0 1"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("###"), std::string::npos) << run.out;
        // Matches both forms of the second game, "1. e4" as written and e2e4 from --moves.
        EXPECT_NE(run.out.find("e4"), std::string::npos) << option << "\n" << run.out;
        EXPECT_FALSE(hasSanitizerReport(run.err)) << run.err;
    }
}

TEST(PgnTool, HostileFilesEndCleanly) {
    // Braces stand inside tag values and an opening parenthesis inside a comment, so cutting the
    // text at different places leaves a reader inside a tag, a comment, a variation, a glyph or a
    // move.
    const std::string game = "[Event \"a {b\"]\n[Site \"}\"]\n[White \"x\"]\n\n"
                             "1. e4 {c (d} e5 (1... c5 $1 2. Nf3 (2. Nc3 {e}) d6) 2. Nf3 $14 Nc6 1-0\n";
    struct Hostile {
        std::string name;
        std::string content;
        int status; // -1: 0 or 255, as the cut falls between moves or inside one
    };
    // The cuts below advance by three bytes and start at 0, so the first file is empty.
    std::vector<Hostile> cases;
    // Every cut of a game with tags, comments, variations and glyphs reads to its end.
    for (size_t cut = 0; cut < game.size(); cut += 3)
        cases.push_back({"cut at " + std::to_string(cut), game.substr(0, cut), -1});
    cases.push_back(
        {"replaced comments, glyphs before the first move", "[E \"\"]\n\n{a} $1 1. e4 {b} {c} $2 $3 e5", 0});
    cases.push_back({"unclosed comment", "[E \"\"]\n\n1. e4 {never closed", 0});
    cases.push_back({"unclosed variations", "[E \"\"]\n\n1. e4 (1. d4 (1. c4 (1. b3", 0});
    cases.push_back({"10,000 opening parentheses", "[E \"\"]\n\n1. e4 " + std::string(10000, '('), 0});
    // Each repetition opens a further level before any is closed, so this tests depth: a reader
    // that called itself for each level would need 10,000 frames. The mainline move after the last
    // parenthesis must still leave the status at 0.
    std::string nested = "[E \"\"]\n\n1. e4 ";
    for (int i = 0; i < 10000; i++) nested += "(1. d4 ";
    cases.push_back({"10,000 nested variations", nested + std::string(10000, ')') + " e5", 0});
    cases.push_back({"10,000 closing parentheses", "[E \"\"]\n\n1. e4 " + std::string(10000, ')'), 0});
    // Here every variation is closed again, so the 10,000 lie side by side as alternatives of one
    // move and test breadth instead of depth.
    std::string many = "[E \"\"]\n\n1. e4 ";
    for (int i = 0; i < 10000; i++) many += "(1. d4 {x} $2) ";
    cases.push_back({"10,000 alternatives", many + "e5", 0});
    const std::string megabyte(1 << 20, 'a');
    // An overlong move is still an unreadable move and stops with 255, whereas the overlong glyph,
    // comment and tag value below are read past with status 0.
    cases.push_back({"1 MB move token", "[E \"\"]\n\n1. N" + megabyte, 255});
    cases.push_back({"1 MB pawn token", "[E \"\"]\n\n1. " + megabyte, 255});
    // This number has far more digits than an integer type can hold, yet it must not stop the
    // reading.
    cases.push_back({"1 MB glyph", "[E \"\"]\n\n1. e4 $" + std::string(1 << 20, '1'), 0});
    cases.push_back({"1 MB comment", "[E \"\"]\n\n1. e4 {" + megabyte + "} e5", 0});
    cases.push_back({"1 MB tag value", "[Event \"" + megabyte + "\"]\n\n1. e4", 0});
    // The first brace opens a comment that never closes and takes in all the others; the complete
    // game before it must be unaffected.
    cases.push_back({"1 MB of braces", game + "\n" + std::string(1 << 20, '{'), 0});
    cases.push_back({"1 MB of brackets", std::string(1 << 20, '['), 0});
    const std::string nul(1, '\0');
    cases.push_back(
        {"NUL bytes", "[Event \"a" + nul + "b\"]\n\n1. e4 " + nul + " e5\n\n[E \"\"]\n\n" + nul + nul, 0});
    cases.push_back({"byte-order mark and line ends", "\xEF\xBB\xBF[E \"\"]\r\n\r\n1. e4\r\n", 0});
    // The last rank describes only seven squares and the fields after the side to move are left
    // out. The next case instead makes the first field 300 characters long, where a real one needs
    // at most 71.
    cases.push_back({"rejected FEN",
                     "[SetUp \"1\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w\"]\n\n1. e4", 1});
    cases.push_back(
        {"FEN with a long field", "[SetUp \"1\"]\n[FEN \"" + std::string(300, '8') + "\"]\n\n1. e4", 1});
    cases.push_back({"1 MB of carriage returns", "[E \"\"]" + std::string(1 << 20, '\r') + "1. e4", 0});
    cases.push_back({"1 MB of escape lines and tag lines",
                     [] {
                         // Even numbers add a tag line and odd ones an escape line, so the two
                         // alternate and no move text ever follows.
                         std::string lines;
                         for (int i = 0; i < 50000; i++) lines += i % 2 ? "%x\n" : "[E \"\"]\n";
                         return lines;
                     }(),
                     0});
    // Each quote could end the value and each bracket the tag. A scan that ran to the end of the
    // line again from every quote would take time that grows with the square of the length.
    cases.push_back({"1 MB tag line of quotes and brackets",
                     "[E \"" + std::string(1 << 19, '"') + std::string(1 << 19, ']') + "\n1. e4", 0});
    cases.push_back({"SAN off the board", "[E \"\"]\n\n1. Nh9", 255});
    cases.push_back({"capture off the board", "[E \"\"]\n\n1. hxi3", 255});
    // Black's pawns move towards rank 1, so a push to h8 would have to start on a ninth rank. The
    // search for its origin must not leave the board.
    cases.push_back({"push off the board for Black",
                     "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 b - - 0 1\"]\n\n1... h8", 255});
    for (const Hostile& test : cases) {
        for (const char* option : {"", "--moves"}) {
            ToolRun run = runPgnTool(test.content, option);
            // A cut may end between moves or inside one, so both 0 and 255 pass there; a death by
            // signal, such as 139 for signal 11, fails in either branch. Messages are shortened
            // because the tool may repeat a token of a megabyte.
            if (test.status >= 0)
                EXPECT_EQ(run.status, test.status) << test.name << " " << option << "\n"
                                                   << run.err.substr(0, 2000);
            else
                EXPECT_TRUE(run.status == 0 || run.status == 255) << test.name << " " << option << "\n"
                                                                  << run.err.substr(0, 2000);
            // Checked apart from the status, which alone does not reveal a report: by default a
            // program runs on after an undefined behaviour message and can still exit with the
            // expected value.
            EXPECT_FALSE(hasSanitizerReport(run.err)) << test.name << " " << option << "\n"
                                                      << run.err.substr(0, 4000);
        }
    }
}

} // namespace
