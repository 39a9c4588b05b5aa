// The static evaluation as a whole: colour symmetry, caches (the evaluation cache too), the fixed points
// (start position, bare kings, bitbase draws), live bishop-pair options, and when the material table scales.
#include "evaluation/evaluation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "base/engineoptions.h"
#include "board/makemove.h"
#include "tests/board/legalperft.h"
#include "tests/evaluation/evaluationhelpers.h"

namespace {

// Runs a shared set of positions through the evaluation in different ways and compares the scores:
// flipped in colour, with cold, warm or absent tables, and against exact values or bounds.
// varietyOfPositions feeds the first two tests, while the others use a few chosen FENs. The
// evaluation cache array and the engine options outlive a test, so a test clears the cache before
// using it and puts back an option it has changed.
const char* const endgameFens[] = {
    "8/8/8/4k3/8/8/8/4K3 w - - 0 1",
    "8/4k3/8/4K3/4P3/8/8/8 b - - 0 1",
    "8/8/8/8/8/8/Pk6/3K4 w - - 0 1",
    "7r/1k6/8/1P6/8/8/8/R3K3 w - - 0 1",
    "8/3k4/8/5b2/1P6/P7/8/2B1K3 b - - 0 1",
    "8/8/8/p3k3/8/8/8/1NN1K3 w - - 0 1",
    "8/8/8/4k3/8/3rn3/8/3QK3 b - - 0 1",
    "7q/1k6/8/1P6/8/1K6/8/3Q4 w - - 0 1",
    "7k/8/5K2/8/8/8/8/3BN3 w - - 0 1",
    "8/3k4/8/8/4Kr2/2N4N/N7/8 w - - 0 1", // knights only against a pawnless side
    "8/P1k5/8/8/8/8/8/7K b - - 0 1",
    "7k/7n/8/P7/8/8/8/3K4 w - - 0 1",
    "2r3k1/5ppp/8/3P4/8/8/5PPP/2R3K1 w - - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R1BQ1RK1 w - - 0 1",
    "r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 0 1",
    "6k1/B7/1p6/8/8/8/8/6K1 w - - 0 1",
    "2kr3r/ppp2ppp/2n5/3q4/3P4/2P2N2/P4PPP/R2Q1RK1 w - - 0 1",
    "8/5pk1/6p1/8/8/3Q2P1/5PK1/1q6 w - - 0 1",
    "4k3/8/8/8/8/8/4PPPP/4K2R w K - 0 1",
};

// The perft positions, each also after a few random legal moves, and the endgames above.
std::vector<BoardPosition> varietyOfPositions() {
    prepareEvaluationTables();
    std::vector<BoardPosition> positions;
    // Static storage keeps the context and its ply records off the stack. It is reused for each
    // perft position, with setRootPosition starting it afresh.
    static SearchContext context;
    // The fixed seed gives the same positions in every run. The sequence runs on from one perft
    // case to the next, so inserting a case changes the random moves of those after it.
    uint64_t random = 0x9e3779b97f4a7c15ULL;
    for (const PerftCase& perft : loadPerftCases()) {
        BoardPosition position = positionFromFen(perft.fen);
        positions.push_back(position);
        setRootPosition(&context, &position);
        for (int ply = 0; ply < 5; ply++) {
            uint32_t moves[256];
            int count = listLegalMoveWords(&context.position, moves);
            // Mate or stalemate ends the walk early, which also keeps the modulo below from
            // dividing by zero. The position reached so far is still added.
            if (count == 0) break;
            random = random * 6364136223846793005ULL + 1442695040888963407ULL;
            // The low bits of this kind of generator repeat after short periods, so the index
            // comes from the top 31 bits. With 20 legal moves it lies in 0 to 19.
            playMove(&context, moves[(random >> 33) % static_cast<uint64_t>(count)]);
        }
        positions.push_back(context.position);
    }
    for (const char* fen : endgameFens) positions.push_back(positionFromFen(fen));
    return positions;
}

TEST(Evaluation, ColourFlippedPositionsScoreTheSame) {
    std::vector<BoardPosition> positions = varietyOfPositions();
    // Guards against a nearly empty perft list. The endgames give 19 positions and each perft case
    // two, so five cases make 29 and fail, while six make 31 and pass.
    ASSERT_GE(positions.size(), 30u);
    EvaluationCaches caches = clearedEvaluationCaches();
    for (const BoardPosition& position : positions) {
        BoardPosition flipped = colourFlipped(position);
        int value = evaluatePosition(&position, caches.pawnTable, caches.kingSafetyTable);
        // The scores must be equal, not negated. Both calls share the same tables, so this also
        // fails if an entry stored for one position wrongly answers for its mirror image.
        EXPECT_EQ(value, evaluatePosition(&flipped, caches.pawnTable, caches.kingSafetyTable))
            << "hash " << std::hex << position.hashKey;
        EXPECT_EQ(materialBalance(&position), materialBalance(&flipped))
            << "hash " << std::hex << position.hashKey;
    }
}

// Shared by the tests below. Each clears it before its first lookup, so entries left by another
// test cannot answer.
uint64_t evaluationCache[evaluationCacheEntries];

TEST(Evaluation, WarmCachesGiveColdScores) {
    std::vector<BoardPosition> positions = varietyOfPositions();
    EvaluationCaches caches = clearedEvaluationCaches();
    clearEvaluationCache(evaluationCache);
    // Reference scores, computed without the evaluation cache. The pawn and king safety tables
    // start cleared and fill during this loop, so the later loops meet them warm.
    std::vector<int> cold;
    for (const BoardPosition& position : positions)
        cold.push_back(evaluatePosition(&position, caches.pawnTable, caches.kingSafetyTable));
    // Twice through the evaluation cache: once filling it, once answered from it.
    for (int pass = 0; pass < 2; pass++)
        for (size_t i = 0; i < positions.size(); i++)
            EXPECT_EQ(cold[i], cachedEvaluation(&positions[i], caches.pawnTable, caches.kingSafetyTable,
                                                evaluationCache))
                << i << " pass " << pass;
    for (size_t i = 0; i < positions.size(); i++) {
        EXPECT_EQ(cold[i], evaluatePosition(&positions[i], caches.pawnTable, caches.kingSafetyTable)) << i;
        // Null tables are a valid argument and must give the same score as full ones.
        EXPECT_EQ(cold[i], evaluatePosition(&positions[i], nullptr, nullptr)) << i;
    }
}

TEST(Evaluation, FixedPoints) {
    EvaluationCaches caches = clearedEvaluationCaches();
    // A recognised draw must score exactly 0, without the 20 points that the side to move gets in
    // the start position. Bare kings are therefore tried with either side to move.
    struct Case {
        const char* fen;
        int value;
        const char* what;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 20, "start position: tempo"},
        {"8/8/8/4k3/8/8/8/4K3 w - - 0 1", 0, "bare kings"},
        {"8/8/8/4k3/8/8/8/4K3 b - - 0 1", 0, "bare kings"},
        {"8/4k3/8/4K3/4P3/8/8/8 w - - 0 1", 0, "bitbase draw, a pawn up"},
        {"k7/8/PK6/8/8/8/8/8 w - - 0 1", 0, "bitbase draw, rook pawn"},
        {"8/8/8/8/8/2k5/2p5/2K5 w - - 0 1", 0, "bitbase draw, Black a pawn up"},
    };
    for (const Case& c : cases) {
        BoardPosition position = positionFromFen(c.fen);
        EXPECT_EQ(c.value, evaluatePosition(&position, caches.pawnTable, caches.kingSafetyTable)) << c.what;
    }
    BoardPosition start = positionFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // The material balance includes the tempo as well, so equal material gives 20 and not 0.
    EXPECT_EQ(20, materialBalance(&start));
}

