// "position", "go", "stop" and "ponderhit" through pipes against the built engine: every "go"
// gets exactly one legal "bestmove", held back while pondering or analysing.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "../board/legalperft.h"
#include "board/context.h"
#include "board/gamerecord.h"
#include "board/makemove.h"
#include "board/textforms.h"
#include "enginepipe.h"
#include "protocol/ucicommands.h"
#include "protocol/ucioutput.h"

namespace {

using Clock = std::chrono::steady_clock;

struct BestMove {
    std::string move, ponder;
};

// The first word is read and dropped unchecked, since callers pass a line already found by its
// "bestmove". A ponder move is taken only behind the word "ponder": "bestmove e2e4 ponder e7e5"
// gives e2e4 and e7e5, while "bestmove 0000" leaves ponder empty.
BestMove parseBestMove(const std::string& line) {
    std::istringstream words(line);
    std::string word;
    BestMove result;
    words >> word >> result.move;
    if (words >> word && word == "ponder") words >> result.ponder;
    return result;
}

// The position of a "position" command's arguments, set up in this process.
struct Game {
    GameRecord record{};
    // The board tables are prepared before the record is used, so a test needs no set-up of its
    // own beyond declaring a Game. With no further call the record stands for the start position.
    Game() {
        prepareBoardTables();
        clearGameRecord(&record);
    }
    ~Game() { resetGameRecord(&record); }
    // The reset comes first, so moves played earlier are dropped and setFen has to come before
    // play. An empty FEN writes no tags and so leaves the start position, which the case tables
    // use as their default.
    void setFen(const std::string& fen) {
        resetGameRecord(&record);
        if (!fen.empty()) {
            snprintf(record.tags[tagFen], gameTagSize, "%s", fen.c_str());
            snprintf(record.tags[tagSetUp], gameTagSize, "1");
        }
    }
    // The text form is checked before parsing, so text of another shape is refused without
    // reaching the parser. True means the move was appended, and later calls of position() then
    // include it.
    bool play(const std::string& move) {
        if (!isCoordinateMoveText(move.c_str())) return false;
        return appendMoveToGame(&record, parseCoordinateMove(move.c_str())) == 0;
    }
    // All Game objects share this one static context, so it is rebuilt from the record on each
    // call. The position is returned by value, and a call for another Game does not change one
    // handed out before.
    BoardPosition position() {
        static SearchContext context;
        setRootFromGame(&context, &record);
        return context.basePosition;
    }
    // Legality is judged at the end of the recorded moves, with this process's own move rules and
    // not the engine's word. The shape check stands first because && then skips parsing for text
    // that is no coordinate move.
    bool isLegal(const std::string& move) {
        BoardPosition root = position();
        return isCoordinateMoveText(move.c_str()) && isLegalMove(&root, parseCoordinateMove(move.c_str()));
    }
    bool hasLegalMove() {
        BoardPosition root = position();
        // No chess position has more than 218 legal moves, so 256 entries hold any list.
        uint32_t moves[256];
        return listLegalMoveWords(&root, moves) > 0;
    }
};

// Starts the engine and waits until it is ready.
void startReadyEngine(EngineProcess& engine) {
    // A failed ASSERT returns from the function it stands in, which is why this helper returns
    // void. The failure is recorded, but the calling test goes on with its next line.
    ASSERT_TRUE(startEngine(engine));
    sendLine(engine, "isready");
    std::vector<std::string> lines;
    ASSERT_TRUE(readUntil(engine, "readyok", lines));
}

// On a timeout best and info keep their old values, so callers must assert the result before using
// them. On success info receives the whole output read, with the "bestmove" line last and the
// search's final "info" line normally just before it.
bool readBestMove(EngineProcess& engine, BestMove& best, int timeoutMs,
                  std::vector<std::string>* info = nullptr) {
    std::vector<std::string> lines;
    if (!readUntil(engine, "bestmove", lines, timeoutMs)) return false;
    best = parseBestMove(lines.back());
    if (info != nullptr) *info = lines;
    return true;
}

TEST(UciSearch, GoLinesEndWithOneLegalBestMove) {
    struct Case {
        const char* position;
        const char* go;
        int stopAfterMs; // -1: the search must end by itself
    } cases[] = {
        {"position startpos", "go wtime 1000 btime 1000", -1},
        {"position startpos moves e2e4", "go wtime 3000 btime 2000 winc 100 binc 100", -1},
        {"position startpos", "go wtime 60000 btime 60000 movestogo 40", -1},
        {"position startpos moves e2e4 e7e5", "go movetime 200", -1},
        {"position startpos", "go", -1},
        {"position startpos", "go depth 3", -1},
        {"position startpos", "go nodes 20000", -1},
        {"position startpos", "go infinite", 300},
        {"position startpos moves d2d4", "go depth 60", 200},
        {"position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "go mate 1", -1},
        {"position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "go mate", -1},
        {"position startpos", "go mate 3", -1},
        {"position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "go mate 6",
         300},
        {"position fen 7k/8/8/8/8/8/8/K7 w - - 0 1", "go btime 100 wtime 100", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.position) + " / " + c.go);
        // A new process for each case means that no hash entries, options or late output of one
        // search can reach the next.
        EngineProcess engine;
        startReadyEngine(engine);
        Game game;
        std::string position = c.position;
        // In "position fen 7k/..." the text " fen " is found at 8, and adding its five characters
        // gives 13, where the FEN begins. Everything to the end of the line is taken, so a FEN
        // case in this table must not also carry moves.
        if (position.find(" fen ") != std::string::npos)
            game.setFen(position.substr(position.find(" fen ") + 5));
        std::string movesWord = " moves ";
        // The same moves are played in this process, so that legality is tested at the root the
        // engine was given. For "position startpos moves d2d4" the match is at 17 and the moves
        // begin at 24.
        if (size_t at = position.find(movesWord); at != std::string::npos) {
            std::istringstream moves(position.substr(at + movesWord.size()));
            for (std::string move; moves >> move;) ASSERT_TRUE(game.play(move));
        }
        sendLine(engine, c.position);
        sendLine(engine, c.go);
        BestMove best;
        // Cases with a stop time must stay silent for that long first. For "go depth 60" this also
        // requires that the search cannot finish within 200 ms.
        if (c.stopAfterMs >= 0) {
            EXPECT_TRUE(staysSilentOf(engine, "bestmove", c.stopAfterMs));
            sendLine(engine, "stop");
        }
        // A stopped search, a mate search too, answers at once.
        ASSERT_TRUE(readBestMove(engine, best, c.stopAfterMs >= 0 ? 3000 : 20000));
        EXPECT_TRUE(game.isLegal(best.move)) << best.move;
        // The ponder move is the reply expected after the best move, so it can only be judged once
        // the best move has been played. An answer without a ponder move is accepted.
        if (!best.ponder.empty()) {
            ASSERT_TRUE(game.play(best.move));
            EXPECT_TRUE(game.isLegal(best.ponder)) << best.ponder;
        }
        EXPECT_TRUE(staysSilentOf(engine, "bestmove", 300)) << "a second bestmove";
        sendLine(engine, "quit");
        EXPECT_EQ(waitForExit(engine), 0);
    }
}

TEST(UciSearch, PositionLinesSetTheRoot) {
    // Each case has one legal reply at most, or a root whose legal moves show the position.
    struct Case {
        // The expected root can differ from the line sent. After "e2e4 e2e4 d7d5" the second move
        // is illegal and the rest is ignored, so Black is to move; had d7d5 been played, White
        // would answer and the reply would be illegal here. A refused FEN gives the start position
        // with its moves dropped, but "position xyz" still plays them.
        const char* line;
        const char* fen; // expected root: FEN ("" start position) and moves
        const char* moves;
        const char* logged; // a text the log must hold, or ""
    } cases[] = {
        {"position startpos moves e2e4 e7e5", "", "e2e4 e7e5", ""},
        {"position xyz moves e2e4", "", "e2e4", ""},
        {"position fen 8/P7/8/8/8/8/8/k6K w - - 0 1 moves a7a8Q", "8/P7/8/8/8/8/8/k6K w - - 0 1", "a7a8q",
         ""},
        {"position fen 8/P7/8/8/8/8/8/k6K w - - 0 1 moves a7a8n", "8/P7/8/8/8/8/8/k6K w - - 0 1", "a7a8n",
         ""},
        {"position fen   8/P7/8/8/8/8/8/k6K w - - 0 1   ", "8/P7/8/8/8/8/8/k6K w - - 0 1", "", ""},
        {"position startpos moves e2e4 e2e4 d7d5", "", "e2e4", "e2e4"},
        {"position startpos moves e2e4 e7e9 d2d4", "", "e2e4", "e7e9"},
        {"position startpos moves e2e4 castle", "", "e2e4", "castle"},
        {"position startpos moves e2e4 e7e5qq", "", "e2e4", "e7e5qq"},
        {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves g1f3", "", "g1f3", ""},
        {"position fen 8/8/8/8/8/8/8/8 w - - 0 1 moves e2e4", "", "", "###"},
        {"position fen 8/8/8/8/8/8/8/k6K x - - 0 1", "", "", "###"},
        {"position fen kK6/8/8/8/8/8/8/8 w - - 0 1", "", "", "###"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Game game;
        game.setFen(c.fen);
        std::istringstream moves(c.moves);
        for (std::string move; moves >> move;) ASSERT_TRUE(game.play(move));
        EngineProcess engine;
        startReadyEngine(engine);
        sendLine(engine, c.line);
        sendLine(engine, "go depth 2");
        BestMove best;
        ASSERT_TRUE(readBestMove(engine, best, 20000));
        // The reply shows which root was used, because a move for the wrong side or from another
        // position is illegal in the expected one. A root with no legal move must give "0000".
        EXPECT_TRUE(game.hasLegalMove() ? game.isLegal(best.move) : best.move == "0000") << best.move;
        sendLine(engine, "quit");
        EXPECT_EQ(waitForExit(engine), 0);
        // The log is read only after the engine has exited, when nothing more can be written to
        // it.
        if (*c.logged != '\0') {
            EXPECT_NE(readWorkFile(engine, "corvantis.log").find(c.logged), std::string::npos);
        }
    }
    // Overlong words and FENs are refused, never copied past a buffer.
    EngineProcess engine;
    // Both long lines go to the same process before one search. The second names the start
    // position and its only move is refused, so White's legal first moves are the expected
    // answers.
    startReadyEngine(engine);
    sendLine(engine, "position fen " + std::string(3000, 'p') + " moves e2e4");
    sendLine(engine, "position startpos moves " + std::string(3000, 'e'));
    sendLine(engine, "go depth 1");
    BestMove best;
    ASSERT_TRUE(readBestMove(engine, best, 20000));
    Game start;
    EXPECT_TRUE(start.isLegal(best.move));
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
}

TEST(UciSearch, NoLegalMoveAnswersNullMove) {
    const char* roots[] = {
        "position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", // back-rank mate
        "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",    // stalemate
        "position startpos moves f2f3 e7e5 g2g4 d8h4",    // mated after four plies
    };
    for (const char* root : roots) {
        SCOPED_TRACE(root);
        for (const char* go : {"go wtime 1000 btime 1000", "go infinite", "go mate 2", "go depth 4"}) {
            EngineProcess engine;
            startReadyEngine(engine);
            sendLine(engine, root);
            sendLine(engine, go);
            // An infinite search must hold back even "0000" until "stop", although there is
            // nothing to search. The other three forms have to answer by themselves.
            if (std::string(go) == "go infinite") {
                EXPECT_TRUE(staysSilentOf(engine, "bestmove", 200));
                sendLine(engine, "stop");
            }
            BestMove best;
            ASSERT_TRUE(readBestMove(engine, best, 20000)) << go;
            EXPECT_EQ(best.move, "0000") << go;
            sendLine(engine, "quit");
            EXPECT_EQ(waitForExit(engine), 0);
        }
    }
}

TEST(UciSearch, PonderStopAndPonderhit) {
    Game game;
    game.play("e2e4");
    // One engine serves all the steps below, and the position sent first stays the root for each
    // "go". A bestmove left unread by one step would be taken for the next step's answer, hence
    // the silent waits in between.
    EngineProcess engine;
    startReadyEngine(engine);
    BestMove best;

    // A ponder search answers only after "stop".
    sendLine(engine, "position startpos moves e2e4");
    sendLine(engine, "go ponder wtime 500 btime 500");
    // The wait is three times the 500 ms on the clock, so an engine that counted pondering against
    // its clock would answer too soon and fail here.
    EXPECT_TRUE(staysSilentOf(engine, "bestmove", 1500)) << "bestmove while pondering";
    sendLine(engine, "stop");
    ASSERT_TRUE(readBestMove(engine, best, 5000));
    EXPECT_TRUE(game.isLegal(best.move));
    EXPECT_TRUE(staysSilentOf(engine, "bestmove", 200));

    // "ponderhit" after the ponder time ran out ends the search; a second one writes nothing.
    sendLine(engine, "go ponder wtime 300 btime 300");
    // With 300 ms on the clock, 800 ms of pondering uses up the allotted time before "ponderhit"
    // arrives.
    EXPECT_TRUE(staysSilentOf(engine, "bestmove", 800));
    sendLine(engine, "ponderhit");
    ASSERT_TRUE(readBestMove(engine, best, 5000));
    EXPECT_TRUE(game.isLegal(best.move));
    sendLine(engine, "ponderhit");
    sendLine(engine, "stop");
    std::vector<std::string> lines;
    ASSERT_TRUE(readUntil(engine, "readyok", lines));
    for (const std::string& line : lines) EXPECT_NE(line.rfind("bestmove", 0), 0u) << line;

    // "ponderhit" early: the search goes on under its clock and ends by itself.
    sendLine(engine, "go ponder wtime 5000 btime 5000");
    sendLine(engine, "ponderhit");
    sendLine(engine, "ponderhit");
    ASSERT_TRUE(readBestMove(engine, best, 10000));
    EXPECT_TRUE(game.isLegal(best.move));
    EXPECT_TRUE(staysSilentOf(engine, "bestmove", 300));

    // "isready" during a search answers at once.
    sendLine(engine, "go infinite");
    // The time is taken before sending, so the limit of one second covers both pipe directions and
    // the engine's reaction while it searches.
    auto asked = Clock::now();
    sendLine(engine, "isready");
    ASSERT_TRUE(readUntil(engine, "readyok", lines));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count(), 1000);
    sendLine(engine, "stop");
    ASSERT_TRUE(readBestMove(engine, best, 5000));
    EXPECT_TRUE(game.isLegal(best.move));

    // A "go" during a search ends it with its own bestmove first.
    sendLine(engine, "go infinite");
    sendLine(engine, "go depth 2");
    // Two answers are due: the first belongs to the infinite search that the new "go" cut short,
    // the second to the depth 2 search. The silence after them shows that there is no third.
    ASSERT_TRUE(readBestMove(engine, best, 5000));
    ASSERT_TRUE(readBestMove(engine, best, 10000));
    EXPECT_TRUE(staysSilentOf(engine, "bestmove", 300));
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
}

// "Hash", "Number Of Threads", "NalimovPath" and the piece values stop a running search before
// they change what it reads; an analysis or a ponder search still holds its answer for "stop"
// or "ponderhit".
TEST(UciSearch, OptionChangeKeepsTheHeldAnswer) {
    struct Case {
        const char* go;
        const char* option;
        const char* release;
    } cases[] = {
        {"go infinite", "setoption name Hash value 32", "stop"},
        {"go infinite", "setoption name Number Of Threads value 2", "stop"},
        {"go ponder wtime 5000 btime 5000", "setoption name NalimovPath value /nowhere", "ponderhit"},
        {"go ponder wtime 5000 btime 5000", "setoption name Hash value 8", "stop"},
        {"go infinite", "setoption name Value Knight Opening value 380", "stop"}, // tables rebuilt
    };
    Game game;
    game.play("e2e4");
    EngineProcess engine;
    startReadyEngine(engine);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.go) + " / " + c.option + " / " + c.release);
        sendLine(engine, "position startpos moves e2e4");
        sendLine(engine, c.go);
        EXPECT_TRUE(staysSilentOf(engine, "bestmove", 100));
        sendLine(engine, c.option);
        EXPECT_TRUE(staysSilentOf(engine, "bestmove", 300)) << "bestmove before " << c.release;
        sendLine(engine, c.release);
        BestMove best;
        ASSERT_TRUE(readBestMove(engine, best, 5000));
        EXPECT_TRUE(game.isLegal(best.move)) << best.move;
        sendLine(engine, "isready");
        std::vector<std::string> lines;
        ASSERT_TRUE(readUntil(engine, "readyok", lines));
        for (const std::string& line : lines) EXPECT_NE(line.rfind("bestmove", 0), 0u) << "a second " << line;
    }
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
}

