// Stage programs, iterator set-up, the killer stage and nextMove; the plain list operations.
#include "board/moveiterator.h"

#include <cstdlib>
#include <cstring>

#include "board/exchange.h"
#include "board/makemove.h"
#include "board/movegeneration.h"

// Holds six stage programs end to end, each opening with stagePrepared and closing with stageEnd.
// An iterator stores only an index into this table. nextStagedMove hands out the current list,
// steps the index when the list is used up and lets the next stage's generator refill it, until it
// meets stageEnd. Captures set aside on the way wait in a second list, which only programs
// containing stageDeferredCaptures play back.
int32_t moveStages[27];
// Index in moveStages of each program's opening stagePrepared entry.
int32_t stageListStart[6];
// Indexed by piece code; an empty square's code 0 ranks 0. captureOrderValue multiplies the rank
// by 6, so a captured queen counts 30 and a pawn 6.
int32_t captureOrderRank[16];
int32_t promotionBonus[16];

// Fills the four tables and must run before any iterator is set up, since setUpIterator reads
// stageListStart and the ordering values come from the other tables.
int initMoveGenerationStages() {
    static const int32_t programs[27] = {stagePrepared,
                                         stageCaptures,
                                         stageKillers,
                                         stageQuietMoves,
                                         stageDeferredCaptures,
                                         stageEnd,
                                         stagePrepared,
                                         stageEvasions,
                                         stageEnd,
                                         stagePrepared,
                                         stageCaptures,
                                         stageQuietChecks,
                                         stageEnd,
                                         stagePrepared,
                                         stageQuiescenceCaptures,
                                         stageEnd,
                                         stagePrepared,
                                         stageCaptures,
                                         stageKillers,
                                         stageChecks,
                                         stageSeventhRankPushes,
                                         stageDeferredCaptures,
                                         stageEnd,
                                         stagePrepared,
                                         stageCaptures,
                                         stageChecks,
                                         stageEnd};
    // These offsets must follow the table above: the first program has six entries, so the second
    // starts at 6, and its three entries put the third at 9. Adding or removing a stage shifts
    // every later start and changes the size 27.
    static const int32_t starts[6] = {0, 6, 9, 13, 16, 23};
    for (int i = 0; i < 27; i++) moveStages[i] = programs[i];
    for (int i = 0; i < 6; i++) stageListStart[i] = starts[i];

    // Codes that belong to no piece keep 0, so a move without promotion gets no bonus.
    for (int code = 0; code < 16; code++) {
        captureOrderRank[code] = 0;
        promotionBonus[code] = 0;
    }
    for (int colour = 0; colour < 2; colour++) {
        captureOrderRank[whiteKing + colour] = 6;
        captureOrderRank[whiteQueen + colour] = 5;
        captureOrderRank[whiteRook + colour] = 4;
        captureOrderRank[whiteBishop + colour] = 3;
        captureOrderRank[whiteKnight + colour] = 2;
        captureOrderRank[whitePawn + colour] = 1;
        // Under-promotions sort below every other move so that they come last.
        promotionBonus[whiteQueen + colour] = 4000;
        // Even with the largest victim term, 6 * 6 = 36, a rook promotion stays at -27960, far
        // below the lowest plain capture.
        promotionBonus[whiteRook + colour] = -27996;
        promotionBonus[whiteBishop + colour] = -27997;
        promotionBonus[whiteKnight + colour] = -27998;
    }
    return 0;
}

// The fields every iterator starts with; the killer flags are left to the callers.
static void setUpIterator(MoveIterator* iterator, BoardPosition* position, int32_t* killers,
                          uint16_t* historyTable, uint32_t hashMove, int program) {
    // The pointers are stored, not the data behind them. nextStagedMove reads the board through
    // this one later, so the position must stay alive and be back in the same state whenever the
    // next move is requested.
    iterator->position = position;
    iterator->killers = killers;
    iterator->historyTable = historyTable;
    iterator->hashMove = hashMove;
    iterator->moveCount = 0;
    iterator->deferredCount = 0;
    iterator->nextIndex = 0;
    iterator->cacheCount = 0;
    // The index rests on stagePrepared, whose list is whatever the caller places in moves,
    // possibly nothing.
    iterator->stageIndex = stageListStart[program];
}

