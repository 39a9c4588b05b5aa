// Construction of the evaluation's tables at start-up: square sets by geometry, the piece-square
// table from the piece-value options and fixed vectors, the piece-against-piece bonuses, the corner
// tables, and last the material table.

#include "evaluation/evaluationtables.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "base/engineoptions.h"
#include "board/position.h"
#include "evaluation/materialtable.h"

// Derives the evaluation's lookup arrays from the board module's masks, attack sets and distances,
// so those must be filled before initEvaluationTables runs. Much of the work is done for White and
// carried over to Black, by flipping the rank with s ^ 56 or by swapping the colour bit of the
// piece code. The arrays are plain globals without locking: kingsafety.cpp reads several of them
// directly while scoring. Later changes to the piece-value options go through
// rebuildPieceValueTables, which leaves the geometry untouched.
int32_t centreWeight[64];
// Parts of 256, so a sum of attack weights counts fully only from ten attackers on. A sum of 80
// gives 80 * 32 / 256 = 10 with one attacker and 80 * 200 / 256 = 62 with three. King safety caps
// the index at 16 before reading.
const int32_t kingAttackWeight[17] = {0,   32,  144, 200, 228, 242, 249, 253, 254,
                                      255, 256, 256, 256, 256, 256, 256, 256};
const int32_t enemyHalfWeight[17] = {0, 2, 5, 8, 11, 14, 17, 20, 20, 20, 20, 20, 20, 20, 20, 20, 0};
// Index 7 is also what stormDistance returns for a file without an enemy pawn, so that entry must
// stay 0. Against a white king, a black pawn on the third rank (index 2) costs 30 and one on the
// fifth (index 4) costs 10.
const int32_t stormPenalty[8] = {0, 0, 30, 20, 10, 0, 0, 0};
const int32_t passerRankWeight[8] = {0, 0, 0, 26, 77, 154, 256, 0};
const int32_t rookPawnFileWeight[8] = {12, 8, 5, 3, 3, 5, 8, 12};
// A negative opening half borrows from the endgame half: packScore(-6, -6) is -393222, whose upper
// 16 bits read -7. Code that unpacks a score must sign-extend the low half and correct the upper
// one for the borrow.
const int32_t bishopPawnBlockPenalty[3] = {packScore(0, 0), packScore(-6, -6), packScore(-16, -16)};
int32_t pieceXrayBonus[16][16];
int32_t pieceAttackBonus[16][16];

// This array and the four below start out zeroed as globals, and buildSquareSets only ORs bits
// into them. A second run is harmless, but a changed rule would need them cleared first.
uint64_t passedPawnSquare[2][64];
uint64_t fileInFront[2][64];
uint64_t adjacentFilesInFront[2][64];
uint64_t adjacentFilesBehind[2][64];
uint64_t threeFilesInFront[2][64];
uint64_t kingRankNeighbours[64];
uint64_t adjacentFileSquares[64];
uint64_t backRankInnerSquares[64];
KingZonePawnReach kingZonePawnReach[64];
int32_t cornerDistanceDark[64];
int32_t cornerDistanceLight[64];
int32_t cornerDistanceAny[64];

uint64_t centreFiles;
uint64_t whiteHalf;
uint64_t blackHalf;
uint64_t whiteCornerTrapSquares;
uint64_t blackCornerTrapSquares;
uint64_t whiteCentreBlockSquares;
uint64_t blackCentreBlockSquares;
uint64_t advancedPawnZone[2];
uint64_t wingFiles;
uint64_t pawnFilesAC;
uint64_t pawnFilesFH;
uint64_t pawnFilesAB;
uint64_t pawnFilesGH;

