// Tablebases through the engine's pipes: "NalimovPath" pointed at the fixture tables gives the
// tables' mate distances in the "info" lines with tablebase hits, the mate claims of a search
// without tables held against the tables' distances, perfect play of a won ending,
// registration while a search runs, the messages of a broken file and of a cache of no size, and
// FIFOs, directories, links and devices under table names passed over without a hang.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "board/context.h"
#include "board/makemove.h"
#include "board/textforms.h"
#include "tests/board/legalperft.h"
#include "tests/protocol/enginepipe.h"
#include "tests/tablebase/compressedwriter.h"
#include "tests/tablebase/tablebasefiles.h"

namespace {

const std::string plainTables = std::string(CORVANTIS_TABLEBASE_FIXTURES) + "/plain";
const std::string compressedTables = std::string(CORVANTIS_TABLEBASE_FIXTURES) + "/matches";

// Moves to mate from the fixture tables read in this process: positive when the side to move
// mates, negative when it is mated.
int signedTableDistance(const char* fen) {
    prepareBoardTables();
    initTablebaseModule();
    EXPECT_EQ(initTablebases(plainTables.c_str()), 0);
    int score = tablebasefiles::probeFen(fen);
    tablebasefiles::forgetTablebases();
    EXPECT_TRUE(score > 29000 || score < -29000) << fen << " is no mate: " << score;
    return score > 0 ? (30001 - score) / 2 : -(score + 30000) / 2;
}

// Moves to mate for the side to move.
int tableMateDistance(const char* fen) {
    const int distance = signedTableDistance(fen);
    EXPECT_GT(distance, 0) << fen;
    return distance;
}

// The word after key in the last line of lines that has it, or "".
std::string lastValueOf(const std::vector<std::string>& lines, const std::string& key) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        std::string value = infoValue(*line, key);
        if (!value.empty()) return value;
    }
    return "";
}

void startWithTables(EngineProcess& engine, const std::string& directory) {
    ASSERT_TRUE(startEngine(engine));
    sendLine(engine, "uci");
    std::vector<std::string> lines;
    ASSERT_TRUE(readUntil(engine, "uciok", lines));
    sendLine(engine, "setoption name NalimovPath value " + directory);
    sendLine(engine, "isready");
    ASSERT_TRUE(readUntil(engine, "readyok", lines));
}

TEST(UciTablebases, MateDistancesAndHits) {
    const char* fens[] = {"8/8/8/3k4/8/8/1Q6/K7 w - - 0 1", "8/8/8/4k3/8/8/8/K6R w - - 0 1",
                          "8/8/8/4K3/8/8/8/k6r b - - 0 1"};
    for (const std::string& directory : {plainTables, compressedTables}) {
        EngineProcess engine;
        startWithTables(engine, directory);
        for (const char* fen : fens) {
            int distance = tableMateDistance(fen);
            sendLine(engine, std::string("position fen ") + fen);
            sendLine(engine, "go depth 10");
            std::vector<std::string> lines;
            ASSERT_TRUE(readUntil(engine, "bestmove", lines, 60000)) << fen;
            EXPECT_EQ(lastValueOf(lines, "score"), "mate " + std::to_string(distance)) << fen;
            EXPECT_GT(atoll(lastValueOf(lines, "tbhits").c_str()), 0) << fen;
        }
        sendLine(engine, "quit");
        EXPECT_EQ(waitForExit(engine), 0);
    }
}

// Mate scores of the lines of a search, against the ending's own distance: an exact "mate N" and
// a "mate N lowerbound" (mate in at most N) need a mate in N, a "mate -N upperbound" (mated within
// N) needs that; a "mate -N lowerbound" claims no mate. When the search finds the mates itself
// (no tables), an exact "mate -N" may be one move longer than being mated takes (the mate bound)
// or shorter (a worse root move's own value in the first iteration), but no more: the values of
// aspiration searches that failed high are written as bounds, however far off they are. Returns
// the number of "lowerbound" lines.
int checkMateClaims(const std::vector<std::string>& lines, int distance, bool withTables) {
    int lowerBounds = 0;
    for (const std::string& line : lines) {
        std::istringstream words(line);
        std::string word, kind, bound;
        while (words >> word && word != "score") {
        }
        int n = 0;
        if (!(words >> kind >> n >> bound)) continue;
        if (bound != "lowerbound" && bound != "upperbound") bound.clear();
        lowerBounds += bound == "lowerbound";
        if (kind != "mate") continue;
        if (n > 0 && bound != "upperbound") {
            EXPECT_TRUE(distance > 0 && n >= distance) << line;
        } else if (n < 0 && bound == "upperbound") {
            EXPECT_TRUE(distance < 0 && -n >= -distance) << line;
        } else if (n < 0 && bound.empty() && !withTables) {
            EXPECT_TRUE(distance < 0 && -n <= -distance + 1) << line;
        }
    }
    return lowerBounds;
}

