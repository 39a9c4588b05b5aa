// Test support for the tablebase index functions: the men of a table read from its name, all
// placements of them around a king pair, and legality (who attacks whom, which e.p. captures
// exist) computed here by plain ray walks, independently of the engine's board code.
#pragma once

#include "tablebase/descriptors.h"
#include "tablebase/indexscheme.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace tablebasetesting {

enum Kind : int32_t { pawn = 0, knight, bishop, rook, queen };

struct TableMan {
    int32_t side, kind, slot;
};

// The men besides the kings, like men adjacent, as the name lists them.
struct TableLayout {
    int32_t id;
    int32_t count[2][5];
    int32_t menCount;
    TableMan men[8];
    bool hasPawns[2];
};

inline TableLayout tableLayout(int32_t id) {
    TableLayout layout{};
    layout.id = id;
    int32_t side = -1;
    for (const char* letter = tablebaseNames[id]; *letter != 0; letter++) {
        if (*letter == 'k') {
            side++;
            continue;
        }
        int32_t kind = *letter == 'q'   ? queen
                       : *letter == 'r' ? rook
                       : *letter == 'b' ? bishop
                       : *letter == 'n' ? knight
                                        : pawn;
        layout.men[layout.menCount++] = {side, kind, kind * 3 + layout.count[side][kind]++};
    }
    layout.hasPawns[0] = layout.count[0][pawn] > 0;
    layout.hasPawns[1] = layout.count[1][pawn] > 0;
    return layout;
}

// A position in the table's frame: side 0's pawns move up.
struct Placement {
    SquareList list[2];
    uint64_t occupied;
};

inline int32_t fileOf(int32_t square) {
    return square & 7;
}
inline int32_t rankOf(int32_t square) {
    return square >> 3;
}
inline uint64_t bit(int32_t square) {
    return uint64_t(1) << square;
}
inline bool onBoard(int32_t file, int32_t rank) {
    return file >= 0 && file < 8 && rank >= 0 && rank < 8;
}

inline bool isSliderAttack(int32_t from, int32_t target, uint64_t occupied, const int32_t (*directions)[2]) {
    for (int32_t d = 0; d < 4; d++) {
        int32_t file = fileOf(from) + directions[d][0], rank = rankOf(from) + directions[d][1];
        while (onBoard(file, rank)) {
            int32_t square = rank * 8 + file;
            if (square == target) return true;
            if (occupied & bit(square)) break;
            file += directions[d][0], rank += directions[d][1];
        }
    }
    return false;
}

// Whether a man of the kind standing on from, of the given side, attacks target.
inline bool attacksSquare(int32_t kind, int32_t side, int32_t from, int32_t target, uint64_t occupied) {
    static const int32_t straight[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    static const int32_t diagonal[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    int32_t files = fileOf(target) - fileOf(from), ranks = rankOf(target) - rankOf(from);
    switch (kind) {
    case pawn: return (files == 1 || files == -1) && ranks == (side == 0 ? 1 : -1);
    case knight: return files * files + ranks * ranks == 5;
    case bishop: return isSliderAttack(from, target, occupied, diagonal);
    case rook: return isSliderAttack(from, target, occupied, straight);
    default:
        return isSliderAttack(from, target, occupied, straight) ||
               isSliderAttack(from, target, occupied, diagonal);
    }
}

inline bool kingsTouch(int32_t a, int32_t b) {
    int32_t files = fileOf(a) - fileOf(b), ranks = rankOf(a) - rankOf(b);
    return files >= -1 && files <= 1 && ranks >= -1 && ranks <= 1;
}

// The side not to move is not in check (the kings are apart already).
inline bool isLegal(const TableLayout& layout, const Placement& placement, int32_t mover) {
    int32_t target = placement.list[1 - mover][15];
    for (int32_t i = 0; i < layout.menCount; i++) {
        const TableMan& man = layout.men[i];
        if (man.side != mover) continue;
        if (attacksSquare(man.kind, mover, placement.list[mover][man.slot], target, placement.occupied)) {
            return false;
        }
    }
    return true;
}

// E.p. squares the side to move could capture on: a pawn of the other side that may just have
// made its double step (passed and origin squares empty) with a pawn of the mover beside it.
inline int32_t epSquares(const TableLayout& layout, const Placement& placement, int32_t mover,
                         int32_t* squares) {
    int32_t count = 0;
    if (!layout.hasPawns[0] || !layout.hasPawns[1]) return 0;
    int32_t other = 1 - mover;
    for (int32_t n = 0; n < layout.count[other][pawn]; n++) {
        int32_t pushed = placement.list[other][n];
        int32_t step = mover == 0 ? 8 : -8; // toward the pushed pawn's origin
        int32_t doubleStepRank = mover == 0 ? 4 : 3;
        if (rankOf(pushed) != doubleStepRank) continue;
        if (placement.occupied & (bit(pushed + step) | bit(pushed + 2 * step))) continue;
        bool capturer = false;
        for (int32_t m = 0; m < layout.count[mover][pawn]; m++) {
            int32_t square = placement.list[mover][m];
            capturer |= rankOf(square) == rankOf(pushed) && (square == pushed - 1 || square == pushed + 1);
        }
        if (capturer) squares[count++] = pushed + step;
    }
    return count;
}

// Calls visit(placement) for every placement of the table's men on distinct squares around the
// two kings, pawns on ranks 2 to 7, like men in descending square order in their slots.
template <typename Visit>
void forEachPlacement(const TableLayout& layout, int32_t kingA, int32_t kingB, Visit&& visit) {
    Placement placement;
    memset(&placement, 0, sizeof placement);
    placement.list[0][15] = kingA;
    placement.list[1][15] = kingB;
    placement.occupied = bit(kingA) | bit(kingB);
    auto place = [&](auto& self, int32_t i) -> void {
        if (i == layout.menCount) {
            visit(placement);
            return;
        }
        const TableMan& man = layout.men[i];
        int32_t lowest = man.kind == pawn ? 8 : 0, highest = man.kind == pawn ? 55 : 63;
        if (i > 0 && layout.men[i - 1].side == man.side && layout.men[i - 1].kind == man.kind) {
            highest = placement.list[man.side][man.slot - 1] - 1;
        }
        for (int32_t square = lowest; square <= highest; square++) {
            if (placement.occupied & bit(square)) continue;
            placement.list[man.side][man.slot] = square;
            placement.occupied |= bit(square);
            self(self, i + 1);
            placement.occupied &= ~bit(square);
        }
    };
    place(place, 0);
}

// Set of indices below a bound, as a bitmap.
struct IndexSet {
    std::vector<uint64_t> bits;
    explicit IndexSet(uint64_t bound) : bits((bound + 63) / 64) {}
    // False when the index was there already.
    bool insert(uint64_t index) {
        uint64_t& word = bits[index / 64];
        uint64_t mask = uint64_t(1) << (index % 64);
        bool fresh = (word & mask) == 0;
        word |= mask;
        return fresh;
    }
};

} // namespace tablebasetesting
