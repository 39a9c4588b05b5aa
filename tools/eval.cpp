// corvantis-eval: reads FEN lines on standard input and prints, per line, the static evaluation of
// the position (centipawns, side to move's view) or an error text for a rejected FEN.
// With "--bench N" it prints nothing per line but times N evaluation passes over all positions,
// the first with empty caches, the others with the caches the earlier passes filled, and reports
// the rates on standard error.

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/io.h"
#include "board/bitboard.h"
#include "board/fen.h"
#include "board/position.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluationtables.h"
#include "tools/common/toolarguments.h"

namespace {

PawnHashEntry pawnTable[pawnHashEntries];
KingSafetyEntry kingSafetyTable[kingSafetyEntries];

// Evaluations per second of a number of passes over the positions.
double timePasses(const std::vector<BoardPosition>& positions, int passes, int64_t* checksum) {
    auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < passes; pass++)
        for (const BoardPosition& position : positions)
            *checksum += evaluatePosition(&position, pawnTable, kingSafetyTable);
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<double>(positions.size()) * passes / std::max(elapsed.count(), 1e-9);
}

} // namespace

int main(int argc, char** argv) {
    // The tool keeps no log file: an engine in this directory keeps its own.
    keepNoLogFile(stdout);
    ToolArguments arguments =
        startToolArguments(argc, argv, "corvantis-eval", "usage: corvantis-eval [--bench PASSES] < FENS\n");
    if (isHelpRequested(&arguments)) return 0;
    int passes = 0;
    while (const char* argument = nextArgument(&arguments)) {
        if (std::strcmp(argument, "--bench") != 0) return refuseArgument(&arguments, argument);
        if (!readCountOption(&arguments, argument, 1, INT_MAX, &passes)) return refusedCommandLineStatus;
    }
    initDistanceTables();
    initBitboards();
    initPositionTables();
    initFenLetters();
    initEvaluationTables();

    std::vector<BoardPosition> positions;
    char line[8192];
    while (std::fgets(line, sizeof line, stdin)) {
        line[std::strcspn(line, "\r\n")] = 0;
        if (line[0] == 0) continue;
        BoardPosition position{};
        if (parseFen(line, &position) != 0) {
            if (passes == 0) std::printf("error: rejected FEN: %s\n", line);
            continue;
        }
        derivePositionState(&position);
        if (passes > 0)
            positions.push_back(position);
        else
            std::printf("%d\n", evaluatePosition(&position, pawnTable, kingSafetyTable));
        std::fflush(stdout);
    }
    if (passes > 0 && !positions.empty()) {
        // Emptied as a new game empties them (this also maps their pages before the timing).
        std::memset(pawnTable, 0, sizeof pawnTable);
        std::memset(kingSafetyTable, 0, sizeof kingSafetyTable);
        int64_t checksum = 0;
        double cold = timePasses(positions, 1, &checksum);
        double warm = passes > 1 ? timePasses(positions, passes - 1, &checksum) : 0.0;
        std::fprintf(
            stderr,
            "%zu positions: cold caches %.0f evaluations/s, warm caches %.0f evaluations/s (sum %lld)\n",
            positions.size(), cold, warm, static_cast<long long>(checksum));
    }
    return 0;
}
