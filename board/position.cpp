// The position tables (castling masks, piece values, material signature and phase tables,
// Zobrist keys) and the rebuild of a position's derived state from its base fields.
#include "board/position.h"

#include "base/engineoptions.h"

// Fills the lookup tables that positions rely on, then turns a board with its side to move,
// castling rights and en-passant square into a full position record. initPositionTables has to run
// before derivePositionState, which reads the signature, phase-weight and Zobrist tables built
// there. Piece-square sums derived before the evaluation tables fill pieceSquareTable come out as
// zero. derivePositionState settles the rights and the en-passant square first, then gathers the
// men in one pass over the board, and computes the keys and the phase last from those results.
PieceSquareValue pieceSquareTable[16][64];

uint8_t castlingMask[64];
int32_t castlingRookFrom[64];
int32_t pieceValue[16];
int32_t signatureShift[16];
int32_t signatureIncrement[16];
int32_t phaseWeightOfPiece[16];
int32_t phaseByWeight[maximumPhaseWeightSum + 1];
int32_t materialCode[65536];
uint64_t zobristKeys[16][64];

namespace {

int32_t larger(int32_t a, int32_t b) {
    return a > b ? a : b;
}
int32_t smaller(int32_t a, int32_t b) {
    return a < b ? a : b;
}

// splitmix64 from a fixed seed: the same keys in every run and on both processors.
void buildZobristKeys() {
    // The state steps on for every candidate, so a rejected one is followed by a different one.
    // Another seed or loop order would give other keys.
    uint64_t state = 0x636f7276616e7469ULL;
    for (int row = 0; row < 16; row++) {
        for (int square = 0; square < 64; square++) {
            for (;;) {
                state += 0x9e3779b97f4a7c15ULL;
                uint64_t z = state;
                z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
                z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
                z ^= z >> 31;
                // A zero key would leave a hash unchanged, and two equal keys would cancel each
                // other, so both are rejected. The scan covers only the keys placed before this
                // one.
                bool fresh = z != 0;
                for (int r = 0; r <= row && fresh; r++)
                    for (int s = 0; s < (r == row ? square : 64) && fresh; s++)
                        if (zobristKeys[r][s] == z) fresh = false;
                if (fresh) {
                    zobristKeys[row][square] = z;
                    break;
                }
            }
        }
    }
}

} // namespace

void buildPieceValues() {
    // Code 0 keeps the value 0, so looking up an empty square adds nothing.
    for (int code = 0; code < 16; code++) pieceValue[code] = 0;
    pieceValue[whiteKing] = pieceValue[blackKing] = 30000;
    pieceValue[whiteQueen] = pieceValue[blackQueen] = larger(valueQueenOpening, valueQueenEndgame);
    pieceValue[whiteRook] = pieceValue[blackRook] = larger(valueRookOpening, valueRookEndgame);
    pieceValue[whiteBishop] = pieceValue[blackBishop] = larger(valueBishopOpening, valueBishopEndgame);
    pieceValue[whiteKnight] = pieceValue[blackKnight] = larger(valueKnightOpening, valueKnightEndgame);
    pieceValue[whitePawn] = pieceValue[blackPawn] = 90; // the exchange unit, not the pawn options
}

int initPositionTables() {
    for (int square = 0; square < 64; square++) {
        // 15 keeps all four rights. Masks combine by AND: a rook going from h1 to h8 gives 14 & 11
        // = 10, which leaves only the two long castlings.
        castlingMask[square] = 15;
        castlingRookFrom[square] = 0;
    }
    castlingMask[0] = 13;  // a1
    castlingMask[4] = 12;  // e1
    castlingMask[7] = 14;  // h1
    castlingMask[56] = 7;  // a8
    castlingMask[60] = 3;  // e8
    castlingMask[63] = 11; // h8
    // The other entries are 0, which is also a1, so an entry means something only for a castling
    // king's target square.
    castlingRookFrom[2] = 0;
    castlingRookFrom[6] = 7;
    castlingRookFrom[58] = 56;
    castlingRookFrom[62] = 63;

    buildPieceValues();

    // White's counters fill the low 16 bits and Black's the high 16, both in the order queen,
    // rook, knight, bishop. materialCode's index relies on that order.
    static const int32_t shifts[16] = {32, 32, 32, 32, 32, 32, 4, 20, 8, 24, 12, 28, 32, 32, 0, 16};
    for (int code = 0; code < 16; code++) {
        signatureShift[code] = shifts[code];
        // Shifting a 32-bit value by 32 is undefined, so kings and pawns get an increment of 0
        // instead.
        signatureIncrement[code] = shifts[code] < 32 ? static_cast<int32_t>(1U << shifts[code]) : 0;
        phaseWeightOfPiece[code] = 0;
    }
    phaseWeightOfPiece[whiteRook] = phaseWeightOfPiece[blackRook] = 2;
    phaseWeightOfPiece[whiteKnight] = phaseWeightOfPiece[blackKnight] = 1;
    phaseWeightOfPiece[whiteBishop] = phaseWeightOfPiece[blackBishop] = 1;
    phaseWeightOfPiece[whiteQueen] = phaseWeightOfPiece[blackQueen] = 4;
    // Rounded to nearest: sum 0 gives 256, sum 23 gives 268 / 24 = 11, and 24 or more gives 0. The
    // formula must stay equal to the one in computePhase.
    for (int sum = 0; sum <= maximumPhaseWeightSum; sum++)
        phaseByWeight[sum] = (larger(0, 24 - sum) * 256 + 12) / 24;

    buildZobristKeys();

    // Every nibble value is filled, so that no count that fits a counter reads as no pieces.
    for (int index = 0; index < 65536; index++) {
        int queens = index & 15, rooks = (index >> 4) & 15;
        int knights = (index >> 8) & 15, bishops = (index >> 12) & 15;
        // Counts are capped at one queen and three of each other piece, so each fits its own bits.
        // One queen and two each of the rest give 1 + 4 + 64 + 256 = 325.
        materialCode[index] =
            smaller(queens, 1) + 2 * smaller(rooks, 3) + 32 * smaller(knights, 3) + 128 * smaller(bishops, 3);
    }
    return 0;
}

