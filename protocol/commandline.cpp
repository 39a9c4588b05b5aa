// Command-line switches: "-m" module tests, "-d" evaluation-only suites, "-t FILE" test suite,
// "-e DIRS" tablebase directories, "-b FILE" opening book from a PGN file. "-m", "-t" and "-b"
// leave UCI mode. Unknown arguments are ignored.
#include "protocol/commandline.h"

#include <cstring>

void parseCommandLine(int count, char** arguments, CommandLineOptions* out) {
    *out = CommandLineOptions{0, 1, 0, nullptr, nullptr, nullptr};
    for (int i = 1; i < count; i++) {
        const char* argument = arguments[i];
        bool hasValue = i + 1 < count;
        if (strcmp(argument, "-m") == 0) {
            out->moduleTest = 1;
            out->uciMode = 0;
        } else if (strcmp(argument, "-d") == 0) {
            out->debug = 1;
        } else if (strcmp(argument, "-t") == 0 && hasValue) {
            out->uciMode = 0;
            out->testSuiteFile = arguments[++i];
        } else if (strcmp(argument, "-e") == 0 && hasValue) {
            out->tablebasePath = arguments[++i];
        } else if (strcmp(argument, "-b") == 0 && hasValue) {
            // A book is built outside UCI mode only, so asking for one leaves it.
            out->uciMode = 0;
            out->bookFile = arguments[++i];
        }
    }
}
