// Tablebase index scheme: builds the square renumbering and the per-king-pair offsets, and
// computes the en-passant codes. These tables fix which byte of a table file holds a position.
#include "tablebase/indexscheme.h"

#include <cstdio>
#include <cstdlib>

uint8_t (*squareRenumbering[6])[64];
uint8_t* squareCount[6];
uint64_t* offsetsOnePawns[6];
uint64_t* offsetsOnePawnless[6];
uint64_t* offsetsTwoPawns[6][6];
uint64_t* offsetsTwoPawnless[6][6];
uint64_t* offsetsThreePawns[6][6][6];
uint64_t* offsetsThreePawnless[6][6][6];
uint64_t totalOnePawns[6];
uint64_t totalOnePawnless[6];
uint64_t totalTwoPawns[6][6];
uint64_t totalTwoPawnless[6][6];
uint64_t totalThreePawns[6][6][6];
uint64_t totalThreePawnless[6][6][6];

namespace {

bool indexTablesBuilt = false;

int32_t distance(int32_t a, int32_t b) {
    return a > b ? a - b : b - a;
}

// Whether a man of the class may stand on square with the reference king on king: the side to
// move gives no check by pawn, knight or contact, and pawns stay on ranks 2 to 7.
bool isAllowedSquare(int32_t squareClass, int32_t king, int32_t square) {
    if (square == king) return false;
    int32_t files = distance(indexscheme::fileOf(square), indexscheme::fileOf(king));
    int32_t ranks = distance(indexscheme::rankOf(square), indexscheme::rankOf(king));
    switch (squareClass) {
    case classFreePawn: return square >= 8 && square <= 55;
    case classPawn:
        if (square < 8 || square > 55) return false;
        if (square + 7 == king && indexscheme::fileOf(square) > 0) return false;
        return !(square + 9 == king && indexscheme::fileOf(square) < 7);
    case classKnight: return !((files == 1 && ranks == 2) || (files == 2 && ranks == 1));
    case classBishop: return !(files == 1 && ranks == 1);
    case classRook: return files + ranks != 1;
    default: return files > 1 || ranks > 1;
    }
}

void buildRenumbering(int32_t squareClass) {
    squareRenumbering[squareClass] = static_cast<uint8_t(*)[64]>(allocateOrExit(64 * 64));
    squareCount[squareClass] = static_cast<uint8_t*>(allocateOrExit(64));
    for (int32_t king = 0; king < 64; king++) {
        uint8_t count = 0;
        for (int32_t square = 0; square < 64; square++) {
            squareRenumbering[squareClass][king][square] =
                isAllowedSquare(squareClass, king, square) ? count++ : uint8_t(255);
        }
        squareCount[squareClass][king] = count;
    }
}

// Number of placements of men of the classes (highest first; equal classes are like men) for
// one king pair, each man counted among its class's squares with the first king taken out.
uint64_t placements(int32_t kingA, int32_t kingB, int32_t menCount, const int32_t* classes) {
    uint64_t n[3];
    for (int32_t i = 0; i < menCount; i++) n[i] = indexscheme::renumberedCount(classes[i], kingA, kingB);
    if (menCount == 1) return n[0];
    if (menCount == 2) return classes[0] == classes[1] ? n[0] * (n[0] - 1) / 2 : n[0] * n[1];
    if (classes[0] == classes[2]) return n[0] * (n[0] - 1) * (n[0] - 2) / 6;
    if (classes[0] == classes[1]) return n[0] * (n[0] - 1) / 2 * n[2];
    if (classes[1] == classes[2]) return n[0] * (n[1] * (n[1] - 1) / 2);
    return n[0] * n[1] * n[2];
}

// Offsets of the king pairs in row-major order; returns the total.
uint64_t buildOffsets(uint64_t*& offsets, bool pawnless, int32_t menCount, const int32_t* classes) {
    int32_t pairCount = pawnless ? pawnlessKingPairs : pawnKingPairs;
    offsets = static_cast<uint64_t*>(allocateOrExit(size_t(pairCount) * sizeof(uint64_t)));
    uint64_t total = 0;
    for (int32_t kingA = 0; kingA < 64; kingA++) {
        for (int32_t kingB = 0; kingB < 64; kingB++) {
            int32_t pair = pawnless ? kingPairIndexPawnless[kingA][kingB] : kingPairIndexPawns[kingA][kingB];
            if (pair == noKingPair) continue;
            offsets[pair] = total;
            total += placements(kingA, kingB, menCount, classes);
        }
    }
    return total;
}

// The capture's geometry and the pawns that are neither capturer nor pushed pawn.
struct EpPawns {
    const uint32_t* moverPawns; // pawns of the side to move, the capturer among them
    int32_t moverCount;
    const uint32_t* opponentPawns; // the opponent's pawns other than the pushed one, or all of them
    int32_t opponentCount;         // with the pushed one when pushedAmongOpponents
    bool pushedAmongOpponents;
};

bool isPawnSquare(uint32_t square) {
    return square >= 8 && square <= 55;
}

uint32_t belowCount(uint32_t square, const uint32_t* squares, int32_t count) {
    uint32_t below = 0;
    for (int32_t i = 0; i < count; i++) below += squares[i] < square;
    return below;
}

// Value of a group of zero to two pawns, each x counted as x - 8 minus the given squares below x.
uint32_t groupValue(const uint32_t* group, int32_t count, const uint32_t* fixed, int32_t fixedCount) {
    if (count == 0) return 0;
    uint32_t lo = group[0], hi = count == 2 ? group[1] : group[0];
    indexscheme::sortTwo(lo, hi);
    uint32_t lowValue = lo - 8 - belowCount(lo, fixed, fixedCount);
    if (count == 1) return lowValue;
    return lowValue + indexscheme::pairs(hi - 8 - belowCount(hi, fixed, fixedCount));
}

// The e.p. code d + 14 * (group 1 + N1 * group 2), codeCount the size of its range.
uint32_t epCode(const EpPawns& pawns, uint32_t epSquare, bool moverMovesUp, uint32_t codeCount) {
    uint32_t epRank = moverMovesUp ? 5 : 2;
    if (epSquare > 63 || uint32_t(indexscheme::rankOf(int32_t(epSquare))) != epRank)
        return invalidEnumeration;
    uint32_t pushed = moverMovesUp ? epSquare - 8 : epSquare + 8;
    uint32_t origin = moverMovesUp ? epSquare + 8 : epSquare - 8;
    for (int32_t i = 0; i < pawns.moverCount; i++) {
        if (!isPawnSquare(pawns.moverPawns[i])) return invalidEnumeration;
    }
    for (int32_t i = 0; i < pawns.opponentCount; i++) {
        if (!isPawnSquare(pawns.opponentPawns[i])) return invalidEnumeration;
    }

    // The capturer stands beside the pushed pawn; of two, the one on the lower square.
    int32_t capturerSlot = -1;
    for (int32_t i = 0; i < pawns.moverCount; i++) {
        uint32_t square = pawns.moverPawns[i];
        bool beside = (square + 1 == pushed && indexscheme::fileOf(int32_t(pushed)) > 0) ||
                      (square == pushed + 1 && indexscheme::fileOf(int32_t(pushed)) < 7);
        if (beside && (capturerSlot < 0 || square < pawns.moverPawns[capturerSlot])) capturerSlot = i;
    }
    if (capturerSlot < 0) return invalidEnumeration;
    uint32_t capturer = pawns.moverPawns[capturerSlot];
    // Toward the h-file from the lower square, toward the a-file from the higher one.
    uint32_t file = uint32_t(indexscheme::fileOf(int32_t(capturer)));
    uint32_t direction = capturer < pushed ? file + 7 : file - 1;

    uint32_t fixed[6] = {capturer, pushed, epSquare, origin};
    int32_t fixedCount = 4;
    uint32_t group1[2], group2[2];
    int32_t group1Count = 0, group2Count = 0;
    for (int32_t i = 0; i < pawns.moverCount; i++) {
        if (i != capturerSlot) group1[group1Count++] = pawns.moverPawns[i];
    }
    bool pushedSeen = !pawns.pushedAmongOpponents;
    for (int32_t i = 0; i < pawns.opponentCount; i++) {
        if (!pushedSeen && pawns.opponentPawns[i] == pushed) {
            pushedSeen = true;
        } else if (group2Count < 2) {
            group2[group2Count++] = pawns.opponentPawns[i];
        } else {
            return invalidEnumeration;
        }
    }
    if (!pushedSeen) return invalidEnumeration;

    uint32_t value1 = groupValue(group1, group1Count, fixed, fixedCount);
    for (int32_t i = 0; i < group1Count; i++) fixed[fixedCount++] = group1[i];
    uint32_t value2 = groupValue(group2, group2Count, fixed, fixedCount);
    uint32_t n1 = group1Count == 1 ? 44 : 1;
    uint32_t code = direction + 14 * (value1 + n1 * value2);
    return code < codeCount ? code : invalidEnumeration;
}

} // namespace

