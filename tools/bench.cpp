// corvantis-bench: searches a fixed list of positions to a fixed depth after a new-game clear
// and prints the node total with the speed. With one thread the node count is a fingerprint of
// the search: the same on every run and on both processors. "--endgames" searches a set of won
// and drawn endgames instead, each from an empty table to its own depth (or --depth), to
// compare the time one and several threads need in them.
//   corvantis-bench [--threads N] [--depth D] [--endgames]
#include <cstdio>
#include <cstring>

#include "base/io.h"
#include "base/tools.h"
#include "board/context.h"
#include "board/textforms.h"
#include "protocol/startup.h"
#include "search/hash.h"
#include "search/threads.h"
#include "search/timecontrol.h"
#include "tools/common/toolarguments.h"

namespace {

// Applies when --depth is absent. Node totals are comparable only between runs at the same depth,
// so changing this gives a new reference total.
constexpr int defaultDepth = 9;
constexpr uint32_t benchHashMegabytes = 16;

// Openings and middlegames, endgames, and tactical positions.
const char* const benchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "rnbqkb1r/pp1p1ppp/4pn2/2p5/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 0 4",
    "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9",
    "r2q1rk1/pp1bbppp/2n1pn2/3p4/2PP4/2N1PN2/PP1BBPPP/R2Q1RK1 w - - 0 10",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1P1BPN2/PB1NQPPP/R4RK1 w - - 0 12",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPP3PP/R2Q1R1K w - - 0 14",
    "3r1rk1/pp3ppp/2n1b3/q1pp4/4P3/2PB1N2/P1Q2PPP/1R3RK1 w - - 0 16",
    "2r1r1k1/p4ppp/1p6/3p4/3Pn3/1P1BqP2/PBQ2RPP/R6K b - - 0 1",
    "r1bqr1k1/pp3pbp/2pp1np1/4n3/2PNP3/2N1BP2/PP1Q2PP/R3KB1R w KQ - 0 11",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/8/4k3/8/8/4PK2/8 w - - 0 1",
    "8/5k2/8/8/8/8/1R6/4K3 w - - 0 1",
    "8/p4pk1/1p4p1/3P4/8/1P3KP1/P4P2/8 w - - 0 30",
    "8/8/1p1k4/p1p5/P1P5/1P1K4/8/8 w - - 0 1",
    "8/3k4/8/2B5/8/2N5/8/3K4 w - - 0 1",
    "4r1k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",
    "8/6k1/6p1/8/5PK1/8/8/8 w - - 0 1",
    "5k2/8/4PK2/8/8/8/8/8 w - - 0 1",
    "8/8/4kpp1/3p4/p6P/2B4b/6P1/6K1 b - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "2r3k1/pp3ppp/8/3n4/8/1B6/PP3PPP/3R2K1 w - - 0 1",
    "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1",
    "3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - - 0 1",
    "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - - 0 1",
    "rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq - 0 1",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1",
    "r2qk2r/pb4pp/1n2Pb2/2B2Q2/p1p5/2P5/2B2PPP/RN2R1K1 w - - 1 0",
    "6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1",
};

// Queen, rook, minor-piece and pawn endings, won and drawn, each with a depth that one thread
// reaches in well under a few seconds.
struct EndgamePosition {
    const char* fen;
    int depth;
};
const EndgamePosition endgamePositions[] = {
    {"8/8/K3k3/8/8/8/2Q5/8 w - - 0 1", 14},          // queen against king
    {"8/8/8/3k4/8/8/8/Q3K3 w - - 0 1", 14},          // queen against king, king in the centre
    {"8/3k4/8/8/5r2/8/2K5/7Q w - - 0 1", 14},        // queen against rook
    {"8/8/3k4/8/8/8/8/R3K3 w - - 0 1", 16},          // rook against king
    {"8/8/8/8/8/2k5/8/KBN5 w - - 0 1", 16},          // bishop and knight against king
    {"1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1", 14},      // rook and pawn, the bridge
    {"8/8/4k3/8/2r5/8/4K3/R7 w - - 0 1", 18},        // rook against rook, drawn
    {"8/8/4k3/8/3b4/8/4K3/R7 w - - 0 1", 18},        // rook against bishop, drawn
    {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 22},         // king and pawn, won
    {"8/8/3k4/3p4/3P4/3K1P2/8/8 w - - 0 1", 20},     // pawn ending, a pawn up
    {"8/5pk1/6p1/8/5P2/6P1/5K2/8 w - - 0 1", 22},    // pawn ending, drawn
    {"8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1", 26}, // pawn ending, won by the king's march
};

