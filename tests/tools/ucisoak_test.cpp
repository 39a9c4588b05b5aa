// The soak tool's engine path: a relative path works from the directory the tool starts in, and
// one that names no program is told as such instead of as a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/protocol/enginepipe.h"

namespace {

TEST(UciSoakTool, EnginePathRelativeOrMissing) {
    // The tool and the engine side by side, as the README runs them from the build tree, but in a
    // scratch folder: a failing soak writes ucisoak-failure.txt where it runs.
    const std::string directory = makeWorkDirectory();
    ASSERT_NE(directory, "");
    for (const char* program : {"corvantis", "corvantis-ucisoak"})
        std::filesystem::create_symlink(std::string(CORVANTIS_BUILD_DIR) + "/" + program,
                                        directory + "/" + program);
    struct Case {
        std::string engine;
        int status;
        std::string printed; // a line of the output that tells the outcome
    } cases[] = {
        {"./corvantis", 0, "fen: "},
        {"./no-such-engine", 1, "corvantis-ucisoak: the engine ./no-such-engine could not be started: "},
    };
    for (const Case& c : cases) {
        EngineProcess tool;
        tool.workDirectory = directory;
        ASSERT_TRUE(startEngine(tool, "/bin/sh",
                                {"-c", "exec ./corvantis-ucisoak \"$@\" 2>&1", "sh", "--engine", c.engine,
                                 "--phase", "fen", "--rounds", "1", "--seconds", "30"}));
        closeInput(tool);
        std::vector<std::string> lines;
        std::string line, output;
        while (readLine(tool, line, 120000)) output += line + "\n";
        EXPECT_EQ(waitForExit(tool, 120000), c.status) << c.engine << "\n" << output;
        EXPECT_NE(output.find(c.printed), std::string::npos) << c.engine << "\n" << output;
        EXPECT_EQ(output.find("FAIL"), std::string::npos) << output;
    }
}

} // namespace