// The killer stage sets the flags before anything reads them, so a normal iterator leaves them.
static void startNormalIterator(MoveIterator* iterator, BoardPosition* position, int32_t* killers,
                                uint16_t* historyTable, uint32_t hashMove, bool inCheck, int program) {
    // Being in check overrides the requested program.
    setUpIterator(iterator, position, killers, historyTable, hashMove, inCheck ? evasionStages : program);
    // The hash move becomes the whole prepared list, so it is returned before any generator runs.
    // In check the list stays empty and the first request goes straight to the evasions; the hash
    // move is then only kept in its field.
    if (!inCheck && hashMove != noMove) {
        iterator->moves[0] = hashMove;
        iterator->moveCount = 1;
    }
}

void initMoveIterator(MoveIterator* iterator, BoardPosition* position, int32_t* killers,
                      uint16_t* historyTable, uint32_t hashMove, bool inCheck) {
    startNormalIterator(iterator, position, killers, historyTable, hashMove, inCheck, normalStages);
}

void initFutilityMoveIterator(MoveIterator* iterator, BoardPosition* position, int32_t* killers,
                              uint16_t* historyTable, uint32_t hashMove, bool inCheck) {
    startNormalIterator(iterator, position, killers, historyTable, hashMove, inCheck, futilityStages);
}

static void clearIterator(MoveIterator* iterator, BoardPosition* position, int32_t* killers,
                          uint16_t* historyTable, int program) {
    setUpIterator(iterator, position, killers, historyTable, noMove, program);
    for (int i = 0; i < 4; i++) iterator->killerValid[i] = 0;
}

void initQuiescenceMoveIterator(MoveIterator* iterator, BoardPosition* position, int32_t* killers,
                                uint16_t* historyTable, int depth, bool inCheck) {
    // Check takes priority over depth. Otherwise depth 0 and above select quiescenceStages, and -1
    // and below quiescenceCaptureStages.
    int program = inCheck ? evasionStages : depth >= 0 ? quiescenceStages : quiescenceCaptureStages;
    clearIterator(iterator, position, killers, historyTable, program);
}

void initMateMoveIterator(MoveIterator* iterator, BoardPosition* position, uint16_t* historyTable) {
    clearIterator(iterator, position, nullptr, historyTable, mateStages);
}

void initMoveList(MoveIterator* list, BoardPosition* position) {
    // A plain list needs a valid program index for the set-up, but the list operations at the end
    // of the file use only moves and moveCount.
    clearIterator(list, position, nullptr, nullptr, mateStages);
}

// A killer is handed out when it is still a quiet move of the piece that made it, and is not
// the hash move, which came first.
static bool isUsableKiller(const MoveIterator* iterator, int32_t killer) {
    const BoardPosition* position = iterator->position;
    const uint32_t move = static_cast<uint32_t>(killer);
    // Comes first because a killer was stored in another position and may not fit this one at all.
    if (!isPseudoLegal(position, move)) return false;
    const int from = moveFrom(move);
    const int to = moveTo(move);
    const int piece = position->board[from];
    if (position->board[to] != 0) return false;
    // The upper 16 bits of a killer hold the code of the piece that made it. Without this test
    // another piece now on the same square could pass with the same from and to squares.
    if (piece != static_cast<int16_t>(move >> 16)) return false;
    // An en-passant capture lands on an empty square, so the emptiness test above does not exclude
    // it.
    if ((piece & ~1) == whitePawn && to == position->enPassantSquare) return false;
    return !sameMove(move, iterator->hashMove);
}

// Replaces the list with the usable killers, clearing flags and counters first so that a null
// killer table simply gives an empty stage.
static void generateKillers(MoveIterator* iterator) {
    const int32_t* killers = iterator->killers;
    for (int i = 0; i < 4; i++) iterator->killerValid[i] = 0;
    iterator->nextIndex = 0;
    iterator->moveCount = 0;
    if (killers == nullptr) return;
    // The node's own killers first; those of two plies up only when neither own one fits.
    for (int first = 0; first < 4 && iterator->moveCount == 0; first += 2) {
        for (int i = first; i < first + 2; i++) {
            if (!isUsableKiller(iterator, killers[i])) continue;
            // The piece code in the upper half gives way to an ordering value: slots 0 to 3 get 4,
            // 3, 2 and 1, so the list is already in falling order.
            iterator->moves[iterator->moveCount++] =
                (static_cast<uint32_t>(killers[i]) & 0xffff) | static_cast<uint32_t>(4 - i) << 16;
            iterator->killerValid[i] = 1;
        }
    }
}

