// King safety: the pawn shelter, the castling average, the queen and attack terms, storming pawns,
// the cache, and when king safety is scored at all.
#include "evaluation/kingsafety.h"

#include <gtest/gtest.h>

#include "evaluation/evaluation.h"
#include "tests/evaluation/evaluationhelpers.h"

namespace {

// Lower is better, and 11 is the least value expected here. Against that base the missing g-pawn
// costs 25 more (36), the g-pawn on g4 costs 9 more (20) and the enemy pawn on h4 costs 20 more
// (31). The square is passed separately and need not hold the king: with the king on e1, square 1
// rates a shelter on b1.
TEST(KingSafety, ShelterValues) {
    struct Case {
        const char* fen;
        int square, colour, value;
        const char* what;
    } cases[] = {
        {"6k1/8/8/8/8/8/5PPP/6K1 w - - 0 1", 6, white, 11, "perfect shelter counts 11"},
        {"6k1/8/8/8/8/8/5P1P/6K1 w - - 0 1", 6, white, 36, "g-pawn missing"},
        {"6k1/8/8/8/6P1/8/5P1P/6K1 w - - 0 1", 6, white, 20, "g-pawn on g4"},
        {"6k1/8/8/8/7p/8/5PPP/6K1 w - - 0 1", 6, white, 31, "h4 pawn storming"},
        {"6k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 62, black, 11, "Black's perfect shelter"},
        {"4k3/8/8/8/8/8/PPP2PPP/R2QK2R w KQ - 0 1", 4, white, 104, "king in the open centre"},
        {"4k3/8/8/8/8/8/PPP2PPP/R2QK2R w KQ - 0 1", 1, white, 11, "behind a2 b2 c2"},
        {"6k1/8/8/8/6P1/6KP/5P2/8 w - - 0 1", 22, white, 103, "a pawn behind the king shelters not"},
        {"8/p7/1kp5/Pp6/2P5/8/8/6K1 b - - 0 1", 41, black, 133, "Black's advanced king, pawns storming"},
        {"8/8/8/8/1p6/1P6/P7/K6k w - - 0 1", 0, white, 67, "king on the edge file"},
        {"7k/6pP/8/8/8/8/7p/K7 b - - 0 1", 63, black, 35, "a far pawn on Black's second rank"},
    };
    for (const Case& c : cases) {
        BoardPosition position = positionFromFen(c.fen);
        EXPECT_EQ(c.value, kingShelterValue(&position, c.square, c.colour)) << c.what;
    }
}

// Fills by hand what the penalty tests start from: both king zones and the cache pointer.
// Everything else is zero, including the attacker counts that tests then set. The white king's
// attack table serves both colours, since kings move alike; a zone leaves out the king's own
// square.
EvaluationState stateFor(const BoardPosition& position, KingSafetyEntry* table) {
    EvaluationState state{};
    for (int c = white; c <= black; c++) state.kingZone[c] = pieceAttacks[whiteKing][position.kingSquare[c]];
    state.kingSafetyTable = table;
    return state;
}

// With no attackers the penalty is the distance to the own queen plus the shelter. Queen d1 beside
// king e1 gives 1, and while castling is possible the shelter is the average (104 + 11) / 2 = 57,
// so 58 in all; without rights it is 1 + 104 = 105. With two attackers each quotient is cut off
// separately: 8640 / 256 = 33, 1600 / 256 = 6, and 33 + 6 + 57 = 96.
TEST(KingSafety, PenaltyTerms) {
    struct Case {
        const char* fen;
        int attackers, weightSum, penalty;
        const char* what;
    } cases[] = {
        {"4k3/8/8/8/8/8/PPP2PPP/R2QK2R w KQ - 0 1", 0, 0, 1 + (104 + 11) / 2, "may castle: average"},
        {"4k3/8/8/8/8/8/PPP2PPP/R2QK2R w - - 0 1", 0, 0, 1 + 104, "no castling left"},
        {"4k3/8/8/8/8/8/PPP2PPP/R3K2R w KQ - 0 1", 0, 0, 15 + 57, "no own queen: distance 15"},
        {"4k3/8/8/8/8/8/PPP2PPP/R2QK2R w KQ - 0 1", 20, 100, 100 + 8 + 57, "beyond 16 attackers"},
        {"4k3/8/8/8/8/8/PPP2PPP/R2QK2R w KQ - 0 1", 2, 60, 60 * 144 / 256 + 200 * 8 / 256 + 57,
         "two attackers"},
    };
    for (const Case& c : cases) {
        BoardPosition position = positionFromFen(c.fen);
        // The cache is emptied for each case, so no shelter value carries over from the one
        // before.
        EvaluationState state = stateFor(position, clearedEvaluationCaches().kingSafetyTable);
        // Attack data is stored under the attacking colour, so Black's entries count against
        // White's king.
        state.kingAttackerCount[black] = c.attackers;
        state.kingAttackWeightSum[black] = c.weightSum;
        EXPECT_EQ(c.penalty, kingSafetyPenalty(&position, &state, white)) << c.what;
    }
}

TEST(KingSafety, StormingPawnsCountAsAttackers) {
    // h3 storms; g2, directly in front of the king, does not count.
    BoardPosition position = positionFromFen("6k1/8/8/8/8/7p/6p1/6K1 w - - 0 1");
    EvaluationState state = stateFor(position, clearedEvaluationCaches().kingSafetyTable);
    state.kingAttackerCount[black] = 1;
    // The returned penalty is ignored; the call also updates the state, and that is what the next
    // line checks.
    kingSafetyPenalty(&position, &state, white);
    EXPECT_EQ(2, state.kingAttackerCount[black]);
}

TEST(KingSafety, ShelterIsCachedUnderItsKey) {
    BoardPosition position = positionFromFen("4k3/8/8/8/8/8/PPP2PPP/R2QK2R w KQ - 0 1");
    KingSafetyEntry* table = clearedEvaluationCaches().kingSafetyTable;
    EvaluationState state = stateFor(position, table);
    EXPECT_EQ(58, kingSafetyPenalty(&position, &state, white));
    uint64_t key = kingSafetyKey(&position, white);
    // The mask picks the slot by the key's low bits, which needs a power of two as table size.
    // Taking a reference lets the write below reach the table itself.
    KingSafetyEntry& entry = table[key & (kingSafetyEntries - 1)];
    EXPECT_EQ(key, entry.key);
    // Only the shelter part is stored. The queen distance of 1 is added after the look-up, hence
    // 58 before the change and 501 after it.
    EXPECT_EQ(57, entry.value);
    entry.value = 500; // a hit reads the stored value
    EXPECT_EQ(501, kingSafetyPenalty(&position, &state, white));
    BoardPosition noRights = positionFromFen("4k3/8/8/8/8/8/PPP2PPP/R2QK2R w - - 0 1");
    // Castling rights belong in the key because they change the shelter: 57 with them, 104
    // without.
    EXPECT_NE(key, kingSafetyKey(&noRights, white));
    EXPECT_NE(kingSafetyKey(&position, white), kingSafetyKey(&position, black));
}

// A colour's king is scored when the enemy has a queen and at least one more piece besides pawns.
// In the last case Black's queen and rook make White's king count, while White's lone rook leaves
// Black's out.
TEST(KingSafety, ScoredOnlyAgainstAQueenWithSupport) {
    struct Case {
        const char* fen;
        bool white, black;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true, true},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", false, false},
        {"3qk3/pppppppp/8/8/8/8/8/R3K3 w - - 0 1", false, false}, // Black: king, queen and pawns
        {"3qk2r/8/8/8/8/8/8/R3K3 w - - 0 1", true, false},
    };
    for (const Case& c : cases) {
        BoardPosition position = positionFromFen(c.fen);
        EXPECT_EQ(c.white, needsKingSafety(&position, white)) << c.fen;
        EXPECT_EQ(c.black, needsKingSafety(&position, black)) << c.fen;
    }
    BoardPosition position = positionFromFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    // No queen gives 15, one more than the longest distance on the board.
    EXPECT_EQ(15, ownQueenDistance(&position, 4, whiteQueen));
    BoardPosition withQueen = positionFromFen("4k3/8/8/8/8/8/8/R3K2Q w - - 0 1");
    EXPECT_EQ(3, ownQueenDistance(&withQueen, 4, whiteQueen));
    // Of two queens the nearer counts, whichever square comes first.
    BoardPosition twoQueens = positionFromFen("4k3/Q7/8/8/8/8/3Q4/4K3 w - - 0 1");
    // Distance adds file and rank steps: d2 is 1 + 1 = 2 from e1, while a7 is 4 + 6 = 10.
    EXPECT_EQ(2, ownQueenDistance(&twoQueens, 4, whiteQueen));
}

} // namespace