TEST(UciTablebases, MateClaimsAndBoundsInEndings) {
    struct Case {
        const char* fen;
        const char* go;
        bool failsHigh; // without tables, aspiration searches of the root moves fail high
    } cases[] = {
        {"1Q6/8/8/2k5/8/8/5K2/8 b - - 0 1", "go depth 12", true}, // mated in 7
        {"1Q6/8/8/2k5/8/8/5K2/8 b - - 0 1", "go movetime 300", false},
        {"8/8/6K1/8/8/R7/8/5k2 b - - 0 1", "go depth 15", true}, // mated in 11
        {"1Q6/8/8/2k5/8/8/5K2/8 w - - 0 1", "go depth 14", true},
        {"8/8/6K1/8/8/R7/8/5k2 w - - 0 1", "go depth 15", true},
    };
    // Without tables the search finds the mates itself; with them it ends on the tables' own.
    for (const std::string& directory : {std::string(""), plainTables}) {
        const bool withTables = !directory.empty();
        EngineProcess engine;
        startWithTables(engine, directory);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.fen) + " / " + c.go + (withTables ? " / tables" : ""));
            const int distance = signedTableDistance(c.fen);
            sendLine(engine, "ucinewgame");
            sendLine(engine, std::string("position fen ") + c.fen);
            sendLine(engine, c.go);
            std::vector<std::string> lines;
            ASSERT_TRUE(readUntil(engine, "bestmove", lines, 120000));
            ASSERT_GE(lines.size(), 2u);
            const int lowerBounds = checkMateClaims(lines, distance, withTables);
            if (c.failsHigh && !withTables) {
                EXPECT_GT(lowerBounds, 0);
            }
            if (withTables) {
                const std::string& final = lines[lines.size() - 2];
                EXPECT_EQ(infoValue(final, "score"), "mate " + std::to_string(distance)) << final;
                EXPECT_EQ(final.find("bound"), std::string::npos) << final;
            }
        }
        sendLine(engine, "quit");
        EXPECT_EQ(waitForExit(engine), 0);
    }
}

// "-e" registers the tables before the first command.
TEST(UciTablebases, RegisteredAtStartUp) {
    const char* fen = "8/8/8/3k4/8/8/1Q6/K7 w - - 0 1";
    int distance = tableMateDistance(fen);
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine, CORVANTIS_ENGINE_PATH, {"-e", plainTables}));
    sendLine(engine, std::string("position fen ") + fen);
    sendLine(engine, "go depth 8");
    std::vector<std::string> lines;
    ASSERT_TRUE(readUntil(engine, "bestmove", lines, 60000));
    EXPECT_EQ(lastValueOf(lines, "score"), "mate " + std::to_string(distance));
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
}

// A list written "a; b": the blanks around the second directory are no part of its name, in the
// option and in "-e" alike.
TEST(UciTablebases, BlanksAroundListDirectories) {
    const char* fen = "8/8/8/3k4/8/8/1Q6/K7 w - - 0 1";
    int distance = tableMateDistance(fen);
    const std::string list = "no-tables-here; " + plainTables + " \t";
    for (bool fromCommandLine : {false, true}) {
        SCOPED_TRACE(fromCommandLine ? "-e" : "NalimovPath");
        EngineProcess engine;
        if (fromCommandLine) {
            ASSERT_TRUE(startEngine(engine, CORVANTIS_ENGINE_PATH, {"-e", list}));
        } else {
            ASSERT_TRUE(startEngine(engine));
            sendLine(engine, "setoption name NalimovPath value " + list);
        }
        sendLine(engine, std::string("position fen ") + fen);
        sendLine(engine, "go depth 8");
        std::vector<std::string> lines;
        ASSERT_TRUE(readUntil(engine, "bestmove", lines, 60000));
        EXPECT_EQ(lastValueOf(lines, "score"), "mate " + std::to_string(distance));
        EXPECT_GT(atoll(lastValueOf(lines, "tbhits").c_str()), 0);
        sendLine(engine, "quit");
        EXPECT_EQ(waitForExit(engine), 0);
        EXPECT_EQ(readWorkFile(engine, "corvantis.log"), "") << "a directory was not found";
    }
}

