// Index functions of the three- to five-man tables: the worked examples, sweeps over every legal
// placement (or the highest king pairs) checking that indices are distinct and end exactly at the
// stored lengths, the symmetries of the numbering, and positions outside the functions' domain.
#include "tablebase/indexfunctions.h"

#include "tablebase/descriptors.h"
#include "tablebasetesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tablebasetesting;

struct KingPair {
    int32_t mover, other; // the side to move's king and the other king, in the table's frame
};

// Range of the index function minus the stored length, for the table sides where the file
// leaves out top indices that only positions with the side not to move in check reach.
struct LengthCut {
    const char* name;
    int32_t side;
    uint64_t cut;
};
const LengthCut lengthCuts[] = {
    {"krk", 0, 6},       {"kqk", 0, 6},      {"krkp", 0, 96},    {"kqkp", 0, 96},     {"kbnk", 0, 1},
    {"krpk", 0, 94},     {"krrk", 0, 339},   {"kqpk", 0, 94},    {"kqrk", 0, 366},    {"kqqk", 0, 333},
    {"kppkp", 0, 1},     {"kppkr", 1, 2256}, {"kppkq", 1, 2256}, {"kbnkp", 0, 48},    {"kbnkn", 0, 60},
    {"kbnkb", 0, 60},    {"kbnkr", 0, 60},   {"kbnkq", 0, 60},   {"krpkp", 0, 28},    {"krrkp", 0, 5616},
    {"kqpkp", 0, 28},    {"kqrkp", 0, 5904}, {"kqrkn", 0, 60},   {"kqrkb", 0, 60},    {"kqrkr", 0, 60},
    {"kqrkq", 0, 60},    {"kqqkp", 0, 5520}, {"kbnpk", 0, 47},   {"kbnnk", 0, 2},     {"kbbnk", 0, 2},
    {"krppk", 0, 2},     {"krnnk", 0, 1},    {"krbnk", 0, 2},    {"krbbk", 0, 1},     {"krrpk", 0, 5499},
    {"krrrk", 0, 9416},  {"kqppk", 0, 2},    {"kqnnk", 0, 1},    {"kqbnk", 0, 2},     {"kqbbk", 0, 1},
    {"kqrpk", 0, 5781},  {"kqrnk", 0, 60},   {"kqrbk", 0, 61},   {"kqrrk", 0, 20008}, {"kqqpk", 0, 5405},
    {"kqqrk", 0, 19986}, {"kqqqk", 0, 9083}};

uint64_t lengthCut(int32_t id, int32_t side) {
    for (const LengthCut& c : lengthCuts) {
        if (c.side == side && strcmp(c.name, tablebaseNames[id]) == 0) return c.cut;
    }
    return 0;
}

bool isPawnTable(const TableLayout& layout) {
    return layout.hasPawns[0] || layout.hasPawns[1];
}

uint64_t choose(uint64_t n, int32_t k) {
    return k == 1 ? n : k == 2 ? n * (n - 1) / 2 : n * (n - 1) * (n - 2) / 6;
}

