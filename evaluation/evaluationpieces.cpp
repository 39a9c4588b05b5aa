// The piece terms, written once for both colours: everything is told for White and a Black piece
// scores the same with the opposite sign in the packed sum, with sets of the other colour and
// ranks mirrored. Each piece's own row of the piece-against-piece tables already has the right
// colours.

#include "evaluation/evaluationpieces.h"

#include <algorithm>

#include "evaluation/evaluation.h"
#include "evaluation/evaluationtables.h"

namespace {

uint64_t sameColourSquares(int square) {
    return squareColour(square) ? darkSquares : lightSquares;
}

// Per-piece values that differ by kind.
struct PieceKind {
    int32_t holeBonus;      // each attacked hole
    int32_t standingOnHole; // the piece stands on one
    int32_t kingAttackWeight;
    int32_t kingDefence;
};

const PieceKind rookKind = {packScore(2, 2), packScore(2, 2), 40, packScore(3, 1)};
const PieceKind knightKind = {packScore(2, 2), packScore(2, 2), 20, packScore(4, 2)};
const PieceKind bishopKind = {packScore(2, 2), packScore(2, 2), 20, packScore(2, 1)};
const PieceKind queenKind = {packScore(2, 1), 0, 80, packScore(5, 2)};

// One side's pieces: the sets they read, taken from the state once, and the sums they add, kept
// here while the side's pieces are scored and written to the state once at the end (every sum is
// order-free). The colour is a template parameter so that its tests, mirrored sets and the sign of
// the packed sum fold at compile time.
template <int Colour> struct SideContext {
    static constexpr int colour = Colour;
    static constexpr int other = 1 - Colour;
    // Files b-g of ranks 4-6 for White, of ranks 5-3 for Black.
    static constexpr uint64_t outpostBand = Colour == white ? 0x00007e7e7e000000ULL : 0x0000007e7e7e0000ULL;
    const BoardPosition* position;
    const EvaluationState* state;
    uint64_t mobilityArea;
    uint64_t enemyUnguarded;
    uint64_t enemyHoles;
    uint64_t enemyPawnAttacks;
    uint64_t ownPawnAttacks;
    uint64_t enemyKingZone;
    uint64_t scoredKingZone; // the enemy king zone when that king's safety is scored, else empty
    uint64_t ownKingZone;
    uint64_t enemyHeavies;      // enemy rooks and queens
    uint64_t looseEnemyPawns;   // enemy pawns no enemy piece guards
    uint64_t outposts;          // squares of ranks 4-6 (own view) off the edge no enemy pawn can attack
    uint64_t supportedOutposts; // those an own pawn guards
    uint64_t holesAndPawnThreats;

    int32_t packed = 0; // the side's own view: good terms positive
    int32_t opening = 0;
    int32_t endgame = 0;
    uint64_t attacked = 0;
    int32_t threats = 0;        // threats by the side
    int32_t threatsAgainst = 0; // its pieces attacked by enemy pawns: threats of the other side
    int32_t kingAttackers = 0;
    int32_t kingAttackWeights = 0;
    int32_t enemyHalfExtra = 0;

    SideContext(const BoardPosition* position, const EvaluationState* state)
        : position(position), state(state), mobilityArea(state->mobilityArea[colour]),
          enemyUnguarded(state->unguardedPieces[other]), enemyHoles(state->holes[other]),
          enemyPawnAttacks(state->pawnAttacks[other]), ownPawnAttacks(state->pawnAttacks[colour]),
          enemyKingZone(state->kingZone[other]),
          scoredKingZone(state->evaluateKingSafety[other] ? state->kingZone[other] : 0),
          ownKingZone(state->kingZone[colour]), enemyHeavies(enemy(whiteRook) | enemy(whiteQueen)),
          looseEnemyPawns(enemy(whitePawn) & enemyUnguarded),
          outposts(outpostBand & ~state->pawnReachAttacks[other]),
          supportedOutposts(outposts & ownPawnAttacks), holesAndPawnThreats(enemyHoles | enemyPawnAttacks) {}

    uint64_t enemy(int whiteCode) const { return position->pieceBitboards[whiteCode + other]; }
    uint64_t own(int whiteCode) const { return position->pieceBitboards[whiteCode + colour]; }
    void addBoth(int32_t value) {
        opening += value;
        endgame += value;
    }
};

// No more than one square in the set: clearing its lowest square leaves it empty, which is
// cheaper than counting.
inline bool atMostOneSquare(uint64_t set) {
    return (set & (set - 1)) == 0;
}

template <int colour> int relativeRank(int square) {
    return colour == white ? square >> 3 : 7 - (square >> 3);
}

// Steps shared by every piece kind: attack sets, holes, targets, the pawn threat against the piece,
// threats against heavier pieces, king attack and king defence.
template <int colour, int piece, size_t targetKindCount>
void addSharedTerms(SideContext<colour>& side, const PieceKind& kind, int square, uint64_t attacks,
                    uint64_t kingAttackSet, uint64_t targets, uint64_t heavierVictims,
                    const int (&targetKinds)[targetKindCount]) {
    constexpr int other = 1 - colour;
    side.attacked |= attacks;
    // Most pieces attack no hole: the test saves the count. The enemy's holes lie on files c-f of
    // its third and fourth ranks, inside one 16-bit chunk: one table read counts them.
    constexpr int holeChunkShift = colour == white ? 32 : 16;
    if (const uint64_t holes = attacks & side.enemyHoles)
        side.packed += kind.holeBonus * popCount16[(holes >> holeChunkShift) & 0xffff];
    uint64_t hit = attacks & targets;
    for (size_t i = 0; i < targetKindCount && hit; i++)
        if (hit & side.enemy(targetKinds[i])) side.packed += pieceAttackBonus[piece][targetKinds[i] + other];
    // Few pieces stand on a hole or where an enemy pawn takes them: one test for both.
    if (hasSquare(side.holesAndPawnThreats, square)) {
        if (hasSquare(side.enemyHoles, square)) side.packed += kind.standingOnHole;
        if (hasSquare(side.enemyPawnAttacks, square)) {
            side.packed += pieceAttackBonus[whitePawn + other][piece];
            side.threatsAgainst++;
        }
    }
    if (attacks & heavierVictims) side.threats++;
    if (kingAttackSet & side.scoredKingZone) {
        side.kingAttackers++;
        side.kingAttackWeights += kind.kingAttackWeight;
    }
    if (attacks & side.ownKingZone) side.packed += kind.kingDefence;
}

// The piece on the line between this slider and the enemy king that both see, when it is one of the
// allowed codes (bit per piece code).
template <int colour, int piece>
void addLineBonus(SideContext<colour>& side, int square, uint64_t attacks, bool rookLine,
                  uint32_t allowedPieces) {
    const BoardPosition* position = side.position;
    int king = position->kingSquare[1 - colour];
#if defined(__i386__)
    if (rookLine) {
        // Same file or same rank from the squares' bits: spares two table reads and the 64-bit test.
        const int difference = square ^ king;
        if ((difference & 7) != 0 && (difference & 56) != 0) return;
    } else if (!hasSquare(pieceAttacks[whiteBishop][square], king)) {
        return;
    }
#else
    if (!hasSquare(pieceAttacks[rookLine ? whiteRook : whiteBishop][square], king)) return;
#endif
    uint64_t fromKing =
        rookLine ? rookAttacks(king, position->allPieces) : bishopAttacks(king, position->allPieces);
    uint64_t seen = attacks & fromKing & betweenMask[square][king];
    int between = popHighestSquare(&seen);
    if (between == noSquare) return;
    int man = position->board[between];
    if (man != 0 && (allowedPieces >> man & 1)) side.packed += pieceXrayBonus[piece][man];
}

constexpr uint32_t anyPiece = 0xfff0;
constexpr uint32_t knightsAndBishops =
    1u << whiteKnight | 1u << blackKnight | 1u << whiteBishop | 1u << blackBishop;
constexpr uint32_t kingsAndRooks = 1u << whiteKing | 1u << blackKing | 1u << whiteRook | 1u << blackRook;

// The scorers take the sets that are the same for every piece of the kind, made once per side.

template <int c> void evaluateRook(SideContext<c>& side, int s, uint64_t seeThrough, uint64_t targets) {
    constexpr int o = 1 - c;
    constexpr int piece = whiteRook + c;
    const BoardPosition* position = side.position;
    const EvaluationState* state = side.state;
    uint64_t attacks = rookAttacks(s, position->allPieces);
    uint64_t xray = rookAttacks(s, seeThrough);
    int mobility = popCount(xray & side.mobilityArea);
    side.packed += packScore(2 * mobility - 16, 4 * mobility - 32);
    static constexpr int targetKinds[] = {whiteKnight, whiteBishop, whitePawn, whiteQueen};
    addSharedTerms<c, piece>(side, rookKind, s, attacks, xray, targets, side.enemy(whiteQueen), targetKinds);
    addLineBonus<c, piece>(side, s, attacks, true, anyPiece);

    int rank = s >> 3, file = s & 7, r = relativeRank<c>(s);
    if (hasSquare(side.supportedOutposts, s)) {
        bool active = (attacks & (side.enemyKingZone | (side.enemyUnguarded & rankMask[rank]))) != 0;
        side.packed += active ? packScore(4, 6) : packScore(1, 2);
    }
    if ((side.own(whitePawn) & fileMask[file]) == 0) {
        side.addBoth((side.enemy(whitePawn) & fileMask[file]) == 0 ? 20 : 10);
        if (state->evaluateKingSafety[o]) {
            int kingFile = position->kingSquare[o] & 7;
            if (kingFile == file)
                side.opening += 20;
            else if (std::abs(kingFile - file) == 1)
                side.opening += 10;
        }
    }
    uint64_t trapSquares = c == white ? whiteCornerTrapSquares : blackCornerTrapSquares;
    if (hasSquare(trapSquares, s) && (attacks & centreFiles) == 0 &&
        atMostOneSquare(attacks & rankMask[rank] & ~position->colorPieces[c])) {
        // Boxed in by its own king (or a pawn) between it and the centre: much worse.
        side.addBoth((backRankInnerSquares[s] & (side.own(whiteKing) | side.own(whitePawn))) ? -48 : -12);
    }
    constexpr int enemyBackRank = c == white ? 7 : 0, enemyPawnRank = c == white ? 6 : 1;
    if (r == 6 && ((side.enemy(whitePawn) & rankMask[enemyPawnRank]) ||
                   (position->kingSquare[o] >> 3) == enemyBackRank))
        side.packed += packScore(20, 40);
    if (r == 7 && nonPawnCount(position, c) == 2) {
        int below = c == white ? s - 8 : s + 8;
        uint64_t allPawns = position->pieceBitboards[whitePawn] | position->pieceBitboards[blackPawn];
        if (hasSquare(state->passedPawns[c], below) && (side.enemy(whiteRook) & fileInFront[o][s]) &&
            (allPawns & adjacentFileSquares[s]) == 0)
            side.endgame -= 90;
    }
    if (r >= 4) side.enemyHalfExtra += 1;
#if !defined(__i386__)
    if (side.enemy(whiteRook) == 0 && side.own(whitePawn) != 0) {
        bool passer = state->passedPawns[c] != 0;
        side.opening += passer ? 25 : 15;
        side.endgame += passer ? 50 : 30;
    }
#endif
}

template <int c> void evaluateKnight(SideContext<c>& side, int s, uint64_t targets) {
    constexpr int piece = whiteKnight + c;
    uint64_t attacks = pieceAttacks[whiteKnight][s];
    // The forward squares lie on two neighbouring ranks, which fold onto different bytes of one
    // 16-bit chunk: one table read instead of the four of a population count.
    const uint64_t forward = attacks & side.mobilityArea & ranksInFront[c][s];
    uint32_t folded = static_cast<uint32_t>(forward) | static_cast<uint32_t>(forward >> 32);
    folded |= folded >> 16;
    side.packed += packScore(6, 8) * popCount16[folded & 0xffff];
    static constexpr int targetKinds[] = {whitePawn, whiteBishop, whiteRook, whiteQueen};
    addSharedTerms<c, piece>(side, knightKind, s, attacks, attacks, targets, side.enemyHeavies, targetKinds);

    uint64_t enemyBishops = side.enemy(whiteBishop);
    if (side.enemy(whiteKnight) == 0 && enemyBishops != 0 && (enemyBishops & sameColourSquares(s)) == 0)
        side.packed += packScore(2, 2);
    if (hasSquare(side.outposts, s)) {
        int32_t outpost = packScore(2, 3);
        if (hasSquare(side.supportedOutposts, s)) {
            outpost = packScore(4, 6);
            if (attacks & (side.enemyUnguarded | side.enemyKingZone)) {
                outpost = relativeRank<c>(s) == 4 ? packScore(11, 13) : packScore(9, 11);
                int file = s & 7;
                if (file == 3 || file == 4) outpost += packScore(3, 3);
            }
        }
        side.packed += outpost;
    }
}

// A knight is the worst piece against a far passed pawn, more so on a rook file: the endgame
// penalty of each knight of the side, the same for all of them.
template <int c> int knightPasserPenalty(const SideContext<c>& side, uint64_t passers) {
    int king = side.position->kingSquare[c];
    int penalty = 0;
    while (passers) {
        int pawn = popHighestSquare(&passers);
        bool kingBehind = relativeRank<c>(king) > relativeRank<c>(pawn);
        int distance = kingBehind ? squareDistance[king][pawn] : fileDistance[king][pawn];
        penalty += rookPawnFileWeight[pawn & 7] + distance;
    }
    return penalty;
}

template <int c> void evaluateBishop(SideContext<c>& side, int s, uint64_t targets, uint64_t blockers) {
    constexpr int o = 1 - c;
    constexpr int piece = whiteBishop + c;
    const BoardPosition* position = side.position;
    const EvaluationState* state = side.state;
    uint64_t attacks = bishopAttacks(s, position->allPieces & ~side.own(whiteQueen));
    side.packed += packScore(5, 5) * popCount(attacks & side.mobilityArea & ranksInFront[c][s]);
    static constexpr int targetKinds[] = {whitePawn, whiteKnight, whiteRook, whiteQueen};
    addSharedTerms<c, piece>(side, bishopKind, s, attacks, attacks, targets, side.enemyHeavies, targetKinds);
    addLineBonus<c, piece>(side, s, attacks, false, anyPiece);

    const uint64_t blocking = attacks & ranksInFront[c][s] & blockers;
    int blocked = blocking == 0 ? 0 : atMostOneSquare(blocking) ? 1 : 2;
    side.packed += bishopPawnBlockPenalty[blocked];
    int colourIndex = squareColour(s);
    int complex = state->pawnColourWeight[colourIndex][o] / 2 - state->pawnColourWeight[colourIndex][c];
    side.packed += packScore(complex, complex);
    const uint64_t loose = side.looseEnemyPawns & sameColourSquares(s) & ranksBehind[c][s];
    if (loose != 0) side.packed += packScore(0, 2 * popCount(loose));
    if (hasSquare(side.supportedOutposts, s))
        side.packed +=
            (attacks & (side.enemyKingZone | side.enemyUnguarded)) ? packScore(4, 6) : packScore(1, 2);
    uint64_t behindKnight = side.enemy(whiteKing) | side.enemy(whiteRook) | side.enemy(whiteQueen);
    for (uint64_t knights = attacks & side.enemy(whiteKnight) & ~state->pawnReachAttacks[o]; knights;) {
        int knight = popHighestSquare(&knights);
        if (hitsBeyond(position, knight, s, behindKnight)) side.packed += packScore(4, 2);
    }
}

template <int c> void evaluateQueen(SideContext<c>& side, int s) {
    constexpr int o = 1 - c;
    constexpr int piece = whiteQueen + c;
    const BoardPosition* position = side.position;
    uint64_t straight = rookAttacks(s, position->allPieces), diagonal = bishopAttacks(s, position->allPieces);
    uint64_t attacks = straight | diagonal;
    side.packed += packScore(1, 2) * popCount(attacks & side.mobilityArea);
    static constexpr int targetKinds[] = {whiteRook, whiteKnight, whiteBishop, whitePawn, whiteQueen};
    addSharedTerms<c, piece>(side, queenKind, s, attacks, attacks, side.enemyUnguarded, 0, targetKinds);
    addLineBonus<c, piece>(side, s, straight, true, knightsAndBishops);
    addLineBonus<c, piece>(side, s, diagonal, false, kingsAndRooks);

    int proximity = 14 - taxicabDistance[s][position->kingSquare[o]];
    side.packed += packScore(proximity, proximity);
    constexpr int enemyBackRank = c == white ? 7 : 0, enemyPawnRank = c == white ? 6 : 1;
    int r = relativeRank<c>(s);
    if (r == 6 && ((side.enemy(whitePawn) & rankMask[enemyPawnRank]) ||
                   (position->kingSquare[o] >> 3) == enemyBackRank))
        side.packed += packScore(10, 20);
    if (r >= 4) side.enemyHalfExtra += 3;
}

// A bishop on the square with an enemy pawn (or own pawn and blocker) that shuts it in.
struct TrapPattern {
    int bishop;
    int pawn;
    int blocker; // -1: none; otherwise a square that must be occupied, the pawn being the bishop's own
};

const TrapPattern cornerTraps[] = {{48, 41, -1}, {57, 50, -1}, {55, 46, -1}, {62, 53, -1}};
const TrapPattern sixthRankTraps[] = {{40, 33, -1}, {47, 38, -1}};
const TrapPattern homeTraps[] = {{2, 11, 19}, {5, 12, 20}};

template <size_t n>
bool matchesTrap(const BoardPosition* position, int colour, const TrapPattern (&patterns)[n]) {
    int mirror = colour == white ? 0 : 56;
    for (const TrapPattern& trap : patterns) {
        if (position->board[trap.bishop ^ mirror] != whiteBishop + colour) continue;
        if (trap.blocker < 0) {
            if (position->board[trap.pawn ^ mirror] == whitePawn + 1 - colour) return true;
        } else if (position->board[trap.pawn ^ mirror] == whitePawn + colour &&
                   position->board[trap.blocker ^ mirror] != 0) {
            return true;
        }
    }
    return false;
}

// The bishop squares of the patterns above for White; Black's are their mirror images.
constexpr uint64_t whiteTrapBishopSquares =
    1ULL << 48 | 1ULL << 57 | 1ULL << 55 | 1ULL << 62 | 1ULL << 40 | 1ULL << 47 | 1ULL << 2 | 1ULL << 5;

template <int colour> void evaluateTrappedBishops(const BoardPosition* position, SideContext<colour>& side) {
    // Without a bishop on one of these squares no pattern matches: that saves reading them.
    constexpr uint64_t trapSquares =
        colour == white ? whiteTrapBishopSquares : __builtin_bswap64(whiteTrapBishopSquares);
    if ((position->pieceBitboards[whiteBishop + colour] & trapSquares) == 0) return;
    int penalty = 0;
    if (matchesTrap(position, colour, cornerTraps)) penalty += 100;
    if (matchesTrap(position, colour, sixthRankTraps)) penalty += 50;
    if (matchesTrap(position, colour, homeTraps)) penalty += 50;
    side.addBoth(-penalty);
}

template <int c> void evaluateSide(const BoardPosition* position, EvaluationState* state) {
    constexpr int o = 1 - c;
    SideContext<c> side(position, state);
    if (uint64_t rooks = side.own(whiteRook)) {
        uint64_t seeThrough = position->allPieces & ~(rooks | side.own(whiteQueen));
        uint64_t targets = ((side.enemy(whiteKnight) | side.enemy(whiteBishop)) & side.enemyUnguarded) |
                           side.looseEnemyPawns | side.enemy(whiteQueen);
#if defined(__i386__)
        // Rooks against none, with pawns: the same for every rook. On 32-bit processors added for
        // all of them at once, which saves instructions there (not so in the 64-bit build).
        if (side.enemy(whiteRook) == 0 && side.own(whitePawn) != 0) {
            const int count = popCount(rooks);
            bool passer = state->passedPawns[c] != 0;
            side.opening += count * (passer ? 25 : 15);
            side.endgame += count * (passer ? 50 : 30);
        }
#endif
        while (rooks) evaluateRook(side, popHighestSquare(&rooks), seeThrough, targets);
    }
    if (uint64_t knights = side.own(whiteKnight)) {
        // The penalty against enemy passers is the same for every knight: found once.
        if (state->passedPawns[o])
            side.endgame -= popCount(knights) * knightPasserPenalty(side, state->passedPawns[o]);
        uint64_t targets =
            (side.enemy(whiteBishop) & side.enemyUnguarded) | side.looseEnemyPawns | side.enemyHeavies;
        while (knights) evaluateKnight(side, popHighestSquare(&knights), targets);
    }
    if (uint64_t bishops = side.own(whiteBishop)) {
        uint64_t targets =
            (side.enemy(whiteKnight) & side.enemyUnguarded) | side.looseEnemyPawns | side.enemyHeavies;
        uint64_t blockers = side.own(whitePawn) | (side.enemy(whitePawn) & side.enemyPawnAttacks);
        while (bishops) evaluateBishop(side, popHighestSquare(&bishops), targets, blockers);
    }
    for (uint64_t queens = side.own(whiteQueen); queens;) evaluateQueen(side, popHighestSquare(&queens));
    if (side.own(whiteBishop)) evaluateTrappedBishops(position, side);

    state->packedExtra += c == white ? side.packed : -side.packed;
    state->openingValue[c] += side.opening;
    state->endgameValue[c] += side.endgame;
    state->attackedSquares[c] |= side.attacked;
    state->threatCount[c] += side.threats;
    state->threatCount[o] += side.threatsAgainst;
    state->kingAttackerCount[c] += side.kingAttackers;
    state->kingAttackWeightSum[c] += side.kingAttackWeights;
    state->enemyHalfExtra[c] += side.enemyHalfExtra;
}

} // namespace

bool hitsBeyond(const BoardPosition* position, int square, int viewpoint, uint64_t targets) {
    return (targets & raysBeyond[square][viewpoint] & bishopAttacks(square, position->allPieces)) != 0;
}

void evaluatePieces(const BoardPosition* position, EvaluationState* state) {
    evaluateSide<white>(position, state);
    evaluateSide<black>(position, state);
}
