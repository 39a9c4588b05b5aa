// The fixture solver of the table tools: exact mate distances of the three-man endings by
// retrograde levels, laid out with the engine's own index functions, and synthetic tables of
// four men whose bytes follow from each position's index.
#pragma once

#include "tests/tablebase/syntheticvalues.h"

#include <cstdint>
#include <vector>

struct SolvedTable {
    int32_t id = 0;
    std::vector<int8_t> bytes[2]; // one signed byte per index, length[side] of them
    int32_t longestWin = 0;       // moves of the longest win, either side to move
};

// Tables kpk, knk, kbk, krk, kqk; the tables the pawn promotes into are solved first. Solved
// tables are kept in solved[id]. False for another id.
bool solveThreeManTable(int32_t id, std::vector<SolvedTable>& solved);

void fillSyntheticTable(int32_t id, SolvedTable* table);
