// The legality and check tests and the pseudo-legality test of stored moves (hash and killer
// moves, move words from the protocol and PGN files).
#include "board/makemove.h"

// Collects in reach the squares the piece on the from square can go to, by the rules of its kind,
// then asks whether the target is among them. Nothing is played, so the cost is one or two table
// look-ups.
bool isPseudoLegal(const BoardPosition* position, uint32_t move) {
    const int from = moveFrom(move);
    const int to = moveTo(move);
    const int promotion = movePromotion(move);
    const int side = position->activeColor;
    const int piece = position->board[from];
    // The low bit of a piece code is its colour. An empty square holds 0, which would pass as a
    // white piece, so it is tested first.
    if (piece == 0 || (piece & 1) != side) return false;

    const int type = piece & ~1;
    const uint64_t allPieces = position->allPieces;
    uint64_t reach;
    if (type == whitePawn) {
        // On its seventh rank a pawn must promote, and elsewhere it must not. The field carries
        // white codes for both sides, as makeMove adds the side bit itself.
        if (seventhRank[side] & squareMask[from]) {
            if (promotion != whiteQueen && promotion != whiteRook && promotion != whiteBishop &&
                promotion != whiteKnight)
                return false;
        } else if (promotion != 0) {
            return false;
        }
        uint64_t occupancy = allPieces;
        // Pawn captures need an occupied target. Marking the en passant square as occupied lets a
        // pawn on e5 take on d6 although d6 is empty.
        if (position->enPassantSquare != noSquare) occupancy |= squareMask[position->enPassantSquare];
        reach = (pieceAttacks[12 + side][from] & occupancy) | pawnPushTargets(side, from, occupancy);
    } else {
        if (promotion != 0) return false;
        switch (type) {
        case whiteKnight: reach = knightAttacks(from); break;
        case whiteBishop: reach = bishopAttacks(from, allPieces); break;
        case whiteRook: reach = rookAttacks(from, allPieces); break;
        case whiteQueen: reach = queenAttacks(from, allPieces); break;
        default:
            reach = kingAttacks(from);
            // Only the rights and the occupancy count here. Attacked squares on the king's path
            // are left to isLegalMove.
            if (position->castlingRights & castlingRightsOfColor[side])
                reach |= castlingKingTargets(side, position->castlingRights, allPieces);
            break;
        }
    }
    // Slider sets include the first blocker of either colour, so own pieces are taken out here for
    // every kind.
    reach &= ~position->colorPieces[side];
    return (reach & squareMask[to]) != 0;
}

// Tries the move on a copy, so the caller's position stays untouched. makeMove relies on a
// pseudo-legal move, hence the test before it.
bool isLegalMove(const BoardPosition* position, uint32_t move) {
    if (!isPseudoLegal(position, move)) return false;
    SearchContext context;
    context.ply = 0;
    context.position = *position;
    // The move must be played before isLastMoveLegal looks at the position. A castling from or
    // across an attacked square already fails through the result 1.
    bool legal = playMove(&context, move) == 0 && isLastMoveLegal(&context.position);
    unmakeMove(&context);
    return legal;
}

bool givesCheck(uint32_t move, const BoardPosition* position) {
    const int from = moveFrom(move);
    const int to = moveTo(move);
    const int side = position->activeColor;
    const int king = position->kingSquare[1 - side];
    const uint64_t occupancy = position->allPieces;
    const uint64_t* pieces = position->pieceBitboards;
    const uint64_t rooksAndQueens = pieces[whiteRook + side] | pieces[whiteQueen + side];
    const uint64_t bishopsAndQueens = pieces[whiteBishop + side] | pieces[whiteQueen + side];
    const uint64_t kingMask = squareMask[king];

    // Discovered check: the mover leaves a line between the king and a slider of its own.
    if ((pieceAttacks[14][king] & squareMask[from]) && (betweenMask[king][from] & occupancy) == 0 &&
        ((betweenMask[king][from] | raysBeyond[from][king]) & squareMask[to]) == 0) {
        bool straight = fileDistance[king][from] == 0 || rankDistance[king][from] == 0;
        uint64_t sliders = straight ? rookAttacks(from, occupancy) & rooksAndQueens
                                    : bishopAttacks(from, occupancy) & bishopsAndQueens;
        // The look-up from the vacated square runs in several directions; only a slider on the far
        // side from the king counts.
        if (sliders & raysBeyond[from][king]) return true;
    }

    const int piece = position->board[from];
    // The from square must be empty here: a pawn promoting from e7 to e8 checks a king on e1
    // through e7.
    const uint64_t after = (occupancy & squareClearMask[from]) | squareMask[to];
    // A slider whose target is off the king's empty-board lines needs no look-up.
    switch (piece & ~1) {
    case whiteKnight: return (knightAttacks(to) & kingMask) != 0;
    case whiteBishop:
        return hasSquare(pieceAttacks[whiteBishop][to], king) && (bishopAttacks(to, after) & kingMask);
    case whiteRook:
        return hasSquare(pieceAttacks[whiteRook][to], king) && (rookAttacks(to, after) & kingMask);
    case whiteQueen:
        return hasSquare(pieceAttacks[whiteQueen][to], king) && (queenAttacks(to, after) & kingMask);
    case whitePawn: {
        switch (movePromotion(move)) {
        case whiteKnight: return (knightAttacks(to) & kingMask) != 0;
        case whiteBishop: return (bishopAttacks(to, after) & kingMask) != 0;
        case whiteRook: return (rookAttacks(to, after) & kingMask) != 0;
        case whiteQueen: return (queenAttacks(to, after) & kingMask) != 0;
        default: break;
        }
        if (pieceAttacks[12 + side][to] & kingMask) return true;
        if (to != position->enPassantSquare || position->enPassantSquare == noSquare) return false;
        // En passant also empties the captured pawn's square; both pawns may have shielded the
        // king from the same slider, so the from square is left out of the shielding test.
        const int captured = (from & ~7) | (to & 7);
        // For e5 takes d6 the captured square is d5, the rank of from and the file of to. Off the
        // king's lines, emptying it opens nothing.
        if (!(pieceAttacks[14][king] & squareMask[captured])) return false;
        if (betweenMask[king][captured] & occupancy & squareClearMask[from]) return false;
        const uint64_t cleared = after & squareClearMask[captured];
        bool straight = fileDistance[king][captured] == 0 || rankDistance[king][captured] == 0;
        // Looking from the king with both pawns gone finds a rook on a5 against a king on h5 after
        // e5 takes d6. The capturing pawn stays in the set on its new square, where it can still
        // block.
        uint64_t sliders = straight ? rookAttacks(king, cleared) & rooksAndQueens
                                    : bishopAttacks(king, cleared) & bishopsAndQueens;
        return (sliders & raysBeyond[captured][king]) != 0;
    }
    default:
        // Kings check only by castling, through the rook on its target square.
        if (squareDistance[from][to] != 2) return false;
        {
            const int rookFrom = castlingRookFrom[to];
            const int rookTo = (from + to) / 2;
            // Castling from e1 to g1 puts the rook on f1, the midpoint. With e1 and h1 emptied, it
            // can also check along the first rank, past the king's start square.
            const uint64_t castled = (after & squareClearMask[rookFrom]) | squareMask[rookTo];
            return (rookAttacks(rookTo, castled) & kingMask) != 0;
        }
    }
}
