// Builds the bitboard tables: masks, 16-bit scan and count tables, empty-board attack rows,
// line tables, castling targets and the magic slider tables.
#include "board/bitboard.h"

// Fills the global board tables in an order where later steps read the results of earlier ones.
// initDistanceTables has to run before initBitboards, which takes king and knight moves, line
// steps and taxicab sets from the distances. Inside initBitboards the single-square masks come
// first, then the file and rank masks, then the empty-board attack rows. The line tables and the
// magic slider tables are derived from those rows, so moving a step up can silently leave tables
// empty or wrong.
int32_t fileDistance[64][64];
int32_t rankDistance[64][64];
int32_t squareDistance[64][64];
int32_t taxicabDistance[64][64];
int32_t castlingRightsOfColor[2];

uint64_t squareMask[64];
uint64_t squareClearMask[64];
int8_t highestBit16[65536];
uint8_t popCount16[65536];
SquareList16 squareLists16[4][65536];
uint64_t fileMask[8];
uint64_t rankMask[8];
uint64_t notFileA;
uint64_t notFileH;
uint64_t edgeSquares;
uint64_t seventhRank[2];
uint64_t withinTaxicabDistance[15][64];
uint64_t pieceAttacks[15][64];
uint64_t ranksInFront[2][64];
uint64_t ranksBehind[2][64];
uint64_t betweenMask[64][64];
uint64_t raysBeyond[64][64];
uint64_t castlingTargets[2][16][256];
// Each square has a full 4096-entry array, about 2 MB in all; squares with fewer than 12 relevant
// bits leave part of theirs at zero.
RookMagicEntry rookMagics[64];
BishopMagicEntry bishopMagics[64];

