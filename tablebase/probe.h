// The tablebase probe: the exact value of a position of few men, from the side to move's view,
// as an engine score: a draw, or a mate distance in the engine's mate-score convention.
#pragma once

#include "board/position.h"

#include <cstdint>

inline constexpr int noTablebaseValue = 0x8000;
inline constexpr int unknownTablebaseValue = 32767; // the raw value a table does not know

// 0 for a draw, 30001 - 2n for a win in n moves, 2n - 30000 for a loss in n moves, or
// noTablebaseValue when no registered table has a value.
int probeTablebase(const BoardPosition* position);
// The raw value at the index of the table side, unknownTablebaseValue when unknown or unreadable.
int readTablebaseValue(int id, int side, uint64_t index);
inline int tablebaseDistanceToScore(int distance) {
    return distance > 0 ? 30001 - 2 * distance : -2 * distance - 30000;
}
// The squares of the bitboard, highest first; count := their number. More than three squares
// (no table has them) are counted but not written.
void fillSquareList(uint64_t bitboard, int32_t* count, int32_t* squares);
