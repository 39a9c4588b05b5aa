// An outside PGN tool both ways: games the engine plays against itself through its UCI loop, with
// comments, glyphs and variations added, are written in SAN by Debian's pgn-extract and read
// back by the reader as the same trees, also without tags and joined without line ends, where
// only their termination markers part them; the writer's PGN of them goes back through
// pgn-extract to the same coordinate moves, without a complaint.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/context.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/moveiterator.h"
#include "board/textforms.h"
#include "games/pgnwriter.h"
#include "search/rootsearch.h"
#include "tests/games/pgntesting.h"
#include "tests/protocol/enginepipe.h"

namespace {

// A game the engine played against itself, and the legal alternatives the test hangs on it.
struct PlayedGame {
    std::vector<std::string> moves;
    std::string coordinatePgn; // for pgn-extract: coordinate moves, comments, glyphs, variations
    std::string expectedTree;  // as treeText gives it
    std::string result;        // of the final position: mate, stalemate, or "*"
};

// Plays the game through the engine's UCI loop from the opening move on.
std::vector<std::string> playSelfGame(EngineProcess& engine, const std::string& opening, int plies) {
    std::vector<std::string> moves = {opening};
    std::vector<std::string> lines;
    while (static_cast<int>(moves.size()) < plies) {
        std::string position = "position startpos moves";
        for (const std::string& move : moves) position += " " + move;
        sendLine(engine, position);
        sendLine(engine, "go nodes 1500");
        lines.clear();
        if (!readUntil(engine, "bestmove", lines, 60000)) break;
        std::string best = lines.back().substr(9);
        best = best.substr(0, best.find(' '));
        if (best == "0000" || best == "(none)") break;
        moves.push_back(best);
    }
    return moves;
}

// Writes the moves with move numbers and adds comments, glyphs and one-move alternatives.
PlayedGame annotate(const std::vector<std::string>& moves, int round) {
    PlayedGame game;
    game.moves = moves;
    SearchContext context;
    setRootFromFen(&context, startPositionFen);
    context.historyValues = emptyHistoryTable;
    std::string text;
    std::string& tree = game.expectedTree;
    for (size_t ply = 0; ply < moves.size(); ply++) {
        const int number = static_cast<int>(ply / 2 + 1);
        const std::string numberText = std::to_string(number) + (ply % 2 ? "... " : ". ");
        text += (ply % 2 == 0 ? numberText : "") + moves[ply];
        if (!tree.empty()) tree += ' ';
        tree += moves[ply];
        uint32_t played = parseCoordinateMove(moves[ply].c_str());
        if (ply % 5 == 2) {
            text += " $" + std::to_string(ply % 3 + 1);
            tree += " $" + std::to_string(ply % 3 + 1);
        }
        if (ply % 7 == 3) {
            text += " {note " + std::to_string(ply) + "}";
            tree += " {note " + std::to_string(ply) + "}";
        }
        if (ply % 6 == 4) {
            MoveIterator legal;
            listLegalRootMoves(&context, &legal);
            for (int i = 0; i < legal.moveCount; i++) {
                if (sameMove(legal.moves[i], played)) continue;
                std::string alternative = coordinateText(legal.moves[i]);
                text += " (" + numberText + alternative + ")";
                tree += " (" + alternative + ")";
                break;
            }
        }
        text += " ";
        playMove(&context, played);
        BoardPosition after = context.position;
        setRootPosition(&context, &after);
    }
    MoveIterator replies;
    listLegalRootMoves(&context, &replies);
    game.result = "*";
    if (replies.moveCount == 0)
        game.result = isNotInCheck(&context.position)         ? "1/2-1/2"
                      : context.position.activeColor == white ? "0-1"
                                                              : "1-0";
    game.coordinatePgn = "[Event \"self-play\"]\n[Site \"here\"]\n[Date \"2026.12.26\"]\n[Round \"" +
                         std::to_string(round) +
                         "\"]\n[White \"corvantis\"]\n[Black \"corvantis\"]\n"
                         "[Result \"" +
                         game.result + "\"]\n\n" + text + game.result + "\n\n";
    return game;
}

std::string readFile(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

TEST(PgnExtract, SelfPlayGamesBothWays) {
    const std::string pgnExtract = pgnExtractPath();
    if (pgnExtract.empty()) GTEST_SKIP() << "pgn-extract is missing";
    preparePgnTables();
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine));
    std::vector<std::string> lines;
    sendLine(engine, "uci");
    ASSERT_TRUE(readUntil(engine, "uciok", lines));
    sendLine(engine, "isready");
    ASSERT_TRUE(readUntil(engine, "readyok", lines));
    std::vector<PlayedGame> games;
    std::string input;
    int round = 1;
    for (const char* opening : {"e2e4", "d2d4", "c2c4", "g1f3", "b2b3", "f2f4"}) {
        games.push_back(annotate(playSelfGame(engine, opening, 90), round++));
        input += games.back().coordinatePgn;
    }
    sendLine(engine, "quit");
    waitForExit(engine);

