// Whole games through pipes: the engine plays both sides at a fast clock, and through polyglot,
// the UCI-to-xboard adapter that GUIs use. Every move must be legal and in time.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../board/legalperft.h"
#include "board/context.h"
#include "board/gamerecord.h"
#include "board/makemove.h"
#include "board/textforms.h"
#include "enginepipe.h"
#include "protocol/ucicommands.h"

#ifndef CORVANTIS_CLOCK_SLACK_MS
// Milliseconds a clock may fall below zero before the game counts as lost on time. The build can
// define a larger value: with 500, a clock at -400 still passes.
#define CORVANTIS_CLOCK_SLACK_MS 0
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down. The steady clock is unaffected by changes to the system time.
long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Counts the legal moves in the test's own record of the game, so the end of the game is found
// without asking the engine. The static context is set up anew from the record on each call, but
// two threads must not share it.
int legalMoveCount(GameRecord* game) {
    static SearchContext context;
    setRootFromGame(&context, game);
    // Large enough: no position reachable in chess has more than 218 legal moves.
    uint32_t moves[256];
    return listLegalMoveWords(&context.basePosition, moves);
}

TEST(UciGame, PlaysBothSidesInTime) {
    prepareBoardTables();
    GameRecord game{};
    clearGameRecord(&game);
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine));
    sendLine(engine, "uci");
    std::vector<std::string> lines;
    ASSERT_TRUE(readUntil(engine, "uciok", lines));
    sendLine(engine, "setoption name Hash value 16");
    sendLine(engine, "ucinewgame");
    sendLine(engine, "isready");
    // Waiting here keeps the table setup and the new game from being charged to White's first
    // move.
    ASSERT_TRUE(readUntil(engine, "readyok", lines));

    // Index 0 is White and 1 is Black, matching ply & 1 below.
    long long clocks[2] = {2000, 2000};
    const int increment = 10;
    std::string moves;
    for (int ply = 0; ply < 200; ply++) {
        int side = ply & 1;
        // Each command repeats the whole game from the start. The move list begins with a blank,
        // so it can follow "moves" directly.
        sendLine(engine, "position startpos" + (moves.empty() ? "" : " moves" + moves));
        std::ostringstream go;
        go << "go wtime " << clocks[0] << " btime " << clocks[1] << " winc " << increment << " binc "
           << increment;
        // Taken before the command is sent, so the way through the pipes counts as thinking time
        // too.
        auto asked = Clock::now();
        sendLine(engine, go.str());
        lines.clear();
        ASSERT_TRUE(readUntil(engine, "bestmove", lines, 20000)) << "no answer at ply " << ply;
        clocks[side] -= millisecondsSince(asked);
        // Checked before the increment is added: with 5 ms left and 12 ms used the clock is at -7,
        // and the 10 ms to come must not hide that.
        ASSERT_GE(clocks[side], -CORVANTIS_CLOCK_SLACK_MS)
            << "lost on time at ply " << ply << " after" << moves;
        clocks[side] += increment;
        std::istringstream words(lines.back());
        std::string word, move;
        words >> word >> move;
        if (legalMoveCount(&game) == 0) {
            EXPECT_EQ(move, "0000");
            break;
        }
        // The form is checked first, so that only well-formed text reaches the parser.
        ASSERT_TRUE(isCoordinateMoveText(move.c_str())) << move;
        // Zero means the move was legal and is now in the record. The text list grows only after
        // that, so both describe the same game.
        ASSERT_EQ(appendMoveToGame(&game, parseCoordinateMove(move.c_str())), 0)
            << "illegal " << move << " after" << moves;
        moves += " " + move;
        if (legalMoveCount(&game) == 0) break; // mate or stalemate
    }
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
    resetGameRecord(&game);
}

// polyglot speaks xboard to us and UCI to the engine. "go" makes the engine play the side to
// move; "force" then "go" again hands it the other side, so it plays the whole game.
TEST(UciGame, DrivenByPolyglot) {
    const char* polyglot = "/usr/games/polyglot";
    if (access(polyglot, X_OK) != 0) GTEST_SKIP() << "polyglot is not installed";
    EngineProcess adapter;
    // The adapter starts the engine itself, from the command after "-ec"; "-noini" keeps a
    // configuration file from changing the run.
    ASSERT_TRUE(startEngine(adapter, polyglot, {"-noini", "-ec", CORVANTIS_ENGINE_PATH}));
    sendLine(adapter, "xboard");
    sendLine(adapter, "protover 2");
    std::vector<std::string> lines;
    ASSERT_TRUE(readUntil(adapter, "feature done=1", lines, 20000));
    sendLine(adapter, "new");
    sendLine(adapter, "level 0 5 0");
    sendLine(adapter, "post");
    int moves = 0;
    for (; moves < 40; moves++) {
        sendLine(adapter, "time 300"); // centiseconds: three seconds on each clock
        sendLine(adapter, "otim 300");
        sendLine(adapter, "go");
        lines.clear();
        bool answered = false;
        std::string line;
        // Ends at a move, at a game result or when no line comes in time; only a move sets
        // answered.
        while (readLine(adapter, line, 20000)) {
            ASSERT_EQ(line.find("Illegal"), std::string::npos) << line;
            ASSERT_EQ(line.find("Error"), std::string::npos) << line;
            if (line.rfind("move ", 0) == 0) {
                answered = true;
                break;
            }
            if (line.find("1-0") != std::string::npos || line.find("0-1") != std::string::npos ||
                line.find("1/2-1/2") != std::string::npos)
                break;
        }
        // A result without a move ends the game without failing here. The break skips the
        // increment, so moves counts only the moves really played.
        if (!answered) break;
        sendLine(adapter, "force");
    }
    EXPECT_GE(moves, 10) << "the game stopped early";
    sendLine(adapter, "quit");
    // The longer wait leaves the adapter time to shut down the engine as well.
    EXPECT_EQ(waitForExit(adapter, 20000), 0);
}

} // namespace
