// Make and unmake on a search context with incremental updates of every derived field of the
// position, the legality and check tests, and the pseudo-legality test of stored moves.
// makeMove and unmakeMove are the innermost operations of the search, so they live here inline.
#pragma once

#include <cstdint>

#include "board/context.h"
#include "board/move.h"

// Copies the fields that unmakeMove restores wholesale into the current ply's record; must run
// right before makeMove at the same ply.
inline void savePlyState(SearchContext* context) {
    const BoardPosition* position = &context->position;
    PlyRecord* record = &context->plies[context->ply];
    record->enPassantBefore = position->enPassantSquare;
    record->kingSquareBefore = position->kingSquare[position->activeColor];
    record->castlingBefore = position->castlingRights;
    record->halfMoveClockBefore = position->halfMoveClock;
    record->occupancyBefore[0] = position->allPieces;
    record->occupancyBefore[1] = position->colorPieces[white];
    record->occupancyBefore[2] = position->colorPieces[black];
    record->pawnKeyBefore = position->pawnKey;
    record->openingSumBefore[0] = position->openingSum[0];
    record->openingSumBefore[1] = position->openingSum[1];
    record->endgameSumBefore[0] = position->endgameSum[0];
    record->endgameSumBefore[1] = position->endgameSum[1];
}

// Makes a pseudo-legal move (or the null move) of the side to move at the current ply and
// advances the ply. Returns 1 for a castling whose king start square or passed square is
// attacked (the caller unmakes and discards it), else 0. The mover's king may be left in check.
inline int makeMove(SearchContext* context, uint32_t move) {
    BoardPosition* position = &context->position;
    PlyRecord* record = &context->plies[context->ply];
    const int side = position->activeColor;
    const int other = 1 - side;
    const int from = moveFrom(move);
    const int to = moveTo(move);

    context->keyHistory[gameHistorySize + context->ply] = position->hashKey;
    context->ply++;
    record->hashKeyBefore = position->hashKey;
    record->move = move;

    uint64_t hashKey = ~position->hashKey;
    if (position->enPassantSquare != noSquare) hashKey ^= zobristKeys[0][position->enPassantSquare];
    position->enPassantSquare = noSquare;
    position->activeColor = other;
    if (from == to) {
        position->hashKey = hashKey;
        return 0;
    }

    const int mover = position->board[from];
    const int victim = position->board[to];
    const uint64_t fromTo = squareMask[from] | squareMask[to];
    record->captured = victim;
    position->colorPieces[side] ^= fromTo;
    position->pieceBitboards[mover] &= squareClearMask[from];
    hashKey ^= zobristKeys[mover][from] ^ zobristKeys[mover][to];

    const int castlingBefore = record->castlingBefore;
    const int castlingAfter = castlingBefore & castlingMask[from] & castlingMask[to];
    if (castlingAfter != castlingBefore) {
        hashKey ^= zobristKeys[0][castlingBefore] ^ zobristKeys[0][castlingAfter];
        position->castlingRights = static_cast<uint8_t>(castlingAfter);
    }

    position->halfMoveClock++;
    position->board[to] = mover;
    position->board[from] = 0;
    position->openingSum[side] += pieceSquareTable[mover][to].opening - pieceSquareTable[mover][from].opening;
    position->endgameSum[side] += pieceSquareTable[mover][to].endgame - pieceSquareTable[mover][from].endgame;

    if (victim != 0) {
        position->halfMoveClock = 0;
        position->colorPieces[other] &= squareClearMask[to];
        position->pieceBitboards[victim] &= squareClearMask[to];
        position->pieceCount[other]--;
        if ((victim & ~1) == whitePawn) {
            position->pawnCount[other]--;
            position->pawnKey ^= zobristKeys[victim][to];
        } else {
            position->materialSignature -= static_cast<uint32_t>(signatureIncrement[victim]);
        }
        hashKey ^= zobristKeys[victim][to];
        position->openingSum[other] -= pieceSquareTable[victim][to].opening;
        position->endgameSum[other] -= pieceSquareTable[victim][to].endgame;
        position->phaseWeightSum -= phaseWeightOfPiece[victim];
        position->phase = phaseByWeight[position->phaseWeightSum];
    }

    int result = 0;
    if ((mover & ~1) == whitePawn) {
        position->halfMoveClock = 0;
        position->pawnKey ^= zobristKeys[mover][from] ^ zobristKeys[mover][to];
        if (squareDistance[from][to] == 2) {
            const int passed = (from + to) / 2;
            position->enPassantSquare = passed;
            hashKey ^= zobristKeys[0][passed];
        } else if (to == record->enPassantBefore) {
            const int capturedSquare = (from & ~7) | (to & 7);
            const int capturedPawn = position->board[capturedSquare];
            position->colorPieces[other] &= squareClearMask[capturedSquare];
            position->pieceBitboards[capturedPawn] &= squareClearMask[capturedSquare];
            position->board[capturedSquare] = 0;
            hashKey ^= zobristKeys[capturedPawn][capturedSquare];
            position->pawnKey ^= zobristKeys[capturedPawn][capturedSquare];
            position->openingSum[other] -= pieceSquareTable[capturedPawn][capturedSquare].opening;
            position->endgameSum[other] -= pieceSquareTable[capturedPawn][capturedSquare].endgame;
            position->pieceCount[other]--;
            position->pawnCount[other]--;
            record->restoreSquare = capturedSquare;
            record->restorePiece = capturedPawn;
        } else if (movePromotion(move) != 0) {
            const int promoted = movePromotion(move) | side;
            record->restoreSquare = from;
            record->restorePiece = mover;
            position->board[to] = promoted;
            position->pawnCount[side]--;
            position->materialSignature += static_cast<uint32_t>(signatureIncrement[promoted]);
            hashKey ^= zobristKeys[mover][to] ^ zobristKeys[promoted][to];
            position->pawnKey ^= zobristKeys[mover][to];
            position->openingSum[side] +=
                pieceSquareTable[promoted][to].opening - pieceSquareTable[mover][to].opening;
            position->endgameSum[side] +=
                pieceSquareTable[promoted][to].endgame - pieceSquareTable[mover][to].endgame;
            position->phaseWeightSum += phaseWeightOfPiece[promoted];
            position->phase = phaseByWeight[position->phaseWeightSum];
        }
    } else if ((mover & ~1) == whiteKing) {
        position->kingSquare[side] = to;
        if (squareDistance[from][to] == 2) {
            const int rookFrom = castlingRookFrom[to];
            const int rookTo = (from + to) / 2;
            const int rook = position->board[rookFrom];
            record->restoreSquare = rookFrom;
            record->rookTarget = rookTo;
            record->restorePiece = rook;
            record->rookTargetPiece = position->board[rookTo];
            position->board[rookTo] = rook;
            position->board[rookFrom] = 0;
            const uint64_t rookMove = squareMask[rookFrom] | squareMask[rookTo];
            position->colorPieces[side] ^= rookMove;
            position->pieceBitboards[rook] ^= rookMove;
            hashKey ^= zobristKeys[rook][rookFrom] ^ zobristKeys[rook][rookTo];
            position->openingSum[side] +=
                pieceSquareTable[rook][rookTo].opening - pieceSquareTable[rook][rookFrom].opening;
            position->endgameSum[side] +=
                pieceSquareTable[rook][rookTo].endgame - pieceSquareTable[rook][rookFrom].endgame;
            position->halfMoveClock = 0;
            // allPieces still holds the occupancy before the move, the king on its start square.
            if (isSquareAttacked(position, from, other, position->allPieces) ||
                isSquareAttacked(position, rookTo, other, position->allPieces))
                result = 1;
        }
    }

    position->pieceBitboards[position->board[to]] |= squareMask[to];
    position->allPieces = position->colorPieces[white] | position->colorPieces[black];
    position->hashKey = hashKey;
    return result;
}

