// Program entry: the command line, the start-up driver, then the UCI loop or the
// command-line modes.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <xmmintrin.h>

#include "base/io.h"
#include "games/book.h"
#include "protocol/commandline.h"
#include "protocol/moduletests.h"
#include "protocol/startup.h"
#include "protocol/testsuite.h"
#include "protocol/uci.h"

namespace {

// Every search thread has been joined by now. The process ends without static destructors, so
// every file must be closed before this.
[[noreturn]] void endProcess(int status) {
    fflush(stdout);
    _exit(status);
}

// initBookIndex and buildBookFromPgn on the one builder, whose files replace the earlier book only
// when both succeeded; 0, or -1 when the book files could not be opened, read or written.
int buildBook(const char* pgnPath) {
    if (openBookFiles(&bookBuilder, pgnPath) != 0) return -1;
    int status = initBookIndex(&bookBuilder);
    if (status == 0) status = buildBookFromPgn(&bookBuilder, pgnPath);
    return finishBookFiles(&bookBuilder, status);
}

} // namespace

int main(int argc, char** argv) {
    // Flush denormal results to zero and read denormal operands as zero, for the whole run.
    _mm_setcsr(_mm_getcsr() | 0x8040);
    parseCommandLine(argc, argv, &commandLineOptions);
    initModules();
    if (commandLineOptions.uciMode) {
        uciCommandLoop();
        endProcess(0);
    }
    if (commandLineOptions.moduleTest && runModuleTests() != 0) {
        printMessage("\n##### Moduletest failed! #####\n");
        endProcess(-1);
    }
    if (commandLineOptions.testSuiteFile != nullptr && runTestsuite(commandLineOptions.testSuiteFile) != 0)
        endProcess(-1);
    if (commandLineOptions.bookFile != nullptr && buildBook(commandLineOptions.bookFile) != 0) endProcess(-1);
    printMessage("Main thread terminated.\n");
    endProcess(0);
}