// Begins the stage at the iterator's stage index.
static void beginStage(MoveIterator* iterator, int code) {
    switch (code) {
    case stageCaptures: generateCaptures(iterator); break;
    case stageQuiescenceCaptures: generateQuiescenceCaptures(iterator); break;
    case stageKillers: generateKillers(iterator); break;
    case stageQuietMoves: generateQuietMoves(iterator); break;
    case stageDeferredCaptures:
        // Takes over the deferred list in the order it was filled. Its moves are returned under
        // this stage's code, so they are not put through the exchange test again.
        std::memcpy(iterator->moves, iterator->deferred,
                    static_cast<size_t>(iterator->deferredCount) * sizeof(uint32_t));
        iterator->moveCount = iterator->deferredCount;
        iterator->nextIndex = 0;
        break;
    case stageEvasions: generateEvasions(iterator); break;
    case stageChecks: generateChecks(iterator, true); break;
    case stageQuietChecks: generateChecks(iterator, false); break;
    case stageSeventhRankPushes: generateSeventhRankPushes(iterator); break;
    default: break;
    }
}

// Returns the next move, or noMove at the end. A stage that produces nothing, or whose moves are
// all set aside, falls through to the following one within the same call.
uint32_t nextStagedMove(MoveIterator* iterator) {
    for (;;) {
        if (iterator->nextIndex < iterator->moveCount) {
            const uint32_t move = iterator->moves[iterator->nextIndex++];
            const int code = moveStages[iterator->stageIndex];
            if (code == stageCaptures || code == stageQuiescenceCaptures) {
                // Taking a piece worth at least the mover never loses; a cheaper victim is
                // postponed when the exchange loses material.
                const int32_t* board = iterator->position->board;
                // Equal values pass too: a rook taking a rook is returned without an exchange
                // test.
                if (pieceValue[board[moveTo(move)]] >= pieceValue[board[moveFrom(move)]]) return move;
                // The exchange is evaluated only if the pawn recapture test has not already
                // rejected the move.
                if (!isLostToPawnRecapture(iterator->position, move) &&
                    isExchangeNotLosing(iterator->position, move))
                    return move;
                // Whether the move is seen again depends on the program: without
                // stageDeferredCaptures it is dropped.
                iterator->deferred[iterator->deferredCount++] = move;
                continue;
            }
            // Losing quiet checks are skipped for good, not deferred.
            if (code == stageQuietChecks) {
                if (!isLostToPawnRecapture(iterator->position, move) &&
                    isExchangeNotLosing(iterator->position, move))
                    return move;
                continue;
            }
            return move;
        }
        // The list is used up; an iterator stays on its end code once it gets there.
        if (moveStages[iterator->stageIndex] == stageEnd) return noMove;
        // Stepping before reading means the opening stagePrepared never reaches beginStage.
        const int code = moveStages[++iterator->stageIndex];
        if (code == stageEnd) return noMove;
        beginStage(iterator, code);
    }
}

// Searches all moveCount entries, including those already handed out, and answers 1 or 0.
int findMoveInList(const MoveIterator* list, uint32_t move) {
    for (int i = 0; i < list->moveCount; i++)
        if (sameMove(list->moves[i], move)) return 1;
    return 0;
}

// Removes the first match only and keeps the order of the rest; a move not in the list changes
// nothing. nextIndex is not adjusted, so removal belongs before the moves are handed out.
void removeMoveFromList(MoveIterator* list, uint32_t move) {
    for (int i = 0; i < list->moveCount; i++) {
        if (!sameMove(list->moves[i], move)) continue;
        list->moveCount--;
        // The count is already lowered, so j + 1 stops at the old last entry: removing index 2 of
        // 5 copies entries 3 and 4 down.
        for (int j = i; j < list->moveCount; j++) list->moves[j] = list->moves[j + 1];
        return;
    }
}

void sortMoves(MoveIterator* list) {
    // qsort is not stable, so moves that compare equal may end up in any order.
    std::qsort(list->moves, static_cast<size_t>(list->moveCount), sizeof(uint32_t), compareMoveValues);
}
