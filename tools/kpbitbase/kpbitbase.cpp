// Build-time generator of the king-and-pawn bitbase: a retrograde solver over every position with
// both kings and at most one pawn per side, written out as the engine's constant table (C++ source).
// It is a host program with its own small move rules, so it runs the same for every build flavour.
//
// Promotions are played out, not guessed: a promotion to any of the four pieces leads into an ending
// with that piece (king and piece against a bare king, a pawn or a piece), and each of those endings
// is solved the same way first, down to the bare kings. So a promotion counts for exactly what the
// resulting ending is worth with best play, under-promotions included. Every verdict is the exact
// value under these rules: a side to move without a legal move is mated when in check and
// stalemated (a draw) otherwise; a position from which no mate can be forced is a draw; the
// fifty-move rule and repetitions play no part. En passant is exact: after a double step beside an
// enemy pawn, taking en passant is one of the defender's choices. The table stores only positions
// without an en-passant right, as the engine probes only those.
//
// Usage: corvantis-kpbitbase-generator OUTPUT.cpp

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tools/common/toolarguments.h"

namespace {

// Piece kinds; the order also picks which colour orientation of an ending is stored.
enum PieceKind : int { noPiece = 0, pawn = 1, knight = 2, bishop = 3, rook = 4, queen = 5, king = 6 };
constexpr int white = 0, black = 1;
constexpr int promotionKinds[] = {queen, rook, bishop, knight};

// Per-state values; a state still undecided when the solver ends is a draw.
constexpr uint8_t undecided = 0, won = 1, lost = 2, illegal = 3;
constexpr uint8_t drawExitFlag = 0x80; // in a move counter: some move leaves the ending with a draw

uint64_t kingSteps[64], knightSteps[64], pawnCaptures[2][64], rookRays[64], bishopRays[64];
uint64_t betweenSquares[64][64];

int fileOf(int square) {
    return square & 7;
}
int rankOf(int square) {
    return square >> 3;
}
uint64_t bit(int square) {
    return uint64_t(1) << square;
}

void initMoveTables() {
    for (int from = 0; from < 64; from++) {
        for (int to = 0; to < 64; to++) {
            if (to == from) continue;
            int df = fileOf(to) - fileOf(from), dr = rankOf(to) - rankOf(from);
            int adf = std::abs(df), adr = std::abs(dr);
            if (adf <= 1 && adr <= 1) kingSteps[from] |= bit(to);
            if ((adf == 1 && adr == 2) || (adf == 2 && adr == 1)) knightSteps[from] |= bit(to);
            bool straight = df == 0 || dr == 0, diagonal = adf == adr;
            if (straight) rookRays[from] |= bit(to);
            if (diagonal) bishopRays[from] |= bit(to);
            if (straight || diagonal) {
                int steps = std::max(adf, adr), step = (to - from) / steps;
                for (int k = 1; k < steps; k++) betweenSquares[from][to] |= bit(from + k * step);
            }
        }
        if (rankOf(from) < 7) {
            if (fileOf(from) > 0) pawnCaptures[white][from] |= bit(from + 7);
            if (fileOf(from) < 7) pawnCaptures[white][from] |= bit(from + 9);
        }
        if (rankOf(from) > 0) {
            if (fileOf(from) > 0) pawnCaptures[black][from] |= bit(from - 9);
            if (fileOf(from) < 7) pawnCaptures[black][from] |= bit(from - 7);
        }
    }
}

uint64_t raysOf(int kind, int from) {
    return kind == rook     ? rookRays[from]
           : kind == bishop ? bishopRays[from]
                            : rookRays[from] | bishopRays[from];
}

uint64_t attacksOf(int kind, int color, int from, uint64_t occupancy) {
    if (kind == king) return kingSteps[from];
    if (kind == knight) return knightSteps[from];
    if (kind == pawn) return pawnCaptures[color][from];
    uint64_t result = 0;
    for (uint64_t set = raysOf(kind, from); set; set &= set - 1) {
        int to = std::countr_zero(set);
        if ((betweenSquares[from][to] & occupancy) == 0) result |= bit(to);
    }
    return result;
}

bool attacks(int kind, int color, int from, int target, uint64_t occupancy) {
    if (kind == king) return (kingSteps[from] & bit(target)) != 0;
    if (kind == knight) return (knightSteps[from] & bit(target)) != 0;
    if (kind == pawn) return (pawnCaptures[color][from] & bit(target)) != 0;
    return (raysOf(kind, from) & bit(target)) && !(betweenSquares[from][target] & occupancy);
}

// A set of men: [0] the white king, [1] the black king, then the white extra man, then the black
// one. A square of -1 marks a man that has just been captured.
struct Men {
    int count;
    int kind[4];
    int color[4];
    int square[4];
};

Men menOf(int whiteExtra, int blackExtra) {
    Men men{};
    men.count = 2;
    men.kind[0] = king, men.color[0] = white;
    men.kind[1] = king, men.color[1] = black;
    if (whiteExtra != noPiece) men.kind[men.count] = whiteExtra, men.color[men.count++] = white;
    if (blackExtra != noPiece) men.kind[men.count] = blackExtra, men.color[men.count++] = black;
    return men;
}

uint64_t occupancyOf(const Men& men) {
    uint64_t occupancy = 0;
    for (int i = 0; i < men.count; i++)
        if (men.square[i] >= 0) occupancy |= bit(men.square[i]);
    return occupancy;
}

bool isKingAttacked(const Men& men, int color, uint64_t occupancy) {
    int target = men.square[color];
    for (int i = 0; i < men.count; i++) {
        if (men.color[i] == color || men.square[i] < 0) continue;
        if (attacks(men.kind[i], men.color[i], men.square[i], target, occupancy)) return true;
    }
    return false;
}

bool isLegalState(const Men& men, int sideToMove) {
    uint64_t occupancy = 0;
    for (int i = 0; i < men.count; i++) {
        if (occupancy & bit(men.square[i])) return false;
        occupancy |= bit(men.square[i]);
        if (men.kind[i] == pawn && (rankOf(men.square[i]) == 0 || rankOf(men.square[i]) == 7)) return false;
    }
    return !isKingAttacked(men, sideToMove ^ 1, occupancy);
}

// One ending: the extra piece kinds of White and Black (noPiece when absent). Each position is stored
// in one orientation of its symmetry class: without pawns the board's eight symmetries apply and the
// white king stands in the triangle a1-d1-d4; with pawns only the file mirror applies and the white
// king stands on files a-d.
struct Ending {
    int whiteExtra, blackExtra;
    bool hasPawns;
    bool solved;
    int kingSlots;               // 10 triangle squares or 32 half-board squares
    std::vector<uint8_t> values; // by compact index
};

Ending endings[7][7];
int triangleIndex[64]; // -1 off the triangle a1, b1, c1, d1, b2, c2, d2, c3, d3, d4
int triangleSquare[10];

void initTriangle() {
    int n = 0;
    for (int s = 0; s < 64; s++) {
        triangleIndex[s] = -1;
        if (fileOf(s) <= 3 && rankOf(s) <= fileOf(s)) triangleSquare[n] = s, triangleIndex[s] = n++;
    }
}

// Symmetry g: bit 2 reflects in the a1-h8 diagonal, then bit 0 mirrors the files and bit 1 the ranks.
int transformSquare(int g, int s) {
    if (g & 4) s = ((s & 7) << 3) | (s >> 3);
    if (g & 1) s ^= 7;
    if (g & 2) s ^= 56;
    return s;
}

int symmetryCount(const Ending& ending) {
    return ending.hasPawns ? 2 : 8;
}

Men transformMen(const Men& men, int g) {
    Men result = men;
    for (int i = 0; i < men.count; i++) result.square[i] = transformSquare(g, men.square[i]);
    return result;
}

bool isSameSquares(const Men& a, const Men& b) {
    for (int i = 0; i < a.count; i++)
        if (a.square[i] != b.square[i]) return false;
    return true;
}

// Squares compared man by man, the white king first.
bool isBefore(const Men& a, const Men& b) {
    for (int i = 0; i < a.count; i++)
        if (a.square[i] != b.square[i]) return a.square[i] < b.square[i];
    return false;
}

// The stored orientation is the symmetric image that comes first in that order; only a king on the
// a1-d4 diagonal leaves a choice (the diagonal reflection keeps it in place).
bool isCanonical(const Ending& ending, const Men& men) {
    int k = men.square[0];
    if (ending.hasPawns) return fileOf(k) <= 3;
    if (triangleIndex[k] < 0) return false;
    return fileOf(k) != rankOf(k) || !isBefore(transformMen(men, 4), men);
}

Men canonicalMen(const Ending& ending, const Men& men) {
    Men best = men;
    for (int g = 1; g < symmetryCount(ending); g++) {
        Men image = transformMen(men, g);
        if (isBefore(image, best)) best = image;
    }
    return best;
}

// Side to move in bit 0, then the white king's slot, then six bits per further man.
uint32_t compactIndex(const Ending& ending, const Men& men, int sideToMove) {
    int k = men.square[0];
    uint32_t index = 0;
    for (int i = men.count - 1; i >= 1; i--) index = index * 64 + uint32_t(men.square[i]);
    uint32_t slot = uint32_t(ending.hasPawns ? fileOf(k) + 4 * rankOf(k) : triangleIndex[k]);
    return (index * uint32_t(ending.kingSlots) + slot) * 2 + uint32_t(sideToMove);
}

void decodeState(const Ending& ending, uint32_t index, Men& men, int& sideToMove) {
    sideToMove = int(index & 1);
    index >>= 1;
    int slot = int(index % uint32_t(ending.kingSlots));
    index /= uint32_t(ending.kingSlots);
    men.square[0] = ending.hasPawns ? (slot >> 2) * 8 + (slot & 3) : triangleSquare[slot];
    for (int i = 1; i < men.count; i++) men.square[i] = int(index & 63), index >>= 6;
}

void solveEnding(int whiteExtra, int blackExtra);

// Endings are stored with the higher extra piece kind for White; the others are read through the
// colour mirror.
void ensureSolved(int whiteExtra, int blackExtra) {
    int high = std::max(whiteExtra, blackExtra), low = std::min(whiteExtra, blackExtra);
    if (!endings[high][low].solved) solveEnding(high, low);
}

// Value for the side to move of a position given by its men (captured men left out); its ending
// must be solved already.
uint8_t valueOf(const Men& men, int sideToMove) {
    int extra[2] = {noPiece, noPiece}, extraSquare[2] = {0, 0};
    int kingSquare[2] = {men.square[0], men.square[1]};
    for (int i = 2; i < men.count; i++) {
        if (men.square[i] < 0) continue;
        extra[men.color[i]] = men.kind[i];
        extraSquare[men.color[i]] = men.square[i];
    }
    if (extra[white] < extra[black]) {
        // Colours exchanged and ranks mirrored: the same game seen from the other side.
        std::swap(extra[white], extra[black]);
        std::swap(extraSquare[white], extraSquare[black]);
        std::swap(kingSquare[white], kingSquare[black]);
        for (int& s : kingSquare) s ^= 56;
        for (int& s : extraSquare) s ^= 56;
        sideToMove ^= 1;
    }
    const Ending& ending = endings[extra[white]][extra[black]];
    Men stored = menOf(extra[white], extra[black]);
    stored.square[0] = kingSquare[white];
    stored.square[1] = kingSquare[black];
    int n = 2;
    if (extra[white] != noPiece) stored.square[n++] = extraSquare[white];
    if (extra[black] != noPiece) stored.square[n++] = extraSquare[black];
    return ending.values[compactIndex(ending, canonicalMen(ending, stored), sideToMove)];
}

uint8_t opposite(uint8_t value) {
    return value == won ? lost : value == lost ? won : value;
}

// After a double step of the pawn men[pawnIndex], the value for the side that made it of the
// defender's en-passant capture; illegal when no such capture exists.
uint8_t enPassantOutcome(const Men& men, int pawnIndex, int skippedSquare) {
    int mover = men.color[pawnIndex], defender = mover ^ 1;
    int pawnSquare = men.square[pawnIndex];
    for (int i = 2; i < men.count; i++) {
        if (men.color[i] != defender || men.kind[i] != pawn) continue;
        int s = men.square[i];
        if (rankOf(s) != rankOf(pawnSquare) || std::abs(fileOf(s) - fileOf(pawnSquare)) != 1) continue;
        Men after = men;
        after.square[i] = skippedSquare;
        after.square[pawnIndex] = -1;
        if (isKingAttacked(after, defender, occupancyOf(after))) continue;
        return valueOf(after, mover);
    }
    return illegal;
}

// Legal moves of the side to move, classified for the first pass: those that stay inside the ending
// are counted, those that leave it (captures, promotions) and double steps that the defender answers
// by a winning en-passant capture already have their value. A double step after which taking en
// passant draws for the defender still counts as inside: it loses only if the position reached loses
// anyway, and otherwise draws (the capped edge of the retrograde step).
struct MoveSummary {
    int legalMoves;
    int insideMoves;
    bool winningExit;
    bool drawingExit;
};

MoveSummary summarizeMoves(const Men& men, int sideToMove) {
    MoveSummary summary{};
    uint64_t occupancy = occupancyOf(men), own = 0;
    for (int j = 0; j < men.count; j++)
        if (men.color[j] == sideToMove) own |= bit(men.square[j]);
    uint64_t capturable = occupancy & ~own & ~bit(men.square[sideToMove ^ 1]);
    auto leave = [&summary](uint8_t value) {
        summary.legalMoves++;
        if (value == won)
            summary.winningExit = true;
        else if (value == undecided)
            summary.drawingExit = true;
    };
    for (int i = 0; i < men.count; i++) {
        if (men.color[i] != sideToMove) continue;
        int from = men.square[i], kind = men.kind[i];
        uint64_t targets;
        if (kind == pawn) {
            int step = sideToMove == white ? 8 : -8, startRank = sideToMove == white ? 1 : 6;
            targets = pawnCaptures[sideToMove][from] & capturable;
            if (!(occupancy & bit(from + step))) {
                targets |= bit(from + step);
                if (rankOf(from) == startRank && !(occupancy & bit(from + 2 * step)))
                    targets |= bit(from + 2 * step);
            }
        } else {
            targets = attacksOf(kind, sideToMove, from, occupancy) & ~own & ~bit(men.square[sideToMove ^ 1]);
        }
        for (uint64_t set = targets; set; set &= set - 1) {
            int to = std::countr_zero(set);
            Men after = men;
            after.square[i] = to;
            bool capture = (capturable & bit(to)) != 0;
            for (int j = 0; j < men.count; j++)
                if (j != i && men.square[j] == to) after.square[j] = -1;
            if (isKingAttacked(after, sideToMove, occupancyOf(after))) continue;
            if (kind == pawn && (rankOf(to) == 0 || rankOf(to) == 7)) {
                for (int promoted : promotionKinds) {
                    after.kind[i] = promoted;
                    leave(opposite(valueOf(after, sideToMove ^ 1)));
                }
            } else if (capture) {
                leave(opposite(valueOf(after, sideToMove ^ 1)));
            } else if (kind == pawn && std::abs(to - from) == 16 &&
                       enPassantOutcome(after, i, (from + to) / 2) == lost) {
                leave(lost);
            } else {
                summary.legalMoves++;
                summary.insideMoves++;
            }
        }
    }
    return summary;
}

// First pass over a range of states: legality, mates and stalemates, exits from the ending, and the
// number of moves that stay inside it.
void classifyStates(Ending* ending, uint8_t* counters, uint32_t first, uint32_t last) {
    Men men = menOf(ending->whiteExtra, ending->blackExtra);
    for (uint32_t index = first; index < last; index++) {
        int sideToMove;
        decodeState(*ending, index, men, sideToMove);
        if (!isCanonical(*ending, men) || !isLegalState(men, sideToMove)) {
            ending->values[index] = illegal;
            continue;
        }
        MoveSummary moves = summarizeMoves(men, sideToMove);
        uint8_t value = undecided;
        if (moves.winningExit)
            value = won;
        else if (moves.legalMoves == 0)
            value = isKingAttacked(men, sideToMove, occupancyOf(men)) ? lost : undecided;
        else if (moves.insideMoves == 0 && !moves.drawingExit)
            value = lost;
        ending->values[index] = value;
        counters[index] = uint8_t(moves.insideMoves | (moves.drawingExit ? drawExitFlag : 0));
    }
}

// Retrograde step from one decided state: every stored predecessor inside the ending learns the
// result. The predecessors are found from each distinct symmetric image of the state, so that every
// move of a stored position into this class is seen exactly once.
void propagateFrom(Ending* ending, uint8_t* counters, std::vector<uint32_t>& decided, uint32_t index) {
    Men state = menOf(ending->whiteExtra, ending->blackExtra);
    int sideToMove;
    decodeState(*ending, index, state, sideToMove);
    bool isLoss = std::atomic_ref<uint8_t>(ending->values[index]).load(std::memory_order_relaxed) == lost;
    int mover = sideToMove ^ 1;
    Men images[8];
    int imageCount = 0;
    for (int g = 0; g < symmetryCount(*ending); g++) {
        Men image = transformMen(state, g);
        bool seen = false;
        for (int k = 0; k < imageCount; k++) seen = seen || isSameSquares(images[k], image);
        if (!seen) images[imageCount++] = image;
    }
    for (int k = 0; k < imageCount; k++) {
        const Men& men = images[k];
        uint64_t occupancy = occupancyOf(men);
        for (int i = 0; i < men.count; i++) {
            if (men.color[i] != mover) continue;
            int to = men.square[i];
            uint64_t origins = 0;
            if (men.kind[i] == pawn) {
                int step = mover == white ? 8 : -8, doubleStepRank = mover == white ? 3 : 4;
                int back = to - step;
                if (rankOf(back) != 0 && rankOf(back) != 7 && !(occupancy & bit(back))) {
                    origins |= bit(back);
                    if (rankOf(to) == doubleStepRank && !(occupancy & bit(back - step)))
                        origins |= bit(back - step);
                }
            } else {
                origins = attacksOf(men.kind[i], mover, to, occupancy) & ~occupancy;
            }
            for (uint64_t set = origins; set; set &= set - 1) {
                int from = std::countr_zero(set);
                Men before = men;
                before.square[i] = from;
                if (!isCanonical(*ending, before)) continue;
                uint32_t predecessor = compactIndex(*ending, before, mover);
                std::atomic_ref<uint8_t> value(ending->values[predecessor]);
                if (value.load(std::memory_order_relaxed) != undecided) continue;
                bool capped = false;
                if (men.kind[i] == pawn && std::abs(to - from) == 16) {
                    uint8_t enPassant = enPassantOutcome(men, i, (from + to) / 2);
                    if (enPassant == lost) continue; // counted as a losing exit, not as inside
                    capped = enPassant == undecided;
                }
                uint8_t expected = undecided;
                if (isLoss) {
                    if (!capped && value.compare_exchange_strong(expected, won, std::memory_order_relaxed))
                        decided.push_back(predecessor);
                } else {
                    // Every inside move now loses; the draw-exit flag alone keeps a draw.
                    std::atomic_ref<uint8_t> counter(counters[predecessor]);
                    if (counter.fetch_sub(1, std::memory_order_relaxed) == 1 &&
                        value.compare_exchange_strong(expected, lost, std::memory_order_relaxed))
                        decided.push_back(predecessor);
                }
            }
        }
    }
}

unsigned workerCount() {
    return std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
}

void solveEnding(int whiteExtra, int blackExtra) {
    // The endings that captures and promotions lead to come first, so that the passes below only read
    // finished tables.
    if (blackExtra != noPiece) ensureSolved(whiteExtra, noPiece);
    if (whiteExtra != noPiece) ensureSolved(noPiece, blackExtra);
    for (int promoted : promotionKinds) {
        if (whiteExtra == pawn) ensureSolved(promoted, blackExtra), ensureSolved(promoted, noPiece);
        if (blackExtra == pawn) ensureSolved(whiteExtra, promoted), ensureSolved(noPiece, promoted);
    }
    Ending& ending = endings[whiteExtra][blackExtra];
    Men men = menOf(whiteExtra, blackExtra);
    ending.whiteExtra = whiteExtra;
    ending.blackExtra = blackExtra;
    ending.hasPawns = whiteExtra == pawn || blackExtra == pawn;
    ending.kingSlots = ending.hasPawns ? 32 : 10;
    uint32_t size = uint32_t(2 * ending.kingSlots) << (6 * (men.count - 1));
    ending.values.assign(size, undecided);
    std::vector<uint8_t> counters(size);

    unsigned threads = workerCount();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; t++)
        workers.emplace_back(classifyStates, &ending, counters.data(), uint32_t(uint64_t(size) * t / threads),
                             uint32_t(uint64_t(size) * (t + 1) / threads));
    for (std::thread& worker : workers) worker.join();

