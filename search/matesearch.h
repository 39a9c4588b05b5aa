// The mate search: for k = 1 .. n a null-window search just below the score of a mate in k
// moves, without evaluation or pruning; at the attacker's last ply only checks are tried, and
// whether a check mates is decided by a direct escape test.
#pragma once

#include <cstdint>

#include "board/context.h"
#include "board/moveiterator.h"

// The deepest "mate n" searched: 2n - 1 plies must stay within the per-ply records.
constexpr int maximumMateMoves = 32;

// Fills the list with the root moves that mate in k moves, for each step k = 1 .. n (n clamped
// to maximumMateMoves); a move is appended again at every later step. Ignores the clock and
// the stop flags.
void mateSearch(SearchContext* context, MoveIterator* list, int n);
int mateSearchRoot(SearchContext* context, int alpha, int beta, int depth, MoveIterator* list);
int mateSearchNode(SearchContext* context, int alpha, int beta, int ply, int depth, PrincipalVariation* line);
// The side to move, which is in check, has a legal reply.
bool hasEscapeFromCheck(const BoardPosition* position);
