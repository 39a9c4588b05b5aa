// The evaluation tables: telling piece-square values with the default options, square sets, corner
// tables and the piece-against-piece bonuses.
#include "evaluation/evaluationtables.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "evaluation/evaluation.h"
#include "tests/evaluation/evaluationhelpers.h"

namespace {

// Bit s stands for square s; a repeated square changes nothing and an empty list gives 0.
uint64_t squaresOf(std::initializer_list<int> squares) {
    uint64_t set = 0;
    for (int s : squares) set |= uint64_t(1) << s;
    return set;
}

// Square numbers count files first, file + 8 * rank with a1 = 0, so h3 is 7 + 8 * 2 = 23. The sets
// below write unnamed squares as numbers or offsets: 35 is d5 and b1 + 8 is b2.
constexpr int a1 = 0, b1 = 1, c1 = 2, d1 = 3, e1 = 4, f1 = 5, g1 = 6, h1 = 7, a2 = 8, e2 = 12, g2 = 14;
constexpr int c3 = 18, e3 = 20, f3 = 21, g3 = 22, h3 = 23, d4 = 27, e4 = 28, d5 = 35, e5 = 36;
constexpr int a7 = 48, b7 = 49, a8 = 56, b8 = 57;

// Values are stated from the owner's point of view, so Black's are not negated: the black king on
// g1 ^ 56 = 62 (g8) expects the same 50 and -48 as the white king on g1, and the black pawn on e5
// mirrors a white one on e4.
TEST(EvaluationTables, TellingPieceSquareValues) {
    prepareEvaluationTables();
    struct Case {
        int piece, square, opening, endgame;
    } cases[] = {
        {whitePawn, d4, 100, 90},         {whitePawn, a2, 60, 90},     {blackPawn, e5, 100, 90},
        {whiteKnight, d5, 370, 340},      {whiteKnight, a1, 300, 290}, {whiteKnight, a8, 215, 290},
        {whiteBishop, d4, 358, 336},      {whiteBishop, c1, 334, 321}, {whiteBishop, a1, 332, 312},
        {whiteRook, d1, 503, 520},        {whiteRook, a1, 494, 520},   {whiteQueen, d4, 975, 983},
        {whiteQueen, d1, 969, 967},       {whiteKing, g1, 50, -48},    {whiteKing, e1, 10, -24},
        {whiteKing, d5, -40, 24},         {whiteKing, a8, -40, -72},   {blackKing, g1 ^ 56, 50, -48},
        {blackKnight, a8 ^ 56, 215, 290},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.opening, pieceSquareTable[c.piece][c.square].opening) << c.piece << " on " << c.square;
        EXPECT_EQ(c.endgame, pieceSquareTable[c.piece][c.square].endgame) << c.piece << " on " << c.square;
    }
    // Piece codes below 4 must have all-zero rows. The two halves are joined with OR because that
    // is 0 only when both are 0, while a sum would let 5 and -5 cancel.
    for (int piece = 0; piece < 4; piece++)
        for (int s = 0; s < 64; s++)
            EXPECT_EQ(0, pieceSquareTable[piece][s].opening | pieceSquareTable[piece][s].endgame);
}

