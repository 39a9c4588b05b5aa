// The staged move iterator: the full hand-out of each stage program over one position, the
// killer stage, the exchange tests of the capture and quiet-check stages, and the list
// operations.
#include "board/moveiterator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "board/movegeneration.h"
#include "board/position.h"
#include "tests/board/movetesting.h"

namespace {

// White: a pawn on b7 that promotes by capture on a8 and by push on b8 (where the rook on a8
// takes the queen), a queen whose captures on b5 and d6 lose, a rook whose capture on a6
// loses, and both castlings. Black is not in check.
const char* const scenarioFen = "r5k1/1Pp5/p2p4/1r3n2/4P3/2NQ4/8/R3K2R w KQ - 0 1";

struct Expected {
    const char* move;
    int value;
    int stage;
};

int32_t killerOf(int piece, const char* move) {
    return static_cast<int32_t>(static_cast<uint32_t>(piece) << 16 | moveFromText(move));
}

void setHistory(MoveTestBoard* board, const char* move, uint16_t value) {
    board->history[historyIndex(moveFromText(move), &board->context.position)] = value;
}

void expectSequence(const std::vector<StagedMove>& actual, const std::vector<Expected>& expected) {
    std::vector<uint32_t> words = moveWords(actual);
    ASSERT_EQ(actual.size(), expected.size()) << movesToText(words);
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(moveToText(actual[i].move), expected[i].move)
            << "entry " << i << ": " << movesToText(words);
        EXPECT_EQ(valueOf(actual[i].move), expected[i].value) << expected[i].move;
        EXPECT_EQ(actual[i].stage, expected[i].stage) << expected[i].move;
    }
}

// Every stage in order: hash move, captures (losing ones and the losing queen promotion held
// back), killers, quiet moves by history and then in generation order, the deferred list.
TEST(MoveIterator, NormalProgramHandsOutEveryStageInOrder) {
    MoveTestBoard board;
    ASSERT_TRUE(setUpBoard(&board, scenarioFen));
    int32_t* killers = board.context.plies[0].killers;
    killers[0] = killerOf(whiteKnight, "c3a4");
    killers[1] = killerOf(whiteRook, "a1c1");
    killers[2] = killerOf(whiteRook, "h1h2");
    killers[3] = killerOf(whiteKing, "e1d1");
    setHistory(&board, "e1c1", 500);
    setHistory(&board, "h1h5", 300);
    setHistory(&board, "e1g1", 300);

    MoveIterator iterator;
    startIterator(&board, &iterator, moveFromText("d3d4"), false);
    const int q = stageQuietMoves;
    const int quiet = -24000;
    std::vector<Expected> expected = {
        {"d3d4", 0, stagePrepared},
        {"b7a8q", 4024, stageCaptures},
        {"c3b5", 22, stageCaptures},
        {"e4f5", 11, stageCaptures},
        {"c3a4", 4, stageKillers},
        {"a1c1", 3, stageKillers},
        {"e1c1", quiet + 500, q},
        {"h1h5", quiet + 300, q}, // ties keep generation order: the rook's entry
                                  // before the king's
        {"e1g1", quiet + 300, q},
    };
    // The rest by cache entry (queen, knight, rooks from h1, king, pawns), each entry's targets by
    // chunk from a1-h2 up and within a chunk from the highest square down.
    for (const char* move : {"d3e2", "d3d2", "d3c2", "d3f1", "d3d1", "d3b1", "d3c4", "d3h3", "d3g3", "d3f3",
                             "d3e3", "d3d5", "c3e2", "c3a2", "c3d1", "c3b1", "c3d5", "h1h2", "h1g1", "h1f1",
                             "h1h4", "h1h3", "h1h6", "h1h8", "h1h7", "a1a2", "a1d1", "a1b1", "a1a4", "a1a3",
                             "a1a5", "e1f2", "e1e2", "e1d2", "e1f1", "e1d1", "e4e5"})
        expected.push_back({move, quiet, q});
    const int d = stageDeferredCaptures;
    for (Expected entry : std::vector<Expected>{{"b7b8r", -27996, d},
                                                {"b7b8b", -27997, d},
                                                {"b7b8n", -27998, d},
                                                {"b7a8r", -27996 + 24, d},
                                                {"b7a8b", -27997 + 24, d},
                                                {"b7a8n", -27998 + 24, d},
                                                {"b7b8q", 4000, d},
                                                {"d3b5", 19, d},
                                                {"a1a6", 2, d},
                                                {"d3d6", 1, d}})
        expected.push_back(entry);
    expectSequence(drainIterator(&iterator), expected);
    // Once finished it keeps answering noMove.
    EXPECT_EQ(nextMove(&iterator), noMove);
}

