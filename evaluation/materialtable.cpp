// The material table and its endgame rules: which material can win against which, how much of an
// advantage survives when the weaker side can give up a piece for the last pawn, and the square-level
// recognisers of the endings that material alone cannot judge.

#include "evaluation/materialtable.h"

#include <algorithm>

#include "evaluation/evaluationtables.h"

// Judges how far a material balance can be turned into a win, for each side separately.
// fillMaterialTable walks through every pair of material codes once and stores a scale and an
// ending type per side. During evaluation materialTableIndex finds the entry for a position, and
// endgameScaleFactor refines a stored type from the actual squares. Scales run from 0, nothing to
// be won, to 16, no reduction. The recognisers read square sets built by initEvaluationTables,
// while filling the table needs the codes alone.
MaterialEntry materialTable[materialCodeCount * materialCodeCount];

namespace {

// A material code taken apart.
struct Material {
    int queens;
    int rooks;
    int lightBishop;
    int darkBishop;
    int knights;
    int pawns;
};

// Bit 0 holds the queen, bits 1-2 the rooks, 3 and 4 the light and dark bishop, 5-6 the knights
// and 7-8 the pawns. Code 130 = 128 + 2 is one rook and one pawn. encodeMaterial must keep the
// same layout, and so must the code that subtracts 1 << 7, 1 << 1 or 1 << 5 to take off a man.
Material decodeMaterial(uint32_t code) {
    return {static_cast<int>(code & 1),        static_cast<int>((code >> 1) & 3),
            static_cast<int>((code >> 3) & 1), static_cast<int>((code >> 4) & 1),
            static_cast<int>((code >> 5) & 3), static_cast<int>((code >> 7) & 3)};
}

uint32_t encodeMaterial(const Material& m) {
    return static_cast<uint32_t>(m.queens | m.rooks << 1 | m.lightBishop << 3 | m.darkBishop << 4 |
                                 m.knights << 5 | m.pawns << 7);
}

// Counts the square colours covered, so it is at most 2 however many bishops there are.
int bishopsOf(const Material& m) {
    return m.lightBishop + m.darkBishop;
}

int piecesOf(const Material& m) {
    return m.queens + m.rooks + bishopsOf(m) + m.knights;
}

void cancelPair(int* a, int* b) {
    int n = std::min(*a, *b);
    *a -= n;
    *b -= n;
}

bool cannotWinAfterExchanges(uint32_t ownCode, uint32_t otherCode) {
    return !hasWinningChances(ownCode, otherCode, nullptr, true);
}

// Scale when the weaker side's best sacrifice for the last pawn leaves a rook (6), a bishop (10) or
// a knight (8) up against a material that cannot win.
int sacrificeScale(int sacrifice) {
    switch (sacrifice) {
    case 6: return 1;
    case 10: return 2;
    case 8: return 4;
    default: return 16;
    }
}

// Rank index 0..7 counted from the colour's own back rank.
int relativeRank(int colour, int square) {
    return colour == white ? square >> 3 : 7 - (square >> 3);
}

// The pawn's own rank counts as in front, and so do the neighbouring files: for a white pawn on e4
// a king on d4 or f8 qualifies, one on d3 does not.
bool isKingInFront(int kingSquare, int pawnSquare, int colour) {
    return hasSquare(threeFilesInFront[colour][pawnSquare], kingSquare);
}

// The files of the pawns as a set of rank-1 squares.
uint64_t pawnFiles(uint64_t pawns) {
    uint64_t files = 0;
    while (pawns) files |= squareMask[popHighestSquare(&pawns) & 7];
    return files;
}

// A single file means doubled pawns and passes on any file. An empty set matches nothing.
bool isFilePatternOf(uint64_t files, uint64_t first, uint64_t second) {
    return files == first || files == second || popCount(files) == 1;
}

// The strong side's pawns that can still be promoted: rook-file pawns whose corner the bishop does
// not cover are left out when the defending king holds that corner and no pawn on the next file
// can drive it away.
uint64_t countablePawns(const BoardPosition* position, int colour) {
    uint64_t pawns = position->pieceBitboards[whitePawn + colour];
    bool lightBishop = (position->pieceBitboards[whiteBishop + colour] & lightSquares) != 0;
    // Picks the promotion corner of the colour the bishop cannot reach: with a light-squared
    // bishop White's is h8 (63), otherwise a8 (56).
    int corner = colour == white ? (lightBishop ? 63 : 56) : (lightBishop ? 0 : 7);
    int defender = position->kingSquare[1 - colour];
    // With a light-squared white bishop, pawns on h4 and h5 and the black king on g7, both pawns
    // drop out. One white pawn anywhere on the g-file would keep them.
    if (squareDistance[defender][corner] <= 1 && (pawns & adjacentFileSquares[corner]) == 0)
        return pawns & ~fileMask[corner & 7];
    return pawns;
}

bool hasOppositeBishops(const BoardPosition* position) {
    uint64_t bishops = position->pieceBitboards[whiteBishop] | position->pieceBitboards[blackBishop];
    return countPieces(position, whiteBishop) == 1 && countPieces(position, blackBishop) == 1 &&
           (bishops & lightSquares) != 0 && (bishops & darkSquares) != 0;
}

// Gives 0 only when all pawns stand on rook files with the defender in front of each. Pawns on
// both the a- and the h-file therefore keep 16, since no king can be in front of both.
int scaleKpOnlyFactor(uint64_t pawns, int defender, int colour) {
    if (pawns & ~(fileMask[0] | fileMask[7])) return 16;
    while (pawns)
        if (!isKingInFront(defender, popHighestSquare(&pawns), colour)) return 16;
    return 0;
}

int scaleKrpKrFactor(int pawn, int attacker, int defender, int colour) {
    if (!isKingInFront(defender, pawn, colour)) return 16;
    if (hasSquare(wingFiles, pawn)) return 2;
    // With the defender in front of a centre pawn, both the pawn and its king must have reached
    // their sixth rank to keep 16. A white pawn on d5 facing a king on d8 gets 2.
    if (relativeRank(colour, attacker) < 5 || relativeRank(colour, pawn) < 5) return 2;
    return 16;
}

// A defender who is not in front of a pawn may still hold it, if he is at most one file away, or
// two files away with the pawn on a lower rank than he is. White pawns on f5 and h5 against a king
// on g6 give 4; with that king on g8 the first test returns 16.
int scaleKrppKrFactor(uint64_t pawns, int defender, int colour) {
    if (relativeRank(colour, defender) == 7) return 16;
    for (uint64_t rest = pawns; rest;) {
        int pawn = popHighestSquare(&rest);
        if (isKingInFront(defender, pawn, colour)) continue;
        int distance = fileDistance[pawn][defender];
        if (distance > 2 || (distance == 2 && relativeRank(colour, pawn) >= relativeRank(colour, defender)))
            return 16;
    }
    return isFilePatternOf(pawnFiles(pawns), pawnFilesAC, pawnFilesFH) ? 4 : 16;
}

int scaleKqpKqFactor(int pawn, int attacker, int defender, int colour) {
    // Equal distance counts against the attacker. The divisor halves just the results where the
    // defender is not in front: 4 becomes 2 for a wing pawn up to the sixth rank, 16 becomes 8
    // otherwise.
    int divisor = squareDistance[attacker][pawn] < squareDistance[defender][pawn] ? 1 : 2;
    bool inFront = isKingInFront(defender, pawn, colour);
    if (relativeRank(colour, pawn) <= 5 && hasSquare(wingFiles, pawn)) return inFront ? 1 : 4 / divisor;
    return inFront ? 4 : 16 / divisor;
}

int scaleKqppKqFactor(uint64_t pawns, int defender, int colour) {
    for (uint64_t rest = pawns; rest;)
        if (!isKingInFront(defender, popHighestSquare(&rest), colour)) return 16;
    return isFilePatternOf(pawnFiles(pawns), pawnFilesAB, pawnFilesGH) ? 4 : 16;
}

} // namespace

