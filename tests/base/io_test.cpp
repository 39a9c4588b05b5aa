// Messages, their way to the log file and when it cannot be opened, and the number formatter.
#include "base/io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/base/scratchdirectory.h"
#include "tests/base/scratchlogfile.h"

// Compares the formatter's text with the expected groups on both sides of the first comma, 999 and
// 1000, and at both ends of the 64-bit range.
TEST(FormatWithSeparators, GroupsOfThree) {
    struct Case {
        uint64_t value;
        const char* text;
    } cases[] = {{0, "0"},
                 {123, "123"},
                 {999, "999"},
                 {1000, "1,000"},
                 {1234, "1,234"},
                 {1234567, "1,234,567"},
                 {UINT64_MAX, "18,446,744,073,709,551,615"}};
    for (const Case& c : cases) {
        // Exactly enough for the largest value: 20 digits, 6 commas and the terminating zero.
        char buffer[27];
        formatWithSeparators(c.value, buffer);
        EXPECT_STREQ(buffer, c.text) << c.value;
    }
}

// A log file that cannot be opened (here "corvantis.log" is a directory, which holds for root
// too): in UCI mode the failure is a line on standard error and standard output stays clean;
// outside UCI mode the message and the failure are console lines.
TEST(Messages, LogFileThatCannotBeOpened) {
    const ScratchLogFile log;
    ASSERT_NE(log.directory, "");
    std::filesystem::create_directory(logFileName);
    const uint8_t uciMode = commandLineOptions.uciMode;
    const std::string failure = "Could not open file 'corvantis.log'.\n";
    struct Case {
        uint8_t uciMode;
        std::string standardOutput, standardError;
    } cases[] = {{1, "", failure + failure}, {0, "print\nlog\n" + failure, ""}};
    for (const Case& c : cases) {
        commandLineOptions.uciMode = c.uciMode;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        printMessage("print\n");
        logMessage("log\n");
        fflush(stdout);
        const std::string output = testing::internal::GetCapturedStdout();
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(output, c.standardOutput) << "UCI mode " << int(c.uciMode);
        EXPECT_EQ(errors, c.standardError) << "UCI mode " << int(c.uciMode);
    }
    commandLineOptions.uciMode = uciMode;
}

// The test program keeps no log file: in UCI mode a message then goes nowhere, and no
// "corvantis.log" appears in the working directory. A test that asks for the log gets every
// message appended to the one in its scratch folder, and afterwards the log is off again.
TEST(Messages, UciModeMessagesReachTheLogOnlyWhenOneIsAsked) {
    const uint8_t uciMode = commandLineOptions.uciMode;
    commandLineOptions.uciMode = 1;
    const std::string directory = newScratchDirectory("nolog");
    ASSERT_NE(directory, "");
    const std::filesystem::path before = std::filesystem::current_path();
    const auto expectNoLogFile = [&](const char* when) {
        std::filesystem::current_path(directory);
        testing::internal::CaptureStdout();
        initPieceLetters();
        printMessage("lost\n");
        logMessage("lost\n");
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << when;
        EXPECT_FALSE(std::filesystem::exists(logFileName)) << "a log file " << when;
        std::filesystem::current_path(before);
    };
    expectNoLogFile("without asking");
    {
        const ScratchLogFile log;
        ASSERT_NE(log.directory, "");
        initPieceLetters(); // the start-up's emptying, then messages appended
        testing::internal::CaptureStdout();
        printMessage("print %d\n", 1);
        logMessage("log %s\n", "two");
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(log.contents(), "print 1\nlog two\n");
    }
    EXPECT_EQ(std::filesystem::current_path(), before);
    expectNoLogFile("after the test that asked for one");
    commandLineOptions.uciMode = uciMode;
}
