// The generator-free perft counter and the shared set-up of the board tests.
#include "tests/board/legalperft.h"

#include <fstream>
#include <sstream>

#include "base/io.h"
#include "board/bitboard.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/position.h"

// Counts legal move trees by testing move words with isLegalMove instead of generating moves, and
// reads the positions to compare with. prepareBoardTables comes first, since parsing and legality
// work on the tables it builds; its static flag turns later calls into no-ops. The counter plays
// and unmakes on one context, which ends at the position it started from.
void prepareBoardTables() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    initDistanceTables();
    initPieceLetters();
    initBitboards();
    initPositionTables();
    initFenLetters();
}

std::vector<PerftCase> loadPerftCases() {
    std::vector<PerftCase> cases;
    std::ifstream file(std::string(CORVANTIS_TEST_DATA) + "/perft.epd");
    std::string line;
    while (std::getline(file, line)) {
        size_t cut = line.find(';');
        if (cut == std::string::npos) continue;
        PerftCase entry;
        entry.fen = line.substr(0, cut);
        while (!entry.fen.empty() && entry.fen.back() == ' ') entry.fen.pop_back();
        std::istringstream fields(line.substr(cut));
        std::string depth;
        // The label is read and dropped, so the counts rely on the order in the line: ";D1 20 ;D2
        // 400" gives {20, 400}.
        uint64_t count;
        while (fields >> depth >> count) entry.counts.push_back(count);
        cases.push_back(entry);
    }
    return cases;
}

int listAllLegalMoveWords(const BoardPosition* position, uint32_t moves[256]) {
    int count = 0;
    // Words are tried in ascending order, so this list comes out sorted, unlike the one of
    // listLegalMoveWords.
    for (uint32_t word = 0; word < 65536; word++)
        if (isLegalMove(position, word) && count < 256) moves[count++] = word;
    return count;
}

int listLegalMoveWords(const BoardPosition* position, uint32_t moves[256]) {
    static const int promotions[5] = {0, whiteRook, whiteKnight, whiteBishop, whiteQueen};
    int count = 0;
    for (int from = 0; from < 64; from++) {
        int piece = position->board[from];
        if (piece == 0 || (piece & 1) != position->activeColor) continue;
        bool promotes = (piece & ~1) == whitePawn && hasSquare(seventhRank[position->activeColor], from);
        for (int to = 0; to < 64; to++) {
            // A pawn on its seventh rank must promote, so it tries entries 1 to 4 and skips 0;
            // other pieces try just entry 0.
            for (int i = promotes ? 1 : 0; i < (promotes ? 5 : 1); i++) {
                uint32_t word = packMove(from, to, promotions[i]);
                if (isLegalMove(position, word) && count < 256) moves[count++] = word;
            }
        }
    }
    return count;
}

uint64_t countLegalLeaves(SearchContext* context, int depth) {
    uint32_t moves[256];
    int count = listLegalMoveWords(&context->position, moves);
    // At depth 1 the number of moves is the answer, so the last ply is not played; depth 0 counts
    // the position itself as one leaf.
    if (depth <= 1) return depth == 1 ? static_cast<uint64_t>(count) : 1;
    uint64_t leaves = 0;
    for (int i = 0; i < count; i++) {
        playMove(context, moves[i]);
        leaves += countLegalLeaves(context, depth - 1);
        unmakeMove(context);
    }
    return leaves;
}
