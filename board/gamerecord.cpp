// Game records and move trees: clearing and freeing, new nodes, and appending a legal move at
// the end of the main line.
#include "board/gamerecord.h"

#include <cstdlib>
#include <cstring>

#include "board/context.h"
#include "board/makemove.h"
#include "board/move.h"

void clearGameRecord(GameRecord* game) {
    game->tags[tagFen][0] = '\0';
    game->tags[tagSetUp][0] = '\0';
    game->moveText = nullptr;
    game->firstMove = nullptr;
    game->lastMove = nullptr;
    game->fenRejected = 0;
}

// The pointers are read before they are cleared, so a freshly allocated record needs
// clearGameRecord first.
void resetGameRecord(GameRecord* game) {
    if (game->moveText != nullptr) free(game->moveText);
    if (game->firstMove != nullptr) freeMoveTree(game->firstMove);
    clearGameRecord(game);
}

void freeGameRecord(GameRecord* game) {
    resetGameRecord(game);
    free(game);
}

// Sets only the back link; the caller must hook the node into next, nextVariation or firstMove.
MoveNode* newMoveNode(const BoardPosition* before, MoveNode* previous) {
    MoveNode* node = static_cast<MoveNode*>(malloc(sizeof(MoveNode)));
    if (node == nullptr) abort();
    node->from = -1;
    node->to = -1;
    node->promotion = 0;
    // A full copy, so the caller's position may be a local.
    node->position = *before;
    node->previous = previous;
    node->next = nullptr;
    node->nextVariation = nullptr;
    node->comment = nullptr;
    node->nag = nullptr;
    return node;
}

void freeMoveTree(MoveNode* node) {
    // Without recursion, so that neither a long game nor a million alternatives of one move
    // cost stack: a node's alternative is rotated above it (the node becomes the end of the
    // alternative's line), and a node without one is freed before its next move.
    while (node != nullptr) {
        MoveNode* alternative = node->nextVariation;
        if (alternative != nullptr) {
            node->nextVariation = alternative->next;
            alternative->next = node;
            node = alternative;
            continue;
        }
        MoveNode* next = node->next;
        if (node->comment != nullptr) free(node->comment);
        if (node->nag != nullptr) free(node->nag);
        free(node);
        node = next;
    }
}

MoveNode* appendMoveNode(MoveNode** first, MoveNode* previous, const BoardPosition* before, uint32_t move) {
    MoveNode* node = newMoveNode(before, previous);
    node->from = moveFrom(move);
    node->to = moveTo(move);
    node->promotion = movePromotion(move);
    if (previous != nullptr)
        previous->next = node;
    else
        *first = node;
    return node;
}

int appendMoveToGame(GameRecord* game, uint32_t move) {
    SearchContext context;
    if (setRootFromGame(&context, game) != 0) return -1;
    if (!isLegalMove(&context.position, move)) return -1;
    game->lastMove = appendMoveNode(&game->firstMove, game->lastMove, &context.position, move);
    return 0;
}

// Meaningful only once from and to have replaced their initial -1.
uint32_t moveOfNode(const MoveNode* node) {
    return packMove(node->from, node->to, node->promotion);
}

bool startsFromFenTag(const GameRecord* game) {
    if (strcmp(game->tags[tagSetUp], "1") == 0) return true;
    return game->tags[tagFen][0] != '\0' && strcmp(game->tags[tagSetUp], "0") != 0;
}