TEST(Evaluation, BitbaseWinsAreNotScaledAway) {
    // The rook-pawn rule would call this drawn (Black's king beside the a-pawn); a2-a4 wins.
    EvaluationCaches caches = clearedEvaluationCaches();
    BoardPosition position = positionFromFen("8/8/8/8/8/8/Pk6/3K4 w - - 0 1");
    // A floor is enough here: a position taken for a draw would come out at or near 0. Both
    // functions are checked, since each has to keep the win.
    EXPECT_GT(evaluatePosition(&position, caches.pawnTable, caches.kingSafetyTable), 50);
    EXPECT_GT(materialBalance(&position), 50);
}

TEST(Evaluation, BishopPairOptionsAreReadLive) {
    EvaluationCaches caches = clearedEvaluationCaches();
    // Only White has a bishop pair and White is to move, so a higher pair value must raise the
    // score.
    BoardPosition position = positionFromFen("4k3/pppp4/8/8/8/8/PPPP4/2B1KB2 w - - 0 1");
    int before = evaluatePosition(&position, caches.pawnTable, caches.kingSafetyTable);
    clearEvaluationCache(evaluationCache);
    // Besides comparing, this call stores the score under the old option value, giving the lookup
    // after the change a stale entry to reject.
    EXPECT_EQ(before, cachedEvaluation(&position, caches.pawnTable, caches.kingSafetyTable, evaluationCache));
    int saved = valueBishopPairOpening.load();
    valueBishopPairOpening.store(saved + 100);
    int after = evaluatePosition(&position, caches.pawnTable, caches.kingSafetyTable);
    // The cached value of the old option value must not answer.
    int cachedAfter = cachedEvaluation(&position, caches.pawnTable, caches.kingSafetyTable, evaluationCache);
    // Restored before the checks, so the last lookup also shows that the old score returns with
    // the old option value.
    valueBishopPairOpening.store(saved);
    EXPECT_GT(after, before);
    EXPECT_EQ(after, cachedAfter);
    EXPECT_EQ(before, cachedEvaluation(&position, caches.pawnTable, caches.kingSafetyTable, evaluationCache));
    int knight = valueKnightOpening;
    valueKnightOpening += 100; // read only when the tables are built
    EXPECT_EQ(before, evaluatePosition(&position, caches.pawnTable, caches.kingSafetyTable));
    // The option is global, so a later table build would otherwise pick up the extra 100.
    valueKnightOpening = knight;
}

