// Index functions of the tablebases: the worked examples, sweeps over every legal placement (or the
// highest king pairs) checking that indices are distinct and end exactly at the stored lengths,
// whole king-pair blocks of the six-man tables filled once each, the symmetries of the numbering,
// the digit orders of the shapes that break the common pattern, and positions outside the domain.
#include "tablebase/indexfunctions.h"

#include "tablebase/descriptors.h"
#include "tablebasetesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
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
    {"krk", 0, 6},
    {"kqk", 0, 6},
    {"krkp", 0, 96},
    {"kqkp", 0, 96},
    {"kbnk", 0, 1},
    {"krpk", 0, 94},
    {"krrk", 0, 339},
    {"kqpk", 0, 94},
    {"kqrk", 0, 366},
    {"kqqk", 0, 333},
    {"kppkp", 0, 1},
    {"kppkr", 1, 2256},
    {"kppkq", 1, 2256},
    {"kbnkp", 0, 48},
    {"kbnkn", 0, 60},
    {"kbnkb", 0, 60},
    {"kbnkr", 0, 60},
    {"kbnkq", 0, 60},
    {"krpkp", 0, 28},
    {"krrkp", 0, 5616},
    {"kqpkp", 0, 28},
    {"kqrkp", 0, 5904},
    {"kqrkn", 0, 60},
    {"kqrkb", 0, 60},
    {"kqrkr", 0, 60},
    {"kqrkq", 0, 60},
    {"kqqkp", 0, 5520},
    {"kbnpk", 0, 47},
    {"kbnnk", 0, 2},
    {"kbbnk", 0, 2},
    {"krppk", 0, 2},
    {"krnnk", 0, 1},
    {"krbnk", 0, 2},
    {"krbbk", 0, 1},
    {"krrpk", 0, 5499},
    {"krrrk", 0, 9416},
    {"kqppk", 0, 2},
    {"kqnnk", 0, 1},
    {"kqbnk", 0, 2},
    {"kqbbk", 0, 1},
    {"kqrpk", 0, 5781},
    {"kqrnk", 0, 60},
    {"kqrbk", 0, 61},
    {"kqrrk", 0, 20008},
    {"kqqpk", 0, 5405},
    {"kqqrk", 0, 19986},
    {"kqqqk", 0, 9083},
    // Three against three without pawns: one kernel value short.
    {"kbnknn", 0, 1770},
    {"kbbkbn", 1, 1770},
    {"krrkbn", 1, 1770},
    {"kqrknn", 0, 1770},
    {"kqrkbb", 0, 1770},
    {"kqrkrr", 0, 1770},
    {"kqqkbn", 1, 1770},
    {"kqqkqr", 1, 1770},
    {"kbnkbn", 0, 3540},
    {"kbnkbn", 1, 3540},
    {"kqrkqr", 0, 3540},
    {"kqrkqr", 1, 3540},
    {"krnkbn", 1, 3540},
    {"krbkbn", 1, 3540},
    {"kqnkbn", 1, 3540},
    {"kqbkbn", 1, 3540},
    {"kqrkbn", 0, 3540},
    {"kqrkbn", 1, 3540},
    {"kqrkrn", 0, 3540},
    {"kqrkrb", 0, 3540},
    {"kqrkqn", 0, 3540},
    {"kqrkqb", 0, 3540},
    // Three against three with pawns; the symmetric kppkpp is one short for both sides.
    {"kppkpp", 0, 1},
    {"kppkpp", 1, 1},
    {"kbnkpp", 0, 1128},
    {"kbnknp", 0, 2832},
    {"kbnkbp", 0, 2832},
    {"krpkpp", 0, 1232},
    {"krpkbn", 1, 2832},
    {"krnkrp", 1, 54},
    {"krbkrp", 1, 54},
    {"krrkpp", 0, 131976},
    {"krrkrp", 1, 54},
    {"kqpkpp", 0, 1232},
    {"kqpkbn", 1, 2832},
    {"kqnkrp", 1, 54},
    {"kqnkqp", 1, 54},
    {"kqbkrp", 1, 54},
    {"kqbkqp", 1, 54},
    {"kqrkpp", 0, 138744},
    {"kqrknp", 0, 2832},
    {"kqrkbp", 0, 2832},
    {"kqrkrp", 0, 2832},
    {"kqrkrp", 1, 54},
    {"kqrkqp", 0, 2832},
    {"kqrkqp", 1, 54},
    {"kqqkpp", 0, 129720},
    {"kqqkrp", 1, 54},
    {"kqqkqp", 1, 54},
    // Four against two without pawns, by the first side's pieces against any piece.
    {"kbnnkn", 0, 118},
    {"kbnnkb", 0, 118},
    {"kbnnkr", 0, 118},
    {"kbnnkq", 0, 118},
    {"kbbnkn", 0, 118},
    {"kbbnkb", 0, 118},
    {"kbbnkr", 0, 118},
    {"kbbnkq", 0, 118},
    {"kqrrkn", 0, 118},
    {"kqrrkb", 0, 118},
    {"kqrrkr", 0, 118},
    {"kqrrkq", 0, 118},
    {"kqqrkn", 0, 118},
    {"kqqrkb", 0, 118},
    {"kqqrkr", 0, 118},
    {"kqqrkq", 0, 118},
    {"krbnkn", 0, 118},
    {"krbnkb", 0, 118},
    {"krbnkr", 0, 118},
    {"krbnkq", 0, 118},
    {"kqbnkn", 0, 118},
    {"kqbnkb", 0, 118},
    {"kqbnkr", 0, 118},
    {"kqbnkq", 0, 118},
    {"krnnkn", 0, 59},
    {"krnnkb", 0, 59},
    {"krnnkr", 0, 59},
    {"krnnkq", 0, 59},
    {"krbbkn", 0, 59},
    {"krbbkb", 0, 59},
    {"krbbkr", 0, 59},
    {"krbbkq", 0, 59},
    {"kqnnkn", 0, 59},
    {"kqnnkb", 0, 59},
    {"kqnnkr", 0, 59},
    {"kqnnkq", 0, 59},
    {"kqbbkn", 0, 59},
    {"kqbbkb", 0, 59},
    {"kqbbkr", 0, 59},
    {"kqbbkq", 0, 59},
    {"kqrnkn", 0, 3540},
    {"kqrnkb", 0, 3540},
    {"kqrnkr", 0, 3540},
    {"kqrnkq", 0, 3540},
    {"kqrbkn", 0, 3599},
    {"kqrbkb", 0, 3599},
    {"kqrbkr", 0, 3599},
    {"kqrbkq", 0, 3599},
    // Four against two with pawns.
    {"kpppkp", 0, 1},
    {"knppkp", 0, 1},
    {"kbppkp", 0, 1},
    {"kbnpkp", 0, 14},
    {"kbnnkp", 0, 96},
    {"kbbnkp", 0, 96},
    {"krppkp", 0, 1233},
    {"krnnkp", 0, 48},
    {"krbnkp", 0, 96},
    {"krbbkp", 0, 48},
    {"krrpkp", 0, 1638},
    {"krrrkp", 0, 161472},
    {"kqppkp", 0, 1233},
    {"kqnnkp", 0, 48},
    {"kqbnkp", 0, 96},
    {"kqbbkp", 0, 48},
    {"kqrpkp", 0, 1722},
    {"kqrnkp", 0, 2880},
    {"kqrbkp", 0, 2928},
    {"kqrrkp", 0, 331536},
    {"kqqpkp", 0, 1610},
    {"kqqrkp", 0, 331392},
    {"kqqqkp", 0, 155952},
    {"kbnpkn", 0, 2773},
    {"kbnpkb", 0, 2773},
    {"kbnpkr", 0, 2773},
    {"kbnpkq", 0, 2773},
    {"kqrpkn", 0, 2773},
    {"kqrpkb", 0, 2773},
    {"kqrpkr", 0, 2773},
    {"kqrpkq", 0, 2773},
    {"kpppkr", 1, 34592},
    {"kpppkq", 1, 34592}};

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

