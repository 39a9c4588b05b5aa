// Search-context set-up: the per-search reset and the root position from a FEN, a stored
// position or the end of a game record's main line.
#include "board/context.h"

#include <cstring>

#include "board/fen.h"
#include "board/gamerecord.h"
#include "board/makemove.h"

TranspositionTable* contextTranspositionTable = nullptr;

void initSearchContext(SearchContext* context) {
    context->nodeCount = 0;
    derivePositionState(&context->position);
    context->transpositionTable = contextTranspositionTable;
    context->evaluationCache = nullptr; // the search threads attach their own
    context->drawValue[0] = context->drawValue[1] = 0;
    for (int ply = 0; ply < 64; ply++) {
        context->plies[ply].killers[0] = static_cast<int32_t>(noMove);
        context->plies[ply].killers[1] = static_cast<int32_t>(noMove);
    }
}

void setRootPosition(SearchContext* context, const BoardPosition* position) {
    context->ply = 0;
    context->position = *position;
    context->basePosition = context->position;
}

int setRootFromFen(SearchContext* context, const char* fen) {
    BoardPosition position = {};
    if (parseFen(fen, &position) != 0) return -1;
    context->ply = 0;
    context->position = position;
    initSearchContext(context);
    context->basePosition = context->position;
    // No key of an earlier game may match a position of this one.
    memset(context->keyHistory, 0, sizeof context->keyHistory);
    return 0;
}

int setRootFromGame(SearchContext* context, const GameRecord* game) {
    if (game->lastMove == nullptr) {
        const char* fen = startsFromFenTag(game) ? game->tags[tagFen] : startPositionFen;
        return setRootFromFen(context, fen);
    }
    const MoveNode* last = game->lastMove;
    setRootPosition(context, &last->position);
    playMove(context, moveOfNode(last));
    if (context->position.activeColor == white) context->position.moveNumber++;
    context->ply = 0;
    initSearchContext(context);
    context->basePosition = context->position;
    memset(context->keyHistory, 0, sizeof context->keyHistory);
    int slot = gameHistorySize - 1;
    for (const MoveNode* node = last; node != nullptr && slot >= 0; node = node->previous)
        context->keyHistory[slot--] = node->position.hashKey;
    return 0;
}
