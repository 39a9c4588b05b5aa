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

// Sweeps each side of the tables; highest says whether the sweep reaches the top indices.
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

// The knkp and kpkp boundaries by number: e.p. positions follow the ordinary ones directly.
TEST_F(IndexFunctions, KpkpSections) {
    SweepResult white = sweep(6, 0, allKingPairs(true));
    EXPECT_EQ(white.failures, 0) << white.firstFailure;
    EXPECT_EQ(white.maxOrdinary + 1, 81664u * 47);
    EXPECT_EQ(white.minEp, 81664u * 47);
    EXPECT_EQ(white.maxLegal + 1, 3863492u);
}

TEST_F(IndexFunctions, FiveMenHighestKingPairSampled) {
    // One table of each shape.
    const int32_t ids[] = {36, 37, 41, 42, 46, 56, 47, 57, 111, 112, 113, 116, 114, 119, 117, 125};
    for (int32_t id : ids) expectSweeps(id, id, false, 0);
}

TEST_F(IndexFunctionsLong, FourMenEverywhere) {
    expectSweeps(6, 35, true, 0);
}

TEST_F(IndexFunctionsLong, FiveMenHighestKingPairs) {
    expectSweeps(36, 145, false, 0);
}

} // namespace
