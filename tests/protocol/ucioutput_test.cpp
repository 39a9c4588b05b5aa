// The "info" and "bestmove" lines that the search events write, as a GUI reads them: the fields
// and their order, the time rules for the current-move and statistics lines, the principal
// variation's length and the ponder move.
#include "protocol/ucioutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
    fflush(stdout);
    FILE* file = tmpfile();
    const int saved = dup(1);
    dup2(fileno(file), 1);
    writeSearchEvent(event, &context, context.currentTime); // as if the clock read currentTime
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
    ASSERT_EQ(setRootFromFen(&context, startPositionFen), 0);
    static const char* const line[] = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6",
                                       "b5a4", "g8f6", "e1g1", "f8e7", "f1e1", "b7b5"};
    context.pvLength = 12;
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
    context.currentTime = context.startTime + elapsedMs;
    context.endTime = 0;
    context.pvLinesSent = pvLinesSent;
    context.hasRootValue = 1;
    context.bestValueBound = scoreExact;
    context.transpositionTable = nullptr;
    uciState.pondering = 0;
    uciState.holdBestMove = 0;
}

// An empty score or line leaves its field out.
std::string pvLine(int elapsedMs, const std::string& score = "cp 35",
                   const std::string& moves = "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6") {
    return "info depth 7 seldepth 12 time " + std::to_string(elapsedMs) + " nodes 1000" +
           (score.empty() ? "" : " score " + score) + " tbhits 0" + (moves.empty() ? "" : " pv " + moves);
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
        bool hasValue; // the search has a value for the root
        std::string score, moves;
    } cases[] = {
        {12, -1, 35, true, "cp 35", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6"},
        {8, -1, -35, true, "cp -35", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6"},
        {7, -1, 29999, true, "mate 1", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4"},
        {12, 3, 29997, true, "mate 2", "e2e4 e7e5 g1f3"},
        {1, -1, -29998, true, "mate -1", "e2e4"},
        {2, -1, -29501, true, "mate -249", "e2e4 e7e5"},
        {2, -1, 29500, true, "cp 29500", "e2e4 e7e5"},
        // No value yet (no root move finished): no score, whatever the field holds.
        {1, -1, 0, false, "", "e2e4"},
        {0, -1, 0, false, "", ""},
        // No move in the line: no "pv" at all. A mated root is a mate at ply 0, a stalemate 0.
        {0, -1, -30000, true, "mate 0", ""},
        {0, -1, 0, true, "cp 0", ""},
        {5, 0, 35, true, "cp 35", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score + " / " + c.moves);
        prepareContext(300, 0);
        context.pvLength = c.length;
        if (c.noMoveAt >= 0) context.pvMoves[c.noMoveAt] = noMove;
        context.bestValue = c.value;
        context.hasRootValue = c.hasValue;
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

// A value that is only a bound says so after the score, in the line of a new best move and in
// the final line alike; an exact value has no word there.
TEST(UciOutput, BoundsFollowTheScore) {
    struct Case {
        int value;
        uint8_t bound;
        std::string score;
    } cases[] = {
        {35, scoreExact, "cp 35"},
        {35, scoreLowerBound, "cp 35 lowerbound"},
        {-29962, scoreLowerBound, "mate -19 lowerbound"},
        {29985, scoreUpperBound, "mate 8 upperbound"},
        {-1268, scoreUpperBound, "cp -1268 upperbound"},
    };
    const int32_t savedReported = rootContext.lastReportedValue;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        prepareContext(300, 1);
        context.bestValue = c.value;
        context.bestValueBound = c.bound;
        EXPECT_EQ(linesOfEvent(eventNewPv), std::vector<std::string>{pvLine(300, c.score)});
        context.endTime = context.startTime + 400;
        uciState.searching = 1;
        const std::vector<std::string> final = linesOfEvent(eventSearchDone);
        ASSERT_EQ(final.size(), 2u);
        EXPECT_EQ(final[0], pvLine(400, c.score));
    }
    rootContext.lastReportedValue = savedReported;
}

// An "info" line as a GUI reads it: one of three shapes, the principal-variation line with an
// optional score (which may be a bound) and an optional line of at least one move, "pv" last.
struct InfoLine {
    enum Kind { unknown, principalVariation, currentMove, statistics } kind = unknown;
    long long depth = -1, time = -1;
    std::string score; // "cp N" or "mate N"; empty without a score
    std::string bound; // "lowerbound", "upperbound" or empty for an exact score
    std::vector<std::string> moves;
};

InfoLine readInfoLine(const std::string& text) {
    static const std::regex pvShape("info depth ([0-9]+) seldepth [0-9]+ time ([0-9]+) nodes [0-9]+"
                                    "(?: score ((?:cp|mate) -?[0-9]+)(?: (lowerbound|upperbound))?)?"
                                    " tbhits [0-9]+"
                                    "((?: pv(?: [a-h][1-8][a-h][1-8][qrbn]?)+)?)");
    static const std::regex currentMoveShape("info depth [0-9]+ seldepth [0-9]+ currmove "
                                             "[a-h][1-8][a-h][1-8][qrbn]? currmovenumber [0-9]+");
    static const std::regex statisticsShape(
        "info time ([0-9]+) nodes [0-9]+ nps [0-9]+ hashfull [0-9]+ tbhits [0-9]+");
    InfoLine line;
    std::smatch match;
    if (std::regex_match(text, match, pvShape)) {
        line.kind = InfoLine::principalVariation;
        line.depth = std::stoll(match[1]);
        line.time = std::stoll(match[2]);
        line.score = match[3];
        line.bound = match[4];
        std::istringstream words(match[5]);
        std::string word;
        for (words >> word; words >> word;) line.moves.push_back(word);
    } else if (std::regex_match(text, currentMoveShape)) {
        line.kind = InfoLine::currentMove;
    } else if (std::regex_match(text, match, statisticsShape)) {
        line.kind = InfoLine::statistics;
        line.time = std::stoll(match[1]);
    }
    return line;
}

// The moves of the line are legal in turn from the root.
bool isLegalLine(const std::string& fen, const std::vector<std::string>& moves) {
    static SearchContext root;
    if (setRootFromFen(&root, fen.c_str()) != 0) return false;
    for (const std::string& text : moves) {
        const uint32_t move = parseCoordinateMove(text.c_str());
        if (!isLegalMove(&root.position, move)) return false;
        playMove(&root, move);
    }
    return true;
}

// A real search through pipes: every "info" line has one of the three shapes, "pv" last with
// at most 8 moves that are legal in turn from the root, and "currmove" only from 500 ms on.
TEST(UciOutputProcess, InfoLinesOfASearch) {
    const std::string fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine));
    sendLine(engine, "position fen " + fen);
    sendLine(engine, "go movetime 1500");
    std::vector<std::string> lines;
    ASSERT_TRUE(readUntil(engine, "bestmove", lines, 20000));
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);

    prepareBoardTables();
    int shapes[4] = {0, 0, 0, 0};
    long long lastTime = 0, lastDepth = 0;
    bool afterCurrentMove = false;
    for (size_t i = 0; i + 1 < lines.size(); i++) {
        SCOPED_TRACE(lines[i]);
        const InfoLine line = readInfoLine(lines[i]);
        shapes[line.kind]++;
        if (line.kind == InfoLine::unknown) ADD_FAILURE() << "an info line of no known shape";
        if (line.kind == InfoLine::principalVariation) {
            EXPECT_GE(line.depth, lastDepth);
            lastDepth = line.depth;
            EXPECT_LE(line.moves.size(), 8u);
            EXPECT_FALSE(line.score.empty());
            EXPECT_TRUE(isLegalLine(fen, line.moves));
        }
        if (line.kind == InfoLine::currentMove) afterCurrentMove = true;
        if (line.time >= 0) {
            EXPECT_GE(line.time, lastTime);
            if (afterCurrentMove) {
                EXPECT_GE(line.time, 500);
            }
            lastTime = line.time;
        }
    }
    EXPECT_EQ(shapes[InfoLine::unknown], 0);
    EXPECT_GT(shapes[InfoLine::principalVariation], 0);
    EXPECT_GT(shapes[InfoLine::currentMove], 0);
    EXPECT_GT(shapes[InfoLine::statistics], 0);
}

