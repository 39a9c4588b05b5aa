// The test tools' command lines as processes: an unknown option, a missing or bad value, a stray
// argument or "--help" prints the usage (on standard error for a refusal) before the tool writes or
// reads anything, and a tool run leaves the log of an engine in its work directory as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/games/pgntesting.h"
#include "tests/protocol/enginepipe.h"

namespace {

const std::string startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::string gameText = "[Event \"kept\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0\n";

// Every file and folder below the directory, by its path there: a file's bytes, "<folder>" for a folder.
std::map<std::string, std::string> directoryContents(const std::string& directory) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        const std::string name = std::filesystem::relative(entry.path(), directory).string();
        if (entry.is_directory()) {
            contents[name] = "<folder>";
            continue;
        }
        std::stringstream bytes;
        bytes << std::ifstream(entry.path(), std::ios::binary).rdbuf();
        contents[name] = bytes.str();
    }
    return contents;
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The program of the build, quoted for the shell, and its arguments.
std::string toolCommand(const std::string& program, const std::string& arguments) {
    return "'" + std::string(CORVANTIS_BUILD_DIR) + "/" + program + "' " + arguments;
}

TEST(ToolUsage, RefusalsAndHelpPrintTheUsageAndWriteNothing) {
    struct Case {
        const char* program; // below the build directory
        const char* arguments;
        const char* reason; // the refusal's reason; null for a request of the usage
    } cases[] = {
        {"corvantis-bench", "--help", nullptr},
        {"corvantis-bench", "--depth", "--depth needs a value"},
        {"corvantis-bench", "--depth 0", "--depth must be a number from 1 to 64: 0"},
        {"corvantis-bench", "--threads 5", "--threads must be a number from 1 to 4: 5"},
        {"corvantis-bench", "--endgame", "unknown option --endgame"},
        {"corvantis-bench", "--depth 6 6", "unexpected argument 6"},
        {"corvantis-eval", "--help", nullptr},
        {"corvantis-eval", "--bench", "--bench needs a value"},
        {"corvantis-eval", "--bench x", "--bench must be a number from 1 to 2147483647: x"},
        {"corvantis-eval", "--benchmark 3", "unknown option --benchmark"},
        {"corvantis-eval", "fens.txt", "unexpected argument fens.txt"},
        {"corvantis-perft", "--help", nullptr},
        {"corvantis-perft", "--make-leaves --help", nullptr},
        {"corvantis-perft", "", "no DEPTH or --suite given"},
        {"corvantis-perft", "--suite", "--suite needs a value"},
        {"corvantis-perft", "--suite perft.epd many", "MAXNODES must be a number: many"},
        {"corvantis-perft", "--suite perft.epd 1000 more", "unexpected argument more"},
        {"corvantis-perft", "--suit perft.epd", "unknown option --suit"},
        {"corvantis-perft", "x '8/8/8/8/8/8/8/k1K5 w - - 0 1'", "DEPTH must be a number from 0 to 64: x"},
        {"corvantis-perft", "3", "no FEN given"},
        {"corvantis-perft", "3 '8/8/8/8/8/8/8/k1K5 w - - 0 1' 7",
         "more than the six fields of a FEN: 8/8/8/8/8/8/8/k1K5 w - - 0 1 7"},
        {"corvantis-pgn", "--help", nullptr},
        {"corvantis-pgn", "--moves --help", nullptr},
        {"corvantis-pgn", "", "no FILE given"},
        {"corvantis-pgn", "--count", "no FILE given"},
        {"corvantis-pgn", "--move games.pgn", "unknown option --move"},
        {"corvantis-pgn", "games.pgn more.pgn", "unexpected argument more.pgn"},
        {"corvantis-tbgen", "--help", nullptr},
        {"corvantis-tbgen", "tables kqk --help", nullptr},
        {"corvantis-tbgen", "", "no DIR given"},
        {"corvantis-tbgen", "--compress matches", "no DIR given"},
        {"corvantis-tbgen", "tables --compress", "--compress needs a value"},
        {"corvantis-tbgen", "tables --compress zip",
         "--compress must be one of stored, literals, matches: zip"},
        {"corvantis-tbgen", "tables --fault", "--fault needs a value"},
        {"corvantis-tbgen", "tables --fault nosuch", "--fault has no defect named nosuch"},
        {"corvantis-tbgen", "tables kqq", "no table named kqq"},
        {"corvantis-tbgen", "tables --compres stored", "unknown option --compres"},
        {"corvantis-tbprobe", "--help", nullptr},
        {"corvantis-tbprobe", "-e", "-e needs a value"},
        {"corvantis-tbprobe", "-e --cache 4", "-e needs a value"},
        {"corvantis-tbprobe", "--cache -1", "--cache must be a number from 0 to 4095: -1"},
        {"corvantis-tbprobe", "--bench 1e6", "--bench must be a number of at least 0: 1e6"},
        {"corvantis-tbprobe", "-x", "unknown option -x"},
        {"corvantis-tbprobe", "-e . tables", "unexpected argument tables"},
        {"corvantis-ucisoak", "--help", nullptr},
        {"corvantis-ucisoak", "--phase uic", "--phase must be one of fen, uci, time, all: uic"},
        {"corvantis-ucisoak", "--phase", "--phase needs a value"},
        {"corvantis-ucisoak", "--engine --phase fen", "--engine needs a value"},
        {"corvantis-ucisoak", "--rounds ten", "--rounds must be a number from 0 to 536870911: ten"},
        {"corvantis-ucisoak", "--threads 9", "--threads must be a number from 1 to 4: 9"},
        {"corvantis-ucisoak", "--seeds 1", "unknown option --seeds"},
        {"corvantis-ucisoak", "--seed 1 fen", "unexpected argument fen"},
        {"tools/kpbitbase/corvantis-kpbitbase-generator", "--help", nullptr},
        {"tools/kpbitbase/corvantis-kpbitbase-generator", "", "no OUTPUT.cpp given"},
        {"tools/kpbitbase/corvantis-kpbitbase-generator", "-o bitbase.cpp", "unknown option -o"},
        {"tools/kpbitbase/corvantis-kpbitbase-generator", "bitbase.cpp more.cpp",
         "unexpected argument more.cpp"},
    };
    // A PGN file named "--help": a tool that took the word for a file name would read it, and one
    // that wrote to the name would change it.
    const std::string directory = makeWorkDirectory();
    writeFile(directory + "/--help", gameText);
    const std::map<std::string, std::string> before = directoryContents(directory);
    for (const Case& c : cases) {
        const std::string command = std::string(c.program) + " " + c.arguments;
        const std::string name = std::filesystem::path(c.program).filename().string();
        const ToolRun run = runCommand(toolCommand(c.program, c.arguments), directory);
        if (c.reason == nullptr) {
            EXPECT_EQ(run.status, 0) << command;
            EXPECT_EQ(run.out.rfind("usage: " + name + " ", 0), 0u) << command << "\n" << run.out;
            EXPECT_EQ(run.err, "") << command;
        } else {
            EXPECT_EQ(run.status, 2) << command;
            EXPECT_EQ(run.out, "") << command;
            EXPECT_EQ(run.err.rfind(name + ": " + c.reason + "\nusage: " + name + " ", 0), 0u)
                << command << "\n"
                << run.err;
        }
        EXPECT_EQ(directoryContents(directory), before) << command;
    }
}

