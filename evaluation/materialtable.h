// Endgame knowledge by material: a table over the per-side material codes that tells, for each side,
// how far the evaluation may trust an advantage (a scale in sixteenths, 16 = fully, 0 = a draw) and
// which recogniser looks at the squares of eight endings; the mating-corner penalty of pawnless
// endings and the test for the positions of the king-and-pawn bitbase.
#pragma once

#include <cstdint>

#include "board/position.h"

// Material code of one side, 9 bits, counts saturating: queens (bit 0, at most 1), rooks (bits 1-2),
// a bishop on a light square (bit 3), on a dark square (bit 4), knights (bits 5-6), pawns (bits 7-8).
constexpr uint32_t materialCodeCount = 512;

struct MaterialEntry {
    uint8_t whiteScale; // applies when the evaluation favours White
    uint8_t blackScale;
    int32_t whiteType; // recogniser 1..8 of endgameScaleFactor, 0 for none
    int32_t blackType;
};

extern MaterialEntry materialTable[materialCodeCount * materialCodeCount]; // white + 512 * black code

// Recognisers of endgameScaleFactor.
constexpr int scaleKpOnly = 1;
constexpr int scaleKnnKp = 2;
constexpr int scaleKbp = 3;
constexpr int scaleKrpKb = 4; // no recogniser: 16
constexpr int scaleKrpKr = 5;
constexpr int scaleKrppKr = 6;
constexpr int scaleKqpKq = 7;
constexpr int scaleKqppKq = 8;

// Level 0 enumerates the white codes, level 1 the black codes for one white code, level 2 fills
// the entry of one pair. Called once with (0, 0, 0).
void fillMaterialTable(uint32_t whiteCode, uint32_t blackCode, int level);
// Whether own can win against other; sets *type to the recogniser of the ending (when not null).
// With afterExchanges, equal material is first cancelled out.
bool hasWinningChances(uint32_t ownCode, uint32_t otherCode, int32_t* type, bool afterExchanges);
// Removes the material that both sides have, one for one, pawns left alone.
void cancelEqualMaterial(uint32_t* codeA, uint32_t* codeB);
int scaleWithPawns(uint32_t strongCode, uint32_t weakCode);
int scaleWithoutPawns(uint32_t strongCode, uint32_t weakCode);

// Index of the position's entry in materialTable.
int materialTableIndex(const BoardPosition* position);
// Scale 0..16 of the recogniser type for the strong side colour; 16 for type 4 and unknown types.
int endgameScaleFactor(const BoardPosition* position, int type, int colour);
// Each side has its king and at most one pawn, and there is no en-passant square. Inline: every
// evaluation asks, and the first test already turns nearly all of them away.
inline bool hasKingsAndSinglePawns(const BoardPosition* position) {
    for (int side = white; side <= black; side++)
        if (position->pieceCount[side] > 2 || nonPawnCount(position, side) != 1 ||
            position->pawnCount[side] > 1)
            return false;
    return position->enPassantSquare == noSquare;
}
// Penalty of the weak side's king in a pawnless ending: far from the corner where it can be mated.
int cornerPenalty(const BoardPosition* position, int weakColour);