// The first matching pattern wins, so a lone rook and pawn against rook and bishop is typed
// scaleKrpKb, not scaleKrpKr. The codes are copies, so cancelling here leaves the caller's values
// alone. type may be null; it is written only for the uncancelled material, and gets 0 when no
// pattern fits.
bool hasWinningChances(uint32_t ownCode, uint32_t otherCode, int32_t* type, bool afterExchanges) {
    if (afterExchanges) cancelEqualMaterial(&ownCode, &otherCode);
    Material own = decodeMaterial(ownCode), other = decodeMaterial(otherCode);
    int pieces = piecesOf(own), bishops = bishopsOf(own);
    bool loneRook = own.rooks == 1 && own.queens == 0 && bishops == 0 && own.knights == 0;
    bool loneQueen = own.queens == 1 && own.rooks == 0 && bishops == 0 && own.knights == 0;
    int found = 0;
    if (pieces == 0 && own.pawns > 0)
        found = scaleKpOnly;
    else if (own.knights == 2 && pieces == 2 && own.pawns == 0 && piecesOf(other) == 0 && other.pawns > 0)
        found = scaleKnnKp;
    else if (bishops == 1 && own.queens == 0 && own.rooks == 0 && own.knights == 0 && own.pawns > 0)
        found = scaleKbp;
    else if (loneRook && own.pawns == 1 && bishopsOf(other) > 0)
        found = scaleKrpKb;
    else if (loneRook && own.pawns == 1 && other.rooks > 0)
        found = scaleKrpKr;
    else if (loneRook && own.pawns == 2 && other.rooks > 0)
        found = scaleKrppKr;
    else if (loneQueen && own.pawns == 1 && other.queens > 0)
        found = scaleKqpKq;
    else if (loneQueen && own.pawns == 2 && other.queens > 0)
        found = scaleKqppKq;
    if (type != nullptr && !afterExchanges) *type = found;
    if (found != 0) return true;
    // Without pawns or heavy pieces it takes three knights, bishops on both colours, or bishop and
    // knight. A single minor piece or two knights alone return false.
    return own.pawns > 0 || own.queens > 0 || own.rooks > 0 || own.knights == 3 ||
           (own.lightBishop && own.darkBishop) || (own.knights > 0 && bishops > 0);
}

