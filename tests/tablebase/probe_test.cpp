// The tablebase probe: the widening of stored bytes to scores, the kppkp corrections, colour
// exchange, the e.p. square, and material without a table.
#include "tablebase/probe.h"

#include "tablebase/indexfunctions.h"
#include "tests/tablebase/syntheticvalues.h"
#include "tests/tablebase/tablebasefiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using tablebasefiles::fixtureDirectory;
using tablebasefiles::makeSparseFile;
using tablebasefiles::patchFile;
using tablebasefiles::probeFen;
using tablebasefiles::TablebaseTest;

using Probe = TablebaseTest;

BoardPosition positionOf(const char* fen) {
    BoardPosition position{};
    EXPECT_EQ(parseFen(fen, &position), 0) << fen;
    derivePositionState(&position);
    return position;
}

// The score a raw value gives.
int scoreOfRaw(int raw) {
    if (raw == 32767) return noTablebaseValue;
    if (raw == 0) return 0;
    return tablebaseDistanceToScore(raw > 0 ? 32767 - raw : -raw - 32766);
}

int widenedScore(int8_t byte) {
    int raw = byte == 0      ? 0
              : byte == 127  ? 32767
              : byte == -128 ? 32640
              : byte == -127 ? -32640
              : byte > 0     ? byte + 32640
                             : byte - 32640;
    return scoreOfRaw(raw);
}

TEST(ProbeScores, DistanceToScore) {
    EXPECT_EQ(tablebaseDistanceToScore(1), 29999);
    EXPECT_EQ(tablebaseDistanceToScore(127), 29747);
    EXPECT_EQ(tablebaseDistanceToScore(0), -30000);
    EXPECT_EQ(tablebaseDistanceToScore(-1), -29998);
}

TEST_F(Probe, StoredBytesAsScores) {
    // One position of a kqk file of zeros, its byte set case by case.
    const char* fen = "8/8/8/3k4/8/8/1Q6/K7 w - - 0 1";
    SquareList white{}, black{};
    white[12] = 9, white[15] = 0, black[15] = 35;
    uint64_t index = indexKqkWhite(white, black, noEpSquare, 0);
    std::string path = scratch + "/kqk.nbw";
    ASSERT_TRUE(makeSparseFile(path, 25629));
    struct Case {
        uint8_t byte;
        int score;
    } cases[] = {
        {0, 0},     {127, noTablebaseValue}, {0x80, 29747}, {0x81, -29748}, {0x82, -30000}, {126, 29999},
        {1, 29749}, {0xff, -29750},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(patchFile(path, index, {c.byte}));
        ASSERT_EQ(initTablebases(scratch.c_str()), 0);
        EXPECT_EQ(probeFen(fen), c.score) << int(c.byte);
    }
}

TEST_F(Probe, KppkpCorrections) {
    ASSERT_TRUE(makeSparseFile(scratch + "/kppkp.nbb", 89391280));
    ASSERT_TRUE(makeSparseFile(scratch + "/kppkp.nbw", 84219361));
    ASSERT_EQ(initTablebases(scratch.c_str()), 0);
    for (uint64_t index : {56802428u, 56811076u, 56849992u, 56858640u, 59592489u, 67775659u, 71071628u}) {
        EXPECT_EQ(readTablebaseValue(36, 1, index), -32639) << index;
        EXPECT_EQ(scoreOfRaw(readTablebaseValue(36, 1, index)), -29746);
        EXPECT_EQ(readTablebaseValue(36, 0, index), 0) << "only the second side to move";
        EXPECT_EQ(readTablebaseValue(36, 1, index + 1), 0);
    }
}

// The mirror image with the colours exchanged: the same value for the side to move.
std::string colourFlipped(const char* fen) {
    BoardPosition position = positionOf(fen);
    BoardPosition flipped{};
    for (int square = 0; square < 64; square++) {
        int piece = position.board[square];
        flipped.board[square ^ 56] = piece == 0 ? 0 : piece ^ 1;
    }
    flipped.activeColor = 1 - position.activeColor;
    flipped.enPassantSquare = position.enPassantSquare < 0 ? noSquare : position.enPassantSquare ^ 56;
    flipped.moveNumber = 1;
    char text[fenTextSize];
    positionToFen(&flipped, text);
    return text;
}

