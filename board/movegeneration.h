// The move generators that the staged iterator runs, one per stage, each filling the
// iterator's list sorted by falling ordering value (equal values in generation order), and the
// move predicates of the searches: quiet moves, pieces reaching a square, the piece-move count
// that allows a null move, and pinned pieces.
#pragma once

#include <cstdint>

#include "board/bitboard.h"
#include "board/moveiterator.h"
#include "board/position.h"

// Captures and promotions of the side to move; fills the attack cache with every piece but the
// pawns, the king last (its set holding the castling targets).
REGISTER_ARGUMENTS void generateCaptures(MoveIterator* iterator);
// The same moves without the attack cache and without castling targets.
void generateQuiescenceCaptures(MoveIterator* iterator);
// Inserts the captures from the square to each target, valued by victim and mover.
void addCaptures(MoveIterator* iterator, const int32_t board[64], int from, uint64_t targets);
// Queen promotions into the list, the rook, bishop and knight promotions into the deferred list.
void addPromotions(MoveIterator* iterator, int from, uint64_t targets);
// Moves onto empty squares other than promotions, ordered by history; castling included.
REGISTER_ARGUMENTS void generateQuietMoves(MoveIterator* iterator);
// Moves that give check directly, by discovery or by castling; pawn captures and promotions
// never come from here, and captures only with withCaptures.
REGISTER_ARGUMENTS void generateChecks(MoveIterator* iterator, bool withCaptures);
// Pawn pushes onto the rank before promotion.
void generateSeventhRankPushes(MoveIterator* iterator);
// Every answer to a check (king moves only to unattacked squares), sorted.
REGISTER_ARGUMENTS void generateEvasions(MoveIterator* iterator);

// Target square empty, no promotion, and not a pawn moving to the en-passant square.
bool isQuietMove(uint32_t move, const BoardPosition* position);
// Pieces of the colour that can move to the empty square (pawn captures left out).
uint64_t piecesReachingSquare(const BoardPosition* position, int square, int colour);
// Moves of the colour's unpinned queens, rooks, bishops and knights, counted until the total
// first exceeds 5.
int countPieceMoves(const BoardPosition* position, int colour);
// Pieces of the other colour pinned to their own king by this colour's sliders.
uint64_t pinnedPieces(const BoardPosition* position, int colour);

inline int captureOrderValue(const int32_t board[64], int square, int promotion) {
    return 6 * captureOrderRank[board[square]] + promotionBonus[promotion];
}

// The colour's pieces less its pawns and king.
inline uint64_t nonPawnPieces(const BoardPosition* position, int colour) {
    return position->colorPieces[colour] & ~position->pieceBitboards[whitePawn + colour] &
           ~position->pieceBitboards[whiteKing + colour];
}

inline uint64_t pieceAttacksWithin(int piece, int square, uint64_t mask) {
    return pieceAttacks[piece][square] & mask;
}

// Writes the squares of the set chunk by chunk (a1-h2 first), each chunk from its highest square
// down, and answers their number.
inline int squaresToList(uint64_t bitboard, uint8_t* out) {
    int count = 0;
    for (int chunk = 0; chunk < 4; chunk++) {
        const SquareList16& list = squareLists16[chunk][(bitboard >> (16 * chunk)) & 0xffff];
        for (int i = 0; i < list.count; i++) out[count++] = list.squares[i];
    }
    return count;
}
