// The command line: switches into the global CommandLineOptions record.
#pragma once

#include "base/io.h"

void parseCommandLine(int count, char** arguments, CommandLineOptions* out);
