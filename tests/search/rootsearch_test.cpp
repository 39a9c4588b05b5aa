// The root driver's decisions: the time target after an iteration, the easy move, the extra ply
// for root moves that give check, and the stops of a test suite's solution run.
#include "search/rootsearch.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/search/searchfixture.h"

namespace {

// iterationTimeTarget scales the target by one factor: 1/16 for a single legal move, 4 after a
// drop of more than 50, 1/4 or 1/2 for a steady result, otherwise 1. Divisions truncate, so 1601
// gives 100, 400 and 800. The single move takes precedence: its row also has a drop of 600 and
// still gets 100.
TEST(RootSearch, TimeTargetAfterAnIteration) {
    struct Case {
        const char* what;
        int rootMoves;
        int bestMoveChanged;
        int easyMove;
        // A drop is previous less best, so 100 - 49 = 51 is the first that extends. With an
        // unchanged best move, best at or above steady shortens the target; below steady, an easy
        // move still halves it while spread is under 50.
        int best, previous, steady, spread;
        // After a drop the easy move survives only the first 1/32 of the target: 1601 / 32 = 50,
        // so 49 ms keeps the flag and 50 ms clears it.
        int64_t elapsed;
        int64_t target;    // from a time target of 1601 ms
        int easyMoveAfter; // the easy-move flag after the decision
    } cases[] = {
        {"one legal move", 1, 1, 0, -500, 100, 100, 900, 0, 100, 0},
        {"a drop of 50", 2, 0, 0, 50, 100, 100, 60, 0, 1601, 0},
        {"a drop of 51", 2, 0, 1, 49, 100, 100, 60, 49, 6404, 1},
        {"a drop of 51 after 1/32", 2, 0, 1, 49, 100, 100, 60, 50, 6404, 0},
        {"a drop of 51 with a changed move", 2, 1, 1, 49, 100, 100, 0, 50, 6404, 0},
        {"steady easy move", 2, 0, 1, 100, 100, 100, 900, 0, 400, 1},
        {"steady value", 2, 0, 0, 100, 100, 100, 900, 0, 800, 0},
        {"easy move below steady, narrow spread", 2, 0, 1, 99, 100, 100, 49, 0, 800, 1},
        {"below steady, spread 50", 2, 0, 1, 99, 100, 100, 50, 0, 1601, 1},
        {"changed best move", 2, 1, 1, 100, 100, 100, 0, 0, 1601, 1},
        {"a rise", 2, 0, 0, 300, 100, 100, 900, 0, 800, 0},
    };
    static SearchContext context;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        context.timeTarget = 1601;
        context.rootMoveCount = c.rootMoves;
        context.bestMoveChanged = c.bestMoveChanged;
        context.easyMove = c.easyMove;
        EXPECT_EQ(iterationTimeTarget(&context, c.best, c.previous, c.steady, c.spread, c.elapsed), c.target);
        EXPECT_EQ(context.easyMove, c.easyMoveAfter);
        // The scaled target is returned, not stored; otherwise the factors of successive
        // iterations would multiply.
        EXPECT_EQ(context.timeTarget, 1601);
    }
}

// One iteration on the solution needs a value above 20000, whatever the time. From two on, 25 is
// enough at once, and a lower value, even -500, stops at 3000 ms.
TEST(RootSearch, SolutionRunStops) {
    struct Case {
        int streak, best;
        int64_t elapsed;
        bool stops;
    } cases[] = {
        {0, 29000, 5000, false}, // the best move is no solution
        {1, 20001, 0, true},     {1, 20000, 0, false}, {1, 30, 5000, false}, {2, 25, 0, true},
        {2, 24, 0, false},       {2, 10, 2999, false}, {2, 10, 3000, true},  {3, -500, 3000, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSolutionRunOver(c.streak, c.best, c.elapsed), c.stops)
            << c.streak << " iterations, value " << c.best << ", " << c.elapsed << " ms";
}

// The rows {4, 2} and {5, 1} each miss one condition by one: the move is still registered, but
// both flags stay as they were.
TEST(RootSearch, NewBestMoveEndsTheEasyMoveFromIterationFive) {
    struct Case {
        int iteration, moveNumber;
        bool changed;
    } cases[] = {{5, 2, true}, {4, 2, false}, {5, 1, false}, {12, 30, true}};
    prepareEngineTables();
    static SearchContext context;
    for (const Case& c : cases) {
        SCOPED_TRACE("iteration " + std::to_string(c.iteration) + ", move " + std::to_string(c.moveNumber));
        context.eventCallback = nullptr;
        context.searchState = searchRunning;
        context.iteration = c.iteration;
        context.currentMoveNumber = c.moveNumber;
        context.easyMove = 1;
        context.bestMoveChanged = 0;
        uint32_t entry = packMove(12, 28, 0);
        PrincipalVariation line;
        line.length = 0;
        registerBestMove(&context, &entry, 40, &line);
        EXPECT_EQ(moveValueOf(entry), 40);
        EXPECT_EQ(context.bestValue, 40);
        // registerBestMove writes the value into the entry through the pointer, and bestMove holds
        // that whole word, so compare with the entry as it is after the call.
        EXPECT_EQ(context.bestMove, static_cast<int32_t>(entry));
        EXPECT_EQ(context.easyMove, c.changed ? 0 : 1);
        EXPECT_EQ(context.bestMoveChanged, c.changed ? 1 : 0);
    }
}

TEST(RootSearch, FirstIterationSetsTheEasyMove) {
    struct Case {
        const char* fen;
        int easyMove;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
        {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", 1}, // e4xd5 wins the queen
        {"7k/8/8/8/8/8/6q1/7K w - - 0 1", 1},     // one legal move
        {"4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1", 0},
    };
    for (const Case& c : cases) {
        SearchRequest request;
        request.fen = c.fen;
        // Depth 1 ends the run with the iteration that sets the flag, before a later one could
        // clear it.
        request.depth = 1;
        runTestSearch(request);
        EXPECT_EQ(mainThreadContext()->easyMove, c.easyMove) << c.fen;
    }
}

// A root move that gives check is searched one ply deeper, which the deepest ply reached shows
// (in the first iteration, before checks further down are extended too).
TEST(RootSearch, CheckingRootMovesGetAnExtraPly) {
    struct Case {
        const char* fen;
        int depth;
        // Without checks the deepest ply is depth + 1, as the first two rows show; the check on a8
        // adds one: 1 + 1 + 1 = 3.
        int selDepth;
    } cases[] = {
        {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", 1, 2}, // no root move checks
        {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", 2, 3},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 1, 3}, // a1a8 checks
    };
    for (const Case& c : cases) {
        SearchRequest request;
        request.fen = c.fen;
        request.depth = c.depth;
        runTestSearch(request);
        // selDepth is comparable only if the search ended at exactly the requested depth.
        EXPECT_EQ(mainThreadContext()->iteration, c.depth) << c.fen;
        EXPECT_EQ(mainThreadContext()->selDepth, c.selDepth) << c.fen << " depth " << c.depth;
    }
}

} // namespace