// Takes back the move recorded at ply - 1, the null move included.
inline void unmakeMove(SearchContext* context) {
    BoardPosition* position = &context->position;
    context->ply--;
    const PlyRecord* record = &context->plies[context->ply];
    const int side = 1 - position->activeColor;
    position->activeColor = side;
    position->enPassantSquare = record->enPassantBefore;
    position->hashKey = record->hashKeyBefore;
    const int from = moveFrom(record->move);
    const int to = moveTo(record->move);
    if (from == to) return;

    const int other = 1 - side;
    position->pawnKey = record->pawnKeyBefore;
    const int moved = position->board[to];
    position->pieceBitboards[moved] &= squareClearMask[to];
    position->kingSquare[side] = record->kingSquareBefore;
    position->board[from] = moved;
    position->board[to] = record->captured;
    if (movePromotion(record->move) != 0) {
        position->pawnCount[side]++;
        position->materialSignature -= static_cast<uint32_t>(signatureIncrement[moved]);
        position->phaseWeightSum -= phaseWeightOfPiece[moved];
        position->phase = phaseByWeight[position->phaseWeightSum];
        position->board[record->restoreSquare] = record->restorePiece;
    }
    const int piece = position->board[from];
    position->pieceBitboards[piece] |= squareMask[from];
    position->halfMoveClock = record->halfMoveClockBefore;
    position->castlingRights = record->castlingBefore;
    position->allPieces = record->occupancyBefore[0];
    position->colorPieces[white] = record->occupancyBefore[1];
    position->colorPieces[black] = record->occupancyBefore[2];
    position->openingSum[0] = record->openingSumBefore[0];
    position->openingSum[1] = record->openingSumBefore[1];
    position->endgameSum[0] = record->endgameSumBefore[0];
    position->endgameSum[1] = record->endgameSumBefore[1];

    const int victim = record->captured;
    if (victim != 0) {
        position->pieceBitboards[victim] |= squareMask[to];
        position->pieceCount[other]++;
        if ((victim & ~1) == whitePawn)
            position->pawnCount[other]++;
        else
            position->materialSignature += static_cast<uint32_t>(signatureIncrement[victim]);
        position->phaseWeightSum += phaseWeightOfPiece[victim];
        position->phase = phaseByWeight[position->phaseWeightSum];
    } else if ((piece & ~1) == whitePawn) {
        if (to == record->enPassantBefore) {
            position->board[record->restoreSquare] = record->restorePiece;
            position->pieceBitboards[record->restorePiece] |= squareMask[record->restoreSquare];
            position->pieceCount[other]++;
            position->pawnCount[other]++;
        }
    } else if ((piece & ~1) == whiteKing && squareDistance[from][to] == 2) {
        const int rook = record->restorePiece;
        position->board[record->restoreSquare] = rook;
        position->board[record->rookTarget] = record->rookTargetPiece;
        position->pieceBitboards[rook] ^= squareMask[record->restoreSquare] | squareMask[record->rookTarget];
    }
}

