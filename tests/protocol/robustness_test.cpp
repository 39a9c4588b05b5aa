// Hostile "go" and "position" lines through pipes: each "go" ends in one legal "bestmove"
// (after "stop" where the search would not end by itself), within the clock where one is given,
// and the engine stays alive and ends with status 0. The sanitizer build turns undefined
// behaviour into a lost engine here.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../board/legalperft.h"
#include "board/context.h"
#include "board/gamerecord.h"
#include "board/makemove.h"
#include "board/textforms.h"
#include "enginepipe.h"
#include "protocol/ucicommands.h"

namespace {

using Clock = std::chrono::steady_clock;

// True when the "bestmove" line names a legal move of the root that "position" line sets up.
bool isLegalAnswer(const std::string& positionLine, const std::string& bestMoveLine) {
    prepareBoardTables();
    handlePosition(positionLine.c_str());
    static SearchContext context;
    if (setRootFromGame(&context, &uciState.game) != 0) return false;
    char move[16] = "";
    if (sscanf(bestMoveLine.c_str(), "bestmove %15s", move) != 1) return false;
    return isCoordinateMoveText(move) && isLegalMove(&context.position, parseCoordinateMove(move));
}

TEST(UciRobustness, HostileGoLinesEndWithOneLegalBestMove) {
    struct Case {
        const char* position;
        const char* go;
        int stopAfterMs;    // -1: the search must end by itself
        int answerWithinMs; // the time the answer may take, stop included: the clock where it has
                            // 100 ms or more (below that the start of the engine's threads counts)
    } cases[] = {
        // A move number plus a huge "movestogo" overflowed the end of the time control.
        {"position startpos moves e2e4 e7e5", "go movestogo 2147483647 wtime 3000 btime 3000", -1, 3000},
        {"position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 999999999", "go movestogo 2147483647 wtime 500 btime 500",
         -1, 500},
        // Increments far above the clock: the hard limit was checked only every 65536 nodes.
        {"position fen rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
         "go wtime 120 btime 120 winc 5000 binc 5000", -1, 120},
        {"position startpos", "go wtime 100 btime 100 winc 2147483647 binc 2147483647", -1, 100},
        {"position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
         "go wtime 300 btime 300 movestogo 1", -1, 300},
        // A first iteration far longer than the time: it is cut inside its first root move.
        {"position fen 1K6/n1B3R1/1RP1R1bp/b4r2/1p4B1/r1rk4/r1bB1Pr1/1r1q3R w - - 49 37 moves g7g6",
         "go movetime 100", -1, 300},
        {"position startpos", "go wtime -5 btime 99999999999 movestogo -3", -1, 1000},
        {"position startpos moves e2e4", "go wtime 99999999999 btime -5 movestogo -3", -1, 1000},
        {"position startpos", "go wtime 20 btime 20 movestogo 1", -1, 300},
        {"position startpos", "go wtime 0 btime 0", -1, 300},
        {"position startpos", "go movetime 0", -1, 300},
        {"position startpos", "go movetime -100", -1, 300},
        {"position startpos", "go depth 0", -1, 3000},
        {"position startpos", "go depth -1", -1, 3000},
        {"position startpos", "go nodes 1", -1, 3000},
        {"position startpos", "go nodes -5", -1, 3000},
        {"position startpos", "go depth 2147483647", 200, 3000},
        {"position startpos", "go mate 100", 200, 3000},
        {"position startpos", "go mate -1", -1, 3000},
        {"position startpos", "go mate 2147483647", 200, 3000},
    };
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine));
    sendLine(engine, "isready"); // the clocks below run from a ready engine
    std::vector<std::string> ready;
    ASSERT_TRUE(readUntil(engine, "readyok", ready, 20000));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.position) + " / " + c.go);
        sendLine(engine, c.position);
        const Clock::time_point start = Clock::now();
        sendLine(engine, c.go);
        if (c.stopAfterMs >= 0) {
            EXPECT_TRUE(staysSilentOf(engine, "bestmove", c.stopAfterMs));
            sendLine(engine, "stop");
        }
        std::vector<std::string> lines;
        ASSERT_TRUE(readUntil(engine, "bestmove", lines, 20000));
        const long long elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_LE(elapsed, c.answerWithinMs);
        EXPECT_TRUE(isLegalAnswer(c.position, lines.back())) << lines.back();
        sendLine(engine, "isready");
        lines.clear();
        ASSERT_TRUE(readUntil(engine, "readyok", lines, 20000));
        for (const std::string& line : lines)
            EXPECT_NE(line.compare(0, 8, "bestmove"), 0) << "a second bestmove";
    }
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
    resetGameRecord(&uciState.game);
}

