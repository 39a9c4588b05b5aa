// FEN reading and writing: round trips, the accepted short form, and refused texts.
#include "board/fen.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/board/legalperft.h"

// Puts FEN texts through parseFen and, where they are complete, back through positionToFen. The
// tests cover texts that must come back letter for letter, looser texts with the fields they must
// yield, and texts that must be refused with -1. prepareBoardTables runs before the first parse to
// set up the FEN letters. derivePositionState is not called here, so the castling and en-passant
// fields are checked as parseFen leaves them.
TEST(Fen, RoundTrips) {
    prepareBoardTables();
    // The second text names e3 though no pawn stands on e4; it must still come back as written.
    // The last one has counters of eight and five digits, which must fit into fenTextSize with the
    // rest.
    const char* texts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R b Kq e3 12 40",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1",
        "2k2bb1/1p6/2n4r/1PP1pp1p/Pnp1PPp1/1pN1BPKP/3rN3/4RB1R w - - 15 27",
        "4k3/8/8/8/8/8/8/4K3 w - - 99999999 99999",
    };
    for (const char* text : texts) {
        BoardPosition position = {};
        ASSERT_EQ(parseFen(text, &position), 0) << text;
        char written[fenTextSize];
        positionToFen(&position, written);
        EXPECT_STREQ(written, text);
    }
    BoardPosition position = {};
    ASSERT_EQ(parseFen("r3k2r/8/8/8/8/8/8/R3K2R b Kq e3 12 40", &position), 0);
    EXPECT_EQ(position.activeColor, 1);
    // K has the value 1 and q the value 8, which makes 9; the four letters together give 15.
    EXPECT_EQ(position.castlingRights, 9);
    // Squares count from a1 as 0, rank by rank, so e3 is 4 + 8 * 2 = 20; likewise board[4] is e1
    // and board[56] is a8.
    EXPECT_EQ(position.enPassantSquare, 20);
    EXPECT_EQ(position.halfMoveClock, 12);
    EXPECT_EQ(position.moveNumber, 40);
    EXPECT_EQ(position.board[4], whiteKing);
    EXPECT_EQ(position.board[56], blackRook);
}

// Missing counters become 0 and 1, but a clock followed by a space and nothing else gives move 0.
// That space matters: the same ending without it is among the refused texts. Castling letters may
// come in another order, neighbouring digits add up, as 44 does to eight squares, and text after
// the move number is ignored.
TEST(Fen, AcceptedForms) {
    prepareBoardTables();
    struct Case {
        const char* text;
        int castlingRights;
        int halfMoveClock;
        int moveNumber;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - -", 0, 0, 1}, // the EPD form without clocks
        {"4k3/8/8/8/8/8/8/4K3 w - -  ", 0, 0, 1},
        {"  4k3/8/8/8/8/8/8/4K3   w   -   -   7   9", 0, 7, 9},
        {"4k3/8/8/8/8/8/8/4K3 w - - 3 ", 0, 3, 0}, // nothing after the clock gives move 0
        {"4k3/8/8/8/8/8/8/4K3 w - - 3 12 moves e1e2", 0, 3, 12},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQ - 0 1", 3, 0, 1},
        {"r3k2r/8/8/8/8/8/8/R3K2R w qkQK - 0 1", 15, 0, 1},
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", 0, 0, 1}, // the side to move may be in check
        {"rnbqkbnr/pppppppp/44/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 15, 0, 1},
    };
    for (const Case& c : cases) {
        BoardPosition position = {};
        ASSERT_EQ(parseFen(c.text, &position), 0) << c.text;
        EXPECT_EQ(position.castlingRights, c.castlingRights) << c.text;
        EXPECT_EQ(position.halfMoveClock, c.halfMoveClock) << c.text;
        EXPECT_EQ(position.moveNumber, c.moveNumber) << c.text;
    }
}

// A refusal must write nothing, so a caller can parse into a position in use and still have it
// when the result is -1.
TEST(Fen, RefusedTextsLeaveThePositionUntouched) {
    prepareBoardTables();
    const char* texts[] = {
        "",
        "   ",
        "rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",     // seven ranks
        "rnbqkbnr/pppppppp/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", // nine ranks
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/ w KQkq - 0 1",  // trailing slash
        "rnbqkbnr/pppppppp/8/8/4x3/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", // unknown letter
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",   // nine squares
        "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  // nine pawns on a rank
        "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",    // seven squares
        "rnbqkbnr/pppppppp/0/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",   // digit 0
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR W KQkq - 0 1",   // upper-case side
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR wb KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQxq - 0 1",  // castling letter
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KKQkq - 0 1", // repeated letter
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w K-Qkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e4 0 1", // en passant on rank 4
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq i3 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3x 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0", // ends after the clock
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - x 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -1 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 123456789012 1",
        "8/8/8/8/8/8/8/8 w - - 0 1",      // no kings
        "4k3/8/8/8/8/8/8/4KK2 w - - 0 1", // two white kings
        "4k3/8/8/8/8/8/8/8 w - - 0 1",
        "4k3/8/8/8/8/8/8/3PK3 w - - 0 1",              // pawn on rank 1
        "3pk3/8/8/8/8/8/8/4K3 w - - 0 1",              // pawn on rank 8
        "4k3/8/8/8/8/QQQQQQQQ/QQQQQQQQ/4K3 w - - 0 1", // 17 white men
        "4k2R/8/8/8/8/8/8/4K3 w - - 0 1",              // Black, not to move, in check
    };
    for (const char* text : texts) {
        BoardPosition position;
        // Filled with 0x5a rather than zeros, so that a parser that clears the position before it
        // finds the fault is caught as well.
        memset(&position, 0x5a, sizeof position);
        BoardPosition before = position;
        EXPECT_EQ(parseFen(text, &position), -1) << text;
        EXPECT_EQ(memcmp(&position, &before, sizeof before), 0) << text;
    }
    BoardPosition position = {};
    EXPECT_EQ(parseFen(nullptr, &position), -1);
}