namespace {

// Set at the start of the build, not at its end: a call from a second thread during the build
// would return before the tables are complete, so the first call belongs in single-threaded
// start-up.
bool bitboardsBuilt = false;

// One multiplier per square, from a1 to h8. buildMagics stores its results without a collision
// check, so a changed number that sends two occupancies with different attacks to the same index
// would spoil lookups without any error.
const uint64_t rookMagicNumbers[64] = {
    0x2080001040002480, 0x5200400020820100, 0xa000810601442,    0x4200081014320002, 0x410005000a080004,
    0x900020602810400,  0x402008008100104,  0x80098000a24100,   0x1f00401020004000, 0x500081020412400,
    0x221440044080,     0x8092008001000,    0x109040020011440,  0x4004120400020100, 0x3e24110200042a,
    0x20080044100020,   0x248001001900800,  0x11005200c02400,   0x2420002a00100062, 0x10012800024c83,
    0x10411000a020101,  0x240000800c002240, 0x802204212004200,  0xa000490010,       0x80004040002000,
    0x4200100208400184, 0x20000a4008000425, 0x4098209010040203, 0x1300010200100820, 0x18050040080,
    0x200140010160,     0x100410024820,     0x104014800480,     0x1224004410900049, 0x4881300049200805,
    0x6c001002060008,   0x984010800080888,  0x10010210400c00,   0x801202600080880,  0x2000002042001401,
    0x80104020416001,   0x200012000c001800, 0x200408002000,     0x110028024201010,  0x430100020400180e,
    0x552808820004,     0x200012001401500c, 0x44410018010400e2, 0x4419028800080,    0x4040000833201010,
    0x200600042002201,  0x1000064204041a00, 0x248001041008,     0x88208090020,      0x906024100810018,
    0x80008211000048,   0x3028348200410222, 0x86010400101,      0x824402000081205,  0x192082420081002,
    0x44040108020012,   0x841004208040041,  0x200020081004a,    0x1000009040210402};

const uint64_t bishopMagicNumbers[64] = {
    0x8200801504244,    0x4a040304000802,   0x1010641050200002, 0x2085004240090052, 0x288194242030166,
    0x144060201004002,  0x480018080010,     0x4008c803104481,   0x4204004200524200, 0x2100431002c01811,
    0x16405000201,      0x40024011400120,   0x1001010140842080, 0xc20002c04206221,  0x4000a00a24000,
    0x180821012000,     0x406120d01026400,  0x26108400480e40,   0x2002000042000a18, 0xc0408400404802,
    0x184000022080046,  0x2004020030811200, 0x400080414010900,  0x25009221104401c,  0x3004040403082800,
    0x20020d001280,     0x800100002002200,  0x40800042201c0,    0x424040000410040,  0x28010a040b101003,
    0x600540100040600,  0x102009040881702,  0x680144100840060,  0x801404101884800,  0x3010040404020010,
    0x2440202020080080, 0x2d01010200440204, 0x3008002a20044012, 0x10210010022230,   0x5201400c08000c28,
    0x4102188420204404, 0x440208824000040,  0x22214002800,      0x41100a100c01020,  0x12061004010044,
    0x481420400020,     0x2240014112200,    0x48281110080014,   0x41032220002,      0x900328101502000,
    0x400020120082600,  0x108021000b110002, 0x21105052022408,   0x50020993000,      0x403008450480201c,
    0x1000422c12411108, 0x1c0105010002000,  0x20000810748a0504, 0x1400004802209,    0x90004021054060,
    0x20020001004439,   0x4000020954110010, 0x1000081009240900, 0x200412b000112010};

const int rookDirections[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}}; // {file step, rank step}
const int bishopDirections[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// Walks the four directions from the square: every square up to and including the first
// occupied one, or up to the edge.
uint64_t slidingAttacks(int square, uint64_t occupancy, const int directions[4][2]) {
    uint64_t attacks = 0;
    for (int d = 0; d < 4; d++) {
        int file = (square & 7) + directions[d][0];
        int rank = (square >> 3) + directions[d][1];
        // File and rank are tested separately, so a walk cannot run off the h-file onto the a-file
        // of the next rank.
        while (file >= 0 && file < 8 && rank >= 0 && rank < 8) {
            int target = rank * 8 + file;
            attacks |= squareMask[target];
            if (occupancy & squareMask[target]) break;
            file += directions[d][0];
            rank += directions[d][1];
        }
    }
    return attacks;
}

// The empty-board set less the edge lines that do not hold the square itself.
uint64_t relevantOccupancy(int square, uint64_t emptyBoardAttacks) {
    // A piece on the last square of a ray cannot change the attacks, because the walk ends there
    // anyway; leaving it out shortens the index. A rook on a1 keeps a2 to a7 and b1 to g1, 12 bits
    // for 4096 entries. A bishop on d4 keeps 9 bits for 512.
    uint64_t edges = 0;
    int file = square & 7, rank = square >> 3;
    if (file != 0) edges |= fileMask[0];
    if (file != 7) edges |= fileMask[7];
    if (rank != 0) edges |= rankMask[0];
    if (rank != 7) edges |= rankMask[7];
    return emptyBoardAttacks & ~edges;
}

// On 32-bit x86 popHighestSquare clears the bit through squareClearMask, so this works only once
// the single-square masks are filled.
int scanHighest(uint64_t* bitboard) {
    return popHighestSquare(bitboard);
}

void buildCastlingTargets() {
    for (int colour = 0; colour < 2; colour++) {
        int base = colour == 0 ? 0 : 56;
        // These bits have to agree with castlingRightsOfColor: 1 | 2 = 3 for White, 4 | 8 = 12 for
        // Black.
        int shortBit = colour == 0 ? 1 : 4, longBit = colour == 0 ? 2 : 8;
        for (int rights = 0; rights < 16; rights++) {
            for (int occupancy = 0; occupancy < 256; occupancy++) {
                uint64_t targets = 0;
                bool shortOpen = (occupancy & (1 << 5 | 1 << 6)) == 0;
                // The b-file square counts too, although the king does not cross it, because the
                // rook does. With White's rights 3 and occupancy 0x91 (a1, e1, h1), both g1 and c1
                // become targets. Attacks on the king's path play no part in this table.
                bool longOpen = (occupancy & (1 << 1 | 1 << 2 | 1 << 3)) == 0;
                if ((rights & shortBit) && shortOpen) targets |= squareMask[base + 6];
                if ((rights & longBit) && longOpen) targets |= squareMask[base + 2];
                castlingTargets[colour][rights][occupancy] = targets;
            }
        }
    }
}

void buildMagics() {
    for (int square = 0; square < 64; square++) {
        RookMagicEntry& rook = rookMagics[square];
        rook.mask = relevantOccupancy(square, pieceAttacks[6][square]);
        rook.magic = rookMagicNumbers[square];
        for (uint64_t& attack : rook.attacks) attack = 0;
        // Every subset of the mask, by the carry-rippler enumeration.
        uint64_t subset = 0;
        // Subtracting the mask and masking again steps to the next subset: mask 5 yields 0, 1, 4,
        // 5 and then 0 again. The test stands at the end because the empty subset is both the
        // first one to store and the stop signal.
        do {
            // The shift keeps the top 12 bits of the product, below 4096. rookAttacks computes the
            // same index, so the two have to change together.
            rook.attacks[(subset * rook.magic) >> 52] = slidingAttacks(square, subset, rookDirections);
            subset = (subset - rook.mask) & rook.mask;
        } while (subset != 0);

        BishopMagicEntry& bishop = bishopMagics[square];
        bishop.mask = relevantOccupancy(square, pieceAttacks[10][square]);
        bishop.magic = bishopMagicNumbers[square];
        for (uint64_t& attack : bishop.attacks) attack = 0;
        subset = 0;
        do {
            // Here 64 - 55 = 9 bits remain, matching the 512 entries and the index in
            // bishopAttacks.
            bishop.attacks[(subset * bishop.magic) >> 55] = slidingAttacks(square, subset, bishopDirections);
            subset = (subset - bishop.mask) & bishop.mask;
        } while (subset != 0);
    }
}

} // namespace

