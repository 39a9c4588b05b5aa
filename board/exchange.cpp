// Static exchange evaluation, played on the caller's position: only board[target], allPieces
// and enPassantSquare change during the exchange, and staticExchangeValue restores them.
#include "board/exchange.h"

#include "board/move.h"

namespace {

// Adds the sliders of both colours that now see the target along the line kind that opened.
void addXrays(const BoardPosition* position, int target, bool diagonal, uint64_t attackers[2]) {
    const uint64_t* pieces = position->pieceBitboards;
    if (diagonal) {
        uint64_t seen = bishopAttacks(target, position->allPieces) & position->allPieces;
        attackers[white] |= seen & (pieces[whiteBishop] | pieces[whiteQueen]);
        attackers[black] |= seen & (pieces[blackBishop] | pieces[blackQueen]);
    } else {
        uint64_t seen = rookAttacks(target, position->allPieces) & position->allPieces;
        attackers[white] |= seen & (pieces[whiteRook] | pieces[whiteQueen]);
        attackers[black] |= seen & (pieces[blackRook] | pieces[blackQueen]);
    }
}

// Plays the capture of the move on the target: the mover stands there, its square is empty,
// and the lines it opened are searched for new attackers. Returns the mover's colour and adds
// what an en-passant capture or a promotion gains to the value.
int playCapture(BoardPosition* position, uint32_t move, uint64_t attackers[2], int* value) {
    const int from = moveFrom(move);
    const int to = moveTo(move);
    const int mover = position->board[from];
    const int side = mover & 1;
    position->board[to] = mover;
    position->allPieces &= squareClearMask[from];
    attackers[side] &= squareClearMask[from];
    addXrays(position, to, fileDistance[to][from] == rankDistance[to][from], attackers);
    if (to == position->enPassantSquare && (mover & ~1) == whitePawn) {
        const int captured = (from & ~7) | (to & 7);
        position->allPieces &= squareClearMask[captured];
        addXrays(position, to, true, attackers);
        addXrays(position, to, false, attackers);
        *value += pieceValue[position->board[captured]];
    }
    const int promotion = movePromotion(move);
    if (promotion != 0) {
        *value += pieceValue[promotion | side] - pieceValue[whitePawn | side];
        position->board[to] = promotion | side;
    }
    return side;
}

// The least valuable attacker of the side, the one nearest h8 among equals; a pawn reaching its
// last rank promotes to a queen.
uint32_t chooseReply(const BoardPosition* position, int side, int target, const uint64_t attackers[2]) {
    static const int typeOrder[6] = {whitePawn, whiteKnight, whiteBishop, whiteRook, whiteQueen, whiteKing};
    for (int type : typeOrder) {
        uint64_t candidates = position->pieceBitboards[type + side] & attackers[side];
        if (candidates == 0) continue;
        int square = popHighestSquare(&candidates);
        int promotion = 0;
        if (type == whitePawn && (target >> 3) == (side == white ? 7 : 0)) promotion = whiteQueen;
        return packMove(square, target, promotion);
    }
    return noMove; // not reached: the caller made sure the side has an attacker
}

} // namespace

int resolveExchange(BoardPosition* position, uint32_t move, uint64_t attackers[2], int floor) {
    const int to = moveTo(move);
    int value = pieceValue[position->board[to]];
    if ((position->board[to] & ~1) == whiteKing) return value; // capturing the king ends it
    const int side = playCapture(position, move, attackers, &value);
    if (attackers[1 - side] == 0) return value;
    position->enPassantSquare = noSquare;
    uint32_t reply = chooseReply(position, 1 - side, to, attackers);
    int result = value - resolveExchange(position, reply, attackers, 0);
    return result > floor ? result : floor;
}

int staticExchangeValue(BoardPosition* position, uint32_t move) {
    const int to = moveTo(move);
    const int savedEnPassant = position->enPassantSquare;
    const uint64_t savedOccupancy = position->allPieces;
    const int savedTarget = position->board[to];

    uint64_t attackers[2] = {attackersOf(position, to, white, savedOccupancy),
                             attackersOf(position, to, black, savedOccupancy)};
    int value = pieceValue[savedTarget];
    if ((savedTarget & ~1) == whiteKing) return value;
    const int side = playCapture(position, move, attackers, &value);
    int result = value;
    if (attackers[1 - side] != 0) {
        position->enPassantSquare = noSquare;
        uint32_t reply = chooseReply(position, 1 - side, to, attackers);
        result = value - resolveExchange(position, reply, attackers, 0);
        if (result < -30000) result = -30000;
    }
    position->enPassantSquare = savedEnPassant;
    position->allPieces = savedOccupancy;
    position->board[to] = savedTarget;
    return result;
}
