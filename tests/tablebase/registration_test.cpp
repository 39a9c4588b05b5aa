// Tablebase registration: where files are found (directory lists, name forms, split parts), the
// size checks that end the program, the piece-count tree and the men count of the result.
#include "tablebase/registration.h"

#include "tests/tablebase/compressedwriter.h"
#include "tests/tablebase/tablebasefiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

using tablebasefiles::BorrowedDescriptor;
using tablebasefiles::copyFile;
using tablebasefiles::fixtureDirectory;
using tablebasefiles::makeSparseFile;
using tablebasefiles::TablebaseTest;

const std::string plain = fixtureDirectory("plain");

class Registration : public TablebaseTest {
  protected:
    std::string subdirectory(const char* name) {
        std::string path = scratch + "/" + name;
        mkdir(path.c_str(), 0755);
        return path;
    }
    void copyTable(const char* file, const std::string& directory, const char* as = nullptr) {
        ASSERT_TRUE(copyFile(plain + "/" + file, directory + "/" + (as ? as : file))) << file;
    }
    const char* registeredName(int id, int side, int part = 0) {
        return tablebaseDescriptors[id].fileName[side][part];
    }
};

TEST_F(Registration, FirstDirectoryOfTheListWins) {
    std::string a = subdirectory("a"), b = subdirectory("b");
    copyTable("kqk.nbw", a);
    copyTable("kqk.nbw", b);
    copyTable("kqk.nbb", b);
    EXPECT_EQ(registerTablebases((a + ";" + b).c_str()), 3);
    EXPECT_EQ(std::string(registeredName(5, 0)), a + "/kqk.nbw");
    EXPECT_EQ(std::string(registeredName(5, 1)), b + "/kqk.nbb");
}

TEST_F(Registration, ListElementsAndSeparators) {
    std::string a = subdirectory("a"), spaced = subdirectory("chess  tables");
    copyTable("krk.nbw", a);
    copyTable("krk.nbw", spaced);
    struct Case {
        std::string list, expected;
    } cases[] = {
        {a + "/", a + "/krk.nbw"},                          // a trailing "/" is not doubled
        {"x:" + a + ",y", a + "/krk.nbw"},                  // ':' and ',' separate too
        {";;" + a, a + "/krk.nbw"},                         // empty elements: the current directory
        {std::string(2000, 'd') + ";" + a, a + "/krk.nbw"}, // too long for the path: skipped
        {"x; " + a, a + "/krk.nbw"},                        // blanks around a name are dropped
        {"x ,\t" + a + " \t: y", a + "/krk.nbw"},
        {"x; " + spaced + " ;y", spaced + "/krk.nbw"}, // inner blanks stay
    };
    for (const Case& c : cases) {
        EXPECT_EQ(registerTablebases(c.list.c_str()), 3) << c.list.substr(0, 40);
        ASSERT_NE(registeredName(4, 0), nullptr);
        EXPECT_EQ(std::string(registeredName(4, 0)), c.expected);
    }
    // The current directory is the empty element.
    char here[1024];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(a.c_str()), 0);
    EXPECT_EQ(registerTablebases("x;;y"), 3);
    EXPECT_STREQ(registeredName(4, 0), "krk.nbw");
    EXPECT_EQ(registerTablebases(":"), 3);
    EXPECT_EQ(registerTablebases("x; \t;y"), 3); // a blank element is an empty one
    EXPECT_STREQ(registeredName(4, 0), "krk.nbw");
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(registerTablebases(nullptr), 0);
    EXPECT_EQ(registeredName(4, 0), nullptr);
}

TEST_F(Registration, OneSideOnlyAndSymmetricTables) {
    copyTable("kqk.nbw", scratch);
    ASSERT_TRUE(makeSparseFile(scratch + "/kqkq.nbw", 1563735));
    ASSERT_EQ(initTablebases(scratch.c_str()), 0);
    EXPECT_TRUE(isTableRegistered(5, 0));
    EXPECT_FALSE(isTableRegistered(5, 1));
    EXPECT_NE(tablebasefiles::probeFen("8/8/8/8/8/8/1Q6/K6k w - - 0 1"), noTablebaseValue);
    EXPECT_EQ(tablebasefiles::probeFen("8/8/8/8/8/8/1Q6/K6k b - - 0 1"), noTablebaseValue);
    // The symmetric kqkq: one file, side 0, serves both sides to move (all draws here).
    EXPECT_TRUE(isTableRegistered(20, 0));
    EXPECT_TRUE(isTableRegistered(20, 1));
    EXPECT_EQ(registeredName(20, 1), nullptr);
    EXPECT_EQ(tablebasefiles::probeFen("7q/8/8/8/8/8/1Q6/K6k b - - 0 1"), 0);
    EXPECT_EQ(tablebasefiles::probeFen("7q/8/8/8/8/8/1Q6/K6k w - - 0 1"), 0);
}

TEST_F(Registration, CompressedNameForms) {
    std::vector<uint8_t> bytes;
    // Which of the names is taken when several exist: the first of the order below.
    const char* names[] = {"kqk.nbw", "kqk.nbw.emd", "kqk_nbw.emd", "kqk_nbw_emd", "kqknbw.emd"};
    const std::string stored = fixtureDirectory("stored");
    for (int first = 0; first < 5; first++) {
        std::string directory = subdirectory(std::to_string(first).c_str());
        for (int n = first; n < 5; n++) {
            std::string from = n == 0 ? plain + "/kqk.nbw" : stored + "/kqk.nbw.emd";
            ASSERT_TRUE(copyFile(from, directory + "/" + names[n]));
        }
        int32_t before = compressedFileCount;
        ASSERT_EQ(registerTablebases(directory.c_str()), 3);
        EXPECT_EQ(std::string(registeredName(5, 0)), directory + "/" + names[first]);
        EXPECT_EQ(tablebaseDescriptors[5].compressedInfo[0][0] != nullptr, first > 0);
        EXPECT_EQ(compressedFileCount - before, first > 0 ? 1 : 0);
    }
}