namespace {

// Squares count from a1 = 0 along the rank to h8 = 63, so 36 is file 4, rank 4: e5.
int fileOf(int square) {
    return square & 7;
}
int rankOf(int square) {
    return square >> 3;
}

// The fixed centre board, rank 8 first.
const int32_t centreBoard[64] = {
    0, 0, 0, 0, 0, 0, 0, 0, //
    1, 1, 2, 2, 2, 2, 1, 1, //
    1, 2, 3, 3, 3, 3, 2, 1, //
    1, 2, 3, 5, 5, 3, 2, 1, //
    1, 2, 3, 5, 5, 3, 2, 1, //
    1, 2, 3, 3, 3, 3, 2, 1, //
    1, 1, 2, 2, 2, 2, 1, 1, //
    0, 0, 0, 0, 0, 0, 0, 0, //
};

// Square bonuses of the piece-square table, by file or rank index 0..7.
const int32_t pawnFileBonus[8] = {-3, -1, 0, 1, 1, 0, -1, -3}; // also bishops, queen endgame, king endgame
// Applied to the file and to the rank alike; knightRankBonus is then added in the opening only.
const int32_t knightLineBonus[8] = {-4, -2, 0, 1, 1, 0, -2, -4};
const int32_t knightRankBonus[8] = {-2, -1, 0, 1, 2, 3, 2, 1};
const int32_t rookFileBonus[8] = {-2, -1, 0, 1, 1, 0, -1, -2};
const int32_t queenFileBonus[8] = {-2, -1, 0, 0, 0, 0, -1, -2};
const int32_t queenRankBonus[8] = {-1, 0, 0, 0, 0, 0, 0, -1};
const int32_t kingFileBonus[8] = {3, 4, 2, 0, 0, 2, 4, 3};
// Falls with every rank after the first, which keeps the king at home in the opening; the endgame
// value uses the centring pawnFileBonus instead.
const int32_t kingRankBonus[8] = {1, 0, -2, -3, -4, -5, -6, -7};

uint64_t setOf(std::initializer_list<int> squares) {
    uint64_t set = 0;
    for (int square : squares) set |= squareMask[square];
    return set;
}

// Tests every target square t against every origin s. The white and black versions differ only in
// the direction of the rank comparison.
void buildSquareSets() {
    for (int s = 0; s < 64; s++) {
        int file = fileOf(s), rank = rankOf(s);
        // The edge tests keep the index inside fileMask: the a-file has only its right neighbour,
        // the h-file only its left.
        uint64_t neighbourFiles = (file > 0 ? fileMask[file - 1] : 0) | (file < 7 ? fileMask[file + 1] : 0);
        adjacentFileSquares[s] = neighbourFiles;
        kingRankNeighbours[s] = pieceAttacks[whiteKing][s] & rankMask[rank];
        backRankInnerSquares[s] = 0;
        for (int t = 0; t < 64; t++) {
            int tFile = fileOf(t), tRank = rankOf(t);
            uint64_t bit = squareMask[t];
            bool neighbour = (neighbourFiles & bit) != 0, sameFile = tFile == file;
            // The pawn needs 7 - rank steps to promote, and a king within that distance, level
            // with the pawn or ahead of it, is in the square. For a pawn on e5 that is distance 3
            // or less on ranks 5 to 8.
            if (tRank >= rank && squareDistance[s][t] <= 7 - rank) passedPawnSquare[white][s] |= bit;
            if (tRank <= rank && squareDistance[s][t] <= rank) passedPawnSquare[black][s] |= bit;
            if (sameFile && tRank > rank) fileInFront[white][s] |= bit;
            if (sameFile && tRank < rank) fileInFront[black][s] |= bit;
            if (neighbour && tRank > rank) adjacentFilesInFront[white][s] |= bit;
            if (neighbour && tRank < rank) adjacentFilesInFront[black][s] |= bit;
            // Includes the square's own rank, so this set and adjacentFilesInFront split the
            // neighbouring files without overlap.
            if (neighbour && tRank <= rank) adjacentFilesBehind[white][s] |= bit;
            if (neighbour && tRank >= rank) adjacentFilesBehind[black][s] |= bit;
            if ((neighbour || sameFile) && tRank >= rank) threeFilesInFront[white][s] |= bit;
            if ((neighbour || sameFile) && tRank <= rank) threeFilesInFront[black][s] |= bit;
            // Holds on every rank, not just the first. A king on h1 gets f1 and g1, one on g1 gets
            // f1, and one on the c- to f-files gets nothing.
            if (tRank == rank &&
                ((file < 3 && tFile > file && tFile < 3) || (file > 4 && tFile > 4 && tFile < file)))
                backRankInnerSquares[s] |= bit;
        }
    }
}

// The constants keep each table from going below zero. No square is more than 7 taxicab steps from
// the nearer of two opposite corners, hence 21 = 3 * 7, and none more than 6 from the nearest of
// all four.
void buildCornerTables() {
    const int centre[4] = {27, 28, 35, 36};
    for (int s = 0; s < 64; s++) {
        int c = 8;
        for (int t : centre) c = std::min(c, static_cast<int>(squareDistance[s][t]));
        int toA1 = taxicabDistance[s][0], toH8 = taxicabDistance[s][63];
        int toA8 = taxicabDistance[s][56], toH1 = taxicabDistance[s][7];
        // On a1 the centre is 3 away and the corner 0, giving 3 - 0 + 21 = 24; on d5 it is 0 - 3 *
        // 7 + 21 = 0. The corner term dominates and the centre distance separates squares equally
        // far from the corner.
        cornerDistanceDark[s] = c - 3 * std::min(toA1, toH8) + 21;
        cornerDistanceLight[s] = c - 3 * std::min(toA8, toH1) + 21;
        cornerDistanceAny[s] = c - std::min(std::min(toA1, toH8), std::min(toA8, toH1)) + 6;
    }
}

// Must run after buildSquareSets, because advancedPawnZone is assembled from fileInFront.
void buildFixedSets() {
    centreFiles = fileMask[3] | fileMask[4];
    whiteHalf = rankMask[0] | rankMask[1] | rankMask[2] | rankMask[3];
    blackHalf = ~whiteHalf;
    whiteCornerTrapSquares = setOf({0, 1, 2, 8, 9, 5, 6, 7, 14, 15});
    blackCornerTrapSquares = mirrorBitboard(whiteCornerTrapSquares);
    whiteCentreBlockSquares = setOf({18, 19, 20, 21, 26, 27, 28, 29});
    blackCentreBlockSquares = mirrorBitboard(whiteCentreBlockSquares);
    advancedPawnZone[white] = 0;
    // fileInFront excludes its own square, so the zone begins one rank beyond each listed one:
    // from a4, c4 to f4 and h4, but only from b6 and g6.
    for (int s : {16, 33, 18, 19, 20, 21, 38, 23}) advancedPawnZone[white] |= fileInFront[white][s];
    advancedPawnZone[black] = mirrorBitboard(advancedPawnZone[white]);
    wingFiles = fileMask[0] | fileMask[1] | fileMask[6] | fileMask[7];
    pawnFilesAC = setOf({0, 2});
    pawnFilesFH = setOf({5, 7});
    pawnFilesAB = setOf({0, 1});
    pawnFilesGH = setOf({6, 7});
}

// One listed pair of piece codes with its bonus, unpacked; buildPieceTable packs it into the
// table.
struct PieceBonus {
    int row;
    int column;
    int32_t opening;
    int32_t endgame;
};

// The White rows; the Black rows are the same with the colours of the columns swapped.
const PieceBonus xrayBonuses[] = {
    {whiteRook, whiteKing, 3, 5},     {whiteRook, whiteKnight, 3, 5},   {whiteRook, blackKnight, 2, 5},
    {whiteRook, whiteBishop, 3, 5},   {whiteRook, blackBishop, 2, 5},   {whiteRook, blackPawn, 2, 5},
    {whiteRook, blackQueen, 10, 20},  {whiteBishop, whiteKing, 3, 5},   {whiteBishop, whiteRook, 3, 5},
    {whiteBishop, blackRook, 15, 25}, {whiteBishop, whiteKnight, 3, 5}, {whiteBishop, blackKnight, 2, 5},
    {whiteBishop, whitePawn, 3, 5},   {whiteBishop, blackPawn, 2, 5},   {whiteBishop, blackQueen, 10, 20},
    {whiteQueen, whiteKing, 2, 4},    {whiteQueen, whiteRook, 2, 4},    {whiteQueen, blackRook, 2, 5},
    {whiteQueen, whiteKnight, 2, 4},  {whiteQueen, blackKnight, 2, 5},  {whiteQueen, whiteBishop, 2, 4},
    {whiteQueen, blackBishop, 2, 5},  {whiteQueen, whitePawn, 1, 2},
};

// Pairs not listed, such as rook against rook, stay 0. The pawn rows are the only negative ones.
const PieceBonus attackBonuses[] = {
    {whiteRook, blackKnight, 4, 5},   {whiteRook, blackBishop, 4, 5},   {whiteRook, blackPawn, 2, 3},
    {whiteRook, blackQueen, 8, 10},   {whiteKnight, blackRook, 8, 10},  {whiteKnight, blackBishop, 4, 5},
    {whiteKnight, blackPawn, 3, 4},   {whiteKnight, blackQueen, 8, 10}, {whiteBishop, blackRook, 8, 10},
    {whiteBishop, blackKnight, 5, 5}, {whiteBishop, blackPawn, 3, 4},   {whiteBishop, blackQueen, 8, 10},
    {whitePawn, blackRook, -8, -10},  {whitePawn, blackKnight, -5, -7}, {whitePawn, blackBishop, -5, -7},
    {whitePawn, blackQueen, -8, -10}, {whiteQueen, blackRook, 2, 2},    {whiteQueen, blackKnight, 2, 2},
    {whiteQueen, blackBishop, 2, 2},  {whiteQueen, blackPawn, 1, 1},
};

// The array length is deduced from the argument, so a bonus list can grow without any other edit.
template <size_t n> void buildPieceTable(int32_t table[16][16], const PieceBonus (&bonuses)[n]) {
    for (int row = 0; row < 16; row++)
        for (int column = 0; column < 16; column++) table[row][column] = 0;
    for (const PieceBonus& bonus : bonuses)
        table[bonus.row][bonus.column] = packScore(bonus.opening, bonus.endgame);
    // White codes are even and the matching Black code is one higher. White rook against black
    // queen (10, 20) thus becomes black rook against white queen. Odd rows are overwritten here,
    // so a bonus listed under a Black row would be lost.
    for (int row = 0; row < 16; row += 2)
        for (int column = 0; column < 16; column += 2) {
            table[row + 1][column + 1] = table[row][column];
            table[row + 1][column] = table[row][column + 1];
        }
}

bool isOnLongDiagonal(int square) {
    return fileOf(square) == rankOf(square) || fileOf(square) + rankOf(square) == 7;
}

} // namespace

