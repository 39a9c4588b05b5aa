// The "info" and "bestmove" lines that the search events write, as a GUI reads them: the fields
// and their order, the time rules for the current-move and statistics lines, the principal
// variation's length and the ponder move.
#include "protocol/ucioutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../board/legalperft.h"
#include "board/context.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/textforms.h"
#include "protocol/ucicommands.h"
#include "search/threads.h"
#include "tests/protocol/enginepipe.h"

namespace {

// Shared by the helpers and tests below: prepareContext fills it, a test changes single fields and
// linesOfEvent hands it to the event.
SearchContext context;

// The lines that one event writes to standard output.
std::vector<std::string> linesOfEvent(int event) {
    // Text still buffered has to go to the real output first, or it would land in the file as part
    // of the event's lines.
    fflush(stdout);
    FILE* file = tmpfile();
    // Descriptor 1 itself is redirected, so text is caught whether it is printed or written
    // directly. The copy kept here is the way back to the real output.
    const int saved = dup(1);
    dup2(fileno(file), 1);
    onSearchEvent(event, &context);
    // This flush must come before the descriptor is restored: lines still in the buffer would
    // otherwise go to the real output and be missing from the file.
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    rewind(file);
    std::vector<std::string> lines;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, file) != nullptr) {
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    fclose(file);
    return lines;
}

// A search of the start position in its seventh iteration, on its third root move.
void prepareContext(int elapsedMs, int pvLinesSent) {
    prepareBoardTables();
    // A failed assertion here only leaves this function; the calling test goes on.
    ASSERT_EQ(setRootFromFen(&context, startPositionFen), 0);
    static const char* const line[] = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6",
                                       "b5a4", "g8f6", "e1g1", "f8e7", "f1e1", "b7b5"};
    context.pvLength = 12;
    // The line keeps the lower 16 bits of each move. The best move is a wider word that carries
    // its value too, so it is built separately below.
    for (int i = 0; i < 12; i++) context.pvMoves[i] = static_cast<uint16_t>(parseCoordinateMove(line[i]));
    uint32_t best = parseCoordinateMove("e2e4");
    setMoveValue(&best, 35);
    context.bestMove = static_cast<int32_t>(best);
    context.bestValue = 35;
    context.iteration = 7;
    context.selDepth = 12;
    context.nodeCount = 1000;
    context.tablebaseHits = 0;
    context.currentMove = static_cast<int32_t>(parseCoordinateMove("d2d4"));
    context.currentMoveNumber = 3;
    context.startTime = 1000000;
    // The lines show the time since the start, so the base does not matter: 250 ms gives 1000250
    // here and "time 250" in the line.
    context.currentTime = context.startTime + elapsedMs;
    context.endTime = 0;
    context.pvLinesSent = pvLinesSent;
    context.transpositionTable = nullptr;
    // uciState is shared between tests, so flags left by an earlier one have to be cleared.
    uciState.pondering = 0;
    uciState.holdBestMove = 0;
}

// The fixed numbers repeat what prepareContext sets. The default moves are the first eight of its
// twelve, which is where the line is cut.
std::string pvLine(int elapsedMs, const std::string& score = "cp 35",
                   const std::string& moves = "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6") {
    return "info depth 7 seldepth 12 time " + std::to_string(elapsedMs) + " nodes 1000 score " + score +
           " tbhits 0 pv " + moves;
}

const std::string currentMoveLine = "info depth 7 seldepth 12 currmove d2d4 currmovenumber 3";

std::string statisticsLine(int elapsedMs) {
    // The expected count comes from totalNodeCount, not from the 1000 in the context, so it has to
    // be asked for here.
    const uint64_t nodes = totalNodeCount();
    // Time is taken as at least 1 ms, which avoids a division by zero: at 0 ms the rate is nodes /
    // 0.001, at 250 ms nodes / 0.25.
    const double seconds = elapsedMs / 1000.0 > 0.001 ? elapsedMs / 1000.0 : 0.001;
    char text[200];
    snprintf(text, sizeof text, "info time %d nodes %" PRIu64 " nps %.0f hashfull 0 tbhits 0", elapsedMs,
             nodes, static_cast<double>(nodes) / seconds);
    return text;
}

