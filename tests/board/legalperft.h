// Test helpers of the board: the table set-up the board tests need, the perft positions of
// tests/data/perft.epd, and a leaf counter of the legal move tree that uses no move generator
// (every 16-bit move word is put to isPseudoLegal and isLegalMove), so that generated move sets
// can be compared with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/context.h"

// Builds the distance, bitboard, position and letter tables once per process.
void prepareBoardTables();

struct PerftCase {
    std::string fen;
    std::vector<uint64_t> counts; // counts[d - 1]: leaves at depth d
};

// The positions of tests/data/perft.epd with their published counts.
std::vector<PerftCase> loadPerftCases();

// The legal moves of the position as 16-bit words; returns their number. Every
// one of the 65536 words is tried.
int listAllLegalMoveWords(const BoardPosition* position, uint32_t moves[256]);
// The same list, skipping the words that isPseudoLegal refuses whatever their target: those
// whose from square holds no piece of the side to move, and those whose promotion field does
// not fit the piece (only a pawn on its seventh rank promotes, to queen, rook, bishop or knight).
int listLegalMoveWords(const BoardPosition* position, uint32_t moves[256]);

// Leaves of the legal move tree of the given depth below the context's position.
uint64_t countLegalLeaves(SearchContext* context, int depth);