    // Retrograde passes, one generation of newly decided states at a time, shared out among threads.
    std::vector<uint32_t> frontier;
    for (uint32_t index = 0; index < size; index++)
        if (ending.values[index] == won || ending.values[index] == lost) frontier.push_back(index);
    std::vector<std::vector<uint32_t>> next(threads);
    while (!frontier.empty()) {
        workers.clear();
        for (unsigned t = 0; t < threads; t++) {
            next[t].clear();
            workers.emplace_back([&, t] {
                size_t first = frontier.size() * t / threads, last = frontier.size() * (t + 1) / threads;
                for (size_t k = first; k < last; k++)
                    propagateFrom(&ending, counters.data(), next[t], frontier[k]);
            });
        }
        for (std::thread& worker : workers) worker.join();
        frontier.clear();
        for (const std::vector<uint32_t>& part : next)
            frontier.insert(frontier.end(), part.begin(), part.end());
    }
    ending.solved = true;
}

// The engine's layout: 2 bits per position, the side to move's pawn going up, its king on files a-d,
// a missing pawn on square 56.
constexpr int noPawnSquare = 56;
constexpr int bitbaseWords = 153664;

uint64_t bitbaseEntry(int ownKing, int otherKing, int ownPawn, int otherPawn) {
    int whiteExtra = ownPawn == noPawnSquare ? noPiece : pawn;
    int blackExtra = otherPawn == noPawnSquare ? noPiece : pawn;
    Men men = menOf(whiteExtra, blackExtra);
    men.square[0] = ownKing;
    men.square[1] = otherKing;
    int n = 2;
    if (whiteExtra != noPiece) men.square[n++] = ownPawn;
    if (blackExtra != noPiece) men.square[n++] = otherPawn;
    if (!isLegalState(men, white)) return 0;
    uint8_t value = valueOf(men, white);
    return value == won ? 1 : value == lost ? 2 : 0;
}

} // namespace