// "time" is the time spent when the line is written: no more than the test's own clock has seen
// since "go", and at least what the line's nodes take at 20 million nodes a second, some eight
// times what one thread searches in these positions. (The search reads the clock only every
// 65536 nodes; a line written in between still has its own time.)
TEST(UciOutputProcess, TimeIsTheTimeSpent) {
    const double nodesPerMillisecondCeiling = 20000;
    struct Case {
        const char* fen;
        const char* go;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "go depth 9"},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "go depth 6"},
    };
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " / " + c.go);
        sendLine(engine, "ucinewgame");
        sendLine(engine, std::string("position fen ") + c.fen);
        sendLine(engine, "isready");
        std::vector<std::string> lines;
        ASSERT_TRUE(readUntil(engine, "readyok", lines));
        const auto sent = std::chrono::steady_clock::now();
        sendLine(engine, c.go);
        int timed = 0;
        bool answered = false;
        for (std::string line; !answered && readLine(engine, line, 60000);) {
            answered = line.rfind("bestmove", 0) == 0;
            const long long wall =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
                    .count();
            const std::string time = infoValue(line, "time"), nodes = infoValue(line, "nodes");
            if (time.empty() || nodes.empty()) continue;
            timed++;
            // The engine's clock counts whole milliseconds: one more may have begun.
            EXPECT_GE(std::stod(time) + 1, std::stod(nodes) / nodesPerMillisecondCeiling) << line;
            EXPECT_LE(std::stoll(time), wall + 1) << line;
        }
        EXPECT_TRUE(answered);
        EXPECT_GT(timed, 0);
    }
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
}