// Both sides play from the tables: the winner mates in exactly the table's number of moves.
TEST(UciTablebases, PlaysAWonRookEndingToMate) {
    const char* start = "8/8/8/4k3/8/8/8/K6R w - - 0 1";
    int distance = tableMateDistance(start);
    EngineProcess engine;
    startWithTables(engine, plainTables);
    static SearchContext context;
    std::string moves;
    int plies = 0;
    for (; plies < 2 * distance + 4; plies++) {
        ASSERT_EQ(setRootFromFen(&context, start), 0);
        std::istringstream played(moves);
        std::string word;
        while (played >> word) ASSERT_GE(playMove(&context, parseCoordinateMove(word.c_str())), 0);
        uint32_t legal[256];
        if (listLegalMoveWords(&context.position, legal) == 0) break;
        sendLine(engine, std::string("position fen ") + start + (moves.empty() ? "" : " moves" + moves));
        sendLine(engine, "go depth 8");
        std::vector<std::string> lines;
        ASSERT_TRUE(readUntil(engine, "bestmove", lines, 60000));
        std::istringstream answer(lines.back());
        std::string bestmove, move;
        answer >> bestmove >> move;
        uint32_t chosen = parseCoordinateMove(move.c_str());
        int count = listLegalMoveWords(&context.position, legal);
        bool isLegal = false;
        for (int i = 0; i < count; i++) isLegal |= (legal[i] & 0xffff) == (chosen & 0xffff);
        ASSERT_TRUE(isLegal) << move << " after" << moves;
        moves += " " + move;
    }
    EXPECT_FALSE(isNotInCheck(&context.position)) << "mated, not stalemated, after" << moves;
    EXPECT_EQ(plies, 2 * distance - 1) << moves;
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
}

// The front end stops and joins a running search before it registers or resizes.
TEST(UciTablebases, OptionsWhileSearching) {
    EngineProcess engine;
    startWithTables(engine, plainTables);
    std::vector<std::string> lines;
    for (int round = 0; round < 4; round++) {
        sendLine(engine, "position fen 8/8/8/4k3/8/8/8/K6R w - - 0 1");
        sendLine(engine, "go depth 40");
        sendLine(engine, round % 2 ? "setoption name NalimovCache value 1"
                                   : "setoption name NalimovPath value " + compressedTables);
        ASSERT_TRUE(readUntil(engine, "bestmove", lines, 60000));
    }
    sendLine(engine, "setoption name NalimovCache value 0");
    sendLine(engine, "setoption name NalimovPath value /nonexistent-tables");
    sendLine(engine, "isready");
    ASSERT_TRUE(readUntil(engine, "readyok", lines));
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
    std::string log = readWorkFile(engine, "corvantis.log");
    EXPECT_NE(log.find("### Could not set tablebase cache size (0 bytes). ###"), std::string::npos) << log;
    EXPECT_NE(log.find("### Error while looking for tablebases in /nonexistent-tables ###"),
              std::string::npos);
}

// A broken compressed file ends the engine at start-up with its message and status 1.
TEST(UciTablebases, BrokenFilesEndTheProgram) {
    std::vector<uint8_t> table(30000, 0);
    struct Case {
        compressedwriter::Fault fault;
        int32_t log2BlockSize;
        size_t cut; // the file cut to this many bytes, 0 for none
        std::string message;
    } cases[] = {
        {compressedwriter::Fault::changedTableByte, 13, 0, " - file broken"},
        {compressedwriter::Fault::truncatedTables, 13, 0, " - read error"}, // shorter than its tables
        {compressedwriter::Fault::none, 13, 50, " - read error"},           // shorter than the header
        {compressedwriter::Fault::none, 12, 0, ": Unsupported block size 4096"},
    };
    for (const Case& c : cases) {
        std::string directory = makeWorkDirectory();
        compressedwriter::Options options;
        options.fault = c.fault;
        options.log2BlockSize = c.log2BlockSize;
        std::string path = directory + "/kqk_nbw.emd";
        std::vector<uint8_t> file = compressedwriter::compressTable(table.data(), 25629, options);
        if (c.cut > 0) file.resize(c.cut);
        ASSERT_TRUE(compressedwriter::writeFile(path, file));
        EngineProcess engine;
        engine.workDirectory = directory;
        ASSERT_TRUE(startEngine(engine, CORVANTIS_ENGINE_PATH, {"-e", directory}));
        std::string line;
        ASSERT_TRUE(readLine(engine, line));
        std::string expected =
            c.log2BlockSize == 13 ? "*** Unable to read " + path + c.message : "*** " + path + c.message;
        EXPECT_EQ(line, expected);
        EXPECT_EQ(waitForExit(engine), 1);
        tablebasefiles::removeDirectory(directory);
    }
}

