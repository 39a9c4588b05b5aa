// The PGN writer: SAN of single moves (disambiguation, pins, promotions, castling, check and
// mate marks), whole games with move numbers, variations, glyphs and comments, wrapping, the
// round trip through the reader, and games made from a principal variation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "board/context.h"
#include "board/fen.h"
#include "board/history.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/textforms.h"
#include "games/pgnreader.h"
#include "games/pgnwriter.h"
#include "search/rootsearch.h"
#include "tests/games/pgntesting.h"

namespace {

// Checks the writer from single moves up to whole games. moveToSan is called on positions set from
// a FEN, and writeMoveText, formatTags and gameToPgn on records read from text, with the strings
// compared exactly. The round trip reads the written text again and compares the two trees,
// because the same tree can be written in more than one way. The last test builds a game from the
// moves of a search context. Texts from the writer are released with free, records with
// freeGameRecord.
struct SanCase {
    const char* fen;
    const char* move;
    const char* san;
};

// A file letter is added when another piece of the same kind could legally go to the same square,
// a rank digit when the file does not tell them apart, and both when neither is enough. An illegal
// move gives a readable note in place of SAN.
TEST(SanWriting, MovesGetTheirSan) {
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    // The queens on a4, h4 and h1 all reach e4. The one on h4 shares its rank with a4 and its file
    // with h1, so it needs the full square; a4 is told apart by its file and h1 by its rank.
    const char* queens = "1k6/8/8/8/Q6Q/8/8/4K2Q w - - 0 1";
    const SanCase cases[] = {
        {start, "e2e4", "e4"},
        {start, "g1f3", "Nf3"},
        {start, "e2e5", "(illegal move: e2-e5)"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "f3d2", "Nfd2"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a5a3", "R5a3"},
        {queens, "h4e4", "Qh4e4"},
        {queens, "a4e4", "Qae4"},
        {queens, "h1e4", "Q1e4"},
        {"4r2k/8/8/8/8/2N1N3/8/4K3 w - - 0 1", "c3d5", "Nd5"}, // the twin on e3 is pinned
        {"4k3/8/8/4p3/8/5N2/8/4K3 w - - 0 1", "f3e5", "Nxe5"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1d2", "Kd2"},
        {"8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", "e8=N+"},
        {"4r3/3P4/8/8/8/8/k7/4K3 w - - 0 1", "d7e8q", "dxe8=Q"},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1", "e5f6", "exf6"},
        {"8/5k2/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O+"},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", "O-O-O"},
        {"6k1/5ppp/8/8/8/8/8/R3K3 w Q - 0 1", "a1a8", "Ra8#"},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "h5f7", "Qxf7#"},
    };
    preparePgnTables();
    for (const SanCase& test : cases) {
        SearchContext context;
        ASSERT_EQ(setRootFromFen(&context, test.fen), 0) << test.fen;
        context.historyValues = emptyHistoryTable;
        char san[sanBufferSize];
        moveToSan(&context, parseCoordinateMove(test.move), san);
        EXPECT_STREQ(san, test.san) << test.move << " in " << test.fen;
        char fen[fenTextSize];
        // The comparison covers castling rights, en-passant square and counters too, so the FEN
        // strings in the table must be spelled just as positionToFen writes them.
        positionToFen(&context.position, fen);
        EXPECT_STREQ(fen, test.fen) << "the position is left as it was";
    }
}

TEST(PgnWriting, TagsEmptyLineAndMoves) {
    GameRecord* game = readGame("[Event \"Test\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0");
    char* text = gameToPgn(game);
    EXPECT_STREQ(text, "[Event \"Test\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0");
    free(text);
    // A '%' is no format; quotes and backslashes are escaped, and read back as they were.
    snprintf(game->tags[tagSite], gameTagSize, "100%%s \"x\"] \\");
    text = formatTags(game);
    EXPECT_STREQ(text, "[Event \"Test\"]\n[Site \"100%s \\\"x\\\"] \\\\\"]\n[Result \"1-0\"]\n");
    GameRecord* again = readGame(std::string(text) + "\n*");
    EXPECT_STREQ(again->tags[tagSite], game->tags[tagSite]);
    freeGameRecord(again);
    free(text);
    freeGameRecord(game);
}

// Every game's move text ends with a termination marker: the Result tag's value when it is one,
// else the marker that ends the game's own move text, else *.
TEST(PgnWriting, MoveTextEndsWithATerminationMarker) {
    const struct {
        const char* game;
        const char* written;
    } cases[] = {
        {"[Event \"a\"]\n\n1. e4 e5", "[Event \"a\"]\n\n1. e4 e5 *"},
        {"[Result \"0-1\"]\n\n1. f3 e5 2. g4 Qh4#", "[Result \"0-1\"]\n\n1. f3 e5 2. g4 Qh4# 0-1"},
        {"[Result \"1/2-1/2\"]\n\n1. e4", "[Result \"1/2-1/2\"]\n\n1. e4 1/2-1/2"},
        {"[Result \"foo\"]\n\n1. e4", "[Result \"foo\"]\n\n1. e4 *"},
        {"[Event \"a\"]\n\n1. f3 e5 2. g4 Qh4# 0-1", "[Event \"a\"]\n\n1. f3 e5 2. g4 Qh4# 0-1"},
        {"[Result \"foo\"]\n\n1. e4 {draw}1/2-1/2\n", "[Result \"foo\"]\n\n1. e4 {draw} 1/2-1/2"},
        {"[Result \"1-0\"]\n\n1. e4 0-1", "[Result \"1-0\"]\n\n1. e4 1-0"},
        {"[Event \"a\"]\n\n1. e4 1-0-0", "[Event \"a\"]\n\n1. e4 1-0"},
        {"[Result \"\"]\n\n",
         "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n"
         "[Result \"*\"]\n\n*"},
        {"1. e4 e5 1-0 2. Nf3 *",
         "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n"
         "[Result \"1-0\"]\n\n1. e4 e5 1-0"},
        // The last marker outside comments and variations; a byte-order mark before the next
        // game's tag line is no text of this one.
        {"[Event \"a\"]\n\n1. e4 e5 ; Black could resign 1-0\n", "[Event \"a\"]\n\n1. e4 e5 *"},
        {"[Event \"a\"]\n\n1. e4 (1. d4 0-1) e5 {1-0} 1/2-1/2 {the end}",
         "[Event \"a\"]\n\n1. e4 (1. d4) 1... e5 {the end} 1/2-1/2"},
        {"[Event \"a\"]\n\n1. e4 (1. d4 0-1) e5", "[Event \"a\"]\n\n1. e4 (1. d4) 1... e5 *"},
        {"[Event \"no moves\"]", "[Event \"no moves\"]\n\n*"},
    };
    for (const auto& test : cases) {
        GameRecord* game = readGame(test.game);
        char* text = gameToPgn(game);
        EXPECT_STREQ(text, test.written) << test.game;
        free(text);
        freeGameRecord(game);
    }
}

// moves is what the reader gets and written what must come back; the two differ where the writer
// has its own form.
struct WriteCase {
    const char* name;
    const char* moves;
    const char* written;
    const char* fen;
};

TEST(PgnWriting, MoveTexts) {
    const WriteCase cases[] = {
        {"Black's number after a variation", "1. e4 (1. d4 d5) e5 2. Nf3", "1. e4 (1. d4 d5) 1... e5 2. Nf3",
         ""},
        {"variations of Black's moves", "1. e4 e5 (1... c5) 2. Nf3 Nc6 (2... d6) 3. Bb5",
         "1. e4 e5 (1... c5) 2. Nf3 Nc6 (2... d6) 3. Bb5", ""},
        {"the first move by Black", "1... e5 2. Nf3", "1... e5 2. Nf3",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {"a later move number from the FEN", "Nf6", "12... Nf6",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 12"},
        {"glyph, then comment", "1. e4 {best by test} $1 $14 e5", "1. e4 $1 $14 {best by test} e5", ""},
        {"alternatives one after another", "1. e4 (1. d4) (1. c4 c5 (1... e5) (1... Nf6)) e5",
         "1. e4 (1. d4) (1. c4 c5 (1... e5) (1... Nf6)) 1... e5", ""},
        {"an alternative's own alternatives after it", "1. e4 (1. d4 (1. c4)) e5",
         "1. e4 (1. d4) (1. c4) 1... e5", ""},
        {"checks, castling and mate", "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7#",
         "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7#", ""},
    };
    for (const WriteCase& test : cases) {
        GameRecord* game = readMoves(test.moves, test.fen);
        char* text = writeMoveText(game->firstMove, "");
        EXPECT_STREQ(text, test.written) << test.name;
        free(text);
        freeGameRecord(game);
    }
}

// Writes the game, reads the text back and compares the trees.
void expectRoundTrip(const GameRecord* game, const std::string& what) {
    // The record is only read here and stays with the caller; the text and the second record are
    // released at the end.
    char* text = gameToPgn(game);
    std::istringstream lines(text);
    // Lines break at blanks within 79 columns; only a longer word stands alone on its line.
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.size() <= 79 || line.find(' ') == std::string::npos) << what << ": " << line;
    GameRecord* again = readGame(text);
    // Trees are compared instead of texts, since glyph order and the nesting of alternatives may
    // change on the way while the game stays the same.
    EXPECT_EQ(treeText(again->firstMove), treeText(game->firstMove)) << what;
    free(text);
    freeGameRecord(again);
}

TEST(PgnWriting, WhatTheReaderTakesIsWrittenAndReadBack) {
    std::string longGame;
    // After four half-moves the knights are home again, so the line can be repeated: 40 rounds
    // give 160 legal half-moves and enough text to wrap many times.
    for (int i = 0; i < 40; i++) longGame += "Nf3 Nf6 Ng1 Ng8 ";
    std::string many = "1. e4 ";
    for (int i = 0; i < 10000; i++) many += i % 2 ? "(1. d4 $1) " : "(1. c4 {c}) ";
    // Each level branches from the start position again, 200 levels deep and never closed.
    std::string nested = "1. Nf3 ";
    // The closing Nf3 of each level is played with the knights back home, and the next parenthesis
    // opens an alternative to it, so the same moves are legal on each level.
    for (int i = 0; i < 200; i++) nested += "(Nf3 Nf6 Ng1 Ng8 Nf3 ";
    // The 200 letters z form one word longer than a line, which tests the case where a line may
    // pass 79 columns.
    const std::string texts[] = {
        longGame,
        "1. e4 (1. d4 d5 (1... Nf6 2. c4 (2. Nf3)) 2. c4) e5 {a long comment " + std::string(200, 'z') +
            "} 2. Nf3",
        many + "e5",
        nested,
    };
    for (const std::string& moves : texts) {
        GameRecord* game = readMoves(moves);
        expectRoundTrip(game, moves.substr(0, 60));
        freeGameRecord(game);
    }
}

// The alternatives of a move, as the lengths of their lines, by the line's nesting depth, the
// move's ply in its line and the line's length.
using TreeShape = std::function<std::vector<int>(int depth, int ply, int plies)>;

struct TreeMaker {
    TreeShape shape;
    uint32_t state;
    int nodes;
    int deepest; // nesting depth of the deepest variation
};

// A line of random legal moves from start (shorter when the game ends), each move with the
// alternatives the shape gives it, built the same way one level deeper; every 7th move gets a
// comment and every 11th a glyph.
MoveNode* makeLine(TreeMaker* maker, const BoardPosition* start, int plies, int depth) {
    static uint16_t history[historyTableSize];
    SearchContext* context = static_cast<SearchContext*>(malloc(sizeof(SearchContext)));
    setRootPosition(context, start);
    initSearchContext(context);
    context->historyValues = history;
    MoveNode* first = nullptr;
    MoveNode* last = nullptr;
    if (depth > maker->deepest) maker->deepest = depth;
    for (int ply = 0; ply < plies; ply++) {
        MoveIterator list;
        listLegalRootMoves(context, &list);
        if (list.moveCount == 0) break;
        maker->state = maker->state * 1103515245u + 12345u;
        const uint32_t move =
            list.moves[(maker->state >> 8) % static_cast<uint32_t>(list.moveCount)] & 0xffff;
        last = appendMoveNode(&first, last, &context->position, move);
        maker->nodes++;
        if (maker->nodes % 7 == 0) last->comment = strdup("a comment of a few words");
        if (maker->nodes % 11 == 0) last->nag = strdup("$1");
        for (int length : maker->shape(depth, ply, plies)) {
            MoveNode* alternative = makeLine(maker, &last->position, length, depth + 1);
            if (alternative != nullptr) appendVariation(last, alternative);
        }
        playMove(context, move);
        BoardPosition after = context->position;
        if (after.activeColor == white) after.moveNumber++;
        setRootPosition(context, &after);
    }
    free(context);
    return first;
}

// The SAN moves of PGN text, counted on the text alone: the words outside tag lines and comments
// that begin as a move does once a move number glued to them is taken off.
int sanMoveCount(const std::string& text) {
    int count = 0;
    bool inComment = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!inComment && !line.empty() && line[0] == '[') continue;
        std::string word;
        for (size_t i = 0; i <= line.size(); i++) {
            const char c = i < line.size() ? line[i] : ' ';
            if (inComment) {
                inComment = c != '}';
                continue;
            }
            if (c == '{') inComment = true;
            if (c != ' ' && c != '(' && c != ')' && c != '{') {
                word += c;
                continue;
            }
            const size_t start = word.find_first_not_of("0123456789.");
            if (start != std::string::npos && strchr("KQRBNOabcdefgh", word[start]) != nullptr) count++;
            word.clear();
        }
    }
    return count;
}

// Trees of random moves as wide and as deep as the reader takes them: every move is written, in
// the text and as read back, and pgn-extract counts the same moves in the file.
TEST(PgnWriting, GeneratedTreesAreWrittenWhole) {
    preparePgnTables();
    const struct {
        const char* name;
        int plies;
        TreeShape shape;
        int nodes; // 0: not known in advance
        int deepest;
    } cases[] = {
        {"65 alternatives of one move, each with a one-move sub-variation", 2,
         [](int depth, int ply, int) {
             if (depth == 0 && ply == 0) return std::vector<int>(64, 2);
             return ply == 1 && depth <= 1 ? std::vector<int>{1} : std::vector<int>{};
         },
         195, 2},
        {"hundreds of alternatives, each with its own sub-variations", 8,
         [](int depth, int ply, int) {
             if (depth == 0 && (ply == 0 || ply == 5)) return std::vector<int>(300, 4);
             if (depth == 1 && ply == 1) return std::vector<int>{3, 2, 3};
             return depth == 2 && ply == 1 ? std::vector<int>{1, 1} : std::vector<int>{};
         },
         0, 3},
        // A line of three moves on each level: its second move has three alternatives, two of two
        // moves with a one-move sub-variation each, and one that goes a level deeper, first, in the
        // middle or last by turns; down to the deepest level the reader takes.
        {"64 levels with siblings on each", 3,
         [](int depth, int ply, int plies) {
             if (ply != 1 || depth >= maximumVariationDepth) return std::vector<int>{};
             if (plies == 2) return std::vector<int>{1};
             if (plies != 3) return std::vector<int>{};
             std::vector<int> alternatives = {2, 2};
             alternatives.insert(alternatives.begin() + depth % 3, 3);
             return alternatives;
         },
         0, maximumVariationDepth},
    };
    const std::string pgnExtract = pgnExtractPath();
    for (const auto& test : cases) {
        TreeMaker maker = {test.shape, 17, 0, 0};
        GameRecord* game = readGame("[Event \"generated\"]\n[Result \"*\"]\n");
        BoardPosition start = {};
        ASSERT_EQ(parseFen(startPositionFen, &start), 0);
        derivePositionState(&start);
        game->firstMove = makeLine(&maker, &start, test.plies, 0);
        if (test.nodes != 0) {
            EXPECT_EQ(maker.nodes, test.nodes) << test.name;
        }
        EXPECT_EQ(maker.deepest, test.deepest) << test.name;
        expectRoundTrip(game, test.name);

        char* text = gameToPgn(game);
        EXPECT_EQ(sanMoveCount(text), maker.nodes) << test.name;
        if (!pgnExtract.empty()) {
            writeTestFile("tree.pgn", text);
            const ToolRun run = runCommand(pgnExtract + " -s tree.pgn");
            EXPECT_EQ(run.status, 0) << test.name << "\n" << run.err;
            EXPECT_EQ(sanMoveCount(run.out), maker.nodes) << test.name;
        }
        free(text);
        freeGameRecord(game);
    }
}

TEST(PgnWriting, GameFromPrincipalVariation) {
    preparePgnTables();
    // Knights are out on f3 and c6 with White to move at move 3, so the written line has to start
    // with number 3 and not 1.
    const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    const char* line[] = {"f1b5", "a7a6", "b5a4", "g8f6", "e1g1", "f8e7",
                          "f1e1", "b7b5", "a4b3", "d7d6", "c2c3", "e8g8"};
    struct {
        int length;
        const char* moves;
    } cases[] = {
        {12, "3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5"},
        {3, "3. Bb5 a6 4. Ba4"},
        {0, ""},
    };
    for (const auto& test : cases) {
        SearchContext context;
        ASSERT_EQ(setRootFromFen(&context, fen), 0);
        // The entries are 16 bits wide, so the move word is narrowed. All twelve are stored for
        // each case, so a shorter result can come from pvLength alone.
        for (int i = 0; i < 12; i++) context.pvMoves[i] = static_cast<uint16_t>(parseCoordinateMove(line[i]));
        context.pvLength = test.length;
        // The record starts with a tag and no moves, which shows that FEN and SetUp are added
        // without clearing Event.
        GameRecord* game = readGame("[Event \"kept\"]\n");
        gameFromPrincipalVariation(&context, game);
        EXPECT_STREQ(game->tags[tagFen], fen);
        EXPECT_STREQ(game->tags[tagSetUp], "1");
        EXPECT_STREQ(game->tags[tagEvent], "kept");
        char* text = writeMoveText(game->firstMove, "");
        EXPECT_STREQ(text, test.moves) << test.length;
        free(text);
        freeGameRecord(game);
    }

    // A refused move ends the game before it.
    SearchContext context;
    ASSERT_EQ(setRootFromFen(&context, fen), 0);
    for (int i = 0; i < 12; i++) context.pvMoves[i] = static_cast<uint16_t>(parseCoordinateMove(line[i]));
    // The third move would take the bishop from b5 straight to b4, which no bishop can do. The
    // valid entries behind it must not be used either, so two moves remain.
    context.pvMoves[2] = static_cast<uint16_t>(parseCoordinateMove("b5b4"));
    context.pvLength = 12;
    // Empty text gives a cleared record with no tags and no moves, ready to be filled.
    GameRecord* game = readGame("");
    gameFromPrincipalVariation(&context, game);
    EXPECT_EQ(mainLineText(game->firstMove), "f1b5 a7a6");
    freeGameRecord(game);
}

} // namespace
