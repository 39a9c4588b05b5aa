// The PGN reader: SAN tokens into moves (hints, marks, promotions, castling, squares off the
// board), move texts into trees (variations, comments, glyphs, skipped layout, text that ends
// early), and the tags.
#include <gtest/gtest.h>

#include <string>

#include "board/context.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/textforms.h"
#include "games/pgnreader.h"
#include "tests/games/pgntesting.h"

namespace {

// Drives the PGN reader from short strings and compares what comes back as plain text. Single
// tokens go through parseSanMove against a position set from a FEN, and the resulting move is
// checked by its coordinates and by isLegalMove. Whole move texts go through readMoves or readGame
// into a GameRecord, whose nodes are compared as a canonical tree text, through their links or
// through their stored positions. Each record belongs to the test that asked for it and goes back
// through freeGameRecord before the next one is read.
struct SanCase {
    const char* fen;
    const char* token;
    const char* move; // coordinate text, "none" for noMove
    bool legal;
};

const char* const start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(SanReading, TokensGiveTheirMoves) {
    const char* knights = "4k3/8/8/4N3/8/8/8/4K1N1 w - - 0 1";
    const char* queens = "2k5/4Q3/8/8/7Q/8/8/K6Q w - - 0 1";
    const char* promotion = "3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1";
    const char* castling = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    const SanCase cases[] = {
        {start, "e4", "e2e4", true},
        {start, "e3", "e2e3", true},
        {start, "Nf3", "g1f3", true},
        {start, "Nf3+!?", "g1f3", true},
        {start, "Nd2", "b1d2", false}, // the only candidate is left to the caller's test
        {"r1bqkbnr/pppp1ppp/2n5/4p3/3PP3/8/PPP2PPP/RNBQKBNR w KQkq - 0 1", "dxe5", "d4e5", true},
        {"rnbqkb1r/ppp1pppp/5n2/3p4/3P4/2N5/PPP1PPPP/R1BQKBNR b KQkq - 0 1", "Nbd7", "b8d7", true},
        {"rnbqkb1r/ppp1pppp/5n2/3p4/3P4/2N5/PPP1PPPP/R1BQKBNR b KQkq - 0 1", "Nfd7", "f6d7", true},
        {knights, "N5f3", "e5f3", true},
        {knights, "N1f3", "g1f3", true},
        {knights, "Ngf3", "g1f3", true},
        {queens, "Qh4e1", "h4e1", true},
        {queens, "Qhe1", "h4e1", true},
        {queens, "Q1e1", "h1e1", true},
        {"r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", "Rxa8+", "a1a8", true},
        {promotion, "exd8=Q#", "e7d8q", true},
        {promotion, "e8=N", "e7e8n", false}, // the king stands on e8
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=N", "e7e8n", true},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=n", "e7e8n", true},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=b", "e7e8b", true},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=Q", "e7e8q", true},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=R+", "e7e8r", true},
        // A promotion without '=', in either case.
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8Q", "e7e8q", true},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8n", "e7e8n", true},
        {"1n5k/P7/8/8/8/8/8/4K3 w - - 0 1", "axb8N+", "a7b8n", true},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8K", "none", false},
        {castling, "O-O", "e8g8", true},
        {castling, "O-O-O", "e8c8", true},
        {castling, "O-O+", "e8g8", true},
        {castling, "0-0", "e8g8", true},
        {castling, "0-0-0+", "e8c8", true},
        {castling, "OO", "none", false},
        {castling, "O-O-O-O", "none", false},
        {castling, "Ox", "none", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O", "e1c1", true},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1", "exf6", "e5f6", true},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "e5", "e7e5", true},
        // Squares built from other characters, or off the board, make the token unreadable.
        {start, "i4", "none", false},
        {start, "a9", "none", false},
        {start, "a0", "none", false},
        {start, "e", "none", false},
        {start, "Nz3", "none", false},
        {start, "Ng9", "none", false},
        {start, "N", "none", false},
        {start, "exz9", "none", false},
        {start, "ex", "none", false},
        {start, "a1", "none", false}, // a push to the first rank has no square behind it
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "h8", "none", false},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "hxg8", "none", false},
        {start, "xe4", "none", false},
        // Letters that do not fit the move: the piece named is not the one that stands there, a
        // pawn move of a piece, a promotion to a king or a pawn.
        {start, "Ne2e4", "none", false},
        {start, "Bd2d4", "none", false},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=K", "none", false},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=P", "none", false},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=x", "none", false},
        {"3k4/8/8/8/8/4R3/8/4K3 w - - 0 1", "e4", "none", false},
        {"4k3/8/3p4/4B3/8/8/8/4K3 w - - 0 1", "exd6", "none", false},
        {"4k3/8/8/8/8/8/4B3/4K3 w - - 0 1", "e4", "none", false}, // no pawn behind the empty e3
    };
    preparePgnTables();
    for (const SanCase& test : cases) {
        SearchContext context;
        ASSERT_EQ(setRootFromFen(&context, test.fen), 0) << test.fen;
        uint32_t move = parseSanMove(test.token, &context.position);
        EXPECT_EQ(coordinateText(move), test.move) << test.token << " in " << test.fen;
        EXPECT_EQ(isLegalMove(&context.position, move), test.legal) << test.token << " in " << test.fen;
    }
}

