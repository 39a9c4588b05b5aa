// The normal search through its root driver: mates, draws by perpetual check and by the
// fifty-move rule, time and stop rules, the excluded-move search of the singular test, and a
// node count that repeats exactly.
#include "search/search.h"

#include <gtest/gtest.h>

#include "base/tools.h"
#include "board/makemove.h"
#include "search/hash.h"
#include "search/rootsearch.h"
#include "tests/search/searchfixture.h"

namespace {

bool isLegalAtRoot(uint32_t move) {
    return isLegalMove(&testRootContext.basePosition, move);
}

TEST(Search, FindsShortestMates) {
    struct Case {
        const char* fen;
        const char* move; // the only mating move of that length
        int plies;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8", 1},
        {"k7/8/8/2K5/8/8/8/1Q6 w - - 0 1", "c5c6", 3},
        {"k7/8/8/8/3K4/8/8/1Q6 w - - 0 1", nullptr, 5},
        {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", "g2g1", 3},
    };
    for (const Case& c : cases) {
        SearchRequest request;
        request.fen = c.fen;
        request.depth = 12;
        const SearchOutcome outcome = runTestSearch(request);
        SCOPED_TRACE(c.fen);
        EXPECT_EQ(outcome.value, 30000 - c.plies);
        if (c.move != nullptr) {
            EXPECT_STREQ(moveText(outcome.bestMove), c.move);
        }
        EXPECT_TRUE(isLegalAtRoot(outcome.bestMove));
        // A mate within the iteration's plies ends the search after that iteration.
        EXPECT_EQ(outcome.iterations, c.plies);
        EXPECT_EQ(testEventCounts[eventSearchDone], 1);
        EXPECT_GE(testEventCounts[eventNewPv], 1);
    }
}

TEST(Search, DrawsScoreZero) {
    struct Case {
        const char* what;
        const char* fen;
        int depth;
        const char* move; // expected best move, or null
        int minimum, maximum;
    } cases[] = {
        // Two rooks threaten mate; the queen checks from e8 and h5 for ever.
        {"perpetual check", "6k1/6p1/8/8/8/8/rr6/4Q1K1 w - - 0 1", 8, "e1e8", 0, 0},
        {"fifty moves", "7k/8/8/8/8/8/8/K5Q1 w - - 100 90", 4, nullptr, 0, 0},
        {"fifty moves after any move", "7k/8/8/8/8/8/8/K5Q1 w - - 99 90", 4, nullptr, 0, 0},
        {"no clock, queen up", "7k/8/8/8/8/8/8/K5Q1 w - - 0 90", 4, nullptr, 800, 29000},
        // Only the capture resets the clock before the hundredth half move.
        {"the capture keeps the win", "8/8/8/3k4/n7/8/2Q5/4K3 w - - 99 80", 6, "c2a4", 500, 29000},
    };
    for (const Case& c : cases) {
        SearchRequest request;
        request.fen = c.fen;
        request.depth = c.depth;
        const SearchOutcome outcome = runTestSearch(request);
        SCOPED_TRACE(c.what);
        EXPECT_GE(outcome.value, c.minimum);
        EXPECT_LE(outcome.value, c.maximum);
        if (c.move != nullptr) {
            EXPECT_STREQ(moveText(outcome.bestMove), c.move);
        }
        EXPECT_TRUE(isLegalAtRoot(outcome.bestMove));
    }
}

TEST(Search, SingleLegalMoveAnswersFast) {
    // Kg1 is the only answer to the knight's check; one minute on the clock aims at 1.9 s, and
    // with a single legal move at a sixteenth of that.
    SearchRequest request;
    request.fen = "4k3/8/8/8/8/8/5nPP/R6K w - - 0 1";
    request.timeMode = timeModeTimed;
    request.clock = {0, 0, 0, 60000};
    const SearchOutcome outcome = runTestSearch(request);
    EXPECT_STREQ(moveText(outcome.bestMove), "h1g1");
    EXPECT_LT(outcome.milliseconds, testRootContext.timeTarget); // what another position would aim at
    EXPECT_GT(outcome.iterations, 2);
    EXPECT_EQ(testRootContext.timeTarget, 1900);
}

TEST(Search, StopInsideTheFirstRootMoveAnswersTheFirstRootMove) {
    // Each of the two root moves takes seconds at depth 1 (captures everywhere): the node
    // limit, checked every 1024 nodes, ends the search inside the first of them.
    const char* fen = "R4q2/3PpKP1/p2P2pP/3np1P1/b3P2b/k1NQp1NB/1p1PprpP/B1R2n1r w - - 0 1";
    static SearchContext context;
    prepareEngineTables();
    ASSERT_EQ(setRootFromFen(&context, fen), 0);
    attachTestTables(&context);
    MoveIterator list;
    listLegalRootMoves(&context, &list);
    ASSERT_EQ(list.moveCount, 2);

    SearchRequest request;
    request.fen = fen;
    request.nodeLimit = 1;
    SearchOutcome outcome = runTestSearch(request);
    EXPECT_EQ(outcome.iterations, 1);
    EXPECT_LT(outcome.nodes, 4096u);
    EXPECT_STREQ(moveText(outcome.bestMove), moveText(list.moves[0]));

    // The table's move for the root comes before the list's first.
    storeTranspositionEntry(&transpositionTable, context.position.hashKey, 0, 1, list.moves[1], boundLower);
    request.newGame = false;
    outcome = runTestSearch(request);
    EXPECT_STREQ(moveText(outcome.bestMove), moveText(list.moves[1]));

    // "stop" on four threads: an answer at once, and a legal one.
    for (const char* root : {fen, "qnQq2Q1/QQ2Qn1q/q3Q3/k1q2QbQ/3QbQK1/1qqQ3r/1Q1p1q2/1r1QQQ2 w - - 0 1"}) {
        SearchRequest stopped;
        stopped.fen = root;
        stopped.threads = 4;
        stopped.stopAtOnce = true;
        outcome = runTestSearch(stopped);
        EXPECT_TRUE(isLegalAtRoot(outcome.bestMove)) << root;
        EXPECT_LT(outcome.milliseconds, 1000) << root;
    }
}

TEST(Search, LimitsEndTheSearch) {
    SearchRequest request;
    request.fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    request.depth = 3;
    SearchOutcome outcome = runTestSearch(request);
    EXPECT_EQ(outcome.iterations, 3);
    EXPECT_TRUE(isLegalAtRoot(outcome.bestMove));
    request.depth = 0;
    request.nodeLimit = 200000;
    outcome = runTestSearch(request);
    EXPECT_GE(outcome.nodes, 200000u);
    EXPECT_LT(outcome.nodes, 200000u + 65536u);
    EXPECT_TRUE(isLegalAtRoot(outcome.bestMove));
}

TEST(Search, NodeCountRepeatsExactly) {
    SearchRequest request;
    request.fen = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";
    request.depth = 6;
    const SearchOutcome first = runTestSearch(request);
    const SearchOutcome second = runTestSearch(request);
    EXPECT_EQ(first.nodes, second.nodes);
    EXPECT_EQ(first.bestMove, second.bestMove);
    EXPECT_EQ(first.nodes, mainThreadContext()->nodeCount);
}

TEST(Search, ExcludedMoveSearchNeitherCutsOnTheEntryNorStores) {
    // The entry that starts a singular test is a lower bound of the whole node; the search
    // without its move must look at the other moves instead of answering from it.
    setTestRoot("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    SearchContext& context = testRootContext;
    attachTestTables(&context);
    context.iteration = 3;
    context.searchState = searchRunning;
    clearTranspositionTable(context.transpositionTable);
    const uint32_t hashMove = packMove(5, 33, 0); // f1-b5
    const uint64_t key = context.position.hashKey;
    storeTranspositionEntry(context.transpositionTable, key, 35, 20, hashMove, boundLower);
    uint64_t before;
    ASSERT_TRUE(probeTranspositionTable(context.transpositionTable, key, &before));
    // The root position stands at ply 1 here, as a child of a quiet root move.
    context.plies[0].checkingMove = 0;
    context.plies[0].move = packMove(62, 45, 0);
    context.plies[0].captured = 0;
    context.keyHistory[100] = 0;
    for (int i = 0; i < 64; i++) context.plies[i].killers[0] = context.plies[i].killers[1] = noMove;
    context.ply = 1;
    PrincipalVariation line;
    const uint64_t nodesBefore = context.nodeCount;
    principalVariationSearch(&context, -6, -5, 1, 8, 0, 0, hashMove, &line);
    EXPECT_GT(context.nodeCount - nodesBefore, 1u);
    uint64_t after;
    ASSERT_TRUE(probeTranspositionTable(context.transpositionTable, key, &after));
    EXPECT_EQ(after, before);
    // Without the excluded move the same window is answered by the entry at once.
    const uint64_t nodesBetween = context.nodeCount;
    EXPECT_EQ(principalVariationSearch(&context, -6, -5, 1, 8, 0, 0, noMove, &line), 35);
    EXPECT_EQ(context.nodeCount - nodesBetween, 1u);
    context.ply = 0;
}

// A helper thread's node in its second iteration, the child of a quiet move, on an empty table.
SearchContext& placeHelperNode(const char* fen, int ply) {
    SearchContext& context = placeSearchNode(fen, ply, 2);
    context.bestMove = static_cast<int32_t>(packMove(12, 28, 0));
    context.timeLimit = 0;
    context.nodeCount = 0;
    clearTranspositionTable(context.transpositionTable);
    context.plies[ply - 1].move = packMove(62, 45, 0);
    context.plies[ply - 1].captured = 0;
    return context;
}

TEST(Search, FinishedNodeStoresWholePliesAndTheMateFromItself) {
    // Rd8 mates: found at ply 5 the node is worth a mate at ply 6, which the table keeps as a
    // mate in one from the node, so that the same position at ply 9 reads a mate at ply 10.
    SearchContext& context = placeHelperNode("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 5);
    PrincipalVariation line;
    EXPECT_EQ(principalVariationSearch(&context, -30000, 30000, 5, 8, 1, 0, noMove, &line), 29994);
    uint64_t entry;
    ASSERT_TRUE(probeTranspositionTable(context.transpositionTable, context.position.hashKey, &entry));
    EXPECT_EQ(entryValue(entry), 29999);
    EXPECT_EQ(entryDepth(entry), 4); // 8 half plies
    EXPECT_EQ(entryBound(entry), boundExact);
    EXPECT_STREQ(moveText(entryMove(entry)), "d1d8");

    context.plies[8] = context.plies[4];
    context.ply = 9;
    const uint64_t nodesBefore = context.nodeCount;
    EXPECT_EQ(principalVariationSearch(&context, 0, 1, 9, 8, 0, 0, noMove, &line), 29990);
    EXPECT_EQ(context.nodeCount - nodesBefore, 1u);
    context.ply = 0;
}

TEST(Search, StoppedNodeStoresNothingOfWhatItHadNotFinished) {
    // Past the time limit the search stops at its first limit check, inside the first move's
    // subtree: neither the node (6 plies) nor that move's child (5 or more) finished, so no entry
    // that deep may come out of it, in a PV node or a null-window one. (Shallower searches of
    // the node, its internal deepening, do finish and may store.)
    for (const uint8_t pvNode : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(pvNode);
        SearchContext& context =
            placeHelperNode("r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9", 1);
        context.timeLimit = 1;
        context.startTime = currentMilliseconds() - 1000;
        PrincipalVariation line;
        EXPECT_EQ(principalVariationSearch(&context, -50, 50, 1, 12, pvNode, 0, noMove, &line), 0);
        EXPECT_EQ(context.searchState, searchStopping);
        EXPECT_GE(context.nodeCount, 1024u);
        EXPECT_LT(context.nodeCount, 2048u);
        const TranspositionTable* table = context.transpositionTable;
        int deepEntries = 0;
        for (uint64_t i = 0; i < table->entryCount; i++) {
            const uint64_t data = table->entries[i].data.load();
            if (table->entries[i].check.load() != 0 && entryDepth(data) >= 5) deepEntries++;
        }
        EXPECT_EQ(deepEntries, 0);
        context.ply = 0;
    }
}

TEST(Search, MayGiveCheckBeforeTheMove) {
    struct Case {
        const char* fen;
        const char* move;
        bool checks;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", true}, // rook onto the king's rank
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a7", false},
        {"4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", "e4d6", true}, // knight check
        {"4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", "e4c5", false},
        {"4k3/8/8/8/8/8/4N3/4RK2 w - - 0 1", "e2c3", true}, // uncovers the rook
        {"4k3/8/2N5/8/B7/8/8/4K3 w - - 0 1", "c6a5", true}, // uncovers the bishop
        {"8/8/8/R2P3k/8/8/8/4K3 w - - 0 1", "d5d6", true},  // the pawn uncovers the rank
        {"8/8/8/3k4/8/8/2P5/4K3 w - - 0 1", "c2c4", true},  // pawn attacks d5
        {"8/8/8/8/3k4/8/2P5/4K3 w - - 0 1", "c2c4", false},
        {"8/8/8/8/3k4/8/2P5/4K3 w - - 0 1", "c2c3", true},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1e2", false},
    };
    prepareEngineTables();
    for (const Case& c : cases) {
        SearchContext context;
        ASSERT_EQ(setRootFromFen(&context, c.fen), 0) << c.fen;
        const int from = (c.move[0] - 'a') + 8 * (c.move[1] - '1');
        const int to = (c.move[2] - 'a') + 8 * (c.move[3] - '1');
        EXPECT_EQ(mayGiveCheck(packMove(from, to, 0), &context.position), c.checks) << c.fen << " " << c.move;
    }
}

} // namespace