// A FEN whose en-passant square holds a piece, or whose double push could not have started,
// once made a capture there take two men and unmake put back one; the search then read material
// tables with negative pawn counts. The square is dropped, so the search sees a sound board.
TEST(UciRobustness, ImpossibleEnPassantSquaresAreDropped) {
    const char* positions[] = {
        "position fen 4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1",
        "position fen 4k3/3n4/8/3pP3/8/8/8/4K3 w - d6 0 1",
        "position fen 4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1 moves e5d6 e8d7",
        "position fen 4k3/8/8/8/3Ppp2/3N4/8/4K3 b - d3 0 1",
        "position fen 4k3/8/8/8/2pPp3/8/3R4/4K3 b - d3 0 1 moves e4d3",
    };
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine));
    for (const char* position : positions) {
        SCOPED_TRACE(position);
        sendLine(engine, position);
        sendLine(engine, "go depth 6");
        std::vector<std::string> lines;
        ASSERT_TRUE(readUntil(engine, "bestmove", lines, 60000));
        EXPECT_TRUE(isLegalAnswer(position, lines.back())) << lines.back();
    }
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
    resetGameRecord(&uciState.game);
}

// Boards full of queens, where one root move at depth 1 takes seconds to minutes of captures
// and checks: the search is cut inside it by the clock and by "stop", within a few ms.
TEST(UciRobustness, QueenHeavyPositionsAnswerOnTime) {
#if defined(__SANITIZE_ADDRESS__)
    const long long slackMs = 400;
#else
    const long long slackMs = 100;
#endif
    const char* const fens[] = {
        "R4q2/3PpKP1/p2P2pP/3np1P1/b3P2b/k1NQp1NB/1p1PprpP/B1R2n1r w - - 0 1",
        "qnQq2Q1/QQ2Qn1q/q3Q3/k1q2QbQ/3QbQK1/1qqQ3r/1Q1p1q2/1r1QQQ2 w - - 0 1",
        "5K2/3Q2q1/k7/4QQ2/qq2Q3/2Q4q/2Q4Q/1q1q4 w - - 0 1",
        "1QK3Q1/8/8/1QQ4Q/2q5/1q6/4k3/2q2q1q b - - 0 1",
        "q1Q4q/1k4qq/4q2Q/q3Q2K/8/4Q3/Q3Q3/Q7 b - - 0 1",
    };
    struct Case {
        const char* go;
        int stopAfterMs;    // -1: the clock ends the search
        long long withinMs; // from "go", or from "stop" when one is sent
    } cases[] = {
        {"go movetime 100", -1, 100 + slackMs},
        {"go infinite", 100, slackMs},
        {"go wtime 1000 btime 1000", -1, 1000},
    };
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine));
    for (const char* fen : fens) {
        const std::string position = std::string("position fen ") + fen;
        for (const Case& c : cases) {
            SCOPED_TRACE(position + " / " + c.go);
            sendLine(engine, position);
            sendLine(engine, "isready");
            std::vector<std::string> lines;
            ASSERT_TRUE(readUntil(engine, "readyok", lines, 20000));
            Clock::time_point start = Clock::now();
            sendLine(engine, c.go);
            if (c.stopAfterMs >= 0) {
                EXPECT_TRUE(staysSilentOf(engine, "bestmove", c.stopAfterMs));
                start = Clock::now();
                sendLine(engine, "stop");
            }
            lines.clear();
            ASSERT_TRUE(readUntil(engine, "bestmove", lines, 60000));
            EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(),
                      c.withinMs);
            EXPECT_TRUE(isLegalAnswer(position, lines.back())) << lines.back();
        }
    }
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
    resetGameRecord(&uciState.game);
}

} // namespace