// Thread 0 reports as in play, so that it keeps its lines; nothing is printed.
void ignoreSearchEvent(int, SearchContext*) {}

// One root and one task serve every position in turn, so a search must be finished before either
// is filled again.
SearchContext benchRoot;
SearchTask benchTask;

} // namespace

int main(int argc, char** argv) {
    // The tool keeps no log file: an engine in this directory keeps its own.
    keepNoLogFile(stdout);
    ToolArguments arguments =
        startToolArguments(argc, argv, "corvantis-bench",
                           "usage: corvantis-bench [--threads 1..4] [--depth 1..64] [--endgames]\n");
    if (isHelpRequested(&arguments)) return 0;
    int threads = 1;
    int depth = 0;
    bool endgames = false;
    while (const char* argument = nextArgument(&arguments)) {
        if (strcmp(argument, "--threads") == 0) {
            if (!readCountOption(&arguments, argument, 1, maximumSearchThreads, &threads))
                return refusedCommandLineStatus;
        } else if (strcmp(argument, "--depth") == 0) {
            if (!readCountOption(&arguments, argument, 1, 64, &depth)) return refusedCommandLineStatus;
        } else if (strcmp(argument, "--endgames") == 0) {
            endgames = true;
        } else {
            return refuseArgument(&arguments, argument);
        }
    }

    initModules();
    if (setHashSize(benchHashMegabytes) != 0) return 1;
    setThreadCount(threads);
    newGameFlag.store(1);

    uint64_t nodes = 0;
    const int64_t start = currentMilliseconds();
    const int count = endgames ? static_cast<int>(sizeof endgamePositions / sizeof endgamePositions[0])
                               : static_cast<int>(sizeof benchPositions / sizeof benchPositions[0]);
    for (int i = 0; i < count; i++) {
        const char* fen = endgames ? endgamePositions[i].fen : benchPositions[i];
        if (setRootFromFen(&benchRoot, fen) != 0) {
            fprintf(stderr, "bad position %d: %s\n", i + 1, fen);
            return 1;
        }
        // An endgame starts from an empty table, as a fresh "go" on it would.
        if (endgames) newGameFlag.store(1);
        benchRoot.eventCallback = ignoreSearchEvent;
        benchRoot.lastReportedValue = 0;
        benchTask.type = taskSearch;
        benchTask.context = &benchRoot;
        benchTask.depthLimit = depth > 0 ? depth : endgames ? endgamePositions[i].depth : defaultDepth;
        TimeControl clock = {0, 0, 0, 0};
        const int64_t searchStart = currentMilliseconds();
        startSearch(&benchTask, &clock, timeModeUnlimited);
        joinSearchThreads();
        const int64_t searchTime = currentMilliseconds() - searchStart;
        const uint32_t best = static_cast<uint32_t>(benchTask.resultMove);
        char move[8];
        moveToLongText(best, move);
        printf("%2d/%d %-8s %6d %12llu %8lld ms\n", i + 1, count, move, static_cast<int16_t>(best >> 16),
               static_cast<unsigned long long>(benchTask.nodeTotal), static_cast<long long>(searchTime));
        nodes += benchTask.nodeTotal;
    }
    int64_t elapsed = currentMilliseconds() - start;
    if (elapsed < 1) elapsed = 1;
    printf("%llu nodes %llu nps\n", static_cast<unsigned long long>(nodes),
           static_cast<unsigned long long>(nodes * 1000 / static_cast<uint64_t>(elapsed)));
    return 0;
}