// The index range of a table side by the shapes' formulas: the kernel's total times the ranges of
// the appended men, plus the e.p. section.
uint64_t formulaRange(int32_t id, int32_t mover) {
    const TableLayout layout = tableLayout(id);
    const int32_t other = 1 - mover;
    const bool pawnTable = isPawnTable(layout);
    int32_t classes[3], kernelCount = 0, kernelPawns = layout.count[mover][pawn];
    for (int32_t kind = queen; kind >= pawn; kind--) {
        for (int32_t n = 0; n < layout.count[mover][kind]; n++)
            classes[kernelCount++] = kind == pawn ? 1 : kind + 1;
    }
    const bool freePawnKernel = kernelCount == 0 && layout.hasPawns[other];
    if (freePawnKernel) {
        kernelPawns = layout.count[other][pawn];
        for (int32_t n = 0; n < kernelPawns; n++) classes[kernelCount++] = classFreePawn;
    }
    uint64_t total = 462;
    if (kernelCount == 1) total = pawnTable ? totalOnePawns[classes[0]] : totalOnePawnless[classes[0]];
    if (kernelCount == 2) {
        total = pawnTable ? totalTwoPawns[classes[0]][classes[1]] : totalTwoPawnless[classes[0]][classes[1]];
    }
    if (kernelCount == 3) {
        total = pawnTable ? totalThreePawns[classes[0]][classes[1]][classes[2]]
                          : totalThreePawnless[classes[0]][classes[1]][classes[2]];
    }
    // Placed in turn: the pawns, the single pieces, a run of like pieces.
    uint64_t multiplier = 1;
    int32_t placed = 2 + kernelCount;
    if (!freePawnKernel && layout.hasPawns[other]) {
        multiplier *= choose(48 - kernelPawns, layout.count[other][pawn]);
        placed += layout.count[other][pawn];
    }
    for (int32_t run = 0; run < 2; run++) {
        for (int32_t kind = queen; kind > pawn; kind--) {
            int32_t count = layout.count[other][kind];
            if (count == 0 || (count > 1) != (run == 1)) continue;
            multiplier *= choose(64 - placed, count);
            placed += count;
        }
    }
    uint64_t range = total * multiplier;
    if (layout.hasPawns[0] && layout.hasPawns[1]) {
        int32_t moverPieces = kernelCount - layout.count[mover][pawn];
        uint64_t others = moverPieces == 0 ? 1806 : totalOnePawns[classes[0]];
        int32_t otherPieces = layout.menCount - layout.count[0][pawn] - layout.count[1][pawn] - moverPieces;
        uint64_t pieceRange = otherPieces == 0 ? 1 : 64 - (layout.menCount + 3);
        range += others * pieceRange * (layout.count[0][pawn] == 1 ? 14 : 616);
    }
    return range;
}

std::vector<KingPair> allKingPairs(bool pawnTable) {
    std::vector<KingPair> pairs;
    for (int32_t mover = 0; mover < 64; mover++) {
        for (int32_t other = 0; other < 64; other++) {
            int32_t number =
                pawnTable ? kingPairIndexPawns[mover][other] : kingPairIndexPawnless[mover][other];
            if (number != noKingPair) pairs.push_back({mover, other});
        }
    }
    return pairs;
}

// The pairs whose indices come last: the last pair of the table's king-pair numbering, in the
// plain frame and, for pawn tables, in the rank-mirrored frame of the Flip helpers.
std::vector<KingPair> highestKingPairs(bool pawnTable) {
    if (!pawnTable) return {{27, 63}};
    return {{59, 63}, {3, 7}};
}

std::string describe(const TableLayout& layout, int32_t mover, const Placement& placement, int32_t epSquare) {
    std::ostringstream text;
    text << tablebaseNames[layout.id] << (mover == 0 ? " White" : " Black") << " kings "
         << placement.list[0][15] << " " << placement.list[1][15] << " men";
    for (int32_t i = 0; i < layout.menCount; i++) {
        text << " " << placement.list[layout.men[i].side][layout.men[i].slot];
    }
    text << " ep " << epSquare;
    return text.str();
}

struct SweepResult {
    uint64_t maxAccepted = 0; // over every placement the function gives an index
    uint64_t maxLegal = 0;
    uint64_t maxOrdinary = 0;
    uint64_t minEp = UINT64_MAX;
    int64_t legalCount = 0, epCount = 0, failures = 0;
    std::string firstFailure;
};