// A file of the wrong size ends the engine at start-up with the message and status 1.
TEST(UciTablebases, WrongSizesEndTheProgram) {
    std::string directory = makeWorkDirectory();
    ASSERT_TRUE(tablebasefiles::makeSparseFile(directory + "/kqk.nbw", 25628));
    EngineProcess engine;
    engine.workDirectory = directory;
    ASSERT_TRUE(startEngine(engine, CORVANTIS_ENGINE_PATH, {"-e", directory}));
    std::string line;
    ASSERT_TRUE(readLine(engine, line));
    EXPECT_EQ(line, "*** " + directory + "/kqk.nbw corrupted 25629 25629 25628");
    EXPECT_EQ(waitForExit(engine), 1);
    tablebasefiles::removeDirectory(directory);
}

// What can stand under a table name besides a table file.
enum class Special { fifo, directory, symlinkLoop, danglingLink, deviceLink, unreadable };

bool makeSpecialFile(Special kind, const std::string& path) {
    switch (kind) {
    case Special::fifo: return mkfifo(path.c_str(), 0644) == 0;
    case Special::directory: return mkdir(path.c_str(), 0755) == 0;
    case Special::symlinkLoop: return symlink(path.c_str(), path.c_str()) == 0;
    case Special::danglingLink: return symlink("no-such-table", path.c_str()) == 0;
    case Special::deviceLink: return symlink("/dev/null", path.c_str()) == 0;
    case Special::unreadable:
        // One byte: read, it would end the engine as a file of the wrong size.
        return tablebasefiles::writeBytes(path, {0}) && chmod(path.c_str(), 0) == 0;
    }
    return false;
}

// A directory holding the special file under specialName and, unless goodName is empty, the
// fixture kqk.nbw of the given form under goodName.
std::string makeTableDirectory(Special kind, const char* specialName, const char* goodName,
                               const char* form) {
    std::string directory = makeWorkDirectory();
    EXPECT_EQ(chmod(directory.c_str(), 0755), 0);
    EXPECT_TRUE(makeSpecialFile(kind, directory + "/" + specialName)) << specialName;
    if (*goodName != 0) {
        std::string from =
            tablebasefiles::fixtureDirectory(form) + "/kqk.nbw" + (strcmp(form, "plain") == 0 ? "" : ".emd");
        EXPECT_TRUE(tablebasefiles::copyFile(from, directory + "/" + goodName)) << goodName;
    }
    return directory;
}

// The engine answers "isready" at once after registering the list, and its search takes the
// kqk mate from the good white-to-move file: the only file that gives tablebase hits here.
void expectGoodTableProbed(EngineProcess& engine, const std::string& list, const std::string& what) {
    const char* fen = "8/8/8/3k4/8/8/1Q6/K7 w - - 0 1";
    static const int distance = tableMateDistance(fen);
    std::vector<std::string> lines;
    sendLine(engine, "uci");
    ASSERT_TRUE(readUntil(engine, "uciok", lines)) << what;
    sendLine(engine, "setoption name NalimovPath value " + list);
    sendLine(engine, "isready");
    ASSERT_TRUE(readUntil(engine, "readyok", lines)) << what;
    sendLine(engine, std::string("position fen ") + fen);
    sendLine(engine, "go depth 10");
    ASSERT_TRUE(readUntil(engine, "bestmove", lines, 60000)) << what;
    EXPECT_EQ(lastValueOf(lines, "score"), "mate " + std::to_string(distance)) << what;
    EXPECT_GT(atoll(lastValueOf(lines, "tbhits").c_str()), 0) << what;
}

