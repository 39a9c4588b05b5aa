// The generator-free perft counter against the published counts of tests/data/perft.epd.
#include "tests/board/legalperft.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "board/context.h"

namespace {

SearchContext context;

} // namespace

TEST(LegalPerft, PublishedCountsToDepthThree) {
    prepareBoardTables();
    std::vector<PerftCase> cases = loadPerftCases();
    ASSERT_GE(cases.size(), 60u);
    for (const PerftCase& c : cases) {
        ASSERT_EQ(setRootFromFen(&context, c.fen.c_str()), 0) << c.fen;
        for (int depth = 1; depth <= 3 && depth <= static_cast<int>(c.counts.size()); depth++)
            EXPECT_EQ(countLegalLeaves(&context, depth), c.counts[depth - 1]) << c.fen << " depth " << depth;
    }
}

// The counter skips words that fail isPseudoLegal's piece and promotion rules; trying all 65536
// words must give the same moves.
TEST(LegalPerft, SkippedWordsAreNeverLegal) {
    prepareBoardTables();
    for (const PerftCase& c : loadPerftCases()) {
        ASSERT_EQ(setRootFromFen(&context, c.fen.c_str()), 0) << c.fen;
        uint32_t all[256], skipping[256];
        int allCount = listAllLegalMoveWords(&context.position, all);
        int skippingCount = listLegalMoveWords(&context.position, skipping);
        ASSERT_EQ(allCount, skippingCount) << c.fen;
        std::sort(skipping, skipping + skippingCount);
        for (int i = 0; i < allCount; i++) EXPECT_EQ(all[i], skipping[i]) << c.fen;
    }
}
