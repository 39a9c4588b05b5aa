// The staged move iterator: one per search node, it hands out the node's moves stage by stage
// (hash move, captures, killers, quiet moves, losing captures, or the other programs of
// evasion, quiescence, futility and mate-search nodes), running each stage's generator only
// when the previous stage is used up. Also the plain move-list operations over its list.
#pragma once

#include <cstdint>

#include "board/move.h"
#include "board/position.h"

constexpr int maximumMoves = 250; // entries of the move list and of the deferred list

// A piece of the side to move with a target set, kept by the generators for the later stages.
struct CachedAttackSet {
    int32_t square;
    uint64_t attacks;
};

struct MoveIterator {
    BoardPosition* position;         // changed by exchange evaluations and restored before they end
    int32_t* killers;                // the four killer slots of the node's ply record, or null
    uint32_t hashMove;               // noMove when there is none
    uint32_t moves[maximumMoves];    // the current stage, ordering value in the upper half
    uint32_t deferred[maximumMoves]; // losing captures and under-promotions
    uint8_t killerValid[4];          // slot i was handed out by this iterator's killer stage
    CachedAttackSet attackCache[16]; // at most one entry per man of the side to move
    int32_t moveCount;
    int32_t deferredCount;
    int32_t nextIndex;
    int32_t stageIndex; // into moveStages
    int32_t cacheCount;
    uint16_t* historyTable; // the thread's history values, or null for plain lists
};

// Stage codes.
constexpr int stagePrepared = 0;           // what the initialiser put in the list
constexpr int stageEnd = 1;                // nextMove answers noMove
constexpr int stageCaptures = 2;           // captures and promotions, fills the attack cache
constexpr int stageQuiescenceCaptures = 3; // the same without the attack cache
constexpr int stageKillers = 4;
constexpr int stageQuietMoves = 5;
constexpr int stageDeferredCaptures = 6; // the deferred list
constexpr int stageEvasions = 7;
constexpr int stageChecks = 8;      // checking moves, captures included
constexpr int stageQuietChecks = 9; // non-capturing checks that do not lose material
constexpr int stageSeventhRankPushes = 10;

// Stage programs, by their index in stageListStart.
constexpr int normalStages = 0;
constexpr int evasionStages = 1;
constexpr int quiescenceStages = 2;        // quiescence at depth 0 or more
constexpr int quiescenceCaptureStages = 3; // quiescence below depth 0
constexpr int futilityStages = 4;
constexpr int mateStages = 5; // mate search and plain lists

extern int32_t moveStages[27];       // the six programs one after another, each from 0 to 1
extern int32_t stageListStart[6];    // first entry of each program in moveStages
extern int32_t captureOrderRank[16]; // king 6, queen 5, rook 4, bishop 3, knight 2, pawn 1
extern int32_t promotionBonus[16];   // ordering bonus by promoted piece code

// Fills the four tables above; returns 0.
int initMoveGenerationStages();

// Normal node. In check the evasion program runs and the hash move only gets the top value
// among the evasions; otherwise a hash move other than noMove is handed out first.
void initMoveIterator(MoveIterator* iterator, BoardPosition* position, int32_t* killers,
                      uint16_t* historyTable, uint32_t hashMove, bool inCheck);
// As initMoveIterator, with the futility program when not in check.
void initFutilityMoveIterator(MoveIterator* iterator, BoardPosition* position, int32_t* killers,
                              uint16_t* historyTable, uint32_t hashMove, bool inCheck);
// Quiescence node, no hash move: evasions in check, else captures and quiet checks at depth 0
// or more, captures alone below.
void initQuiescenceMoveIterator(MoveIterator* iterator, BoardPosition* position, int32_t* killers,
                                uint16_t* historyTable, int depth, bool inCheck);
// Mate-search node: captures, then checks; no killers, no hash move.
void initMateMoveIterator(MoveIterator* iterator, BoardPosition* position, uint16_t* historyTable);

// nextMove's work beyond handing out a list entry as it stands: the exchange tests of the
// capture and quiet-check stages, and the start of the next stage.
REGISTER_ARGUMENTS uint32_t nextStagedMove(MoveIterator* iterator);

// The next move word with its ordering value in the upper half, noMove once the program is
// finished. Moves are pseudo-legal: the caller makes them and tests legality.
inline uint32_t nextMove(MoveIterator* iterator) {
    if (iterator->nextIndex < iterator->moveCount) {
        const int code = moveStages[iterator->stageIndex];
        if (code != stageCaptures && code != stageQuiescenceCaptures && code != stageQuietChecks)
            return iterator->moves[iterator->nextIndex++];
    }
    return nextStagedMove(iterator);
}

// An empty plain list over the position, filled by its user (moves[moveCount++] := word).
void initMoveList(MoveIterator* list, BoardPosition* position);
// 1 when an entry among the first moveCount has the move's low 16 bits, else 0.
int findMoveInList(const MoveIterator* list, uint32_t move);
// Removes the first entry with the move's low 16 bits, keeping the order of the others.
void removeMoveFromList(MoveIterator* list, uint32_t move);
// Sorts the list by falling signed value.
void sortMoves(MoveIterator* list);
