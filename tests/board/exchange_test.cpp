// Static exchange evaluation on the worked cases, with the position restored afterwards.
#include "board/exchange.h"

#include <gtest/gtest.h>

#include <cstring>

#include "board/fen.h"
#include "board/move.h"
#include "tests/board/legalperft.h"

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
        EXPECT_EQ(memcmp(&position, &before, sizeof before), 0) << c.fen;
    }
}
