// Look-up in the king-and-pawn bitbase: the position is seen from the side to move, whose pawn then
// goes up the board, and file-mirrored when that side's king stands on files e-h.

#include "evaluation/kpbitbase.h"

namespace {

int mirrorRanks(int square) {
    return square == noPawnSquare ? noPawnSquare : square ^ 56;
}

int mirrorFiles(int square) {
    return square == noPawnSquare ? noPawnSquare : square ^ 7;
}

int pawnSquareOf(const BoardPosition* position, int piece) {
    uint64_t pawns = position->pieceBitboards[piece];
    int square = popHighestSquare(&pawns);
    // A pawn on the first or last rank never reaches here; keep the index inside the table anyway.
    return square >= 8 && square < 56 ? square : noPawnSquare;
}

} // namespace

int kpkpIndex(const BoardPosition* position) {
    int whiteKingSquare = position->kingSquare[white] & 63;
    int blackKingSquare = position->kingSquare[black] & 63;
    int whitePawnSquare = pawnSquareOf(position, whitePawn);
    int blackPawnSquare = pawnSquareOf(position, blackPawn);
    int ownKing, otherKing, ownPawn, otherPawn;
    if (position->activeColor == white) {
        ownKing = whiteKingSquare, otherKing = blackKingSquare;
        ownPawn = whitePawnSquare, otherPawn = blackPawnSquare;
    } else {
        ownKing = blackKingSquare ^ 56, otherKing = whiteKingSquare ^ 56;
        ownPawn = mirrorRanks(blackPawnSquare), otherPawn = mirrorRanks(whitePawnSquare);
    }
    if ((ownKing & 7) > 3) {
        ownKing ^= 7, otherKing ^= 7;
        ownPawn = mirrorFiles(ownPawn), otherPawn = mirrorFiles(otherPawn);
    }
    return kpkpIndexOf(ownKing, otherKing, ownPawn, otherPawn);
}

int probeKpkpBitbase(const BoardPosition* position) {
    int index = kpkpIndex(position);
    int entry = static_cast<int>((kpkpBitbase[index >> 6] >> (index & 63)) & 3);
    return entry == 0 ? 0 : entry == 1 ? 800 : -800;
}
