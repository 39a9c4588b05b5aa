// Tablebase index scheme: the square lists, the symmetry and king-pair tables, the square classes
// with their renumbering and offset tables, and the enumeration and en-passant helpers from which
// every table's index function is built. The numbering is that of the published table files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Squares of one side's men: slot kind * 3 + n (pawn 0, knight 1, bishop 2, rook 3, queen 4; n-th
// man of the kind, highest square first), slot 15 the king.
using SquareList = int32_t[16];
// Position index of a table side: (first side's men, second side's men, e.p. square or noEpSquare,
// invert 1 when Black's men play the table's first side).
using IndexFunction = uint64_t (*)(const SquareList sideA, const SquareList sideB, int32_t epSquare,
                                   int32_t invert);

inline constexpr int32_t noEpSquare = 127; // no en-passant capture possible
inline constexpr int16_t noKingPair = 4000;
// At or above the stored length of every table: the index of a position outside the functions'
// domain (adjacent kings, a man on a square its class excludes, two men on one square).
inline constexpr uint64_t noPositionIndex = UINT64_MAX;
// The enumeration helpers' answer for such a position; above every enumeration total.
inline constexpr uint32_t invalidEnumeration = UINT32_MAX;

// Classes of squares a man may stand on, relative to a reference king k.
enum SquareClass : int32_t {
    classFreePawn = 0, // F: ranks 2 to 7, not k
    classPawn = 1,     // P: as F, and not attacking k when moving up
    classKnight = 2,   // N: not k, not a knight move away
    classBishop = 3,   // B: not k, not a diagonal neighbour
    classRook = 4,     // R: not k, not an orthogonal neighbour
    classQueen = 5     // Q: not k, not a neighbour
};

namespace indexscheme {
inline constexpr int32_t fileOf(int32_t square) {
    return square & 7;
}
inline constexpr int32_t rankOf(int32_t square) {
    return square >> 3;
}

template <typename T, typename F> constexpr std::array<T, 64> squareTable(F value) {
    std::array<T, 64> table{};
    for (int32_t square = 0; square < 64; square++) table[square] = T(value(square));
    return table;
}

inline constexpr bool kingsTouch(int32_t a, int32_t b) {
    int32_t fileDistance = fileOf(a) > fileOf(b) ? fileOf(a) - fileOf(b) : fileOf(b) - fileOf(a);
    int32_t rankDistance = rankOf(a) > rankOf(b) ? rankOf(a) - rankOf(b) : rankOf(b) - rankOf(a);
    return fileDistance <= 1 && rankDistance <= 1;
}

// Row-major numbering of the pairs that validPair accepts; noKingPair elsewhere.
template <typename F> constexpr std::array<std::array<int16_t, 64>, 64> kingPairTable(F validPair) {
    std::array<std::array<int16_t, 64>, 64> table{};
    int16_t number = 0;
    for (int32_t first = 0; first < 64; first++) {
        for (int32_t second = 0; second < 64; second++) {
            bool valid = !kingsTouch(first, second) && validPair(first, second);
            table[first][second] = valid ? number++ : noKingPair;
        }
    }
    return table;
}
} // namespace indexscheme

inline constexpr int32_t invertMask[2] = {0, 56};
inline constexpr std::array<int32_t, 64> pawnFileMask =
    indexscheme::squareTable<int32_t>([](int32_t s) { return indexscheme::fileOf(s) < 4 ? 0 : 7; });
// The quarter of the board: 0 on a1-d4, 7 on e1-h4, 56 on a5-d8, 63 on e5-h8.
inline constexpr std::array<int32_t, 64> octantMask = indexscheme::squareTable<int32_t>(
    [](int32_t s) { return (indexscheme::fileOf(s) < 4 ? 0 : 7) + (indexscheme::rankOf(s) < 4 ? 0 : 56); });
// The ten squares a1-d1-d4 with rank <= file <= 3.
inline constexpr std::array<uint8_t, 64> inTriangle = indexscheme::squareTable<uint8_t>([](int32_t s) {
    return indexscheme::rankOf(s) <= indexscheme::fileOf(s) && indexscheme::fileOf(s) <= 3;
});
inline constexpr std::array<uint8_t, 64> offDiagonal = indexscheme::squareTable<uint8_t>(
    [](int32_t s) { return indexscheme::rankOf(s) != indexscheme::fileOf(s); });