// "quit" and the end of input answer the last "go" before the program ends: a search still
// running is stopped, and an answer held back for "stop" or "ponderhit" (an analysis or a ponder
// search ended by an option change, or by itself on a mated position) is written, once.
TEST(UciSearch, QuitAndEndOfInputWriteTheHeldAnswer) {
    const char* const mated = "position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1";
    struct Kind {
        const char* name;
        const char* position;
        const char* after; // sent after "go"; "" waits for the search to end by itself
    } kinds[] = {
        {"option change", "position startpos moves e2e4", "setoption name Hash value 16"},
        {"mated root", mated, ""},
        {"still running", "position startpos moves e2e4", "isready"},
    };
    Game game;
    game.play("e2e4");
    for (const Kind& kind : kinds) {
        for (const char* go : {"go infinite", "go ponder wtime 5000 btime 5000"}) {
            for (bool quit : {true, false}) {
                SCOPED_TRACE(std::string(kind.name) + " / " + go + (quit ? " / quit" : " / end of input"));
                EngineProcess engine;
                startReadyEngine(engine);
                sendLine(engine, kind.position);
                sendLine(engine, go);
                if (*kind.after != '\0') sendLine(engine, kind.after);
                sendLine(engine, "isready");
                std::vector<std::string> lines;
                ASSERT_TRUE(readUntil(engine, "readyok", lines));
                // The mated root's search ends at once; the others are still held or running.
                EXPECT_TRUE(staysSilentOf(engine, "bestmove", 200)) << "bestmove before the end";
                if (quit)
                    sendLine(engine, "quit");
                else
                    closeInput(engine);
                auto ending = Clock::now();
                std::vector<std::string> answers;
                for (std::string line; readLine(engine, line, 10000);)
                    if (line.rfind("bestmove", 0) == 0) answers.push_back(line);
                EXPECT_EQ(waitForExit(engine), 0);
                EXPECT_LT(
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - ending).count(),
                    5000);
                if (answers.size() != 1u) {
                    ADD_FAILURE() << answers.size() << " bestmove lines for one go";
                    continue;
                }
                const BestMove best = parseBestMove(answers[0]);
                if (kind.position == mated)
                    EXPECT_EQ(best.move, "0000");
                else
                    EXPECT_TRUE(game.isLegal(best.move)) << best.move;
            }
        }
    }
}

