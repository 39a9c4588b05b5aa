// The table fixture tools as the README runs them: corvantis-tbgen makes a missing directory,
// and corvantis-tbprobe says so and fails when its directories are missing or hold no table, or
// when a FEN of its input is rejected.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/games/pgntesting.h"
#include "tests/protocol/enginepipe.h"

namespace {

struct TableToolRun {
    int status = -2;
    std::vector<std::string> lines; // standard output and standard error together
    std::string workDirectory;      // where it ran: a fresh scratch directory
};

// Runs a tool of the build with its input, to its end.
TableToolRun runTool(const std::string& tool, const std::vector<std::string>& arguments,
                     const std::string& input = "") {
    std::vector<std::string> shellArguments = {"-c", "exec \"$0\" \"$@\" 2>&1",
                                               std::string(CORVANTIS_BUILD_DIR) + "/" + tool};
    shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
    TableToolRun run;
    EngineProcess process;
    if (!startEngine(process, "/bin/sh", shellArguments)) return run;
    run.workDirectory = process.workDirectory;
    if (!input.empty()) sendLine(process, input);
    closeInput(process);
    std::string line;
    while (readLine(process, line, 60000)) run.lines.push_back(line);
    run.status = waitForExit(process, 60000);
    return run;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(TableTools, GeneratorMakesItsDirectoryAndProbeReadsIt) {
    const std::string directory = makeWorkDirectory() + "/new/tables";
    TableToolRun made = runTool("corvantis-tbgen", {directory, "kqk", "krk", "--compress", "matches"});
    ASSERT_EQ(made.status, 0) << joined(made.lines);
    EXPECT_TRUE(std::filesystem::exists(directory + "/kqk.nbw.emd"));
    TableToolRun probed = runTool("corvantis-tbprobe", {"-e", directory}, "8/8/8/4k3/8/8/8/K6R w - - 0 1");
    EXPECT_EQ(probed.status, 0);
    ASSERT_EQ(probed.lines.size(), 1u) << joined(probed.lines);
    EXPECT_GT(std::stoi(probed.lines[0]), 29000); // a win in some moves
}

TEST(TableTools, ProbeRefusesDirectoriesWithoutTables) {
    const std::string empty = makeWorkDirectory();
    struct Case {
        std::string directories;
        std::string message;
    } cases[] = {
        {empty + "/missing", "corvantis-tbprobe: no directory " + empty + "/missing"},
        {empty, "corvantis-tbprobe: no tablebase file in " + empty},
        {empty + ";" + empty + "/missing", "corvantis-tbprobe: no directory " + empty + "/missing"},
    };
    for (const Case& c : cases) {
        TableToolRun run =
            runTool("corvantis-tbprobe", {"-e", c.directories}, "8/8/8/4k3/8/8/8/K6R w - - 0 1");
        EXPECT_EQ(run.status, 1) << c.directories;
        const std::string output = joined(run.lines);
        EXPECT_NE(output.find(c.message + "\n"), std::string::npos) << output;
        EXPECT_EQ(output.find("none"), std::string::npos) << "probed anyway: " << output;
        EXPECT_TRUE(std::filesystem::is_empty(run.workDirectory)) << "a tool run leaves no log file";
    }
}

// A rejected FEN is a failure: its message on standard error, where it cannot be taken for a
// probe's result, the lines after it still probed, and status 1 at the end.
TEST(TableTools, ProbeReportsARejectedFenAsAFailure) {
    const std::string tables = "-e '" CORVANTIS_TABLEBASE_FIXTURES "/plain'";
    const std::string win = "8/8/8/4k3/8/8/8/K6R w - - 0 1"; // 29971
    const std::string badColour = "8/8/8/4k3/8/8/8/K6R x - - 0 1";
    const std::string noKing = "8/8/8/8/8/8/8/K6R w - - 0 1";
    struct Case {
        std::string options, input, out, err;
        int status;
    } cases[] = {
        {tables, win + "\n" + win + "\n", "29971\n29971\n", "", 0},
        {tables, badColour + "\n" + win + "\n", "29971\n",
         "corvantis-tbprobe: rejected FEN: " + badColour + "\n", 1},
        {tables, win + "\n" + noKing + "\n", "29971\n", "corvantis-tbprobe: rejected FEN: " + noKing + "\n",
         1},
        {"", "garbage\n" + win + "\n", "none\n", "corvantis-tbprobe: rejected FEN: garbage\n", 1},
    };
    for (const Case& c : cases) {
        writeTestFile("fens.txt", c.input); // beside where the command runs
        const auto run = runCommand(
            "sh -c 'exec \"$0\" \"$@\" <fens.txt' '" CORVANTIS_BUILD_DIR "/corvantis-tbprobe' " + c.options);
        EXPECT_EQ(run.status, c.status) << c.input;
        EXPECT_EQ(run.out, c.out) << c.input;
        EXPECT_EQ(run.err, c.err) << c.input;
    }
}

} // namespace
