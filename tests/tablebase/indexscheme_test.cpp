// Tablebase index scheme: king-pair numbering, square classes, enumeration totals and helpers,
// the symmetry rules and the en-passant codes, against the published numbering.
#include "tablebase/indexscheme.h"

#include "tablebasetesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace {

using namespace tablebasetesting;

class IndexScheme : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { initIndexTables(); }
};

TEST_F(IndexScheme, KingPairsAreNumberedRowMajor) {
    struct Case {
        const char* name;
        const std::array<std::array<int16_t, 64>, 64>& table;
        int32_t pairs;
        bool pawnless;
    } cases[] = {{"pawnless", kingPairIndexPawnless, 462, true}, {"pawns", kingPairIndexPawns, 1806, false}};
    for (const Case& c : cases) {
        int32_t next = 0;
        for (int32_t first = 0; first < 64; first++) {
            for (int32_t second = 0; second < 64; second++) {
                bool valid =
                    first != second && !kingsTouch(first, second) &&
                    (c.pawnless ? (rankOf(first) <= fileOf(first) && fileOf(first) <= 3 &&
                                   (rankOf(first) != fileOf(first) || rankOf(second) <= fileOf(second)))
                                : fileOf(first) <= 3);
                int32_t expected = valid ? next++ : noKingPair;
                ASSERT_EQ(c.table[first][second], expected) << c.name << " " << first << " " << second;
            }
        }
        EXPECT_EQ(next, c.pairs) << c.name;
    }
    // Pairs of the worked examples: c2 with d5, d1 with d8.
    EXPECT_EQ(kingPairIndexPawnless[10][35], 263);
    EXPECT_EQ(kingPairIndexPawns[3][59], 229);
}

TEST_F(IndexScheme, SquareCountsAndTotals) {
    struct Case {
        int32_t square;
        int32_t squareClass;
        int32_t count;
    } cases[] = {{0, classFreePawn, 48}, {0, classPawn, 48},    {0, classKnight, 61},    {0, classBishop, 62},
                 {0, classRook, 61},     {0, classQueen, 60},   {28, classFreePawn, 47}, {28, classPawn, 45},
                 {28, classKnight, 55},  {28, classBishop, 59}, {28, classRook, 59},     {28, classQueen, 55},
                 {63, classPawn, 47}};
    for (const Case& c : cases) {
        EXPECT_EQ(squareCount[c.squareClass][c.square], c.count) << c.square << " class " << c.squareClass;
    }
    // A pawn on g7 would attack h8; on e3 or c3 it would attack d4.
    EXPECT_EQ(squareRenumbering[classPawn][63][54], 255);
    EXPECT_EQ(squareRenumbering[classPawn][27][18], 255);
    EXPECT_EQ(squareRenumbering[classPawn][27][20], 255);
    EXPECT_NE(squareRenumbering[classPawn][27][34], 255); // c5 is behind the king

    EXPECT_EQ(totalOnePawns[classPawn], 81664u);
    EXPECT_EQ(totalOnePawns[classFreePawn], 84012u);
    EXPECT_EQ(totalOnePawnless[classKnight], 26282u);
    EXPECT_EQ(totalOnePawnless[classBishop], 27243u);
    EXPECT_EQ(totalOnePawnless[classRook], 27036u);
    EXPECT_EQ(totalOnePawnless[classQueen], 25635u);
    EXPECT_EQ(totalOnePawns[classPawn] * 47 + 1806 * 14, 3863492u);
}

TEST_F(IndexScheme, HelperValuesOfTheWorkedExamples) {
    EXPECT_EQ(enumerateP2(3, 35, 59), 10511u);       // kpkp: d1, d5, d8
    EXPECT_EQ(enumerateRR8(9, 7, 56, 29), 377782u);  // krrkbn: b2, h1, a8, f4
    EXPECT_EQ(enumerateRR8(9, 56, 7, 29), 377782u);  // like men in either order
    EXPECT_EQ(enumerateBN2(1, 26, 38, 61), 384515u); // kbnknp
    EXPECT_EQ(enumerateP2Flip(42, 27, 6), 28197u);   // kbnpkp
    EXPECT_EQ(enumerateN8(9, 16, 6), 11924u);        // kbbnkn
    EXPECT_EQ(epIndex1v1White(35, 36, 44), 10u);     // d5 takes e5 on e6
    EXPECT_EQ(epIndex1v1Black(28, 27, 20), 10u);     // d4 takes e4 on e3
}

