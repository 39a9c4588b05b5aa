// Bitboards and attack tables: square sets as 64-bit words (bit n = square n, a1 = 0 .. h8 = 63),
// the distance tables, empty-board attack rows, line tables, castling targets and the magic
// multiplication tables of the sliders. Everything is built once at start-up and read-only after.
#pragma once

#include <cstdint>

#if defined(__i386__)
// The hot calls between files take their first arguments in registers: the 32-bit convention
// passes them on the stack, a store and a load each.
#define REGISTER_ARGUMENTS __attribute__((regparm(3)))
#else
#define REGISTER_ARGUMENTS
#endif

constexpr int noSquare = -1; // no square: no en-passant square, an empty bit scan

// Filled by the start-up driver (initDistanceTables), indexed [a][b].
extern int32_t fileDistance[64][64];
extern int32_t rankDistance[64][64];
extern int32_t squareDistance[64][64];   // king distance
extern int32_t taxicabDistance[64][64];  // file distance + rank distance
extern int32_t castlingRightsOfColor[2]; // {3, 12}: White short + long, Black short + long

// One 16-bit chunk of a bitboard as a list of squares, highest square first.
struct SquareList16 {
    int32_t count;
    uint8_t squares[16];
};

struct RookMagicEntry {
    uint64_t mask;  // relevant occupancy
    uint64_t magic; // index = ((occupancy & mask) * magic) >> 52
    uint64_t attacks[4096];
};

struct BishopMagicEntry {
    uint64_t mask;
    uint64_t magic; // index = ((occupancy & mask) * magic) >> 55
    uint64_t attacks[512];
};

extern uint64_t squareMask[64];
extern uint64_t squareClearMask[64];
extern int8_t highestBit16[65536]; // entry 0 holds -1
extern uint8_t popCount16[65536];
extern SquareList16 squareLists16[4][65536]; // [chunk][value]: squares 16 * chunk + bit
extern uint64_t fileMask[8];
extern uint64_t rankMask[8];
constexpr uint64_t darkSquares = 0xaa55aa55aa55aa55ULL; // file + rank even (a1 is dark)
constexpr uint64_t lightSquares = ~darkSquares;
extern uint64_t notFileA;
extern uint64_t notFileH;
extern uint64_t edgeSquares;                   // files a, h and ranks 1, 8
extern uint64_t seventhRank[2];                // the rank from which a pawn of that colour promotes
extern uint64_t withinTaxicabDistance[15][64]; // [d][s]: squares at taxicab distance <= d
// Empty-board attacks by row: 4 king, 6 rook, 8 knight, 10 bishop, 12 white pawn captures,
// 13 black pawn captures, 14 queen; every other row is zero.
extern uint64_t pieceAttacks[15][64];
extern uint64_t ranksInFront[2][64]; // [colour][s]: ranks ahead of s for that colour
extern uint64_t ranksBehind[2][64];
extern uint64_t betweenMask[64][64]; // squares strictly between a and b on a shared line
extern uint64_t raysBeyond[64][64];  // [s][v]: squares beyond s on the ray from v through s
// [colour][castlingRights][back-rank occupancy byte]: king targets of the open castlings.
extern uint64_t castlingTargets[2][16][256];
extern RookMagicEntry rookMagics[64];
extern BishopMagicEntry bishopMagics[64];

// Fills the four distance tables and castlingRightsOfColor (run by the start-up driver first).
void initDistanceTables();
// Builds every other table above on its first call; later calls return at once. Returns 0.
int initBitboards();

// Highest set square, cleared in the bitboard; noSquare (bitboard unchanged) when it is empty.
// Squares come out from h8 towards a1, as from the chunk tables; the bit-scan instruction saves
// the table reads.
inline int popHighestSquare(uint64_t* bitboard) {
    const uint64_t value = *bitboard;
    if (value == 0) return noSquare;
    const int square = 63 - __builtin_clzll(value);
#if defined(__i386__)
    // A table read instead of the 64-bit shift by a variable count, which takes a test and two
    // shifts on a 32-bit processor.
    *bitboard = value & squareClearMask[square];
#else
    *bitboard = value ^ (uint64_t{1} << square);
#endif
    return square;
}

