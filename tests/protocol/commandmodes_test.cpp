// The command-line modes through the built program: test suites ("-t", "-d"), the module smoke
// tests ("-m"), the opening book ("-b") and their order and exit statuses in one run.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/io.h"
#include "board/position.h"
#include "enginepipe.h"
#include "protocol/testsuite.h"

namespace {

// Runs the built engine in a fresh directory and checks its standard output and exit status. The
// tests write PGN texts from suiteGame, fixture or constants into that directory first, because
// the engine gets its files by names relative to it. runEngine then starts the process, closes its
// input, gathers the output lines until they end and only then takes the status. The tests query
// the resulting EngineRun by whole line, by line prefix or by position. One test needs no process:
// it calls printTestsuiteLine directly and captures what it prints.
struct EngineRun {
    std::vector<std::string> lines;
    // waitForExit returns -1 or a value from 0 up, so -2 left here means that the engine could not
    // be started.
    int status = -2;
    std::string text() const {
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        return all;
    }
    // Compares the whole line, trailing blanks included. "Not solved: " therefore matches only an
    // empty list, while "Not solved: 2 " needs exactly that one entry.
    bool has(const std::string& line) const {
        for (const std::string& each : lines)
            if (each == line) return true;
        return false;
    }
    int count(const std::string& prefix) const {
        int n = 0;
        // rfind with position 0 can match only at the start of the line, so this is a starts-with
        // test. Prefixes leave open what differs between runs, such as times and node counts.
        for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

// Runs the program (the engine unless another is named) with the arguments in the directory until
// it ends by itself.
EngineRun runEngine(const std::string& directory, const std::vector<std::string>& arguments,
                    int timeoutMs = 120000, const std::string& program = CORVANTIS_ENGINE_PATH) {
    EngineProcess engine;
    engine.workDirectory = directory;
    EngineRun run;
    if (!startEngine(engine, program, arguments)) return run;
    closeInput(engine);
    std::string line;
    while (readLine(engine, line, timeoutMs)) run.lines.push_back(line);
    run.status = waitForExit(engine);
    return run;
}

void writeFile(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // an engine is started on it.
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string fixture(const std::string& name) {
    return readFile(std::string(CORVANTIS_TEST_DATA) + "/" + name);
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

std::set<std::string> filesIn(const std::string& directory) {
    std::set<std::string> names;
    DIR* folder = opendir(directory.c_str());
    if (folder == nullptr) return names;
    while (const dirent* entry = readdir(folder))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.insert(entry->d_name);
    closedir(folder);
    return names;
}

// One suite game: the position, the solutions (the first is the main move, the others its
// variations) in SAN, and the White tag.
std::string suiteGame(const std::string& white, const std::string& fen,
                      const std::vector<std::string>& solutions) {
    std::string text = "[White \"" + white + "\"]\n[Black \"B\"]\n[Result \"*\"]\n";
    // The FEN goes with a SetUp tag, without which the moves are read from the start position. An
    // empty fen writes neither tag.
    if (!fen.empty()) text += "[SetUp \"1\"]\n[FEN \"" + fen + "\"]\n";
    // The side to move is the only FEN field that can be a lone "b" between blanks. An empty fen
    // counts as White to move.
    const bool blackToMove = fen.find(" b ") != std::string::npos;
    const std::string number = blackToMove ? "1... " : "1. ";
    // There must be at least one solution. {"h3", "Rd8#"} with White to move becomes "1. h3 (1.
    // Rd8#) *"; each variation repeats the move number because it replaces the first move.
    text += "\n" + number + solutions[0];
    for (size_t i = 1; i < solutions.size(); i++) text += " (" + number + solutions[i] + ")";
    return text + " *\n\n";
}

// Mates in one, so that every search ends at its first iterations; a wrong solution leaves the
// position unsolved without a long search.
const char* const backRankMate = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
// The same position with ranks and colours swapped, so that a mate by Black can be checked against
// the same mate by White.
const char* const blackBackRankMate = "3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1";
// Mate in two with exactly two first moves, Ra7 and Rb7, and no mate in one.
const char* const rookLadder = "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1";

TEST(TestsuiteProcess, CountsSolvedPositionsAndListsTheOthers) {
    const std::string directory = makeWorkDirectory();
    // Kf1 is legal but does not mate, so the second game stays unsolved while the first and third
    // are solved. This gives 2/3 and the number 2 in the list.
    writeFile(directory + "/three.pgn", suiteGame("A", backRankMate, {"Rd8#"}) +
                                            suiteGame("A", backRankMate, {"Kf1"}) +
                                            suiteGame("A", blackBackRankMate, {"Rd1#"}));
    // The main move h3 is not the mate, but the variation Rd8# is: finding any one of the listed
    // moves solves an ordinary position.
    writeFile(directory + "/all.pgn", suiteGame("A", backRankMate, {"h3", "Rd8#"}));
    const EngineRun three = runEngine(directory, {"-t", "three.pgn"});
    // An unsolved position is a result and not an error, so the status stays 0.
    EXPECT_EQ(three.status, 0) << three.text();
    EXPECT_TRUE(three.has("Processing file 'three.pgn' [3 game(s)]")) << three.text();
    EXPECT_TRUE(three.has("2 (3): A-B")) << three.text();
    EXPECT_EQ(three.count("Testsuite 'three.pgn': 2/3 solved, "), 1) << three.text();
    EXPECT_TRUE(three.has("Not solved: 2 ")) << three.text();
    // A mate for Black is shown from White's view, with its distance.
    EXPECT_GE(three.count("1: 00:00:00 1... Rd1# (-#1) "), 1) << three.text();
    EXPECT_GE(three.count("1: 00:00:00 1. Rd8# (#1) "), 1) << three.text();
    EXPECT_EQ(three.lines.back(), "Main thread terminated.");

    const EngineRun all = runEngine(directory, {"-t", "all.pgn"});
    EXPECT_EQ(all.count("Testsuite 'all.pgn': 1/1 solved, "), 1) << all.text();
    EXPECT_TRUE(all.has("Not solved: ")) << all.text();
}

TEST(TestsuiteProcess, MateProblemNeedsEveryMatingFirstMove) {
    const std::string directory = makeWorkDirectory();
    // The bracket in the White tag makes a game a mate problem of that length. The first lists
    // both mating moves and is solved. The second leaves out Rb7, and the third asks for a mate in
    // one that does not exist, so 1/3 are solved.
    writeFile(directory + "/mates.pgn", suiteGame("Both [#2]", rookLadder, {"Ra7", "Rb7"}) +
                                            suiteGame("One [#2]", rookLadder, {"Ra7"}) +
                                            suiteGame("Wrong depth [#1]", rookLadder, {"Ra7", "Rb7"}));
    const EngineRun run = runEngine(directory, {"-t", "mates.pgn"});
    EXPECT_EQ(run.status, 0) << run.text();
    EXPECT_EQ(run.count("Testsuite 'mates.pgn': 1/3 solved, "), 1) << run.text();
    // Unsolved mate problems are not listed.
    EXPECT_TRUE(run.has("Not solved: ")) << run.text();
    // A mate in two takes three half-moves, White, Black and White, hence depth 3. The two [#2]
    // games give at least one such line each.
    EXPECT_GE(run.count("3: 00:00:00 "), 2) << "the mate in two is reported at its depth\n" << run.text();
}

TEST(TestsuiteProcess, EvaluationOnlyRunSolvesAndCountsNothing) {
    const std::string directory = makeWorkDirectory();
    writeFile(directory + "/quiet.pgn",
              suiteGame("A", backRankMate, {"Rd8#"}) + suiteGame("A", blackBackRankMate, {"Rd1#"}));
    const EngineRun run = runEngine(directory, {"-d", "-t", "quiet.pgn"});
    EXPECT_EQ(run.status, 0) << run.text();
    // Both positions are mates in one that a search would solve, so 0/2 shows that -d kept -t from
    // searching. With no nodes and no time in it, the whole line is known and can be compared
    // exactly.
    EXPECT_TRUE(run.has("Testsuite 'quiet.pgn': 0/2 solved, 0 nodes")) << run.text();
    EXPECT_TRUE(run.has("Not solved: ")) << run.text();
    EXPECT_EQ(run.count("1: "), 0) << "nothing is searched\n" << run.text();
}

TEST(TestsuiteProcess, ShortSearchReportsNodesWithoutSpeed) {
    const std::string directory = makeWorkDirectory();
    writeFile(directory + "/one.pgn", suiteGame("A", backRankMate, {"Rd8#"}));
    const EngineRun run = runEngine(directory, {"-t", "one.pgn"});
    int nodeLines = 0;
    for (const std::string& line : run.lines) {
        long long nodes = 0;
        long ms = 0;
        char tail = 0;
        // The result 2 means that both numbers were read and nothing was left for %c. Text after
        // "msec", such as a speed, would make it 3 and the line would not count.
        if (sscanf(line.c_str(), "%lld nodes in %ld msec%c", &nodes, &ms, &tail) == 2) {
            nodeLines++;
            EXPECT_GT(nodes, 0);
            EXPECT_LE(ms, 1000);
        }
    }
    // Also guards the checks inside the loop, which would pass unnoticed if no line matched.
    EXPECT_EQ(nodeLines, 1) << run.text();
    EXPECT_EQ(run.text().find("knps"), std::string::npos) << run.text();
}

TEST(TestsuiteProcess, GamesThatCannotBeSearched) {
    const std::string directory = makeWorkDirectory();
    // No FEN tag: the start position, where every first move is a solution. A FEN that the
    // board refuses, and a game without moves, are reported and not searched.
    const std::vector<std::string> everyFirstMove = {"a3", "a4", "b3",  "b4",  "c3",  "c4", "d3",
                                                     "d4", "e3", "e4",  "f3",  "f4",  "g3", "g4",
                                                     "h3", "h4", "Na3", "Nc3", "Nf3", "Nh3"};
    // A FEN without SetUp: the moves were read from the FEN's position, which is then searched.
    const std::string fenWithoutSetUp =
        "[White \"NoSetUp\"]\n[Black \"B\"]\n[FEN \"" + std::string(backRankMate) + "\"]\n\n1. Rd8# *\n\n";
    const std::string noMoves = "[White \"Empty\"]\n[Black \"B\"]\n[SetUp \"1\"]\n[FEN \"" +
                                std::string(backRankMate) + "\"]\n\n*\n\n";
    writeFile(directory + "/odd.pgn", suiteGame("Start", "", everyFirstMove) +
                                          suiteGame("Bad", "8/8/8/8/8/8/8/8 w - - 0 1", {"e4"}) + noMoves +
                                          fenWithoutSetUp);
    const EngineRun run = runEngine(directory, {"-t", "odd.pgn"});
    EXPECT_EQ(run.status, 0) << run.text();
    EXPECT_TRUE(run.has("rnbqkbnr")) << "the start position is printed\n" << run.text();
    EXPECT_EQ(run.count("### Invalid FEN '8/8/8/8/8/8/8/8 w - - 0 1'"), 1) << run.text();
    EXPECT_EQ(run.count("### No solution move"), 1) << run.text();
    EXPECT_EQ(run.count("Testsuite 'odd.pgn': 2/4 solved, "), 1) << run.text();
    EXPECT_TRUE(run.has("Not solved: 2 3 ")) << run.text();
}

// Suites as people write them: tags right after the moves of the game before, moves right after
// the tags, glyphs and comments against the moves, castling with zeros, a promotion without '=',
// an escape line, carriage returns for line ends; every position is a mate in one and solved.
TEST(TestsuiteProcess, SolutionsAsPeopleWriteThemAreRead) {
    const std::string directory = makeWorkDirectory();
    writeFile(directory + "/written.pgn",
              "% from an old collection\n"
              "[White \"A\"]\n[FEN \"" +
                  std::string(backRankMate) +
                  "\"]\n1. Rd8#$1;the back rank\n*\n"
                  "[White \"B\"]\n[SetUp \"1\"]\n[FEN \"2rkr3/2p1p3/8/8/8/8/8/R3K3 w Q - 0 1\"]\n\n"
                  "1. 0-0-0#$3 (1. Rd1#) *\n"
                  "[White \"C\"]\r[FEN \"7k/P5pp/8/8/8/8/8/6K1 w - - 0 1\"]\r\r1. a8Q# (1. a8r#) *\r");
    const EngineRun run = runEngine(directory, {"-t", "written.pgn"});
    EXPECT_EQ(run.status, 0) << run.text();
    EXPECT_TRUE(run.has("Processing file 'written.pgn' [3 game(s)]")) << run.text();
    EXPECT_EQ(run.count("Testsuite 'written.pgn': 3/3 solved, "), 1) << run.text();
}

TEST(TestsuiteProcess, LongNotSolvedListIsWrittenWhole) {
    const std::string directory = makeWorkDirectory();
    std::string suite;
    std::string expected = "Not solved: ";
    // The list grows to 1504 characters: 12 for the heading, 18 for the numbers 1 to 9, 270 for 10
    // to 99 and 1204 for 100 to 400, each number with its blank. The refused FEN keeps 400 games
    // quick, as none is searched.
    for (int i = 1; i <= 400; i++) {
        suite += suiteGame("Bad", "8/8/8/8/8/8/8/8 w - - 0 1", {"e4"});
        expected += std::to_string(i) + " ";
    }
    writeFile(directory + "/bad.pgn", suite);
    const EngineRun run = runEngine(directory, {"-t", "bad.pgn"});
    EXPECT_TRUE(run.has(expected)) << run.lines.size() << " lines";
}

// Positions from the engine's own games at depth 7 whose move a depth-2 search misses: checks,
// forks and quiet winning moves; each is found within a few iterations.
TEST(TestsuiteProcess, SelfPlayTacticsAreSolved) {
    const std::string directory = makeWorkDirectory();
    // Copied into the work directory so that the engine can open it by its bare name, which is
    // also the name in its summary line.
    writeFile(directory + "/tactics.pgn", fixture("tactics.pgn"));
    const EngineRun run = runEngine(directory, {"-t", "tactics.pgn"});
    EXPECT_EQ(run.status, 0) << run.text();
    EXPECT_EQ(run.count("Testsuite 'tactics.pgn': 12/12 solved, "), 1) << run.text();
    EXPECT_TRUE(run.has("Not solved: ")) << run.text();
}

TEST(TestsuiteLine, ScoresFromWhitesView) {
    // value is from the view of color, and the line turns it to White's: -120 for Black prints
    // 1.20. The mate scores fit a distance in half-moves below 30000, halved and rounded up: 29999
    // is 1 half-move and #1, 29998 is 2 and still #1, 29997 is 3 and #2.
    struct Case {
        int value, color;
        const char* line;
    } cases[] = {
        {-120, black, "7: 00:00:01 e5 (1.20) 1,234,567\n"},
        {120, white, "7: 00:00:01 e5 (1.20) 1,234,567\n"},
        {29999, black, "7: 00:00:01 e5 (-#1) 1,234,567\n"},
        {-29998, black, "7: 00:00:01 e5 (#1) 1,234,567\n"},
        {29997, white, "7: 00:00:01 e5 (#2) 1,234,567\n"},
    };
    const uint8_t uciMode = commandLineOptions.uciMode;
    // The option is shared by the whole test process. It is cleared for the plain form of the line
    // and put back after the loop, so that other tests find it unchanged.
    commandLineOptions.uciMode = 0;
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        // The 1999 milliseconds appear as 00:00:01, so the time is cut to whole seconds and not
        // rounded.
        printTestsuiteLine(7, 1999, "e5", c.value, 1234567, c.color);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.value;
    }
    commandLineOptions.uciMode = uciMode;
}

// In the order in which the engine reports them, which the tests compare by index. "Test" must
// stay last, since it is the module that needs the suite file.
const char* const moduleNames[] = {"Io",  "Tools",          "Coordination", "Bitboard",   "Position",
                                   "Fen", "Movegeneration", "Hash",         "Matesearch", "Search",
                                   "Pgn", "Evaluation",     "Xboard",       "Tablebase",  "Test"};

TEST(ModuleTestProcess, AllModulesWithTheSuiteFile) {
    const std::string directory = makeWorkDirectory();
    writeFile(directory + "/moduletest.pgn", fixture("moduletest.pgn"));
    const EngineRun run = runEngine(directory, {"-m"});
    EXPECT_EQ(run.status, 0) << run.text();
    std::vector<std::string> reported;
    for (const std::string& line : run.lines)
        if (line.rfind("Module ", 0) == 0) reported.push_back(line);
    // Stops the test on a wrong count, because the loop below indexes all 15 entries.
    ASSERT_EQ(reported.size(), 15u) << run.text();
    for (size_t i = 0; i < 15; i++)
        EXPECT_EQ(reported[i], std::string("Module ") + moduleNames[i] + " tested successfully.");
    EXPECT_EQ(run.count("Testsuite 'moduletest.pgn': 4/4 solved, "), 1) << run.text();
    const size_t n = run.lines.size();
    // n is unsigned, so with fewer than four lines n - 4 would wrap around to a huge index.
    ASSERT_GE(n, 4u);
    EXPECT_EQ(run.lines[n - 4], "Module Test tested successfully.");
    EXPECT_EQ(run.lines[n - 3], "");
    EXPECT_EQ(run.lines[n - 2], "Moduletest finished successfully.");
    EXPECT_EQ(run.lines[n - 1], "Main thread terminated.");
}

// With tablebases registered the Tablebase module probes rook and bishop-and-knight endings.
TEST(ModuleTestProcess, ProbesTheRegisteredTablebases) {
    const std::string directory = makeWorkDirectory();
    writeFile(directory + "/moduletest.pgn", fixture("moduletest.pgn"));
    // The path must be absolute: the test checks it from its own directory, but the engine looks
    // it up from the work directory.
    const std::string tables = std::string(CORVANTIS_TABLEBASE_FIXTURES) + "/plain";
    // Makes missing table files fail here with their path, before a run that would have nothing to
    // probe.
    ASSERT_TRUE(exists(tables + "/krk.nbw")) << tables;
    const EngineRun run = runEngine(directory, {"-e", tables, "-m"});
    EXPECT_EQ(run.status, 0) << run.text();
    EXPECT_TRUE(run.has("Module Tablebase tested successfully.")) << run.text();
    EXPECT_TRUE(run.has("Moduletest finished successfully.")) << run.text();
}

TEST(ModuleTestProcess, MissingSuiteFileFailsAtTheLastModule) {
    const std::string directory = makeWorkDirectory();
    writeFile(directory + "/games.pgn", fixture("moduletest.pgn"));
    const EngineRun run = runEngine(directory, {"-m", "-t", "games.pgn", "-b", "games.pgn"});
    EXPECT_EQ(run.status, 255) << run.text();
    std::vector<std::string> expected;
    for (int i = 0; i < 14; i++)
        expected.push_back(std::string("Module ") + moduleNames[i] + " tested successfully.");
    expected.push_back("### PGN file 'moduletest.pgn' could not be opened. ###");
    expected.push_back("");
    expected.push_back("##### Moduletest failed! #####");
    EXPECT_EQ(run.lines, expected) << run.text();
    EXPECT_FALSE(exists(directory + "/games.bki"));
}

// The first game has a result and enters the book. The second ends with "*" and is skipped, so one
// file covers both cases.
const char* const twoGames = "[White \"Anna\"]\n[Black \"Boris\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n"
                             "[White \"Carl\"]\n[Black \"Dora\"]\n[Result \"*\"]\n\n1. d4 *\n";

TEST(BookProcess, BookSwitchAloneBuildsTheBookAndEnds) {
    const std::string directory = makeWorkDirectory();
    writeFile(directory + "/games.pgn", twoGames);
    const EngineRun run = runEngine(directory, {"-b", "games.pgn"});
    EXPECT_EQ(run.status, 0) << run.text();
    const std::vector<std::string> expected = {"",
                                               "Processing book file 'games.pgn' [2 game(s)]",
                                               "Processing book game #1.",
                                               "Processing book game #2.",
                                               "Skipping book game Carl-Dora.",
                                               "Main thread terminated."};
    EXPECT_EQ(run.lines, expected) << run.text();
    struct stat index = {}, moves = {};
    ASSERT_EQ(stat((directory + "/games.bki").c_str(), &index), 0);
    ASSERT_EQ(stat((directory + "/games.bkm").c_str(), &moves), 0);
    // Exact sizes, so any change to the layout of the book files shows up here. The only moves
    // stored come from the first game, e4 and e5.
    EXPECT_EQ(index.st_size, 160112);
    EXPECT_EQ(moves.st_size, 32);
}

TEST(BookProcess, BookFilesThatCannotBeHadFailTheRun) {
    const std::string directory = makeWorkDirectory();
    // The index is named after the source with the ending .bki, so a source that already has this
    // name would collide with its own index.
    writeFile(directory + "/games.bki", twoGames);
    for (const char* source : {"games.bki", "missing/games.pgn"}) {
        const EngineRun run = runEngine(directory, {"-b", source});
        EXPECT_EQ(run.status, 255) << source << "\n" << run.text();
        // The error must be the only line, without a heading before it or a closing line after it.
        // The check also protects lines[0] below.
        ASSERT_EQ(run.lines.size(), 1u) << source << "\n" << run.text();
        EXPECT_EQ(run.lines[0].rfind("### ", 0), 0u) << run.lines[0];
    }
}

TEST(CommandLineModes, ModuleTestsThenSuiteThenBook) {
    const std::string directory = makeWorkDirectory();
    writeFile(directory + "/moduletest.pgn", fixture("moduletest.pgn"));
    writeFile(directory + "/games.pgn", twoGames);
    const EngineRun run = runEngine(directory, {"-m", "-t", "moduletest.pgn", "-b", "games.pgn"});
    EXPECT_EQ(run.status, 0) << run.text();
    std::vector<std::string> milestones;
    // Keeps only the lines that mark the start or end of a mode, so the order can be compared
    // without the search output between them.
    for (const std::string& line : run.lines)
        if (line == "Moduletest finished successfully." || line.rfind("Processing file", 0) == 0 ||
            line.rfind("Processing book file", 0) == 0 || line == "Main thread terminated.")
            milestones.push_back(line);
    // The suite file appears twice: first inside the module tests, before their closing line, and
    // then for -t. The book follows last, although nothing but the order of the modes forces it.
    const std::vector<std::string> expected = {
        "Processing file 'moduletest.pgn' [4 game(s)]", "Moduletest finished successfully.",
        "Processing file 'moduletest.pgn' [4 game(s)]", "Processing book file 'games.pgn' [2 game(s)]",
        "Main thread terminated."};
    EXPECT_EQ(milestones, expected) << run.text();
    EXPECT_TRUE(exists(directory + "/games.bkm"));
}

TEST(CommandLineModes, MissingSuiteFileEndsTheRunWithoutBook) {
    const std::string directory = makeWorkDirectory();
    writeFile(directory + "/games.pgn", twoGames);
    const EngineRun run = runEngine(directory, {"-t", "missing.pgn", "-b", "games.pgn"});
    EXPECT_EQ(run.status, 255) << run.text();
    EXPECT_EQ(run.lines, std::vector<std::string>{"### PGN file 'missing.pgn' could not be opened. ###"});
    EXPECT_FALSE(exists(directory + "/games.bki"));
}

// A PGN file that is missing, a directory, a FIFO without a writer or the pipe on standard input
// can be neither indexed nor read again: the suite and the book end with a message naming it
// and status 255 (a sanitizer report would end them otherwise), and the book built before stays
// as it was, byte for byte.
TEST(CommandLineModes, PgnFilesThatCannotBeReadFailTheRun) {
    const std::string directory = makeWorkDirectory();
    ASSERT_EQ(mkdir((directory + "/folder.pgn").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((directory + "/fifo.pgn").c_str(), 0600), 0);
    const struct {
        const char* file;
        const char* reason;
    } files[] = {
        {"missing.pgn", "could not be opened"},
        {"folder.pgn", "is not a regular file"},
        {"fifo.pgn", "is not a regular file"},
        {"/dev/stdin", "is not a regular file"},
    };
    const std::string oldIndex = "the index of an earlier book";
    const std::string oldMoves = "its moves";
    for (const auto& test : files) {
        const std::string file = test.file;
        const bool local = file[0] != '/';
        const std::string stem = directory + "/" + file.substr(0, file.rfind('.'));
        for (const char* mode : {"-t", "-b"}) {
            if (local) {
                writeFile(stem + ".bki", oldIndex);
                writeFile(stem + ".bkm", oldMoves);
            }
            const EngineRun run = runEngine(directory, {mode, file});
            EXPECT_EQ(run.status, 255) << mode << " " << file << "\n" << run.text();
            EXPECT_EQ(run.lines,
                      std::vector<std::string>{"### PGN file '" + file + "' " + test.reason + ". ###"})
                << mode << " " << file;
            if (!local) continue;
            EXPECT_EQ(readFile(stem + ".bki"), oldIndex) << mode << " " << file;
            EXPECT_EQ(readFile(stem + ".bkm"), oldMoves) << mode << " " << file;
        }
    }
}

// The book of twoGames, built in the directory: its two files, and the files beside it.
struct EarlierBook {
    std::string index, moves;
    std::set<std::string> files;
};

EarlierBook buildEarlierBook(const std::string& directory) {
    writeFile(directory + "/games.pgn", twoGames);
    EXPECT_EQ(runEngine(directory, {"-b", "games.pgn"}).status, 0);
    return {readFile(directory + "/games.bki"), readFile(directory + "/games.bkm"), filesIn(directory)};
}

void expectEarlierBook(const std::string& directory, const EarlierBook& book, const std::string& shown) {
    EXPECT_EQ(readFile(directory + "/games.bki"), book.index) << shown;
    EXPECT_EQ(readFile(directory + "/games.bkm"), book.moves) << shown;
}

// A rebuild that fails, stopped by an illegal move of its source or by an index file that cannot
// be written (beyond a file-size limit, as on a full disk), ends with its message and status 255
// and leaves the earlier book byte for byte, with no file beside it.
TEST(BookProcess, FailedRebuildLeavesTheEarlierBook) {
    const std::string illegal =
        std::string(twoGames) +
        "\n[White \"Emil\"]\n[Black \"Fay\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Ke3 Nc6 1-0\n";
    // The shell ignores the signal of an oversized write, so the write itself fails.
    const std::string limited = "trap '' XFSZ; ulimit -f 64 && exec \"$0\" -b games.pgn";
    const struct {
        const char* what;
        std::string source;
        std::vector<std::string> arguments; // with the shell, else with the engine
        std::string message;
    } cases[] = {
        {"illegal move", illegal, {}, "### Illegal move: Ke3 Nc6 1-0"},
        {"index not written",
         twoGames,
         {"-c", limited, CORVANTIS_ENGINE_PATH},
         "### Book index file could not be written: no book is built. ###"},
    };
    for (const auto& c : cases) {
        const std::string directory = makeWorkDirectory();
        const EarlierBook book = buildEarlierBook(directory);
        writeFile(directory + "/games.pgn", c.source);
        const EngineRun run = c.arguments.empty() ? runEngine(directory, {"-b", "games.pgn"})
                                                  : runEngine(directory, c.arguments, 120000, "/bin/sh");
        EXPECT_EQ(run.status, 255) << c.what << "\n" << run.text();
        EXPECT_TRUE(run.has(c.message)) << c.what << "\n" << run.text();
        EXPECT_FALSE(run.has("Main thread terminated.")) << c.what;
        expectEarlierBook(directory, book, c.what);
        EXPECT_EQ(filesIn(directory), book.files) << c.what;
    }
}

// Games of sixteen pawn moves: the pawns of each file step one or two squares as the bits of the
// game's number say, so every game is legal and most games add new positions to the book.
std::string pawnGames(int count) {
    std::string text;
    for (int game = 0; game < count; game++) {
        text += "[White \"A\"]\n[Black \"B\"]\n[Result \"1-0\"]\n\n";
        for (int ply = 0; ply < 16; ply++) {
            const bool far = (game >> (15 - ply) & 1) != 0;
            const bool whiteMoves = ply % 2 == 0;
            if (whiteMoves) text += std::to_string(ply / 2 + 1) + ". ";
            text += static_cast<char>('a' + ply / 2);
            text += whiteMoves ? (far ? "4 " : "3 ") : (far ? "5 " : "6 ");
        }
        text += "1-0\n\n";
    }
    return text;
}

// A build killed in the middle of its games leaves the earlier book byte for byte; its temporary
// files stay, and the next build replaces them and leaves none.
TEST(BookProcess, KilledBuildLeavesTheEarlierBook) {
    const std::string directory = makeWorkDirectory();
    const EarlierBook book = buildEarlierBook(directory);
    // 16384 games make a moves file of 512 KB, in about a second; the kill comes at a quarter.
    writeFile(directory + "/games.pgn", pawnGames(16384));
    const std::string newMoves = directory + "/games.bkm.tmp";
    EngineProcess engine;
    engine.workDirectory = directory;
    ASSERT_TRUE(startEngine(engine, CORVANTIS_ENGINE_PATH, {"-b", "games.pgn"}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    struct stat moves = {};
    while ((stat(newMoves.c_str(), &moves) != 0 || moves.st_size < 128 * 1024) &&
           std::chrono::steady_clock::now() < deadline) {
        std::string line;
        readLine(engine, line, 5); // the output is not looked at, but the pipe must not fill
        engine.pending.clear();
    }
    EXPECT_GE(moves.st_size, 128 * 1024) << "the build never got that far";
    kill(engine.pid, SIGKILL);
    EXPECT_EQ(waitForExit(engine), 128 + SIGKILL) << "the build ended before the kill";
    expectEarlierBook(directory, book, "killed");
    EXPECT_TRUE(exists(newMoves));

    const EarlierBook rebuilt = buildEarlierBook(directory);
    expectEarlierBook(directory, book, "rebuilt");
    EXPECT_EQ(rebuilt.files, book.files);
}

} // namespace
