// The one rule behind every tablebase index function: normalise the board by the table's symmetry,
// enumerate the side to move's men with a helper of the index scheme, append the other side's men
// as mixed-radix digits, and give e.p. positions a section of their own after the others. Each
// source of index functions instantiates it for its own tables, so that they compile in parallel.
#pragma once

#include "tablebase/descriptors.h"
#include "tablebase/indexscheme.h"

#include <bit>
#include <cstdint>

namespace indexrule {

enum ManKind : int32_t { pawnKind = 0, knightKind, bishopKind, rookKind, queenKind };

struct TableMen {
    int32_t count[2][5]; // [side][kind]
};

constexpr TableMen tableMen(const char* name) {
    TableMen men{};
    int32_t side = -1;
    for (const char* letter = name; *letter != 0; letter++) {
        switch (*letter) {
        case 'k': side++; break;
        case 'q': men.count[side][queenKind]++; break;
        case 'r': men.count[side][rookKind]++; break;
        case 'b': men.count[side][bishopKind]++; break;
        case 'n': men.count[side][knightKind]++; break;
        default: men.count[side][pawnKind]++; break;
        }
    }
    return men;
}

// The capitalised name of the function list against the descriptor's name.
constexpr bool isTableName(const char* capitalised, int32_t id) {
    const char* name = tablebaseNames[id];
    int32_t i = 0;
    for (; capitalised[i] != 0; i++) {
        char letter = i == 0 ? char(capitalised[i] - 'K' + 'k') : capitalised[i];
        if (letter != name[i]) return false;
    }
    return name[i] == 0;
}

constexpr uint64_t choose(uint64_t n, int32_t k) {
    return k == 1 ? n : k == 2 ? n * (n - 1) / 2 : n * (n - 1) * (n - 2) / 6;
}

constexpr int32_t squareClassOf(int32_t kind) {
    return kind == pawnKind ? classPawn : kind + 1;
}

// The three-against-three tables with pawns take the other side's men in ascending kind order,
// pawns first and most significant; the other tables take its pieces in name order, pawns last.
constexpr bool takesKindsAscending(int32_t id) {
    return id >= 201 && id <= 265;
}
// The four-against-two tables with pawns place the other side's pieces in name order, a like pair
// before a lesser single piece; the others place single pieces before a run of like pieces.
constexpr bool placesPiecesInNameOrder(int32_t id) {
    return id >= 346 && id <= 440;
}
// In the symmetric tables with pawns the second side's index is the first side's of the exchanged
// lists with the colours inverted: their files hold the first side's values only.
constexpr bool isSymmetricPawnTable(int32_t id) {
    if (id < 201 || id > 265) return false;
    const TableMen men = tableMen(tablebaseNames[id]);
    for (int32_t kind = pawnKind; kind <= queenKind; kind++) {
        if (men.count[0][kind] != men.count[1][kind]) return false;
    }
    return true;
}

struct Man {
    int32_t side, slot, kind;
};

// Men of one kind of one side, appended as one digit.
struct Group {
    int32_t kind, count;
    Man men[3];
    uint64_t range;
};

enum KernelType : int32_t { moverMen, freePawns, kingPairOnly };

// Everything about a table side that the men alone decide.
struct IndexPlan {
    bool pawnTable, epSection;
    int32_t kernelType;
    bool kernelFlip;
    int32_t kernelCount;
    Man kernelMen[3];
    int32_t kernelClasses[3];
    int32_t groupCount;
    Group groups[4]; // in order of significance, most significant first
    int32_t placingOrder[4];
    uint64_t multiplier;
    int32_t menCount; // all men besides the kings
    Man men[8];
    // The e.p. section: the mover's pieces (the leading kernel men) and the other side's pieces in
    // name order, each group among the squares the kings, the pawns, the e.p. and origin squares,
    // the mover's pieces and the groups before it leave.
    int32_t moverPieceCount;
    int32_t epGroupCount;
    Group epGroups[3];
    uint64_t epMultiplier;
    int32_t pawnCount[2];
};

constexpr IndexPlan makePlan(int32_t id, int32_t mover) {
    const TableMen table = tableMen(tablebaseNames[id]);
    IndexPlan plan{};
    int32_t other = 1 - mover;
    plan.pawnCount[0] = table.count[0][pawnKind];
    plan.pawnCount[1] = table.count[1][pawnKind];
    plan.pawnTable = plan.pawnCount[0] + plan.pawnCount[1] > 0;
    plan.epSection = plan.pawnCount[0] > 0 && plan.pawnCount[1] > 0;
    for (int32_t side = 0; side < 2; side++) {
        for (int32_t kind = pawnKind; kind <= queenKind; kind++) {
            for (int32_t n = 0; n < table.count[side][kind]; n++)
                plan.men[plan.menCount++] = {side, kind * 3 + n, kind};
        }
    }

    // The kernel: the mover's men in name order (queens first, pawns last).
    for (int32_t kind = queenKind; kind >= pawnKind; kind--) {
        for (int32_t n = 0; n < table.count[mover][kind]; n++) {
            plan.kernelClasses[plan.kernelCount] = squareClassOf(kind);
            plan.kernelMen[plan.kernelCount++] = {mover, kind * 3 + n, kind};
        }
    }
    plan.moverPieceCount = plan.kernelCount - table.count[mover][pawnKind];
    plan.kernelType = moverMen;
    plan.kernelFlip = plan.pawnTable && mover == 1 && table.count[mover][pawnKind] > 0;
    bool otherPawnsInKernel = false;
    if (plan.kernelCount == 0 && table.count[other][pawnKind] > 0) {
        // A lone king against pawns: those pawns, in the mirrored frame, are enumerated instead.
        plan.kernelType = freePawns;
        plan.kernelFlip = true;
        otherPawnsInKernel = true;
        for (int32_t n = 0; n < table.count[other][pawnKind]; n++) {
            plan.kernelClasses[plan.kernelCount] = classFreePawn;
            plan.kernelMen[plan.kernelCount++] = {other, n, pawnKind};
        }
    } else if (plan.kernelCount == 0) {
        plan.kernelType = kingPairOnly;
    }

    // The other side's groups in order of significance.
    const bool ascending = takesKindsAscending(id);
    for (int32_t i = 0; i <= queenKind; i++) {
        int32_t kind = ascending ? i : queenKind - i; // queens .. knights, then pawns
        int32_t count = table.count[other][kind];
        if (count == 0 || (kind == pawnKind && otherPawnsInKernel)) continue;
        Group& group = plan.groups[plan.groupCount++];
        group.kind = kind;
        group.count = count;
        for (int32_t n = 0; n < count; n++) group.men[n] = {other, kind * 3 + n, kind};
    }
    // Placing order: the pawns, the single pieces, then a run of like pieces (or as the table says).
    int32_t placed = 0;
    for (int32_t pass = 0; pass < 3; pass++) {
        for (int32_t g = 0; g < plan.groupCount; g++) {
            const Group& group = plan.groups[g];
            int32_t groupPass = group.kind == pawnKind ? 0 : group.count == 1 ? 1 : 2;
            if (ascending) groupPass = 0;
            if (placesPiecesInNameOrder(id) && groupPass == 2) groupPass = 1;
            if (groupPass == pass) plan.placingOrder[placed++] = g;
        }
    }
    int32_t placedMen = 2 + plan.kernelCount;
    int32_t placedPawns = 0;
    for (int32_t i = 0; i < plan.kernelCount; i++) placedPawns += plan.kernelMen[i].kind == pawnKind;
    plan.multiplier = 1;
    for (int32_t i = 0; i < plan.groupCount; i++) {
        Group& group = plan.groups[plan.placingOrder[i]];
        uint64_t free = group.kind == pawnKind ? 48 - placedPawns : 64 - placedMen;
        group.range = choose(free, group.count);
        plan.multiplier *= group.range;
        placedMen += group.count;
    }

    // The e.p. section's digits.
    int32_t excluded = 2 + plan.pawnCount[0] + plan.pawnCount[1] + 2 + plan.moverPieceCount;
    plan.epMultiplier = 1;
    for (int32_t kind = queenKind; kind > pawnKind; kind--) {
        int32_t count = table.count[other][kind];
        if (count == 0 || !plan.epSection) continue;
        Group& group = plan.epGroups[plan.epGroupCount++];
        group.kind = kind;
        group.count = count;
        for (int32_t n = 0; n < count; n++) group.men[n] = {other, kind * 3 + n, kind};
        group.range = choose(uint64_t(64 - excluded), count);
        plan.epMultiplier *= group.range;
        excluded += count;
    }
    return plan;
}

// The loops below run over counts the table fixes; they are unrolled into straight-line code.
[[gnu::always_inline]] inline uint32_t squaresBelow(uint32_t square, const uint32_t* squares, int32_t count) {
    uint32_t below = 0;
#pragma GCC unroll 8
    for (int32_t i = 0; i < count; i++) below += squares[i] < square;
    return below;
}

// Digit of a group of like men among the squares not in placed (pawns: among the pawn squares).
[[gnu::always_inline]] inline uint64_t groupDigit(const uint32_t* squares, int32_t count, bool pawns,
                                                  const uint32_t* placed, int32_t placedCount) {
    uint32_t sorted[3] = {squares[0], count > 1 ? squares[1] : 0, count > 2 ? squares[2] : 0};
    if (count > 1) indexscheme::sortTwo(sorted[0], sorted[1]);
    if (count > 2) {
        indexscheme::sortTwo(sorted[1], sorted[2]);
        indexscheme::sortTwo(sorted[0], sorted[1]);
    }
    uint64_t digit = 0;
#pragma GCC unroll 8
    for (int32_t i = 0; i < count; i++) {
        uint64_t rank = sorted[i] - (pawns ? 8 : 0) - squaresBelow(sorted[i], placed, placedCount);
        digit += choose(rank, i + 1);
    }
    return digit;
}

// The mover's pieces alone around the kings, with the pawn tables' king pairs: the leading term
// of an e.p. index. Sets total to its number of values.
template <const IndexPlan& plan>
inline uint64_t epLeadingTerm(uint32_t kingM, uint32_t kingO, uint32_t square1, uint32_t square2,
                              uint64_t& total) {
    constexpr int32_t c1 = plan.kernelClasses[0], c2 = plan.kernelClasses[1];
    if constexpr (plan.moverPieceCount == 0) {
        total = pawnKingPairs;
        int32_t pair = indexscheme::kingPairNumber<false>(kingM, kingO);
        return pair < 0 ? uint64_t(invalidEnumeration) : uint64_t(pair);
    } else if constexpr (plan.moverPieceCount == 1) {
        total = totalOnePawns[c1];
        return indexscheme::enumerateOneMan<c1, false, false>(kingM, square1, kingO);
    } else {
        static_assert(plan.moverPieceCount == 2);
        total = totalTwoPawns[c1][c2];
        return indexscheme::enumerateTwoMen<c1, c2, false, false>(kingM, square1, square2, kingO);
    }
}

template <int32_t id, int32_t mover> struct PlanOf { static constexpr IndexPlan plan = makePlan(id, mover); };

template <int32_t id, int32_t mover>
uint64_t indexByRule(const SquareList sideA, const SquareList sideB, int32_t epSquare, int32_t invert) {
    static constexpr const IndexPlan& plan = PlanOf<id, mover>::plan;
    static_assert(plan.kernelCount <= 3 && plan.groupCount <= 3 && plan.menCount <= 6);
    constexpr bool pawnless = !plan.pawnTable;
    const int32_t* lists[2] = {sideA, sideB};

    // Read the men; anything off the board or two men on one square is outside the domain.
    uint32_t king[2] = {uint32_t(sideA[15]), uint32_t(sideB[15])};
    uint32_t squares[8];
    uint32_t offBoard = king[0] | king[1];
    uint64_t occupied = (uint64_t(1) << (king[0] & 63)) | (uint64_t(1) << (king[1] & 63));
#pragma GCC unroll 8
    for (int32_t i = 0; i < plan.menCount; i++) {
        squares[i] = uint32_t(lists[plan.men[i].side][plan.men[i].slot]);
        offBoard |= squares[i];
        occupied |= uint64_t(1) << (squares[i] & 63);
    }
    if (offBoard > 63 || std::popcount(occupied) != plan.menCount + 2) return noPositionIndex;

    // Normalise with the mover's king as reference.
    uint32_t mask;
    if constexpr (plan.pawnTable) {
        mask = uint32_t(pawnFileMask[king[mover]] ^ invertMask[invert != 0]);
    } else {
        mask = uint32_t(octantMask[king[mover]]);
    }
    king[0] ^= mask, king[1] ^= mask;
#pragma GCC unroll 8
    for (int32_t i = 0; i < plan.menCount; i++) squares[i] ^= mask;
    if constexpr (pawnless) {
        if (!(inTriangle[king[mover]] && (offDiagonal[king[mover]] || onOrBelowDiagonal[king[1 - mover]]))) {
            king[0] = uint32_t(transposeSquare[king[0]]), king[1] = uint32_t(transposeSquare[king[1]]);
#pragma GCC unroll 8
            for (int32_t i = 0; i < plan.menCount; i++) squares[i] = uint32_t(transposeSquare[squares[i]]);
        }
    }
#pragma GCC unroll 8
    for (int32_t i = 0; i < plan.menCount; i++) {
        if (plan.men[i].kind == pawnKind && (squares[i] < 8 || squares[i] > 55)) return noPositionIndex;
    }
    auto square = [&](const Man& man) {
#pragma GCC unroll 8
        for (int32_t i = 0; i < plan.menCount; i++) {
            if (plan.men[i].side == man.side && plan.men[i].slot == man.slot) return squares[i];
        }
        return uint32_t(64);
    };
    const uint32_t kingM = king[mover], kingO = king[1 - mover];

    // The kernel and its number of values.
    uint64_t kernel, kernelTotal;
    constexpr int32_t c1 = plan.kernelClasses[0], c2 = plan.kernelClasses[1], c3 = plan.kernelClasses[2];
    if constexpr (plan.kernelType == kingPairOnly) {
        int32_t pair = indexscheme::kingPairNumber<true>(kingM, kingO);
        kernel = pair < 0 ? uint64_t(invalidEnumeration) : uint64_t(pair);
        kernelTotal = pawnlessKingPairs;
    } else if constexpr (plan.kernelCount == 1) {
        kernel = indexscheme::enumerateOneMan<c1, pawnless, plan.kernelFlip>(kingM, square(plan.kernelMen[0]),
                                                                             kingO);
        kernelTotal = pawnless ? totalOnePawnless[c1] : totalOnePawns[c1];
    } else if constexpr (plan.kernelCount == 2) {
        kernel = indexscheme::enumerateTwoMen<c1, c2, pawnless, plan.kernelFlip>(
            kingM, square(plan.kernelMen[0]), square(plan.kernelMen[1]), kingO);
        kernelTotal = pawnless ? totalTwoPawnless[c1][c2] : totalTwoPawns[c1][c2];
    } else {
        kernel = indexscheme::enumerateThreeMen<c1, c2, c3, pawnless, plan.kernelFlip>(
            kingM, square(plan.kernelMen[0]), square(plan.kernelMen[1]), square(plan.kernelMen[2]), kingO);
        kernelTotal = pawnless ? totalThreePawnless[c1][c2][c3] : totalThreePawns[c1][c2][c3];
    }

    if constexpr (plan.epSection) {
        if (epSquare != noEpSquare) {
            // After the ordinary indices: the men not taking part in the capture, then the code.
            if (uint32_t(epSquare) > 63) return noPositionIndex;
            const uint32_t e = uint32_t(epSquare) ^ mask;
            // The side to move captures the pawn that has just passed over e from its origin.
            const uint32_t origin = mover == 0 ? e + 8 : e - 8;
            const uint32_t pushed = mover == 0 ? e - 8 : e + 8;
            if (origin > 63 || kingM == e || kingO == e || kingM == origin || kingO == origin)
                return noPositionIndex;
            bool pushedFound = false;
#pragma GCC unroll 8
            for (int32_t i = 0; i < plan.menCount; i++) {
                if (squares[i] == e || squares[i] == origin) return noPositionIndex;
                pushedFound |=
                    plan.men[i].side != mover && plan.men[i].kind == pawnKind && squares[i] == pushed;
            }
            if (!pushedFound) return noPositionIndex;

            uint64_t othersTotal;
            uint64_t others = epLeadingTerm<plan>(kingM, kingO, square(plan.kernelMen[0]),
                                                  square(plan.kernelMen[1]), othersTotal);
            if (others >= othersTotal) return noPositionIndex;
            uint32_t placed[8] = {kingM, kingO, e, origin};
            int32_t placedCount = 4;
#pragma GCC unroll 8
            for (int32_t i = 0; i < plan.menCount; i++) {
                if (plan.men[i].kind == pawnKind) placed[placedCount++] = squares[i];
            }
#pragma GCC unroll 8
            for (int32_t i = 0; i < plan.moverPieceCount; i++)
                placed[placedCount++] = square(plan.kernelMen[i]);
#pragma GCC unroll 8
            for (int32_t g = 0; g < plan.epGroupCount; g++) {
                const Group& group = plan.epGroups[g];
                uint32_t groupSquares[3];
#pragma GCC unroll 8
                for (int32_t n = 0; n < group.count; n++) groupSquares[n] = square(group.men[n]);
                others =
                    others * group.range + groupDigit(groupSquares, group.count, false, placed, placedCount);
#pragma GCC unroll 8
                for (int32_t n = 0; n < group.count; n++) placed[placedCount++] = groupSquares[n];
            }

            // The code, by the number of pawns of each side; pawns in list order unless noted.
            const uint32_t pawnA1 = square({0, 0, pawnKind}), pawnA2 = square({0, 1, pawnKind});
            const uint32_t pawnA3 = square({0, 2, pawnKind});
            const uint32_t pawnB1 = square({1, 0, pawnKind}), pawnB2 = square({1, 1, pawnKind});
            constexpr int32_t pawnsA = plan.pawnCount[0], pawnsB = plan.pawnCount[1];
            uint32_t code, codeCount;
            if constexpr (pawnsA == 1 && pawnsB == 1) {
                code = mover == 0 ? epIndex1v1White(pawnA1, pawnB1, e) : epIndex1v1Black(pawnA1, pawnB1, e);
                codeCount = 14;
            } else if constexpr (pawnsA == 2 && pawnsB == 1) {
                uint32_t lower = pawnA1, higher = pawnA2;
                if constexpr (mover == 0) {
                    code = epIndex2v1White(lower, higher, pawnB1, e);
                } else {
                    indexscheme::sortTwo(lower, higher);
                    code = epIndex2v1Black(lower, higher, pawnB1, e);
                }
                codeCount = 616;
            } else if constexpr (pawnsA == 3 && pawnsB == 1) {
                if constexpr (mover == 0) {
                    code = epIndex3v1White(pawnA1, pawnA2, pawnA3, pawnB1, e);
                } else {
                    uint32_t s1 = pawnA1, s2 = pawnA2, s3 = pawnA3;
                    indexscheme::sortTwo(s1, s2);
                    indexscheme::sortTwo(s2, s3);
                    indexscheme::sortTwo(s1, s2);
                    code = epIndex3v1Black(s1, s2, s3, pawnB1, e);
                }
                codeCount = 13244;
            } else if constexpr (pawnsA == 1 && pawnsB == 2) {
                code = mover == 0 ? epIndex1v2White(pawnA1, pawnB1, pawnB2, e)
                                  : epIndex1v2Black(pawnA1, pawnB1, pawnB2, e);
                codeCount = 616;
            } else {
                // Two pawns a side: only the first side's function, the table being symmetric.
                static_assert(pawnsA == 2 && pawnsB == 2 && mover == 0);
                code = epIndex2v2White(pawnA1, pawnA2, pawnB1, pawnB2, e);
                codeCount = 26488;
            }
            if (code >= codeCount) return noPositionIndex;
            return kernelTotal * plan.multiplier + others * codeCount + code;
        }
    }
    if (kernel >= kernelTotal) return noPositionIndex;

    // The appended digits, each among the squares left by the men placed before it.
    uint32_t placed[8] = {kingM, kingO};
    uint32_t placedPawns[8] = {};
    int32_t placedCount = 2, placedPawnCount = 0;
#pragma GCC unroll 8
    for (int32_t i = 0; i < plan.kernelCount; i++) {
        uint32_t s = square(plan.kernelMen[i]);
        placed[placedCount++] = s;
        if (plan.kernelMen[i].kind == pawnKind) placedPawns[placedPawnCount++] = s;
    }
    uint64_t digits[4] = {};
#pragma GCC unroll 8
    for (int32_t i = 0; i < plan.groupCount; i++) {
        const int32_t g = plan.placingOrder[i];
        const Group& group = plan.groups[g];
        uint32_t groupSquares[3];
#pragma GCC unroll 8
        for (int32_t n = 0; n < group.count; n++) groupSquares[n] = square(group.men[n]);
        if (group.kind == pawnKind) {
            digits[g] = groupDigit(groupSquares, group.count, true, placedPawns, placedPawnCount);
#pragma GCC unroll 8
            for (int32_t n = 0; n < group.count; n++) placedPawns[placedPawnCount++] = groupSquares[n];
        } else {
            digits[g] = groupDigit(groupSquares, group.count, false, placed, placedCount);
        }
#pragma GCC unroll 8
        for (int32_t n = 0; n < group.count; n++) placed[placedCount++] = groupSquares[n];
    }
    uint64_t index = kernel;
#pragma GCC unroll 8
    for (int32_t g = 0; g < plan.groupCount; g++) index = index * plan.groups[g].range + digits[g];
    return index;
}

// The index of a table side; the second side of a symmetric table with pawns reads the first's.
template <int32_t id, int32_t mover>
inline uint64_t indexOfTable(const SquareList sideA, const SquareList sideB, int32_t epSquare,
                             int32_t invert) {
    if constexpr (mover == 1 && isSymmetricPawnTable(id)) {
        return indexByRule<id, 0>(sideB, sideA, epSquare, invert != 0 ? 0 : 1);
    } else {
        return indexByRule<id, mover>(sideA, sideB, epSquare, invert);
    }
}

} // namespace indexrule

// Defines indexNameWhite and indexNameBlack of a table list entry.
#define TABLEBASE_DEFINE_INDEX_FUNCTIONS(id, Name)                                                           \
    static_assert(indexrule::isTableName(#Name, id));                                                        \
    uint64_t index##Name##White(const SquareList sideA, const SquareList sideB, int32_t epSquare,            \
                                int32_t invert) {                                                            \
        return indexrule::indexOfTable<id, 0>(sideA, sideB, epSquare, invert);                               \
    }                                                                                                        \
    uint64_t index##Name##Black(const SquareList sideA, const SquareList sideB, int32_t epSquare,            \
                                int32_t invert) {                                                            \
        return indexrule::indexOfTable<id, 1>(sideA, sideB, epSquare, invert);                               \
    }
