// Static exchange evaluation: what a move wins or loses when both sides keep capturing on its
// target square with their least valuable piece and either side may stop. It plays the exchange
// on the caller's own position and restores what it changed.
#pragma once

#include <cstdint>

#include "board/move.h"
#include "board/position.h"

// The exchange value of the move for the mover, never below -30000; the position is restored.
REGISTER_ARGUMENTS int staticExchangeValue(BoardPosition* position, uint32_t move);
// staticExchangeValue(position, move) >= 0, found without the whole exchange: it stops as soon
// as the rest cannot change the sign, and leaves the position untouched.
REGISTER_ARGUMENTS bool isExchangeNotLosing(const BoardPosition* position, uint32_t move);

// The exchange value of the move is negative, known without playing it out: an enemy pawn
// takes the mover back and the most the mover's side wins after that is the pawn, so the move
// loses at least the mover less the victim and a pawn. False means "not known": promotions
// (targets on the first or last rank) and en passant are left to staticExchangeValue.
inline bool isLostToPawnRecapture(const BoardPosition* position, uint32_t move) {
    const int to = moveTo(move);
    const int mover = position->board[moveFrom(move)];
    if (pieceValue[position->board[to]] + pieceValue[whitePawn] >= pieceValue[mover]) return false;
    if (static_cast<unsigned>(to - 8) >= 48 || to == position->enPassantSquare) return false;
    const int side = mover & 1;
    return (pieceAttacks[whitePawn + side][to] & position->pieceBitboards[whitePawn + 1 - side]) != 0;
}
// One capture and everything after it for the side making it, at least floor; leaves
// board[target], allPieces and enPassantSquare changed for the caller to restore.
int resolveExchange(BoardPosition* position, uint32_t move, uint64_t attackers[2], int floor);
