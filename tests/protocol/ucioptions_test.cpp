// Options through the engine's pipes as a GUI sets them: the table starts at the announced
// "Hash" size, piece values reach the evaluation, names match without regard to case, a table
// directory may hold blanks, and a log file that cannot be opened never touches the protocol.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/protocol/enginepipe.h"

namespace {

struct SearchAnswer {
    std::string score; // "cp 93" or "mate 3"
    long long nodes = -1;
    long long tablebaseHits = -1;
    std::string bestMove;
};

// Sends the commands and reads the answer of the "go" among them: the last line with a
// principal variation, and the best move.
bool search(EngineProcess& engine, const std::vector<std::string>& commands, SearchAnswer& answer) {
    for (const std::string& command : commands) sendLine(engine, command);
    std::vector<std::string> lines;
    if (!readUntil(engine, "bestmove", lines, 60000)) return false;
    answer = SearchAnswer();
    answer.bestMove = infoValue(lines.back(), "bestmove");
    for (const std::string& line : lines) {
        if (line.find(" pv ") == std::string::npos) continue;
        answer.score = infoValue(line, "score");
        answer.nodes = atoll(infoValue(line, "nodes").c_str());
        answer.tablebaseHits = atoll(infoValue(line, "tbhits").c_str());
    }
    return !answer.score.empty();
}

void waitUntilReady(EngineProcess& engine) {
    sendLine(engine, "isready");
    std::vector<std::string> lines;
    ASSERT_TRUE(readUntil(engine, "readyok", lines, 60000));
}

#if !defined(__SANITIZE_ADDRESS__) // its allocator keeps freed blocks in quarantine
// Resident memory of the engine in kB, from its status file.
long long residentKilobytes(const EngineProcess& engine) {
    std::ifstream status("/proc/" + std::to_string(engine.pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return atoll(line.c_str() + 6);
    return -1;
}
#endif

// A GUI that sends only the options it changes leaves "Hash" at its default: the table must
// have that size from the start, searching exactly as after "setoption name Hash value 16".
TEST(UciOptionsProcess, HashStartsAtTheAnnouncedSize) {
    const std::vector<std::string> commands = {
        "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9", "go depth 10"};
    SearchAnswer fresh, sixteen, eight;
    {
        EngineProcess engine;
        ASSERT_TRUE(startEngine(engine));
        waitUntilReady(engine);
#if !defined(__SANITIZE_ADDRESS__) // its allocator keeps freed blocks in quarantine
        const long long before = residentKilobytes(engine);
        sendLine(engine, "setoption name Hash value 16");
        waitUntilReady(engine);
        const long long after = residentKilobytes(engine);
        EXPECT_LT(std::llabs(after - before), 4096) << before << " kB, then " << after << " kB";
        sendLine(engine, "setoption name Hash value 64"); // the measure sees a table
        waitUntilReady(engine);
        EXPECT_GT(residentKilobytes(engine) - after, 40000);
#endif
        sendLine(engine, "quit");
        EXPECT_EQ(waitForExit(engine), 0);
    }
    struct Case {
        const char* option; // sent before the search, or null
        SearchAnswer* answer;
    } cases[] = {{nullptr, &fresh},
                 {"setoption name Hash value 16", &sixteen},
                 {"setoption name hash value 8", &eight}};
    for (const Case& c : cases) {
        EngineProcess engine;
        ASSERT_TRUE(startEngine(engine));
        std::vector<std::string> sent = commands;
        if (c.option != nullptr) sent.insert(sent.begin(), c.option);
        ASSERT_TRUE(search(engine, sent, *c.answer)) << (c.option ? c.option : "no option");
        sendLine(engine, "quit");
        EXPECT_EQ(waitForExit(engine), 0);
    }
    EXPECT_EQ(fresh.nodes, sixteen.nodes);
    EXPECT_EQ(fresh.bestMove, sixteen.bestMove);
    EXPECT_NE(eight.nodes, sixteen.nodes) << "the search does not tell 8 MB from 16 MB here";
}

// Each piece value moves the score of a position where White has one such piece more; back at
// its default the score is the first one again, with nothing stale from the other values.
TEST(UciOptionsProcess, PieceValuesReachTheEvaluation) {
    struct Case {
        const char* name; // as a GUI or a user may write it
        int low, high, standard;
        const char* fen; // phase between opening and ending, so both halves count
    } cases[] = {
        {"value pawn opening", 67, 82, 75, "r1bqk3/pppp4/8/8/8/8/PPPP3P/R1BQK3 w - - 0 1"},
        {"Value Pawn Endgame", 81, 99, 90, "r1bqk3/pppp4/8/8/8/8/PPPP3P/R1BQK3 w - - 0 1"},
        {"Value Knight Opening", 315, 385, 350, "r1bqk3/pppp4/8/8/8/8/PPPP4/R1BQK1N1 w - - 0 1"},
        {"VALUE KNIGHT ENDGAME", 297, 363, 330, "r1bqk3/pppp4/8/8/8/8/PPPP4/R1BQK1N1 w - - 0 1"},
        {"Value Bishop Opening", 315, 385, 350, "r1bqk3/pppp4/8/8/8/8/PPPP4/R1BQKB2 w - - 0 1"},
        {"value bishop endgame", 297, 363, 330, "r1bqk3/pppp4/8/8/8/8/PPPP4/R1BQKB2 w - - 0 1"},
        {"Value Rook Opening", 450, 550, 500, "r1bqk3/pppp4/8/8/8/8/PPPP4/R1BQK2R w - - 0 1"},
        {"Value Rook Endgame", 468, 572, 520, "r1bqk3/pppp4/8/8/8/8/PPPP4/R1BQK2R w - - 0 1"},
        {"Value Queen Opening", 877, 1072, 975, "r1bqk3/pppp4/8/8/8/8/PPPP4/R1BQK2Q w - - 0 1"},
        {"value queen endgame", 877, 1072, 975, "r1bqk3/pppp4/8/8/8/8/PPPP4/R1BQK2Q w - - 0 1"},
    };
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string position = std::string("position fen ") + c.fen;
        const std::string set = std::string("setoption name ") + c.name + " value ";
        SearchAnswer standard, low, high, again;
        ASSERT_TRUE(search(engine, {position, "go depth 1"}, standard));
        ASSERT_TRUE(search(engine, {set + std::to_string(c.low), position, "go depth 1"}, low));
        ASSERT_TRUE(search(engine, {set + std::to_string(c.high), position, "go depth 1"}, high));
        ASSERT_TRUE(search(engine, {set + std::to_string(c.standard), position, "go depth 1"}, again));
        ASSERT_EQ(low.score.rfind("cp ", 0), 0u) << low.score;
        EXPECT_LT(atoi(low.score.c_str() + 3), atoi(high.score.c_str() + 3))
            << low.score << " / " << high.score;
        EXPECT_EQ(standard.score, again.score);
    }
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
}

// "NalimovPath" takes the rest of the line, blanks and all; the announced default "<empty>"
// that GUIs send back switches the tables off without a complaint.
TEST(UciOptionsProcess, TablebasePathWithBlanksAndTheEmptyDefault) {
    const std::string directory = makeWorkDirectory() + "/chess  tables";
    std::filesystem::create_directories(directory);
    for (const char* file : {"kqk.nbw", "kqk.nbb"})
        std::filesystem::copy_file(std::string(CORVANTIS_TABLEBASE_FIXTURES) + "/plain/" + file,
                                   directory + "/" + file);
    const std::vector<std::string> kqk = {"position fen 8/8/8/3k4/8/8/1Q6/K7 w - - 0 1", "go depth 6"};
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine));
    SearchAnswer answer;
    sendLine(engine, "setoption name nalimovpath value " + directory + " ");
    ASSERT_TRUE(search(engine, kqk, answer));
    EXPECT_GT(answer.tablebaseHits, 0) << "the tables in \"" << directory << "\" are not used";
    sendLine(engine, "setoption name NalimovPath value <empty>");
    ASSERT_TRUE(search(engine, kqk, answer));
    EXPECT_EQ(answer.tablebaseHits, 0);
    sendLine(engine, "setoption name NalimovPath value " + directory);
    sendLine(engine, "setoption name NalimovPath value");
    ASSERT_TRUE(search(engine, kqk, answer));
    EXPECT_EQ(answer.tablebaseHits, 0);
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
    EXPECT_EQ(readWorkFile(engine, "corvantis.log"), "");
}