uint64_t computeHashKey(const BoardPosition* position) {
    uint64_t key = 0;
    for (int square = 0; square < 64; square++) {
        int piece = position->board[square];
        if (piece != 0) key ^= zobristKeys[piece][square];
    }
    // Complementing commutes with XOR, so the side to move can be flipped before or after the
    // other keys are mixed in.
    if (position->activeColor == black) key = ~key;
    // No man has code 0, which frees row 0 for these keys. Castling uses entries 0 to 15 and
    // validated en-passant squares start at 16, so the two never share a key.
    key ^= zobristKeys[0][position->castlingRights & 15];
    if (position->enPassantSquare != noSquare) key ^= zobristKeys[0][position->enPassantSquare];
    return key;
}

// Side to move, rights and other pieces stay out, so positions with the same pawns share this key;
// without pawns it is 0.
uint64_t computePawnKey(const BoardPosition* position) {
    uint64_t key = 0;
    for (int square = 0; square < 64; square++) {
        int piece = position->board[square];
        if (piece == whitePawn || piece == blackPawn) key ^= zobristKeys[piece][square];
    }
    return key;
}

int phaseWeight(const BoardPosition* position, int colour) {
    // Pieces less pawns and king count each piece once; the extra terms raise rooks to 2 and
    // queens to 4. The full starting set gives 7 + 2 + 3 = 12 per side.
    return position->pieceCount[colour] + countPieces(position, whiteRook + colour) +
           3 * countPieces(position, whiteQueen + colour) - position->pawnCount[colour] - 1;
}

int computePhase(const BoardPosition* position) {
    int weight = phaseWeight(position, white) + phaseWeight(position, black);
    return (larger(0, 24 - weight) * 256 + 12) / 24;
}

void derivePositionState(BoardPosition* position) {
    // The pass below only adds and sets bits, so leftovers from an earlier use of the record must
    // go first.
    position->allPieces = 0;
    position->colorPieces[0] = position->colorPieces[1] = 0;
    for (uint64_t& pieces : position->pieceBitboards) pieces = 0;
    position->openingSum[0] = position->openingSum[1] = 0;
    position->endgameSum[0] = position->endgameSum[1] = 0;
    position->materialSignature = 0;
    position->phaseWeightSum = 0;

    const int32_t* board = position->board;
    int rights = position->castlingRights & 15;
    if (board[4] != whiteKing || board[7] != whiteRook) rights &= ~whiteShortCastling;
    if (board[4] != whiteKing || board[0] != whiteRook) rights &= ~whiteLongCastling;
    if (board[60] != blackKing || board[63] != blackRook) rights &= ~blackShortCastling;
    if (board[60] != blackKing || board[56] != blackRook) rights &= ~blackLongCastling;
    position->castlingRights = static_cast<uint8_t>(rights);

    // The square stays only when a double push can have passed it: the pawn stands beyond it,
    // and it and the pawn's start square behind it are empty. A piece on the square would make
    // a capture there an en-passant capture as well, taking two men at once.
    int passed = position->enPassantSquare;
    if (passed != noSquare) {
        // With White to move and e6 (44) passed, a black pawn must stand on e5 (36), and e6 and e7
        // (52) must be empty. The rank test comes first and keeps both neighbour indexes on the
        // board.
        bool sound = false;
        if (position->activeColor == white && passed >= 40 && passed < 48)
            sound = board[passed - 8] == blackPawn && board[passed] == 0 && board[passed + 8] == 0;
        else if (position->activeColor == black && passed >= 16 && passed < 24)
            sound = board[passed + 8] == whitePawn && board[passed] == 0 && board[passed - 8] == 0;
        if (!sound) position->enPassantSquare = noSquare;
    }

    for (int square = 0; square < 64; square++) {
        int piece = board[square];
        if (piece == 0) continue;
        int colour = piece & 1;
        position->allPieces |= squareMask[square];
        position->colorPieces[colour] |= squareMask[square];
        position->pieceBitboards[piece] |= squareMask[square];
        if ((piece & ~1) == whiteKing) position->kingSquare[colour] = square;
        position->openingSum[colour] += pieceSquareTable[piece][square].opening;
        position->endgameSum[colour] += pieceSquareTable[piece][square].endgame;
        position->materialSignature += static_cast<uint32_t>(signatureIncrement[piece]);
        position->phaseWeightSum += phaseWeightOfPiece[piece];
    }
    // These counts have to be ready before computePhase, which reads them through phaseWeight.
    for (int colour = 0; colour < 2; colour++) {
        position->pieceCount[colour] = popCount(position->colorPieces[colour]);
        position->pawnCount[colour] = popCount(position->pieceBitboards[whitePawn + colour]);
    }
    // Hashing after the rights and en-passant square are pruned gives equal keys to inputs that
    // differ only in claims the board contradicts.
    position->hashKey = computeHashKey(position);
    position->pawnKey = computePawnKey(position);
    position->phase = computePhase(position);
}
