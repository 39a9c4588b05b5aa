// Retrograde solving of king and one man against king. Every legal placement is numbered by the
// engine's index function; the values are found level by level: mated positions, then wins in n
// moves (a move to a loss in n - 1), then losses in n (every move to a win in at most n).
#include "tools/tbgen/solver.h"

#include "board/bitboard.h"
#include "board/position.h"
#include "tablebase/descriptors.h"
#include "tablebase/indexscheme.h"

#include <cstdio>

namespace {

// Gives each table index one representative placement, lists its successors once, then sweeps over
// these lists until the distances settle. whiteChildren and blackChildren store indices for the
// other side to move, so a value is looked up by flipping the side. A promotion reads the finished
// bytes of the promoted man's table instead, which is why the pawn's table is solved last. Results
// leave as signed bytes through valueByte, and byteValue reads them back. A position still
// unresolved after the sweeps is written as a draw.
enum State : int8_t { unresolved = 0, won = 1, lost = 2, drawn = 3 };

// Seen from the side to move. A mate on the board is lost in 0, so wins start at 1.
struct Value {
    int8_t state = unresolved;
    int16_t moves = 0;
};

// A successor: in this table (other side to move), in a table the pawn promoted into (second
// side to move there), or a draw (the man captured, only kings left).
struct Child {
    int32_t table; // 0 this table, else the table id; -1 a draw
    uint32_t index;
};

// Squares count from 0 with 8 to a rank; -1 in whiteKing marks an index that no legal placement
// reached.
struct Placement {
    int32_t whiteKing, man, blackKing;
};

int32_t manSlot(int32_t id) {
    switch (id) {
    case 1: return 0;   // pawn
    case 2: return 3;   // knight
    case 3: return 6;   // bishop
    case 4: return 9;   // rook
    default: return 12; // queen
    }
}

// The man is White's in every table. For the pawn these are the capture squares only, which serve
// to detect check; its pushes are made in whiteChildren.
uint64_t manAttacks(int32_t id, int32_t square, uint64_t occupancy) {
    switch (id) {
    case 1: return pieceAttacks[whitePawn][square];
    case 2: return knightAttacks(square);
    case 3: return bishopAttacks(square, occupancy);
    case 4: return rookAttacks(square, occupancy);
    default: return queenAttacks(square, occupancy);
    }
}

// Both lists are zeroed first, so slots without a man hold 0. Black has no pawn, so there is never
// an en-passant square to pass.
uint64_t indexOf(int32_t id, int32_t side, const Placement& p) {
    SquareList a, b;
    for (int32_t i = 0; i < 16; i++) a[i] = b[i] = 0;
    a[15] = p.whiteKing;
    a[manSlot(id)] = p.man;
    b[15] = p.blackKing;
    return tablebaseDescriptors[id].indexFunction[side](a, b, noEpSquare, 0);
}

bool touches(int32_t a, int32_t b) {
    return (kingAttacks(a) >> b) & 1;
}

bool isLegalPlacement(int32_t id, int32_t side, const Placement& p) {
    if (p.whiteKing == p.man || p.blackKing == p.man || p.whiteKing == p.blackKing) return false;
    if (touches(p.whiteKing, p.blackKing)) return false;
    if (id == 1 && (p.man < 8 || p.man > 55)) return false;
    uint64_t occupancy = squareMask[p.whiteKing] | squareMask[p.man] | squareMask[p.blackKing];
    // With White to move the black king must not stand in check.
    return side == 1 || !((manAttacks(id, p.man, occupancy) >> p.blackKing) & 1);
}

// Meant for Black to move: isLegalPlacement already rules this check out when White is to move.
bool isBlackInCheck(int32_t id, const Placement& p) {
    uint64_t occupancy = squareMask[p.whiteKing] | squareMask[p.man] | squareMask[p.blackKing];
    return (manAttacks(id, p.man, occupancy) >> p.blackKing) & 1;
}

void whiteChildren(int32_t id, const Placement& p, std::vector<Child>& out) {
    uint64_t occupancy = squareMask[p.whiteKing] | squareMask[p.man] | squareMask[p.blackKing];
    // Squares next to the black king are removed here, the only way a lone king can restrict the
    // white one.
    uint64_t kingTargets =
        kingAttacks(p.whiteKing) & ~squareMask[p.man] & ~kingAttacks(p.blackKing) & ~squareMask[p.blackKing];
    while (kingTargets) {
        int32_t to = popHighestSquare(&kingTargets);
        out.push_back({0, uint32_t(indexOf(id, 1, {to, p.man, p.blackKing}))});
    }
    if (id != 1) {
        uint64_t targets =
            manAttacks(id, p.man, occupancy) & ~squareMask[p.whiteKing] & ~squareMask[p.blackKing];
        while (targets) {
            int32_t to = popHighestSquare(&targets);
            out.push_back({0, uint32_t(indexOf(id, 1, {p.whiteKing, to, p.blackKing}))});
        }
        return;
    }
    // The man stands on 8 to 55, so the square ahead is at most 63 and the mask lookup stays in
    // range.
    int32_t ahead = p.man + 8;
    if (occupancy & squareMask[ahead]) return;
    if (ahead >= 56) {
        // The promoted man's number is also its table id, and Black is to move there.
        for (int32_t promoted = 2; promoted <= 5; promoted++)
            out.push_back({promoted, uint32_t(indexOf(promoted, 1, {p.whiteKing, ahead, p.blackKing}))});
        return;
    }
    out.push_back({0, uint32_t(indexOf(id, 1, {p.whiteKing, ahead, p.blackKing}))});
    // Only from the second rank; the square ahead is already known to be empty, so just the
    // farther one is tested. From 12 the pawn reaches 20 and 28.
    if (p.man < 16 && !(occupancy & squareMask[ahead + 8]))
        out.push_back({0, uint32_t(indexOf(id, 1, {p.whiteKing, ahead + 8, p.blackKing}))});
}

void blackChildren(int32_t id, const Placement& p, std::vector<Child>& out) {
    // Squares the white king guards are gone from the targets, so a man it protects cannot be
    // taken below.
    uint64_t targets = kingAttacks(p.blackKing) & ~kingAttacks(p.whiteKing) & ~squareMask[p.whiteKing];
    while (targets) {
        int32_t to = popHighestSquare(&targets);
        if (to == p.man) {
            out.push_back({-1, 0}); // the man is taken: a draw
            continue;
        }
        // The king is placed on its new square and its old one left empty, so that a line attack
        // passes through it. With a rook on 0 and the king going from 4 to 5, the rook still
        // attacks 5; the old occupancy would hide that and allow an illegal move.
        uint64_t occupancy = squareMask[p.whiteKing] | squareMask[p.man] | squareMask[to];
        if ((manAttacks(id, p.man, occupancy) >> to) & 1) continue;
        out.push_back({0, uint32_t(indexOf(id, 0, {p.whiteKing, p.man, to}))});
    }
}

// Wins in 1 to 126 become 126 down to 1, losses in 0 to 125 become -126 up to -1. A win in 127 or
// more shares -128, a loss in 126 or more shares -127.
int8_t valueByte(const Value& value) {
    if (value.state == won) return value.moves >= 127 ? int8_t(-128) : int8_t(127 - value.moves);
    if (value.state == lost) return value.moves >= 126 ? int8_t(-127) : int8_t(value.moves - 126);
    return 0;
}

// Undoes valueByte except where distances were merged: -128 comes back as 127 moves and -127 as
// 126. The filler 127 reads as a draw.
Value byteValue(int8_t byte) {
    if (byte == 0 || byte == 127) return {drawn, 0};
    if (byte == -128) return {won, 127};
    if (byte == -127) return {lost, 126};
    if (byte > 0) return {won, int16_t(127 - byte)};
    return {lost, int16_t(byte + 126)};
}

} // namespace