TEST(UciOutput, EventLinesAndTheirTimeRules) {
    enum Line { pv, currentMove, statistics };
    struct Case {
        int event;
        int elapsedMs;
        int pvLinesSent;
        std::vector<Line> lines;
    } cases[] = {
        // A new best move is always reported.
        {eventNewPv, 0, 0, {pv}},
        {eventNewPv, 100, 3, {pv}},
        // The periodic principal-variation line waits for 250 ms.
        {eventPvInfo, 249, 0, {}},
        {eventPvInfo, 250, 0, {pv}},
        // The current move waits for 500 ms.
        {eventCurrentMove, 0, 0, {}},
        {eventCurrentMove, 499, 0, {}},
        {eventCurrentMove, 500, 0, {currentMove}},
        // Statistics always; then the current move after 500 ms; then the principal variation
        // after 250 ms while none was written in this search.
        {eventStatistics, 0, 0, {statistics}},
        {eventStatistics, 249, 0, {statistics}},
        {eventStatistics, 250, 0, {statistics, pv}},
        {eventStatistics, 250, 1, {statistics}},
        {eventStatistics, 499, 1, {statistics}},
        {eventStatistics, 500, 1, {statistics, currentMove}},
        {eventStatistics, 500, 0, {statistics, currentMove, pv}},
        {99, 1000, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("event " + std::to_string(c.event) + " after " + std::to_string(c.elapsedMs) + " ms, " +
                     std::to_string(c.pvLinesSent) + " lines sent");
        prepareContext(c.elapsedMs, c.pvLinesSent);
        std::vector<std::string> expected;
        for (Line line : c.lines)
            expected.push_back(line == pv            ? pvLine(c.elapsedMs)
                               : line == currentMove ? currentMoveLine
                                                     : statisticsLine(c.elapsedMs));
        EXPECT_EQ(linesOfEvent(c.event), expected);
        int written = 0;
        for (Line line : c.lines) written += line == pv;
        // Each principal variation line raises the count by one, and other lines leave it. The
        // count is what keeps later statistics events from adding the line again: a statistics
        // event at 250 ms takes it from 0 to 1.
        EXPECT_EQ(context.pvLinesSent, c.pvLinesSent + written);
    }
}

TEST(UciOutput, PrincipalVariationLengthAndScore) {
    struct Case {
        int length;   // moves of the line
        int noMoveAt; // index of a noMove entry, or -1
        int value;
        std::string score, moves;
    } cases[] = {
        {12, -1, 35, "cp 35", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6"},
        {8, -1, -35, "cp -35", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6"},
        {7, -1, 29999, "mate 1", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4"},
        {12, 3, 29997, "mate 2", "e2e4 e7e5 g1f3"},
        {1, -1, -29998, "mate -1", "e2e4"},
        {2, -1, -29501, "mate -249", "e2e4 e7e5"},
        {2, -1, 29500, "cp 29500", "e2e4 e7e5"},
    };
    // Mate values count down from 30000 by plies and are shown in moves: 29997 is 3 plies, so mate
    // 2; -29998 is 2 plies, so mate -1; -29501 is 499 plies, so mate -249. At 29500, 500 below,
    // the value is shown as centipawns.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score + " / " + c.moves);
        prepareContext(300, 0);
        context.pvLength = c.length;
        // The stated length stays 12, so it is the noMove entry that ends the line: at index 3 it
        // leaves three moves.
        if (c.noMoveAt >= 0) context.pvMoves[c.noMoveAt] = noMove;
        context.bestValue = c.value;
        EXPECT_EQ(linesOfEvent(eventNewPv), std::vector<std::string>{pvLine(300, c.score, c.moves)});
    }
}

TEST(UciOutput, SearchDoneWritesFinalLineAndBestMove) {
    // The event writes to the global root context, so its value is put back at the end for other
    // tests.
    const int32_t savedReported = rootContext.lastReportedValue;
    struct Case {
        int length; // of the principal variation
        bool pondering;
        std::vector<std::string> lines;
    } cases[] = {
        {12, false, {pvLine(40), "bestmove e2e4 ponder e7e5"}},
        {1, false, {pvLine(40, "cp 35", "e2e4"), "bestmove e2e4"}},
        // A ponder search keeps its answer for "ponderhit" or "stop".
        {12, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.pondering ? " pondering" : ""));
        prepareContext(10, 1);
        // The current time is 10 ms after the start, so a 40 in the line can come only from the
        // end time.
        context.endTime = context.startTime + 40; // the final line takes the search's end time
        context.pvLength = c.length;
        uciState.pondering = c.pondering;
        // Set so that its clearing can be seen, which has to happen while pondering too, although
        // nothing is written then.
        uciState.searching = 1;
        EXPECT_EQ(linesOfEvent(eventSearchDone), c.lines);
        EXPECT_EQ(uciState.searching, 0);
        EXPECT_EQ(uciState.pondering, 0);
        if (!c.pondering) {
            EXPECT_EQ(rootContext.lastReportedValue, 35);
        }
    }
    // A second entry that is no legal reply is left out.
    prepareContext(10, 1);
    // After e2e4 the square e2 is empty, so e2e4 cannot be Black's reply and no ponder move is
    // given.
    context.pvMoves[1] = static_cast<uint16_t>(parseCoordinateMove("e2e4"));
    EXPECT_EQ(linesOfEvent(eventSearchDone).back(), "bestmove e2e4");
    rootContext.lastReportedValue = savedReported;
}

// A real search through pipes: every "info" line has one of the three shapes, "pv" last with
// at most 8 moves that are legal in turn from the root, and "currmove" only from 500 ms on.
TEST(UciOutputProcess, InfoLinesOfASearch) {
    const std::string fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    const std::regex pvShape(
        "info depth [0-9]+ seldepth [0-9]+ time [0-9]+ nodes [0-9]+ "
        "score (cp -?[0-9]+|mate -?[0-9]+) tbhits [0-9]+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+");
    const std::regex currentMoveShape(
        "info depth [0-9]+ seldepth [0-9]+ currmove [a-h][1-8][a-h][1-8][qrbn]? "
        "currmovenumber [0-9]+");
    const std::regex statisticsShape(
        "info time [0-9]+ nodes [0-9]+ nps [0-9]+ hashfull [0-9]+ tbhits [0-9]+");
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine));
    sendLine(engine, "position fen " + fen);
    // Well above 500 ms, so that the search has time to write current-move lines.
    sendLine(engine, "go movetime 1500");
    std::vector<std::string> lines;
    ASSERT_TRUE(readUntil(engine, "bestmove", lines, 20000));
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);

    prepareBoardTables();
    int shapes[3] = {0, 0, 0};
    long long lastTime = 0, lastDepth = 0;
    bool afterCurrentMove = false;
    for (size_t i = 0; i + 1 < lines.size(); i++) {
        const std::string& line = lines[i];
        SCOPED_TRACE(line);
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;) fields.push_back(word);
        // Stays -1 for current-move lines, which carry no time, so that they skip the time checks.
        long long time = -1;
        for (size_t f = 0; f + 1 < fields.size(); f++)
            if (fields[f] == "time") time = std::stoll(fields[f + 1]);
        if (std::regex_match(line, pvShape)) {
            shapes[0]++;
            // Field 2 is the number after "info depth". Equal depths are allowed, as one iteration
            // may write several lines.
            EXPECT_GE(std::stoll(fields[2]), lastDepth);
            lastDepth = std::stoll(fields[2]);
            static SearchContext root;
            // playMove changes the root, so it is set up again for each line.
            ASSERT_EQ(setRootFromFen(&root, fen.c_str()), 0);
            size_t first =
                1 + static_cast<size_t>(std::find(fields.begin(), fields.end(), "pv") - fields.begin());
            EXPECT_LE(fields.size() - first, 8u);
            for (size_t f = first; f < fields.size(); f++) {
                uint32_t move = parseCoordinateMove(fields[f].c_str());
                // Legality is checked before the move is played, because each move is judged in
                // the position that the ones before it lead to.
                ASSERT_TRUE(isLegalMove(&root.position, move)) << fields[f];
                playMove(&root, move);
            }
        } else if (std::regex_match(line, currentMoveShape)) {
            shapes[1]++;
            afterCurrentMove = true;
        } else if (std::regex_match(line, statisticsShape)) {
            shapes[2]++;
        } else {
            ADD_FAILURE() << "an info line of no known shape";
        }
        if (time >= 0) {
            EXPECT_GE(time, lastTime);
            // A current-move line has no time of its own, so the rule is checked on the timed
            // lines after it: as times must not fall, they have to show 500 ms or more.
            if (afterCurrentMove) {
                EXPECT_GE(time, 500);
            }
            lastTime = time;
        }
    }
    EXPECT_GT(shapes[0], 0);
    EXPECT_GT(shapes[1], 0);
    EXPECT_GT(shapes[2], 0);
}

