// corvantis-eval: reads FEN lines on standard input and prints, per line, the static evaluation of
// the position (centipawns, side to move's view) or an error text for a rejected FEN.
// With "--bench N" it prints nothing per line but times N evaluation passes over all positions,
// the first with empty caches, and reports the rates on standard error.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/tools.h"
#include "board/bitboard.h"
#include "board/fen.h"
#include "board/position.h"
#include "search/evaluation.h"
#include "search/evaluationtables.h"

namespace {

PawnHashEntry pawnTable[pawnHashEntries];
KingSafetyEntry kingSafetyTable[kingSafetyEntries];

// Evaluations per second of one pass over the positions.
double timePass(const std::vector<BoardPosition>& positions, int64_t* checksum) {
    int64_t start = currentMilliseconds();
    for (const BoardPosition& position : positions)
        *checksum += evaluatePosition(&position, pawnTable, kingSafetyTable);
    int64_t elapsed = currentMilliseconds() - start;
    return static_cast<double>(positions.size()) * 1000.0 / static_cast<double>(elapsed > 0 ? elapsed : 1);
}

} // namespace

int main(int argc, char** argv) {
    int passes = 0;
    if (argc == 3 && std::strcmp(argv[1], "--bench") == 0) passes = std::atoi(argv[2]);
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
        int64_t checksum = 0;
        double cold = timePass(positions, &checksum);
        double warm = 0;
        for (int pass = 1; pass < passes; pass++) warm += timePass(positions, &checksum);
        std::fprintf(
            stderr, "%zu positions: cold caches %.0f evaluations/s, warm caches %.0f evaluations/s (%lld)\n",
            positions.size(), cold, passes > 1 ? warm / (passes - 1) : 0.0, static_cast<long long>(checksum));
    }
    return 0;
}
