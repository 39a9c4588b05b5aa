// The position record: derivation, corrections of castling and en passant, keys and tables.
#include "board/position.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "board/fen.h"
#include "tests/board/legalperft.h"

namespace {

BoardPosition derived(const char* fen) {
    BoardPosition position = {};
    EXPECT_EQ(parseFen(fen, &position), 0) << fen;
    derivePositionState(&position);
    return position;
}

} // namespace

TEST(Position, StartPosition) {
    prepareBoardTables();
    BoardPosition position = derived(startPositionFen);
    EXPECT_EQ(position.castlingRights, 15);
    EXPECT_EQ(position.enPassantSquare, noSquare);
    EXPECT_EQ(position.pieceCount[white], 16);
    EXPECT_EQ(position.pieceCount[black], 16);
    EXPECT_EQ(position.pawnCount[white], 8);
    EXPECT_EQ(position.pawnCount[black], 8);
    EXPECT_EQ(position.materialSignature, 0x22212221u);
    EXPECT_EQ(position.phaseWeightSum, 24);
    EXPECT_EQ(position.phase, 0);
    EXPECT_EQ(position.kingSquare[white], 4);
    EXPECT_EQ(position.kingSquare[black], 60);
    EXPECT_EQ(countPieces(&position, blackKnight), 2);
    EXPECT_EQ(countPieces(&position, whiteQueen), 1);
    EXPECT_EQ(countPieces(&position, whiteKing), 0);
    EXPECT_EQ(nonPawnCount(&position, white), 8);
    EXPECT_EQ(phaseWeight(&position, black), 12);
    EXPECT_TRUE(isNotInCheck(&position));
}

TEST(Position, CorrectsCastlingAndEnPassant) {
    prepareBoardTables();
    struct Case {
        const char* fen;
        int castlingRights;
        int enPassantSquare;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K3 w KQkq - 0 1", 14, noSquare},   // h1 rook missing
        {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", 12, noSquare},  // king off e1
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq e3 0 1", 15, noSquare}, // rank 3 with White to move
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", 0, 20},             // stays: nobody needs to be able to capture
        {"4k3/8/8/8/8/8/4P3/4K3 b - e3 0 1", 0, noSquare},       // no pawn beyond the square
        {"4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1", 0, 43},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 0, 43},
        // No double push can have passed a square that is occupied or come from one that is.
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", 0, noSquare}, // enemy knight on the square
        {"4k3/8/3B4/3pP3/8/8/8/4K3 w - d6 0 1", 0, noSquare}, // own bishop on the square
        {"4k3/3n4/8/3pP3/8/8/8/4K3 w - d6 0 1", 0, noSquare}, // start square d7 occupied
        {"4k3/3p4/8/3pP3/8/8/8/4K3 w - d6 0 1", 0, noSquare}, // a pawn still on d7
        {"4k3/8/8/8/3Pp3/3N4/8/4K3 b - d3 0 1", 0, noSquare},
        {"4k3/8/8/8/3Pp3/8/3Q4/4K3 b - d3 0 1", 0, noSquare},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", 0, 19},
        {"4k3/8/8/8/3Pp3/8/8/4K3 w - d3 0 1", 0, noSquare}, // the wrong side to move
    };
    for (const Case& c : cases) {
        BoardPosition position = derived(c.fen);
        EXPECT_EQ(position.castlingRights, c.castlingRights) << c.fen;
        EXPECT_EQ(position.enPassantSquare, c.enPassantSquare) << c.fen;
        EXPECT_EQ(position.hashKey, computeHashKey(&position)) << c.fen;
        if (c.enPassantSquare == noSquare) {
            // A dropped square leaves the key of the same position written without it.
            std::istringstream fields(c.fen);
            std::string placement, side, rights, passed, fen;
            fields >> placement >> side >> rights >> passed;
            fen = placement + " " + side + " " + rights + " - 0 1";
            BoardPosition without = derived(fen.c_str());
            EXPECT_EQ(position.hashKey, without.hashKey) << c.fen;
        }
    }
}

TEST(Position, KeysAndPhase) {
    prepareBoardTables();
    BoardPosition whiteToMove = derived("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    BoardPosition blackToMove = derived("4k3/8/8/8/8/8/8/4K2R b K - 0 1");
    EXPECT_EQ(blackToMove.hashKey, ~whiteToMove.hashKey);
    EXPECT_EQ(blackToMove.pawnKey, whiteToMove.pawnKey);
    BoardPosition noRights = derived("4k3/8/8/8/8/8/8/4K2R w - - 0 1");
    EXPECT_EQ(noRights.hashKey ^ whiteToMove.hashKey, zobristKeys[0][0] ^ zobristKeys[0][1]);

    BoardPosition kings = derived("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(kings.phase, 256);
    EXPECT_EQ(kings.materialSignature, 0u);
    BoardPosition queens = derived("qq2k3/8/8/8/8/8/8/QQ2K3 w - - 0 1");
    EXPECT_EQ(queens.phaseWeightSum, 16);
    EXPECT_EQ(queens.phase, 85);
    EXPECT_EQ(computePhase(&queens), 85);
    // Fifteen queens a side, the most a FEN may hold, stay inside the phase table.
    BoardPosition crowded = derived("qqqqqqqk/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQQQQK w - - 0 1");
    EXPECT_EQ(crowded.phaseWeightSum, 120);
    EXPECT_EQ(crowded.phase, 0);
    EXPECT_EQ(countPieces(&crowded, blackQueen), 15);
}

TEST(Position, Tables) {
    prepareBoardTables();
    std::set<uint64_t> keys;
    for (int row = 0; row < 16; row++)
        for (int square = 0; square < 64; square++) {
            EXPECT_NE(zobristKeys[row][square], 0u);
            keys.insert(zobristKeys[row][square]);
        }
    EXPECT_EQ(keys.size(), 1024u);
    // Book files store keys: the keys never change, on either processor.
    EXPECT_EQ(zobristKeys[0][0], 0xa4055b1bfff8347aULL);
    EXPECT_EQ(zobristKeys[15][63], 0x7a0a142b9e7ec58aULL);

    EXPECT_EQ(pieceValue[whiteQueen], 975);
    EXPECT_EQ(pieceValue[blackRook], 520);
    EXPECT_EQ(pieceValue[whiteKnight], 350);
    EXPECT_EQ(pieceValue[whitePawn], 90);
    EXPECT_EQ(pieceValue[blackKing], 30000);
    EXPECT_EQ(phaseByWeight[24], 0);
    EXPECT_EQ(phaseByWeight[0], 256);
    EXPECT_EQ(castlingMask[0], 13);
    EXPECT_EQ(castlingMask[60], 3);
    EXPECT_EQ(castlingRookFrom[62], 63);
    // Queens + 16 rooks + 256 knights + 4096 bishops.
    EXPECT_EQ(materialCode[1 + 16 * 2 + 256 * 2 + 4096 * 2], 1 + 4 + 64 + 256);
    EXPECT_EQ(materialCode[35497], 1 + 6 + 96 + 384);
    // Nine or ten bishops still read as bishops.
    EXPECT_EQ(materialCode[9 * 4096], 384);
    EXPECT_EQ(materialCode[10 * 4096 + 11 * 16], 384 + 6);
}
