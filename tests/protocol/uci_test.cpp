// The UCI loop through pipes, the option parsers and the command-line switches.
#include "protocol/uci.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/io.h"
#include "enginepipe.h"
#include "protocol/commandline.h"

namespace {

// The answer to "uci" line by line; order and spelling both count, since each line is compared
// whole. The piece value ranges are the default less and plus ten percent, cut toward zero: 75
// gives 67.5 and 82.5, announced as 67 and 82.
const std::vector<std::string> uciAnswer = {
    "id name Corvantis 1.3.3 VQ Linux",
    "id author Ostmar Velk",
    "option name Hash type spin default 16 min 8 max 4096",
    "option name NalimovPath type string default <empty>",
    "option name NalimovCache type spin default 4 min 1 max 64",
    "option name Ponder type check default true",
    "option name Number Of Threads type spin default 1 min 1 max 4",
    "option name Value Pawn Opening type spin default 75 min 67 max 82",
    "option name Value Pawn Endgame type spin default 90 min 81 max 99",
    "option name Value Knight Opening type spin default 350 min 315 max 385",
    "option name Value Knight Endgame type spin default 330 min 297 max 363",
    "option name Value Bishop Opening type spin default 350 min 315 max 385",
    "option name Value Bishop Endgame type spin default 330 min 297 max 363",
    "option name Value Rook Opening type spin default 500 min 450 max 550",
    "option name Value Rook Endgame type spin default 520 min 468 max 572",
    "option name Value Queen Opening type spin default 975 min 877 max 1072",
    "option name Value Queen Endgame type spin default 975 min 877 max 1072",
    "option name Value Bishop pair Opening type spin default 50 min 45 max 55",
    "option name Value Bishop pair Endgame type spin default 70 min 63 max 77",
    "option name Threat Limit type spin default 90 min 1 max 1072",
    "uciok",
};

// Walks one engine process through start, "uci", ignored input, "isready", "stop" and "quit".
// Every answer is read before the next silence check, so a line too many shows up there or in the
// next comparison.
TEST(UciProcess, AnnouncesOptionsAndAnswersIsready) {
    EngineProcess engine;
    engine.workDirectory = makeWorkDirectory();
    {
        // The inner block closes the stream, so the old text is on disk before the engine starts;
        // otherwise the empty log below would prove nothing.
        std::ofstream old(engine.workDirectory + "/corvantis.log");
        old << "left from an earlier run\n";
    }
    ASSERT_TRUE(startEngine(engine));
    EXPECT_TRUE(staysSilent(engine, 200)) << "output before the first command";
    EXPECT_EQ(readWorkFile(engine, "corvantis.log"), "") << "the log file is emptied at start";

    sendLine(engine, "uci");
    for (const std::string& expected : uciAnswer) {
        std::string line;
        // ASSERT ends the test at the first missing line, as the lines after it could no longer be
        // matched with their partners.
        ASSERT_TRUE(readLine(engine, line)) << "missing: " << expected;
        EXPECT_EQ(line, expected);
    }
    // Unknown and empty lines are silent; blanks and a carriage return do not matter.
    sendLine(engine, "");
    sendLine(engine, "xyzzy");
    // A command word must match whole: "isready" with one more letter is an unknown command, not a
    // readiness question.
    sendLine(engine, "isreadyx");
    sendLine(engine, "   \t ");
    sendLine(engine, "setoption name Ponder value false");
    // One silence check covers the five lines above, including the valid "setoption", which has no
    // answer of its own.
    EXPECT_TRUE(staysSilent(engine, 200));
    sendLine(engine, "   isready\r");
    std::string line;
    ASSERT_TRUE(readLine(engine, line));
    EXPECT_EQ(line, "readyok");
    sendLine(engine, "stop"); // idle: answered like isready
    ASSERT_TRUE(readLine(engine, line));
    EXPECT_EQ(line, "readyok");
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
}

// "position startpos moves" with plies knight moves back and forth, then e2e4 f7f6 d2d4 g7g5:
// White mates with d1h5, so a move list that lost its tail shows in the answer.
std::string foolsMateAfterShuffling(int plies) {
    // Four plies bring all knights home, so plies must be a multiple of 4 for the closing moves to
    // start from the initial setup with White to move. Without e2e4 the pawn on e2 blocks the
    // queen's way to h5, so d1h5 could not be the answer.
    static const char* const shuffle[] = {" g1f3", " g8f6", " f3g1", " f6g8"};
    std::string line = "position startpos moves";
    for (int i = 0; i < plies; i++) line += shuffle[i % 4];
    return line + " e2e4 f7f6 d2d4 g7g5";
}

TEST(UciProcess, LongLinesAreReadWholeAndOverlongOnesDropped) {
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine));
    std::string line;
    // A line longer than any earlier buffer is one command: the words at its end are not one.
    sendLine(engine, std::string(8191, 'x') + " go depth 1");
    // If the long value were split, its last word would run as "quit" and the engine would be gone
    // for the commands that follow.
    sendLine(engine, "setoption name NalimovPath value " + std::string(9000, 'p') + " quit");
    // Here a split line would betray itself with a "readyok", just as the "go" at the end of the
    // first line would with a "bestmove".
    sendLine(engine, std::string(20000, 'y') + " isready");
    EXPECT_TRUE(staysSilent(engine, 300));

    // 1640 plies (8223 characters) and 20000 plies (100,023) are set up whole.
    struct Case {
        int plies;
        // The opening words take 23 characters, each shuffled ply 5 and the closing moves 20: 23 +
        // 5 * 1636 + 20 = 8223. Checking it keeps the lengths honest if the helper changes.
        size_t length;
    } cases[] = {{1636, 8223}, {19996, 100023}};
    for (const Case& c : cases) {
        const std::string position = foolsMateAfterShuffling(c.plies);
        SCOPED_TRACE(std::to_string(position.size()) + " characters");
        EXPECT_EQ(position.size(), c.length);
        sendLine(engine, position);
        sendLine(engine, "go depth 2");
        std::vector<std::string> lines;
        ASSERT_TRUE(readUntil(engine, "bestmove", lines, 20000));
        // Thirteen characters hold "bestmove d1h5"; anything after the move, such as a ponder
        // move, is left out of the comparison.
        EXPECT_EQ(lines.back().substr(0, 13), "bestmove d1h5");
    }

    // A line over 1 MiB is dropped whole, with a message; the position stays and the next
    // command is handled.
    sendLine(engine, "position startpos" + std::string(2000000 - 17, ' ') + "moves e2e4");
    // The same mate must be found again. Had the first part of the long line been obeyed,
    // "position startpos" would have replaced the position and d1h5 would not be possible.
    sendLine(engine, "go depth 2");
    // Read line by line instead of with readUntil, so that the first line that is not "info" is
    // the one compared and stray output cannot be skipped over.
    ASSERT_TRUE(readLine(engine, line, 20000));
    while (line.rfind("info", 0) == 0) ASSERT_TRUE(readLine(engine, line, 20000));
    EXPECT_EQ(line.substr(0, 13), "bestmove d1h5");
    // The "readyok" shows that the engine has handled everything before it. The engine is still
    // running when the log is read, so the message must have reached the file by then.
    sendLine(engine, "isready");
    std::vector<std::string> lines;
    ASSERT_TRUE(readUntil(engine, "readyok", lines));
    const std::string log = readWorkFile(engine, "corvantis.log");
    EXPECT_NE(log.find("### Input line longer than 1048576 characters discarded ###"), std::string::npos)
        << log;
    // No piece of the discarded line may have been parsed as a command of its own.
    EXPECT_EQ(log.find("Malformed"), std::string::npos) << log;
    EXPECT_EQ(waitForExit(engine), 0) << "the end of input ends the program";
}