// A working directory where "corvantis.log" cannot be made (here it is a directory, which holds
// for root too): the failure goes to standard error, a line each, and standard output carries
// whole protocol lines only.
TEST(UciOptionsProcess, LogFileThatCannotBeOpenedStaysOffTheProtocol) {
    EngineProcess engine;
    engine.workDirectory = makeWorkDirectory();
    std::filesystem::create_directory(engine.workDirectory + "/corvantis.log");
    ASSERT_TRUE(startEngine(engine, "/bin/sh", {"-c", "exec \"$0\" 2>stderr.txt", CORVANTIS_ENGINE_PATH}));
    sendLine(engine, "uci");
    sendLine(engine, "setoption name NalimovPath value /no-such-tables"); // a message
    sendLine(engine, std::string(1100000, 'x'));                          // a message of another kind
    sendLine(engine, "position startpos");
    sendLine(engine, "go depth 3");
    std::vector<std::string> lines;
    ASSERT_TRUE(readUntil(engine, "bestmove", lines, 60000));
    sendLine(engine, "isready");
    ASSERT_TRUE(readUntil(engine, "readyok", lines));
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
    EXPECT_EQ(engine.pending, "");
    const char* const answers[] = {"id ", "option name ", "uciok", "info ", "bestmove ", "readyok"};
    for (const std::string& line : lines) {
        bool isProtocol = false;
        for (const char* answer : answers) isProtocol = isProtocol || line.rfind(answer, 0) == 0;
        EXPECT_TRUE(isProtocol) << line;
    }
    EXPECT_EQ(lines.back(), "readyok");
    const std::string errors = readWorkFile(engine, "stderr.txt");
    const std::string failure = "Could not open file 'corvantis.log'.\n";
    EXPECT_EQ(errors, failure + failure);
}

} // namespace
