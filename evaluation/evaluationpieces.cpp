// The piece terms, written once for both colours: everything is told for White and a Black piece
// scores the same with the opposite sign in the packed sum, with sets of the other colour and
// ranks mirrored. Each piece's own row of the piece-against-piece tables already has the right
// colours.

#include "evaluation/evaluationpieces.h"

#include <algorithm>

#include "evaluation/evaluation.h"
#include "evaluation/evaluationtables.h"

namespace {

int relativeRank(int colour, int square) {
    return colour == white ? square >> 3 : 7 - (square >> 3);
}

uint64_t sameColourSquares(int square) {
    return hasSquare(darkSquares, square) ? darkSquares : lightSquares;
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

// Works on one piece of one colour; packed values go to packedExtra with the colour's sign.
struct PieceContext {
    const BoardPosition* position;
    EvaluationState* state;
    int colour;
    int other;
    int sign;
    int square;
    int piece;

    void addPacked(int32_t packed) const { state->packedExtra += sign * packed; }
    uint64_t enemy(int whiteCode) const { return position->pieceBitboards[whiteCode + other]; }
    uint64_t own(int whiteCode) const { return position->pieceBitboards[whiteCode + colour]; }
};

// Steps shared by every piece kind: attack sets, holes, targets, the pawn threat against the piece,
// threats against heavier pieces, king attack and king defence.
void addSharedTerms(const PieceContext& p, const PieceKind& kind, uint64_t attacks, uint64_t kingAttackSet,
                    uint64_t targets, uint64_t heavierVictims, const int* targetKinds, int targetKindCount) {
    EvaluationState* state = p.state;
    state->attackedSquares[p.colour] |= attacks;
    // Most pieces attack no hole: the test saves the count.
    if (const uint64_t holes = attacks & state->holes[p.other]) p.addPacked(kind.holeBonus * popCount(holes));
    if (hasSquare(state->holes[p.other], p.square)) p.addPacked(kind.standingOnHole);
    uint64_t hit = attacks & targets;
    for (int i = 0; i < targetKindCount && hit; i++)
        if (hit & p.enemy(targetKinds[i])) p.addPacked(pieceAttackBonus[p.piece][targetKinds[i] + p.other]);
    if (hasSquare(state->pawnAttacks[p.other], p.square)) {
        p.addPacked(pieceAttackBonus[whitePawn + p.other][p.piece]);
        state->threatCount[p.other]++;
    }
    if (attacks & heavierVictims) state->threatCount[p.colour]++;
    if (state->evaluateKingSafety[p.other] && (kingAttackSet & state->kingZone[p.other])) {
        state->kingAttackerCount[p.colour]++;
        state->kingAttackWeightSum[p.colour] += kind.kingAttackWeight;
    }
    if (attacks & pieceAttacks[whiteKing][p.position->kingSquare[p.colour]]) p.addPacked(kind.kingDefence);
}

// The piece on the line between this slider and the enemy king that both see, when it is one of the
// allowed codes (bit per piece code).
void addLineBonus(const PieceContext& p, uint64_t attacks, bool rookLine, uint32_t allowedPieces) {
    int king = p.position->kingSquare[p.other];
    if (!hasSquare(pieceAttacks[rookLine ? whiteRook : whiteBishop][p.square], king)) return;
    uint64_t fromKing =
        rookLine ? rookAttacks(king, p.position->allPieces) : bishopAttacks(king, p.position->allPieces);
    uint64_t seen = attacks & fromKing & betweenMask[p.square][king];
    int square = popHighestSquare(&seen);
    if (square == noSquare) return;
    int between = p.position->board[square];
    if (between != 0 && (allowedPieces >> between & 1)) p.addPacked(pieceXrayBonus[p.piece][between]);
}

constexpr uint32_t anyPiece = 0xfff0;
constexpr uint32_t knightsAndBishops =
    1u << whiteKnight | 1u << blackKnight | 1u << whiteBishop | 1u << blackBishop;
constexpr uint32_t kingsAndRooks = 1u << whiteKing | 1u << blackKing | 1u << whiteRook | 1u << blackRook;

bool isOutpostSquare(const PieceContext& p) {
    int r = relativeRank(p.colour, p.square);
    return !hasSquare(p.state->pawnReachAttacks[p.other], p.square) && r >= 3 && r <= 5 &&
           !hasSquare(edgeSquares, p.square);
}

void evaluateRook(const PieceContext& p) {
    const BoardPosition* position = p.position;
    EvaluationState* state = p.state;
    int s = p.square, c = p.colour, o = p.other;
    uint64_t attacks = rookAttacks(s, position->allPieces);
    uint64_t xray = rookAttacks(s, position->allPieces & ~(p.own(whiteRook) | p.own(whiteQueen)));
    int mobility = popCount(xray & state->mobilityArea[c]);
    p.addPacked(packScore(2 * mobility - 16, 4 * mobility - 32));
    static const int targetKinds[] = {whiteKnight, whiteBishop, whitePawn, whiteQueen};
    uint64_t targets =
        ((p.enemy(whiteKnight) | p.enemy(whiteBishop) | p.enemy(whitePawn)) & state->unguardedPieces[o]) |
        p.enemy(whiteQueen);
    addSharedTerms(p, rookKind, attacks, xray, targets, p.enemy(whiteQueen), targetKinds, 4);
    addLineBonus(p, attacks, true, anyPiece);

    int rank = s >> 3, file = s & 7, r = relativeRank(c, s);
    if (isOutpostSquare(p) && hasSquare(state->pawnAttacks[c], s)) {
        bool active = (attacks & (state->kingZone[o] | (state->unguardedPieces[o] & rankMask[rank]))) != 0;
        p.addPacked(active ? packScore(4, 6) : packScore(1, 2));
    }
    if ((p.own(whitePawn) & fileMask[file]) == 0) {
        int bonus = (p.enemy(whitePawn) & fileMask[file]) == 0 ? 20 : 10;
        state->openingValue[c] += bonus;
        state->endgameValue[c] += bonus;
        if (state->evaluateKingSafety[o]) {
            int kingFile = position->kingSquare[o] & 7;
            if (kingFile == file)
                state->openingValue[c] += 20;
            else if (std::abs(kingFile - file) == 1)
                state->openingValue[c] += 10;
        }
    }
    uint64_t trapSquares = c == white ? whiteCornerTrapSquares : blackCornerTrapSquares;
    if (hasSquare(trapSquares, s) && (attacks & centreFiles) == 0 &&
        popCount(attacks & rankMask[rank] & ~position->colorPieces[c]) < 2) {
        // Boxed in by its own king (or a pawn) between it and the centre: much worse.
        int penalty = (backRankInnerSquares[s] & (p.own(whiteKing) | p.own(whitePawn))) ? 48 : 12;
        state->openingValue[c] -= penalty;
        state->endgameValue[c] -= penalty;
    }
    int enemyBackRank = c == white ? 7 : 0, enemyPawnRank = c == white ? 6 : 1;
    if (r == 6 &&
        ((p.enemy(whitePawn) & rankMask[enemyPawnRank]) || (position->kingSquare[o] >> 3) == enemyBackRank))
        p.addPacked(packScore(20, 40));
    if (nonPawnCount(position, c) == 2 && r == 7) {
        int below = c == white ? s - 8 : s + 8;
        uint64_t allPawns = position->pieceBitboards[whitePawn] | position->pieceBitboards[blackPawn];
        if (hasSquare(state->passedPawns[c], below) && (p.enemy(whiteRook) & fileInFront[o][s]) &&
            (allPawns & adjacentFileSquares[s]) == 0)
            state->endgameValue[c] -= 90;
    }
    if (hasSquare(c == white ? blackHalf : whiteHalf, s)) state->enemyHalfExtra[c] += 1;
    if (p.enemy(whiteRook) == 0 && p.own(whitePawn) != 0) {
        bool passer = state->passedPawns[c] != 0;
        state->openingValue[c] += passer ? 25 : 15;
        state->endgameValue[c] += passer ? 50 : 30;
    }
}

void evaluateKnight(const PieceContext& p) {
    const BoardPosition* position = p.position;
    EvaluationState* state = p.state;
    int s = p.square, c = p.colour, o = p.other;
    uint64_t attacks = pieceAttacks[whiteKnight][s];
    p.addPacked(packScore(6, 8) * popCount(attacks & state->mobilityArea[c] & ranksInFront[c][s]));
    static const int targetKinds[] = {whitePawn, whiteBishop, whiteRook, whiteQueen};
    uint64_t targets = ((p.enemy(whitePawn) | p.enemy(whiteBishop)) & state->unguardedPieces[o]) |
                       p.enemy(whiteRook) | p.enemy(whiteQueen);
    addSharedTerms(p, knightKind, attacks, attacks, targets, p.enemy(whiteRook) | p.enemy(whiteQueen),
                   targetKinds, 4);

    uint64_t enemyBishops = p.enemy(whiteBishop);
    if (p.enemy(whiteKnight) == 0 && enemyBishops != 0 && (enemyBishops & sameColourSquares(s)) == 0)
        p.addPacked(packScore(2, 2));
    if (isOutpostSquare(p)) {
        int32_t outpost = packScore(2, 3);
        if (hasSquare(state->pawnAttacks[c], s)) {
            outpost = packScore(4, 6);
            if (attacks & (state->unguardedPieces[o] | state->kingZone[o])) {
                outpost = relativeRank(c, s) == 4 ? packScore(11, 13) : packScore(9, 11);
                int file = s & 7;
                if (file == 3 || file == 4) outpost += packScore(3, 3);
            }
        }
        p.addPacked(outpost);
    }
    // A knight is the worst piece against a far passed pawn, more so on a rook file.
    int king = position->kingSquare[c];
    for (uint64_t passers = state->passedPawns[o]; passers;) {
        int pawn = popHighestSquare(&passers);
        bool kingBehind = relativeRank(c, king) > relativeRank(c, pawn);
        int distance = kingBehind ? squareDistance[king][pawn] : fileDistance[king][pawn];
        state->endgameValue[c] -= rookPawnFileWeight[pawn & 7] + distance;
    }
}

void evaluateBishop(const PieceContext& p) {
    const BoardPosition* position = p.position;
    EvaluationState* state = p.state;
    int s = p.square, c = p.colour, o = p.other;
    uint64_t attacks = bishopAttacks(s, position->allPieces & ~p.own(whiteQueen));
    p.addPacked(packScore(5, 5) * popCount(attacks & state->mobilityArea[c] & ranksInFront[c][s]));
    static const int targetKinds[] = {whitePawn, whiteKnight, whiteRook, whiteQueen};
    uint64_t targets = ((p.enemy(whitePawn) | p.enemy(whiteKnight)) & state->unguardedPieces[o]) |
                       p.enemy(whiteRook) | p.enemy(whiteQueen);
    addSharedTerms(p, bishopKind, attacks, attacks, targets, p.enemy(whiteRook) | p.enemy(whiteQueen),
                   targetKinds, 4);
    addLineBonus(p, attacks, false, anyPiece);

    uint64_t blockers = p.own(whitePawn) | (p.enemy(whitePawn) & state->pawnAttacks[o]);
    const uint64_t blocking = attacks & ranksInFront[c][s] & blockers;
    int blocked = blocking == 0 ? 0 : std::min(2, popCount(blocking));
    p.addPacked(bishopPawnBlockPenalty[blocked]);
    int colourIndex = hasSquare(darkSquares, s) ? 1 : 0;
    int complex = state->pawnColourWeight[colourIndex][o] / 2 - state->pawnColourWeight[colourIndex][c];
    p.addPacked(packScore(complex, complex));
    const uint64_t loose =
        p.enemy(whitePawn) & state->unguardedPieces[o] & sameColourSquares(s) & ranksBehind[c][s];
    if (loose != 0) p.addPacked(packScore(0, 2 * popCount(loose)));
    if (isOutpostSquare(p) && hasSquare(state->pawnAttacks[c], s))
        p.addPacked((attacks & (state->kingZone[o] | state->unguardedPieces[o])) ? packScore(4, 6)
                                                                                 : packScore(1, 2));
    uint64_t behindKnight = p.enemy(whiteKing) | p.enemy(whiteRook) | p.enemy(whiteQueen);
    for (uint64_t knights = attacks & p.enemy(whiteKnight) & ~state->pawnReachAttacks[o]; knights;) {
        int knight = popHighestSquare(&knights);
        if (hitsBeyond(position, knight, s, behindKnight)) p.addPacked(packScore(4, 2));
    }
}

void evaluateQueen(const PieceContext& p) {
    const BoardPosition* position = p.position;
    EvaluationState* state = p.state;
    int s = p.square, c = p.colour, o = p.other;
    uint64_t straight = rookAttacks(s, position->allPieces), diagonal = bishopAttacks(s, position->allPieces);
    uint64_t attacks = straight | diagonal;
    p.addPacked(packScore(1, 2) * popCount(attacks & state->mobilityArea[c]));
    static const int targetKinds[] = {whiteRook, whiteKnight, whiteBishop, whitePawn, whiteQueen};
    addSharedTerms(p, queenKind, attacks, attacks, state->unguardedPieces[o], 0, targetKinds, 5);
    addLineBonus(p, straight, true, knightsAndBishops);
    addLineBonus(p, diagonal, false, kingsAndRooks);

    int proximity = 14 - taxicabDistance[s][position->kingSquare[o]];
    p.addPacked(packScore(proximity, proximity));
    int enemyBackRank = c == white ? 7 : 0, enemyPawnRank = c == white ? 6 : 1;
    if (relativeRank(c, s) == 6 &&
        ((p.enemy(whitePawn) & rankMask[enemyPawnRank]) || (position->kingSquare[o] >> 3) == enemyBackRank))
        p.addPacked(packScore(10, 20));
    if (hasSquare(c == white ? blackHalf : whiteHalf, s)) state->enemyHalfExtra[c] += 3;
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

void evaluateTrappedBishops(const BoardPosition* position, EvaluationState* state, int colour) {
    // Without a bishop on one of these squares no pattern matches: that saves reading them.
    const uint64_t trapSquares =
        colour == white ? whiteTrapBishopSquares : __builtin_bswap64(whiteTrapBishopSquares);
    if ((position->pieceBitboards[whiteBishop + colour] & trapSquares) == 0) return;
    int penalty = 0;
    if (matchesTrap(position, colour, cornerTraps)) penalty += 100;
    if (matchesTrap(position, colour, sixthRankTraps)) penalty += 50;
    if (matchesTrap(position, colour, homeTraps)) penalty += 50;
    state->openingValue[colour] -= penalty;
    state->endgameValue[colour] -= penalty;
}

} // namespace

bool hitsBeyond(const BoardPosition* position, int square, int viewpoint, uint64_t targets) {
    return (targets & raysBeyond[square][viewpoint] & bishopAttacks(square, position->allPieces)) != 0;
}

void evaluatePieces(const BoardPosition* position, EvaluationState* state) {
    const uint64_t* pieces = position->pieceBitboards;
    uint64_t rest = position->allPieces &
                    ~(pieces[whiteKing] | pieces[blackKing] | pieces[whitePawn] | pieces[blackPawn]);
    // One context per colour, of which each piece sets only its square and code.
    PieceContext contexts[2] = {{position, state, white, black, 1, 0, 0},
                                {position, state, black, white, -1, 0, 0}};
    while (rest) {
        int square = popHighestSquare(&rest);
        int piece = position->board[square];
        PieceContext& context = contexts[piece & 1];
        context.square = square;
        context.piece = piece;
        switch (piece & ~1) {
        case whiteRook: evaluateRook(context); break;
        case whiteKnight: evaluateKnight(context); break;
        case whiteBishop: evaluateBishop(context); break;
        case whiteQueen: evaluateQueen(context); break;
        default: break;
        }
    }
    if (pieces[whiteBishop]) evaluateTrappedBishops(position, state, white);
    if (pieces[blackBishop]) evaluateTrappedBishops(position, state, black);
}