void* allocateOrExit(size_t bytes) {
    void* block = malloc(bytes);
    if (block == nullptr) {
        printf("*** Cannot allocate %d bytes of memory\n", int(bytes));
        fflush(stdout);
        exit(1);
    }
    return block;
}

void initIndexTables() {
    if (indexTablesBuilt) return;
    for (int32_t squareClass = classFreePawn; squareClass <= classQueen; squareClass++) {
        buildRenumbering(squareClass);
    }
    // Classes highest first: free pawns only among themselves, pawnless tables only for pieces.
    for (int32_t c1 = 0; c1 <= 5; c1++) {
        int32_t one[1] = {c1};
        totalOnePawns[c1] = buildOffsets(offsetsOnePawns[c1], false, 1, one);
        if (c1 >= 2) totalOnePawnless[c1] = buildOffsets(offsetsOnePawnless[c1], true, 1, one);
        for (int32_t c2 = c1 == 0 ? 0 : 1; c2 <= c1; c2++) {
            int32_t two[2] = {c1, c2};
            totalTwoPawns[c1][c2] = buildOffsets(offsetsTwoPawns[c1][c2], false, 2, two);
            if (c2 >= 2) totalTwoPawnless[c1][c2] = buildOffsets(offsetsTwoPawnless[c1][c2], true, 2, two);
            for (int32_t c3 = c2 == 0 ? 0 : 1; c3 <= c2; c3++) {
                int32_t three[3] = {c1, c2, c3};
                totalThreePawns[c1][c2][c3] = buildOffsets(offsetsThreePawns[c1][c2][c3], false, 3, three);
                if (c3 >= 2) {
                    totalThreePawnless[c1][c2][c3] =
                        buildOffsets(offsetsThreePawnless[c1][c2][c3], true, 3, three);
                }
            }
        }
    }
    indexTablesBuilt = true;
}