TEST(MoveIterator, HashMoveComesAgainOnlyAsUnderPromotion) {
    struct Case {
        const char* hash;
        int times;
    };
    for (Case entry : {Case{"b7a8q", 1}, Case{"b7a8n", 2}, Case{"c3b5", 1}, Case{"e1g1", 1}}) {
        MoveTestBoard board;
        ASSERT_TRUE(setUpBoard(&board, scenarioFen));
        MoveIterator iterator;
        const uint32_t hash = moveFromText(entry.hash);
        startIterator(&board, &iterator, hash, false);
        std::vector<uint32_t> words = moveWords(drainIterator(&iterator));
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words[0], hash);
        EXPECT_EQ(std::count(words.begin(), words.end(), hash), entry.times) << entry.hash;
    }
}

TEST(MoveIterator, KillerStage) {
    struct Case {
        const char* fen;
        int32_t killers[4];
        const char* hash;
        std::vector<Expected> handedOut;
    };
    const int k = stageKillers;
    const int32_t none = static_cast<int32_t>(noMove);
    const Case cases[] = {
        {scenarioFen,
         {killerOf(whiteKnight, "c3a4"), killerOf(whiteRook, "a1c1"), killerOf(whiteRook, "h1h2"),
          killerOf(whiteKing, "e1d1")},
         "d3d4",
         {{"c3a4", 4, k}, {"a1c1", 3, k}}},
        // One own killer fits (the other names a rook for the knight's move): the older pair is
        // not looked at.
        {scenarioFen,
         {killerOf(whiteRook, "c3a4"), killerOf(whiteRook, "a1c1"), killerOf(whiteRook, "h1h2"),
          killerOf(whiteKing, "e1d1")},
         "d3d4",
         {{"a1c1", 3, k}}},
        // Neither own killer fits: one onto an occupied square, one equal to the hash move.
        {scenarioFen,
         {killerOf(whiteKnight, "c3b5"), killerOf(whiteQueen, "d3d4"), killerOf(whiteRook, "h1h2"),
          killerOf(whiteKing, "e1d1")},
         "d3d4",
         {{"h1h2", 2, k}, {"e1d1", 1, k}}},
        // Empty slots, and a rook move that the pawn on a6 blocks.
        {scenarioFen,
         {none, none, killerOf(whiteRook, "a1a7"), killerOf(whiteKing, "e1f2")},
         "d3d4",
         {{"e1f2", 1, k}}},
        // A pawn's diagonal step to the en-passant square is a capture, not a killer.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
         {killerOf(whitePawn, "e5d6"), killerOf(whitePawn, "e5e6"), none, none},
         "e1d1",
         {{"e5e6", 3, k}}},
    };
    for (const Case& entry : cases) {
        MoveTestBoard board;
        ASSERT_TRUE(setUpBoard(&board, entry.fen));
        int32_t* killers = board.context.plies[0].killers;
        for (int i = 0; i < 4; i++) killers[i] = entry.killers[i];
        MoveIterator iterator;
        startIterator(&board, &iterator, moveFromText(entry.hash), false);
        std::vector<StagedMove> killerMoves;
        for (const StagedMove& move : drainIterator(&iterator))
            if (move.stage == stageKillers) killerMoves.push_back(move);
        SCOPED_TRACE(entry.fen);
        expectSequence(killerMoves, entry.handedOut);
    }
}