// Trades like for like first, then bishops of different colours, then bishops against knights.
// Afterwards at most one side has minor pieces left: rook and bishop against rook and knight
// leaves nothing. A queen and a rook can still face each other, and pawns are never cancelled.
void cancelEqualMaterial(uint32_t* codeA, uint32_t* codeB) {
    Material a = decodeMaterial(*codeA), b = decodeMaterial(*codeB);
    cancelPair(&a.queens, &b.queens);
    cancelPair(&a.rooks, &b.rooks);
    cancelPair(&a.lightBishop, &b.lightBishop);
    cancelPair(&a.darkBishop, &b.darkBishop);
    cancelPair(&a.lightBishop, &b.darkBishop);
    cancelPair(&a.darkBishop, &b.lightBishop);
    cancelPair(&a.knights, &b.knights);
    cancelPair(&a.lightBishop, &b.knights);
    cancelPair(&a.darkBishop, &b.knights);
    cancelPair(&a.knights, &b.lightBishop);
    cancelPair(&a.knights, &b.darkBishop);
    *codeA = encodeMaterial(a);
    *codeB = encodeMaterial(b);
}

// strongCode must contain a pawn, or taking off 1 << 7 would borrow from beyond the code. With two
// or more pawns sacrifice stays 0, because the pawns left over always count as winning chances.
int scaleWithPawns(uint32_t strongCode, uint32_t weakCode) {
    Material a = decodeMaterial(strongCode), b = decodeMaterial(weakCode);
    uint32_t fewerPawns = strongCode - (1u << 7);
    int sacrifice = 0;
    // Tried in the order rook, bishop, knight, which sacrificeScale maps to 1, 2 and 4, so the
    // strongest reduction applies. Rook and pawn against rook and bishop gives 10: once the bishop
    // takes the pawn, the rooks cancel and nothing is left to win with.
    if (b.rooks > 0 && cannotWinAfterExchanges(fewerPawns, weakCode - (1u << 1)))
        sacrifice = 6;
    else if ((b.lightBishop && cannotWinAfterExchanges(fewerPawns, weakCode & ~(1u << 3))) ||
             (b.darkBishop && cannotWinAfterExchanges(fewerPawns, weakCode & ~(1u << 4))))
        sacrifice = 10;
    else if (b.knights > 0 && cannotWinAfterExchanges(fewerPawns, weakCode - (1u << 5)))
        sacrifice = 8;
    int pieces = piecesOf(a);
    int heavyAndBishops = b.queens + b.rooks + bishopsOf(b);
    bool opposite =
        bishopsOf(a) > 0 && ((b.lightBishop && !a.lightBishop) || (b.darkBishop && !a.darkBishop));
    if (pieces == 0 && a.pawns == 1) return heavyAndBishops > 0 ? 0 : b.knights > 0 ? 4 : 16;
    if (pieces == 0 && a.pawns == 2) return heavyAndBishops > 1 ? 2 : 8;
    // The single piece must be a bishop here, since opposite requires one. The 8 and 0 agree with
    // what endgameScaleFactor returns for opposite bishops.
    if (pieces == 1 && opposite) return a.pawns >= 2 ? 8 : 0;
    if (pieces == 1 && a.pawns == 1) {
        if (a.queens) {
            if (b.rooks >= 2) return 1;
            if (b.rooks + b.knights + bishopsOf(b) >= 2) return 12;
        }
        return sacrificeScale(sacrifice);
    }
    if (pieces == 2 && a.pawns == 1 && a.rooks == 2 && b.queens) return 2;
    if (pieces == 2 && a.pawns == 1 && sacrifice != 0) return sacrificeScale(sacrifice);
    if (pieces == 2 && a.queens == 0 && a.rooks < 2 && a.rooks == b.rooks && opposite) return 12;
    return 16;
}

