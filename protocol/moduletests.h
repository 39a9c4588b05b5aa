// The module smoke tests of "-m": each module's operations driven over fixed inputs in the fixed
// module order, with one line per module. Only the last, the test suite "moduletest.pgn" from
// the working directory, can fail; the others pass unless the program breaks on the way.
#pragma once

#include "board/position.h"

extern const char* const moduleTestSuiteFile; // "moduletest.pgn"

// 0 when every module was tested, -1 at the first test that failed.
int runModuleTests();
// "Module NAME tested successfully."
void reportModuleTested(const char* moduleName);
// Empty board, White to move, no castling rights, no en-passant square, move 1, half-move clock
// 0; the derived fields are left to derivePositionState.
void clearPosition(BoardPosition* position);