// "go infinite" with a depth, node or mate limit is an analysis too: the search may end at its
// limit, but its one "bestmove" waits for "stop" or "quit".
TEST(UciSearch, InfiniteWithALimitHoldsTheAnswer) {
    const char* const mateInOne = "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
    for (const char* go : {"go infinite depth 2", "go infinite nodes 1000", "go infinite mate 1"}) {
        for (const char* release : {"stop", "quit"}) {
            SCOPED_TRACE(std::string(go) + " / " + release);
            EngineProcess engine;
            startReadyEngine(engine);
            sendLine(engine, mateInOne);
            sendLine(engine, go);
            EXPECT_TRUE(staysSilentOf(engine, "bestmove", 300)) << "bestmove before " << release;
            sendLine(engine, release);
            std::vector<std::string> answers;
            if (std::string(release) == "stop") {
                std::vector<std::string> lines;
                ASSERT_TRUE(readUntil(engine, "bestmove", lines, 5000));
                answers.push_back(lines.back());
                sendLine(engine, "quit");
            }
            for (std::string line; readLine(engine, line, 10000);)
                if (line.rfind("bestmove", 0) == 0) answers.push_back(line);
            EXPECT_EQ(waitForExit(engine), 0);
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(parseBestMove(answers[0]).move, "a1a8");
        }
    }
}