inline constexpr std::array<uint8_t, 64> onOrBelowDiagonal = indexscheme::squareTable<uint8_t>(
    [](int32_t s) { return indexscheme::rankOf(s) <= indexscheme::fileOf(s); });
// Reflection in the a1-h8 diagonal.
inline constexpr std::array<int32_t, 64> transposeSquare = indexscheme::squareTable<int32_t>(
    [](int32_t s) { return indexscheme::fileOf(s) * 8 + indexscheme::rankOf(s); });

// [reference king][other king]: 462 pairs with the reference king in the triangle (the other
// king on or below the diagonal when the reference king stands on it).
inline constexpr std::array<std::array<int16_t, 64>, 64> kingPairIndexPawnless =
    indexscheme::kingPairTable([](int32_t first, int32_t second) {
        return first != second && inTriangle[first] && (offDiagonal[first] || onOrBelowDiagonal[second]);
    });
// [reference king][other king]: 1806 pairs with the reference king on files a-d.
inline constexpr std::array<std::array<int16_t, 64>, 64> kingPairIndexPawns = indexscheme::kingPairTable(
    [](int32_t first, int32_t second) { return first != second && indexscheme::fileOf(first) < 4; });

inline constexpr int32_t pawnlessKingPairs = 462;
inline constexpr int32_t pawnKingPairs = 1806;

// Built by initIndexTables, read-only afterwards.
// [class][reference square][square]: rank of the square among the allowed ones, 255 if excluded.
extern uint8_t (*squareRenumbering[6])[64];
extern uint8_t* squareCount[6]; // [class][reference square]: number of allowed squares
// Per king-pair number, the number of values of all king pairs before it; classes highest first.
extern uint64_t* offsetsOnePawns[6];
extern uint64_t* offsetsOnePawnless[6];
extern uint64_t* offsetsTwoPawns[6][6];
extern uint64_t* offsetsTwoPawnless[6][6];
extern uint64_t* offsetsThreePawns[6][6][6];
extern uint64_t* offsetsThreePawnless[6][6][6];
// Number of values of the enumeration with these classes.
extern uint64_t totalOnePawns[6];
extern uint64_t totalOnePawnless[6];
extern uint64_t totalTwoPawns[6][6];
extern uint64_t totalTwoPawnless[6][6];
extern uint64_t totalThreePawns[6][6][6];
extern uint64_t totalThreePawnless[6][6][6];

// malloc, or "*** Cannot allocate %d bytes of memory" on standard output and exit status 1.
void* allocateOrExit(size_t bytes);
// Builds the renumbering, count and offset tables once; later calls return at once.
void initIndexTables();