// The arrays must not be the same: in place, the lower ranks would be overwritten before the upper
// ones read them.
void mirrorSquareTable(const int32_t source[64], int32_t target[64]) {
    for (int s = 0; s < 64; s++) target[s] = source[s ^ 56];
}

// XOR with 56 flips the three rank bits and keeps the file, so b1 (1) goes to b8 (57).
uint64_t mirrorBitboard(uint64_t set) {
    uint64_t mirrored = 0;
    for (int s = 0; s < 64; s++)
        if (set & squareMask[s]) mirrored |= squareMask[s ^ 56];
    return mirrored;
}

// White rows are completed first, adjustments included, and then copied to Black. Codes without a
// piece keep zero entries.
void buildPieceSquareTables() {
    for (int piece = 0; piece < 16; piece++)
        for (int s = 0; s < 64; s++) pieceSquareTable[piece][s] = {0, 0};
    for (int s = 0; s < 64; s++) {
        int f = fileOf(s), r = rankOf(s);
        int knightCentre = 5 * (knightLineBonus[f] + knightLineBonus[r]);
        int bishopCentre = pawnFileBonus[f] + pawnFileBonus[r];
        pieceSquareTable[whitePawn][s] = {valuePawnOpening + 5 * pawnFileBonus[f], valuePawnEndgame};
        pieceSquareTable[whiteKnight][s] = {valueKnightOpening + knightCentre + 5 * knightRankBonus[r],
                                            valueKnightEndgame + knightCentre};
        pieceSquareTable[whiteBishop][s] = {valueBishopOpening + 2 * bishopCentre,
                                            valueBishopEndgame + 3 * bishopCentre};
        pieceSquareTable[whiteRook][s] = {valueRookOpening + 3 * rookFileBonus[f], valueRookEndgame};
        pieceSquareTable[whiteQueen][s] = {valueQueenOpening + queenFileBonus[f] + queenRankBonus[r],
                                           valueQueenEndgame + 4 * (pawnFileBonus[f] + pawnFileBonus[r])};
        // The king carries no material value, only placement: g1 gives 10 * (4 + 1) = 50 in the
        // opening and 12 * (-1 - 3) = -48 in the endgame.
        pieceSquareTable[whiteKing][s] = {10 * (kingFileBonus[f] + kingRankBonus[r]),
                                          12 * (pawnFileBonus[f] + pawnFileBonus[r])};
    }
    // Centre pawns, knights in the far corners, bishops at home and on the long diagonals, a queen
    // that has not left the first rank.
    for (int s : {19, 20, 35, 36}) pieceSquareTable[whitePawn][s].opening += 10;
    for (int s : {27, 28}) pieceSquareTable[whitePawn][s].opening += 20;
    for (int s : {56, 63}) pieceSquareTable[whiteKnight][s].opening -= 100;
    for (int s = 0; s < 64; s++) {
        PieceSquareValue& bishop = pieceSquareTable[whiteBishop][s];
        // The branches exclude each other, so a1 and h1 take the -6 and not the +4 for the long
        // diagonal.
        if (s >= 1 && s <= 6)
            bishop.opening -= 10;
        else if (s == 0 || s == 7)
            bishop.opening -= 6;
        else if (isOnLongDiagonal(s))
            bishop.opening += 4;
        if (rankOf(s) == 0) pieceSquareTable[whiteQueen][s].opening -= 5;
    }
    // Must come last, or Black would miss the adjustments above. Values are copied with their
    // sign, so Black's entries are seen from Black's own side.
    for (int piece = whiteKing; piece <= whiteQueen; piece += 2)
        for (int s = 0; s < 64; s++) pieceSquareTable[piece + 1][s] = pieceSquareTable[piece][s ^ 56];
}