// Every placement around the given king pairs, with invert 0 in the table's own frame.
SweepResult sweep(int32_t id, int32_t mover, const std::vector<KingPair>& kingPairs) {
    const TableLayout layout = tableLayout(id);
    const TablebaseDescriptor& descriptor = tablebaseDescriptors[id];
    const IndexFunction function = descriptor.indexFunction[mover];
    const uint64_t length = descriptor.length[mover];
    SweepResult result;
    IndexSet seen(length);
    auto fail = [&](const Placement& placement, int32_t epSquare, const char* what) {
        if (result.failures++ == 0)
            result.firstFailure = describe(layout, mover, placement, epSquare) + ": " + what;
    };
    auto check = [&](const Placement& placement, int32_t epSquare, bool legal) {
        uint64_t index = function(placement.list[0], placement.list[1], epSquare, 0);
        if (index != noPositionIndex) {
            result.maxAccepted = std::max(result.maxAccepted, index);
            if (epSquare == noEpSquare) result.maxOrdinary = std::max(result.maxOrdinary, index);
            if (epSquare != noEpSquare) result.minEp = std::min(result.minEp, index);
        }
        if (!legal) return;
        if (index >= length) return fail(placement, epSquare, "index at or above the stored length");
        if (!seen.insert(index)) return fail(placement, epSquare, "index taken by another position");
        result.maxLegal = std::max(result.maxLegal, index);
    };
    for (const KingPair& kings : kingPairs) {
        int32_t kingA = mover == 0 ? kings.mover : kings.other;
        int32_t kingB = mover == 0 ? kings.other : kings.mover;
        forEachPlacement(layout, kingA, kingB, [&](const Placement& placement) {
            bool legal = isLegal(layout, placement, mover);
            result.legalCount += legal;
            check(placement, noEpSquare, legal);
            int32_t eps[3];
            int32_t epCount = epSquares(layout, placement, mover, eps);
            for (int32_t i = 0; i < epCount; i++) {
                result.epCount += legal;
                check(placement, eps[i], legal);
            }
        });
    }
    return result;
}

// Sweeps both sides of the tables firstId..lastId over every king pair, or over every pairStep-th
// pair and the highest ones.
void expectSweeps(int32_t firstId, int32_t lastId, bool everyPair, int32_t pairStep) {
    for (int32_t id = firstId; id <= lastId; id++) {
        const TableLayout layout = tableLayout(id);
        bool pawnTable = isPawnTable(layout);
        std::vector<KingPair> pairs;
        if (everyPair || pairStep > 0) {
            std::vector<KingPair> all = allKingPairs(pawnTable);
            for (size_t i = 0; i < all.size(); i += everyPair ? 1 : size_t(pairStep)) pairs.push_back(all[i]);
        }
        if (!everyPair) {
            for (const KingPair& kings : highestKingPairs(pawnTable)) pairs.push_back(kings);
        }
        for (int32_t mover = 0; mover < 2; mover++) {
            SCOPED_TRACE(std::string(tablebaseNames[id]) + (mover == 0 ? " White" : " Black"));
            SweepResult result = sweep(id, mover, pairs);
            const uint64_t length = tablebaseDescriptors[id].length[mover];
            EXPECT_EQ(result.failures, 0) << result.firstFailure;
            EXPECT_GT(result.legalCount, 0);
            EXPECT_EQ(result.maxLegal + 1, length);
            EXPECT_LE(result.maxAccepted + 1, formulaRange(id, mover));
            if (layout.hasPawns[0] && layout.hasPawns[1]) {
                EXPECT_GT(result.epCount, 0);
                EXPECT_GT(result.minEp, result.maxOrdinary);
                if (everyPair) {
                    EXPECT_EQ(result.minEp, result.maxOrdinary + 1);
                }
            } else {
                EXPECT_EQ(result.epCount, 0);
            }
        }
    }
}

class IndexFunctions : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { initIndexTables(); }
};
class IndexFunctionsLong : public IndexFunctions {};

Placement placementOf(std::initializer_list<std::pair<int32_t, int32_t>> sideA,
                      std::initializer_list<std::pair<int32_t, int32_t>> sideB) {
    Placement placement;
    memset(&placement, 0, sizeof placement);
    for (auto [slot, square] : sideA) placement.list[0][slot] = square;
    for (auto [slot, square] : sideB) placement.list[1][slot] = square;
    return placement;
}