namespace indexscheme {
inline constexpr uint32_t pairs(uint32_t v) {
    return v * (v - 1) / 2;
}
inline constexpr uint32_t triples(uint32_t v) {
    return v * (v - 1) * (v - 2) / 6;
}

// One man's value around the kings: its rank among its class's squares with kingA taken out.
// Bit 7 is set when the class excludes the square.
inline uint32_t renumberedSquare(int32_t squareClass, uint32_t kingA, uint32_t kingB, uint32_t square) {
    const uint8_t* row = squareRenumbering[squareClass][kingB];
    uint32_t kingAllowed = row[kingA] != 255;
    return row[square] - (kingAllowed & uint32_t(kingA < square));
}
inline uint32_t renumberedCount(int32_t squareClass, uint32_t kingA, uint32_t kingB) {
    return squareCount[squareClass][kingB] - uint32_t(squareRenumbering[squareClass][kingB][kingA] != 255);
}

// The king pair's number, or -1 for squares off the board or an impossible pair.
template <bool pawnless> inline int32_t kingPairNumber(uint32_t kingA, uint32_t kingB) {
    if ((kingA | kingB) > 63) return -1;
    int32_t pair = pawnless ? kingPairIndexPawnless[kingA][kingB] : kingPairIndexPawns[kingA][kingB];
    return pair == noKingPair ? -1 : pair;
}

inline void sortTwo(uint32_t& a, uint32_t& b) {
    if (a > b) {
        uint32_t t = a;
        a = b;
        b = t;
    }
}

// Offset of the king pair plus the men's combined value; flip mirrors the ranks first.
template <int32_t class1, bool pawnless, bool flip>
inline uint32_t enumerateOneMan(uint32_t kingA, uint32_t square1, uint32_t kingB) {
    constexpr uint32_t mask = flip ? 56 : 0;
    kingA ^= mask, square1 ^= mask, kingB ^= mask;
    int32_t pair = kingPairNumber<pawnless>(kingA, kingB);
    if (pair < 0 || square1 > 63) return invalidEnumeration;
    uint32_t r1 = renumberedSquare(class1, kingA, kingB, square1);
    if (r1 & 128) return invalidEnumeration;
    const uint64_t* offsets = pawnless ? offsetsOnePawnless[class1] : offsetsOnePawns[class1];
    return uint32_t(offsets[pair]) + r1;
}

template <int32_t class1, int32_t class2, bool pawnless, bool flip>
inline uint32_t enumerateTwoMen(uint32_t kingA, uint32_t square1, uint32_t square2, uint32_t kingB) {
    static_assert(class1 >= class2);
    constexpr uint32_t mask = flip ? 56 : 0;
    kingA ^= mask, square1 ^= mask, square2 ^= mask, kingB ^= mask;
    int32_t pair = kingPairNumber<pawnless>(kingA, kingB);
    if (pair < 0 || (square1 | square2) > 63) return invalidEnumeration;
    if constexpr (class1 == class2) sortTwo(square1, square2);
    uint32_t r1 = renumberedSquare(class1, kingA, kingB, square1);
    uint32_t r2 = renumberedSquare(class2, kingA, kingB, square2);
    if ((r1 | r2) & 128) return invalidEnumeration;
    uint32_t value;
    if constexpr (class1 == class2) {
        value = r1 + pairs(r2);
    } else {
        value = r2 + renumberedCount(class2, kingA, kingB) * r1;
    }
    const uint64_t* offsets = pawnless ? offsetsTwoPawnless[class1][class2] : offsetsTwoPawns[class1][class2];
    return uint32_t(offsets[pair]) + value;
}

template <int32_t class1, int32_t class2, int32_t class3, bool pawnless, bool flip>
inline uint32_t enumerateThreeMen(uint32_t kingA, uint32_t square1, uint32_t square2, uint32_t square3,
                                  uint32_t kingB) {
    static_assert(class1 >= class2 && class2 >= class3);
    constexpr uint32_t mask = flip ? 56 : 0;
    kingA ^= mask, square1 ^= mask, square2 ^= mask, square3 ^= mask, kingB ^= mask;
    int32_t pair = kingPairNumber<pawnless>(kingA, kingB);
    if (pair < 0 || (square1 | square2 | square3) > 63) return invalidEnumeration;
    if constexpr (class1 == class2) sortTwo(square1, square2);
    if constexpr (class2 == class3) sortTwo(square2, square3);
    if constexpr (class1 == class3) sortTwo(square1, square2);
    uint32_t r1 = renumberedSquare(class1, kingA, kingB, square1);
    uint32_t r2 = renumberedSquare(class2, kingA, kingB, square2);
    uint32_t r3 = renumberedSquare(class3, kingA, kingB, square3);
    if ((r1 | r2 | r3) & 128) return invalidEnumeration;
    uint32_t value;
    if constexpr (class1 == class3) {
        value = r1 + pairs(r2) + triples(r3);
    } else if constexpr (class1 == class2) {
        // A like pair and a single man: the single man is the least significant digit.
        value = r3 + renumberedCount(class3, kingA, kingB) * (r1 + pairs(r2));
    } else if constexpr (class2 == class3) {
        value = r1 + renumberedCount(class1, kingA, kingB) * (r2 + pairs(r3));
    } else {
        value =
            r3 + renumberedCount(class3, kingA, kingB) * (r2 + renumberedCount(class2, kingA, kingB) * r1);
    }
    const uint64_t* offsets =
        pawnless ? offsetsThreePawnless[class1][class2][class3] : offsetsThreePawns[class1][class2][class3];
    return uint32_t(offsets[pair]) + value;
}
} // namespace indexscheme

