// Tablebase descriptors: ids, names, flags, stored lengths and index functions of the 440 tables.
#include "tablebase/descriptors.h"

#include "tablebase/indexfunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

// The men of the two sides, split at the second "k".
std::pair<std::string, std::string> sidesOf(const char* name) {
    std::string text = name;
    // Searching from 1 skips the leading king. "krnkbn" gives "rn" and "bn", and "kbnpk" gives
    // "bnp" and an empty second side. Neither part contains its king, so callers add it back to
    // their counts.
    size_t second = text.find('k', 1);
    return {text.substr(1, second - 1), text.substr(second + 1)};
}

TEST(Descriptors, IdsNamesAndGroups) {
    EXPECT_STREQ(tablebaseDescriptors[0].name, "kk");
    std::set<std::string> names;
    // Ids start at 1 and include tablebaseCount itself; entry 0 is the bare "kk" checked above.
    for (int32_t id = 1; id <= tablebaseCount; id++) {
        const TablebaseDescriptor& descriptor = tablebaseDescriptors[id];
        EXPECT_EQ(descriptor.id, id);
        EXPECT_STREQ(descriptor.name, tablebaseNames[id]);
        // insert reports false for a name already in the set, so this catches duplicates.
        EXPECT_TRUE(names.insert(descriptor.name).second) << descriptor.name;
        auto [first, second] = sidesOf(descriptor.name);
        // Ids by group: 3 men, 4 men, 3 against 2, 4 against 1, 3 against 3, 4 against 2.
        size_t menCount = id <= 5 ? 3 : id <= 35 ? 4 : id <= 145 ? 5 : 6;
        // The first side's men, king included: never fewer than the second side's.
        size_t firstSide = id <= 5                                ? 2
                           : id <= 35                             ? std::max(first.size(), second.size()) + 1
                           : id <= 110 || (id > 145 && id <= 265) ? 3
                                                                  : 4;
        // For 4 men the expected value is the larger of the two sides, so the check there only
        // demands that the first side is not the smaller. For the other ids the split is fixed: id
        // 36, kppkp, has 3 men on the first side and 5 in all.
        EXPECT_EQ(first.size() + 1, firstSide) << descriptor.name;
        EXPECT_EQ(first.size() + second.size() + 2, menCount) << descriptor.name;
        // Men in the order q, r, b, n, p within each side.
        const std::string order = "qrbnp";
        for (const std::string& side : {first, second}) {
            for (size_t i = 1; i < side.size(); i++) {
                // Compares positions in the order string, and equal men may stand side by side:
                // "qqp" gives 0, 0, 4.
                EXPECT_LE(order.find(side[i - 1]), order.find(side[i])) << descriptor.name;
            }
        }
    }
}

TEST(Descriptors, Flags) {
    int32_t twoByte = 0, split = 0;
    for (int32_t id = 1; id <= tablebaseCount; id++) {
        const TablebaseDescriptor& descriptor = tablebaseDescriptors[id];
        auto [first, second] = sidesOf(descriptor.name);
        // Equal men on both sides share one file, except kpkp, which has a file for each side.
        EXPECT_EQ((descriptor.flags & symmetricTable) != 0, first == second && id != 6) << descriptor.name;
        // No bit outside the three known flags may be set.
        EXPECT_EQ(descriptor.flags & ~(symmetricTable | twoByteValues | splitTable), 0) << descriptor.name;
        twoByte += (descriptor.flags & twoByteValues) != 0;
        split += (descriptor.flags & splitTable) != 0;
    }
    // The totals notice a flag gained or lost on any one table, and the four full comparisons
    // below pin exact combinations on known ids.
    EXPECT_EQ(twoByte, 64);
    EXPECT_EQ(split, 153);
    EXPECT_EQ(tablebaseDescriptors[186].flags, twoByteValues | splitTable);     // krnkbn
    EXPECT_EQ(tablebaseDescriptors[203].flags, symmetricTable | splitTable);    // knpknp
    EXPECT_EQ(tablebaseDescriptors[201].flags, symmetricTable | twoByteValues); // kppkpp
    EXPECT_EQ(tablebaseDescriptors[440].flags, splitTable);                     // kqqpkq
}

TEST(Descriptors, LengthsAndIndexFunctions) {
    for (int32_t id = 1; id <= tablebaseCount; id++) {
        const TablebaseDescriptor& descriptor = tablebaseDescriptors[id];
        // Side 0 is white and side 1 black, as the cases below pair them.
        for (int32_t side = 0; side < 2; side++) {
            EXPECT_NE(descriptor.indexFunction[side], nullptr) << descriptor.name;
            EXPECT_GT(descriptor.length[side], 0u) << descriptor.name;
            if (id <= 145) {
                EXPECT_LT(descriptor.length[side], uint64_t(1) << 31) << descriptor.name; // one file each
            }
        }
        // One shared file can have only one length, so both sides must agree.
        if (descriptor.flags & symmetricTable) {
            EXPECT_EQ(descriptor.length[0], descriptor.length[1]) << descriptor.name;
        }
    }
    // Known values, mostly at the edges of the id groups: 1 and 5 bound the 3-man tables, 36 opens
    // 3 against 2, 145 closes 4 against 1, 146 opens 3 against 3, and 266 and 440 bound 4 against
    // 2. The lengths need 64 bits, as those of id 440 exceed 2^32.
    struct Case {
        int32_t id;
        uint64_t white, black;
        IndexFunction whiteFunction, blackFunction;
    } cases[] = {{1, 81664, 84012, indexKpkWhite, indexKpkBlack},
                 {5, 25629, 28644, indexKqkWhite, indexKqkBlack},
                 {36, 84219361, 89391280, indexKppkpWhite, indexKppkpBlack},
                 {116, 274352939, 307483920, indexKbnpkWhite, indexKbnpkBlack},
                 {145, 12479974, 17472840, indexKqqqkWhite, indexKqqqkBlack},
                 {146, 1301488080, 1301488080, indexKnnknnWhite, indexKnnknnBlack},
                 {201, 1917741812, 1917741812, indexKppkppWhite, indexKppkppBlack},
                 {266, 795687393, 945889180, indexKnnnknWhite, indexKnnnknBlack},
                 {440, 7297961576, 8514011520, indexKqqpkqWhite, indexKqqpkqBlack}};
    for (const Case& c : cases) {
        EXPECT_EQ(tablebaseDescriptors[c.id].length[0], c.white) << c.id;
        EXPECT_EQ(tablebaseDescriptors[c.id].length[1], c.black) << c.id;
        // Compares function addresses, so each side must point to exactly the named function. Even
        // symmetric tables such as 146 and 201 name a separate one for each side.
        EXPECT_EQ(tablebaseDescriptors[c.id].indexFunction[0], c.whiteFunction) << c.id;
        EXPECT_EQ(tablebaseDescriptors[c.id].indexFunction[1], c.blackFunction) << c.id;
    }
}

} // namespace