// A line shows a score only once the search has one (a finished root move, a mate found, a root
// without moves) and "pv" only with a move; the final line's line starts with the answer.
TEST(UciOutputProcess, NoScoreOrLineThatNoSearchFound) {
    // One root move at depth 1 takes a long time on this board: lines on the timer come first.
    const std::string queens = "2kQ1q1b/4q1Qq/5Qq1/1p2Q3/8/5K1p/q3Q1Qq/Q1r5 b - - 0 1";
    const std::string mated = "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1";
    const std::string stalemate = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    struct Case {
        std::string fen;
        const char* go;
        int stopAfterMs;        // -1: the search ends by itself
        const char* finalScore; // the final line's score, "" for none, "*" for any
        bool hasLine;           // the final line has a line, starting with the answer
    } cases[] = {
        {queens, "go depth 1", -1, "*", true},
        {queens, "go nodes 1", -1, "", true}, // stopped inside the first root move
        {start, "go mate 2", -1, "", true},   // no mate: the answer alone, no score
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "go mate 2", -1, "mate 1", true},
        {mated, "go depth 4", -1, "mate 0", false},
        {mated, "go mate 2", -1, "mate 0", false},
        {mated, "go infinite", 100, "mate 0", false},
        {stalemate, "go depth 4", -1, "cp 0", false},
        {stalemate, "go mate 2", -1, "cp 0", false},
    };
    prepareBoardTables();
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen + " / " + c.go);
        sendLine(engine, "position fen " + c.fen);
        sendLine(engine, c.go);
        if (c.stopAfterMs >= 0) {
            EXPECT_TRUE(staysSilentOf(engine, "bestmove", c.stopAfterMs));
            sendLine(engine, "stop");
        }
        std::vector<std::string> lines;
        ASSERT_TRUE(readUntil(engine, "bestmove", lines, 60000));
        ASSERT_GE(lines.size(), 2u);
        std::istringstream answerWords(lines.back());
        std::string word, answer;
        answerWords >> word >> answer;
        bool scoreSeen = false;
        for (size_t i = 0; i + 1 < lines.size(); i++) {
            SCOPED_TRACE(lines[i]);
            const InfoLine line = readInfoLine(lines[i]);
            EXPECT_NE(line.kind, InfoLine::unknown);
            if (line.kind != InfoLine::principalVariation) continue;
            EXPECT_TRUE(isLegalLine(c.fen, line.moves));
            // A score belongs to a line (where the root has moves), and once found it stays.
            if (c.hasLine && !line.score.empty()) {
                EXPECT_FALSE(line.moves.empty());
            }
            if (scoreSeen) {
                EXPECT_FALSE(line.score.empty());
            }
            scoreSeen = scoreSeen || !line.score.empty();
        }
        const InfoLine last = readInfoLine(lines[lines.size() - 2]);
        ASSERT_EQ(last.kind, InfoLine::principalVariation) << lines[lines.size() - 2];
        if (std::string(c.finalScore) == "*") {
            EXPECT_FALSE(last.score.empty()) << lines[lines.size() - 2];
        } else {
            EXPECT_EQ(last.score, c.finalScore) << lines[lines.size() - 2];
        }
        if (c.hasLine) {
            ASSERT_FALSE(last.moves.empty()) << lines[lines.size() - 2];
            EXPECT_EQ(last.moves[0], answer);
            EXPECT_TRUE(isLegalLine(c.fen, {answer})) << answer;
        } else {
            EXPECT_TRUE(last.moves.empty()) << lines[lines.size() - 2];
            EXPECT_EQ(answer, "0000");
        }
    }
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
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