// The enumeration helpers: kingA is the reference king, kingB the king the classes refer to; the
// letters name the men's classes highest first, 8 the pawnless and 2 the pawn king pairs, Flip
// mirrors the ranks first. invalidEnumeration for an impossible king pair or an excluded square.
#define TABLEBASE_ENUMERATE_ONE(name, c1, pawnless, flip)                                                    \
    inline uint32_t enumerate##name(uint32_t kingA, uint32_t square1, uint32_t kingB) {                      \
        return indexscheme::enumerateOneMan<c1, pawnless, flip>(kingA, square1, kingB);                      \
    }
#define TABLEBASE_ENUMERATE_TWO(name, c1, c2, pawnless, flip)                                                \
    inline uint32_t enumerate##name(uint32_t kingA, uint32_t square1, uint32_t square2, uint32_t kingB) {    \
        return indexscheme::enumerateTwoMen<c1, c2, pawnless, flip>(kingA, square1, square2, kingB);         \
    }
#define TABLEBASE_ENUMERATE_THREE(name, c1, c2, c3, pawnless, flip)                                          \
    inline uint32_t enumerate##name(uint32_t kingA, uint32_t square1, uint32_t square2, uint32_t square3,    \
                                    uint32_t kingB) {                                                        \
        return indexscheme::enumerateThreeMen<c1, c2, c3, pawnless, flip>(kingA, square1, square2, square3,  \
                                                                          kingB);                            \
    }

TABLEBASE_ENUMERATE_ONE(P2, 1, false, false)
TABLEBASE_ENUMERATE_ONE(F2Flip, 0, false, true)
TABLEBASE_ENUMERATE_ONE(N8, 2, true, false)
TABLEBASE_ENUMERATE_ONE(B8, 3, true, false)
TABLEBASE_ENUMERATE_ONE(R8, 4, true, false)
TABLEBASE_ENUMERATE_ONE(Q8, 5, true, false)
TABLEBASE_ENUMERATE_ONE(P2Flip, 1, false, true)
TABLEBASE_ENUMERATE_ONE(N2, 2, false, false)
TABLEBASE_ENUMERATE_ONE(B2, 3, false, false)
TABLEBASE_ENUMERATE_ONE(R2, 4, false, false)
TABLEBASE_ENUMERATE_ONE(Q2, 5, false, false)

TABLEBASE_ENUMERATE_TWO(PP2, 1, 1, false, false)
TABLEBASE_ENUMERATE_TWO(FF2Flip, 0, 0, false, true)
TABLEBASE_ENUMERATE_TWO(NP2, 2, 1, false, false)
TABLEBASE_ENUMERATE_TWO(NN8, 2, 2, true, false)
TABLEBASE_ENUMERATE_TWO(BP2, 3, 1, false, false)
TABLEBASE_ENUMERATE_TWO(BN8, 3, 2, true, false)
TABLEBASE_ENUMERATE_TWO(BB8, 3, 3, true, false)
TABLEBASE_ENUMERATE_TWO(RP2, 4, 1, false, false)
TABLEBASE_ENUMERATE_TWO(RN8, 4, 2, true, false)
TABLEBASE_ENUMERATE_TWO(RB8, 4, 3, true, false)
TABLEBASE_ENUMERATE_TWO(RR8, 4, 4, true, false)
TABLEBASE_ENUMERATE_TWO(QP2, 5, 1, false, false)
TABLEBASE_ENUMERATE_TWO(QN8, 5, 2, true, false)
TABLEBASE_ENUMERATE_TWO(QB8, 5, 3, true, false)
TABLEBASE_ENUMERATE_TWO(QR8, 5, 4, true, false)
TABLEBASE_ENUMERATE_TWO(QQ8, 5, 5, true, false)
TABLEBASE_ENUMERATE_TWO(NN2, 2, 2, false, false)
TABLEBASE_ENUMERATE_TWO(BN2, 3, 2, false, false)
TABLEBASE_ENUMERATE_TWO(BB2, 3, 3, false, false)
TABLEBASE_ENUMERATE_TWO(RN2, 4, 2, false, false)
TABLEBASE_ENUMERATE_TWO(RB2, 4, 3, false, false)
TABLEBASE_ENUMERATE_TWO(RR2, 4, 4, false, false)
TABLEBASE_ENUMERATE_TWO(QN2, 5, 2, false, false)
TABLEBASE_ENUMERATE_TWO(QB2, 5, 3, false, false)
TABLEBASE_ENUMERATE_TWO(QR2, 5, 4, false, false)
TABLEBASE_ENUMERATE_TWO(QQ2, 5, 5, false, false)
TABLEBASE_ENUMERATE_TWO(PP2Flip, 1, 1, false, true)
TABLEBASE_ENUMERATE_TWO(NP2Flip, 2, 1, false, true)
TABLEBASE_ENUMERATE_TWO(BP2Flip, 3, 1, false, true)
TABLEBASE_ENUMERATE_TWO(RP2Flip, 4, 1, false, true)
TABLEBASE_ENUMERATE_TWO(QP2Flip, 5, 1, false, true)

