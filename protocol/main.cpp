// Program entry: the command line, the start-up driver, then the UCI loop or the
// command-line modes.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <xmmintrin.h>

#include "base/io.h"
#include "protocol/commandline.h"
#include "protocol/startup.h"
#include "protocol/uci.h"

int main(int argc, char** argv) {
    // Flush denormal results to zero and read denormal operands as zero, for the whole run.
    _mm_setcsr(_mm_getcsr() | 0x8040);
    parseCommandLine(argc, argv, &commandLineOptions);
    initModules();
    if (commandLineOptions.uciMode) {
        uciCommandLoop();
        // Search threads may still run: end without static destructors.
        fflush(stdout);
        _exit(0);
    }
    printMessage("Main thread terminated.\n");
    fflush(stdout);
    _exit(0);
}
