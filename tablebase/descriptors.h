// Tablebase descriptors: one record per table of the published format, with its name, its flags,
// the number of positions each side's file holds and the index function of each side to move,
// and the files that registration found for it.
#pragma once

#include "tablebase/indexscheme.h"

#include <array>
#include <cstdint>
#include <cstdio>

struct CompressedFileInfo;
struct TablebaseCacheEntry;

inline constexpr int32_t tablebaseCount = 440; // ids 1..440; entry 0 is a placeholder

// Descriptor flags.
inline constexpr uint8_t symmetricTable = 1; // both sides have the same men: one file serves both
inline constexpr uint8_t twoByteValues = 2;  // two bytes per position instead of one
inline constexpr uint8_t splitTable = 4;     // stored in several files

inline constexpr int32_t tableFileParts = 18; // a split side has at most 17 parts of 2^31 bytes
inline constexpr int32_t cacheChainCount = 32;

struct TablebaseDescriptor {
    int32_t id;
    uint8_t flags;
    IndexFunction indexFunction[2]; // first side to move (".nbw"), second side to move (".nbb")
    char name[8];
    uint64_t length[2]; // positions per side to move as stored; 0 where not yet known
    // Registration and the block cache; all null until a registration finds the table.
    char* fileName[2][tableFileParts]; // full path of each registered file part, owned here
    FILE* file[2][tableFileParts];     // opened by the cache when it first needs the part
    CompressedFileInfo* compressedInfo[2][tableFileParts]; // null for a plain file
    TablebaseCacheEntry** cacheChains[2];                  // cacheChainCount chain heads per side
    void* residentTable[2];                                // reserved, stays null
};