TEST(UciSearch, StopAtAnyMomentGivesLegalMove) {
    const char* roots[] = {
        "position startpos",
        "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    };
    for (const char* root : roots) {
        // With 0 the "stop" follows "go" directly, perhaps before any depth is finished, and a
        // legal move is still due. The longer waits stop the search while it is working.
        for (int waitMs : {0, 10, 1000}) {
            SCOPED_TRACE(std::string(root) + " after " + std::to_string(waitMs) + " ms");
            Game game;
            std::string text = root;
            if (text.find(" fen ") != std::string::npos) game.setFen(text.substr(text.find(" fen ") + 5));
            EngineProcess engine;
            startReadyEngine(engine);
            sendLine(engine, root);
            sendLine(engine, "go infinite");
            if (waitMs > 0) {
                EXPECT_TRUE(staysSilentOf(engine, "bestmove", waitMs));
            }
            sendLine(engine, "stop");
            BestMove best;
            ASSERT_TRUE(readBestMove(engine, best, 10000));
            EXPECT_TRUE(game.isLegal(best.move)) << best.move;
            sendLine(engine, "quit");
            EXPECT_EQ(waitForExit(engine), 0);
        }
    }
}

TEST(UciOutput, ScoreAndMoveTexts) {
    struct Case {
        int score;
        const char* text;
    } cases[] = {{29999, "mate 1"},     {29997, "mate 2"},  {-29998, "mate -1"}, {29500, "cp 29500"},
                 {-29501, "mate -249"}, {-30000, "mate 0"}, {0, "cp 0"},         {-30, "cp -30"}};
    for (const Case& c : cases) {
        char text[24];
        scoreToUciText(c.score, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.score;
    }
    char text[8];
    moveToText(packMove(12, 28, 0), text);
    EXPECT_STREQ(text, "e2e4");
    moveToText(packMove(52, 60, 14), text);
    EXPECT_STREQ(text, "e7e8q");
    moveToText(packMove(52, 61, 8), text);
    EXPECT_STREQ(text, "e7f8n");
    moveToText(packMove(4, 6, 0), text);
    EXPECT_STREQ(text, "e1g1");
}

} // namespace

namespace {

// The number after word in an "info" line, or -1.
long long infoField(const std::string& line, const std::string& word) {
    std::istringstream words(line);
    for (std::string w; words >> w;) {
        if (w == word) {
            long long value = -1;
            words >> value;
            return value;
        }
    }
    return -1;
}

TEST(UciSearch, DepthAndNodeLimits) {
    EngineProcess engine;
    startReadyEngine(engine);
    sendLine(engine, "position startpos moves e2e4");
    std::vector<std::string> lines;
    BestMove best;
    for (int depth : {1, 4, 7}) {
        // The clock of 10 ms is there to be overruled: a depth limit has to be reached even when
        // the time would have ended the search earlier.
        sendLine(engine, "go depth " + std::to_string(depth) + " wtime 10 btime 10");
        ASSERT_TRUE(readBestMove(engine, best, 20000, &lines));
        // The check on the size comes before the index size() - 2, which needs an "info" line
        // ahead of "bestmove".
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(infoField(lines[lines.size() - 2], "depth"), depth) << lines[lines.size() - 2];
    }
    for (long long nodes : {5000LL, 200000LL}) {
        sendLine(engine, "go nodes " + std::to_string(nodes));
        ASSERT_TRUE(readBestMove(engine, best, 20000, &lines));
        long long searched = infoField(lines[lines.size() - 2], "nodes");
        EXPECT_GE(searched, nodes) << lines[lines.size() - 2];
        // The search may run past its limit by at most 2048 nodes, so "go nodes 5000" must report
        // between 5000 and 7048.
        EXPECT_LE(searched, nodes + 2048) << lines[lines.size() - 2];
    }
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
}

} // namespace

namespace {

// Four threads and many short searches on changing roots, as a GUI sends them in a fast game
// or an analysis that steps through moves: every thread of a search is joined before the next
// "go" changes what the threads read, and none is left at "quit". In the ThreadSanitizer build
// a report ends the engine with a failing status.
TEST(UciSearch, ManyShortSearchesWithFourThreads) {
    const char* const positions[] = {
        "position startpos",
        "position startpos moves e2e4 e7e5 g1f3",
        "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1 moves b4b1",
        "position fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    };
    Game games[5];
    for (int i = 0; i < 5; i++) {
        const std::string text = positions[i];
        if (size_t at = text.find(" fen "); at != std::string::npos)
            games[i].setFen(text.substr(at + 5, text.find(" moves") == std::string::npos
                                                    ? std::string::npos
                                                    : text.find(" moves") - at - 5));
        if (size_t at = text.find(" moves "); at != std::string::npos) {
            std::istringstream moves(text.substr(at + 7));
            for (std::string move; moves >> move;) ASSERT_TRUE(games[i].play(move));
        }
    }
    EngineProcess engine;
    startReadyEngine(engine);
    sendLine(engine, "setoption name Number Of Threads value 4");
    int illegal = 0;
    std::vector<int> unanswered; // the roots of the searches sent and not yet answered
    for (int search = 0; search < 200; search++) {
        const int root = search % 5;
        sendLine(engine, positions[root]);
        // Appended: GCC 12 takes "text" + std::string here for an overlapping copy (-Wrestrict, i386).
        sendLine(engine, std::string("go depth ").append(std::to_string(2 + search % 4)));
        unanswered.push_back(root);
        // Mostly the answer is awaited, so that the next "go" meets helpers still on their way
        // out; now and then the next "go" comes while the search runs.
        if (search % 7 == 6) continue;
        for (int answered : unanswered) {
            BestMove best;
            ASSERT_TRUE(readBestMove(engine, best, 30000)) << "search " << search;
            if (!games[answered].isLegal(best.move)) illegal++;
        }
        unanswered.clear();
    }
    EXPECT_EQ(illegal, 0);
    EXPECT_TRUE(staysSilentOf(engine, "bestmove", 100)) << "a second bestmove";
    sendLine(engine, "quit");
    EXPECT_EQ(waitForExit(engine), 0);
}

} // namespace
