// The tablebase probe: square lists and piece counts, the table by the counts, the index of the
// table side, and the stored byte or word widened to a raw value.
#include "tablebase/probe.h"

#include "tablebase/blockcache.h"
#include "tablebase/descriptors.h"
#include "tablebase/indexscheme.h"
#include "tablebase/registration.h"

namespace {

// Table kppkp, second side to move: positions the files store with a wrong value.
constexpr uint64_t kppkpCorrections[] = {56802428, 56811076, 56849992, 56858640,
                                         59592489, 67775659, 71071628};
constexpr int32_t kppkpId = 36;

// A signed byte of a one-byte table as a raw value.
inline int widenTableByte(int byte) {
    if (byte == 0) return 0;
    if (byte == 127) return unknownTablebaseValue;
    if (byte == -128) return 32640;
    if (byte == -127) return -32640;
    return byte > 0 ? byte + 32640 : byte - 32640;
}

} // namespace

void fillSquareList(uint64_t bitboard, int32_t* count, int32_t* squares) {
    *count = popCount(bitboard);
    if (*count > 3) return;
    for (int32_t i = 0; bitboard != 0; i++) squares[i] = popHighestSquare(&bitboard);
}

int readTablebaseValue(int id, int side, uint64_t index) {
    const TablebaseDescriptor& descriptor = tablebaseDescriptors[id];
    if (descriptor.flags & symmetricTable) side = 0;
    if (cacheEntryCount == 0 || descriptor.cacheChains[side] == nullptr) return unknownTablebaseValue;
    // Beyond the stored length lie only positions outside the index function's domain.
    if (index >= descriptor.length[side]) return unknownTablebaseValue;
    if (descriptor.flags & twoByteValues) {
        uint32_t block = uint32_t(index >> 12), offset = uint32_t(2 * (index & 0xfff));
        int low = readCachedTablebaseByte(id, side, block, offset);
        if (low == noTablebaseByte) return unknownTablebaseValue;
        int high = readCachedTablebaseByte(id, side, block, offset + 1);
        if (high == noTablebaseByte) return unknownTablebaseValue;
        return high * 256 + (low & 0xff);
    }
    if (id == kppkpId && side == 1) {
        for (uint64_t corrected : kppkpCorrections)
            if (index == corrected) return -32639;
    }
    int byte = readCachedTablebaseByte(id, side, uint32_t(index >> 13), uint32_t(index & 0x1fff));
    if (byte == noTablebaseByte) return unknownTablebaseValue;
    return widenTableByte(byte);
}

int probeTablebase(const BoardPosition* position) {
    SquareList lists[2];
    int32_t counts[10];
    const uint64_t* pieces = position->pieceBitboards;
    // Slots kind * 3: pawns, knights, bishops, rooks, queens; the counts in the same order.
    constexpr int pieceCodes[5] = {whitePawn, whiteKnight, whiteBishop, whiteRook, whiteQueen};
    for (int colour = 0; colour < 2; colour++) {
        for (int kind = 0; kind < 5; kind++)
            fillSquareList(pieces[pieceCodes[kind] + colour], &counts[colour * 5 + kind],
                           &lists[colour][kind * 3]);
    }
    int32_t id = lookupTableId(counts);
    if (id == 0) return noTablebaseValue;
    lists[white][15] = position->kingSquare[white];
    lists[black][15] = position->kingSquare[black];

    int side = position->activeColor, invert = 0;
    const int32_t* sideA = lists[white];
    const int32_t* sideB = lists[black];
    if (id < 0) {
        // The table holds the position with the colours exchanged.
        id = -id;
        side = 1 - side;
        invert = 1;
        sideA = lists[black];
        sideB = lists[white];
    }

    lockSpinLock(&tablebaseLock);
    if (!isTableRegistered(id, side)) {
        unlockSpinLock(&tablebaseLock);
        return noTablebaseValue;
    }
    // An e.p. square counts only when a pawn of the side to move attacks it.
    int32_t epSquare = noEpSquare;
    int mover = position->activeColor;
    int ep = position->enPassantSquare;
    if (ep >= 0 && ep < 64 && (pieceAttacks[whitePawn + 1 - mover][ep] & pieces[whitePawn + mover]) != 0)
        epSquare = ep;
    const TablebaseDescriptor& descriptor = tablebaseDescriptors[id];
    int raw = unknownTablebaseValue;
    if (descriptor.indexFunction[side] != nullptr) {
        uint64_t index = descriptor.indexFunction[side](sideA, sideB, epSquare, invert);
        raw = readTablebaseValue(id, side, index);
    }
    unlockSpinLock(&tablebaseLock);

    if (raw == unknownTablebaseValue) return noTablebaseValue;
    if (raw == 0) return 0;
    return tablebaseDistanceToScore(raw > 0 ? 32767 - raw : -raw - 32766);
}
