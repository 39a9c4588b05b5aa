// Piece terms of the evaluation: mobility, outposts, holes, attacks on enemy pieces, pins towards
// the enemy king, open files and the seventh rank, trapped pieces and a few endgame refinements of
// every rook, knight, bishop and queen. Also records the attack sets, king-attack and threat
// counters that the passed-pawn and king-safety terms read afterwards.
#pragma once

#include <cstdint>

#include "board/position.h"

struct EvaluationState;

// Scores every piece that is neither king nor pawn, then the trapped bishops.
REGISTER_ARGUMENTS void evaluatePieces(const BoardPosition* position, EvaluationState* state);
// A man of targets on the ray from viewpoint through square, beyond square, seen from square along
// a diagonal.
bool hitsBeyond(const BoardPosition* position, int square, int viewpoint, uint64_t targets);
