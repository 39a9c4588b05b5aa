// The pawn analysis with whole-board shifts, the pawn terms per pawn, the pawn hash, and the
// passed-pawn terms that look at kings, pieces and the squares ahead of each passer.

#include "evaluation/pawnstructure.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "evaluation/evaluation.h"
#include "evaluation/evaluationtables.h"

namespace {

// Turns the two pawn bitboards into pawn sets and scores. analyzePawnStructure fills the sets in
// EvaluationState, evaluatePawnTerms scores them per side, and storePawnHashEntry saves the cached
// part, so it belongs after both. evaluatePassedPawns takes passedPawns from the state, whether
// computed or cached, and needs attackedSquares of both sides filled in first. Its scores go to
// packedExtra, seen from White, while the other pawn terms stay separate for each side.
uint64_t forward(int colour, uint64_t set) {
    return colour == white ? set << 8 : set >> 8;
}

uint64_t backward(int colour, uint64_t set) {
    return colour == white ? set >> 8 : set << 8;
}

// The set and every square ahead of it on its files, as seen by the colour.
uint64_t fillForward(int colour, uint64_t set) {
    // Each shift doubles the ranks covered, to 2, 4 and then 8, so three steps reach the far edge
    // from any rank. The start squares stay in the result, which is why rearSpan shifts the pawns
    // back before filling.
    if (colour == white) {
        set |= set << 8;
        set |= set << 16;
        return set | set << 32;
    }
    set |= set >> 8;
    set |= set >> 16;
    return set | set >> 32;
}

uint64_t fillBackward(int colour, uint64_t set) {
    return fillForward(1 - colour, set);
}

// Squares directly beside the set on its ranks.
uint64_t besideSquares(uint64_t set) {
    // The masks stop wrapping around the board edge: without them a pawn on a4 would get h3 as a
    // neighbour.
    return ((set & notFileA) >> 1) | ((set & notFileH) << 1);
}

int relativeRank(int colour, int square) {
    return colour == white ? square >> 3 : 7 - (square >> 3);
}

// Squares attacked twice by protected pawns of the colour, on the files of the other side.
uint64_t wedgePoints(int colour, uint64_t protectedPawns) {
    // Both capture directions must hit the square, so protected black pawns on d5 and f5 give e4.
    if (colour == black) return ((protectedPawns >> 7) & notFileA) & ((protectedPawns >> 9) & notFileH);
    return ((protectedPawns << 7) & notFileH) & ((protectedPawns << 9) & notFileA);
}

void addPassedPawnTerms(const BoardPosition* position, EvaluationState* state, int colour, int square);

} // namespace