TABLEBASE_ENUMERATE_THREE(PPP2, 1, 1, 1, false, false)
TABLEBASE_ENUMERATE_THREE(FFF2Flip, 0, 0, 0, false, true)
TABLEBASE_ENUMERATE_THREE(NPP2, 2, 1, 1, false, false)
TABLEBASE_ENUMERATE_THREE(NNP2, 2, 2, 1, false, false)
TABLEBASE_ENUMERATE_THREE(NNN8, 2, 2, 2, true, false)
TABLEBASE_ENUMERATE_THREE(BPP2, 3, 1, 1, false, false)
TABLEBASE_ENUMERATE_THREE(BNP2, 3, 2, 1, false, false)
TABLEBASE_ENUMERATE_THREE(BNN8, 3, 2, 2, true, false)
TABLEBASE_ENUMERATE_THREE(BBP2, 3, 3, 1, false, false)
TABLEBASE_ENUMERATE_THREE(BBN8, 3, 3, 2, true, false)
TABLEBASE_ENUMERATE_THREE(BBB8, 3, 3, 3, true, false)
TABLEBASE_ENUMERATE_THREE(RPP2, 4, 1, 1, false, false)
TABLEBASE_ENUMERATE_THREE(RNP2, 4, 2, 1, false, false)
TABLEBASE_ENUMERATE_THREE(RNN8, 4, 2, 2, true, false)
TABLEBASE_ENUMERATE_THREE(RBP2, 4, 3, 1, false, false)
TABLEBASE_ENUMERATE_THREE(RBN8, 4, 3, 2, true, false)
TABLEBASE_ENUMERATE_THREE(RBB8, 4, 3, 3, true, false)
TABLEBASE_ENUMERATE_THREE(RRP2, 4, 4, 1, false, false)
TABLEBASE_ENUMERATE_THREE(RRN8, 4, 4, 2, true, false)
TABLEBASE_ENUMERATE_THREE(RRB8, 4, 4, 3, true, false)
TABLEBASE_ENUMERATE_THREE(RRR8, 4, 4, 4, true, false)
TABLEBASE_ENUMERATE_THREE(QPP2, 5, 1, 1, false, false)
TABLEBASE_ENUMERATE_THREE(QNP2, 5, 2, 1, false, false)
TABLEBASE_ENUMERATE_THREE(QNN8, 5, 2, 2, true, false)
TABLEBASE_ENUMERATE_THREE(QBP2, 5, 3, 1, false, false)
TABLEBASE_ENUMERATE_THREE(QBN8, 5, 3, 2, true, false)
TABLEBASE_ENUMERATE_THREE(QBB8, 5, 3, 3, true, false)
TABLEBASE_ENUMERATE_THREE(QRP2, 5, 4, 1, false, false)
TABLEBASE_ENUMERATE_THREE(QRN8, 5, 4, 2, true, false)
TABLEBASE_ENUMERATE_THREE(QRB8, 5, 4, 3, true, false)
TABLEBASE_ENUMERATE_THREE(QRR8, 5, 4, 4, true, false)
TABLEBASE_ENUMERATE_THREE(QQP2, 5, 5, 1, false, false)
TABLEBASE_ENUMERATE_THREE(QQN8, 5, 5, 2, true, false)
TABLEBASE_ENUMERATE_THREE(QQB8, 5, 5, 3, true, false)
TABLEBASE_ENUMERATE_THREE(QQR8, 5, 5, 4, true, false)
TABLEBASE_ENUMERATE_THREE(QQQ8, 5, 5, 5, true, false)
TABLEBASE_ENUMERATE_THREE(NNN2, 2, 2, 2, false, false)
TABLEBASE_ENUMERATE_THREE(BNN2, 3, 2, 2, false, false)
TABLEBASE_ENUMERATE_THREE(BBN2, 3, 3, 2, false, false)
TABLEBASE_ENUMERATE_THREE(BBB2, 3, 3, 3, false, false)
TABLEBASE_ENUMERATE_THREE(RNN2, 4, 2, 2, false, false)
TABLEBASE_ENUMERATE_THREE(RBB2, 4, 3, 3, false, false)
TABLEBASE_ENUMERATE_THREE(RRN2, 4, 4, 2, false, false)
TABLEBASE_ENUMERATE_THREE(RRB2, 4, 4, 3, false, false)
TABLEBASE_ENUMERATE_THREE(RRR2, 4, 4, 4, false, false)
TABLEBASE_ENUMERATE_THREE(QNN2, 5, 2, 2, false, false)
TABLEBASE_ENUMERATE_THREE(QBB2, 5, 3, 3, false, false)
TABLEBASE_ENUMERATE_THREE(QRR2, 5, 4, 4, false, false)
TABLEBASE_ENUMERATE_THREE(QQN2, 5, 5, 2, false, false)
TABLEBASE_ENUMERATE_THREE(QQB2, 5, 5, 3, false, false)
TABLEBASE_ENUMERATE_THREE(QQR2, 5, 5, 4, false, false)
TABLEBASE_ENUMERATE_THREE(QQQ2, 5, 5, 5, false, false)
TABLEBASE_ENUMERATE_THREE(RBN2, 4, 3, 2, false, false)
TABLEBASE_ENUMERATE_THREE(QBN2, 5, 3, 2, false, false)
TABLEBASE_ENUMERATE_THREE(QRN2, 5, 4, 2, false, false)
TABLEBASE_ENUMERATE_THREE(QRB2, 5, 4, 3, false, false)