// Each helper numbers the placements of its men around each king pair densely from the pair's
// offset: like men on distinct squares, men of different classes each on any allowed square.
TEST_F(IndexScheme, EnumerationsAreDensePerKingPair) {
    using One = uint32_t (*)(uint32_t, uint32_t, uint32_t);
    using Two = uint32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t);
    using Three = uint32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
    struct Case {
        const char* name;
        int32_t classes[3];
        int32_t menCount;
        bool pawnless;
        One one;
        Two two;
        Three three;
    } cases[] = {
        {"P2", {1}, 1, false, enumerateP2},
        {"Q8", {5}, 1, true, enumerateQ8},
        {"PP2", {1, 1}, 2, false, nullptr, enumeratePP2},
        {"RB8", {4, 3}, 2, true, nullptr, enumerateRB8},
        {"NP2", {2, 1}, 2, false, nullptr, enumerateNP2},
        {"NNN8", {2, 2, 2}, 3, true, nullptr, nullptr, enumerateNNN8},
        {"RRB8", {4, 4, 3}, 3, true, nullptr, nullptr, enumerateRRB8},
        {"NPP2", {2, 1, 1}, 3, false, nullptr, nullptr, enumerateNPP2},
        {"QBN2", {5, 3, 2}, 3, false, nullptr, nullptr, enumerateQBN2},
        {"FFF2Flip", {0, 0, 0}, 3, false, nullptr, nullptr, enumerateFFF2Flip},
    };
    // First, middle and last pairs of each table, in the helper's own frame.
    const int32_t pawnPairs[][2] = {{0, 2}, {3, 59}, {27, 45}, {59, 63}};
    const int32_t pawnlessPairs[][2] = {{0, 2}, {10, 35}, {27, 9}, {27, 63}};
    for (const Case& c : cases) {
        bool flip = c.classes[0] == classFreePawn;
        for (int32_t p = 0; p < 4; p++) {
            int32_t kingA = c.pawnless ? pawnlessPairs[p][0] : pawnPairs[p][0];
            int32_t kingB = c.pawnless ? pawnlessPairs[p][1] : pawnPairs[p][1];
            int32_t pair =
                c.pawnless ? kingPairIndexPawnless[kingA][kingB] : kingPairIndexPawns[kingA][kingB];
            ASSERT_NE(pair, noKingPair);
            std::vector<uint32_t> allowed[3];
            for (int32_t i = 0; i < c.menCount; i++) {
                for (int32_t s = 0; s < 64; s++) {
                    if (s != kingA && squareRenumbering[c.classes[i]][kingB][s] != 255)
                        allowed[i].push_back(s);
                }
            }
            std::vector<uint32_t> values;
            uint32_t mask = flip ? 56 : 0;
            auto add = [&](uint32_t value) { values.push_back(value); };
            for (uint32_t s1 : allowed[0]) {
                if (c.menCount == 1) {
                    add(c.one(kingA ^ mask, s1 ^ mask, kingB ^ mask));
                    continue;
                }
                for (uint32_t s2 : allowed[1]) {
                    if (c.classes[0] == c.classes[1] && s2 <= s1) continue;
                    if (c.menCount == 2) {
                        add(c.two(kingA ^ mask, s1 ^ mask, s2 ^ mask, kingB ^ mask));
                        continue;
                    }
                    for (uint32_t s3 : allowed[2]) {
                        if (c.classes[1] == c.classes[2] && s3 <= s2) continue;
                        add(c.three(kingA ^ mask, s1 ^ mask, s2 ^ mask, s3 ^ mask, kingB ^ mask));
                    }
                }
            }
            std::sort(values.begin(), values.end());
            const int32_t* k = c.classes;
            const uint64_t* offsets =
                c.menCount == 1   ? (c.pawnless ? offsetsOnePawnless : offsetsOnePawns)[k[0]]
                : c.menCount == 2 ? (c.pawnless ? offsetsTwoPawnless : offsetsTwoPawns)[k[0]][k[1]]
                                  : (c.pawnless ? offsetsThreePawnless : offsetsThreePawns)[k[0]][k[1]][k[2]];
            uint64_t total = c.menCount == 1 ? (c.pawnless ? totalOnePawnless : totalOnePawns)[k[0]]
                             : c.menCount == 2
                                 ? (c.pawnless ? totalTwoPawnless : totalTwoPawns)[k[0]][k[1]]
                                 : (c.pawnless ? totalThreePawnless : totalThreePawns)[k[0]][k[1]][k[2]];
            uint64_t offset = offsets[pair];
            bool dense = true;
            for (size_t i = 0; i < values.size(); i++) dense &= values[i] == offset + i;
            EXPECT_TRUE(dense) << c.name << " kings " << kingA << " " << kingB;
            // The next pair starts where this one ends; the last pair ends at the total.
            uint64_t pairCount = c.pawnless ? 462 : 1806;
            uint64_t end = uint64_t(pair) + 1 < pairCount ? offsets[pair + 1] : total;
            EXPECT_EQ(end, offset + values.size()) << c.name << " kings " << kingA << " " << kingB;
        }
    }
}