void rebuildPieceValueTables() {
    buildPieceValues();
    buildPieceSquareTables();
}

// Works backwards from the pawn: each square is kept if a pawn there would hit a neighbour of the
// king. For a king on g1, a black pawn on e3 counts because it hits f2, while one on d3 hits only
// c2 and e2.
void buildKingZonePawnReach() {
    for (int k = 0; k < 64; k++) {
        uint64_t zone = pieceAttacks[whiteKing][k];
        kingZonePawnReach[k] = {0, 0};
        for (int t = 0; t < 64; t++) {
            if (pieceAttacks[whitePawn][t] & zone) kingZonePawnReach[k].whitePawns |= squareMask[t];
            if (pieceAttacks[blackPawn][t] & zone) kingZonePawnReach[k].blackPawns |= squareMask[t];
        }
    }
}

int initEvaluationTables() {
    buildSquareSets();
    buildCornerTables();
    buildPieceSquareTables();
    buildKingZonePawnReach();
    buildFixedSets();
    buildPieceTable(pieceXrayBonus, xrayBonuses);
    buildPieceTable(pieceAttackBonus, attackBonuses);
    fillMaterialTable(0, 0, 0);
    // centreBoard is written with rank 8 first and the mirror brings it to a1 = 0 order. Its
    // present values are the same either way up, so the flip matters only once they are made
    // uneven.
    mirrorSquareTable(centreBoard, centreWeight);
    return 0;
}