// The tree is in the form treeText writes, not in PGN. An empty fen means the game starts from the
// usual start position.
struct MoveTextCase {
    const char* name;
    const char* moves;
    const char* tree;
    const char* fen;
};

TEST(PgnReading, MoveTextsGiveTheirTrees) {
    const MoveTextCase cases[] = {
        {"main line with result", "1. e4 e5 2. Nf3 Nc6 1-0", "e2e4 e7e5 g1f3 b8c6", ""},
        {"variation of White's move", "1. e4 (1. d4 d5) e5", "e2e4 (d2d4 d7d5) e7e5", ""},
        {"variation of Black's move", "1. e4 e5 (1... c5 2. Nf3) 2. Nf3", "e2e4 e7e5 (c7c5 g1f3) g1f3", ""},
        {"alternatives side by side", "1. e4 (1. d4) (1. c4) e5", "e2e4 (d2d4) (c2c4) e7e5", ""},
        {"alternative inside an alternative", "1. e4 (1. d4 (1. c4) d5) e5", "e2e4 (d2d4 d7d5) (c2c4) e7e5",
         ""},
        {"variation inside a variation", "1. e4 (1. d4 d5 (1... Nf6 2. c4) 2. c4) e5",
         "e2e4 (d2d4 d7d5 (g8f6 c2c4) c2c4) e7e5", ""},
        {"comment and glyphs", "1. e4 {best by test} $1 $14 e5", "e2e4 $1 $14 {best by test} e7e5", ""},
        {"a later comment replaces", "{intro} 1. e4 {first} {second} e5", "e2e4 {second} e7e5", ""},
        {"glyph and comment before the first move", "$3 {x} 1. e4", "e2e4", ""},
        {"empty variation", "1. e4 () e5", "e2e4 e7e5", ""},
        {"castling with zeros and their marks", "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0 Nf6 5. d3 0-0!? 0-1",
         "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 g8f6 d2d3 e8g8", ""},
        // 0-0 is a result (a double forfeit) only where it cannot castle and nothing but comments
        // follows it; elsewhere it castles.
        {"0-0 as a result", "0-0 {double forfeit} ; both lost", "", ""},
        {"0-0 at the end where it can castle", "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0 {castles}",
         "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 {castles}", ""},
        {"long castling with zeros and a move number of two digits", "10.0-0-0+ Ke7", "e1c1 d8e7",
         "3k4/8/8/8/8/8/8/R3K3 w Q - 0 10"},
        {"marks, results and stray characters", "1.e4! e5?? 2.Nf3+ - * / 1/2-1/2 P x", "e2e4 e7e5 g1f3", ""},
        {"Black to move in the FEN", "1... e5 2. Nf3", "e7e5 g1f3",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        // What real files hold that a strict token rule would misread.
        {"comment right after a move", "1. e4{best by test} e5", "e2e4 {best by test} e7e5", ""},
        {"variation right after a move", "1. Nf3(1. Nc3) d5", "g1f3 (b1c3) d7d5", ""},
        {"glyph right after a move", "1. e4$1 e5", "e2e4 $1 e7e5", ""},
        // A glyph is the '$' and its digits; what follows is read as usual.
        {"move right after a glyph", "1. e4 $1 e5 2. Nf3 $14Nc6 *", "e2e4 $1 e7e5 g1f3 $14 b8c6", ""},
        {"line comment right after a glyph", "1. e4 $1;a comment\n1... e5", "e2e4 $1 e7e5", ""},
        {"comment and variation right after a glyph", "1. e4 $2{x}(1. d4) e5", "e2e4 $2 {x} (d2d4) e7e5", ""},
        {"'$' without digits is no glyph", "1. e4 $g6", "e2e4 g7g6", ""},
        {"line comment right after a move", "1. e4;a comment\n1... e5", "e2e4 e7e5", ""},
        {"line comment after a move number", "1.;x\ne4 e5", "e2e4 e7e5", ""},
        {"line comment ended by a lone carriage return", "1. e4 ; x\re5", "e2e4 e7e5", ""},
        {"line comment", "1. e4 ; the king's pawn (Nf3 {\n1... e5", "e2e4 e7e5", ""},
        {"en-passant mark", "1. e4 Nf6 2. e5 d5 3. exd6 e.p. exd6", "e2e4 g8f6 e4e5 d7d5 e5d6 e7d6", ""},
        // Text that ends early.
        {"unclosed comment", "1. e4 {never closed", "e2e4 {never closed}", ""},
        {"unclosed variation", "1. e4 (1. d4 d5", "e2e4 (d2d4 d7d5)", ""},
        {"unclosed nested variations", "1. e4 (1. d4 (1. c4 (1. b3", "e2e4 (d2d4) (c2c4) (b2b3)", ""},
        {"'$' at the very end", "1. e4 $", "e2e4", ""},
        {"closing parenthesis with no variation open", "1. e4 ) e5 ))2. Nf3", "e2e4 e7e5 g1f3", ""},
        // Brace comments do not nest; a ';' comment hides a brace to the line's end.
        {"'{' inside a comment", "1. e4 {the { sign} e5", "e2e4 {the { sign} e7e5", ""},
        {"'{' inside a line comment", "1. e4 ; a { here\n1... e5", "e2e4 e7e5", ""},
        {"glyphs of many digits and repeated marks", "1. e4 $$1 $123 e5", "e2e4 $1 $123 e7e5", ""},
    };
    for (const MoveTextCase& test : cases) {
        GameRecord* game = readMoves(test.moves, test.fen);
        EXPECT_EQ(treeText(game->firstMove), test.tree) << test.name;
        freeGameRecord(game);
    }
}

// Three relations are checked: next runs along a line, nextVariation leads to an alternative of
// the same move, and previous names the move before, which alternatives share.
TEST(PgnReading, NodesHoldPositionsLinksAndMoveNumbers) {
    GameRecord* game = readMoves("1. e4 (1. d4 d5) e5 2. Nf3");
    MoveNode* e4 = game->firstMove;
    ASSERT_NE(e4, nullptr);
    // The first move has no predecessor; its previous stays null instead of pointing at some root
    // node.
    EXPECT_EQ(e4->previous, nullptr);
    ASSERT_NE(e4->nextVariation, nullptr);
    EXPECT_EQ(e4->nextVariation->previous, nullptr); // d4 branches from the start, as e4 does
    EXPECT_EQ(e4->next->previous, e4);
    EXPECT_EQ(e4->nextVariation->next->previous, e4->nextVariation);
    const MoveNode* nf3 = e4->next->next;
    // lastMove is the end of the main line, here Nf3, even though the variation was read in
    // between.
    EXPECT_EQ(game->lastMove, nf3);
    char fen[fenTextSize];
    positionToFen(&nf3->position, fen);
    // A node stores the position before its own move. At Nf3 the knight is still on g1, White is
    // to move, the move number is 2 and e6 is the en-passant square left by e7e5.
    EXPECT_STREQ(fen, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
    // The stored positions carry their derived fields, ready for make and unmake.
    BoardPosition derived = nf3->position;
    // The derived fields are recomputed on a copy, so that the stored values stay untouched for
    // the comparison.
    derivePositionState(&derived);
    EXPECT_EQ(derived.hashKey, nf3->position.hashKey);
    EXPECT_EQ(derived.allPieces, nf3->position.allPieces);
    freeGameRecord(game);
}

TEST(PgnReading, DeepNestingAndManyAlternativesStayBounded) {
    // A variation nested deeper than the bound is skipped to its closing parenthesis.
    std::string nested = "1. e4 ";
    for (int i = 0; i < 10000; i++) nested += "(1. d4 ";
    for (int i = 0; i < 10000; i++) nested += ") ";
    nested += "e5";
    GameRecord* game = readMoves(nested);
    std::string expected = "e2e4";
    for (int i = 0; i < maximumVariationDepth; i++) expected += " (d2d4)";
    expected += " e7e5";
    EXPECT_EQ(treeText(game->firstMove), expected);
    freeGameRecord(game);

    // Long runs of siblings and of glyphs are read whole (each append takes constant time).
    std::string many = "1. e4 ";
    for (int i = 0; i < 100000; i++) many += i % 2 ? "(1. d4) " : "(1. c4 (1. b3)) ";
    game = readMoves(many + "e5");
    int alternatives = 0;
    for (const MoveNode* node = game->firstMove->nextVariation; node != nullptr; node = node->nextVariation) {
        alternatives++;
        EXPECT_EQ(node->previous, nullptr);
    }
    EXPECT_EQ(alternatives, 150000);
    EXPECT_EQ(mainLineText(game->firstMove), "e2e4 e7e5");
    freeGameRecord(game);

    std::string glyphs = "1. e4";
    for (int i = 0; i < 200000; i++) glyphs += i % 2 ? " $14" : " $1";
    game = readMoves(glyphs + " e5");
    ASSERT_NE(game->firstMove->nag, nullptr);
    EXPECT_EQ(std::string(game->firstMove->nag), glyphs.substr(6));
    EXPECT_EQ(mainLineText(game->firstMove), "e2e4 e7e5");
    freeGameRecord(game);
}

TEST(PgnReading, TagsByName) {
    std::string longValue(300, 'x');
    GameRecord* game = readGame(
        "[Event \"Open\"]\n[White \"say \"hi\"\"]\n[WhiteElo \"2700\"]\n[Annotator \"x\"]\n[Site \"" +
        longValue + "\"]\n[Round \"\"]\n\n1. e4 *");
    EXPECT_STREQ(game->tags[tagEvent], "Open");
    EXPECT_STREQ(game->tags[tagWhiteElo], "2700");
    EXPECT_EQ(std::string(game->tags[tagSite]), longValue.substr(0, 255));
    EXPECT_STREQ(game->tags[tagRound], "");
    EXPECT_STREQ(game->tags[tagWhite], "say \"hi\"");
    EXPECT_STREQ(game->tags[tagBlack], "");
    EXPECT_STREQ(game->moveText, "1. e4 *");
    freeGameRecord(game);

    // A longer tag name that begins with a shorter one is not that tag, whichever comes first.
    game = readGame("[WhiteElo \"2700\"]\n[EventDate \"?\"]\n[White \"Anna\"]\n[Event \"Cup\"]\n\n1. e4 *");
    EXPECT_STREQ(game->tags[tagWhite], "Anna");
    EXPECT_STREQ(game->tags[tagWhiteElo], "2700");
    EXPECT_STREQ(game->tags[tagEvent], "Cup");
    freeGameRecord(game);

    // Escaped quotes and backslashes; the cut at 255 characters keeps an escape whole.
    game = readGame("[Black \"a \\\"] b\"]\n[White \"C:\\\\dir\\\\\"]\n[Site \"" + std::string(254, 'x') +
                    "\\\"yz\"]\n\n1. e4 *");
    EXPECT_STREQ(game->tags[tagBlack], "a \"] b");
    EXPECT_STREQ(game->tags[tagWhite], "C:\\dir\\");
    EXPECT_EQ(std::string(game->tags[tagSite]), std::string(254, 'x') + "\"");
    EXPECT_EQ(mainLineText(game->firstMove), "e2e4");
    freeGameRecord(game);

    // A value ends on its line: a backslash before the closing quote is the value's last
    // character, and the next line is the next tag.
    game = readGame("[White \"C:\\\"]\n[Black \"Smith\"]\n\n1. e4 *");
    EXPECT_STREQ(game->tags[tagWhite], "C:\\");
    EXPECT_STREQ(game->tags[tagBlack], "Smith");
    freeGameRecord(game);
    // Two pairs on one line, a blank before ']', a comment after the last pair, a quote inside a
    // value; the move text may follow the last pair on its line.
    game =
        readGame("[White \"a\"] [Black \"b\" ]\n[Round \"3\"] ; the round\n[Site \"x \"y\"\"] y\"] 1. e4 *");
    EXPECT_STREQ(game->tags[tagWhite], "a");
    EXPECT_STREQ(game->tags[tagBlack], "b");
    EXPECT_STREQ(game->tags[tagRound], "3");
    EXPECT_STREQ(game->tags[tagSite], "x \"y\"");
    EXPECT_STREQ(game->moveText, "; the round\ny\"] 1. e4 *");
    EXPECT_EQ(mainLineText(game->firstMove), "e2e4");
    freeGameRecord(game);
    // Tag lines after an empty line, or after a comment, before the move text belong to the game.
    game = readGame("[Event \"a\"]\n\n[Site \"b\"] {c}\n\n[Round \"3\"]\n\n1. e4 *");
    EXPECT_STREQ(game->tags[tagEvent], "a");
    EXPECT_STREQ(game->tags[tagSite], "b");
    EXPECT_STREQ(game->tags[tagRound], "3");
    EXPECT_EQ(mainLineText(game->firstMove), "e2e4");
    freeGameRecord(game);
    // Tags come from the tag lines only, never from the move text's comments.
    game = readGame("[Event \"a\"]\n\n1. e4 {see\n[White \"Fake\"] there} e5 *");
    EXPECT_STREQ(game->tags[tagWhite], "");
    EXPECT_EQ(treeText(game->firstMove), "e2e4 {see [White \"Fake\"] there} e7e5");
    freeGameRecord(game);
    // The cut at 255 bytes never splits a UTF-8 character: "\xC3\xA9" is one.
    std::string accents;
    for (int i = 0; i < 130; i++) accents += "\xC3\xA9";
    game = readGame("[White \"x" + accents + "\"]\n[Black \"" + accents + "\"]\n\n1. e4 *");
    EXPECT_EQ(std::string(game->tags[tagWhite]), std::string("x") + accents.substr(0, 254));
    EXPECT_EQ(std::string(game->tags[tagBlack]), accents.substr(0, 254));
    freeGameRecord(game);

    // The move text may follow the tags without an empty line; carriage returns end lines too.
    game = readGame("[Event \"a\"]\n1. e4 e5");
    EXPECT_STREQ(game->moveText, "1. e4 e5");
    EXPECT_EQ(mainLineText(game->firstMove), "e2e4 e7e5");
    freeGameRecord(game);
    game = readGame("[Event \"a\"]\r\n\r\n1. e4 e5\r\n");
    EXPECT_EQ(mainLineText(game->firstMove), "e2e4 e7e5");
    freeGameRecord(game);
    // Unfinished tags read as empty and never beyond the text.
    for (const char* text : {"[Event", "[Event \"", "[Event \"abc", "[Event \"abc\""}) {
        game = readGame(text);
        EXPECT_STREQ(game->tags[tagEvent], "") << text;
        freeGameRecord(game);
    }
}

// The move text starts at the first line after the tag lines that is no tag line, and ends where
// the next game starts.
TEST(PgnReading, MoveTextFollowsTheTagLines) {
    const struct {
        const char* name;
        const char* text;
        const char* moves;
    } cases[] = {
        {"a line of blanks and tabs", "[Event \"a\"]\n \t \n1. e4 e5", "e2e4 e7e5"},
        {"a line of blanks before a comment with an empty line", "[Event \"a\"]\n  \n1. e4 {a\n\nb} e5",
         "e2e4 e7e5"},
        {"carriage returns and blanks", "[Event \"a\"]\r\n \r\n1. e4 e5\r\n", "e2e4 e7e5"},
        {"no empty line", "[Event \"a\"]\n[Site \"b\"]\n1. e4 {a\n\nb} e5", "e2e4 e7e5"},
        {"tag lines after the move text start the next game", "[Event \"a\"]\n1. e4\n[Event \"b\"]\n1. d4",
         "e2e4"},
        {"a tag line in a comment is comment text", "[Event \"a\"]\n1. e4 {\n[Event \"b\"]\n} e5",
         "e2e4 e7e5"},
        {"escape lines", "%x\n[Event \"a\"]\n%y\n\n1. e4\n% d6\ne5\n %Nf3", "e2e4 e7e5 g1f3"},
        {"lone carriage returns", "[Event \"a\"]\r[Site \"b\"]\r\r1. e4\r% d6\re5\r", "e2e4 e7e5"},
        {"an empty line in a line comment's line", "[Event \"a\"]\n; x\n\n1. d4", "d2d4"},
        {"a brace in a tag value", "[Annotator \"{\"]\n\n1. e4", "e2e4"},
        {"the line of the last tag pair", "[Result \"1-0\"] 1. e4 e5 2. Nf3 1-0", "e2e4 e7e5 g1f3"},
        {"an empty line between tag lines", "[Event \"a\"]\n\n[Site \"b\"]\n\n1. e4", "e2e4"},
        {"a termination marker ends the game", "[Event \"a\"]\n1. e4 e5 1-0 2. Nf3 *", "e2e4 e7e5"},
        {"no tags", "{a comment} 1. e4 e5 *", "e2e4 e7e5"},
    };
    for (const auto& test : cases) {
        GameRecord* game = readGame(test.text);
        EXPECT_EQ(mainLineText(game->firstMove), test.moves) << test.name;
        freeGameRecord(game);
    }
}

// A FEN tag sets the position up unless SetUp is "0"; without a SetUp tag too.
TEST(PgnReading, FenSetsUpUnlessSetUpIsZero) {
    const std::string fen = "[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n";
    GameRecord* game = readGame("[SetUp \"0\"]\n" + fen + "\n1. e4 e5");
    EXPECT_EQ(mainLineText(game->firstMove), "e2e4 e7e5");
    freeGameRecord(game);
    for (const std::string setUp : {"", "[SetUp \"1\"]\n", "[SetUp \"yes\"]\n"}) {
        game = readGame(setUp + fen + "\n1. Kd2");
        EXPECT_EQ(mainLineText(game->firstMove), "e1d2") << setUp;
        freeGameRecord(game);
    }
}

TEST(PgnReading, RejectedFenKeepsTheTextButReadsNoMoves) {
    // The board holds no kings, so the FEN is refused. Kxx9 is unreadable on purpose: the move
    // text is kept as it stands, but no tree is built from it.
    GameRecord* game = readGame("[SetUp \"1\"]\n[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n\n1. e4 Kxx9");
    EXPECT_EQ(game->firstMove, nullptr);
    EXPECT_STREQ(game->moveText, "1. e4 Kxx9");
    freeGameRecord(game);
}

} // namespace