// The other programs over the same position: the quiescence programs never hand out the held
// back captures; at depth 0 or more they add the quiet checks that keep their material; the
// mate and futility programs add every check, captures included.
TEST(MoveIterator, OtherPrograms) {
    const int c = stageCaptures;
    const std::vector<Expected> captures = {{"b7a8q", 4024, c}, {"c3b5", 22, c}, {"e4f5", 11, c}};
    auto with = [](std::vector<Expected> start, std::vector<Expected> more) {
        start.insert(start.end(), more.begin(), more.end());
        return start;
    };
    const int quiet = -24000;
    // Queen to g3 (the knight takes it), to d5 (the rook takes it) and rook to h8 (the king takes
    // it) give check but lose the piece.
    const std::vector<Expected> allChecks = {{"d3d5", quiet, stageChecks},
                                             {"d3c4", quiet, stageChecks},
                                             {"d3g3", quiet, stageChecks},
                                             {"h1h8", quiet, stageChecks},
                                             {"h1g1", quiet, stageChecks}};
    struct Case {
        const char* name;
        int program;
        std::vector<Expected> handedOut;
    };
    const Case cases[] = {
        {"quiescence below depth 0",
         quiescenceCaptureStages,
         {{"b7a8q", 4024, stageQuiescenceCaptures},
          {"c3b5", 22, stageQuiescenceCaptures},
          {"e4f5", 11, stageQuiescenceCaptures}}},
        {"quiescence", quiescenceStages,
         with(captures, {{"d3c4", quiet, stageQuietChecks}, {"h1g1", quiet, stageQuietChecks}})},
        {"mate search", mateStages, with(captures, allChecks)},
        // The checks stage empties the deferred list, so the deferred stage hands out nothing.
        {"futility", futilityStages,
         with(with({{"d3d4", 0, stagePrepared}}, captures),
              with({{"c3a4", 4, stageKillers}, {"a1c1", 3, stageKillers}}, allChecks))},
    };
    for (const Case& entry : cases) {
        MoveTestBoard board;
        ASSERT_TRUE(setUpBoard(&board, scenarioFen));
        int32_t* killers = board.context.plies[0].killers;
        killers[0] = killerOf(whiteKnight, "c3a4");
        killers[1] = killerOf(whiteRook, "a1c1");
        BoardPosition* position = &board.context.position;
        MoveIterator iterator;
        switch (entry.program) {
        case quiescenceCaptureStages:
            initQuiescenceMoveIterator(&iterator, position, killers, board.history, -1, false);
            break;
        case quiescenceStages:
            initQuiescenceMoveIterator(&iterator, position, killers, board.history, 0, false);
            break;
        case mateStages: initMateMoveIterator(&iterator, position, board.history); break;
        default:
            initFutilityMoveIterator(&iterator, position, killers, board.history, moveFromText("d3d4"),
                                     false);
            break;
        }
        SCOPED_TRACE(entry.name);
        expectSequence(drainIterator(&iterator), entry.handedOut);
    }
}

// In check the hash move is not handed out first as it stands: it leads the evasions with the
// value 32000 when it is one of them.
TEST(MoveIterator, InCheckTheHashMoveLeadsTheEvasions) {
    MoveTestBoard board;
    // The rook on e8 checks; Kd2, Kf2, Kd1, Kf1, Ne2 and the interpositions on e2..e7 answer.
    ASSERT_TRUE(setUpBoard(&board, "4r1k1/8/8/8/8/2N5/8/4K3 w - - 0 1"));
    MoveIterator iterator;
    startIterator(&board, &iterator, moveFromText("c3e4"), true);
    std::vector<StagedMove> moves = drainIterator(&iterator);
    ASSERT_GT(moves.size(), 2u);
    EXPECT_EQ(moveToText(moves[0].move), "c3e4");
    EXPECT_EQ(valueOf(moves[0].move), 32000);
    EXPECT_EQ(moves[0].stage, stageEvasions);
    const std::vector<uint32_t> evasions = moveWords(moves);
    EXPECT_EQ(std::count(evasions.begin(), evasions.end(), moveFromText("c3e4")), 1);
    for (StagedMove move : moves) EXPECT_EQ(move.stage, stageEvasions);

    // A hash move that is no evasion is not handed out at all.
    startIterator(&board, &iterator, moveFromText("c3b5"), true);
    std::vector<uint32_t> words = moveWords(drainIterator(&iterator));
    EXPECT_EQ(std::count(words.begin(), words.end(), moveFromText("c3b5")), 0) << movesToText(words);
    EXPECT_EQ(words.size(), evasions.size());
}

