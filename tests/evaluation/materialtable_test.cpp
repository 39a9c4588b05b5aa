// The material table and its recognisers: the scale an advantage keeps in the endings the rules
// single out, the bitbase's positions, and the mating-corner penalty.
#include "evaluation/materialtable.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/evaluation/evaluationhelpers.h"

namespace {

// The scale applied when the evaluation favours the colour.
int scaleFor(const BoardPosition& position, int colour) {
    // The index comes from the position's material, so the entry is the same wherever the pieces
    // stand. Placement enters only through the type below.
    const MaterialEntry& entry = materialTable[materialTableIndex(&position)];
    int scale = colour == white ? entry.whiteScale : entry.blackScale;
    int type = colour == white ? entry.whiteType : entry.blackType;
    // Type 0 means that no recogniser applies. Otherwise the smaller scale wins, so a recogniser
    // can lower the table's scale but never raise it.
    if (type != 0) scale = std::min(scale, endgameScaleFactor(&position, type, colour));
    return scale;
}

// 16 keeps the whole advantage and 0 none of it. Many cases come in pairs that differ in one
// feature: with the a-pawn, the bishop on c1 is dark and cannot cover the light corner a8, so the
// scale is 0, while the bishop on d1 is light and keeps 16. A second pawn lifts opposite bishops
// from 0 to 8.
TEST(MaterialTable, ScalesOfTheSingledOutEndings) {
    struct Case {
        const char* fen;
        int colour, scale;
        const char* what;
    } cases[] = {
        {"8/8/8/4k3/8/8/8/4K3 w - - 0 1", white, 0, "bare kings"},
        {"8/8/8/4k3/8/8/8/4K3 w - - 0 1", black, 0, "bare kings"},
        {"7r/1k6/8/1P6/8/8/8/R3K3 w - - 0 1", white, 2, "rook and b-pawn, defending king in front"},
        {"7r/8/8/1P6/8/8/8/R3K1k1 w - - 0 1", white, 16, "rook and b-pawn, defending king cut off"},
        {"4k3/8/8/4PK2/8/8/8/r3R3 w - - 0 1", white, 2, "rook and e-pawn on the fifth, king in front"},
        {"4k3/8/4PK2/8/8/8/8/r3R3 w - - 0 1", white, 16, "rook and e-pawn on the sixth, king beside it"},
        {"7k/8/8/8/7P/8/8/K7 w - - 0 1", white, 0, "h-pawn, defending king in front"},
        {"k7/8/8/8/7P/8/8/K7 w - - 0 1", white, 16, "h-pawn, defending king elsewhere"},
        {"7k/8/8/8/4P2P/8/8/K7 w - - 0 1", white, 8, "e- and h-pawn: the table's 8"},
        {"8/1k6/8/8/P7/8/8/2B1K3 w - - 0 1", white, 0, "a-pawn, bishop not covering a8, king on b7"},
        {"8/1k6/8/8/P7/8/8/3BK3 w - - 0 1", white, 16, "a-pawn, bishop covering a8"},
        {"8/3k4/8/5b2/1P6/P7/8/2B1K3 w - - 0 1", white, 8, "bishop and two pawns, opposite bishops"},
        {"8/3k4/8/5b2/1P6/8/8/2B1K3 w - - 0 1", white, 0, "bishop and pawn, opposite bishops"},
        {"8/8/8/4k3/8/8/8/1NN1K3 w - - 0 1", white, 0, "two knights"},
        {"8/8/8/p3k3/8/8/8/1NN1K3 w - - 0 1", white, 8, "two knights against a held-back pawn"},
        {"8/8/8/4k3/8/p7/8/1NN1K3 w - - 0 1", white, 0, "two knights against an advanced pawn"},
        {"8/8/8/4k3/8/3rn3/8/3QK3 w - - 0 1", white, 1, "queen against rook and knight"},
        {"8/8/8/4k3/8/3r4/8/3QK3 w - - 0 1", white, 16, "queen against rook"},
        {"7q/1k6/8/1P6/8/1K6/8/3Q4 w - - 0 1", white, 1, "queen and b-pawn, defending king in front"},
        {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", white, 16, "rook"},
        {"8/8/8/4k3/8/8/8/1B2K3 w - - 0 1", white, 0, "lone bishop"},
    };
    for (const Case& c : cases) {
        BoardPosition position = positionFromFen(c.fen);
        // The colour is the side with the advantage, not the side to move; bare kings are tried
        // for both.
        EXPECT_EQ(c.scale, scaleFor(position, c.colour)) << c.what << ": " << c.fen;
    }
}

TEST(MaterialTable, WinningChancesAndExchanges) {
    prepareEvaluationTables();
    // Material is a sum of these weights, each piece kind having its own range. Two knights make
    // 64 and stay below the pawn's 128, but two queens would make 2, the same number as one rook,
    // so such sums hold at most one queen a side.
    const uint32_t queen = 1, rook = 2, lightBishop = 8, darkBishop = 16, knight = 32, pawn = 128;
    // Starts at a value other than 0, the code for no recogniser. The variable is reused, so each
    // later check must see it overwritten.
    int32_t type = -1;
    EXPECT_TRUE(hasWinningChances(pawn, 0, &type, false));
    EXPECT_EQ(scaleKpOnly, type);
    EXPECT_TRUE(hasWinningChances(rook + pawn, rook, &type, false));
    EXPECT_EQ(scaleKrpKr, type);
    EXPECT_TRUE(hasWinningChances(rook + pawn, darkBishop, &type, false));
    EXPECT_EQ(scaleKrpKb, type);
    EXPECT_TRUE(hasWinningChances(queen + 2 * pawn, queen, &type, false));
    EXPECT_EQ(scaleKqppKq, type);
    // The type still holds scaleKqppKq here; the 0 expected next shows that the call also writes
    // it when an ending has no recogniser.
    EXPECT_TRUE(hasWinningChances(lightBishop + darkBishop, 0, &type, false));
    EXPECT_EQ(0, type);
    // A null pointer is passed where only the verdict matters. Knight and bishop can win against a
    // bare king, two knights are not counted as able to.
    EXPECT_TRUE(hasWinningChances(knight + lightBishop, 0, nullptr, false));
    EXPECT_FALSE(hasWinningChances(2 * knight, 0, nullptr, false));
    EXPECT_FALSE(hasWinningChances(queen, queen, nullptr, true));
    EXPECT_TRUE(hasWinningChances(queen + rook, queen, nullptr, true));

    uint32_t a = queen + rook + lightBishop + 2 * knight + pawn, b = queen + darkBishop + knight + 3 * pawn;
    // Both sums are changed in place. a falls from 203 to 162 and b from 433 to 384: a loses 1 + 8
    // + 32, b loses 1 + 16 + 32, as bishops cancel whatever their square colour. Pawns are left
    // alone, so one against three stays as it is.
    cancelEqualMaterial(&a, &b);
    EXPECT_EQ(rook + knight + pawn, a); // queens, light against dark bishop, a knight each
    EXPECT_EQ(3 * pawn, b);
}

// Each side may have one pawn or none, so bare kings qualify. The position with e3 as en-passant
// square does not, although its material fits: the bitbase index is made of king and pawn squares
// only and cannot tell that the capture is available.
TEST(MaterialTable, KingsAndSinglePawns) {
    struct Case {
        const char* fen;
        bool expected;
    } cases[] = {
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", true},    {"4k3/3p4/8/8/4P3/8/8/4K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},      {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", false},
        {"4k3/8/8/8/4P3/4P3/8/4K3 w - - 0 1", false}, {"4k3/8/8/8/4P3/8/8/3NK3 w - - 0 1", false},
    };
    for (const Case& c : cases) {
        BoardPosition position = positionFromFen(c.fen);
        EXPECT_EQ(c.expected, hasKingsAndSinglePawns(&position)) << c.fen;
    }
}

// The penalty is 35, less 5 for each step between the kings, plus 15 times the corner value of the
// losing king's square. The kings stand 2 apart in every case, so the first part is always 25. The
// corner value is 9 when any corner will do (160 in all), 3 for the dark corner h8 against a light
// bishop (70) and 24 for the light corner a8 (385).
TEST(MaterialTable, CornerPenalty) {
    struct Case {
        const char* fen;
        int penalty;
    } cases[] = {
        {"7k/8/5K2/8/8/8/8/R7 w - - 0 1", 35 - 5 * 2 + 15 * 9},   // any corner will do for the rook
        {"7k/8/5K2/8/8/8/8/3BN3 w - - 0 1", 35 - 5 * 2 + 15 * 3}, // light bishop: h8 is the wrong corner
        {"k7/8/2K5/8/8/8/8/3BN3 w - - 0 1", 35 - 5 * 2 + 15 * 24},
        {"7k/8/5K2/8/8/8/8/2N1N1N1 w - - 0 1", 35 - 5 * 2 + 15 * 9}, // knights: any corner
    };
    for (const Case& c : cases) {
        BoardPosition position = positionFromFen(c.fen);
        // The colour passed is that of the bare king being driven to the corner, not of the side
        // giving mate.
        EXPECT_EQ(c.penalty, cornerPenalty(&position, black)) << c.fen;
    }
}

} // namespace
