// The test program's entry: it keeps no log file, so that a run in any folder leaves a
// "corvantis.log" there as it was. A test that wants the engine's log asks for one in its scratch
// folder (tests/base/scratchlogfile.h).
#include <gtest/gtest.h>

#include <cstdio>

#include "base/io.h"

int main(int argc, char** argv) {
    keepNoLogFile(stdout);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