TEST(Evaluation, ScalingStopsWithManyPiecesOrTwoQueens) {
    EvaluationCaches caches = clearedEvaluationCaches();
    // Queens cancel in the table, which would leave these drawn-looking; the rule keeps them whole.
    const char* fens[] = {"3qk3/8/8/8/8/8/8/2QQK3 w - - 0 1", "1rrrk3/8/8/8/8/8/8/RRRRK3 w - - 0 1"};
    for (const char* fen : fens) {
        BoardPosition position = positionFromFen(fen);
        // White is a queen or a rook ahead without pawns. A sixteenth of a rook's 520 is about 32,
        // so a floor of 300 clearly separates a whole score from a scaled one.
        EXPECT_GT(evaluatePosition(&position, caches.pawnTable, caches.kingSafetyTable), 300) << fen;
    }
    // A knight more beside the queens is scaled to 1/16: the queens cancel and a knight cannot win.
    BoardPosition position = positionFromFen("3qk3/8/8/8/8/8/8/2NQK3 w - - 0 1");
    int value = evaluatePosition(&position, caches.pawnTable, caches.kingSafetyTable);
    // The score must stay positive yet small. A knight's 350 divided by 16 is about 21, whereas
    // unscaled it would be far above the limit of 40.
    EXPECT_GT(value, 0);
    EXPECT_LT(value, 40);
}

} // namespace