// A slider of the colour attacks the king through the square a move has just emptied, one of the
// king's lines being all that move opened: only the sliders of that line's kind beyond the
// square are looked at, with one look-up when there is one.
inline bool isLineOpenedToKing(const BoardPosition* position, int king, int from, int colour) {
    const uint64_t* pieces = position->pieceBitboards;
    const uint64_t beyond = raysBeyond[from][king];
    if (pieceAttacks[whiteRook][king] & squareMask[from]) {
        const uint64_t rooksAndQueens = (pieces[whiteRook + colour] | pieces[whiteQueen + colour]) & beyond;
        return rooksAndQueens != 0 && (rookAttacks(king, position->allPieces) & rooksAndQueens) != 0;
    }
    const uint64_t bishopsAndQueens = (pieces[whiteBishop + colour] | pieces[whiteQueen + colour]) & beyond;
    return bishopsAndQueens != 0 && (bishopAttacks(king, position->allPieces) & bishopsAndQueens) != 0;
}

// isLastMoveLegal for the move just made (at ply - 1), told whether its side stood in check
// before it. Out of check, a move that is no king move and no en passant can expose its king
// only along the line through the square it left: a from square off the king's lines needs no
// test at all, and otherwise only the enemy sliders of that line's kind are looked at.
inline bool isMadeMoveLegal(const SearchContext* context, bool wasInCheck) {
    const BoardPosition* position = &context->position;
    const PlyRecord* record = &context->plies[context->ply - 1];
    const int from = moveFrom(record->move);
    const int to = moveTo(record->move);
    const int king = position->kingSquare[1 - position->activeColor];
    if (wasInCheck || king == to || to == record->enPassantBefore) return isLastMoveLegal(position);
    if ((pieceAttacks[whiteQueen][king] & squareMask[from]) == 0) return true;
    return !isLineOpenedToKing(position, king, from, position->activeColor);
}

// !isNotInCheck after the legal move just made (at ply - 1). The king of the side to move was not
// attacked before it, so only the moved piece from its target square and a slider behind the
// vacated square can check it; en passant and castling, which empty a second square, take the
// full test.
inline bool isMadeMoveCheck(const SearchContext* context) {
    const BoardPosition* position = &context->position;
    const PlyRecord* record = &context->plies[context->ply - 1];
    const int from = moveFrom(record->move);
    const int to = moveTo(record->move);
    const int enemy = position->activeColor;
    const int side = 1 - enemy;
    const int king = position->kingSquare[enemy];
    const uint64_t kingMask = squareMask[king];
    const int type = position->board[to] & ~1;
    switch (type) {
    case whitePawn:
        if (to == record->enPassantBefore) return !isNotInCheck(position);
        if (pieceAttacks[whitePawn + side][to] & kingMask) return true;
        break;
    case whiteKnight:
        if (knightAttacks(to) & kingMask) return true;
        break;
    case whiteKing:
        if (squareDistance[from][to] == 2) return !isNotInCheck(position);
        break;
    default:
        if ((pieceAttacks[type][to] & kingMask) && (betweenMask[to][king] & position->allPieces) == 0)
            return true;
        break;
    }
    if ((pieceAttacks[whiteQueen][king] & squareMask[from]) == 0) return false;
    return isLineOpenedToKing(position, king, from, side);
}

// savePlyState followed by makeMove, with the same result.
inline int playMove(SearchContext* context, uint32_t move) {
    savePlyState(context);
    return makeMove(context, move);
}

// The move can be played in the position, own-king safety aside: the from square holds a piece
// of the side to move, the promotion field fits the move, and the piece reaches the target.
REGISTER_ARGUMENTS bool isPseudoLegal(const BoardPosition* position, uint32_t move);
// Pseudo-legal and legal: the mover's king is not left attacked, and a castling neither starts
// in check nor passes or lands on an attacked square.
bool isLegalMove(const BoardPosition* position, uint32_t move);
// The move, not yet made, checks the opponent's king.
REGISTER_ARGUMENTS bool givesCheck(uint32_t move, const BoardPosition* position);
