// Static exchange evaluation on the worked cases, with the position restored afterwards.
#include "board/exchange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "board/fen.h"
#include "board/move.h"
#include "tests/board/legalperft.h"
#include "tests/board/movetesting.h"

namespace {

int square(const char* name) {
    return (name[0] - 'a') + 8 * (name[1] - '1');
}

} // namespace

TEST(StaticExchange, WorkedCases) {
    prepareBoardTables();
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        int promotion;
        int value;
    } cases[] = {
        {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1", "d5", 0, 90},                  // undefended pawn
        {"4k3/4p3/3p4/8/8/8/8/3RK3 w - - 0 1", "d1", "d6", 0, 90 - 520},          // pawn defends it
        {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", 0, 350 - 90},         // pawn takes knight
        {"3rk3/8/8/3p4/8/8/3Q4/3RK3 w - - 0 1", "d2", "d5", 0, 90 - (975 - 520)}, // x-ray rook
        {"4k3/8/8/3p4/8/6N1/8/4K3 w - - 0 1", "g3", "e4", 0, -350},               // onto a guarded square
        {"4k3/8/8/3p4/8/5PN1/8/4K3 w - - 0 1", "g3", "e4", 0, -(350 - 90)},       // guarded by both
        {"4k3/8/8/3p4/8/6N1/8/4K3 w - - 0 1", "g3", "h5", 0, 0},                  // nobody attacks h5
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7", "b8", whiteQueen, 975 - 90},    // promotion
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", "d6", 0, 90},                 // en passant
        {"k7/8/8/8/8/8/8/R3K3 b - - 0 1", "a1", "a8", 0, 30000},                  // takes the king
        {"4k3/8/8/3q4/4P3/8/8/4K3 b - - 0 1", "d5", "e4", 0, 90 - 0},             // king cannot retake
        {"4k3/8/3r4/3r4/8/8/3R4/3RK3 w - - 0 1", "d2", "d5", 0, 520}, // rook for rook, and a rook up
        {"1r2k3/P7/8/8/8/8/8/1R2K3 w - - 0 1", "a7", "b8", whiteQueen, 520 + 975 - 90},
    };
    for (const Case& c : cases) {
        BoardPosition position = {};
        ASSERT_EQ(parseFen(c.fen, &position), 0) << c.fen;
        derivePositionState(&position);
        BoardPosition before = position;
        uint32_t move = packMove(square(c.from), square(c.to), c.promotion);
        EXPECT_EQ(staticExchangeValue(&position, move), c.value) << c.fen << " " << c.from << c.to;
        EXPECT_EQ(isExchangeNotLosing(&position, move), c.value >= 0) << c.fen << " " << c.from << c.to;
        EXPECT_EQ(memcmp(&position, &before, sizeof before), 0) << c.fen;
    }
}

// The sign test against the full exchange for every pseudo-legal move of crowded random
// positions, where long exchanges with x-rays, promotions on both sides and kings taking part
// are common, and of the perft positions.
TEST(StaticExchange, SignTestAgreesWithFullExchange) {
    prepareMoveTables();
    static uint16_t history[historyTableSize];
    std::vector<BoardPosition> positions;
    for (const PerftCase& entry : loadPerftCases()) {
        BoardPosition position = {};
        ASSERT_EQ(parseFen(entry.fen.c_str(), &position), 0) << entry.fen;
        derivePositionState(&position);
        positions.push_back(position);
    }
    std::mt19937 random(14);
    const int pieces[] = {whiteQueen,  whiteRook, whiteRook, whiteBishop, whiteBishop, whiteKnight,
                          whiteKnight, whitePawn, whitePawn, whitePawn,   whitePawn,   whitePawn};
    for (int n = 0; n < 4000; n++) {
        BoardPosition position = {};
        position.activeColor = static_cast<int>(random() & 1);
        position.enPassantSquare = noSquare;
        for (int colour = white; colour <= black; colour++) {
            int king;
            do king = static_cast<int>(random() % 64);
            while (position.board[king] != 0);
            position.board[king] = whiteKing + colour;
            // Most men near the middle, so that many of them bear on the same squares.
            for (int piece : pieces) {
                if (random() % 3 == 0) continue;
                const int square = 16 + static_cast<int>(random() % 32);
                if (position.board[square] == 0) position.board[square] = piece + colour;
            }
            // Pawns on the seventh ranks make promotions, also in the middle of an exchange.
            const int seventh = colour == white ? 48 : 8;
            for (int i = 0; i < 2; i++) {
                const int square = seventh + static_cast<int>(random() % 8);
                if (position.board[square] == 0) position.board[square] = whitePawn + colour;
            }
        }
        // A double push just played, kept by derivePositionState only where it fits the board.
        position.enPassantSquare = (position.activeColor == white ? 40 : 16) + static_cast<int>(random() % 8);
        derivePositionState(&position);
        positions.push_back(position);
    }

    int disagreements = 0, losing = 0, tested = 0;
    for (BoardPosition& position : positions) {
        MoveIterator iterator;
        initMoveIterator(&iterator, &position, nullptr, history, noMove, false);
        for (uint32_t move : moveWords(drainIterator(&iterator))) {
            const bool expected = staticExchangeValue(&position, move) >= 0;
            tested++;
            losing += !expected;
            if (isExchangeNotLosing(&position, move) == expected || ++disagreements > 5) continue;
            char fen[fenTextSize];
            positionToFen(&position, fen);
            ADD_FAILURE() << fen << " " << moveToText(move) << ": full exchange "
                          << staticExchangeValue(&position, move);
        }
    }
    EXPECT_EQ(disagreements, 0);
    // Both answers must be common for the comparison to mean something.
    EXPECT_GT(losing, tested / 10);
    EXPECT_LT(losing, tested - tested / 10);
}