TEST_F(IndexFunctions, WorkedExamples) {
    // kbnk: White Ke4 Bf2 Ng7, Black Kb3, Black to move.
    Placement kbnk = placementOf({{15, 28}, {6, 13}, {3, 54}}, {{15, 17}});
    // kpkp: White Ke1 Pe5, Black Ke8 Pd5 after d7-d5, White to move.
    Placement kpkp = placementOf({{15, 4}, {0, 36}}, {{15, 60}, {0, 35}});
    struct Case {
        const char* what;
        IndexFunction function;
        const Placement& placement;
        int32_t epSquare, invert;
        uint64_t index;
    } cases[] = {
        {"kbnk Black", indexKbnkBlack, kbnk, noEpSquare, 0, 997096},
        {"kbnk Black, invert 1", indexKbnkBlack, kbnk, noEpSquare, 1, 997096},
        {"kbnk Black, descriptor", tablebaseDescriptors[25].indexFunction[1], kbnk, noEpSquare, 0, 997096},
        {"kpkp White, e.p. on d6", indexKpkpWhite, kpkp, 43, 0, 3841424},
        {"kpkp White, no e.p.", indexKpkpWhite, kpkp, noEpSquare, 0, 494044},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.function(c.placement.list[0], c.placement.list[1], c.epSquare, c.invert), c.index)
            << c.what;
    }
}

// The files leave out exactly the published number of top indices of each function's range.
TEST_F(IndexFunctions, RangesExceedStoredLengthsByThePublishedCuts) {
    for (int32_t id = 1; id <= 145; id++) {
        for (int32_t side = 0; side < 2; side++) {
            EXPECT_EQ(formulaRange(id, side) - tablebaseDescriptors[id].length[side], lengthCut(id, side))
                << tablebaseNames[id] << " side " << side;
        }
    }
    EXPECT_EQ(formulaRange(6, 0), 3863492u);                     // kpkp: 81664 * 47 + 1806 * 14
    EXPECT_EQ(formulaRange(2, 1), 462u * 62);                    // knk, Black to move
    EXPECT_EQ(formulaRange(41, 1), 81664u * 2820 + 1806u * 812); // knpkp
}

TEST_F(IndexFunctions, ThreeMenEverywhere) {
    expectSweeps(1, 5, true, 0);
}

// Every 25th king pair and the highest ones; IndexFunctionsLong.FourMenEverywhere takes them all.
TEST_F(IndexFunctions, FourMenSampled) {
    expectSweeps(6, 35, false, 25);
}

// Section boundaries by number: kpkp's e.p. positions follow its ordinary ones directly, and the
// positions of knk with Black to move fill every index.
TEST_F(IndexFunctions, SectionBoundaries) {
    SweepResult white = sweep(6, 0, allKingPairs(true));
    EXPECT_EQ(white.failures, 0) << white.firstFailure;
    EXPECT_EQ(white.maxOrdinary + 1, 81664u * 47);
    EXPECT_EQ(white.minEp, 81664u * 47);
    EXPECT_EQ(white.maxLegal + 1, 3863492u);
    SweepResult knk = sweep(2, 1, allKingPairs(false));
    EXPECT_EQ(knk.failures, 0) << knk.firstFailure;
    EXPECT_EQ(knk.legalCount, 462 * 62);
}

TEST_F(IndexFunctions, FiveMenHighestKingPairSampled) {
    // One table of each shape.
    const int32_t ids[] = {36, 37, 41, 42, 46, 56, 47, 57, 111, 112, 113, 116, 114, 119, 117, 125};
    for (int32_t id : ids) expectSweeps(id, id, false, 0);
}