// Six-man tables: the name without a separator is not tried, and for a split table only the
// name with ".emd" appended.
TEST_F(Registration, SixManCompressedNames) {
    BorrowedDescriptor split(187, 100, 0);   // one part
    BorrowedDescriptor unsplit(147, 100, 0); // neither split nor symmetric nor two-byte
    std::vector<uint8_t> table(100, 0);
    std::vector<uint8_t> file = compressedwriter::compressTable(table.data(), table.size(), {});
    std::string splitName = std::string(tablebaseDescriptors[187].name) + ".0";
    std::string unsplitName = tablebaseDescriptors[147].name;
    struct Case {
        std::string file;
        int id;
        bool registered;
    } cases[] = {
        {splitName + ".nbw.emd", 187, true},   {splitName + "_nbw.emd", 187, false},
        {splitName + "nbw.emd", 187, false},   {unsplitName + "_nbw_emd", 147, true},
        {unsplitName + "nbw.emd", 147, false},
    };
    for (const Case& c : cases) {
        std::string directory = subdirectory(c.file.c_str());
        ASSERT_TRUE(compressedwriter::writeFile(directory + "/" + c.file, file));
        EXPECT_EQ(registerTablebases(directory.c_str()), c.registered ? 6 : 0) << c.file;
        EXPECT_EQ(isTableRegistered(c.id, 0), c.registered) << c.file;
    }
}

TEST_F(Registration, SplitPartsAndMenCount) {
    BorrowedDescriptor table(187, (uint64_t(5) << 31) + 100, 0);
    const char* name = tablebaseDescriptors[187].name;
    std::string stem = scratch + "/" + name;
    ASSERT_TRUE(makeSparseFile(stem + ".0.nbw", uint64_t(1) << 31));
    ASSERT_TRUE(makeSparseFile(stem + ".2.nbw", uint64_t(1) << 31));
    // Part 1 missing: part 0 alone is registered, part 2 not looked for.
    EXPECT_EQ(registerTablebases(scratch.c_str()), 6);
    EXPECT_NE(registeredName(187, 0, 0), nullptr);
    EXPECT_EQ(registeredName(187, 0, 1), nullptr);
    EXPECT_EQ(registeredName(187, 0, 2), nullptr);
    EXPECT_TRUE(isTableRegistered(187, 0));
    EXPECT_FALSE(isTableRegistered(187, 1));
    ASSERT_TRUE(makeSparseFile(stem + ".1.nbw", uint64_t(1) << 31));
    ASSERT_TRUE(makeSparseFile(stem + ".3.nbw", uint64_t(1) << 31));
    ASSERT_TRUE(makeSparseFile(stem + ".4.nbw", uint64_t(1) << 31));
    ASSERT_TRUE(makeSparseFile(stem + ".5.nbw", 100));
    EXPECT_EQ(registerTablebases(scratch.c_str()), 6);
    EXPECT_EQ(std::string(registeredName(187, 0, 5)), stem + ".5.nbw");
    EXPECT_EQ(tablePartCount(tablebaseDescriptors[187], 0), 6);

    // The men count: the largest table found.
    struct Case {
        const char* file;
        uint64_t size;
        int expected;
    } cases[] = {{"kpk.nbb", 84012, 3}, {"knkp.nbb", 4981504, 4}, {"kppkp.nbw", 84219361, 5}};
    for (const Case& c : cases) {
        std::string directory = subdirectory(c.file);
        ASSERT_TRUE(makeSparseFile(directory + "/" + c.file, c.size));
        ASSERT_TRUE(copyFile(plain + "/kqk.nbw", directory + "/kqk.nbw"));
        EXPECT_EQ(registerTablebases(directory.c_str()), c.expected) << c.file;
    }
    EXPECT_EQ(registerTablebases(subdirectory("empty").c_str()), 0);
    EXPECT_EQ(initTablebases(subdirectory("empty").c_str()), -1);
    EXPECT_EQ(tablebasesAvailable.load(), 0);
}

TEST_F(Registration, PieceCountTree) {
    initPieceCountTree();
    struct Case {
        int32_t counts[10];
        int32_t id;
    } cases[] = {
        {{0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 5},   // kqk
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, -5},  // the queen on the second side: exchanged
        {{0, 0, 0, 0, 1, 0, 0, 0, 1, 0}, 19},  // kqkr
        {{0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, -19}, // krkq
        {{0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 20},  // kqkq, symmetric: only the positive id
        {{2, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 36},  // kppkp
        {{0, 4, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // four knights: no table
        {{0, 0, 0, 0, 5, 0, 0, 0, 0, 0}, 0},   // above the budget of four
        {{1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, 0},   {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0}, // kk
        {{-1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (int32_t id = 1; id <= 145; id++) ASSERT_TRUE(registerTableIds(&tablebaseDescriptors[id]));
    for (const Case& c : cases) EXPECT_EQ(lookupTableId(c.counts), c.id) << c.id;
}

} // namespace