// The second side of a symmetric table with pawns takes the first side's index of the exchanged
// lists with the colours inverted.
bool readsFirstSide(int32_t id, int32_t mover) {
    return mover == 1 && (tablebaseDescriptors[id].flags & symmetricTable) && isPawnTable(tableLayout(id));
}

// The numbers of a table side's index by the shapes' formulas: the kernel's total (and its offsets
// per king pair, none for a bare king pair) times the ranges of the appended men, then the e.p.
// section: the values of its leading term times the other digits' ranges times the codes.
struct IndexShape {
    int32_t kernelCount, classes[3];
    bool pawnTable, flip;
    uint64_t kernelTotal;
    const uint64_t* offsets;
    uint64_t multiplier, ordinaryRange;
    bool epSection;
    uint64_t epLeadTotal, epMultiplier, epCodes;
    const uint64_t* epLeadOffsets; // null for a king pair
    uint64_t range;
};

IndexShape shapeOf(int32_t id, int32_t mover) {
    if (readsFirstSide(id, mover)) mover = 0;
    const TableLayout layout = tableLayout(id);
    const int32_t other = 1 - mover;
    IndexShape shape{};
    shape.pawnTable = isPawnTable(layout);
    int32_t* classes = shape.classes;
    int32_t& kernelCount = shape.kernelCount;
    int32_t kernelPawns = layout.count[mover][pawn];
    for (int32_t kind = queen; kind >= pawn; kind--) {
        for (int32_t n = 0; n < layout.count[mover][kind]; n++)
            classes[kernelCount++] = kind == pawn ? 1 : kind + 1;
    }
    const int32_t moverPieces = kernelCount - kernelPawns;
    shape.flip = shape.pawnTable && mover == 1 && kernelPawns > 0;
    const bool freePawnKernel = kernelCount == 0 && layout.hasPawns[other];
    if (freePawnKernel) {
        shape.flip = true;
        kernelPawns = layout.count[other][pawn];
        for (int32_t n = 0; n < kernelPawns; n++) classes[kernelCount++] = classFreePawn;
    }
    const bool pawnTable = shape.pawnTable;
    shape.kernelTotal = 462;
    if (kernelCount == 1) {
        shape.kernelTotal = pawnTable ? totalOnePawns[classes[0]] : totalOnePawnless[classes[0]];
        shape.offsets = pawnTable ? offsetsOnePawns[classes[0]] : offsetsOnePawnless[classes[0]];
    }
    if (kernelCount == 2) {
        shape.kernelTotal =
            pawnTable ? totalTwoPawns[classes[0]][classes[1]] : totalTwoPawnless[classes[0]][classes[1]];
        shape.offsets =
            pawnTable ? offsetsTwoPawns[classes[0]][classes[1]] : offsetsTwoPawnless[classes[0]][classes[1]];
    }
    if (kernelCount == 3) {
        shape.kernelTotal = pawnTable ? totalThreePawns[classes[0]][classes[1]][classes[2]]
                                      : totalThreePawnless[classes[0]][classes[1]][classes[2]];
        shape.offsets = pawnTable ? offsetsThreePawns[classes[0]][classes[1]][classes[2]]
                                  : offsetsThreePawnless[classes[0]][classes[1]][classes[2]];
    }
    // The appended men: the product of their ranges does not depend on the order they are placed.
    shape.multiplier = 1;
    int32_t placed = 2 + kernelCount;
    if (!freePawnKernel && layout.hasPawns[other]) {
        shape.multiplier *= choose(48 - kernelPawns, layout.count[other][pawn]);
        placed += layout.count[other][pawn];
    }
    for (int32_t kind = queen; kind > pawn; kind--) {
        int32_t count = layout.count[other][kind];
        if (count == 0) continue;
        shape.multiplier *= choose(64 - placed, count);
        placed += count;
    }
    shape.ordinaryRange = shape.kernelTotal * shape.multiplier;
    shape.range = shape.ordinaryRange;
    shape.epSection = layout.hasPawns[0] && layout.hasPawns[1];
    if (shape.epSection) {
        // The mover's pieces alone, then the other side's pieces among the squares the kings, the
        // pawns, the e.p. and origin squares and the pieces before them leave.
        shape.epLeadTotal = 1806;
        if (moverPieces == 1) {
            shape.epLeadTotal = totalOnePawns[classes[0]];
            shape.epLeadOffsets = offsetsOnePawns[classes[0]];
        }
        if (moverPieces == 2) {
            shape.epLeadTotal = totalTwoPawns[classes[0]][classes[1]];
            shape.epLeadOffsets = offsetsTwoPawns[classes[0]][classes[1]];
        }
        int32_t excluded = 4 + layout.count[0][pawn] + layout.count[1][pawn] + moverPieces;
        shape.epMultiplier = 1;
        for (int32_t kind = queen; kind > pawn; kind--) {
            int32_t count = layout.count[other][kind];
            if (count == 0) continue;
            shape.epMultiplier *= choose(64 - excluded, count);
            excluded += count;
        }
        const int32_t pawnsA = layout.count[0][pawn], pawnsB = layout.count[1][pawn];
        shape.epCodes = pawnsA + pawnsB == 2 ? 14 : pawnsA + pawnsB == 3 ? 616 : pawnsA == 3 ? 13244 : 26488;
        shape.range += shape.epLeadTotal * shape.epMultiplier * shape.epCodes;
    }
    return shape;
}

