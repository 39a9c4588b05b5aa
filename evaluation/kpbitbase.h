// The king-and-pawn bitbase: win, draw or loss for the side to move in every position with both
// kings and at most one pawn per side. The build computes it (tools/kpbitbase) and compiles it in
// as constant data, so nothing is loaded or built at start-up.
#pragma once

#include <cstdint>

#include "board/position.h"

constexpr int kpkpBitbaseWords = 153664;
constexpr int noPawnSquare = 56; // a missing pawn; no pawn can stand there

// Two bits per position at an even bit index: 0 draw, 1 the side to move wins, 2 it loses.
extern const uint64_t kpkpBitbase[kpkpBitbaseWords];

// Index of the own king on files a-d: file + 4 * rank (0..31).
inline int kpkpHalfSquare(int square) {
    return (square & 7) + 4 * (square >> 3);
}

// Bit index of a normalised position: own side to move with its king on files a-d and its pawn
// going up; pawns on 8..55 or noPawnSquare.
inline int kpkpIndexOf(int ownKing, int otherKing, int ownPawn, int otherPawn) {
    return 2 * kpkpHalfSquare(ownKing) + 64 * otherKing + 4096 * (ownPawn - 8) + 200704 * (otherPawn - 8);
}

// Bit index of a position with kings and at most one pawn each (hasKingsAndSinglePawns).
int kpkpIndex(const BoardPosition* position);

// 0 for a draw, +800 when the side to move wins, -800 when it loses.
int probeKpkpBitbase(const BoardPosition* position);
