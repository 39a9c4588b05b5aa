// Test support for the tablebase reader: the fixture directories the build made, scratch
// directories with table files written or cut to size, and a clean registration state around
// each test so that no other test's search meets a registered table.
#pragma once

#include "board/fen.h"
#include "board/position.h"
#include "tablebase/blockcache.h"
#include "tablebase/descriptors.h"
#include "tablebase/probe.h"
#include "tablebase/registration.h"
#include "tests/base/scratchdirectory.h"
#include "tests/board/legalperft.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace tablebasefiles {

inline std::string fixtureDirectory(const char* form) {
    return std::string(CORVANTIS_TABLEBASE_FIXTURES) + "/" + form;
}

inline std::string makeScratchDirectory() {
    return newScratchDirectory("tables");
}

inline void removeDirectory(const std::string& directory) {
    if (!removeScratchDirectory(directory)) ADD_FAILURE() << "could not remove " << directory;
}

inline bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool good = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && good;
}

// A file of size bytes that takes no disk space (all zero).
inline bool makeSparseFile(const std::string& path, uint64_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool good = ftruncate(fileno(file), off_t(size)) == 0;
    return fclose(file) == 0 && good;
}

// Writes bytes at offset of an existing file.
inline bool patchFile(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(path.c_str(), "r+b");
    if (file == nullptr) return false;
    bool good = fseeko(file, off_t(offset), SEEK_SET) == 0 &&
                fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && good;
}

inline bool copyFile(const std::string& from, const std::string& to) {
    std::string command = "cp '" + from + "' '" + to + "'";
    return system(command.c_str()) == 0;
}

inline void forgetTablebases() {
    registerTablebases(nullptr);
    tablebasesAvailable.store(0);
}

// Score of the FEN's position, or noTablebaseValue; a refused FEN fails the test.
inline int probeFen(const char* fen) {
    BoardPosition position{};
    if (parseFen(fen, &position) != 0) {
        ADD_FAILURE() << "refused FEN " << fen;
        return noTablebaseValue;
    }
    derivePositionState(&position);
    return probeTablebase(&position);
}

// A six-man descriptor lent to a test with a length and an index function (kqk's): the split
// tables of one byte (id 187) and of two bytes (id 186) until the six-man tables have theirs.
struct BorrowedDescriptor {
    TablebaseDescriptor& descriptor;
    TablebaseDescriptor saved;
    BorrowedDescriptor(int id, uint64_t length0, uint64_t length1)
        : descriptor(tablebaseDescriptors[id]), saved(tablebaseDescriptors[id]) {
        descriptor.length[0] = length0;
        descriptor.length[1] = length1;
        descriptor.indexFunction[0] = descriptor.indexFunction[1] = tablebaseDescriptors[5].indexFunction[0];
    }
    ~BorrowedDescriptor() {
        registerTablebases(nullptr);
        descriptor.indexFunction[0] = saved.indexFunction[0];
        descriptor.indexFunction[1] = saved.indexFunction[1];
        descriptor.length[0] = saved.length[0];
        descriptor.length[1] = saved.length[1];
    }
};

// Prepared tables, a scratch directory, and nothing registered before or after.
class TablebaseTest : public ::testing::Test {
  protected:
    std::string scratch;
    void SetUp() override {
        prepareBoardTables();
        initTablebaseModule();
        forgetTablebases();
        scratch = makeScratchDirectory();
        ASSERT_FALSE(scratch.empty());
    }
    void TearDown() override {
        forgetTablebases();
        setTablebaseCacheSize(4);
        removeDirectory(scratch);
    }
};

} // namespace tablebasefiles