// A random legal position of the table in its own frame (side A's pawns move up), like men in
// descending order; with wantEp one in which the side to move can capture e.p. on epSquare.
bool randomPlacement(const TableLayout& layout, int32_t mover, std::mt19937& random, bool wantEp,
                     Placement& placement, int32_t& epSquare) {
    std::uniform_int_distribution<int32_t> anySquare(0, 63), pawnSquare(8, 55), anyFile(0, 7);
    for (int32_t attempt = 0; attempt < 10000; attempt++) {
        memset(&placement, 0, sizeof placement);
        placement.list[0][15] = anySquare(random);
        placement.list[1][15] = anySquare(random);
        if (kingsTouch(placement.list[0][15], placement.list[1][15])) continue;
        placement.occupied = bit(placement.list[0][15]) | bit(placement.list[1][15]);
        bool clash = false;
        for (int32_t i = 0; i < layout.menCount && !clash; i++) {
            const TableMan& man = layout.men[i];
            int32_t square = man.kind == pawn ? pawnSquare(random) : anySquare(random);
            if (wantEp && man.kind == pawn && man.slot == 0) {
                // The other side's first pawn has just pushed; the mover's first pawn stands beside it.
                int32_t file = anyFile(random);
                int32_t pushed = (mover == 0 ? 32 : 24) + file;
                int32_t beside = file == 0   ? pushed + 1
                                 : file == 7 ? pushed - 1
                                             : pushed + (anyFile(random) < 4 ? 1 : -1);
                square = man.side == mover ? beside : pushed;
            }
            clash = (placement.occupied & bit(square)) != 0;
            placement.list[man.side][man.slot] = square;
            placement.occupied |= bit(square);
        }
        if (clash || !isLegal(layout, placement, mover)) continue;
        for (int32_t i = 1; i < layout.menCount; i++) {
            const TableMan& man = layout.men[i];
            int32_t* list = placement.list[man.side];
            for (int32_t j = i;
                 j > 0 && layout.men[j - 1].side == man.side && layout.men[j - 1].kind == man.kind; j--) {
                int32_t slot = layout.men[j].slot;
                if (list[slot - 1] < list[slot]) std::swap(list[slot - 1], list[slot]);
            }
        }
        epSquare = noEpSquare;
        if (!wantEp) return true;
        int32_t eps[3];
        if (epSquares(layout, placement, mover, eps) == 0) continue;
        epSquare = eps[0];
        return true;
    }
    return false;
}

Placement mapped(const TableLayout& layout, const Placement& placement, int32_t (*map)(int32_t)) {
    Placement result = placement;
    result.list[0][15] = map(placement.list[0][15]);
    result.list[1][15] = map(placement.list[1][15]);
    for (int32_t i = 0; i < layout.menCount; i++) {
        const TableMan& man = layout.men[i];
        result.list[man.side][man.slot] = map(placement.list[man.side][man.slot]);
    }
    return result;
}

int32_t identity(int32_t s) {
    return s;
}
int32_t mirrorFiles(int32_t s) {
    return s ^ 7;
}
int32_t mirrorRanks(int32_t s) {
    return s ^ 56;
}
int32_t rotateHalf(int32_t s) {
    return s ^ 63;
}
int32_t transpose(int32_t s) {
    return transposeSquare[s];
}
int32_t transposeMirrorFiles(int32_t s) {
    return transposeSquare[s] ^ 7;
}
int32_t transposeMirrorRanks(int32_t s) {
    return transposeSquare[s] ^ 56;
}
int32_t transposeRotate(int32_t s) {
    return transposeSquare[s] ^ 63;
}

bool onCommonLongDiagonal(int32_t a, int32_t b) {
    bool mainDiagonal = fileOf(a) == rankOf(a) && fileOf(b) == rankOf(b);
    bool antiDiagonal = fileOf(a) + rankOf(a) == 7 && fileOf(b) + rankOf(b) == 7;
    return mainDiagonal || antiDiagonal;
}