uint64_t formulaRange(int32_t id, int32_t mover) {
    return shapeOf(id, mover).range;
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
    // krrkbn: White Kg2 Ra1 Rh8, Black Ke6 Bb7 Nf4, White to move.
    Placement krrkbn = placementOf({{15, 14}, {9, 63}, {10, 0}}, {{15, 44}, {6, 49}, {3, 29}});
    // kbnknp: White Kb1 Bc4 Ng5, Black Kf8 Nd6 Pg7, White to move.
    Placement kbnknp = placementOf({{15, 1}, {6, 26}, {3, 38}}, {{15, 61}, {3, 43}, {0, 54}});
    // kbbnkn: White Ka2 Bd3 Bf5 Nh1, Black Kb7 Nc8, Black to move.
    Placement kbbnkn = placementOf({{15, 8}, {6, 37}, {7, 19}, {3, 7}}, {{15, 49}, {3, 58}});
    // kbnpkp: White Kg1 Bb5 Nh5 Pe4 after e2-e4, Black Kc6 Pd4, Black to move.
    Placement kbnpkp = placementOf({{15, 6}, {6, 33}, {3, 39}, {0, 28}}, {{15, 42}, {0, 27}});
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
        {"krrkbn White", indexKrrkbnWhite, krrkbn, noEpSquare, 0, 1337351306},
        {"krrkbn White, invert 1", indexKrrkbnWhite, krrkbn, noEpSquare, 1, 1337351306},
        {"kbnknp White", indexKbnknpWhite, kbnknp, noEpSquare, 0, 1088949234},
        {"kbbnkn Black", indexKbbnknBlack, kbbnkn, noEpSquare, 0, 1287483506},
        {"kbnpkp Black, no e.p.", indexKbnpkpBlack, kbnpkp, noEpSquare, 0, 4691501714},
        {"kbnpkp Black, e.p. on e3", indexKbnpkpBlack, kbnpkp, 20, 0, 13644902716},
        {"kbnpkp Black, descriptor", tablebaseDescriptors[351].indexFunction[1], kbnpkp, 20, 0, 13644902716},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.function(c.placement.list[0], c.placement.list[1], c.epSquare, c.invert), c.index)
            << c.what;
    }
    // The helper values on the way, in the normalised squares.
    EXPECT_EQ(enumerateRR8(9, 7, 56, 29), 377782u);  // krrkbn: kings b2 f4, rooks h1 a8
    EXPECT_EQ(enumerateBN2(1, 26, 38, 61), 384515u); // kbnknp
    EXPECT_EQ(enumerateN8(9, 16, 6), 11924u);        // kbbnkn: kings b2 g1, knight a3
    EXPECT_EQ(enumerateP2Flip(42, 27, 6), 28197u);   // kbnpkp
    EXPECT_EQ(kingPairIndexPawns[42][6], 1245);
}

