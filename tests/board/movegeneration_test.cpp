// The generators one by one: list order and values, the attack cache, evasions, the
// seventh-rank pushes and checks in small positions, and the move predicates.
#include "board/movegeneration.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "board/position.h"
#include "tests/board/movetesting.h"

namespace {

// Calls the generators directly on an iterator and compares the words they leave there with the
// expected moves, order and values. setUpBoard fills a board from a FEN, startIterator ties an
// iterator to it with a hash move and an in-check flag, and a generator then writes to the move
// list or, for held-back promotions, to the deferred list. The capture generator also fills the
// attack cache, so it runs ahead of the quiet-move and check generators; evasions and seventh-rank
// pushes are generated without it. The last test calls predicates that need only a position.
const char* const startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::vector<std::string> texts(const std::vector<uint32_t>& moves) {
    std::vector<std::string> result;
    for (uint32_t move : moves) result.push_back(moveToText(move));
    return result;
}

// Takes a bare array and a count, so that it serves the move list and the deferred list alike.
std::vector<int> values(const uint32_t* list, int count) {
    std::vector<int> result;
    for (int i = 0; i < count; i++) result.push_back(valueOf(list[i]));
    return result;
}

TEST(MoveGeneration, StartPositionCacheAndQuietOrder) {
    MoveTestBoard board;
    ASSERT_TRUE(setUpBoard(&board, startFen));
    MoveIterator iterator;
    startIterator(&board, &iterator, noMove, false);
    // The flags are cleared by hand because the generators are called directly, without the
    // iterator's earlier stages having run.
    iterator.killerValid[0] = iterator.killerValid[1] = iterator.killerValid[2] = iterator.killerValid[3] = 0;
    generateCaptures(&iterator);
    EXPECT_EQ(iterator.moveCount, 0);
    EXPECT_EQ(iterator.deferredCount, 0);
    // The pieces from h8 towards a1, then the king.
    std::vector<int> squares;
    for (int i = 0; i < iterator.cacheCount; i++) squares.push_back(iterator.attackCache[i].square);
    EXPECT_EQ(squares, (std::vector<int>{7, 6, 5, 3, 2, 1, 0, 4}));

    // Pieces come in cache order, each with its targets from the highest square down, so g1h3
    // (square 23) precedes g1f3 (21). Pawn moves follow from the h-file to the a-file, the double
    // step before the single one.
    generateQuietMoves(&iterator);
    EXPECT_EQ(texts(listedWords(iterator)),
              (std::vector<std::string>{"g1h3", "g1f3", "b1c3", "b1a3", "h2h4", "h2h3", "g2g4",
                                        "g2g3", "f2f4", "f2f3", "e2e4", "e2e3", "d2d4", "d2d3",
                                        "c2c4", "c2c3", "b2b4", "b2b3", "a2a4", "a2a3"}));
    EXPECT_EQ(values(iterator.moves, iterator.moveCount), std::vector<int>(20, -24000));
}

TEST(MoveGeneration, QuietMovesByFallingHistoryValue) {
    MoveTestBoard board;
    ASSERT_TRUE(setUpBoard(&board, startFen));
    const BoardPosition* position = &board.context.position;
    // A quiet move is worth -24000 plus its history entry, so 900 gives -23100. Equal values keep
    // generation order: e2e4 stays ahead of d2d4 because the e-file is generated first, and g1h3
    // leads the moves without history.
    board.history[historyIndex(moveFromText("e2e4"), position)] = 900;
    board.history[historyIndex(moveFromText("d2d4"), position)] = 900;
    board.history[historyIndex(moveFromText("g1f3"), position)] = 40;
    MoveIterator iterator;
    startIterator(&board, &iterator, noMove, false);
    generateCaptures(&iterator);
    generateQuietMoves(&iterator);
    std::vector<std::string> moves = texts(listedWords(iterator));
    ASSERT_EQ(moves.size(), 20u);
    EXPECT_EQ(std::vector<std::string>(moves.begin(), moves.begin() + 4),
              (std::vector<std::string>{"e2e4", "d2d4", "g1f3", "g1h3"}));
    EXPECT_EQ(valueOf(iterator.moves[0]), 900 - 24000);
}

TEST(MoveGeneration, CaptureAndPromotionValues) {
    struct Case {
        const char* fen;
        std::vector<std::string> moves;
        std::vector<int> values;
        // Under-promotions land here in generation order, not sorted: the pushes to e8 stay ahead
        // of the captures on d8 although -27996 is less than -27972.
        std::vector<std::string> deferred;
        std::vector<int> deferredValues;
    };
    // A capture is worth six times the victim's rank minus the mover's rank, with pawn 1, knight
    // 2, bishop 3, rook 4, queen 5 and king 6. A knight taking a queen gives 30 - 2 = 28, a king
    // taking her 30 - 6 = 24. A queen promotion adds 4000 to the victim's part alone, so taking
    // the rook gives 4000 + 24.
    const Case cases[] = {
        // Targets from h8 down: e8 first, but the capture on d8 is worth more and sorts first.
        {"3r3k/4P3/8/8/8/8/8/K7 w - - 0 1",
         {"e7d8q", "e7e8q"},
         {4024, 4000},
         {"e7e8r", "e7e8b", "e7e8n", "e7d8r", "e7d8b", "e7d8n"},
         {-27996, -27997, -27998, -27972, -27973, -27974}},
        // The en-passant capture takes nothing on its target square: value -1, after the rest.
        {"4k3/8/8/3pPp2/6P1/8/8/4K3 w - d6 0 1", {"g4f5", "e5d6"}, {5, -1}, {}, {}},
        // The same victim: the cheaper mover first.
        {"4k3/8/8/8/8/4N3/2q5/2KB4 w - - 0 1", {"e3c2", "d1c2", "c1c2"}, {28, 27, 24}, {}, {}},
        {"4k3/8/8/8/8/8/3p4/2QK4 w - - 0 1", {"c1d2", "d1d2"}, {1, 0}, {}, {}},
    };
    for (const Case& entry : cases) {
        MoveTestBoard board;
        ASSERT_TRUE(setUpBoard(&board, entry.fen)) << entry.fen;
        MoveIterator iterator;
        startIterator(&board, &iterator, noMove, false);
        generateCaptures(&iterator);
        SCOPED_TRACE(entry.fen);
        EXPECT_EQ(texts(listedWords(iterator)), entry.moves);
        EXPECT_EQ(values(iterator.moves, iterator.moveCount), entry.values);
        std::vector<std::string> deferred;
        for (int i = 0; i < iterator.deferredCount; i++) deferred.push_back(moveToText(iterator.deferred[i]));
        EXPECT_EQ(deferred, entry.deferred);
        EXPECT_EQ(values(iterator.deferred, iterator.deferredCount), entry.deferredValues);
    }
}

TEST(MoveGeneration, Evasions) {
    struct Case {
        const char* fen;
        const char* about;
        std::vector<std::string> moves; // as a set
    };
    // The list is not filtered for pins: in the pinned-piece case d2d3 is expected although it
    // opens the diagonal from b4 to the king on e1, so a caller can't take each evasion as legal.
    // Castling is absent even where the FEN grants the right, since a king can't castle out of
    // check. All four promotions go into the main list here, not into the deferred one.
    const Case cases[] = {
        {"4r1k1/8/8/8/8/3n4/8/3RK3 w - - 0 1", "double check: only the king moves", {"e1d2", "e1f1"}},
        {"4k3/8/8/8/8/3n4/8/R3K2R w KQ - 0 1",
         "a knight check cannot be blocked",
         {"e1d1", "e1d2", "e1e2", "e1f1"}},
        {"6k1/8/8/8/8/8/8/r2K4 w - - 0 1", "no step along the checking line", {"d1c2", "d1d2", "d1e2"}},
        {"4k3/8/8/8/1b6/3n4/3R4/4K3 w - - 0 1",
         "a pinned piece may take the checker",
         {"d2d3", "e1d1", "e1e2", "e1f1"}},
        {"4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1",
         "en passant removes a checking pawn",
         {"e5d6", "e4d5", "e4d4", "e4d3", "e4e3", "e4f3", "e4f4", "e4f5"}},
        {"k2r4/2P5/8/8/8/8/8/3K4 w - - 0 1",
         "the checker taken with promotion",
         {"c7d8q", "c7d8r", "c7d8b", "c7d8n", "d1c1", "d1c2", "d1e1", "d1e2"}},
        {"k3r3/8/8/7Q/8/2N5/8/4K3 w - - 0 1",
         "a slider taken or blocked",
         {"h5e8", "h5e5", "h5e2", "c3e4", "c3e2", "e1d1", "e1d2", "e1f1", "e1f2"}},
    };
    for (const Case& entry : cases) {
        MoveTestBoard board;
        ASSERT_TRUE(setUpBoard(&board, entry.fen)) << entry.fen;
        MoveIterator iterator;
        startIterator(&board, &iterator, noMove, true);
        generateEvasions(&iterator);
        std::vector<std::string> moves = texts(listedWords(iterator));
        // Only copies are sorted, for the comparison as sets; the iterator's own list stays as
        // generated, so the loop below can still check that its values never rise.
        std::vector<std::string> sortedMoves = moves, expected = entry.moves;
        std::sort(sortedMoves.begin(), sortedMoves.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sortedMoves, expected) << entry.about << ": " << entry.fen;
        for (int i = 1; i < iterator.moveCount; i++)
            EXPECT_GE(valueOf(iterator.moves[i - 1]), valueOf(iterator.moves[i])) << entry.fen;
    }
}

TEST(MoveGeneration, EvasionValues) {
    struct Case {
        const char* fen;
        const char* move;
        int value;
    };
    struct ValueCase {
        const char* fen;
        std::vector<std::pair<std::string, int>> values;
    };
    // Being covered doesn't save each block: on e2 the knight keeps -24000, but the queen gets
    // -28005, because the rook that takes her is worth less than she is. A queen promotion that is
    // lost at once falls to -28000, below all three under-promotions, so it is tried after them.
    const ValueCase valueCases[] = {
        {"4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1", {{"e5d6", 90}, {"e4d5", 0}, {"e4e3", -24000}}},
        {"k2r4/2P5/8/8/8/8/8/3K4 w - - 0 1", {{"c7d8q", 4024}, {"c7d8r", -27972}, {"c7d8n", -27974}}},
        // The queen takes the undefended rook (24 - 5); a block that the rook takes for nothing
        // loses 28000 and the mover's rank; the knight's block on e2 is covered twice.
        {"k3r3/8/8/7Q/8/2N5/8/4K3 w - - 0 1",
         {{"h5e8", 19},
          {"c3e2", -24000},
          {"e1d2", -24000},
          {"h5e5", -28005},
          {"c3e4", -28002},
          {"h5e2", -28005}}},
        // The queen that takes the checking pawn loses itself to the bishop: 6 - 5 - 28000.
        {"4k3/8/8/8/8/2b5/3p4/3QK3 w - - 0 1", {{"d1d2", 6 - 5 - 28000}}},
        // Blocking with a queen promotion that the rook takes back: 4000 - 32000.
        {"r6K/2P5/8/8/8/8/8/k7 w - - 0 1",
         {{"c7c8q", -28000}, {"c7c8r", -27996}, {"c7c8b", -27997}, {"c7c8n", -27998}, {"h8g7", -24000}}},
    };
    for (const ValueCase& entry : valueCases) {
        MoveTestBoard board;
        ASSERT_TRUE(setUpBoard(&board, entry.fen)) << entry.fen;
        MoveIterator iterator;
        startIterator(&board, &iterator, noMove, true);
        generateEvasions(&iterator);
        for (const auto& [move, value] : entry.values) {
            // Without this flag, a move that the generator failed to list would skip the value
            // check and pass unnoticed.
            bool found = false;
            for (int i = 0; i < iterator.moveCount; i++) {
                if (moveToText(iterator.moves[i]) != move) continue;
                found = true;
                EXPECT_EQ(valueOf(iterator.moves[i]), value) << move << " in " << entry.fen;
            }
            EXPECT_TRUE(found) << move << " in " << entry.fen;
        }
    }
}

TEST(MoveGeneration, ChecksAndSeventhRankPushes) {
    struct Case {
        const char* fen;
        bool withCaptures;
        // "a1b4" packs to 0 + 25 * 64 = 1600, the same squares and promotion code as noMove, so it
        // serves as "no hash move" in these tables.
        const char* hash;
        std::vector<std::string> checks;
    };
    // In the position with the pawn on f7, promoting to a knight on f8 would attack the king on
    // d7, yet c5c6 is the only check expected, because promotions are left to the other
    // generators.
    const Case checkCases[] = {
        // Rook moves along both lines, then castling with the rook landing on f1.
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", true, "a1b4", {"h1h8", "h1f1", "e1g1"}},
        // The knight uncovers the rook's check wherever it goes.
        {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1",
         true,
         "a1b4",
         {"e4f6", "e4d6", "e4g5", "e4c5", "e4g3", "e4c3", "e4f2", "e4d2"}},
        // The hash move is left out; a capture that checks only with captures allowed.
        {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1",
         true,
         "e4f6",
         {"e4d6", "e4g5", "e4c5", "e4g3", "e4c3", "e4f2", "e4d2"}},
        {"4k3/8/8/7n/8/8/8/3Q2K1 w - - 0 1", true, "a1b4", {"d1d8", "d1d7", "d1e1", "d1a4", "d1e2", "d1h5"}},
        {"4k3/8/8/7n/8/8/8/3Q2K1 w - - 0 1", false, "a1b4", {"d1d8", "d1d7", "d1e1", "d1a4", "d1e2"}},
        // Pawn pushes check, pawn captures and promotions never come from here.
        {"8/3k1P2/8/2P5/8/8/8/4K3 w - - 0 1", true, "a1b4", {"c5c6"}},
        // Only the double step reaches the checking square.
        {"8/8/8/3k4/8/8/4P3/4K3 w - - 0 1", true, "a1b4", {"e2e4"}},
        // A pawn uncovers the bishop's check; one shielding the rook stays on its file.
        {"8/7k/8/8/8/3P4/8/1B4K1 w - - 0 1", true, "a1b4", {"d3d4"}},
        {"4k3/8/8/8/8/8/4P3/4R1K1 w - - 0 1", true, "a1b4", {}},
    };
    for (const Case& entry : checkCases) {
        MoveTestBoard board;
        ASSERT_TRUE(setUpBoard(&board, entry.fen)) << entry.fen;
        MoveIterator iterator;
        startIterator(&board, &iterator, moveFromText(entry.hash), false);
        for (uint8_t& valid : iterator.killerValid) valid = 0;
        generateCaptures(&iterator);
        // Starts a fresh list instead of adding to the captures found just before: d1h5 is
        // expected once with captures allowed and not at all without them.
        generateChecks(&iterator, entry.withCaptures);
        std::vector<std::string> checks = texts(listedWords(iterator)), expected = entry.checks;
        std::sort(checks.begin(), checks.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(checks, expected) << entry.fen;
        // The capture generator holds back the under-promotions of the f7 pawn, so in that case
        // the zero shows that generating checks also empties the deferred list.
        EXPECT_EQ(iterator.deferredCount, 0);
    }

    struct PushCase {
        const char* fen;
        const char* hash;
        std::vector<std::string> pushes;
    };
    // Pushes come from the h-file towards the a-file for both colours. The hash move is left out,
    // and a pawn with a piece in front of it, such as g6 behind the knight on g7, adds nothing.
    const PushCase pushCases[] = {
        {"4k3/8/2P3P1/8/8/8/8/4K3 w - - 0 1", "a1b4", {"g6g7", "c6c7"}},
        {"4k3/8/2P3P1/8/8/8/8/4K3 w - - 0 1", "c6c7", {"g6g7"}},
        {"4k3/6n1/2P3P1/8/8/8/8/4K3 w - - 0 1", "a1b4", {"c6c7"}},
        {"4k3/8/8/8/8/2p3p1/8/4K3 b - - 0 1", "a1b4", {"g3g2", "c3c2"}},
    };
    for (const PushCase& entry : pushCases) {
        MoveTestBoard board;
        ASSERT_TRUE(setUpBoard(&board, entry.fen)) << entry.fen;
        MoveIterator iterator;
        startIterator(&board, &iterator, moveFromText(entry.hash), false);
        generateSeventhRankPushes(&iterator);
        EXPECT_EQ(texts(listedWords(iterator)), entry.pushes) << entry.fen;
    }
}

TEST(MoveGeneration, Predicates) {
    MoveTestBoard board;
    ASSERT_TRUE(setUpBoard(&board, "4k3/1P6/8/3pP3/8/8/8/R3K1N1 w - d6 0 1"));
    const BoardPosition* position = &board.context.position;
    struct QuietCase {
        const char* move;
        bool quiet;
    };
    // Quiet means neither a capture nor a promotion. The en-passant move e5d6 fails although its
    // target square is empty, while a1a8 passes although it gives check along the eighth rank.
    for (QuietCase entry : {QuietCase{"g1f3", true}, QuietCase{"e5e6", true}, QuietCase{"e5d6", false},
                            QuietCase{"b7b8q", false}, QuietCase{"a1a8", true}, QuietCase{"e1d1", true}})
        EXPECT_EQ(isQuietMove(moveFromText(entry.move), position), entry.quiet) << entry.move;

    // Chunk by chunk from a1-h2 up, each chunk from its highest square down.
    uint8_t squares[64];
    // A chunk is 16 squares: 15 and 0 share the first one, so 15 comes out ahead of 0, and 16
    // opens the next. Quiet moves follow this order of targets, so a change here would also change
    // how moves of equal value are ordered.
    ASSERT_EQ(squaresToList(squareMask[0] | squareMask[15] | squareMask[16] | squareMask[63], squares), 4);
    EXPECT_EQ(std::vector<int>(squares, squares + 4), (std::vector<int>{15, 0, 16, 63}));

    struct ReachCase {
        const char* fen;
        int square;
        int colour;
        uint64_t pieces;
    };
    // Asks which pieces could move to an empty square, so pawns count by their pushes and not by
    // their diagonal attacks: the g2 pawn is missing for f3, and the c7 and e7 pawns for d6. The
    // king counts too, and it hides the queen on h1 from d1.
    const ReachCase reachCases[] = {
        {startFen, 28, white, squareMask[12]},                 // e4: the e2 pawn's double step
        {startFen, 21, white, squareMask[6] | squareMask[13]}, // f3: knight g1, pawn f2
        {startFen, 43, black, squareMask[51]},                 // d6: pawn d7 (the bishop is blocked)
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", 28, white, 0},   // e4: the e2 pawn is blocked
        {"4k3/8/8/8/8/8/8/R3K2Q w - - 0 1", 3, white, squareMask[0] | squareMask[4]}, // d1: rook, king
    };
    for (const ReachCase& entry : reachCases) {
        MoveTestBoard reach;
        ASSERT_TRUE(setUpBoard(&reach, entry.fen));
        EXPECT_EQ(piecesReachingSquare(&reach.context.position, entry.square, entry.colour), entry.pieces)
            << entry.fen << " square " << entry.square;
    }

    struct CountCase {
        const char* fen;
        int colour;
        int count;
        uint64_t pinnedByOther;
    };
    // King and pawn moves are not counted, which leaves 4 at the start. Pieces are taken from h8
    // towards a1 and counting stops once the total passes 5, so a result of 6 or more is only a
    // lower bound: with knights on e3 and e2, the 8 moves from e3 end the count before the 6 from
    // e2 are added.
    const CountCase countCases[] = {
        {startFen, white, 4, 0},                                         // the four knight moves
        {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", white, 2, 0},                 // exact below 6
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", white, 9, 0},                 // the rook's 9 at once
        {"4k3/8/8/8/8/8/8/NN2K2R w - - 0 1", white, 9, 0},               // the rook first: 9 > 5
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", white, 0, squareMask[12]}, // the pinned knight adds nothing
        {"4k3/4r3/8/8/8/4N3/4N3/4K3 w - - 0 1", white, 8, 0},            // two knights: no pin
        {"4k3/8/8/8/8/2b5/3N4/4K3 w - - 0 1", white, 0, squareMask[11]}, // a diagonal pin
    };
    for (const CountCase& entry : countCases) {
        MoveTestBoard count;
        ASSERT_TRUE(setUpBoard(&count, entry.fen));
        const BoardPosition* counted = &count.context.position;
        EXPECT_EQ(countPieceMoves(counted, entry.colour), entry.count) << entry.fen;
        // The colour passed is the side that pins, and the mask holds the other side's pieces.
        // With white counted, black is passed, and the white knight on e2 (square 12) comes back.
        // Swapping the colours would yield an empty mask in all these positions.
        EXPECT_EQ(pinnedPieces(counted, 1 - entry.colour), entry.pinnedByOther) << entry.fen;
        EXPECT_EQ(pinnedPieces(counted, entry.colour), 0u) << entry.fen;
    }
}

} // namespace
