// FEN reading and writing. FEN text is untrusted (GUIs, PGN files): parseFen checks every field
// and the placement before it touches the target position.
#pragma once

#include "board/position.h"

extern const char* const startPositionFen;

constexpr int fenTextSize = 106; // longest text positionToFen writes, terminator included

extern char fenLetters[16];       // by piece code: K k R r N n B b P p Q q for codes 4..15
extern int8_t fenPieceCodes[256]; // by character: the piece code of a FEN letter, else 0

// Fills board, activeColor, castlingRights, enPassantSquare, halfMoveClock and moveNumber and
// returns 0; returns -1 and leaves the position untouched when the text is not a sound FEN:
// not eight ranks of eight squares, an unknown letter, a bad side, castling or en-passant
// field, not one king per colour, more than 16 men of a colour, a pawn on the first or last
// rank, or the side not to move in check. A text that ends after the en-passant field is
// accepted with half-move clock 0 and move number 1; text after the move number is ignored. The
// derived fields are not touched.
int parseFen(const char* text, BoardPosition* out);
// Writes the FEN of the six base fields (at most fenTextSize bytes).
void positionToFen(const BoardPosition* position, char* buffer);
// Builds the two letter tables on its first call.
void initFenLetters();
