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

namespace {

// The attackers of one target square while an exchange is played on it without touching the
// position: the occupancy loses each man that has captured, and the slider lines from the
// target are looked up only when an attacker of their kind is asked for after a change.
struct ExchangeTarget {
    const uint64_t* pieces;
    int target;
    uint64_t occupancy;
    uint64_t rookLines, bishopLines;
    bool rookLinesValid, bishopLinesValid;
};

uint64_t rookLinesOf(ExchangeTarget* exchange) {
    if (!exchange->rookLinesValid) {
        exchange->rookLines = rookAttacks(exchange->target, exchange->occupancy);
        exchange->rookLinesValid = true;
    }
    return exchange->rookLines;
}

uint64_t bishopLinesOf(ExchangeTarget* exchange) {
    if (!exchange->bishopLinesValid) {
        exchange->bishopLines = bishopAttacks(exchange->target, exchange->occupancy);
        exchange->bishopLinesValid = true;
    }
    return exchange->bishopLines;
}

// Takes the man on the square out of the exchange; the line kind through it must be looked up
// again, a knight opens no line.
void removeMan(ExchangeTarget* exchange, int from) {
    exchange->occupancy &= squareClearMask[from];
    if (fileDistance[exchange->target][from] == rankDistance[exchange->target][from])
        exchange->bishopLinesValid = false;
    else if (fileDistance[exchange->target][from] == 0 || rankDistance[exchange->target][from] == 0)
        exchange->rookLinesValid = false;
}

// The least valuable man of the colour that still attacks the target, the one nearest h8 among
// equals, as its square; its piece code in *piece. noSquare when there is none.
int leastValuableAttacker(ExchangeTarget* exchange, int colour, int* piece) {
    const uint64_t* pieces = exchange->pieces;
    const int target = exchange->target;
    const uint64_t occupancy = exchange->occupancy;
    uint64_t set = pieceAttacks[whitePawn + 1 - colour][target] & pieces[whitePawn + colour] & occupancy;
    if (set != 0) {
        *piece = whitePawn + colour;
        return popHighestSquare(&set);
    }
    set = pieceAttacks[whiteKnight][target] & pieces[whiteKnight + colour] & occupancy;
    if (set != 0) {
        *piece = whiteKnight + colour;
        return popHighestSquare(&set);
    }
    // A slider off the target's empty-board lines cannot attack it: the magic look-up is made
    // only when one stands on them.
    const uint64_t bishops = pieceAttacks[whiteBishop][target] & pieces[whiteBishop + colour] & occupancy;
    if (bishops != 0 && (set = bishops & bishopLinesOf(exchange)) != 0) {
        *piece = whiteBishop + colour;
        return popHighestSquare(&set);
    }
    const uint64_t rooks = pieceAttacks[whiteRook][target] & pieces[whiteRook + colour] & occupancy;
    if (rooks != 0 && (set = rooks & rookLinesOf(exchange)) != 0) {
        *piece = whiteRook + colour;
        return popHighestSquare(&set);
    }
    const uint64_t queens = pieceAttacks[whiteQueen][target] & pieces[whiteQueen + colour] & occupancy;
    if (queens != 0) {
        set = 0;
        if (queens & pieceAttacks[whiteRook][target]) set |= queens & rookLinesOf(exchange);
        if (queens & pieceAttacks[whiteBishop][target]) set |= queens & bishopLinesOf(exchange);
        if (set != 0) {
            *piece = whiteQueen + colour;
            return popHighestSquare(&set);
        }
    }
    set = pieceAttacks[whiteKing][target] & pieces[whiteKing + colour] & occupancy;
    if (set != 0) {
        *piece = whiteKing + colour;
        return popHighestSquare(&set);
    }
    return noSquare;
}

} // namespace

bool isExchangeNotLosing(const BoardPosition* position, uint32_t move) {
    const int from = moveFrom(move);
    const int to = moveTo(move);
    const int victim = position->board[to];
    if ((victim & ~1) == whiteKing) return true;
    int standing = position->board[from];
    int colour = standing & 1;
    ExchangeTarget exchange = {position->pieceBitboards, to, position->allPieces, 0, 0, false, false};
    removeMan(&exchange, from);
    int gain = pieceValue[victim];
    if (to == position->enPassantSquare && (standing & ~1) == whitePawn) {
        const int captured = (from & ~7) | (to & 7);
        removeMan(&exchange, captured);
        gain += pieceValue[position->board[captured]];
    }
    if (movePromotion(move) != 0) {
        gain += pieceValue[movePromotion(move) | colour] - pieceValue[whitePawn | colour];
        standing = movePromotion(move) | colour;
    }
    colour ^= 1;

    // Each step asks whether what the side about to capture makes of its capture and all that
    // follows is at most a threshold, which is never below 0. That value is the gain less the
    // other side's value for its answer, but at least 0 as the side may stop, and at most the
    // gain as no value is below 0 (the piece values are positive). So with a gain above the
    // threshold it is at most the threshold when the answer's value is at least
    // gain - threshold: the negated question for the other side, with a threshold not below 0.
    int threshold = gain;
    bool negated = false;
    for (;;) {
        int capturer;
        const int capturerSquare = leastValuableAttacker(&exchange, colour, &capturer);
        // No answer to the last capture, which keeps its gain: the move's own gain is never
        // below 0, and a later one is above the threshold its step asked about.
        if (capturerSquare == noSquare) return !negated;
        // Taking the king ends the exchange with the king's value.
        if ((standing & ~1) == whiteKing) return (pieceValue[standing] <= threshold) != negated;
        gain = pieceValue[standing];
        standing = capturer;
        if ((capturer & ~1) == whitePawn && (to >> 3) == (colour == white ? 7 : 0)) {
            standing = whiteQueen | colour;
            gain += pieceValue[standing] - pieceValue[capturer];
        }
        if (gain <= threshold) return !negated; // whatever follows, the value is at most the gain
        removeMan(&exchange, capturerSquare);
        colour ^= 1;
        threshold = gain - threshold - 1;
        negated = !negated;
    }
}
