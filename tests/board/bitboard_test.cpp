// Bitboard tables: magic look-ups against a plain ray walk, and the edge cases of the scans,
// pushes, lines and castling targets.
#include "board/bitboard.h"

#include <gtest/gtest.h>

#include "tests/board/legalperft.h"

namespace {

// Compares the precomputed board tables with results that are easy to verify. The slow reference,
// rayWalk, steps outwards one square at a time, includes the first occupied square and stops
// there; the magic look-ups must agree with it for random boards and for every subset of their
// masks. The remaining tests use hand-picked squares for scans, pawn pushes, lines and castling.
// Each test calls prepareBoardTables first, so it can run alone.
uint64_t rayWalk(int square, uint64_t occupancy, bool diagonal) {
    static const int straight[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    static const int slanted[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    const int(*directions)[2] = diagonal ? slanted : straight;
    uint64_t attacks = 0;
    for (int d = 0; d < 4; d++) {
        for (int file = (square & 7) + directions[d][0], rank = (square >> 3) + directions[d][1];
             file >= 0 && file < 8 && rank >= 0 && rank < 8;
             file += directions[d][0], rank += directions[d][1]) {
            attacks |= 1ULL << (rank * 8 + file);
            if (occupancy >> (rank * 8 + file) & 1) break;
        }
    }
    return attacks;
}

uint64_t squares(std::initializer_list<int> list) {
    uint64_t set = 0;
    for (int square : list) set |= 1ULL << square;
    return set;
}

// A square is rank * 8 + file, both from 0: c3 is 2 * 8 + 2 = 18.
constexpr int a1 = 0, b1 = 1, c1 = 2, d1 = 3, e1 = 4, f1 = 5, g1 = 6, h1 = 7, a2 = 8, b2 = 9, b3 = 17,
              c3 = 18, d4 = 27, e2 = 12, e3 = 20, e4 = 28, e5 = 36, e6 = 44, e7 = 52, g7 = 54, h8 = 63,
              c8 = 58, g8 = 62;

} // namespace

TEST(Magics, EqualARayWalkForRandomOccupancies) {
    prepareBoardTables();
    // A fixed seed makes a failure repeatable. It must not be zero, because the xorshift steps
    // below would then yield zero forever.
    uint64_t state = 0x9e3779b97f4a7c15ULL;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int square = 0; square < 64; square++) {
        for (int trial = 0; trial < 300; trial++) {
            // Dense, medium and sparse boards.
            uint64_t occupancy = next();
            // Each extra AND halves the expected number of men: about 32, 16 and 8 for the three
            // kinds of trial.
            if (trial % 3 >= 1) occupancy &= next();
            if (trial % 3 == 2) occupancy &= next();
            ASSERT_EQ(rookAttacks(square, occupancy), rayWalk(square, occupancy, false)) << square;
            ASSERT_EQ(bishopAttacks(square, occupancy), rayWalk(square, occupancy, true)) << square;
            ASSERT_EQ(queenAttacks(square, occupancy),
                      rayWalk(square, occupancy, false) | rayWalk(square, occupancy, true));
        }
        EXPECT_EQ(rookAttacks(square, 0), pieceAttacks[6][square]);
        EXPECT_EQ(bishopAttacks(square, 0), pieceAttacks[10][square]);
    }
    EXPECT_EQ(rookAttacks(a1, squares({b1, a2})), squares({b1, a2}));
    EXPECT_EQ(popCount(rookAttacks(d4, 0)), 14);
    // betweenMask leaves out both end squares, so h8 has to be added to complete the diagonal.
    EXPECT_EQ(bishopAttacks(a1, 0), betweenMask[a1][h8] | squares({h8}));
    // Every square outside the mask is occupied here, yet the result must equal that of an empty
    // board: the look-up has to drop those bits before it forms the index.
    EXPECT_EQ(rookAttacks(a1, ~rookMagics[a1].mask), rookAttacks(a1, 0)); // outside the mask
}

// A magic number that maps two occupancies with different attacks to one index shows up only
// for those occupancies, so every subset of every mask is looked up.
TEST(Magics, EqualARayWalkForEverySubsetOfTheMasks) {
    prepareBoardTables();
    for (int square = 0; square < 64; square++) {
        for (const bool diagonal : {false, true}) {
            const uint64_t mask = diagonal ? bishopMagics[square].mask : rookMagics[square].mask;
            uint64_t subset = 0;
            do {
                const uint64_t attacks =
                    diagonal ? bishopAttacks(square, subset) : rookAttacks(square, subset);
                ASSERT_EQ(attacks, rayWalk(square, subset, diagonal)) << square << " " << std::hex << subset;
                // Subtracting the mask and masking again steps to the next subset. For the mask
                // 101 in binary the sequence is 000, 001, 100, 101 and then 000 again. As the
                // empty set is both the first subset and the end mark, the loop tests at the
                // bottom.
                subset = (subset - mask) & mask;
            } while (subset != 0);
        }
    }
}

TEST(BitScan, HighestSquareAndCount) {
    prepareBoardTables();
    uint64_t empty = 0;
    // An empty set gives noSquare and stays empty, so a loop may pop until it sees that value.
    EXPECT_EQ(popHighestSquare(&empty), noSquare);
    EXPECT_EQ(empty, 0u);
    uint64_t top = 1ULL << 63;
    EXPECT_EQ(popHighestSquare(&top), 63);
    EXPECT_EQ(top, 0u);
    uint64_t corners = squares({a1, h8});
    EXPECT_EQ(popHighestSquare(&corners), 63);
    EXPECT_EQ(popHighestSquare(&corners), 0);
    EXPECT_EQ(popHighestSquare(&corners), noSquare);
    for (int square = 0; square < 64; square++) {
        // Square 0 is set as well, so a scan from the low end would return 0 instead of the
        // highest square.
        uint64_t set = (1ULL << square) | 1;
        EXPECT_EQ(popHighestSquare(&set), square);
    }
    EXPECT_EQ(popCount(0), 0);
    EXPECT_EQ(popCount(~0ULL), 64);
    EXPECT_EQ(popCount(darkSquares), 32);
    EXPECT_TRUE(hasSquare(darkSquares, a1));
    // The first index picks a group of 16 squares, here 48 to 63. Bits 15 and 0 of 0x8001
    // therefore mean squares 63 and 48, listed highest first.
    EXPECT_EQ(squareLists16[3][0x8001].count, 2);
    EXPECT_EQ(squareLists16[3][0x8001].squares[0], 63);
    EXPECT_EQ(squareLists16[3][0x8001].squares[1], 48);
}

TEST(PawnPushes, TargetsAndOrigins) {
    prepareBoardTables();
    EXPECT_EQ(pawnPushTargets(0, e2, 0), squares({e3, e4}));
    // A man directly in front blocks the double step too, while one on e4 blocks only the double
    // step.
    EXPECT_EQ(pawnPushTargets(0, e2, squares({e3})), 0u);
    EXPECT_EQ(pawnPushTargets(0, e2, squares({e4})), squares({e3}));
    EXPECT_EQ(pawnPushTargets(0, e3, 0), squares({e4}));
    EXPECT_EQ(pawnPushTargets(1, e7, 0), squares({e6, e5}));
    EXPECT_EQ(pawnPushOrigins(0, e4, 0), squares({e3, e2}));
    // An occupied e3 is itself an origin but hides e2, whose double step would have to pass
    // through it.
    EXPECT_EQ(pawnPushOrigins(0, e4, squares({e3})), squares({e3}));
    EXPECT_EQ(pawnPushOrigins(0, e3, 0), squares({e2}));
    EXPECT_EQ(pawnPushOrigins(1, e5, 0), squares({e6, e7}));
    // A square on the colour's own back rank has no origin.
    EXPECT_EQ(pawnPushOrigins(0, e1, 0), 0u);
    EXPECT_EQ(pawnPushOrigins(0, a1, 0), 0u);
    EXPECT_EQ(pawnPushOrigins(1, h8, 0), 0u);
}

TEST(LineTables, BetweenAndBeyond) {
    prepareBoardTables();
    EXPECT_EQ(betweenMask[a1][h8], squares({9, 18, 27, 36, 45, g7}));
    // No rank, file or diagonal joins a1 and b3. Neighbouring squares and a square paired with
    // itself also have nothing between them.
    EXPECT_EQ(betweenMask[a1][b3], 0u);
    EXPECT_EQ(betweenMask[a1][b2], 0u);
    EXPECT_EQ(betweenMask[e1][e1], 0u);
    // The second index is where the ray starts and the first is the square it passes: from a1
    // through c3 the set begins at d4 and runs to the edge. At h1 no square is left.
    EXPECT_EQ(raysBeyond[c3][a1], squares({d4, e5, 45, g7, h8}));
    EXPECT_EQ(raysBeyond[b1][a1], squares({c1, d1, e1, f1, g1, h1}));
    EXPECT_EQ(raysBeyond[h1][a1], 0u);
    EXPECT_EQ(withinTaxicabDistance[0][d4], squares({d4}));
    // 14 is the largest distance on the board, 7 files plus 7 ranks from a1 to h8, so the whole
    // board is covered.
    EXPECT_EQ(withinTaxicabDistance[14][a1], ~0ULL);
    EXPECT_EQ(popCount(edgeSquares), 28);
    // The square's own rank does not count as in front: of e1, e2 and e3 only e3 remains.
    EXPECT_EQ(ranksInFront[0][e2] & squares({e1, e2, e3}), squares({e3}));
    // For colour 1 behind means the higher ranks; e2 has rank index 1, so the set starts at index
    // 2.
    EXPECT_EQ(ranksBehind[1][e2],
              rankMask[2] | rankMask[3] | rankMask[4] | rankMask[5] | rankMask[6] | rankMask[7]);
}

TEST(CastlingTargets, ByRightsAndBackRank) {
    prepareBoardTables();
    EXPECT_EQ(castlingTargets[0][15][0], squares({g1, c1}));
    // The last index is the occupancy of the back rank by file. A man on b1 rules out c1 although
    // the king never crosses b1, because the rook has to.
    EXPECT_EQ(castlingTargets[0][15][1 << 1], squares({g1})); // b1 occupied
    EXPECT_EQ(castlingTargets[0][15][1 << 5], squares({c1})); // f1 occupied
    // Rights 1 and 2 belong to colour 0 and rights 4 and 8 to colour 1, so 3 gives colour 1 no
    // target.
    EXPECT_EQ(castlingTargets[1][3][0], 0u);
    EXPECT_EQ(castlingTargets[1][12][0], squares({g8, c8}));
    // 0x91 sets bits 0, 4 and 7 of the rank. King and rooks on their home squares must not count
    // as obstacles, and right 4 alone allows only g8.
    EXPECT_EQ(castlingKingTargets(1, 4, 0x91ULL << 56), squares({g8})); // e8, h8 and a8 occupied
}
