// The position record: a mailbox of piece codes with the side to move, castling rights,
// en-passant square and clocks, plus the derived state (bitboards, counts, material signature,
// phase, piece-square sums, Zobrist keys) that make and unmake keep up to date.
#pragma once

#include <cstdint>

#include "board/bitboard.h"

constexpr int white = 0;
constexpr int black = 1;

// Piece code = type * 2 + colour; 0 is an empty square.
constexpr int whiteKing = 4;
constexpr int blackKing = 5;
constexpr int whiteRook = 6;
constexpr int blackRook = 7;
constexpr int whiteKnight = 8;
constexpr int blackKnight = 9;
constexpr int whiteBishop = 10;
constexpr int blackBishop = 11;
constexpr int whitePawn = 12;
constexpr int blackPawn = 13;
constexpr int whiteQueen = 14;
constexpr int blackQueen = 15;

constexpr int whiteShortCastling = 1;
constexpr int whiteLongCastling = 2;
constexpr int blackShortCastling = 4;
constexpr int blackLongCastling = 8;

// One entry of the piece-square table: piece value plus square bonus, per game stage.
struct PieceSquareValue {
    int32_t opening;
    int32_t endgame;
};

struct BoardPosition {
    int32_t board[64]; // piece code per square
    int32_t activeColor;
    uint8_t castlingRights;
    int32_t enPassantSquare; // square passed by the last double push, or noSquare
    int32_t moveNumber;      // full-move number; making moves never changes it
    int32_t halfMoveClock;   // plies since the last capture, pawn move or castling
    uint64_t allPieces;
    uint64_t colorPieces[2];
    uint64_t pieceBitboards[16]; // by piece code; entries 0-3 stay 0
    int32_t kingSquare[2];
    int32_t pieceCount[2]; // king and pawns included
    int32_t pawnCount[2];
    uint32_t materialSignature; // a 4-bit counter per non-pawn, non-king piece code
    int32_t phaseWeightSum;
    int32_t phase; // 0 with all pieces .. 256 with kings and pawns only
    int32_t openingSum[2];
    int32_t endgameSum[2];
    uint64_t hashKey;
    uint64_t pawnKey;
};

// Largest phase weight of one colour: 16 men at most, so 15 queens of weight 4.
constexpr int maximumPhaseWeightSum = 2 * 15 * 4;

// Filled by the evaluation tables at start-up; all zero until then.
extern PieceSquareValue pieceSquareTable[16][64];

extern uint8_t castlingMask[64];     // castling bits kept when a move leaves or enters the square
extern int32_t castlingRookFrom[64]; // by the king's castling target: the rook's start square
extern int32_t pieceValue[16];
extern int32_t signatureShift[16]; // 32 for kings and pawns (no counter)
extern int32_t signatureIncrement[16];
extern int32_t phaseWeightOfPiece[16];
extern int32_t phaseByWeight[maximumPhaseWeightSum + 1];
extern int32_t materialCode[65536];  // by one side's 16-bit signature half
extern uint64_t zobristKeys[16][64]; // row 0: castling keys 0..15 and en-passant keys

// Builds the tables above from the piece-value options; returns 0.
int initPositionTables();
// pieceValue from the piece-value options: the larger of each piece's two values (the
// exchange and capture-ordering value); kings 30000, pawns 90.
void buildPieceValues();

// Rebuilds every derived field from board, activeColor, castlingRights and enPassantSquare,
// dropping castling rights and an en-passant square that the board contradicts.
void derivePositionState(BoardPosition* position);
uint64_t computeHashKey(const BoardPosition* position);
uint64_t computePawnKey(const BoardPosition* position);
int computePhase(const BoardPosition* position);
// knights + bishops + 2 * rooks + 4 * queens of the colour
int phaseWeight(const BoardPosition* position, int colour);

// The pieces of the colour that attack the square, with the given occupancy.
inline uint64_t attackersOf(const BoardPosition* position, int square, int colour, uint64_t occupancy) {
    const uint64_t* pieces = position->pieceBitboards;
    uint64_t rooksAndQueens = pieces[whiteRook + colour] | pieces[whiteQueen + colour];
    uint64_t bishopsAndQueens = pieces[whiteBishop + colour] | pieces[whiteQueen + colour];
    return (kingAttacks(square) & pieces[whiteKing + colour]) |
           (rookAttacks(square, occupancy) & rooksAndQueens) |
           (bishopAttacks(square, occupancy) & bishopsAndQueens) |
           (knightAttacks(square) & pieces[whiteKnight + colour]) |
           (pieceAttacks[12 + (1 - colour)][square] & pieces[whitePawn + colour]);
}

// Whether the colour attacks the square with the given occupancy.
inline bool isSquareAttacked(const BoardPosition* position, int square, int colour, uint64_t occupancy) {
    const uint64_t* pieces = position->pieceBitboards;
    if (pieceAttacks[12 + (1 - colour)][square] & pieces[whitePawn + colour]) return true;
    if (knightAttacks(square) & pieces[whiteKnight + colour]) return true;
    if (kingAttacks(square) & pieces[whiteKing + colour]) return true;
    // A slider off the square's empty-board lines cannot attack it: testing that first saves
    // most magic look-ups, which miss the cache more often than the small tables.
    const uint64_t rooksAndQueens = pieces[whiteRook + colour] | pieces[whiteQueen + colour];
    if ((pieceAttacks[whiteRook][square] & rooksAndQueens) &&
        (rookAttacks(square, occupancy) & rooksAndQueens))
        return true;
    const uint64_t bishopsAndQueens = pieces[whiteBishop + colour] | pieces[whiteQueen + colour];
    return (pieceAttacks[whiteBishop][square] & bishopsAndQueens) &&
           (bishopAttacks(square, occupancy) & bishopsAndQueens);
}

// The king of the side to move is not attacked.
inline bool isNotInCheck(const BoardPosition* position) {
    int colour = position->activeColor;
    return !isSquareAttacked(position, position->kingSquare[colour], 1 - colour, position->allPieces);
}

// The king of the side that just moved is not attacked by the side to move.
inline bool isLastMoveLegal(const BoardPosition* position) {
    int colour = position->activeColor;
    return !isSquareAttacked(position, position->kingSquare[1 - colour], colour, position->allPieces);
}

// Number of pieces of a queen, rook, knight or bishop code; 0 for kings and pawns.
inline int countPieces(const BoardPosition* position, int pieceCode) {
    return static_cast<int>(
        (static_cast<uint64_t>(position->materialSignature) >> signatureShift[pieceCode]) & 15);
}

// Pieces of the colour other than pawns, the king included.
inline int nonPawnCount(const BoardPosition* position, int colour) {
    return position->pieceCount[colour] - position->pawnCount[colour];
}
