// Move-ordering memory of the search: per-thread history tables counting how good quiet moves
// have been (by moving piece, target square and a coarse material class), and the killer slots
// of the ply records.
#pragma once

#include <cstdint>

#include "board/context.h"
#include "board/move.h"
#include "board/position.h"

constexpr int historyTableSize = 0xC000; // 12 piece blocks of 4096 entries
constexpr int historyLimit = 0x4000;     // a counter beyond it halves its table

// Per piece code: 4096 times the piece's history block (white king, queen, rook, bishop,
// knight, pawn in blocks 0..5, the black pieces in 6..11); codes 0..3 give 0.
extern int32_t historyPieceIndex[16];

// One slice per search thread; a thread's context points at its slice.
extern uint16_t historyValueTables[4][historyTableSize];
extern uint16_t historyTriedTables[4][historyTableSize];
extern uint16_t historySucceededTables[4][historyTableSize];

// Fills historyPieceIndex (run by the start-up driver beside the distance tables).
void initHistoryPieceIndex();

// The material class of the history index: the number of non-pawn pieces (king included) of
// each side, 1..8 and more.
inline int historyMaterialOffset(const BoardPosition* position) {
    int whiteClass = nonPawnCount(position, white) - 1;
    int blackClass = nonPawnCount(position, black) - 1;
    if (whiteClass > 7) whiteClass = 7;
    if (blackClass > 7) blackClass = 7;
    return whiteClass * 64 + blackClass * 512;
}

// Index of a move in the history tables, computed before the move is made: piece block, target
// square and material class.
inline int historyIndex(uint32_t move, const BoardPosition* position) {
    return historyPieceIndex[position->board[moveFrom(move)]] + moveTo(move) +
           historyMaterialOffset(position);
}

void clearHistoryValues(SearchContext* context); // every value 0
void resetHistoryCounts(SearchContext* context); // every tried and succeeded counter 1
void halveHistoryValues(SearchContext* context); // v := (v + 1) >> 1
void halveHistoryCounts(SearchContext* context); // both count tables, (v + 1) >> 1

// Adds to a history value (16-bit addition); a result above historyLimit halves the table.
inline void raiseHistoryValue(SearchContext* context, int index, int amount) {
    uint16_t value = static_cast<uint16_t>(context->historyValues[index] + amount);
    context->historyValues[index] = value;
    if (value > historyLimit) halveHistoryValues(context);
}

// Counts a quiet move searched in a node that failed high; reaching historyLimit halves both
// count tables at once.
inline void raiseHistoryTried(SearchContext* context, int index) {
    uint16_t value = static_cast<uint16_t>(context->historyTried[index] + 1);
    context->historyTried[index] = value;
    if (value >= historyLimit) halveHistoryCounts(context);
}

// A killer slot holds the moving piece's code in its upper half, so that the same move made
// later by another piece is not taken for it.
inline int32_t killerEntry(uint32_t move, const BoardPosition* position) {
    return static_cast<int32_t>(static_cast<uint32_t>(position->board[moveFrom(move)]) << 16 |
                                (move & 0xffff));
}

// A new entry becomes killer 0 and the old killer 0 moves to slot 1; a repeat changes nothing.
inline void updateKillers(int32_t* killers, int32_t entry) {
    if (entry == killers[0]) return;
    killers[1] = killers[0];
    killers[0] = entry;
}