// The score is the side to move's, whichever colour that is.
TEST(UciOutputProcess, ScoreFromTheSideToMove) {
    struct Case {
        const char* fen;
        const char* score; // the score text, or "cp+" / "cp-" for its sign
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "mate 1"}, {"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", "mate 1"},
        {"k7/8/1K6/8/8/8/8/7R b - - 0 1", "mate -1"}, // Kb8 is forced, then Rh8 mates
        {"K7/8/1k6/8/8/8/8/7r w - - 0 1", "mate -1"},    {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "cp+"},
        {"3qk3/8/8/8/8/8/8/4K3 b - - 0 1", "cp+"},       {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", "cp-"},
        {"3qk3/8/8/8/8/8/8/4K3 w - - 0 1", "cp-"},
    };
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        sendLine(engine, std::string("position fen ") + c.fen);
        sendLine(engine, "go depth 4");
        std::vector<std::string> lines;
        ASSERT_TRUE(readUntil(engine, "bestmove", lines, 20000));
        ASSERT_GE(lines.size(), 2u);
        // The line just before "bestmove" is taken as the final report of the search.
        const std::string& last = lines[lines.size() - 2];
        size_t at = last.find(" score ");
        ASSERT_NE(at, std::string::npos) << last;
        // The text " score " has 7 characters, so reading starts at the kind, "cp" or "mate".
        std::istringstream words(last.substr(at + 7));
        std::string kind;
        long long value = 0;
        words >> kind >> value;
        const std::string expected = c.score;
        // The size of a centipawn score depends on the evaluation, so only its sign is compared;
        // mate distances are exact.
        if (expected == "cp+" || expected == "cp-") {
            EXPECT_EQ(kind, "cp") << last;
            EXPECT_EQ(value > 0, expected == "cp+") << last;
        } else {
            EXPECT_EQ(kind + " " + std::to_string(value), expected) << last;
        }
    }
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
}

} // namespace