TEST_F(Probe, ColourExchangeAndEnPassant) {
    ASSERT_EQ(initTablebases(fixtureDirectory("plain").c_str()), 0);
    const TablebaseDescriptor& kqkr = tablebaseDescriptors[19];
    const TablebaseDescriptor& kpkp = tablebaseDescriptors[6];
    struct Case {
        const char* fen;
        const TablebaseDescriptor& table;
        int32_t epSquare; // what the index function must be given
    } cases[] = {
        {"8/8/2r5/3k4/8/8/1Q6/K7 w - - 0 1", kqkr, noEpSquare},
        {"8/8/2r5/3k4/8/8/1Q6/K7 b - - 0 1", kqkr, noEpSquare},
        {"8/8/2r5/3k4/6Q1/8/8/K7 b - - 0 1", kqkr, noEpSquare},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", kpkp, 43}, // e5xd6 possible
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", kpkp, noEpSquare},
        {"4k3/8/8/3p4/8/8/4P3/4K3 w - d6 0 1", kpkp, noEpSquare}, // no pawn attacks d6
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", kpkp, 20},          // d4xe3 possible
        {"4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1", kpkp, 20},
    };
    // kpkp has the same men on both sides without being a symmetric table: its material is
    // stored twice in the piece-count tree, the exchanged colours last, so every kpkp position is
    // read with the colours exchanged (the two files agree on real tables; the synthetic ones
    // tell which was read).
    for (const Case& c : cases) {
        BoardPosition position = positionOf(c.fen);
        SquareList white{}, black{};
        for (int square = 0; square < 64; square++) {
            int piece = position.board[square];
            if (piece == whiteKing) white[15] = square;
            if (piece == blackKing) black[15] = square;
            if (piece == whiteQueen) white[12] = square;
            if (piece == blackRook) black[9] = square;
            if (piece == whitePawn) white[0] = square;
            if (piece == blackPawn) black[0] = square;
        }
        int side = position.activeColor;
        uint64_t direct = c.table.indexFunction[side](white, black, c.epSquare, 0);
        ASSERT_LT(direct, c.table.length[side]) << c.fen;
        int directScore = widenedScore(syntheticTableByte(side, direct));
        bool kpkpTable = &c.table == &kpkp;
        int exchangedScore = 0;
        if (kpkpTable) {
            uint64_t exchanged = c.table.indexFunction[1 - side](black, white, c.epSquare, 1);
            ASSERT_LT(exchanged, c.table.length[1 - side]) << c.fen;
            exchangedScore = widenedScore(syntheticTableByte(1 - side, exchanged));
        }
        EXPECT_EQ(probeFen(c.fen), kpkpTable ? exchangedScore : directScore) << c.fen;
        // The mirror image with the colours exchanged reads the other way round for kpkp.
        std::string flipped = colourFlipped(c.fen);
        EXPECT_EQ(probeFen(flipped.c_str()), directScore) << flipped;
    }
    // The e.p. section gives other values than the same placement without the e.p. square.
    EXPECT_NE(probeFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"), probeFen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1"));
}

// kqkq keeps one file: with Black to move the second side's index function picks the index
// (the first side's function on the lists exchanged), and the read goes to the first file.
TEST_F(Probe, SymmetricTableReadsTheFirstFile) {
    const TablebaseDescriptor& kqkq = tablebaseDescriptors[20];
    std::vector<uint8_t> bytes(kqkq.length[0]);
    for (uint64_t index = 0; index < bytes.size(); index++)
        bytes[index] = uint8_t(syntheticTableByte(0, index));
    ASSERT_TRUE(tablebasefiles::writeBytes(scratch + "/kqkq.nbw", bytes));
    ASSERT_EQ(initTablebases(scratch.c_str()), 0);
    SquareList white{}, black{};
    white[15] = 0, white[12] = 9;   // Ka1, Qb2
    black[15] = 62, black[12] = 47; // Kg8, Qh6
    for (const char* fen : {"6k1/8/7q/8/8/8/1Q6/K7 w - - 0 1", "6k1/8/7q/8/8/8/1Q6/K7 b - - 0 1"}) {
        int side = positionOf(fen).activeColor;
        uint64_t index = kqkq.indexFunction[side](white, black, noEpSquare, 0);
        ASSERT_EQ(index, side == 0 ? kqkq.indexFunction[0](white, black, noEpSquare, 0)
                                   : kqkq.indexFunction[0](black, white, noEpSquare, 0));
        EXPECT_EQ(probeFen(fen), widenedScore(syntheticTableByte(0, index))) << fen;
    }
}

TEST_F(Probe, MaterialWithoutTable) {
    ASSERT_EQ(initTablebases(fixtureDirectory("plain").c_str()), 0);
    int32_t squares[4] = {-1, -1, -1, -1}, count = 0;
    fillSquareList(0x0f, &count, squares);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(squares[0], -1) << "more than three men of a kind are counted, not written";
    fillSquareList(0x8000000000000101ULL, &count, squares);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(squares[0], 63);
    EXPECT_EQ(squares[2], 0);
    const char* fens[] = {
        "8/8/8/3k4/8/8/NNNN4/K7 w - - 0 1", // four knights
        "k7/8/8/8/8/8/8/4QQQK w - - 0 1",   // kqqqk: no file
        "8/8/8/3k4/8/8/1Q6/K5B1 w - - 0 1", // kqbk: no file
        "8/8/8/3k4/8/8/8/K7 w - - 0 1",     // kings only
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    };
    for (const char* fen : fens) EXPECT_EQ(probeFen(fen), noTablebaseValue) << fen;
}

} // namespace