void analyzePawnStructure(const BoardPosition* position, EvaluationState* state) {
    uint64_t pawns[2] = {position->pieceBitboards[whitePawn], position->pieceBitboards[blackPawn]};
    uint64_t allPawns = pawns[white] | pawns[black];
    uint64_t attackSpan[2], beside[2];
    // This loop finishes the basic sets of both sides first, because the next one compares each
    // side with the other's sets.
    for (int c = white; c <= black; c++) {
        state->frontFill[c] = fillForward(c, pawns[c]);
        state->rearSpan[c] = fillBackward(c, backward(c, pawns[c]));
        // The rear pawn is the doubled one: with white pawns on e2 and e4, only e2 lies in
        // rearSpan, so the pair costs one penalty.
        state->doubledPawns[c] = pawns[c] & state->rearSpan[c];
        attackSpan[c] = pawnCaptureSquares(c, state->frontFill[c]);
        beside[c] = besideSquares(pawns[c]);
        state->pawnAttacks[c] = forward(c, beside[c]);
    }
    for (int c = white; c <= black; c++) {
        int o = 1 - c;
        uint64_t own = pawns[c], enemy = pawns[o];
        // An enemy pawn ahead on a neighbouring file puts the pawn in attackSpan[o], one ahead on
        // its own file in frontFill[o], and a friend ahead in rearSpan[c].
        state->passedPawns[c] = own & ~(attackSpan[o] | state->rearSpan[c] | state->frontFill[o]);

        // A pawn is weak unless it stands beside a friend, can be defended from behind, or can step
        // safely to a square beside a friend (from its start rank also with the double step).
        uint64_t safeEmpty = ~allPawns & ~state->pawnAttacks[o];
        uint64_t thirdRank = c == white ? rankMask[2] : rankMask[5];
        // With white pawns on e2 and d4, e4 is beside d4, so e3 joins the reach and e2 is not
        // weak. A black pawn on d5 attacks e4, which removes e3 again and makes e2 weak.
        uint64_t besideReach = beside[c] | (backward(c, beside[c] & safeEmpty) & thirdRank);
        state->weakPawns[c] = own & ~beside[c] & ~attackSpan[c] & ~backward(c, safeEmpty & besideReach);

        // With no pawn of either side ahead on its file, a candidate misses being passed only
        // through attackSpan[o].
        state->candidatePawns[c] = own & ~state->passedPawns[c] & (beside[c] | attackSpan[c]) &
                                   ~state->rearSpan[c] & ~state->frontFill[o];
        uint64_t advancedRanks = c == white ? rankMask[4] | rankMask[5] : rankMask[3] | rankMask[2];
        state->blockedAdvancedPawns[c] =
            own & backward(c, enemy) & advancedRanks & state->pawnAttacks[c] & ~attackSpan[o] & ~beside[o];
        state->pawnPotential[c] =
            (state->passedPawns[c] | state->candidatePawns[c] | state->blockedAdvancedPawns[c]) != 0;

        uint64_t points = wedgePoints(o, enemy & state->pawnAttacks[o]) & ~attackSpan[c];
        // Reaches from each wedge point back towards the colour's own side, so a weak pawn on or
        // behind the point is hit: with the point e4, White's e1 to e4.
        state->wedgeFiles[c] = fillBackward(c, points);

        uint64_t centreBlock = c == white ? whiteCentreBlockSquares : blackCentreBlockSquares;
        state->holes[c] =
            state->frontFill[c] & centreBlock & ~state->rearSpan[o] & ~attackSpan[c] & ~allPawns;

        // Pawns and the squares they can reach safely in one move, then what those attack. Only
        // pawns block here: the result is cached under the pawn key.
        uint64_t safe = ~state->pawnAttacks[o] | state->pawnAttacks[c];
        uint64_t singleSteps = forward(c, own) & ~allPawns & safe;
        uint64_t startRank = c == white ? rankMask[1] : rankMask[6];
        // The square passed over must be free of enemy pawn attacks even if an own pawn guards it,
        // since en passant captures there.
        uint64_t passage = forward(c, own & startRank) & ~allPawns & ~state->pawnAttacks[o];
        uint64_t doubleSteps = forward(c, passage) & ~allPawns & safe;
        state->pawnReachAttacks[c] = pawnCaptureSquares(c, own | singleSteps | doubleSteps);

        state->pawnColourWeight[0][c] = 0;
        state->pawnColourWeight[1][c] = 0;
        uint64_t blocked = own & backward(c, enemy);
        for (uint64_t rest = own; rest;) {
            int s = popHighestSquare(&rest);
            int weight = centreWeight[s] * (hasSquare(blocked, s) ? 2 : 1);
            state->pawnColourWeight[squareColour(s)][c] += weight;
        }
    }
}

// Adds to openingValue and endgameValue without resetting them. Both are copied into the pawn
// hash, so a term that depends on kings or pieces must not be in them when the entry is stored.
void evaluatePawnTerms(const BoardPosition* position, EvaluationState* state) {
    for (int c = white; c <= black; c++) {
        int o = 1 - c;
        uint64_t own = position->pieceBitboards[whitePawn + c],
                 enemy = position->pieceBitboards[whitePawn + o];
        int32_t& opening = state->openingValue[c];
        int32_t& endgame = state->endgameValue[c];
        int doubled = popCount(state->doubledPawns[c]);
        opening -= 10 * doubled;
        endgame -= 20 * doubled;
        for (uint64_t rest = state->weakPawns[c]; rest;) {
            int s = popHighestSquare(&rest);
            // Open means no pawn of either side ahead on the file, which doubles the opening
            // penalty. An isolated, open and wedged pawn loses 20 + 6 in the opening and as much
            // in the endgame.
            bool open = !hasSquare(state->frontFill[o], s) && !hasSquare(state->doubledPawns[c], s);
            bool wedged = hasSquare(state->wedgeFiles[c], s);
            if ((own & adjacentFileSquares[s]) == 0) {
                opening -= open ? 20 : 10;
                endgame -= 20;
                if (wedged) opening -= 6, endgame -= 6;
            } else {
                opening -= open ? 16 : 8;
                endgame -= 10;
                if (wedged) opening -= 4, endgame -= 4;
            }
        }
        for (uint64_t rest = state->candidatePawns[c]; rest;) {
            int s = popHighestSquare(&rest);
            // Attackers of s are enemy pawns where an own pawn on s would capture; defenders are own
            // pawns where an enemy pawn on s would capture.
            int attackers = popCount(pieceAttacks[whitePawn + c][s] & enemy);
            int defenders = popCount(pieceAttacks[whitePawn + o][s] & own);
            if (popCount(enemy & adjacentFilesInFront[c][s]) <= popCount(own & adjacentFilesBehind[c][s]) &&
                attackers <= defenders) {
                // The weight counts in 256ths and 128 rounds the quotient. A weight of 128 would
                // give 25 + 5 in the opening and 50 + 10 in the endgame.
                int weight = passerRankWeight[relativeRank(c, s)];
                opening += (weight * 50 + 128) / 256 + 5;
                endgame += (weight * 100 + 128) / 256 + 10;
            }
        }
    }
}

