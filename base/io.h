// Messages to the console and the log file, the piece-letter tables and the number formatter.
// Outside UCI mode messages go to the console; in UCI mode standard output carries only
// protocol lines, so messages go to "corvantis.log".
#pragma once

#include <cstdint>
#include <cstdio>

// The command-line switches, filled once by parseCommandLine before start-up.
struct CommandLineOptions {
    uint8_t moduleTest;  // "-m": run the module smoke tests
    uint8_t uciMode;     // run the UCI loop; messages then go to the log file only
    uint8_t debug;       // "-d": a test suite only evaluates its positions
    char* testSuiteFile; // PGN file after "-t", or null
    char* bookFile;      // PGN file after "-b", or null
    char* tablebasePath; // directory list after "-e", or null
};

extern CommandLineOptions commandLineOptions;

extern const char* const logFileName; // "corvantis.log"

extern char pieceLetters[16]; // upper-case letter at the white piece codes only
extern char boardLetters[16]; // '*' for empty, upper case White, lower case Black

// printf-style; console outside UCI mode, log file in UCI mode.
void printMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-style; log file always, console too outside UCI mode. Cut at 1023 characters.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Decimal text with "," between groups of three digits; buffer holds 27 characters.
void formatWithSeparators(uint64_t value, char* buffer);

// Opens path for binary reading without ever blocking (a FIFO without a writer would wait for
// one) and keeps it only when it is a regular file, whose reads then block as usual. Null
// otherwise; *otherKind (when given) tells a directory, pipe or device from a file that cannot
// be opened.
FILE* openRegularFile(const char* path, bool* otherKind = nullptr);

// Message, then waits for one character of standard input.
void haltProgram();

// Fills the letter tables and empties the log file (unless no log file is kept).
int initPieceLetters();

// For the test tools and the test program, called before start-up: no log file is opened,
// emptied or written (an engine running in the same directory keeps its own), and console
// messages go to console, standard error where standard output carries the tool's results.
void keepNoLogFile(FILE* console);
// Undoes keepNoLogFile for a test that wants the engine's log: "corvantis.log" in the working
// directory again, and console messages on standard output.
void keepLogFile();
bool isLogFileKept();
