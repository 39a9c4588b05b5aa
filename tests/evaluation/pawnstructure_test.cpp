// Pawn structure: the pawn sets, the pawn terms, the pawn hash, the passed-pawn terms and the
// passed-pawn queries of the search.
#include "evaluation/pawnstructure.h"

#include <gtest/gtest.h>

#include "evaluation/evaluation.h"
#include "evaluation/evaluationtables.h"
#include "tests/evaluation/evaluationhelpers.h"

namespace {

uint64_t bit(int square) {
    return uint64_t(1) << square;
}

TEST(PawnStructure, DoubledPawnsAndTheirTerms) {
    BoardPosition position = positionFromFen("4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1");
    EvaluationState state{};
    analyzePawnStructure(&position, &state);
    EXPECT_EQ(bit(12), state.doubledPawns[white]); // e2 has a pawn in front
    EXPECT_EQ(bit(20), state.passedPawns[white]);  // only the front pawn is passed
    EXPECT_EQ(bit(12) | bit(20), state.weakPawns[white]);
    evaluatePawnTerms(&position, &state);
    // Doubled e2 (10, 20); both isolated: e3 open (20, 20), e2 not open being doubled (10, 20).
    EXPECT_EQ(-40, state.openingValue[white]);
    EXPECT_EQ(-60, state.endgameValue[white]);
    EXPECT_EQ(0, state.openingValue[black]);
}

TEST(PawnStructure, SetsAndTermsOfSmallStructures) {
    struct Case {
        const char* fen;
        uint64_t passed[2], weak[2], candidates[2], holes[2];
        int opening[2], endgame[2];
        const char* what;
    } cases[] = {
        // c3 is backward (c4 is attacked by b5), d4 passed, b5 isolated; c4 is White's hole.
        {"4k3/8/8/1p6/3P4/2P5/8/4K3 w - - 0 1",
         {bit(27), 0},
         {bit(18), bit(33)},
         {0, 0},
         {bit(26), 0},
         {-16, -20},
         {-10, -20},
         "backward, isolated, passed"},
        // c4 is a candidate (one enemy pawn ahead on d5, one own behind on d4, defended by b3);
        // b3 is passed; d5 isolated but not open (d4 is in front of it).
        {"4k3/8/8/3p4/2PP4/1P6/8/4K3 w - - 0 1",
         {bit(17), 0},
         {0, bit(35)},
         {bit(26), 0},
         {0, 0},
         {10, -10},
         {20, -20},
         "candidate"},
    };
    for (const Case& c : cases) {
        BoardPosition position = positionFromFen(c.fen);
        EvaluationState state{};
        analyzePawnStructure(&position, &state);
        evaluatePawnTerms(&position, &state);
        for (int side = white; side <= black; side++) {
            EXPECT_EQ(c.passed[side], state.passedPawns[side]) << c.what << " side " << side;
            EXPECT_EQ(c.weak[side], state.weakPawns[side]) << c.what << " side " << side;
            EXPECT_EQ(c.candidates[side], state.candidatePawns[side]) << c.what << " side " << side;
            EXPECT_EQ(c.holes[side], state.holes[side]) << c.what << " side " << side;
            EXPECT_EQ(c.opening[side], state.openingValue[side]) << c.what << " side " << side;
            EXPECT_EQ(c.endgame[side], state.endgameValue[side]) << c.what << " side " << side;
        }
    }
}

TEST(PawnStructure, PositionWithoutPawnsAlwaysMisses) {
    BoardPosition position = positionFromFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    EvaluationCaches caches = clearedEvaluationCaches();
    EvaluationState state{};
    analyzePawnStructure(&position, &state);
    EXPECT_EQ(0u, state.pawnAttacks[white] | state.passedPawns[white] | state.holes[black] |
                      state.frontFill[white]);
    storePawnHashEntry(caches.pawnTable, &position, &state);
    EXPECT_FALSE(loadPawnHashEntry(caches.pawnTable, &position, &state));
    BoardPosition withPawns = positionFromFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    EXPECT_FALSE(loadPawnHashEntry(caches.pawnTable, &withPawns, &state));
    storePawnHashEntry(caches.pawnTable, &withPawns, &state);
    EXPECT_TRUE(loadPawnHashEntry(caches.pawnTable, &withPawns, &state));
}

// The passed-pawn terms alone: evaluated on a state that the positional step has filled.
int32_t passedPawnTerms(const BoardPosition& position) {
    EvaluationState state;
    evaluateIntoState(position, &state);
    state.packedExtra = 0;
    evaluatePassedPawns(&position, &state);
    return state.packedExtra;
}

TEST(PawnStructure, PassedPawnTerms) {
    struct Case {
        const char* fen;
        int opening, endgame;
        const char* what;
    } cases[] = {
        {"8/P1k5/8/8/8/8/8/7K w - - 0 1", 150, 930, "a7 outside the square: unstoppable 800 plus (150, 130)"},
        {"8/P1k5/8/8/8/8/8/7K b - - 0 1", 150, 140, "Black to move: the square from a6 holds the king"},
        {"7k/7n/8/P7/8/8/8/3K4 w - - 0 1", 45, 208, "rook pawn against a lone knight: a quarter more"},
        {"7k/8/8/P7/8/8/8/3K3r w - - 0 1", 45, 125, "rook pawn against a rook: a quarter less"},
        {"7K/8/8/8/8/8/p1k5/8 b - - 0 1", -150, -930, "the same for Black"},
    };
    for (const Case& c : cases) {
        int32_t terms = passedPawnTerms(positionFromFen(c.fen));
        EXPECT_EQ(c.opening, packedOpening(terms)) << c.what;
        EXPECT_EQ(c.endgame, packedEndgame(terms)) << c.what;
    }
}

TEST(PawnStructure, PassedSquareQueries) {
    struct Case {
        const char* fen;
        bool passed;
    } cases[] = {
        {"4k3/8/3p4/4P3/8/8/8/4K3 w - - 0 1", false}, {"4k3/4p3/8/4P3/8/8/8/4K3 w - - 0 1", false},
        {"4k3/8/5p2/4P3/8/8/8/4K3 w - - 0 1", false}, {"4k3/8/8/4P3/4p3/8/8/4K3 w - - 0 1", true},
        {"4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", true},
    };
    for (const Case& c : cases) {
        BoardPosition position = positionFromFen(c.fen);
        EXPECT_EQ(c.passed, isPassedSquare(&position, 36, white)) << c.fen;
        EXPECT_EQ(c.passed, isPassedPawnOn(36, 36, &position)) << c.fen;
    }
    BoardPosition position = positionFromFen("4k3/8/8/4P3/4p3/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(isPassedPawnOn(28, 28, &position));  // the black e4 pawn is passed too
    EXPECT_FALSE(isPassedPawnOn(60, 60, &position)); // a king is no pawn
}

TEST(PawnStructure, RankInterpolationAndEscort) {
    const int unstoppable[] = {0, 0, 81, 241, 481, 800};
    for (int r = 1; r <= 6; r++) EXPECT_EQ(unstoppable[r - 1], interpolateByRank(0, 800, r)) << r;
    struct Case {
        const char* fen;
        int pawn;
        bool escorted;
    } cases[] = {
        {"8/2K5/1P6/8/8/8/8/6k1 b - - 0 1", 41, true},  // king on the seventh beside the b-pawn's path
        {"8/8/1P6/8/8/2K5/8/6k1 w - - 0 1", 41, false}, // king behind the pawn
        {"8/1K6/P7/8/8/8/8/6k1 b - - 0 1", 40, true},   // rook pawn: king on the next file
        {"K7/8/P7/8/8/8/8/6k1 b - - 0 1", 40, false},   // ... not in front on its own file
    };
    for (const Case& c : cases) {
        BoardPosition position = positionFromFen(c.fen);
        EXPECT_EQ(c.escorted, isKingEscortedPasser(&position, c.pawn, white)) << c.fen;
    }
}

} // namespace