// Table names by id: "k", the first side's men, "k", the second side's men (q, r, b, n, p).
inline constexpr const char* tablebaseNames[tablebaseCount + 1] = {
    "kk",     "kpk",    "knk",    "kbk",    "krk",    "kqk",    "kpkp",   "knkp",   "knkn",   "kbkp",
    "kbkn",   "kbkb",   "krkp",   "krkn",   "krkb",   "krkr",   "kqkp",   "kqkn",   "kqkb",   "kqkr",
    "kqkq",   "kppk",   "knpk",   "knnk",   "kbpk",   "kbnk",   "kbbk",   "krpk",   "krnk",   "krbk",
    "krrk",   "kqpk",   "kqnk",   "kqbk",   "kqrk",   "kqqk",   "kppkp",  "kppkn",  "kppkb",  "kppkr",
    "kppkq",  "knpkp",  "knpkn",  "knpkb",  "knpkr",  "knpkq",  "knnkp",  "knnkn",  "knnkb",  "knnkr",
    "knnkq",  "kbpkp",  "kbpkn",  "kbpkb",  "kbpkr",  "kbpkq",  "kbnkp",  "kbnkn",  "kbnkb",  "kbnkr",
    "kbnkq",  "kbbkp",  "kbbkn",  "kbbkb",  "kbbkr",  "kbbkq",  "krpkp",  "krpkn",  "krpkb",  "krpkr",
    "krpkq",  "krnkp",  "krnkn",  "krnkb",  "krnkr",  "krnkq",  "krbkp",  "krbkn",  "krbkb",  "krbkr",
    "krbkq",  "krrkp",  "krrkn",  "krrkb",  "krrkr",  "krrkq",  "kqpkp",  "kqpkn",  "kqpkb",  "kqpkr",
    "kqpkq",  "kqnkp",  "kqnkn",  "kqnkb",  "kqnkr",  "kqnkq",  "kqbkp",  "kqbkn",  "kqbkb",  "kqbkr",
    "kqbkq",  "kqrkp",  "kqrkn",  "kqrkb",  "kqrkr",  "kqrkq",  "kqqkp",  "kqqkn",  "kqqkb",  "kqqkr",
    "kqqkq",  "kpppk",  "knppk",  "knnpk",  "knnnk",  "kbppk",  "kbnpk",  "kbnnk",  "kbbpk",  "kbbnk",
    "kbbbk",  "krppk",  "krnpk",  "krnnk",  "krbpk",  "krbnk",  "krbbk",  "krrpk",  "krrnk",  "krrbk",
    "krrrk",  "kqppk",  "kqnpk",  "kqnnk",  "kqbpk",  "kqbnk",  "kqbbk",  "kqrpk",  "kqrnk",  "kqrbk",
    "kqrrk",  "kqqpk",  "kqqnk",  "kqqbk",  "kqqrk",  "kqqqk",  "knnknn", "kbnknn", "kbbknn", "kbbkbn",
    "kbbkbb", "krnknn", "krnkbb", "krbknn", "krbkbb", "krrknn", "krrkbn", "krrkbb", "krrkrn", "krrkrb",
    "krrkrr", "kqnknn", "kqnkbb", "kqnkrr", "kqbknn", "kqbkbb", "kqbkrr", "kqrknn", "kqrkbb", "kqrkrr",
    "kqqknn", "kqqkbn", "kqqkbb", "kqqkrn", "kqqkrb", "kqqkrr", "kqqkqn", "kqqkqb", "kqqkqr", "kqqkqq",
    "kbnkbn", "krnkrn", "krbkrb", "kqnkqn", "kqbkqb", "kqrkqr", "krnkbn", "krbkbn", "krbkrn", "kqnkbn",
    "kqnkrn", "kqnkrb", "kqbkbn", "kqbkrn", "kqbkrb", "kqbkqn", "kqrkbn", "kqrkrn", "kqrkrb", "kqrkqn",
    "kqrkqb", "kppkpp", "knpkpp", "knpknp", "knnkpp", "knnknp", "kbpkpp", "kbpknp", "kbpknn", "kbpkbp",
    "kbnkpp", "kbnknp", "kbnkbp", "kbbkpp", "kbbknp", "kbbkbp", "krpkpp", "krpknp", "krpknn", "krpkbp",
    "krpkbn", "krpkbb", "krpkrp", "krnkpp", "krnknp", "krnkbp", "krnkrp", "krbkpp", "krbknp", "krbkbp",
    "krbkrp", "krrkpp", "krrknp", "krrkbp", "krrkrp", "kqpkpp", "kqpknp", "kqpknn", "kqpkbp", "kqpkbn",
    "kqpkbb", "kqpkrp", "kqpkrn", "kqpkrb", "kqpkrr", "kqpkqp", "kqnkpp", "kqnknp", "kqnkbp", "kqnkrp",
    "kqnkqp", "kqbkpp", "kqbknp", "kqbkbp", "kqbkrp", "kqbkqp", "kqrkpp", "kqrknp", "kqrkbp", "kqrkrp",
    "kqrkqp", "kqqkpp", "kqqknp", "kqqkbp", "kqqkrp", "kqqkqp", "knnnkn", "kbnnkn", "kbbnkn", "kbbbkn",
    "krnnkn", "krbbkn", "krrnkn", "krrbkn", "krrrkn", "kqnnkn", "kqbbkn", "kqrrkn", "kqqnkn", "kqqbkn",
    "kqqrkn", "kqqqkn", "knnnkb", "kbnnkb", "kbbnkb", "kbbbkb", "krnnkb", "krbbkb", "krrnkb", "krrbkb",
    "krrrkb", "kqnnkb", "kqbbkb", "kqrrkb", "kqqnkb", "kqqbkb", "kqqrkb", "kqqqkb", "knnnkr", "kbnnkr",
    "kbbnkr", "kbbbkr", "krnnkr", "krbbkr", "krrnkr", "krrbkr", "krrrkr", "kqnnkr", "kqbbkr", "kqrrkr",
    "kqqnkr", "kqqbkr", "kqqrkr", "kqqqkr", "knnnkq", "kbnnkq", "kbbnkq", "kbbbkq", "krnnkq", "krbbkq",
    "krrnkq", "krrbkq", "krrrkq", "kqnnkq", "kqbbkq", "kqrrkq", "kqqnkq", "kqqbkq", "kqqrkq", "kqqqkq",
    "krbnkn", "kqbnkn", "kqrnkn", "kqrbkn", "krbnkb", "kqbnkb", "kqrnkb", "kqrbkb", "krbnkr", "kqbnkr",
    "kqrnkr", "kqrbkr", "krbnkq", "kqbnkq", "kqrnkq", "kqrbkq", "kpppkp", "knppkp", "knnpkp", "knnnkp",
    "kbppkp", "kbnpkp", "kbnnkp", "kbbpkp", "kbbnkp", "kbbbkp", "krppkp", "krnpkp", "krnnkp", "krbpkp",
    "krbnkp", "krbbkp", "krrpkp", "krrnkp", "krrbkp", "krrrkp", "kqppkp", "kqnpkp", "kqnnkp", "kqbpkp",
    "kqbnkp", "kqbbkp", "kqrpkp", "kqrnkp", "kqrbkp", "kqrrkp", "kqqpkp", "kqqnkp", "kqqbkp", "kqqrkp",
    "kqqqkp", "kpppkn", "knppkn", "knnpkn", "kbppkn", "kbnpkn", "kbbpkn", "krppkn", "krnpkn", "krbpkn",
    "krrpkn", "kqppkn", "kqnpkn", "kqbpkn", "kqrpkn", "kqqpkn", "kpppkb", "knppkb", "knnpkb", "kbppkb",
    "kbnpkb", "kbbpkb", "krppkb", "krnpkb", "krbpkb", "krrpkb", "kqppkb", "kqnpkb", "kqbpkb", "kqrpkb",
    "kqqpkb", "kpppkr", "knppkr", "knnpkr", "kbppkr", "kbnpkr", "kbbpkr", "krppkr", "krnpkr", "krbpkr",
    "krrpkr", "kqppkr", "kqnpkr", "kqbpkr", "kqrpkr", "kqqpkr", "kpppkq", "knppkq", "knnpkq", "kbppkq",
    "kbnpkq", "kbbpkq", "krppkq", "krnpkq", "krbpkq", "krrpkq", "kqppkq", "kqnpkq", "kqbpkq", "kqrpkq",
    "kqqpkq"};

extern std::array<TablebaseDescriptor, tablebaseCount + 1> tablebaseDescriptors;