bool solveThreeManTable(int32_t id, std::vector<SolvedTable>& solved) {
    if (id < 1 || id > 5) return false;
    if (solved.size() < 6) solved.resize(6);
    // The id is set only after a table is complete, so it doubles as the mark that nothing is left
    // to do.
    if (solved[id].id == id) return true;
    if (id == 1) {
        for (int32_t promoted = 2; promoted <= 5; promoted++) solveThreeManTable(promoted, solved);
    }
    const TablebaseDescriptor& descriptor = tablebaseDescriptors[id];
    std::vector<Placement> positions[2];
    std::vector<Value> values[2];
    std::vector<std::vector<Child>> children[2];
    for (int32_t side = 0; side < 2; side++) {
        uint64_t length = descriptor.length[side];
        std::vector<uint8_t> seen(length, 0);
        positions[side].resize(length, {-1, -1, -1});
        for (int32_t whiteKing = 0; whiteKing < 64; whiteKing++)
            for (int32_t man = 0; man < 64; man++)
                for (int32_t blackKing = 0; blackKing < 64; blackKing++) {
                    Placement p{whiteKing, man, blackKing};
                    if (!isLegalPlacement(id, side, p)) continue;
                    uint64_t index = indexOf(id, side, p);
                    // Checked before the arrays below are indexed; on failure the table keeps its
                    // old id and does not count as solved.
                    if (index >= length) {
                        fprintf(stderr, "%s: legal position beyond the table's length\n", descriptor.name);
                        return false;
                    }
                    // Where several placements share an index, the first one met stands for them
                    // all.
                    if (!seen[index]) seen[index] = 1, positions[side][index] = p;
                }
        values[side].assign(length, Value{});
        children[side].resize(length);
    }
    // Successors, and the positions that end the game at once.
    for (int32_t side = 0; side < 2; side++) {
        for (uint64_t index = 0; index < positions[side].size(); index++) {
            const Placement& p = positions[side][index];
            if (p.whiteKing < 0) continue;
            std::vector<Child>& list = children[side][index];
            if (side == 0)
                whiteChildren(id, p, list);
            else
                blackChildren(id, p, list);
            // No move means mate or stalemate. Settling it here also keeps empty lists out of the
            // loss sweep, where a position without successors would pass as having only won ones.
            if (list.empty()) {
                bool mated = side == 1 && isBlackInCheck(id, p);
                values[side][index] = mated ? Value{lost, 0} : Value{drawn, 0};
            }
        }
    }
    // The result is from the view of the side to move in the child, so a lost child is a win for
    // the mover.
    auto childValue = [&](int32_t side, const Child& child) -> Value {
        if (child.table < 0) return {drawn, 0};
        if (child.table == 0) return values[1 - side][child.index];
        return byteValue(solved[child.table].bytes[1][child.index]);
    };
    int32_t quietLevels = 0;
    // A quiet level does not prove the end: a promotion has its value from the start but counts
    // only when n reaches it. If the sole winning move promotes to a loss in 9, the pawn position
    // is resolved at n = 10, perhaps after several levels without change. Forty quiet levels in a
    // row stop the loop.
    for (int32_t n = 1; n <= 127 && quietLevels < 40; n++) {
        bool changed = false;
        for (int32_t side = 0; side < 2; side++) {
            for (uint64_t index = 0; index < values[side].size(); index++) {
                if (positions[side][index].whiteKing < 0 || values[side][index].state != unresolved) continue;
                for (const Child& child : children[side][index]) {
                    Value v = childValue(side, child);
                    // Exact equality gives the shortest win, as nearer losses were used at earlier
                    // levels. A win set in this sweep cannot affect another one, so the order of
                    // sides and indices does not matter.
                    if (v.state == lost && v.moves == n - 1) {
                        values[side][index] = {won, int16_t(n)};
                        changed = true;
                        break;
                    }
                }
            }
        }
        // Must follow the win sweep of the same n, whose new wins count here. If one black move
        // allows a win in 2 and the other a win in 4, the position is lost in 4.
        for (int32_t side = 0; side < 2; side++) {
            for (uint64_t index = 0; index < values[side].size(); index++) {
                if (positions[side][index].whiteKing < 0 || values[side][index].state != unresolved) continue;
                bool allWon = true;
                for (const Child& child : children[side][index]) {
                    Value v = childValue(side, child);
                    // A drawn or unresolved successor is enough to hold the position back.
                    if (v.state != won || v.moves > n) {
                        allWon = false;
                        break;
                    }
                }
                if (allWon) {
                    values[side][index] = {lost, int16_t(n)};
                    changed = true;
                }
            }
        }
        quietLevels = changed ? 0 : quietLevels + 1;
    }
    SolvedTable& table = solved[id];
    table.id = id;
    for (int32_t side = 0; side < 2; side++) {
        // Indices without a placement keep 127, which valueByte never yields because no win has 0
        // moves.
        table.bytes[side].assign(values[side].size(), int8_t(127));
        for (uint64_t index = 0; index < values[side].size(); index++) {
            if (positions[side][index].whiteKing < 0) continue;
            const Value& v = values[side][index];
            table.bytes[side][index] = valueByte(v);
            if (v.state == won && v.moves > table.longestWin) table.longestWin = v.moves;
        }
    }
    return true;
}

// Fills every index, whether or not a legal position maps to it, and leaves longestWin as it was.
void fillSyntheticTable(int32_t id, SolvedTable* table) {
    table->id = id;
    for (int32_t side = 0; side < 2; side++) {
        uint64_t length = tablebaseDescriptors[id].length[side];
        table->bytes[side].resize(length);
        for (uint64_t index = 0; index < length; index++)
            table->bytes[side][index] = syntheticTableByte(side, index);
    }
}
