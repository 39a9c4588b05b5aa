// The quiescence search called on its own: mate scores by ply, the stand-pat cut-off, delta
// pruning and its exemptions, and quiet checks only at the first level.
#include "search/quiescence.h"

#include <gtest/gtest.h>

#include "evaluation/evaluation.h"
#include "tests/search/searchfixture.h"

namespace {

SearchContext& nodeAt(const char* fen, int ply) {
    return placeSearchNode(fen, ply, 1);
}

int standPatOf(SearchContext& context) {
    return evaluatePosition(&context.position, context.pawnTable, context.kingSafetyTable);
}

struct Result {
    int value;
    uint64_t nodes;
};

Result search(SearchContext& context, int alpha, int beta, int qdepth, int pvNode = 0) {
    PrincipalVariation line;
    const uint64_t before = context.nodeCount;
    const int value =
        quiescenceSearch(&context, alpha, beta, context.ply, qdepth, static_cast<uint8_t>(pvNode), &line);
    return {value, context.nodeCount - before};
}

TEST(Quiescence, MatedInCheckScoresByPly) {
    for (int ply : {1, 5, 12}) {
        SearchContext& context = nodeAt("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", ply);
        EXPECT_EQ(search(context, -30000, 30000, 0).value, ply - 30000) << "ply " << ply;
    }
    // In check with an evasion: no mate score.
    SearchContext& context = nodeAt("R5k1/6pp/8/8/8/8/8/6K1 b - - 0 1", 5);
    EXPECT_GT(search(context, -30000, 30000, 0).value, -29000);
}

TEST(Quiescence, StandPatCutsOffBeforeAnyMove) {
    // White can win a knight, so every search past the stand pat looks at a move.
    const char* fen = "r3k3/pp6/8/3n4/4P3/8/PP6/R3K3 w - - 0 1";
    SearchContext& context = nodeAt(fen, 3);
    const int standPat = standPatOf(context);
    Result result = search(context, standPat - 20, standPat - 10, 0);
    EXPECT_EQ(result.value, standPat);
    EXPECT_EQ(result.nodes, 1u);
    result = search(context, standPat - 20, standPat, 0);
    EXPECT_EQ(result.value, standPat);
    EXPECT_EQ(result.nodes, 1u);
    result = search(context, standPat - 20, standPat + 1, 0);
    EXPECT_GT(result.value, standPat);
    EXPECT_GT(result.nodes, 1u);
}

TEST(Quiescence, DeltaPruning) {
    struct Case {
        const char* fen; // White's only capture is e3xd4, with White far behind
        int victimValue;
        int alphaAboveGain; // alpha - (stand pat + victim + 50)
        int pvNode;
        bool pruned;
    } cases[] = {
        {"q3k3/8/8/8/3n4/4P3/8/6K1 w - - 0 1", 350, 1, 0, true},
        {"q3k3/8/8/8/3n4/4P3/8/6K1 w - - 0 1", 350, 0, 0, false},
        {"q3k3/8/8/8/3n4/4P3/8/6K1 w - - 0 1", 350, 1, 1, false},   // never in a PV node
        {"q7/8/8/4k3/3n4/4P3/8/6K1 w - - 0 1", 350, 1, 0, false},   // the capture checks
        {"n3k3/8/8/8/3q4/4P3/8/6K1 w - - 0 1", 975, 200, 0, false}, // a queen is always taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + (c.pvNode ? " pv node" : "") + " alpha gain+" +
                     std::to_string(c.alphaAboveGain));
        SearchContext& context = nodeAt(c.fen, 3);
        const int standPat = standPatOf(context);
        ASSERT_LT(standPat, -600);
        const int gain = standPat + c.victimValue + 50;
        // Captures only: no quiet checks to muddle the count.
        const Result result =
            search(context, gain + c.alphaAboveGain, gain + c.alphaAboveGain + 100, -2, c.pvNode);
        if (c.pruned) {
            EXPECT_EQ(result.nodes, 1u);
            EXPECT_EQ(result.value, gain); // the skipped capture still raises the best value
        } else {
            EXPECT_GT(result.nodes, 1u);
        }
    }
}

TEST(Quiescence, QuietChecksOnlyAtTheFirstLevel) {
    // No captures: the rook's checks are White's only quiescence moves.
    SearchContext& context = nodeAt("4k3/8/8/8/8/8/8/R5K1 w - - 0 1", 3);
    EXPECT_GT(search(context, -30000, 30000, 0).nodes, 1u);
    EXPECT_EQ(search(context, -30000, 30000, -2).nodes, 1u);
}

} // namespace