// The cached fields stand in the same order in the entry and in the state (loadPawnHashEntry
// copies them as one block).
#define SAME_PLACE(field)                                                                                    \
    static_assert(offsetof(PawnHashEntry, field) - offsetof(PawnHashEntry, pawnAttacks) ==                   \
                      offsetof(EvaluationState, field) - offsetof(EvaluationState, pawnAttacks) &&           \
                  sizeof(PawnHashEntry::field) == sizeof(EvaluationState::field))
SAME_PLACE(pawnAttacks);
SAME_PLACE(passedPawns);
SAME_PLACE(holes);
SAME_PLACE(pawnReachAttacks);
SAME_PLACE(pawnPotential);
SAME_PLACE(openingValue);
SAME_PLACE(endgameValue);
SAME_PLACE(pawnColourWeight);
#undef SAME_PLACE

void storePawnHashEntry(PawnHashEntry* table, const BoardPosition* position, const EvaluationState* state) {
    // The mask works only while pawnHashEntries is a power of two. Whatever the slot held is
    // replaced, and the full key is kept because different pawn structures share a slot.
    PawnHashEntry& entry = table[position->pawnKey & (pawnHashEntries - 1)];
    entry.pawnKey = position->pawnKey;
    std::memcpy(&entry.pawnAttacks, &state->pawnAttacks, cachedPawnBytes);
}

int interpolateByRank(int low, int high, int relativeRankOfPawn) {
    return low + ((high - low) * passerRankWeight[relativeRankOfPawn & 7] + 128) / 256;
}

bool isKingEscortedPasser(const BoardPosition* position, int pawnSquare, int colour) {
    int king = position->kingSquare[colour];
    int distance = squareDistance[king][pawnSquare];
    int kingRank = relativeRank(colour, king);
    int files = fileDistance[king][pawnSquare];
    // Without the move, the king must already touch the pawn or the enemy king must not, or the
    // pawn could be taken at once.
    bool ready = position->activeColor == colour || distance == 1 ||
                 squareDistance[position->kingSquare[1 - colour]][pawnSquare] > 1;
    if (!ready || distance >= 3) return false;
    int file = pawnSquare & 7;
    // A rook pawn needs its king beside the file on the seventh or eighth rank, as on b7 for an
    // a-pawn; on the file itself the king would block it.
    if (file == 0 || file == 7) return (kingRank == 6 || kingRank == 7) && files == 1;
    return (kingRank == 5 || kingRank == 6) && relativeRank(colour, pawnSquare) < kingRank && files <= 1;
}

// Own pawns ahead do not matter here, unlike in passedPawns, and the square need not hold a pawn.
bool isPassedSquare(const BoardPosition* position, int square, int colour) {
    uint64_t enemyPawns = position->pieceBitboards[whitePawn + 1 - colour];
    return (enemyPawns & (fileInFront[colour][square] | adjacentFilesInFront[colour][square])) == 0;
}

bool isPassedPawnOn(int square, int pawnSquare, const BoardPosition* position) {
    int piece = position->board[square];
    // The lowest bit of a piece code is its colour, so clearing it accepts pawns of both sides.
    if ((piece & ~1) != whitePawn) return false;
    return isPassedSquare(position, pawnSquare, piece & 1);
}

void evaluatePassedPawns(const BoardPosition* position, EvaluationState* state) {
    for (int c = white; c <= black; c++)
        for (uint64_t rest = state->passedPawns[c]; rest;)
            addPassedPawnTerms(position, state, c, popHighestSquare(&rest));
}

