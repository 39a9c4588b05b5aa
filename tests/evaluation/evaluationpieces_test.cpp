// Piece terms, checked on small positions whose every term is worked out by hand: the packed sum and
// White's own opening and endgame values after the positional step.
#include "evaluation/evaluationpieces.h"

#include <gtest/gtest.h>

#include "evaluation/evaluation.h"
#include "tests/evaluation/evaluationhelpers.h"

namespace {

TEST(PieceTerms, HandWorkedPositions) {
    struct Case {
        const char* fen;
        int packedOpening, packedEndgame, whiteOpening, whiteEndgame;
        const char* what;
    } cases[] = {
        // Rook d4: 14 squares, mobility (12, 24); open file (20, 20).
        {"7k/8/8/8/3R4/8/8/K7 w - - 0 1", 12, 24, 20, 20, "free rook"},
        // Rook a1 boxed in: mobility (-16, -32), defends the king's a2 (3, 1); trapped beside its
        // king (48); no enemy rook while White has a passed pawn (25, 50); a2 passer (0, 5).
        {"7k/8/8/8/8/8/P7/RK6 w - - 0 1", -13, -26, -23, 2, "boxed-in rook"},
        // Rook h1 with king g1 and pawns g2 h2: trapped (48, 48).
        {"r5k1/8/8/8/8/8/6PP/6KR w - - 0 1", 0, 0, -48, -48, "trapped rook"},
        // Knight e5: forward mobility 4 x (6, 8); undefended pawn c6 (3, 4); outpost (11, 13) on the
        // fifth rank plus (3, 3) on the e-file; one man in the enemy half (2).
        {"6k1/8/2p5/4N3/3P4/8/8/6K1 w - - 0 1", 41, 52, 2, 0, "knight outpost"},
        // Queen g6: 23 squares (23, 46), defends b1 (5, 2), proximity 14 - 3 (11, 11); in the
        // enemy half (3 + 1) x 2.
        {"7k/8/6Q1/8/8/8/8/K7 w - - 0 1", 39, 59, 8, 0, "queen"},
        // Bishop a7 shut in by b6 (100); in the enemy half (2). Its packed terms are not counted here.
        {"6k1/B7/1p6/8/8/8/8/6K1 w - - 0 1", 0, 0, -98, -100, "trapped bishop"},
        {"6k1/8/8/8/8/3n4/3P4/2B3K1 w - - 0 1", 0, 0, -50, -50, "bishop behind a blocked d-pawn"},
        // Bishop b3: forward mobility 4 (e6 is covered by f7) x (5, 5); the loose f7 pawn (3, 4);
        // f7 between it and the king (2, 5); colour complex 2 / 2 (1, 1). The f7 passer (0, -5).
        {"6k1/5p2/8/8/8/1B6/8/6K1 w - - 0 1", 26, 25, 0, 0, "bishop pinning a pawn"},
        // A knight against the a3 passer: 12 for the rook file plus the king's file distance 2.
        {"7k/8/8/8/3N4/p7/8/2K5 w - - 0 1", 0, 0, 0, -14, "knight against a passed pawn"},
    };
    for (const Case& c : cases) {
        BoardPosition position = positionFromFen(c.fen);
        EvaluationState state;
        evaluateIntoState(position, &state);
        if (c.packedOpening != 0 || c.packedEndgame != 0) {
            EXPECT_EQ(c.packedOpening, packedOpening(state.packedExtra)) << c.what;
            EXPECT_EQ(c.packedEndgame, packedEndgame(state.packedExtra)) << c.what;
        }
        EXPECT_EQ(c.whiteOpening, state.openingValue[white]) << c.what;
        EXPECT_EQ(c.whiteEndgame, state.endgameValue[white]) << c.what;
    }
}

TEST(PieceTerms, MirroredPositionsScoreTheSame) {
    const char* fens[] = {"6k1/B7/1p6/8/8/8/8/6K1 w - - 0 1", "r5k1/8/8/8/8/8/6PP/6KR w - - 0 1",
                          "6k1/8/2p5/4N3/3P4/8/8/6K1 w - - 0 1", "7k/8/6Q1/8/8/8/8/K7 w - - 0 1"};
    for (const char* fen : fens) {
        BoardPosition position = positionFromFen(fen);
        BoardPosition flipped = colourFlipped(position);
        EvaluationState state, flippedState;
        evaluateIntoState(position, &state);
        evaluateIntoState(flipped, &flippedState);
        EXPECT_EQ(state.packedExtra, -flippedState.packedExtra) << fen;
        EXPECT_EQ(state.openingValue[white], flippedState.openingValue[black]) << fen;
        EXPECT_EQ(state.endgameValue[white], flippedState.endgameValue[black]) << fen;
    }
}

TEST(PieceTerms, PawnThreatsCount) {
    // d4 attacks the knight on c5 and the bishop on e5.
    BoardPosition position = positionFromFen("6k1/8/8/2n1b3/3P4/8/8/6K1 w - - 0 1");
    EvaluationState state;
    evaluateIntoState(position, &state);
    EXPECT_EQ(2, state.threatCount[white]);
    EXPECT_EQ(0, state.threatCount[black]);
}

TEST(PieceTerms, PinnedKnightSeesThroughToTheKing) {
    BoardPosition position = positionFromFen("7k/8/5n2/8/8/2B5/8/6K1 w - - 0 1");
    EXPECT_TRUE(hitsBeyond(&position, 45, 18, position.pieceBitboards[blackKing]));  // c3, f6, h8
    EXPECT_FALSE(hitsBeyond(&position, 45, 18, position.pieceBitboards[whiteKing])); // g1 is not beyond
}

} // namespace