// Random legal positions of every table side: their index is below the stored length and does not
// change under the board symmetries the table folds, under exchanging like men between their
// slots, and under the arguments the table ignores.
TEST_F(IndexFunctions, SymmetriesOfRandomPositions) {
    std::mt19937 random(8);
    std::uniform_int_distribution<int32_t> anySquare(0, 63);
    int64_t checked = 0;
    for (int32_t id = 1; id <= 145; id++) {
        const TableLayout layout = tableLayout(id);
        const bool pawnTable = isPawnTable(layout);
        const bool epTable = layout.hasPawns[0] && layout.hasPawns[1];
        for (int32_t mover = 0; mover < 2; mover++) {
            const IndexFunction function = tablebaseDescriptors[id].indexFunction[mover];
            const uint64_t length = tablebaseDescriptors[id].length[mover];
            for (int32_t round = 0; round < (id <= 35 ? 300 : 100); round++) {
                Placement p;
                int32_t ep;
                bool wantEp = epTable && round % 2 == 1;
                ASSERT_TRUE(randomPlacement(layout, mover, random, wantEp, p, ep)) << tablebaseNames[id];
                SCOPED_TRACE(describe(layout, mover, p, ep));
                const uint64_t index = function(p.list[0], p.list[1], ep, 0);
                ASSERT_LT(index, length);
                checked++;
                // Like men in the other order.
                Placement swapped = p;
                for (int32_t i = 0; i + 1 < layout.menCount; i++) {
                    const TableMan& a = layout.men[i];
                    const TableMan& b = layout.men[i + 1];
                    if (a.side == b.side && a.kind == b.kind) {
                        std::swap(swapped.list[a.side][a.slot], swapped.list[b.side][b.slot]);
                    }
                }
                EXPECT_EQ(function(swapped.list[0], swapped.list[1], ep, 0), index) << "like men exchanged";
                if (pawnTable) {
                    // Files mirror freely; mirrored ranks are the colours exchanged (invert 1).
                    auto epMapped = [&](int32_t (*map)(int32_t)) { return ep == noEpSquare ? ep : map(ep); };
                    Placement files = mapped(layout, p, mirrorFiles), ranks = mapped(layout, p, mirrorRanks);
                    Placement both = mapped(layout, p, rotateHalf);
                    EXPECT_EQ(function(files.list[0], files.list[1], epMapped(mirrorFiles), 0), index)
                        << "files";
                    EXPECT_EQ(function(ranks.list[0], ranks.list[1], epMapped(mirrorRanks), 1), index)
                        << "ranks";
                    EXPECT_EQ(function(both.list[0], both.list[1], epMapped(rotateHalf), 1), index) << "both";
                    if (!epTable) {
                        EXPECT_EQ(function(p.list[0], p.list[1], anySquare(random), 0), index)
                            << "e.p. ignored";
                    }
                } else {
                    int32_t (*const maps[])(int32_t) = {
                        identity,  mirrorFiles,          mirrorRanks,          rotateHalf,
                        transpose, transposeMirrorFiles, transposeMirrorRanks, transposeRotate};
                    bool folded = !onCommonLongDiagonal(p.list[0][15], p.list[1][15]);
                    for (int32_t m = 0; m < 8; m++) {
                        Placement image = mapped(layout, p, maps[m]);
                        uint64_t imageIndex =
                            function(image.list[0], image.list[1], anySquare(random), m % 2);
                        EXPECT_LT(imageIndex, length);
                        if (folded) {
                            EXPECT_EQ(imageIndex, index) << "symmetry " << m;
                        }
                    }
                }
                if (tablebaseDescriptors[id].flags & symmetricTable) {
                    // The second side to move reads the first side's values with the lists exchanged.
                    const IndexFunction white = tablebaseDescriptors[id].indexFunction[0];
                    for (int32_t invert = 0; invert < 2; invert++) {
                        EXPECT_EQ(function(p.list[0], p.list[1], ep, invert),
                                  mover == 1 ? white(p.list[1], p.list[0], ep, invert) : index);
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 30000);
}

// Positions outside the domain get noPositionIndex, at or above every stored length, and read
// nothing outside the tables (the sanitizer build checks the reads).
TEST_F(IndexFunctions, OutsideTheDomain) {
    std::mt19937 random(9);
    for (int32_t id = 1; id <= 145; id++) {
        const TableLayout layout = tableLayout(id);
        const bool epTable = layout.hasPawns[0] && layout.hasPawns[1];
        for (int32_t mover = 0; mover < 2; mover++) {
            const IndexFunction function = tablebaseDescriptors[id].indexFunction[mover];
            for (int32_t round = 0; round < 20; round++) {
                Placement p;
                int32_t ep;
                ASSERT_TRUE(randomPlacement(layout, mover, random, epTable && round % 2 == 1, p, ep));
                SCOPED_TRACE(describe(layout, mover, p, ep));
                const int32_t invert = round % 4 < 2 ? 0 : 1;
                auto indexOf = [&](const Placement& q, int32_t epSquare) {
                    return function(q.list[0], q.list[1], epSquare, invert);
                };
                // The other king beside the mover's king.
                int32_t kingM = p.list[mover][15];
                for (int32_t step : {1, -1, 8, -8, 9, -9, 7, -7}) {
                    int32_t square = kingM + step;
                    if (square < 0 || square > 63 || !kingsTouch(square, kingM) || (p.occupied & bit(square)))
                        continue;
                    Placement q = p;
                    q.list[1 - mover][15] = square;
                    EXPECT_EQ(indexOf(q, noEpSquare), noPositionIndex) << "kings touch";
                }
                // Two men on one square; a man off the board.
                for (int32_t i = 0; i < layout.menCount; i++) {
                    const TableMan& man = layout.men[i];
                    Placement q = p;
                    q.list[man.side][man.slot] = p.list[1 - man.side][15];
                    EXPECT_EQ(indexOf(q, ep), noPositionIndex) << "man on a king";
                    for (int32_t offBoard : {64, -1, 127}) {
                        q.list[man.side][man.slot] = offBoard;
                        EXPECT_EQ(indexOf(q, ep), noPositionIndex) << "man off the board";
                    }
                    if (man.kind != pawn) continue;
                    for (int32_t square : {0, 7, 56, 63, 3, 60}) {
                        if (p.occupied & bit(square)) continue;
                        q.list[man.side][man.slot] = square;
                        EXPECT_EQ(indexOf(q, ep), noPositionIndex) << "pawn on the first or last rank";
                    }
                }
                Placement q = p;
                q.list[0][15] = 64;
                EXPECT_EQ(indexOf(q, ep), noPositionIndex) << "king off the board";
                if (epTable) {
                    EXPECT_EQ(indexOf(p, 64), noPositionIndex) << "e.p. square off the board";
                    EXPECT_EQ(indexOf(p, -1), noPositionIndex) << "e.p. square off the board";
                    // Squares the last double step cannot have passed over.
                    int32_t eps[3];
                    int32_t count = epSquares(layout, p, mover, eps);
                    for (int32_t square = 0; square < 64; square++) {
                        if (std::find(eps, eps + count, square) != eps + count) continue;
                        int32_t e = invert ? square ^ 56 : square; // in the table's frame
                        Placement shown = invert ? mapped(layout, p, mirrorRanks) : p;
                        EXPECT_EQ(function(shown.list[0], shown.list[1], e, invert), noPositionIndex)
                            << "no capture on " << square;
                    }
                }
            }
        }
    }
    // The side to move giving check by contact, knight or pawn.
    Placement queenBeside = placementOf({{15, 0}, {12, 36}}, {{15, 37}});
    Placement knightCheck = placementOf({{15, 0}, {3, 20}}, {{15, 37}});
    Placement pawnCheck = placementOf({{15, 0}, {0, 28}}, {{15, 37}});
    EXPECT_EQ(indexKqkWhite(queenBeside.list[0], queenBeside.list[1], noEpSquare, 0), noPositionIndex);
    EXPECT_EQ(indexKnkWhite(knightCheck.list[0], knightCheck.list[1], noEpSquare, 0), noPositionIndex);
    EXPECT_EQ(indexKpkWhite(pawnCheck.list[0], pawnCheck.list[1], noEpSquare, 0), noPositionIndex);
}

TEST_F(IndexFunctionsLong, FourMenEverywhere) {
    expectSweeps(6, 35, true, 0);
}

TEST_F(IndexFunctionsLong, FiveMenHighestKingPairs) {
    expectSweeps(36, 145, false, 0);
}

} // namespace
