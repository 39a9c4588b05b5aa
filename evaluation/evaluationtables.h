// The evaluation's tables: the piece-square table (material included), the square sets of the pawn,
// passed-pawn and king terms, the piece-against-piece bonuses, the centre weights, the corner tables
// of the pawnless endings and a few fixed sets. Built once by initEvaluationTables at start-up (which
// also fills the material table) and read-only afterwards.
#pragma once

#include <cstdint>

// Packed score: endgame * 65536 + opening, so both halves add up in one integer.
constexpr int32_t packScore(int32_t opening, int32_t endgame) {
    return endgame * 65536 + opening;
}

extern int32_t centreWeight[64];
extern const int32_t kingAttackWeight[17];  // by the number of king attackers, at most 16
extern const int32_t enemyHalfWeight[17];   // by the number of men in the enemy half
extern const int32_t stormPenalty[8];       // by the distance of a storming pawn to its target rank
extern const int32_t passerRankWeight[8];   // growth of passed-pawn terms by relative rank, of 256
extern const int32_t rookPawnFileWeight[8]; // knight against a passed pawn, by the pawn's file
extern const int32_t bishopPawnBlockPenalty[3];
extern int32_t pieceXrayBonus[16][16];   // packed, [line piece][piece between it and the enemy king]
extern int32_t pieceAttackBonus[16][16]; // packed, [attacker][attacked piece]

extern uint64_t passedPawnSquare[2][64];     // the king squares that catch a passed pawn
extern uint64_t fileInFront[2][64];          // the file ahead of the square, for that colour
extern uint64_t adjacentFilesInFront[2][64]; // neighbouring files, ranks strictly ahead
extern uint64_t adjacentFilesBehind[2][64];  // neighbouring files, the square's rank and behind
extern uint64_t threeFilesInFront[2][64];    // own and neighbouring files, the rank and ahead
extern uint64_t kingRankNeighbours[64];      // the side neighbours of the square
extern uint64_t adjacentFileSquares[64];     // all squares of the neighbouring files
extern uint64_t backRankInnerSquares[64];    // squares between a cornered king and the centre

// For a king square: where a white (black) pawn stands when it attacks the king's neighbourhood.
struct KingZonePawnReach {
    uint64_t whitePawns;
    uint64_t blackPawns;
};
extern KingZonePawnReach kingZonePawnReach[64];

// Mating-corner distances of the pawnless endings (larger is nearer the wanted corner).
extern int32_t cornerDistanceDark[64];
extern int32_t cornerDistanceLight[64];
extern int32_t cornerDistanceAny[64];

extern uint64_t centreFiles;
extern uint64_t whiteHalf;
extern uint64_t blackHalf;
extern uint64_t whiteCornerTrapSquares;
extern uint64_t blackCornerTrapSquares;
extern uint64_t whiteCentreBlockSquares;
extern uint64_t blackCentreBlockSquares;
extern uint64_t advancedPawnZone[2];
extern uint64_t wingFiles;
// Sets of files named by their rank-1 squares.
extern uint64_t pawnFilesAC;
extern uint64_t pawnFilesFH;
extern uint64_t pawnFilesAB;
extern uint64_t pawnFilesGH;

// Builds every table above, fills pieceSquareTable and the material table; returns 0. Needs the
// bitboard and position tables.
int initEvaluationTables();
// Clears pieceSquareTable and fills it from the piece-value options.
void buildPieceSquareTables();
// After a change of the piece-value options: the two tables built from them, pieceValue and
// pieceSquareTable (the material table counts men and reads no value). No search may run, and
// positions set up before keep their old sums until derivePositionState.
void rebuildPieceValueTables();
void buildKingZonePawnReach();
// target row r = source row 7 - r.
void mirrorSquareTable(const int32_t source[64], int32_t target[64]);
// Every square of the set moved to its rank mirror.
uint64_t mirrorBitboard(uint64_t set);