uint32_t epIndex1v1White(uint32_t capturer, uint32_t, uint32_t epSquare) {
    return epCode({&capturer, 1, nullptr, 0, false}, epSquare, true, 14);
}

uint32_t epIndex1v1Black(uint32_t, uint32_t capturer, uint32_t epSquare) {
    return epCode({&capturer, 1, nullptr, 0, false}, epSquare, false, 14);
}

uint32_t epIndex2v1White(uint32_t pawnA1, uint32_t pawnA2, uint32_t, uint32_t epSquare) {
    uint32_t mover[2] = {pawnA1, pawnA2};
    return epCode({mover, 2, nullptr, 0, false}, epSquare, true, 616);
}

uint32_t epIndex2v1Black(uint32_t lowerPawnA, uint32_t higherPawnA, uint32_t capturer, uint32_t epSquare) {
    uint32_t opponent[2] = {lowerPawnA, higherPawnA};
    return epCode({&capturer, 1, opponent, 2, true}, epSquare, false, 616);
}

uint32_t epIndex3v1White(uint32_t pawnA1, uint32_t pawnA2, uint32_t pawnA3, uint32_t, uint32_t epSquare) {
    uint32_t mover[3] = {pawnA1, pawnA2, pawnA3};
    return epCode({mover, 3, nullptr, 0, false}, epSquare, true, 13244);
}

uint32_t epIndex3v1Black(uint32_t pawnA1, uint32_t pawnA2, uint32_t pawnA3, uint32_t capturer,
                         uint32_t epSquare) {
    uint32_t opponent[3] = {pawnA1, pawnA2, pawnA3};
    return epCode({&capturer, 1, opponent, 3, true}, epSquare, false, 13244);
}

uint32_t epIndex1v2White(uint32_t capturer, uint32_t pawnB1, uint32_t pawnB2, uint32_t epSquare) {
    uint32_t opponent[2] = {pawnB1, pawnB2};
    return epCode({&capturer, 1, opponent, 2, true}, epSquare, true, 616);
}

uint32_t epIndex1v2Black(uint32_t, uint32_t pawnB1, uint32_t pawnB2, uint32_t epSquare) {
    uint32_t mover[2] = {pawnB1, pawnB2};
    return epCode({mover, 2, nullptr, 0, false}, epSquare, false, 616);
}

uint32_t epIndex2v2White(uint32_t pawnA1, uint32_t pawnA2, uint32_t pawnB1, uint32_t pawnB2,
                         uint32_t epSquare) {
    uint32_t mover[2] = {pawnA1, pawnA2};
    uint32_t opponent[2] = {pawnB1, pawnB2};
    return epCode({mover, 2, opponent, 2, true}, epSquare, true, 26488);
}