// Works on what is left after equal exchanges. A queen against rook and knight gets 1 but against
// a lone rook 16; a rook against one minor piece gets 2, against two 1; a lone minor piece gets 0.
int scaleWithoutPawns(uint32_t strongCode, uint32_t weakCode) {
    cancelEqualMaterial(&strongCode, &weakCode);
    Material a = decodeMaterial(strongCode), b = decodeMaterial(weakCode);
    int pieces = piecesOf(a), minors = bishopsOf(b) + b.knights;
    if (pieces == 0) return 0;
    if (pieces == 1) {
        if (a.queens) {
            if ((b.rooks > 0 && b.rooks + minors > 1) || b.knights >= 2) return 1;
        } else if (a.rooks) {
            if (b.queens || b.rooks) return 1;
            if (minors > 0) return minors == 1 ? 2 : 1;
        } else {
            return 0;
        }
    }
    if (a.lightBishop && a.darkBishop) {
        if (b.rooks) return 2;
        if (b.knights) return 8;
    }
    return 16;
}

// Recursion takes the place of two nested loops: level 0 runs over the white codes, level 1 over
// the black ones, and level 2 fills one entry. The codes passed to the first call are ignored.
void fillMaterialTable(uint32_t whiteCode, uint32_t blackCode, int level) {
    if (level < 2) {
        for (uint32_t code = 0; code < materialCodeCount; code++)
            fillMaterialTable(level == 0 ? code : whiteCode, level == 0 ? 0 : code, level + 1);
        return;
    }
    MaterialEntry& entry = materialTable[whiteCode + materialCodeCount * blackCode];
    uint32_t codes[2] = {whiteCode, blackCode};
    for (int side = white; side <= black; side++) {
        uint32_t own = codes[side], other = codes[1 - side];
        int32_t type = 0;
        int scale = 0;
        if (hasWinningChances(own, other, &type, false)) {
            // Rook and knight against rook passes the first test but has only a knight after the
            // exchange, so it gets 1 rather than 0. Pawnless material that still has chances goes
            // on to scaleWithoutPawns.
            if (decodeMaterial(own).pawns == 0)
                scale = hasWinningChances(own, other, nullptr, true) ? scaleWithoutPawns(own, other) : 1;
            else
                scale = scaleWithPawns(own, other);
        }
        if (side == white)
            entry.whiteScale = static_cast<uint8_t>(scale), entry.whiteType = type;
        else
            entry.blackScale = static_cast<uint8_t>(scale), entry.blackType = type;
    }
}