namespace {

// The pawn cannot be caught by the lone enemy king.
bool isUnstoppable(const BoardPosition* position, const EvaluationState* state, int c, int s) {
    int o = 1 - c;
    int ownKing = position->kingSquare[c], otherKing = position->kingSquare[o];
    // With the opponent to move, the king test is made as if the pawn stood one square further
    // back, which accounts for the lost tempo.
    int ruleSquare = position->activeColor == c ? s : (c == white ? s - 8 : s + 8);
    if (!hasSquare(passedPawnSquare[c][ruleSquare], otherKing) &&
        (position->colorPieces[c] & fileInFront[c][s]) == 0)
        return true;
    int file = s & 7;
    int promotionSquare = c == white ? 56 + file : file;
    // The king guards both the pawn and the promotion square, as a white king on d7 does for a
    // pawn on e6. On a rook file it must not stand in the pawn's way.
    if (squareDistance[s][ownKing] == 1 && !((file == 0 || file == 7) && (ownKing & 7) == file) &&
        squareDistance[ownKing][promotionSquare] <= 1)
        return true;
    return !state->pawnPotential[o] && isKingEscortedPasser(position, s, c);
}

void addPassedPawnTerms(const BoardPosition* position, EvaluationState* state, int c, int s) {
    int o = 1 - c;
    int sign = c == white ? 1 : -1;
    int r = relativeRank(c, s);
    int ownKing = position->kingSquare[c], otherKing = position->kingSquare[o];
    int front = c == white ? s + 8 : s - 8;
    int f = std::max(0, (r - 1) * (r - 2));
    // From the second to the seventh rank e starts at 10, 20, 50, 100, 170 and 260, and f is 0, 0,
    // 2, 6, 12 and 20, so the king and path terms begin on the fourth rank.
    int e = 10 * (r - 1) * (r - 1) + 10;
    if (nonPawnCount(position, o) == 1 && isUnstoppable(position, state, c, s)) {
        state->packedExtra += sign * packScore(0, interpolateByRank(0, 800, r));
    } else if (f > 0) {
        // Distances are taken to the square ahead of the pawn. On the sixth rank, with the enemy
        // king 4 away and the own king 2, this adds 12 * (24 - 8) = 192.
        e += f * (6 * squareDistance[otherKing][front] - 4 * squareDistance[ownKing][front]);
        if (position->board[front] == 0) {
            uint64_t path = fileInFront[c][s];
            uint64_t defended = state->attackedSquares[c] | pieceAttacks[whiteKing][ownKing];
            uint64_t attacked = (state->attackedSquares[o] | pieceAttacks[whiteKing][otherKing]) & path;
            // A rook or queen behind the pawn attacks the whole path through it.
            uint64_t heavyPieces =
                position->pieceBitboards[whiteRook + o] | position->pieceBitboards[whiteQueen + o];
            if (hasSquare(state->attackedSquares[o], s) &&
                (rookAttacks(s, position->allPieces) & fileInFront[o][s] & heavyPieces) != 0)
                attacked = path;
            attacked |= position->colorPieces[o] & path;
            // For f = 12 the four cases give 240, 192, 144 and 96. An unattacked path must be
            // defended throughout for the full bonus, an attacked one just where it is attacked;
            // enemy men on it count as attacks.
            if (attacked == 0)
                e += (path & ~defended) == 0 ? 20 * f : 16 * f;
            else
                e += (attacked & ~defended) == 0 ? 12 * f : 8 * f;
            if ((position->colorPieces[c] & path) == 0) e += f;
        }
    }
    if (position->pieceBitboards[whitePawn + c] & kingRankNeighbours[s])
        e += 20 * (r - 1);
    else if (hasSquare(state->pawnAttacks[c], s))
        e += 12 * (r - 1);
    int file = s & 7;
    if (file == 0 || file == 7) {
        // nonPawnCount includes the king, so 2 means king and one piece. This scaling stays after
        // the other endgame terms so that it covers their sum: 260 becomes 325 against a lone
        // knight and 195 against a rook or queen.
        if (nonPawnCount(position, o) == 2 && countPieces(position, whiteKnight + o) == 1)
            e += e / 4;
        else if (countPieces(position, whiteRook + o) > 0 || countPieces(position, whiteQueen + o) > 0)
            e -= e / 4;
    }
    // The opening share is 7.5 * f, so 150 on the seventh rank, and e is halved.
    state->packedExtra += sign * packScore(f * 1920 / 256, e / 2);
}

} // namespace
