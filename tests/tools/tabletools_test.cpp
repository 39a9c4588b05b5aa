// The table fixture tools as the README runs them: corvantis-tbgen makes a missing directory,
// and corvantis-tbprobe says so and fails when its directories are missing or hold no table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/protocol/enginepipe.h"

namespace {

struct ToolRun {
    int status = -2;
    std::vector<std::string> lines; // standard output and standard error together
    std::string workDirectory;      // where it ran: a fresh scratch directory
};

// Runs a tool of the build with its input, to its end.
ToolRun runTool(const std::string& tool, const std::vector<std::string>& arguments,
                const std::string& input = "") {
    std::vector<std::string> shellArguments = {"-c", "exec \"$0\" \"$@\" 2>&1",
                                               std::string(CORVANTIS_BUILD_DIR) + "/" + tool};
    shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
    ToolRun run;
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
    ToolRun made = runTool("corvantis-tbgen", {directory, "kqk", "krk", "--compress", "matches"});
    ASSERT_EQ(made.status, 0) << joined(made.lines);
    EXPECT_TRUE(std::filesystem::exists(directory + "/kqk.nbw.emd"));
    ToolRun probed = runTool("corvantis-tbprobe", {"-e", directory}, "8/8/8/4k3/8/8/8/K6R w - - 0 1");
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
        ToolRun run = runTool("corvantis-tbprobe", {"-e", c.directories}, "8/8/8/4k3/8/8/8/K6R w - - 0 1");
        EXPECT_EQ(run.status, 1) << c.directories;
        const std::string output = joined(run.lines);
        EXPECT_NE(output.find(c.message + "\n"), std::string::npos) << output;
        EXPECT_EQ(output.find("none"), std::string::npos) << "probed anyway: " << output;
        EXPECT_TRUE(std::filesystem::is_empty(run.workDirectory)) << "a tool run leaves no log file";
    }
}

} // namespace