// The files leave out exactly the published number of top indices of each function's range.
TEST_F(IndexFunctions, RangesExceedStoredLengthsByThePublishedCuts) {
    for (int32_t id = 1; id <= tablebaseCount; id++) {
        for (int32_t side = 0; side < 2; side++) {
            EXPECT_EQ(formulaRange(id, side) - tablebaseDescriptors[id].length[side], lengthCut(id, side))
                << tablebaseNames[id] << " side " << side;
        }
    }
    EXPECT_EQ(formulaRange(6, 0), 3863492u);                     // kpkp: 81664 * 47 + 1806 * 14
    EXPECT_EQ(formulaRange(2, 1), 462u * 62);                    // knk, Black to move
    EXPECT_EQ(formulaRange(41, 1), 81664u * 2820 + 1806u * 812); // knpkp
    // Six-man ranges and lengths beyond 2^32 as published.
    EXPECT_EQ(formulaRange(182, 0), 5644742400u);                              // krbkrb
    EXPECT_EQ(tablebaseDescriptors[211].length[0], 17168385456u);              // kbnknp
    EXPECT_EQ(tablebaseDescriptors[334].length[1], 5882853420u);               // krbnkb
    EXPECT_EQ(tablebaseDescriptors[400].length[1], 18096480000u);              // kbnpkb
    EXPECT_EQ(formulaRange(351, 1), uint64_t(81664) * 166380 + 1806u * 46284); // kbnpkp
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
    for (int32_t id = 1; id <= tablebaseCount; id++) {
        const TableLayout layout = tableLayout(id);
        const bool pawnTable = isPawnTable(layout);
        const bool epTable = layout.hasPawns[0] && layout.hasPawns[1];
        for (int32_t mover = 0; mover < 2; mover++) {
            const IndexFunction function = tablebaseDescriptors[id].indexFunction[mover];
            const uint64_t length = tablebaseDescriptors[id].length[mover];
            const uint64_t ordinaryRange = shapeOf(id, mover).ordinaryRange;
            for (int32_t round = 0; round < (id <= 35 ? 300 : id <= 145 ? 100 : 40); round++) {
                Placement p;
                int32_t ep;
                bool wantEp = epTable && round % 2 == 1;
                ASSERT_TRUE(randomPlacement(layout, mover, random, wantEp, p, ep)) << tablebaseNames[id];
                SCOPED_TRACE(describe(layout, mover, p, ep));
                const uint64_t index = function(p.list[0], p.list[1], ep, 0);
                ASSERT_LT(index, length);
                // Ordinary positions come first, the e.p. section after them.
                if (ep == noEpSquare) {
                    EXPECT_LT(index, ordinaryRange);
                } else {
                    EXPECT_GE(index, ordinaryRange);
                }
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
                if ((tablebaseDescriptors[id].flags & symmetricTable) && mover == 1) {
                    // The second side to move reads the first side's values with the lists exchanged
                    // (and, with pawns, the colours inverted).
                    const IndexFunction white = tablebaseDescriptors[id].indexFunction[0];
                    for (int32_t invert = 0; invert < 2; invert++) {
                        int32_t whiteInvert = pawnTable ? 1 - invert : invert;
                        EXPECT_EQ(function(p.list[0], p.list[1], ep, invert),
                                  white(p.list[1], p.list[0], ep, whiteInvert))
                            << "invert " << invert;
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 60000);
}

// Positions outside the domain get noPositionIndex, at or above every stored length, and read
// nothing outside the tables (the sanitizer build checks the reads).
TEST_F(IndexFunctions, OutsideTheDomain) {
    std::mt19937 random(9);
    for (int32_t id = 1; id <= tablebaseCount; id++) {
        const TableLayout layout = tableLayout(id);
        const bool epTable = layout.hasPawns[0] && layout.hasPawns[1];
        for (int32_t mover = 0; mover < 2; mover++) {
            const IndexFunction function = tablebaseDescriptors[id].indexFunction[mover];
            for (int32_t round = 0; round < (id <= 145 ? 20 : 8); round++) {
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

// The shapes whose digit order breaks the common pattern, written out as the formulas of their
// shape, over random positions. Squares are normalised; ep is the normalised e.p. square or -1.
struct Normalised {
    int32_t a[16], b[16], ep;
};

uint64_t rankAmong(int32_t square, std::initializer_list<int32_t> excluded) {
    uint64_t rank = uint64_t(square);
    for (int32_t x : excluded) rank -= x < square;
    return rank;
}
uint64_t pawnRankAmong(int32_t square, std::initializer_list<int32_t> excluded) {
    return rankAmong(square, excluded) - 8;
}
uint64_t pairAmong(int32_t s1, int32_t s2, std::initializer_list<int32_t> excluded) {
    return rankAmong(std::min(s1, s2), excluded) + choose(rankAmong(std::max(s1, s2), excluded), 2);
}
uint64_t pawnPairAmong(int32_t s1, int32_t s2, std::initializer_list<int32_t> excluded) {
    return pawnRankAmong(std::min(s1, s2), excluded) + choose(pawnRankAmong(std::max(s1, s2), excluded), 2);
}

struct FormulaCase {
    const char* name;
    int32_t mover;
    uint64_t (*index)(const Normalised& n);
};

// Slots: pawns 0.., knights 3.., bishops 6.., rooks 9..; 15 the king.
const FormulaCase formulaCases[] = {
    // A like pair and a lesser piece against king and pawn: the pair is placed first.
    {"kbbnkp", 1,
     [](const Normalised& n) {
         const int32_t kA = n.a[15], kB = n.b[15];
         return uint64_t(enumerateP2Flip(kB, n.b[0], kA)) * 107970 +
                pairAmong(n.a[6], n.a[7], {kA, kB, n.b[0]}) * 59 +
                rankAmong(n.a[3], {kA, kB, n.b[0], n.a[6], n.a[7]});
     }},
    // Against a king and piece the single piece is placed first, though it is the last digit.
    {"kbbnkn", 1,
     [](const Normalised& n) {
         const int32_t kA = n.a[15], kB = n.b[15];
         return uint64_t(enumerateN8(kB, n.b[3], kA)) * 107970 +
                pairAmong(n.a[6], n.a[7], {kA, kB, n.b[3], n.a[3]}) * 61 +
                rankAmong(n.a[3], {kA, kB, n.b[3]});
     }},
    // Three against three with pawns: the other side's men in ascending kind order.
    {"krpkbn", 0,
     [](const Normalised& n) {
         const int32_t kA = n.a[15], kB = n.b[15];
         return uint64_t(enumerateRP2(kA, n.a[9], n.a[0], kB)) * 3540 +
                rankAmong(n.b[3], {kA, kB, n.a[9], n.a[0]}) * 59 +
                rankAmong(n.b[6], {kA, kB, n.a[9], n.a[0], n.b[3]});
     }},
    {"knpkpp", 1,
     [](const Normalised& n) {
         const int32_t kA = n.a[15], kB = n.b[15];
         if (n.ep >= 0) {
             return totalTwoPawns[1][1] * 2714 + uint64_t(kingPairIndexPawns[kB][kA]) * 35112 +
                    rankAmong(n.a[3], {kA, kB, n.a[0], n.b[0], n.b[1], n.ep, n.ep - 8}) * 616 +
                    epIndex1v2Black(n.a[0], n.b[0], n.b[1], n.ep);
         }
         return uint64_t(enumeratePP2Flip(kB, n.b[0], n.b[1], kA)) * 2714 +
                pawnRankAmong(n.a[0], {n.b[0], n.b[1]}) * 59 +
                rankAmong(n.a[3], {kA, kB, n.b[0], n.b[1], n.a[0]});
     }},
    {"kbpknp", 0,
     [](const Normalised& n) {
         const int32_t kA = n.a[15], kB = n.b[15];
         if (n.ep >= 0) {
             return totalTwoPawns[3][1] * 2773 + uint64_t(enumerateB2(kA, n.a[6], kB)) * 798 +
                    rankAmong(n.b[3], {kA, kB, n.a[6], n.a[0], n.b[0], n.ep, n.ep + 8}) * 14 +
                    epIndex1v1White(n.a[0], n.b[0], n.ep);
         }
         return uint64_t(enumerateBP2(kA, n.a[6], n.a[0], kB)) * 2773 + pawnRankAmong(n.b[0], {n.a[0]}) * 59 +
                rankAmong(n.b[3], {kA, kB, n.a[6], n.a[0], n.b[0]});
     }},
    // Four against two with pawns: the e.p. term of the first side's pieces comes after the kings.
    {"krppkp", 1,
     [](const Normalised& n) {
         const int32_t kA = n.a[15], kB = n.b[15];
         if (n.ep >= 0) {
             return totalOnePawns[1] * 63779 + uint64_t(kingPairIndexPawns[kB][kA]) * 35112 +
                    rankAmong(n.a[9], {kA, kB, n.b[0], n.a[0], n.a[1], n.ep, n.ep - 8}) * 616 +
                    epIndex2v1Black(std::min(n.a[0], n.a[1]), std::max(n.a[0], n.a[1]), n.b[0], n.ep);
         }
         return uint64_t(enumerateP2Flip(kB, n.b[0], kA)) * 63779 +
                rankAmong(n.a[9], {kA, kB, n.b[0], n.a[0], n.a[1]}) * 1081 +
                pawnPairAmong(n.a[0], n.a[1], {n.b[0]});
     }},
    {"knnpkp", 1,
     [](const Normalised& n) {
         const int32_t kA = n.a[15], kB = n.b[15];
         if (n.ep >= 0) {
             return totalOnePawns[1] * 83190 + uint64_t(kingPairIndexPawns[kB][kA]) * 23142 +
                    pairAmong(n.a[3], n.a[4], {kA, kB, n.b[0], n.a[0], n.ep, n.ep - 8}) * 14 +
                    epIndex1v1Black(n.a[0], n.b[0], n.ep);
         }
         return uint64_t(enumerateP2Flip(kB, n.b[0], kA)) * 83190 +
                pairAmong(n.a[3], n.a[4], {kA, kB, n.b[0], n.a[0]}) * 47 + pawnRankAmong(n.a[0], {n.b[0]});
     }},
    {"kbnpkp", 0,
     [](const Normalised& n) {
         const int32_t kA = n.a[15], kB = n.b[15];
         if (n.ep >= 0) {
             return totalThreePawns[3][2][1] * 47 + uint64_t(enumerateBN2(kA, n.a[6], n.a[3], kB)) * 14 +
                    epIndex1v1White(n.a[0], n.b[0], n.ep);
         }
         return uint64_t(enumerateBNP2(kA, n.a[6], n.a[3], n.a[0], kB)) * 47 +
                pawnRankAmong(n.b[0], {n.a[0]});
     }},
    {"kpppkp", 1,
     [](const Normalised& n) {
         const int32_t kA = n.a[15], kB = n.b[15];
         int32_t p[3] = {n.a[0], n.a[1], n.a[2]};
         std::sort(p, p + 3);
         if (n.ep >= 0) {
             return totalOnePawns[1] * 16215 + uint64_t(kingPairIndexPawns[kB][kA]) * 13244 +
                    epIndex3v1Black(p[0], p[1], p[2], n.b[0], n.ep);
         }
         return uint64_t(enumerateP2Flip(kB, n.b[0], kA)) * 16215 + pawnRankAmong(p[0], {n.b[0]}) +
                choose(pawnRankAmong(p[1], {n.b[0]}), 2) + choose(pawnRankAmong(p[2], {n.b[0]}), 3);
     }},
};

// The squares as the functions see them after the symmetry step, with invert 0.
Normalised normalised(const TableLayout& layout, const Placement& p, int32_t epSquare, int32_t mover) {
    Normalised n{};
    memcpy(n.a, p.list[0], sizeof n.a);
    memcpy(n.b, p.list[1], sizeof n.b);
    n.ep = epSquare == noEpSquare ? -1 : epSquare;
    const int32_t kingM = p.list[mover][15], kingO = p.list[1 - mover][15];
    bool transpose = false;
    int32_t mask = pawnFileMask[kingM];
    if (!isPawnTable(layout)) {
        mask = octantMask[kingM];
        transpose =
            !(inTriangle[kingM ^ mask] && (offDiagonal[kingM ^ mask] || onOrBelowDiagonal[kingO ^ mask]));
    }
    auto map = [&](int32_t& square) {
        square ^= mask;
        if (transpose) square = transposeSquare[square];
    };
    map(n.a[15]), map(n.b[15]);
    for (int32_t i = 0; i < layout.menCount; i++)
        map((layout.men[i].side == 0 ? n.a : n.b)[layout.men[i].slot]);
    if (n.ep >= 0) map(n.ep);
    return n;
}

TEST_F(IndexFunctions, SixManDigitOrders) {
    std::mt19937 random(17);
    for (const FormulaCase& c : formulaCases) {
        int32_t id = 0;
        while (strcmp(tablebaseNames[id], c.name) != 0) id++;
        const TableLayout layout = tableLayout(id);
        const IndexFunction function = tablebaseDescriptors[id].indexFunction[c.mover];
        for (int32_t round = 0; round < 400; round++) {
            Placement p;
            int32_t ep;
            bool wantEp = layout.hasPawns[0] && layout.hasPawns[1] && round % 2 == 1;
            ASSERT_TRUE(randomPlacement(layout, c.mover, random, wantEp, p, ep));
            EXPECT_EQ(function(p.list[0], p.list[1], ep, 0), c.index(normalised(layout, p, ep, c.mover)))
                << describe(layout, c.mover, p, ep);
        }
    }
}

// Six men: a king pair's block of indices, filled by every placement around it.

int32_t kernelPairNumber(const IndexShape& shape, KingPair pair) {
    return shape.pawnTable ? kingPairIndexPawns[pair.mover][pair.other]
                           : kingPairIndexPawnless[pair.mover][pair.other];
}

// First and end of a kernel king pair's ordinary indices.
std::pair<uint64_t, uint64_t> kernelBlock(const IndexShape& shape, int32_t number) {
    const int32_t pairCount = shape.pawnTable ? pawnKingPairs : pawnlessKingPairs;
    auto start = [&](int32_t n) {
        if (n == pairCount) return shape.kernelTotal;
        return shape.offsets ? shape.offsets[n] : uint64_t(n);
    };
    return {start(number) * shape.multiplier, start(number + 1) * shape.multiplier};
}

// Every placement of the men around one king pair of the kernel (numbered as its helper numbers
// it; a Flip helper numbers the rank-mirrored pair) gets its own index inside the pair's block.
// The placements fill the block when no digit can place two men on one square: a kernel of men
// of one class, and appended pawns only after kernel pawns (the kings off the pawn squares).
// Otherwise the indices of such impossible placements stay unused.
void expectKernelBlockFilled(int32_t id, int32_t mover, KingPair kernelPair) {
    const TableLayout layout = tableLayout(id);
    const IndexShape shape = shapeOf(id, mover);
    SCOPED_TRACE(std::string(tablebaseNames[id]) + (mover == 0 ? " White" : " Black") + " king pair " +
                 std::to_string(kernelPair.mover) + " " + std::to_string(kernelPair.other));
    const int32_t number = kernelPairNumber(shape, kernelPair);
    ASSERT_NE(number, noKingPair);
    const auto [first, end] = kernelBlock(shape, number);
    const int32_t flip = shape.flip ? 56 : 0;
    const int32_t kingM = kernelPair.mover ^ flip, kingO = kernelPair.other ^ flip;
    const IndexFunction function = tablebaseDescriptors[id].indexFunction[mover];
    IndexSet seen(end - first);
    int64_t accepted = 0, failures = 0;
    std::string firstFailure;
    forEachPlacement(layout, mover == 0 ? kingM : kingO, mover == 0 ? kingO : kingM, [&](const Placement& p) {
        uint64_t index = function(p.list[0], p.list[1], noEpSquare, 0);
        if (index == noPositionIndex) return;
        if (index < first || index >= end || !seen.insert(index - first)) {
            if (failures++ == 0)
                firstFailure = describe(layout, mover, p, noEpSquare) + " index " + std::to_string(index);
            return;
        }
        accepted++;
    });
    EXPECT_EQ(failures, 0) << firstFailure;
    bool oneKernelClass = true;
    for (int32_t i = 1; i < shape.kernelCount; i++) oneKernelClass &= shape.classes[i] == shape.classes[0];
    const int32_t other = readsFirstSide(id, mover) ? 1 : 1 - mover;
    const bool kernelPieces = shape.classes[0] > classPawn || shape.kernelCount == 0;
    const bool fills = oneKernelClass && !(layout.hasPawns[other] && kernelPieces);
    if (fills) {
        EXPECT_EQ(uint64_t(accepted), end - first);
    } else {
        EXPECT_LT(uint64_t(accepted), end - first);
    }
}

struct BlockCase {
    const char* name;
    int32_t mover;
};

void expectBlocksFilled(const BlockCase* cases, size_t count, bool lastPairToo) {
    for (size_t i = 0; i < count; i++) {
        int32_t id = 0;
        while (strcmp(tablebaseNames[id], cases[i].name) != 0) id++;
        const bool pawnTable = isPawnTable(tableLayout(id));
        // A king pair inside the numbering, and the last one.
        expectKernelBlockFilled(id, cases[i].mover, pawnTable ? KingPair{1, 61} : KingPair{1, 42});
        if (lastPairToo)
            expectKernelBlockFilled(id, cases[i].mover, pawnTable ? KingPair{59, 63} : KingPair{27, 63});
    }
}

// One small table of each six-man group; IndexFunctionsLong.SixManBlocksFilled takes every shape.
TEST_F(IndexFunctions, SixManBlocksFilled) {
    const BlockCase cases[] = {{"knnknn", 0}, {"kppkpp", 0}, {"knnkpp", 1}, {"kbbbkn", 1}, {"kpppkp", 1}};
    expectBlocksFilled(cases, std::size(cases), false);
}

TEST_F(IndexFunctionsLong, SixManBlocksFilled) {
    const BlockCase cases[] = {// Three against three without pawns.
                               {"knnknn", 0},
                               {"knnknn", 1},
                               {"kbbkbn", 0},
                               {"kbbkbn", 1},
                               {"kbnknn", 0},
                               {"kbnknn", 1},
                               {"krbkrn", 0},
                               {"krbkrn", 1},
                               // Three against three with pawns.
                               {"kppkpp", 0},
                               {"knpkpp", 0},
                               {"knpkpp", 1},
                               {"knnkpp", 0},
                               {"knnkpp", 1},
                               {"kbnkpp", 0},
                               {"kbnkpp", 1},
                               {"kbpknp", 0},
                               {"kbpknp", 1},
                               {"knnknp", 0},
                               {"knnknp", 1},
                               {"kbnknp", 0},
                               {"kbnknp", 1},
                               {"kbpknn", 0},
                               {"kbpknn", 1},
                               {"krpkbn", 0},
                               {"krpkbn", 1},
                               // Four against two without pawns.
                               {"knnnkn", 0},
                               {"knnnkn", 1},
                               {"kbnnkn", 0},
                               {"kbnnkn", 1},
                               {"kbbnkn", 0},
                               {"kbbnkn", 1},
                               {"krbnkn", 0},
                               {"krbnkn", 1},
                               // Four against two with pawns.
                               {"kpppkp", 0},
                               {"kpppkp", 1},
                               {"knppkp", 0},
                               {"knppkp", 1},
                               {"knnpkp", 0},
                               {"knnpkp", 1},
                               {"kbnpkp", 0},
                               {"kbnpkp", 1},
                               {"knnnkp", 0},
                               {"knnnkp", 1},
                               {"kbnnkp", 0},
                               {"kbnnkp", 1},
                               {"kbbnkp", 0},
                               {"kbbnkp", 1},
                               {"krbnkp", 0},
                               {"krbnkp", 1},
                               {"kpppkn", 0},
                               {"kpppkn", 1},
                               {"knppkn", 0},
                               {"knppkn", 1},
                               {"knnpkn", 0},
                               {"knnpkn", 1},
                               {"kbnpkn", 0},
                               {"kbnpkn", 1}};
    expectBlocksFilled(cases, std::size(cases), true);
}

// The block of the highest indices of a table side: the last king pair of the e.p. section's
// leading term when the table has one (its section comes last), else the kernel's last king pair.
// Every position there, with each e.p. capture it allows, gets its own index; every legal one
// stays below the stored length, and the highest legal one is the last stored index: the cut part
// of the range holds only positions with the side not to move in check.
void expectTopBlockStored(int32_t id, int32_t mover) {
    const TableLayout layout = tableLayout(id);
    const IndexShape shape = shapeOf(id, mover);
    const uint64_t length = tablebaseDescriptors[id].length[mover];
    SCOPED_TRACE(std::string(tablebaseNames[id]) + (mover == 0 ? " White" : " Black"));
    KingPair kings;
    uint64_t blockStart;
    if (shape.epSection) {
        kings = {59, 63};
        uint64_t lead = shape.epLeadOffsets ? shape.epLeadOffsets[pawnKingPairs - 1] : pawnKingPairs - 1;
        blockStart = shape.ordinaryRange + lead * shape.epMultiplier * shape.epCodes;
    } else {
        KingPair last = shape.pawnTable ? KingPair{59, 63} : KingPair{27, 63};
        blockStart = kernelBlock(shape, kernelPairNumber(shape, last)).first;
        const int32_t flip = shape.flip ? 56 : 0;
        kings = {last.mover ^ flip, last.other ^ flip};
    }
    ASSERT_LE(blockStart, length) << "the cut reaches below the swept block";
    const IndexFunction function = tablebaseDescriptors[id].indexFunction[mover];
    IndexSet seen(shape.range - blockStart);
    uint64_t maxLegal = 0;
    int64_t failures = 0;
    std::string firstFailure;
    // Every placement the function takes gets its own index; legality decides only near the top.
    auto check = [&](const Placement& p, int32_t epSquare) {
        uint64_t index = function(p.list[0], p.list[1], epSquare, 0);
        if (index < blockStart || index == noPositionIndex) return; // below, or outside the domain
        const char* what = !seen.insert(index - blockStart) ? "index taken by another position" : nullptr;
        if (what == nullptr && index + 1 >= length && isLegal(layout, p, mover)) {
            if (index >= length) what = "index at or above the stored length";
            maxLegal = std::max(maxLegal, index);
        }
        if (what != nullptr && failures++ == 0)
            firstFailure = describe(layout, mover, p, epSquare) + ": " + what;
    };
    forEachPlacement(layout, mover == 0 ? kings.mover : kings.other, mover == 0 ? kings.other : kings.mover,
                     [&](const Placement& p) {
                         if (!shape.epSection) return check(p, noEpSquare);
                         int32_t eps[3];
                         int32_t epCount = epSquares(layout, p, mover, eps);
                         for (int32_t i = 0; i < epCount; i++) check(p, eps[i]);
                     });
    EXPECT_EQ(failures, 0) << firstFailure;
    EXPECT_EQ(maxLegal + 1, length);
}

// kppkpp White is one short, inside its e.p. section.
TEST_F(IndexFunctions, SixManTopBlockOfAnEpSection) {
    expectTopBlockStored(201, 0);
}

// Every six-man side whose file is cut, and every side with an e.p. section.
TEST_F(IndexFunctionsLong, SixManTopBlocks) {
    for (int32_t id = 146; id <= tablebaseCount; id++) {
        const TableLayout layout = tableLayout(id);
        for (int32_t mover = 0; mover < 2; mover++) {
            if (readsFirstSide(id, mover)) continue;
            if (lengthCut(id, mover) > 0 || (layout.hasPawns[0] && layout.hasPawns[1])) {
                expectTopBlockStored(id, mover);
            }
        }
    }
}

// Index computations per second over random six-man positions of every table side.
TEST_F(IndexFunctionsLong, SixManSpeed) {
    struct Probe {
        IndexFunction function;
        Placement placement;
        int32_t epSquare;
    };
    std::vector<Probe> probes;
    std::mt19937 random(16);
    for (int32_t id = 146; id <= tablebaseCount; id++) {
        const TableLayout layout = tableLayout(id);
        const bool epTable = layout.hasPawns[0] && layout.hasPawns[1];
        for (int32_t mover = 0; mover < 2; mover++) {
            for (int32_t round = 0; round < 8; round++) {
                Probe probe{tablebaseDescriptors[id].indexFunction[mover], {}, noEpSquare};
                ASSERT_TRUE(randomPlacement(layout, mover, random, epTable && round == 0, probe.placement,
                                            probe.epSquare));
                probes.push_back(probe);
            }
        }
    }
    std::shuffle(probes.begin(), probes.end(), random);
    uint64_t sum = 0;
    int64_t calls = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int32_t repeat = 0; repeat < 2000; repeat++) {
        for (const Probe& probe : probes) {
            sum +=
                probe.function(probe.placement.list[0], probe.placement.list[1], probe.epSquare, repeat & 1);
            calls++;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("six-man index computations per second: %.0f (%" PRId64 " in %.2f s)\n", double(calls) / seconds,
           calls, seconds);
    EXPECT_NE(sum, 0u);
}

} // namespace
