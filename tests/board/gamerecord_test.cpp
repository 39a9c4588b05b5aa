// Game records and the root set-up from a game or a FEN.
#include "board/gamerecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <pthread.h>

#include "board/context.h"
#include "board/fen.h"
#include "board/move.h"
#include "board/textforms.h"
#include "tests/board/legalperft.h"

namespace {

// Plays coordinate moves into game records and checks the linked nodes they leave, then loads
// those games, or a bare FEN, into a search context. A node holds the position before its own
// move, and the key comparisons for both the move list and the context's history rest on that. The
// context is shared by the root set-up tests, so whatever one call leaves in it is still there for
// the next. The board tables are prepared first in each test, before a position is parsed or a
// move appended.
SearchContext context;

// The memory is zeroed before clearGameRecord sees it, so no pointer or tag in it starts as heap
// garbage. Each test hands its record to freeGameRecord at the end.
GameRecord* newGame() {
    GameRecord* game = static_cast<GameRecord*>(calloc(1, sizeof(GameRecord)));
    clearGameRecord(game);
    return game;
}

// The expected key comes from a FEN instead of from played moves, which makes it an independent
// check. It is read only after derivePositionState. A FEN that fails to parse is reported without
// stopping the test, since a fatal assertion cannot be used in a function that returns a value.
uint64_t keyOf(const char* fen) {
    BoardPosition position = {};
    EXPECT_EQ(parseFen(fen, &position), 0);
    derivePositionState(&position);
    return position.hashKey;
}

} // namespace