#undef TABLEBASE_ENUMERATE_ONE
#undef TABLEBASE_ENUMERATE_TWO
#undef TABLEBASE_ENUMERATE_THREE

// En-passant codes of a position whose side to move can capture e.p., in the frame where the
// first side's pawns move up; epSquare is the normalised square the pushed pawn passed over.
// White: the first side is to move, Black: the second. invalidEnumeration when no pawn of the side
// to move stands beside the pushed pawn or a pawn is off ranks 2 to 7.
uint32_t epIndex1v1White(uint32_t capturer, uint32_t pushed, uint32_t epSquare);                // 14 codes
uint32_t epIndex1v1Black(uint32_t pushed, uint32_t capturer, uint32_t epSquare);                // 14 codes
uint32_t epIndex2v1White(uint32_t pawnA1, uint32_t pawnA2, uint32_t pushed, uint32_t epSquare); // 616
uint32_t epIndex2v1Black(uint32_t lowerPawnA, uint32_t higherPawnA, uint32_t capturer,
                         uint32_t epSquare); // 616 codes
uint32_t epIndex3v1White(uint32_t pawnA1, uint32_t pawnA2, uint32_t pawnA3, uint32_t pushed,
                         uint32_t epSquare); // 13244 codes
uint32_t epIndex3v1Black(uint32_t pawnA1, uint32_t pawnA2, uint32_t pawnA3, uint32_t capturer,
                         uint32_t epSquare); // 13244 codes
uint32_t epIndex1v2White(uint32_t capturer, uint32_t pawnB1, uint32_t pawnB2, uint32_t epSquare); // 616
uint32_t epIndex1v2Black(uint32_t pushed, uint32_t pawnB1, uint32_t pawnB2, uint32_t epSquare);   // 616
uint32_t epIndex2v2White(uint32_t pawnA1, uint32_t pawnA2, uint32_t pawnB1, uint32_t pawnB2,
                         uint32_t epSquare); // 26488 codes