TEST(UciTablebases, OnlyRegularFilesAreTables) {
    struct Case {
        const char* what;
        Special kind;
        const char* specialName;
        const char* goodName; // beside it, or in the next directory when nextDirectory
        const char* form;
        bool nextDirectory;
    } cases[] = {
        {"FIFO", Special::fifo, "kqk.nbw", "kqk.nbw.emd", "matches", false},
        {"FIFO, compressed name", Special::fifo, "kqk.nbw.emd", "kqk_nbw.emd", "stored", false},
        {"FIFO, next directory", Special::fifo, "kqk.nbw", "kqk.nbw", "plain", true},
        {"directory", Special::directory, "kqk.nbw", "kqk.nbw.emd", "literals", false},
        {"directory, compressed name", Special::directory, "kqk.nbw.emd", "kqknbw.emd", "matches", false},
        {"symlink loop", Special::symlinkLoop, "kqk.nbw", "kqk_nbw_emd", "matches", false},
        {"dangling link", Special::danglingLink, "kqk.nbw", "kqknbw.emd", "stored", false},
        {"/dev/null", Special::deviceLink, "kqk.nbw", "kqk.nbw.emd", "literals", false},
        {"/dev/null, next directory", Special::deviceLink, "kqk.nbw", "kqk.nbw", "plain", true},
    };
    for (const Case& c : cases) {
        std::string first =
            makeTableDirectory(c.kind, c.specialName, c.nextDirectory ? "" : c.goodName, c.form);
        std::string list = first, second;
        if (c.nextDirectory) {
            second = makeWorkDirectory();
            std::string from = tablebasefiles::fixtureDirectory(c.form) + "/kqk.nbw";
            ASSERT_TRUE(tablebasefiles::copyFile(from, second + "/" + c.goodName));
            list += ";" + second;
        }
        EngineProcess engine;
        ASSERT_TRUE(startEngine(engine));
        expectGoodTableProbed(engine, list, c.what);
        sendLine(engine, "quit");
        EXPECT_EQ(waitForExit(engine), 0) << c.what;
        tablebasefiles::removeDirectory(first);
        tablebasefiles::removeDirectory(second);
    }
}

// A file that its owner cannot read is no table for the engine. Root reads any file, so as root
// the engine runs as "nobody" for this case.
TEST(UciTablebases, UnreadableFileIsPassedOver) {
    const std::string setpriv = "/usr/bin/setpriv";
    const std::string dropRights = setpriv + " --reuid=65534 --regid=65534 --clear-groups";
    bool asRoot = geteuid() == 0;
    if (asRoot && (access(setpriv.c_str(), X_OK) != 0 ||
                   system((dropRights + " test -x " CORVANTIS_ENGINE_PATH).c_str()) != 0)) {
        GTEST_SKIP() << "running as root without a way to run the engine as nobody: root reads a "
                        "file of mode 000";
    }
    std::string directory = makeTableDirectory(Special::unreadable, "kqk.nbw", "kqk.nbw.emd", "matches");
    if (asRoot && system((dropRights + " test -r '" + directory + "/kqk.nbw.emd'").c_str()) != 0)
        GTEST_SKIP() << "nobody cannot reach " << directory << ": $TMPDIR is closed to other users";
    EngineProcess engine;
    engine.workDirectory = makeWorkDirectory();
    ASSERT_EQ(chmod(engine.workDirectory.c_str(), 0777), 0); // the log file of nobody
    if (asRoot) {
        ASSERT_TRUE(startEngine(engine, setpriv,
                                {"--reuid=65534", "--regid=65534", "--clear-groups", CORVANTIS_ENGINE_PATH}));
    } else {
        ASSERT_TRUE(startEngine(engine));
    }
    expectGoodTableProbed(engine, directory, "mode 000");
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
    tablebasefiles::removeDirectory(directory);
    tablebasefiles::removeDirectory(engine.workDirectory);
}

// A table file replaced by a FIFO after registration: its probes find no value, the search still
// stops when told, and the other tables are still probed.
TEST(UciTablebases, FifoSwappedInAfterRegistration) {
    std::string directory = makeWorkDirectory();
    for (const char* name : {"kqk.nbw", "krk.nbw"})
        ASSERT_TRUE(tablebasefiles::copyFile(plainTables + "/" + name, directory + "/" + name));
    EngineProcess engine;
    startWithTables(engine, directory);
    ASSERT_EQ(remove((directory + "/kqk.nbw").c_str()), 0);
    ASSERT_EQ(mkfifo((directory + "/kqk.nbw").c_str(), 0644), 0);

    std::vector<std::string> lines;
    sendLine(engine, "position fen 8/8/8/3k4/8/8/1Q6/K7 w - - 0 1");
    sendLine(engine, "go infinite");
    EXPECT_TRUE(readUntil(engine, "info depth 6", lines)) << "the search goes on past the first probes";
    sendLine(engine, "stop");
    ASSERT_TRUE(readUntil(engine, "bestmove", lines));
    EXPECT_EQ(lastValueOf(lines, "tbhits"), "0");

    const char* rookFen = "8/8/8/4k3/8/8/8/K6R w - - 0 1";
    int distance = tableMateDistance(rookFen);
    lines.clear();
    sendLine(engine, std::string("position fen ") + rookFen);
    sendLine(engine, "go depth 10");
    ASSERT_TRUE(readUntil(engine, "bestmove", lines, 60000));
    EXPECT_EQ(lastValueOf(lines, "score"), "mate " + std::to_string(distance));
    EXPECT_GT(atoll(lastValueOf(lines, "tbhits").c_str()), 0);
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
    tablebasefiles::removeDirectory(directory);
}

} // namespace
