// Tablebases through the engine's pipes: "NalimovPath" pointed at the fixture tables gives the
// tables' mate distances in the "info" lines with tablebase hits, perfect play of a won ending,
// registration while a search runs, and the messages of a broken file and of a cache of no size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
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

// Moves to mate for the side to move, from the fixture tables read in this process.
int tableMateDistance(const char* fen) {
    prepareBoardTables();
    initTablebaseModule();
    EXPECT_EQ(initTablebases(plainTables.c_str()), 0);
    int score = tablebasefiles::probeFen(fen);
    tablebasefiles::forgetTablebases();
    EXPECT_GT(score, 29000) << fen;
    return (30001 - score) / 2;
}

// The word after key in the last line of lines that has it, or "".
std::string lastValueOf(const std::vector<std::string>& lines, const std::string& key) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        std::istringstream words(*line);
        std::string word;
        while (words >> word) {
            if (word != key) continue;
            std::string value, more;
            words >> value;
            if (key == "score" && words >> more) value += " " + more;
            return value;
        }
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

} // namespace