TEST_F(IndexScheme, ImpossibleInputGivesInvalidEnumeration) {
    EXPECT_EQ(enumerateQ8(0, 20, 1), invalidEnumeration);           // kings touch
    EXPECT_EQ(enumerateQ8(0, 9, 18), invalidEnumeration);           // queen beside the king
    EXPECT_EQ(enumerateN2(0, 17, 34), invalidEnumeration);          // knight gives check
    EXPECT_EQ(enumerateP2(0, 20, 29), invalidEnumeration);          // pawn gives check
    EXPECT_EQ(enumerateP2(0, 60, 29), invalidEnumeration);          // pawn on the eighth rank
    EXPECT_EQ(enumerateQ8(9, 20, 64), invalidEnumeration);          // off the board
    EXPECT_EQ(enumerateQ8(40, 20, 0), invalidEnumeration);          // reference king outside the triangle
    EXPECT_EQ(enumerateRR8(0, 20, 63, 63), invalidEnumeration);     // a rook on the king
    EXPECT_EQ(epIndex1v1White(33, 36, 44), invalidEnumeration);     // b5 is not beside e5
    EXPECT_EQ(epIndex1v1White(35, 36, 36), invalidEnumeration);     // e.p. square on the wrong rank
    EXPECT_EQ(epIndex1v2White(35, 20, 21, 44), invalidEnumeration); // no black pawn on e5
}

TEST_F(IndexScheme, TranspositionRuleOfTheReferenceKing) {
    auto transposes = [](int32_t reference, int32_t other) {
        return !(inTriangle[reference] && (offDiagonal[reference] || onOrBelowDiagonal[other]));
    };
    const int32_t above[] = {8, 16, 24, 17, 25, 26}; // a2 a3 a4 b3 b4 c4
    const int32_t on[] = {0, 9, 18, 27};             // a1 b2 c3 d4
    const int32_t below[] = {1, 2, 3, 10, 11, 19};   // b1 c1 d1 c2 d2 d3
    for (int32_t other = 0; other < 64; other++) {
        bool otherAbove = rankOf(other) > fileOf(other);
        for (int32_t k : above) EXPECT_TRUE(transposes(k, other)) << k << " " << other;
        for (int32_t k : on) EXPECT_EQ(transposes(k, other), otherAbove) << k << " " << other;
        for (int32_t k : below) EXPECT_FALSE(transposes(k, other)) << k << " " << other;
    }
    // After the octant step the reference king stands in the a1-d4 quarter.
    for (int32_t k = 0; k < 64; k++) {
        int32_t moved = k ^ octantMask[k];
        EXPECT_TRUE(fileOf(moved) < 4 && rankOf(moved) < 4) << k;
        EXPECT_EQ(transposeSquare[transposeSquare[k]], k);
        EXPECT_EQ(fileOf(k ^ pawnFileMask[k]) < 4, true);
    }
}

// Ascending sets of count pawn squares, none of them in excluded.
template <typename Visit>
void forEachPawnSet(int32_t count, const std::vector<uint32_t>& excluded, std::vector<uint32_t>& set,
                    Visit&& visit, uint32_t lowest = 8) {
    if (int32_t(set.size()) == count) {
        visit();
        return;
    }
    for (uint32_t s = lowest; s <= 55; s++) {
        if (std::find(excluded.begin(), excluded.end(), s) != excluded.end()) continue;
        set.push_back(s);
        forEachPawnSet(count, excluded, set, visit, s + 1);
        set.pop_back();
    }
}