inline int popCount(uint64_t bitboard) {
#if defined(__i386__)
    // From the two 32-bit halves: one shift of the 64-bit word instead of three.
    const uint32_t low = static_cast<uint32_t>(bitboard), high = static_cast<uint32_t>(bitboard >> 32);
    return popCount16[low & 0xffff] + popCount16[low >> 16] + popCount16[high & 0xffff] +
           popCount16[high >> 16];
#else
    return popCount16[bitboard & 0xffff] + popCount16[(bitboard >> 16) & 0xffff] +
           popCount16[(bitboard >> 32) & 0xffff] + popCount16[bitboard >> 48];
#endif
}

inline bool hasSquare(uint64_t bitboard, int square) {
    return (bitboard & squareMask[square]) != 0;
}

// 1 on a dark square, 0 on a light one, from the square's own bits: no table read.
inline int squareColour(int square) {
    return ~(square ^ (square >> 3)) & 1;
}

#if defined(__i386__)
// The high 32 bits of the 64-bit product (occupancy & mask) * magic, from 32-bit halves: the
// index needs no low word, which saves its part of the multiplication and the 64-bit shift.
inline uint32_t magicProductHigh(uint64_t occupancy, uint64_t mask, uint64_t magic) {
    const uint64_t relevant = occupancy & mask;
    const uint32_t low = static_cast<uint32_t>(relevant), high = static_cast<uint32_t>(relevant >> 32);
    const uint32_t magicLow = static_cast<uint32_t>(magic), magicHigh = static_cast<uint32_t>(magic >> 32);
    return static_cast<uint32_t>((uint64_t{low} * magicLow) >> 32) + low * magicHigh + high * magicLow;
}
#endif

inline uint64_t rookAttacks(int square, uint64_t occupancy) {
    const RookMagicEntry& entry = rookMagics[square];
#if defined(__i386__)
    return entry.attacks[magicProductHigh(occupancy, entry.mask, entry.magic) >> 20];
#else
    return entry.attacks[((occupancy & entry.mask) * entry.magic) >> 52];
#endif
}

inline uint64_t bishopAttacks(int square, uint64_t occupancy) {
    const BishopMagicEntry& entry = bishopMagics[square];
#if defined(__i386__)
    return entry.attacks[magicProductHigh(occupancy, entry.mask, entry.magic) >> 23];
#else
    return entry.attacks[((occupancy & entry.mask) * entry.magic) >> 55];
#endif
}

inline uint64_t queenAttacks(int square, uint64_t occupancy) {
    return rookAttacks(square, occupancy) | bishopAttacks(square, occupancy);
}

inline uint64_t knightAttacks(int square) {
    return pieceAttacks[8][square];
}
inline uint64_t kingAttacks(int square) {
    return pieceAttacks[4][square];
}

// Squares that pawns of the colour on the set attack.
inline uint64_t pawnCaptureSquares(int colour, uint64_t set) {
    if (colour == 0) return ((set & notFileA) << 7) | ((set & notFileH) << 9);
    return ((set & notFileA) >> 9) | ((set & notFileH) >> 7);
}

// The empty square ahead of the pawn, and from its start rank also the empty square two ahead.
inline uint64_t pawnPushTargets(int colour, int square, uint64_t occupancy) {
    uint64_t empty = ~occupancy;
    if (colour == 0) {
        uint64_t single = (squareMask[square] << 8) & empty;
        return single | (((single & rankMask[2]) << 8) & empty);
    }
    uint64_t single = (squareMask[square] >> 8) & empty;
    return single | (((single & rankMask[5]) >> 8) & empty);
}

// Squares from which a pawn of the colour pushes onto the square: one step behind it, and when
// the square is on the colour's fourth rank and that step is empty, also two steps behind. A
// square on the colour's own back rank has no origin.
inline uint64_t pawnPushOrigins(int colour, int square, uint64_t occupancy) {
    if (colour == 0) {
        uint64_t single = squareMask[square] >> 8;
        return single | (((single & ~occupancy) >> 8) & rankMask[1]);
    }
    uint64_t single = squareMask[square] << 8;
    return single | (((single & ~occupancy) << 8) & rankMask[6]);
}

// King targets of the castlings that the rights allow and whose squares between are empty.
inline uint64_t castlingKingTargets(int colour, int castlingRights, uint64_t allPieces) {
    int backRank = colour == 0 ? static_cast<int>(allPieces & 0xff) : static_cast<int>(allPieces >> 56);
    return castlingTargets[colour][castlingRights & 15][backRank];
}