// The reader itself at its bound: a line of exactly 1 MiB is kept, one more character drops it,
// and a last line without its line end still counts.
TEST(UciInput, LineBufferBound) {
    const std::string longest(maximumLineLength, 'a');
    // Five lines: one at the limit, one a character over it, "short" with a carriage return, an
    // empty one, and "last" without a line end.
    std::string input = longest + "\n" + longest + "b\nshort\r\n\nlast";
    FILE* file = fmemopen(input.data(), input.size(), "r");
    ASSERT_NE(file, nullptr);
    // The buffer starts with no memory; the reader allocates and enlarges it, and the caller frees
    // it once at the end.
    LineBuffer buffer = {nullptr, 0};
    // The result is 1 for a line kept, 0 for a line dropped and -1 when no input is left.
    EXPECT_EQ(readInputLine(file, &buffer), 1);
    EXPECT_EQ(std::string(buffer.text), longest);
    // A dropped line is consumed up to its line end and leaves an empty text, so the next call
    // begins at "short" and not in the middle of the long line.
    EXPECT_EQ(readInputLine(file, &buffer), 0);
    EXPECT_STREQ(buffer.text, "");
    EXPECT_EQ(readInputLine(file, &buffer), 1);
    // The reader takes off only the newline; the carriage return stays in the text for the command
    // handling to ignore.
    EXPECT_STREQ(buffer.text, "short\r");
    EXPECT_EQ(readInputLine(file, &buffer), 1);
    // An empty line gives the same text as a dropped one; only the result 1 tells them apart.
    EXPECT_STREQ(buffer.text, "");
    EXPECT_EQ(readInputLine(file, &buffer), 1);
    EXPECT_STREQ(buffer.text, "last");
    EXPECT_EQ(readInputLine(file, &buffer), -1);
    // One byte more than the longest line, for the terminator; even the dropped line must not make
    // the buffer grow past that.
    EXPECT_LE(buffer.capacity, maximumLineLength + 1);
    fclose(file);
    free(buffer.text);
}