// Every e.p. helper, over every arrangement of its pawns in which the side to move can capture:
// the code stays in range, ignores the order of like pawns, and tells arrangements apart.
TEST_F(IndexScheme, EnPassantCodesAreDistinctAndInRange) {
    struct Case {
        const char* name;
        int32_t pawnsA, pawnsB; // of the first and the second side
        bool firstSideMoves;
        uint32_t range;
    } cases[] = {
        {"1v1White", 1, 1, true, 14},   {"1v1Black", 1, 1, false, 14},   {"2v1White", 2, 1, true, 616},
        {"2v1Black", 2, 1, false, 616}, {"3v1White", 3, 1, true, 13244}, {"3v1Black", 3, 1, false, 13244},
        {"1v2White", 1, 2, true, 616},  {"1v2Black", 1, 2, false, 616},  {"2v2White", 2, 2, true, 26488}};
    // The helper with the first side's pawns a and the second side's pawns b.
    auto code = [](const std::string& name, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                   uint32_t e) {
        if (name == "1v1White") return epIndex1v1White(a[0], b[0], e);
        if (name == "1v1Black") return epIndex1v1Black(a[0], b[0], e);
        if (name == "2v1White") return epIndex2v1White(a[0], a[1], b[0], e);
        if (name == "2v1Black") return epIndex2v1Black(std::min(a[0], a[1]), std::max(a[0], a[1]), b[0], e);
        if (name == "3v1White") return epIndex3v1White(a[0], a[1], a[2], b[0], e);
        if (name == "3v1Black") return epIndex3v1Black(a[0], a[1], a[2], b[0], e);
        if (name == "1v2White") return epIndex1v2White(a[0], b[0], b[1], e);
        if (name == "1v2Black") return epIndex1v2Black(a[0], b[0], b[1], e);
        return epIndex2v2White(a[0], a[1], b[0], b[1], e);
    };
    for (const Case& c : cases) {
        std::set<uint32_t> seen;
        int32_t arrangements = 0, failures = 0;
        for (uint32_t file = 0; file < 8; file++) {
            uint32_t e = c.firstSideMoves ? 40 + file : 16 + file;
            uint32_t pushed = c.firstSideMoves ? e - 8 : e + 8;
            uint32_t origin = c.firstSideMoves ? e + 8 : e - 8;
            std::vector<uint32_t> freeA, freeB;
            int32_t freeCountA = c.pawnsA - (c.firstSideMoves ? 0 : 1);
            int32_t freeCountB = c.pawnsB - (c.firstSideMoves ? 1 : 0);
            forEachPawnSet(freeCountA, {pushed, e, origin}, freeA, [&]() {
                std::vector<uint32_t> excluded = freeA;
                excluded.insert(excluded.end(), {pushed, e, origin});
                forEachPawnSet(freeCountB, excluded, freeB, [&]() {
                    std::vector<uint32_t> a = freeA, b = freeB;
                    (c.firstSideMoves ? b : a).insert((c.firstSideMoves ? b : a).begin(), pushed);
                    bool capture = false;
                    for (uint32_t s : c.firstSideMoves ? a : b) {
                        capture |= (s + 1 == pushed && file > 0) || (s == pushed + 1 && file < 7);
                    }
                    if (!capture) return;
                    arrangements++;
                    uint32_t value = code(c.name, a, b, e);
                    std::vector<uint32_t> reversedA(a.rbegin(), a.rend()), reversedB(b.rbegin(), b.rend());
                    bool orderFree = code(c.name, reversedA, reversedB, e) == value;
                    if (value >= c.range || !seen.insert(value).second || !orderFree) failures++;
                });
            });
        }
        EXPECT_EQ(failures, 0) << c.name;
        EXPECT_GT(arrangements, 0) << c.name;
    }
    // With pawns on both sides of the pushed pawn, the lower one captures toward the h-file.
    EXPECT_EQ(epIndex2v1White(35, 37, 36, 44), 10u + 14 * (37 - 8 - 2));
    EXPECT_EQ(epIndex2v1White(37, 35, 36, 44), 10u + 14 * (37 - 8 - 2));
    EXPECT_EQ(epIndex1v1White(37, 36, 44), 4u); // f5 takes toward the a-file: file - 1
    // An empty first group multiplies the second group's value by one.
    EXPECT_EQ(epIndex2v1Black(15, 28, 27, 20), 10u + 14 * (15 - 8 - 1));
}

} // namespace