TEST(MoveIterator, WithoutHashMoveTheCapturesComeFirst) {
    MoveTestBoard board;
    ASSERT_TRUE(setUpBoard(&board, scenarioFen));
    MoveIterator iterator;
    startIterator(&board, &iterator, noMove, false);
    EXPECT_EQ(iterator.moveCount, 0);
    uint32_t first = nextMove(&iterator);
    EXPECT_EQ(moveToText(first), "b7a8q");
    EXPECT_EQ(moveStages[iterator.stageIndex], stageCaptures);
}

TEST(MoveIterator, StageTables) {
    prepareMoveTables();
    const int32_t programs[27] = {0, 2, 4, 5, 6, 1, 0,  7, 1, 0, 2, 9, 1, 0,
                                  3, 1, 0, 2, 4, 8, 10, 6, 1, 0, 2, 8, 1};
    for (int i = 0; i < 27; i++) EXPECT_EQ(moveStages[i], programs[i]) << i;
    const int32_t starts[6] = {0, 6, 9, 13, 16, 23};
    for (int i = 0; i < 6; i++) EXPECT_EQ(stageListStart[i], starts[i]);
    const int32_t ranks[16] = {0, 0, 0, 0, 6, 6, 4, 4, 2, 2, 3, 3, 1, 1, 5, 5};
    const int32_t bonuses[16] = {0,      0,      0,      0,      0, 0, -27996, -27996,
                                 -27998, -27998, -27997, -27997, 0, 0, 4000,   4000};
    for (int code = 0; code < 16; code++) {
        EXPECT_EQ(captureOrderRank[code], ranks[code]) << code;
        EXPECT_EQ(promotionBonus[code], bonuses[code]) << code;
    }
}

TEST(MoveList, Operations) {
    MoveTestBoard board;
    ASSERT_TRUE(setUpBoard(&board, scenarioFen));
    MoveIterator list;
    initMoveList(&list, &board.context.position);
    EXPECT_EQ(list.moveCount, 0);
    EXPECT_EQ(list.hashMove, noMove);
    EXPECT_EQ(list.killers, nullptr);
    EXPECT_EQ(list.historyTable, nullptr);
    EXPECT_EQ(list.stageIndex, stageListStart[mateStages]);
    EXPECT_EQ(findMoveInList(&list, noMove), 0);

    const uint32_t a = packMoveWithValue(12, 28, 0, 5), b = packMoveWithValue(6, 21, 0, -3),
                   c = packMoveWithValue(52, 60, 14, 7);
    struct Case {
        std::vector<uint32_t> before;
        uint32_t removed;
        std::vector<uint32_t> after;
    };
    const Case cases[] = {
        {{a, b, c}, packMove(6, 21, 0), {a, c}},               // matched by the low 16 bits
        {{a, b, c}, packMove(52, 60, whiteKnight), {a, b, c}}, // another promotion piece is another move
        {{a, b, a, c}, a, {b, a, c}},                          // only the first match goes
    };
    for (const Case& entry : cases) {
        list.moveCount = 0;
        for (uint32_t move : entry.before) list.moves[list.moveCount++] = move;
        EXPECT_EQ(findMoveInList(&list, entry.removed | 0x12340000u), 1 - (entry.before == entry.after));
        removeMoveFromList(&list, entry.removed);
        EXPECT_EQ(std::vector<uint32_t>(list.moves, list.moves + list.moveCount), entry.after);
    }

    list.moveCount = 0;
    for (int value : {-24000, 29, 4000, -1})
        list.moves[list.moveCount++] = packMoveWithValue(1, 18, 0, value);
    sortMoves(&list);
    std::vector<int> values;
    for (int i = 0; i < list.moveCount; i++) values.push_back(valueOf(list.moves[i]));
    EXPECT_EQ(values, (std::vector<int>{4000, 29, -1, -24000}));
}

} // namespace