int main(int argc, char** argv) {
    ToolArguments arguments = startToolArguments(argc, argv, "corvantis-kpbitbase-generator",
                                                 "usage: corvantis-kpbitbase-generator OUTPUT.cpp\n");
    if (isHelpRequested(&arguments)) return 0;
    const char* output = nextArgument(&arguments);
    if (output == nullptr) return refuseCommandLine(&arguments, "no OUTPUT.cpp given");
    if (isOptionWord(output)) return refuseArgument(&arguments, output);
    if (const char* stray = nextArgument(&arguments)) return refuseArgument(&arguments, stray);
    initMoveTables();
    initTriangle();
    ensureSolved(pawn, pawn);

    std::vector<uint64_t> words(bitbaseWords, 0);
    for (int otherPawn = 8; otherPawn <= noPawnSquare; otherPawn++)
        for (int ownPawn = 8; ownPawn <= noPawnSquare; ownPawn++)
            for (int otherKing = 0; otherKing < 64; otherKing++)
                for (int half = 0; half < 32; half++) {
                    int ownKing = (half >> 2) * 8 + (half & 3);
                    uint32_t index =
                        uint32_t(2 * half + 64 * otherKing + 4096 * (ownPawn - 8) + 200704 * (otherPawn - 8));
                    words[index >> 6] |= bitbaseEntry(ownKing, otherKing, ownPawn, otherPawn) << (index & 63);
                }

    std::string temporary = std::string(output) + ".part";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", temporary.c_str());
        return 1;
    }
    std::fprintf(file, "// Generated by corvantis-kpbitbase-generator: the king-and-pawn bitbase.\n"
                       "#include \"evaluation/kpbitbase.h\"\n\n"
                       "const uint64_t kpkpBitbase[kpkpBitbaseWords] = {\n");
    for (int i = 0; i < bitbaseWords; i++)
        std::fprintf(file, "0x%llx,%s", (unsigned long long)words[i], i % 8 == 7 ? "\n" : "");
    std::fprintf(file, "};\n");
    if (std::fclose(file) != 0 || std::rename(temporary.c_str(), output) != 0) {
        std::fprintf(stderr, "cannot write %s\n", output);
        return 1;
    }
    return 0;
}