    // pgn-extract turns the coordinate moves into SAN; the reader reads its SAN as the same tree.
    const std::string path = writeTestFile("coordinates.pgn", input);
    const std::string directory = path.substr(0, path.rfind('/'));
    ToolRun san = runCommand(pgnExtract + " -s -Wsan -osan.pgn coordinates.pgn", directory);
    ASSERT_EQ(san.status, 0);
    EXPECT_EQ(san.err, "");
    std::vector<GameRecord*> read = loadAllGames(directory + "/san.pgn");
    ASSERT_EQ(read.size(), games.size()) << readFile(directory + "/san.pgn");
    std::string ours;
    for (size_t i = 0; i < games.size(); i++) {
        EXPECT_EQ(treeText(read[i]->firstMove), games[i].expectedTree) << "game " << i + 1;
        char* text = gameToPgn(read[i]);
        ours += std::string(text) + "\n\n";
        free(text);
        freeGameRecord(read[i]);
    }

    // Without tags, the games are parted by their markers alone; joined as files are with cat, each
    // without its last line end, a game's marker runs into the next game's first tag.
    ToolRun bare = runCommand(pgnExtract + " -s --notags -obare.pgn coordinates.pgn", directory);
    ASSERT_EQ(bare.status, 0);
    const std::string tagged = readFile(directory + "/san.pgn");
    std::string joined;
    for (size_t start = 0; start < tagged.size();) {
        size_t end = tagged.find("\n[Event ", start);
        end = end == std::string::npos ? tagged.size() : end + 1;
        const std::string game = tagged.substr(start, end - start);
        joined += game.substr(0, game.find_last_not_of(" \r\n") + 1);
        start = end;
    }
    std::ofstream(directory + "/joined.pgn") << joined;
    for (const char* file : {"/bare.pgn", "/joined.pgn"}) {
        std::vector<GameRecord*> parted = loadAllGames(directory + file);
        ASSERT_EQ(parted.size(), games.size()) << file << "\n" << readFile(directory + file);
        for (size_t i = 0; i < games.size(); i++) {
            EXPECT_EQ(treeText(parted[i]->firstMove), games[i].expectedTree) << file << " game " << i + 1;
            parted[i]->tags[tagResult][0] = '\0'; // the result as the move text gives it
            EXPECT_STREQ(terminationMarker(parted[i]), games[i].result.c_str()) << file << " game " << i + 1;
            freeGameRecord(parted[i]);
        }
    }

    // The writer's SAN, comments, glyphs and variations: pgn-extract reads every move without a
    // complaint and gives back the coordinate moves of the main lines.
    std::ofstream(directory + "/ours.pgn") << ours;
    ToolRun uci = runCommand(pgnExtract + " -s -Wuci ours.pgn", directory);
    ASSERT_EQ(uci.status, 0);
    EXPECT_EQ(uci.err, "");
    std::vector<std::string> mainLines;
    std::istringstream output(uci.out);
    for (std::string line; std::getline(output, line);) {
        if (line.empty() || line[0] == '[') continue;
        if (mainLines.empty() || mainLines.back().back() == '*' || mainLines.back().back() == '0' ||
            mainLines.back().back() == '1' || mainLines.back().back() == '2')
            mainLines.push_back("");
        if (!mainLines.back().empty()) mainLines.back() += ' ';
        mainLines.back() += line;
    }
    ASSERT_EQ(mainLines.size(), games.size()) << uci.out;
    for (size_t i = 0; i < games.size(); i++) {
        std::string expected;
        for (const std::string& move : games[i].moves) expected += move + " ";
        EXPECT_EQ(mainLines[i], expected + games[i].result) << "game " << i + 1;
        EXPECT_GE(games[i].moves.size(), 20u) << "game " << i + 1;
    }
}

} // namespace