TEST(UciProcess, QuitExitsCleanly) {
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine));
    sendLine(engine, "quit");
    sendLine(engine, "isready"); // after quit nothing is read
    EXPECT_EQ(waitForExit(engine), 0);
    // This test reads no line itself, so an answer to the late "isready" would be left over here.
    EXPECT_EQ(engine.pending, "");
}

// Numbers outside the range go to the nearest bound, 2000 to 1100 for example, and text without a
// number gives the default. A sign is accepted and trailing letters are ignored, so "+7x" is 7. A
// number too large for an int must end at the maximum and not wrap around.
TEST(UciOptions, ParseClamped) {
    struct Case {
        const char* text;
        int min, defaultValue, max, expected;
    } cases[] = {
        {"9", 1, 1, 4, 4},           {"0", 1, 1, 4, 1},
        {"abc", 1, 1, 4, 1},         {"", 1, 1, 4, 1},
        {"3", 1, 1, 4, 3},           {"-5", 1, 1, 4, 1},
        {"2000", 1, 90, 1100, 1100}, {"1090", 1, 90, 1100, 1090},
        {"+7x", 1, 1, 10, 7},        {"99999999999999999999", 1, 1, 4, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseClampedOption(c.text, c.min, c.defaultValue, c.max), c.expected) << c.text;
}

// The bounds follow from the default: 350 allows 315 to 385. Zero counts as no number and gives
// the default 350, while "100" is a number and is raised to 315.
TEST(UciOptions, PieceValuesStayWithinTenPercent) {
    struct Case {
        const char* text;
        int defaultValue, expected;
    } cases[] = {{"1000", 350, 385}, {"100", 350, 315}, {"0", 350, 350}, {"none", 350, 350},
                 {"360", 350, 360},  {"99", 90, 99},    {"100", 90, 99}, {"80", 90, 81}};
    for (const Case& c : cases)
        EXPECT_EQ(parsePieceValueOption(c.text, c.defaultValue), c.expected) << c.text;
    // Halves are cut toward zero on both sides of it: 67.5 becomes 67, 1072.5 becomes 1072 and
    // -82.5 becomes -82. The ranges announced after "uci" depend on this rounding.
    EXPECT_EQ(adjustByPercent(75, -10), 67);
    EXPECT_EQ(adjustByPercent(975, 10), 1072);
    EXPECT_EQ(adjustByPercent(-75, 10), -82);
}

// The name lies between "name" and "value", and the value is the rest of the line with outer
// blanks removed and inner ones kept. When no known name matches, the first "value" divides the
// line, which can leave the name empty. Without "name", or without a "value" after it, both
// results are empty.
TEST(UciOptions, SplitNameAndValue) {
    struct Case {
        const char* line;
        const char* name;
        const char* value;
    } cases[] = {
        {"setoption name Hash value 128", "Hash", "128"},
        {"setoption name Number Of Threads value 3", "Number Of Threads", "3"},
        {"setoption name NalimovPath value /tb/a /tb/b", "NalimovPath", "/tb/a /tb/b"},
        {"setoption name NalimovPath value  /home/user/chess tables \t", "NalimovPath",
         "/home/user/chess tables"},
        // A lower-case name may hold the word "value": the one after a known name is taken.
        {"setoption name value pawn opening value 80", "value pawn opening", "80"},
        {"setoption name nalimovpath value /tb/value 2", "nalimovpath", "/tb/value 2"},
        {"setoption name value unknown value 3", "", "unknown value 3"},
        {"setoption name NalimovPath value", "NalimovPath", ""},
        {"setoption name NalimovPath value   ", "NalimovPath", ""},
        {"setoption name value 5", "", "5"},
        {"setoption value 5 name Hash", "", ""},
        {"setoption name Hash", "", ""},
        {"setoption name Value Knight Opening value 1000", "Value Knight Opening", "1000"},
        {"setoption Value Hash value 1", "", ""},
    };
    for (const Case& c : cases) {
        // Room for the 255 characters that a name or value is cut to, and the terminator.
        char name[256], value[256];
        splitOptionNameValue(c.line, name, value);
        EXPECT_STREQ(name, c.name) << c.line;
        EXPECT_STREQ(value, c.value) << c.line;
    }
    // Overlong names and values are cut to 255 characters; a cut value is told.
    std::string longLine = "setoption name " + std::string(400, 'n') + " value " + std::string(400, 'v');
    char name[256], value[256];
    EXPECT_FALSE(splitOptionNameValue(longLine.c_str(), name, value));
    EXPECT_EQ(std::string(name), std::string(255, 'n'));
    EXPECT_EQ(std::string(value), std::string(255, 'v'));
    // Exactly 255 characters still fit, so nothing is reported as cut.
    EXPECT_TRUE(
        splitOptionNameValue(("setoption name Hash value " + std::string(255, '1')).c_str(), name, value));
}

// UCI mode is the default and is left by "-m", or by "-t" or "-b" with a file. A switch that lacks
// its value changes nothing, a repeated one takes the last value, and unknown or upper-case
// switches are ignored.
TEST(CommandLine, Switches) {
    struct Case {
        std::vector<std::string> arguments;
        int moduleTest, uciMode, debug;
        const char *suite, *book, *tablebases;
    } cases[] = {
        {{}, 0, 1, 0, nullptr, nullptr, nullptr},
        {{"-m"}, 1, 0, 0, nullptr, nullptr, nullptr},
        {{"-d"}, 0, 1, 1, nullptr, nullptr, nullptr},
        {{"-t"}, 0, 1, 0, nullptr, nullptr, nullptr},
        {{"-t", "a.pgn"}, 0, 0, 0, "a.pgn", nullptr, nullptr},
        {{"-t", "a.pgn", "-t", "b.pgn"}, 0, 0, 0, "b.pgn", nullptr, nullptr},
        {{"-m", "-t", "s.pgn", "-b", "book.pgn"}, 1, 0, 0, "s.pgn", "book.pgn", nullptr},
        {{"-b", "book.pgn"}, 0, 0, 0, nullptr, "book.pgn", nullptr}, // a book leaves UCI mode
        {{"-b"}, 0, 1, 0, nullptr, nullptr, nullptr},
        {{"-e", "/tb"}, 0, 1, 0, nullptr, nullptr, "/tb"},
        {{"-e", "-m"}, 0, 1, 0, nullptr, nullptr, "-m"}, // a consumed value is no switch
        {{"-x", "M", "-M"}, 0, 1, 0, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv{const_cast<char*>("corvantis")};
        // The loop variable must be a reference: the pointers go into the strings of the table,
        // which outlive the parsed options. No null pointer closes the list, so the parser has to
        // go by the count.
        for (const std::string& argument : c.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        CommandLineOptions options;
        parseCommandLine(static_cast<int>(argv.size()), argv.data(), &options);
        std::string shown;
        for (const std::string& argument : c.arguments) shown += argument + " ";
        EXPECT_EQ(options.moduleTest, c.moduleTest) << shown;
        EXPECT_EQ(options.uciMode, c.uciMode) << shown;
        EXPECT_EQ(options.debug, c.debug) << shown;
        // Equal pointers cover the case of two nulls. Both are tested before the string is built,
        // because a std::string must not be made from a null pointer.
        auto same = [](const char* a, const char* b) { return a == b || (a && b && std::string(a) == b); };
        EXPECT_TRUE(same(options.testSuiteFile, c.suite)) << shown;
        EXPECT_TRUE(same(options.bookFile, c.book)) << shown;
        EXPECT_TRUE(same(options.tablebasePath, c.tablebases)) << shown;
    }
}

// The same rule seen from outside: each switch alone must leave an engine that answers UCI
// commands. "-d" needs no value and stays in UCI mode as well.
TEST(CommandLineProcess, SwitchWithoutValueKeepsUciMode) {
    const std::vector<std::vector<std::string>> cases = {{"-t"}, {"-d"}, {"-b"}, {"-e"}};
    for (const std::vector<std::string>& arguments : cases) {
        // A new process for each case, since the switches are given only at its start.
        EngineProcess engine;
        ASSERT_TRUE(startEngine(engine, CORVANTIS_ENGINE_PATH, arguments));
        std::string line;
        sendLine(engine, "isready");
        ASSERT_TRUE(readLine(engine, line)) << arguments[0];
        EXPECT_EQ(line, "readyok");
        sendLine(engine, "quit");
        EXPECT_EQ(waitForExit(engine), 0) << arguments[0];
    }
}

} // namespace