void initDistanceTables() {
    for (int a = 0; a < 64; a++) {
        for (int b = 0; b < 64; b++) {
            // For a1 (0) and c2 (10) this gives 2 files and 1 rank, so king distance 2 and taxicab
            // distance 3.
            int files = (a & 7) - (b & 7), ranks = (a >> 3) - (b >> 3);
            if (files < 0) files = -files;
            if (ranks < 0) ranks = -ranks;
            fileDistance[a][b] = files;
            rankDistance[a][b] = ranks;
            squareDistance[a][b] = files > ranks ? files : ranks;
            taxicabDistance[a][b] = files + ranks;
        }
    }
    castlingRightsOfColor[0] = 3;
    castlingRightsOfColor[1] = 12;
}

int initBitboards() {
    if (bitboardsBuilt) return 0;
    bitboardsBuilt = true;

    for (int square = 0; square < 64; square++) {
        squareMask[square] = 1ULL << square;
        squareClearMask[square] = ~squareMask[square];
    }

    highestBit16[0] = -1;
    popCount16[0] = 0;
    for (int value = 1; value < 65536; value++) {
        int highest = 15;
        while (!(value & (1 << highest))) highest--;
        highestBit16[value] = static_cast<int8_t>(highest);
        // value >> 1 is smaller than value, so its entry is already filled: 13 takes the 2 of
        // entry 6 and adds its low bit, giving 3.
        popCount16[value] = static_cast<uint8_t>(popCount16[value >> 1] + (value & 1));
    }

    for (int i = 0; i < 8; i++) {
        fileMask[i] = 0;
        rankMask[i] = 0;
    }
    for (int square = 0; square < 64; square++) {
        fileMask[square & 7] |= squareMask[square];
        rankMask[square >> 3] |= squareMask[square];
    }
    for (int square = 0; square < 64; square++) {
        // 14 is the distance from a1 to h8, so the last row covers the whole board, and row 0
        // holds just the square itself.
        for (int d = 0; d < 15; d++) {
            uint64_t within = 0;
            for (int target = 0; target < 64; target++)
                if (taxicabDistance[square][target] <= d) within |= squareMask[target];
            withinTaxicabDistance[d][square] = within;
        }
    }

    notFileA = ~fileMask[0];
    notFileH = ~fileMask[7];
    edgeSquares = fileMask[0] | fileMask[7] | rankMask[0] | rankMask[7];
    seventhRank[0] = rankMask[6];
    seventhRank[1] = rankMask[1];

    for (int row = 0; row < 15; row++)
        for (int square = 0; square < 64; square++) pieceAttacks[row][square] = 0;
    for (int square = 0; square < 64; square++) {
        for (int target = 0; target < 64; target++) {
            if (squareDistance[square][target] == 1) pieceAttacks[4][square] |= squareMask[target];
            int step = target - square;
            // The step alone would accept moves that wrap round the board edge: h1 (7) plus 10 is
            // b3 (17), six files away. The king distance of 2 required below rejects it.
            bool knightStep = step == 6 || step == -6 || step == 10 || step == -10 || step == 15 ||
                              step == -15 || step == 17 || step == -17;
            if (knightStep && squareDistance[square][target] == 2)
                pieceAttacks[8][square] |= squareMask[target];
        }
        pieceAttacks[6][square] = slidingAttacks(square, 0, rookDirections);
        pieceAttacks[10][square] = slidingAttacks(square, 0, bishopDirections);
        pieceAttacks[14][square] = pieceAttacks[6][square] | pieceAttacks[10][square];
        int file = square & 7, rank = square >> 3;
        // The rank test keeps the target inside 0 to 63, and the file tests stop a capture from
        // wrapping to the opposite edge.
        if (rank < 7) {
            if (file > 0) pieceAttacks[12][square] |= squareMask[square + 7];
            if (file < 7) pieceAttacks[12][square] |= squareMask[square + 9];
        }
        if (rank > 0) {
            if (file > 0) pieceAttacks[13][square] |= squareMask[square - 9];
            if (file < 7) pieceAttacks[13][square] |= squareMask[square - 7];
        }
    }

    // Pairs that share no line are not visited below and keep these zeros.
    for (int a = 0; a < 64; a++)
        for (int b = 0; b < 64; b++) betweenMask[a][b] = raysBeyond[a][b] = 0;
    for (int a = 0; a < 64; a++) {
        uint64_t line = pieceAttacks[14][a];
        while (line) {
            int b = scanHighest(&line);
            // Both squares lie on one line, so the division is exact and gives the single-square
            // step: a1 to d4 is 27 / 3 = 9. The divisor is not zero, since a square is absent from
            // its own attack row, provided the distance tables are filled.
            int step = (b - a) / squareDistance[a][b];
            for (int s = a + step; s != b; s += step) betweenMask[a][b] |= squareMask[s];
            int previous = b;
            // A step past the edge shows up as a jump: h4 (31) plus 1 is a5 (32), at distance 7,
            // so the ray ends on h4.
            for (int s = b + step; s >= 0 && s < 64 && squareDistance[previous][s] == 1; s += step) {
                // The indices are swapped compared with betweenMask: with a = a1 and b = c1, the
                // squares d1 to h1 go to raysBeyond[c1][a1].
                raysBeyond[b][a] |= squareMask[s];
                previous = s;
            }
        }
    }

    buildCastlingTargets();

    for (int square = 0; square < 64; square++) {
        int rank = square >> 3;
        uint64_t above = 0, below = 0;
        for (int r = 0; r < 8; r++) {
            if (r > rank) above |= rankMask[r];
            if (r < rank) below |= rankMask[r];
        }
        // The square's own rank is in neither set, and Black's sets are White's exchanged: e4 has
        // ranks 5 to 8 in front for White and 1 to 3 for Black.
        ranksInFront[0][square] = above;
        ranksBehind[0][square] = below;
        ranksInFront[1][square] = below;
        ranksBehind[1][square] = above;
    }

    for (int chunk = 0; chunk < 4; chunk++) {
        for (int value = 0; value < 65536; value++) {
            SquareList16& list = squareLists16[chunk][value];
            // Shifting first makes the list hold real board squares: chunk 1 with value 0x8001
            // lists 31, then 16.
            uint64_t squares = static_cast<uint64_t>(value) << (16 * chunk);
            list.count = 0;
            // Unused places hold 0, which is also a1, so readers have to go by count.
            for (uint8_t& s : list.squares) s = 0;
            while (squares) list.squares[list.count++] = static_cast<uint8_t>(scanHighest(&squares));
        }
    }

    // Comes after the rook and bishop rows and the file and rank masks, from which the relevant
    // occupancies are cut.
    buildMagics();
    return 0;
}