int materialTableIndex(const BoardPosition* position) {
    uint32_t signature = position->materialSignature;
    int codes[2];
    for (int side = white; side <= black; side++) {
        // The pawn count takes the bishop counter's place, so it lands in bits 7-8.
        int pawns = std::min<int>(position->pawnCount[side], 8);
        uint32_t pieces = (signature >> (16 * side)) & 0xfff;
        uint64_t bishops = position->pieceBitboards[whiteBishop + side];
        // 8 and 16 are the bishop bits that decodeMaterial reads. Two bishops on one square colour
        // set a single bit.
        codes[side] = materialCode[pawns * 4096 + static_cast<int>(pieces)] +
                      ((bishops & lightSquares) ? 8 : 0) + ((bishops & darkSquares) ? 16 : 0);
    }
    return codes[white] + static_cast<int>(materialCodeCount) * codes[black];
}

int endgameScaleFactor(const BoardPosition* position, int type, int colour) {
    uint64_t pawns = position->pieceBitboards[whitePawn + colour];
    int attacker = position->kingSquare[colour], defender = position->kingSquare[1 - colour];
    // popHighestSquare removes the square from the set it is given, so it works on a copy and the
    // cases below still see all the pawns.
    uint64_t highest = pawns;
    int pawn = popHighestSquare(&highest);
    switch (type) {
    case scaleKpOnly: return scaleKpOnlyFactor(pawns, defender, colour);
    case scaleKnnKp:
        // The weaker side's pawns are tested against the stronger side's zone: with white knights,
        // a black pawn on d4 gives 8, while one that has reached d3 gives 0.
        return (position->pieceBitboards[whitePawn + 1 - colour] & advancedPawnZone[colour]) ? 8 : 0;
    case scaleKbp: {
        int countable = popCount(countablePawns(position, colour));
        if (hasOppositeBishops(position)) return countable >= 2 ? 8 : 0;
        return countable >= 1 ? 16 : 0;
    }
    case scaleKrpKr: return pawn == noSquare ? 16 : scaleKrpKrFactor(pawn, attacker, defender, colour);
    case scaleKrppKr: return scaleKrppKrFactor(pawns, defender, colour);
    case scaleKqpKq: return pawn == noSquare ? 16 : scaleKqpKqFactor(pawn, attacker, defender, colour);
    case scaleKqppKq: return scaleKqppKqFactor(pawns, defender, colour);
    default: return 16;
    }
}

int cornerPenalty(const BoardPosition* position, int weakColour) {
    int strong = 1 - weakColour;
    int weakKing = position->kingSquare[weakColour];
    int base = cornerDistanceAny[weakKing];
    // Bishops decide the corner; knights alone mate in any corner (a fixed light-corner table
    // for them would score a position and its colour flip differently).
    uint64_t bishops = position->pieceBitboards[whiteBishop + strong];
    if (bishops != 0 && countPieces(position, whiteRook + strong) == 0 &&
        countPieces(position, whiteQueen + strong) == 0) {
        if ((bishops & lightSquares) == 0) base = cornerDistanceDark[weakKing];
        if ((bishops & darkSquares) == 0) base = cornerDistanceLight[weakKing];
    }
    // Larger when the weak king is near the wanted corner and the strong king close to it. A king
    // on a1 with the other king two steps away gets 35 - 10 + 15 * 9 = 160 from the any-corner
    // table, and 35 - 10 + 15 * 24 = 385 when only a dark-squared bishop decides.
    return 35 - 5 * squareDistance[weakKing][position->kingSquare[strong]] + 15 * base;
}