// The cases pin down where each set begins. threeFilesInFront includes the square's own rank (a7,
// b7, c7 for b7), and so does adjacentFilesBehind (d5 = 35 and f5 = 37 for e5), whereas
// adjacentFilesInFront starts one rank ahead, at 43 and 45. Behind means towards rank 8 for Black.
TEST(EvaluationTables, SquareSets) {
    // Has to run before the case list is built, because the list copies the table values at that
    // moment.
    prepareEvaluationTables();
    struct Case {
        const char* name;
        uint64_t actual, expected;
    } cases[] = {
        {"backRankInnerSquares d1", backRankInnerSquares[d1], 0},
        {"backRankInnerSquares e1", backRankInnerSquares[e1], 0},
        {"backRankInnerSquares a1", backRankInnerSquares[a1], squaresOf({b1, c1})},
        {"backRankInnerSquares b1", backRankInnerSquares[b1], squaresOf({c1})},
        {"backRankInnerSquares g1", backRankInnerSquares[g1], squaresOf({f1})},
        {"backRankInnerSquares h1", backRankInnerSquares[h1], squaresOf({f1, g1})},
        {"passedPawnSquare White a7", passedPawnSquare[white][a7], squaresOf({a7, b7, a8, b8})},
        {"passedPawnSquare Black a2", passedPawnSquare[black][a2], squaresOf({a2, b1 + 8, a1, b1})},
        {"kingRankNeighbours a1", kingRankNeighbours[a1], squaresOf({b1})},
        {"threeFilesInFront White b7", threeFilesInFront[white][b7],
         squaresOf({a7, b7, b7 + 1, a8, b8, b8 + 1})},
        {"adjacentFilesBehind Black e5", adjacentFilesBehind[black][e5],
         squaresOf({35, 37, 43, 45, 51, 53, 59, 61})},
        {"adjacentFilesInFront White e5", adjacentFilesInFront[white][e5],
         squaresOf({43, 45, 51, 53, 59, 61})},
        {"kingZonePawnReach g1 white", kingZonePawnReach[g1].whitePawns, squaresOf({e1, f1, g1, h1})},
        {"kingZonePawnReach g1 black", kingZonePawnReach[g1].blackPawns, squaresOf({e2, g2, e3, f3, g3, h3})},
        {"advancedPawnZone White", advancedPawnZone[white],
         ((fileMask[0] | fileMask[2] | fileMask[3] | fileMask[4] | fileMask[5] | fileMask[7]) &
          ~(rankMask[0] | rankMask[1] | rankMask[2])) |
             ((fileMask[1] | fileMask[6]) & (rankMask[5] | rankMask[6] | rankMask[7]))},
        {"blackCornerTrapSquares", blackCornerTrapSquares, mirrorBitboard(whiteCornerTrapSquares)},
        {"blackCentreBlockSquares", blackCentreBlockSquares, squaresOf({34, 35, 36, 37, 42, 43, 44, 45})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.actual) << c.name;
}

// a1 is a dark corner, so it scores 24 in the dark table but only 3 in the light one; the table
// for either colour gives it 9. The corner penalty multiplies these numbers by 15, which is why a
// king in the corner of the bishop's colour weighs so much more than one in the other corner.
TEST(EvaluationTables, CornerTablesAndWeights) {
    prepareEvaluationTables();
    EXPECT_EQ(24, cornerDistanceDark[a1]);
    EXPECT_EQ(3, cornerDistanceLight[a1]);
    EXPECT_EQ(9, cornerDistanceAny[a1]);
    EXPECT_EQ(0, cornerDistanceDark[e4]);
    EXPECT_EQ(3, cornerDistanceLight[e4]);
    EXPECT_EQ(0, cornerDistanceAny[e4]);
    // The weight falls from the centre outwards: 5 on d4, 3 on c3, 1 on a2 and 0 in the corner.
    EXPECT_EQ(5, centreWeight[d4]);
    EXPECT_EQ(3, centreWeight[c3]);
    EXPECT_EQ(0, centreWeight[a1]);
    EXPECT_EQ(1, centreWeight[a2]);
}

// Rows and columns are piece codes. Swapping both colours keeps the value and its sign, as the two
// bishop and rook cases show with 15 and 25 each, so any sign for the side has to be applied by
// the user of the table. Equal pieces facing each other give 0 in the cases listed.
TEST(EvaluationTables, PieceAgainstPieceBonuses) {
    prepareEvaluationTables();
    struct Case {
        // Points to a row of 16 packed scores, so one case list can index both tables.
        const int32_t (*table)[16];
        int row, column, opening, endgame;
    } cases[] = {
        {pieceXrayBonus, whiteBishop, blackRook, 15, 25},
        {pieceXrayBonus, blackBishop, whiteRook, 15, 25},
        {pieceXrayBonus, whiteRook, blackQueen, 10, 20},
        {pieceXrayBonus, blackQueen, blackPawn, 1, 2},
        {pieceXrayBonus, whiteRook, blackRook, 0, 0},
        {pieceAttackBonus, whitePawn, blackQueen, -8, -10},
        {pieceAttackBonus, blackPawn, whiteKnight, -5, -7},
        {pieceAttackBonus, blackKnight, whiteRook, 8, 10},
        {pieceAttackBonus, whiteQueen, blackQueen, 0, 0},
    };
    for (const Case& c : cases) {
        // The entries are packed, so each half is unpacked before it is compared; a mismatch
        // prints the row and the column.
        EXPECT_EQ(c.opening, packedOpening(c.table[c.row][c.column])) << c.row << " " << c.column;
        EXPECT_EQ(c.endgame, packedEndgame(c.table[c.row][c.column])) << c.row << " " << c.column;
    }
}

// One number carries both values, so a negative value on one side must not disturb the other when
// they are unpacked. The cases therefore mix the signs in both directions, and the last one goes
// down to -32767, one above the 16-bit minimum.
TEST(EvaluationTables, PackedHalves) {
    struct Case {
        int opening, endgame;
    } cases[] = {{0, 0}, {5, -7}, {-8, -10}, {-16, 32}, {150, 930}, {-32768 + 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.opening, packedOpening(packScore(c.opening, c.endgame)));
        EXPECT_EQ(c.endgame, packedEndgame(packScore(c.opening, c.endgame)));
    }
}

} // namespace