// An engine running in the same directory keeps its log: no tool opens, empties or appends to it,
// also where the tool's messages would go there in an engine (the soak's rejected position
// commands, a registration that finds no table).
TEST(ToolUsage, ToolRunsLeaveTheEngineLogAlone) {
    const std::string directory = makeWorkDirectory();
    const std::string tables = makeWorkDirectory();
    writeFile(directory + "/games.pgn", gameText);
    const struct {
        const char* program;
        std::string arguments;
        int status;
    } cases[] = {
        {"corvantis-pgn", "games.pgn", 0},
        {"corvantis-bench", "--depth 1", 0},
        {"corvantis-ucisoak", "--engine '" CORVANTIS_ENGINE_PATH "' --phase fen --rounds 1", 0},
        {"corvantis-tbprobe", "-e '" CORVANTIS_TABLEBASE_FIXTURES "/plain'", 0},
        {"corvantis-tbprobe", "-e .", 1},
        {"corvantis-eval", "", 0},
        {"corvantis-perft", "1 '" + startFen + "'", 0},
        {"corvantis-tbgen", "'" + tables + "' kqk", 0},
    };
    for (const auto& c : cases) {
        const std::string command = std::string(c.program) + " " + c.arguments;
        writeFile(directory + "/corvantis.log", "<< uci\n>> id name corvantis\n<< go depth 30\n");
        const std::map<std::string, std::string> before = directoryContents(directory);
        const ToolRun run = runCommand(toolCommand(c.program, c.arguments), directory);
        EXPECT_EQ(run.status, c.status) << command << "\n" << run.out << run.err;
        EXPECT_EQ(directoryContents(directory), before) << command;
    }
    EXPECT_TRUE(std::filesystem::exists(tables + "/kqk.nbw"));
}

// The test program itself keeps no log file either: run in a folder that holds an engine's log, on
// tests that set up the tables (which empty the log at an engine's start), send UCI commands and
// register tables in the process (whose messages go to the log in an engine), and ask for a log
// of their own, it leaves the folder as it was.
TEST(ToolUsage, TestProgramLeavesTheLogOfItsFolderAlone) {
    const std::string directory = makeWorkDirectory();
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    writeFile(directory + "/corvantis.log", "<< uci\n>> id name corvantis\n<< go depth 30\n");
    const std::map<std::string, std::string> before = directoryContents(directory);
    const ToolRun run = runCommand(
        "'" + program + "' --gtest_filter='Fen.*:UciPosition.*:Registration.*:BookTest.*:Messages.*'",
        directory);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ]"), std::string::npos) << run.out;
    EXPECT_EQ(directoryContents(directory), before);
}

} // namespace
