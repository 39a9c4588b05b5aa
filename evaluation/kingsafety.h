// King safety: an opening-half penalty from the weight of the enemy pieces and storming pawns
// around the king, the distance of the own queen, and the pawn shelter of the king's files. The
// shelter depends only on pawns, king square and castling rights and is cached per search thread.
#pragma once

#include <cstdint>

#include "board/position.h"

struct EvaluationState;

// One slot of a thread's king-safety cache.
struct KingSafetyEntry {
    uint64_t key; // 0: empty
    int32_t value;
};

constexpr int kingSafetyEntries = 524288; // per search thread; slot = key & 0x7ffff

// Penalty of the colour's king (larger is worse); probes and fills the state's king-safety table
// and adds the storming pawns to the opponent's kingAttackerCount.
int kingSafetyPenalty(const BoardPosition* position, EvaluationState* state, int colour);
// The same with the colour fixed at compile time, so that its side tests fold away.
template <int colour>
REGISTER_ARGUMENTS int kingSafetyPenalty(const BoardPosition* position, EvaluationState* state);
// Shelter and storm penalty of the colour's king if it stood on kingSquare.
int kingShelterValue(const BoardPosition* position, int kingSquare, int colour);
// Key of the shelter: the pawns, the colour's king square and the colour's castling rights.
inline uint64_t kingSafetyKey(const BoardPosition* position, int colour) {
    int mask = colour == white ? 0x13 : 0x2c;
    return position->pawnKey ^ zobristKeys[colour][position->kingSquare[colour]] ^
           zobristKeys[2][(position->castlingRights | 0x30) & mask];
}
// Smallest taxicab distance 1..14 within which a piece of queenCode stands; 15 for none.
int ownQueenDistance(const BoardPosition* position, int kingSquare, int queenCode);
