// Static exchange evaluation: what a move wins or loses when both sides keep capturing on its
// target square with their least valuable piece and either side may stop. It plays the exchange
// on the caller's own position and restores what it changed.
#pragma once

#include <cstdint>

#include "board/position.h"

// The exchange value of the move for the mover, never below -30000; the position is restored.
int staticExchangeValue(BoardPosition* position, uint32_t move);
// One capture and everything after it for the side making it, at least floor; leaves
// board[target], allPieces and enPassantSquare changed for the caller to restore.
int resolveExchange(BoardPosition* position, uint32_t move, uint64_t attackers[2], int floor);