TEST(GameRecord, AppendsLegalMovesOnly) {
    prepareBoardTables();
    GameRecord* game = newGame();
    snprintf(game->tags[tagSetUp], gameTagSize, "0");
    snprintf(game->tags[tagFen], gameTagSize, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"); // ignored with SetUp "0"
    EXPECT_EQ(appendMoveToGame(game, parseCoordinateMove("e2e5")), -1);
    EXPECT_EQ(game->firstMove, nullptr);
    EXPECT_EQ(appendMoveToGame(game, parseCoordinateMove("e2e4")), 0);
    // The same text is refused now: it is Black's turn and e2 is empty. The refusal must leave the
    // list with its single node, which is both first and last.
    EXPECT_EQ(appendMoveToGame(game, parseCoordinateMove("e2e4")), -1);
    EXPECT_EQ(game->firstMove, game->lastMove);
    EXPECT_EQ(appendMoveToGame(game, parseCoordinateMove("e7e5")), 0);
    ASSERT_NE(game->lastMove, nullptr);
    EXPECT_EQ(game->firstMove->next, game->lastMove);
    EXPECT_EQ(game->lastMove->previous, game->firstMove);
    EXPECT_EQ(game->lastMove->position.activeColor, black);
    // The last node is e7e5, yet its key is that of the board after 1. e4 alone, with Black to
    // move.
    EXPECT_EQ(game->lastMove->position.hashKey,
              keyOf("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"));
    EXPECT_EQ(moveOfNode(game->lastMove), parseCoordinateMove("e7e5"));

    // From a FEN when SetUp has any value.
    resetGameRecord(game);
    EXPECT_EQ(game->firstMove, nullptr);
    snprintf(game->tags[tagSetUp], gameTagSize, "1");
    snprintf(game->tags[tagFen], gameTagSize, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(appendMoveToGame(game, parseCoordinateMove("e2e4")), -1);
    EXPECT_EQ(appendMoveToGame(game, parseCoordinateMove("e1e2")), 0);
    // Square 4 is e1 (a1 is 0, files count up), so the node still shows the king where it stood
    // before e1e2.
    EXPECT_EQ(game->firstMove->position.kingSquare[white], 4);
    // A FEN that cannot be read allows no move.
    resetGameRecord(game);
    snprintf(game->tags[tagSetUp], gameTagSize, "1");
    snprintf(game->tags[tagFen], gameTagSize, "8/8/8/8/8/8/8/8 w - - 0 1");
    EXPECT_EQ(appendMoveToGame(game, parseCoordinateMove("e1e2")), -1);
    freeGameRecord(game);
}

TEST(GameRecord, ResetKeepsOtherTagsAndFreesTrees) {
    prepareBoardTables();
    GameRecord* game = newGame();
    snprintf(game->tags[tagWhite], gameTagSize, "Someone");
    snprintf(game->tags[tagSetUp], gameTagSize, "1");
    snprintf(game->tags[tagFen], gameTagSize, "%s", startPositionFen);
    resetGameRecord(game);
    EXPECT_STREQ(game->tags[tagWhite], "Someone");
    EXPECT_STREQ(game->tags[tagSetUp], "");
    EXPECT_STREQ(game->tags[tagFen], "");

    // A main line with variations, comments and glyphs: the sanitizer build reports any node or
    // text freed twice or not at all.
    for (const char* move : {"e2e4", "e7e5", "g1f3", "b8c6"})
        ASSERT_EQ(appendMoveToGame(game, parseCoordinateMove(move)), 0);
    // The alternatives to e7e5 share its position and its predecessor. One has a sibling, a reply
    // and a comment of its own, so freeing has to follow both kinds of link. The texts are heap
    // copies because the record releases them with its nodes.
    MoveNode* second = game->firstMove->next;
    MoveNode* variation = newMoveNode(&second->position, game->firstMove);
    variation->nextVariation = newMoveNode(&second->position, game->firstMove);
    variation->next = newMoveNode(&second->position, variation);
    variation->comment = strdup("a comment");
    second->nextVariation = variation;
    second->nag = strdup("$1");
    game->moveText = strdup("1. e4 e5 2. Nf3 Nc6");
    resetGameRecord(game);
    EXPECT_EQ(game->firstMove, nullptr);
    EXPECT_EQ(game->lastMove, nullptr);
    EXPECT_EQ(game->moveText, nullptr);
    freeGameRecord(game);
}

namespace {

void* freeTree(void* tree) {
    freeMoveTree(static_cast<MoveNode*>(tree));
    return nullptr;
}

} // namespace

// Freeing costs no stack per node: 20,000 alternatives of one move, each with a reply and an
// alternative nested in it, and a line of 20,000 moves are freed on a thread of 128 KB stack.
TEST(GameRecord, FreesLargeTreesWithoutRecursion) {
    prepareBoardTables();
    BoardPosition position = {};
    ASSERT_EQ(parseFen(startPositionFen, &position), 0);
    derivePositionState(&position);
    MoveNode* root = newMoveNode(&position, nullptr);
    MoveNode* last = root;
    // Three nodes a round, 60,000 in all, chained through nextVariation from the root.
    for (int i = 0; i < 20000; i++) {
        MoveNode* alternative = newMoveNode(&position, nullptr);
        alternative->next = newMoveNode(&position, alternative);
        alternative->next->nextVariation = newMoveNode(&position, alternative);
        alternative->comment = strdup("x");
        last->nextVariation = alternative;
        last = alternative;
    }
    // Back to the root, so that it carries the long main line as well as the long chain of
    // alternatives.
    last = root;
    for (int i = 0; i < 20000; i++) {
        last->next = newMoveNode(&position, last);
        last = last->next;
        last->nag = strdup("$1");
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 131,072 bytes for 20,000 nodes in a row is about 6.5 bytes each, less than one return
    // address on a 64-bit machine, so a call per node would overflow the stack.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 128 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, freeTree, root), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(RootSetUp, FromGameRecords) {
    prepareBoardTables();
    GameRecord* game = newGame();
    snprintf(game->tags[tagFen], gameTagSize, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    snprintf(game->tags[tagSetUp], gameTagSize, "0");
    ASSERT_EQ(setRootFromGame(&context, game), 0);
    EXPECT_EQ(context.position.hashKey, keyOf(startPositionFen));
    EXPECT_EQ(context.ply, 0);

    // SetUp "1", no SetUp tag, or any other value than "0" beside a FEN: the FEN's position.
    for (const char* setUp : {"1", "", "yes"}) {
        snprintf(game->tags[tagSetUp], gameTagSize, "%s", setUp);
        ASSERT_EQ(setRootFromGame(&context, game), 0) << setUp;
        // One white man, the lone king, tells the FEN's position from the starting one, which has
        // 16.
        EXPECT_EQ(context.position.pieceCount[white], 1) << setUp;
        EXPECT_EQ(memcmp(&context.position, &context.basePosition, sizeof context.position), 0);
    }
    snprintf(game->tags[tagSetUp], gameTagSize, "1");

    // A refused FEN reports -1 and leaves the context as it was.
    snprintf(game->tags[tagFen], gameTagSize, "4k3/8/8/8/8/8/8/4KK2 w - - 0 1");
    EXPECT_EQ(setRootFromGame(&context, game), -1);
    // The refused FEN has two white kings, so a count of 1 shows the earlier position still in
    // place.
    EXPECT_EQ(context.position.pieceCount[white], 1);

    // The reset also empties SetUp and FEN, so the moves below are played from the starting
    // position.
    resetGameRecord(game);
    ASSERT_EQ(appendMoveToGame(game, parseCoordinateMove("e2e4")), 0);
    ASSERT_EQ(setRootFromGame(&context, game), 0);
    EXPECT_EQ(context.position.activeColor, black);
    EXPECT_EQ(context.position.moveNumber, 1);
    // e3, the square e2e4 passed over: 4 + 8 * 2 = 20.
    EXPECT_EQ(context.position.enPassantSquare, 20);
    // The history is filled from its end: slot 99 holds the position just before the root, and
    // slots with no earlier move stay zero.
    EXPECT_EQ(context.keyHistory[99], keyOf(startPositionFen));
    EXPECT_EQ(context.keyHistory[98], 0u);
    EXPECT_EQ(context.ply, 0);
    ASSERT_EQ(appendMoveToGame(game, parseCoordinateMove("e7e5")), 0);
    ASSERT_EQ(setRootFromGame(&context, game), 0);
    EXPECT_EQ(context.position.moveNumber, 2);
    EXPECT_EQ(context.transpositionTable, contextTranspositionTable);
    EXPECT_EQ(context.plies[5].killers[1], static_cast<int32_t>(noMove));

    // 150 plies of knight moves: the history holds the keys before the last 100 moves.
    resetGameRecord(game);
    const char* shuffle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int ply = 0; ply < 150; ply++)
        ASSERT_EQ(appendMoveToGame(game, parseCoordinateMove(shuffle[ply % 4])), 0);
    ASSERT_EQ(setRootFromGame(&context, game), 0);
    // Two plies make a move: 75 full moves have been played, so White is to play the 76th.
    EXPECT_EQ(context.position.moveNumber, 76);
    // Slot 99 pairs with the last node and each lower slot with the node before it. The 100 slots
    // reach back to the 51st move, so the walk never runs off the 150 nodes.
    const MoveNode* node = game->lastMove;
    for (int slot = 99; slot >= 0; slot--, node = node->previous)
        EXPECT_EQ(context.keyHistory[slot], node->position.hashKey) << slot;
    freeGameRecord(game);
}

TEST(RootSetUp, FromFenClearsTheKeyHistory) {
    prepareBoardTables();
    // Filled with a nonzero value first, since a history that was already zero would prove
    // nothing.
    for (uint64_t& key : context.keyHistory) key = 12345;
    ASSERT_EQ(setRootFromFen(&context, "4k3/8/8/8/8/8/8/4K2R w KQ - 0 1"), 0);
    // The FEN claims both white castlings, but only h1 has a rook, so the king-side right alone
    // remains, as the value 1.
    EXPECT_EQ(context.position.castlingRights, 1); // corrected by the derivation
    for (uint64_t key : context.keyHistory) EXPECT_EQ(key, 0u);
    EXPECT_EQ(context.nodeCount, 0u);
    EXPECT_EQ(setRootFromFen(&context, "not a fen"), -1);
    EXPECT_EQ(context.position.castlingRights, 1);
}
