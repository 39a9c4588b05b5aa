// The mate distances of the fixture tables against an independent reference: Debian's Gaviota
// tables of three men, read through their own library. Every legal position of kqk, krk and kpk
// with either side to move, plain and in each compressed form, and with the colours exchanged.
#ifdef CORVANTIS_GAVIOTA_TABLES

#include "tests/tablebase/tablebasefiles.h"

#include <gtb-probe.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tablebasefiles::fixtureDirectory;
using tablebasefiles::TablebaseTest;

// A position of the reference with White's man; the score is Gaviota's, for the side to move.
struct ReferencePosition {
    int8_t side, kingOfWhite, man, kingOfBlack, piece;
    int32_t score;
};

bool touches(int a, int b) {
    int files = (a & 7) - (b & 7), ranks = (a >> 3) - (b >> 3);
    return files >= -1 && files <= 1 && ranks >= -1 && ranks <= 1;
}

// What the probe reads: the men's bitboards, the kings, the side to move and the e.p. square.
void placeMen(BoardPosition* position, int side, int kingOfWhite, int man, int piece, int kingOfBlack) {
    memset(position->pieceBitboards, 0, sizeof position->pieceBitboards);
    position->pieceBitboards[piece] = squareMask[man];
    position->pieceBitboards[whiteKing] = squareMask[kingOfWhite];
    position->pieceBitboards[blackKing] = squareMask[kingOfBlack];
    position->kingSquare[white] = kingOfWhite;
    position->kingSquare[black] = kingOfBlack;
    position->activeColor = side;
    position->enPassantSquare = noSquare;
}

// The side not to move is not in check.
bool isLegal(int side, int kingOfWhite, int man, int piece, int kingOfBlack) {
    BoardPosition position{};
    position.board[kingOfWhite] = whiteKing;
    position.board[kingOfBlack] = blackKing;
    position.board[man] = piece;
    position.activeColor = side;
    position.enPassantSquare = noSquare;
    derivePositionState(&position);
    return !isSquareAttacked(&position, position.kingSquare[1 - side], side, position.allPieces);
}

// Gaviota's answer as a score for the side to move; below -30000 when it has none.
int referenceScore(int side, int kingOfWhite, int man, unsigned char manKind, int kingOfBlack) {
    unsigned whiteSquares[3] = {unsigned(kingOfWhite), unsigned(man), tb_NOSQUARE};
    unsigned blackSquares[2] = {unsigned(kingOfBlack), tb_NOSQUARE};
    unsigned char whitePieces[3] = {tb_KING, manKind, tb_NOPIECE};
    unsigned char blackPieces[2] = {tb_KING, tb_NOPIECE};
    unsigned info = 0, plies = 0;
    if (!tb_probe_hard(unsigned(side), tb_NOSQUARE, tb_NOCASTLE, whiteSquares, blackSquares, whitePieces,
                       blackPieces, &info, &plies))
        return -40000;
    if (info == tb_DRAW) return 0;
    if (info != tb_WMATE && info != tb_BMATE) return -40000;
    bool sideWins = (info == tb_WMATE) == (side == white);
    return sideWins ? 30001 - 2 * int((plies + 1) / 2) : 2 * int(plies / 2) - 30000;
}

using GaviotaReference = TablebaseTest;

TEST_F(GaviotaReference, EveryThreeManPosition) {
    const char** gaviotaPaths = tbpaths_init();
    gaviotaPaths = tbpaths_add(gaviotaPaths, CORVANTIS_GAVIOTA_TABLES);
    tb_init(0, tb_CP4, gaviotaPaths);
    ASSERT_TRUE(tbcache_init(16 * 1024 * 1024, 0));
    ASSERT_NE(tb_availability() & 1, 0u) << "Gaviota's three-man tables not found";

    struct Table {
        const char* name;
        int piece;
        unsigned char kind;
        int longestWin; // moves
    } tables[] = {
        {"kqk", whiteQueen, tb_QUEEN, 10}, {"krk", whiteRook, tb_ROOK, 16}, {"kpk", whitePawn, tb_PAWN, 28}};
    std::vector<ReferencePosition> reference;
    for (const Table& table : tables) {
        int longest = 0;
        for (int side = 0; side < 2; side++)
            for (int kingOfWhite = 0; kingOfWhite < 64; kingOfWhite++)
                for (int man = 0; man < 64; man++)
                    for (int kingOfBlack = 0; kingOfBlack < 64; kingOfBlack++) {
                        if (kingOfWhite == man || man == kingOfBlack || touches(kingOfWhite, kingOfBlack))
                            continue;
                        if (table.piece == whitePawn && (man < 8 || man > 55)) continue;
                        if (!isLegal(side, kingOfWhite, man, table.piece, kingOfBlack)) continue;
                        int score = referenceScore(side, kingOfWhite, man, table.kind, kingOfBlack);
                        ASSERT_GE(score, -30000) << table.name;
                        if (score > 0) longest = std::max(longest, (30001 - score) / 2);
                        reference.push_back({int8_t(side), int8_t(kingOfWhite), int8_t(man),
                                             int8_t(kingOfBlack), int8_t(table.piece), score});
                    }
        EXPECT_EQ(longest, table.longestWin) << table.name;
    }
    tbcache_done();
    tb_done();
    tbpaths_done(gaviotaPaths);

    BoardPosition position{}, exchanged{};
    for (const char* form : {"plain", "stored", "literals", "matches"}) {
        ASSERT_EQ(initTablebases(fixtureDirectory(form).c_str()), 0) << form;
        int64_t mismatches = 0;
        for (const ReferencePosition& entry : reference) {
            placeMen(&position, entry.side, entry.kingOfWhite, entry.man, entry.piece, entry.kingOfBlack);
            // The colours exchanged: ranks mirrored, the man Black's, the other side to move.
            placeMen(&exchanged, 1 - entry.side, entry.kingOfBlack ^ 56, entry.man ^ 56, entry.piece + 1,
                     entry.kingOfWhite ^ 56);
            int score = probeTablebase(&position), exchangedScore = probeTablebase(&exchanged);
            if (score == entry.score && exchangedScore == entry.score) continue;
            if (++mismatches <= 5)
                ADD_FAILURE() << form << ": side " << int(entry.side) << " kings " << int(entry.kingOfWhite)
                              << " " << int(entry.kingOfBlack) << " man " << int(entry.man) << " on piece "
                              << int(entry.piece) << ": " << score << " / " << exchangedScore << ", Gaviota "
                              << entry.score;
        }
        EXPECT_EQ(mismatches, 0) << form << " of " << reference.size();
    }
}

} // namespace

#endif
