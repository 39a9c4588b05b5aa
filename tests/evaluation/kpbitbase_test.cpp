// The king-and-pawn bitbase: known verdicts, the two symmetries of the look-up, the data's checksum
// (the same bytes in both programs), and a sweep that checks each verdict against the verdicts of
// its one-move successors played with the board's own move rules.
#include "evaluation/kpbitbase.h"

#include <gtest/gtest.h>

#include <string>

#include "board/makemove.h"
#include "evaluation/materialtable.h"
#include "tests/evaluation/evaluationhelpers.h"

namespace {

TEST(KpkpBitbase, KnownVerdicts) {
    struct Case {
        const char* fen;
        int value;
    } cases[] = {
        {"8/4k3/8/4K3/4P3/8/8/8 w - - 0 1", 0},    // opposition held: White to move draws
        {"8/4k3/8/4K3/4P3/8/8/8 b - - 0 1", -800}, // ... Black to move loses
        {"k7/8/PK6/8/8/8/8/8 w - - 0 1", 0},       // rook pawn, the king stalemated or shut in
        {"3k4/8/3K4/3P4/8/8/8/8 w - - 0 1", 800},  // king on the sixth in front of its pawn
        {"3k4/8/3K4/3P4/8/8/8/8 b - - 0 1", -800}, // ... wins with either side to move
        {"8/2P4p/2K5/8/8/8/8/7k w - - 0 1", 800},  // promotes first and stops the h-pawn
        {"8/8/8/8/8/8/1pk5/K7 w - - 0 1", -800},   // the black pawn promotes
        {"3k4/8/8/8/8/8/3P4/3K4 w - - 0 1", 800},  // king in front, pawn far back
        {"8/8/8/8/8/8/Pk6/3K4 w - - 0 1", 800},    // a2-a4 outruns the king
        {"8/8/8/8/8/8/8/K6k w - - 0 1", 0},        // bare kings
        {"7k/5K2/6P1/8/8/8/8/8 b - - 0 1", 0},     // stalemate
        {"k7/P7/1K6/8/8/8/8/8 b - - 0 1", 0},      // stalemate in the corner
        {"k7/p1K5/1P6/8/8/8/8/8 w - - 0 1", 800},  // b6-b7 mates
        {"6k1/4K1P1/8/8/8/8/8/8 b - - 0 1", 0},    // the pawn falls
    };
    for (const Case& c : cases) {
        BoardPosition position = positionFromFen(c.fen);
        ASSERT_TRUE(hasKingsAndSinglePawns(&position)) << c.fen;
        EXPECT_EQ(c.value, probeKpkpBitbase(&position)) << c.fen;
    }
}

TEST(KpkpBitbase, MirrorTwinsReadTheSameEntry) {
    const char* fens[] = {"8/4k3/8/4K3/4P3/8/8/8 w - - 0 1", "8/2P4p/2K5/8/8/8/8/7k b - - 0 1",
                          "8/8/8/8/8/8/1pk5/K7 w - - 0 1", "6k1/8/8/8/5p2/8/2P5/6K1 b - - 0 1",
                          "8/8/3k4/8/8/8/8/7K w - - 0 1"};
    for (const char* fen : fens) {
        BoardPosition position = positionFromFen(fen);
        BoardPosition colourTwin = colourFlipped(position);
        BoardPosition fileTwin = position;
        for (int s = 0; s < 64; s++) fileTwin.board[s] = position.board[s ^ 7];
        derivePositionState(&fileTwin);
        EXPECT_EQ(kpkpIndex(&position), kpkpIndex(&colourTwin)) << fen;
        EXPECT_EQ(kpkpIndex(&position), kpkpIndex(&fileTwin)) << fen;
    }
}

TEST(KpkpBitbase, IndexCoversTheTable) {
    EXPECT_EQ(4917248 * 2, 64 * kpkpBitbaseWords);
    EXPECT_EQ(2 * 31 + 64 * 63 + 4096 * 48 + 200704 * 48, kpkpIndexOf(59, 63, 56, 56));
    EXPECT_EQ(0, kpkpIndexOf(0, 0, 8, 8));
}

// FNV-1a over the bytes of the table, low byte of each word first: the same value for the x86-64
// and the i386 program.
TEST(KpkpBitbase, DataChecksum) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    int counts[4] = {0, 0, 0, 0};
    for (int word = 0; word < kpkpBitbaseWords; word++) {
        uint64_t value = kpkpBitbase[word];
        for (int byte = 0; byte < 8; byte++)
            hash = (hash ^ ((value >> (8 * byte)) & 0xff)) * 0x100000001b3ULL;
        for (int bit = 0; bit < 64; bit += 2) counts[(value >> bit) & 3]++;
    }
    // Illegal positions and those without pawns count as draws.
    EXPECT_EQ(2330467, counts[0]);
    EXPECT_EQ(1668994, counts[1]);
    EXPECT_EQ(917787, counts[2]);
    EXPECT_EQ(0, counts[3]);
    EXPECT_EQ(0xde5dbfae4f6f1148ULL, hash);
}

// The legal moves of the side to move when only kings and pawns are on the board.
int listKingAndPawnMoves(const BoardPosition* position, uint32_t moves[64]) {
    static const int promotions[4] = {whiteQueen, whiteRook, whiteBishop, whiteKnight};
    int side = position->activeColor, count = 0;
    auto tryMove = [&](uint32_t move) {
        if (isLegalMove(position, move)) moves[count++] = move;
    };
    int king = position->kingSquare[side];
    for (uint64_t targets = kingAttacks(king); targets;)
        tryMove(packMove(king, popHighestSquare(&targets), 0));
    for (uint64_t pawns = position->pieceBitboards[whitePawn + side]; pawns;) {
        int from = popHighestSquare(&pawns);
        uint64_t victims = position->colorPieces[1 - side];
        if (position->enPassantSquare != noSquare) victims |= squareMask[position->enPassantSquare];
        uint64_t targets = pawnPushTargets(side, from, position->allPieces) |
                           (pieceAttacks[whitePawn + side][from] & victims);
        while (targets) {
            int to = popHighestSquare(&targets);
            if (to >= 56 || to < 8)
                for (int promotion : promotions) tryMove(packMove(from, to, promotion));
            else
                tryMove(packMove(from, to, 0));
        }
    }
    return count;
}

constexpr int unknownValue = 1;

// Value for the side to move at the context's position: the table's when there is no en-passant
// capture to take into account; otherwise the best of the replies one ply deeper, where a
// promotion or a further en-passant chance is unknown.
int valueWithEnPassant(SearchContext* context, bool expand) {
    const BoardPosition position = context->position;
    bool capturable = position.enPassantSquare != noSquare &&
                      (pieceAttacks[whitePawn + 1 - position.activeColor][position.enPassantSquare] &
                       position.pieceBitboards[whitePawn + position.activeColor]) != 0;
    if (!capturable) {
        BoardPosition plain = position;
        plain.enPassantSquare = noSquare;
        return probeKpkpBitbase(&plain);
    }
    if (!expand) return unknownValue;
    uint32_t moves[64];
    int count = listKingAndPawnMoves(&position, moves);
    bool unknown = false, drawing = false;
    for (int i = 0; i < count; i++) {
        if (movePromotion(moves[i]) != 0) {
            unknown = true;
            continue;
        }
        savePlyState(context);
        makeMove(context, moves[i]);
        int reply = valueWithEnPassant(context, false);
        unmakeMove(context);
        if (reply == -800) return 800;
        if (reply == unknownValue)
            unknown = true;
        else if (reply == 0)
            drawing = true;
    }
    if (count == 0) return isNotInCheck(&position) ? 0 : -800;
    return unknown ? unknownValue : drawing ? 0 : -800;
}

// Checks one verdict against its successors; promotions lead outside the table and count as
// unknown.
void expectConsistentVerdict(SearchContext* context, const std::string& where) {
    const BoardPosition position = context->position;
    int value = probeKpkpBitbase(&position);
    uint32_t moves[64];
    int count = listKingAndPawnMoves(&position, moves);
    int unknown = 0, winning = 0, drawing = 0;
    for (int i = 0; i < count; i++) {
        if (movePromotion(moves[i]) != 0) {
            unknown++;
            continue;
        }
        savePlyState(context);
        makeMove(context, moves[i]);
        int reply = valueWithEnPassant(context, true);
        unmakeMove(context);
        if (reply == unknownValue)
            unknown++;
        else if (reply < 0)
            winning++;
        else if (reply == 0)
            drawing++;
    }
    if (count == 0) {
        EXPECT_EQ(isNotInCheck(&position) ? 0 : -800, value) << where;
    } else if (value > 0) {
        EXPECT_TRUE(winning > 0 || unknown > 0) << where;
    } else if (value < 0) {
        EXPECT_EQ(0, winning + drawing) << where;
    } else {
        EXPECT_EQ(0, winning) << where;
        EXPECT_TRUE(drawing > 0 || unknown > 0) << where;
    }
}

// Checks the legal positions among every stride-th entry, each also from the other side's view;
// returns their number.
int checkVerdictsAgainstSuccessors(int stride) {
    prepareEvaluationTables();
    static SearchContext context;
    int checked = 0;
    for (int entry = 0; entry < 4917248 && !::testing::Test::HasFailure(); entry += stride) {
        int half = entry % 32, otherKing = entry / 32 % 64;
        int ownPawn = entry / 2048 % 49 + 8, otherPawn = entry / 100352 + 8;
        int ownKing = (half >> 2) * 8 + (half & 3);
        BoardPosition position{};
        position.board[ownKing] = whiteKing;
        if (position.board[otherKing] != 0) continue;
        position.board[otherKing] = blackKing;
        if (ownPawn != noPawnSquare) {
            if (position.board[ownPawn] != 0) continue;
            position.board[ownPawn] = whitePawn;
        }
        if (otherPawn != noPawnSquare) {
            if (position.board[otherPawn] != 0) continue;
            position.board[otherPawn] = blackPawn;
        }
        position.enPassantSquare = noSquare;
        derivePositionState(&position);
        if (squareDistance[ownKing][otherKing] < 2 || !isLastMoveLegal(&position)) continue;
        BoardPosition twin = colourFlipped(position);
        EXPECT_EQ(probeKpkpBitbase(&position), probeKpkpBitbase(&twin)) << entry;
        for (const BoardPosition* side : {&position, &twin}) {
            setRootPosition(&context, side);
            expectConsistentVerdict(&context, "entry " + std::to_string(entry));
        }
        checked++;
    }
    return checked;
}

TEST(KpkpBitbase, VerdictsAgreeWithSuccessors) {
    // A prime stride, so that every king, pawn and file combination occurs.
    EXPECT_GT(checkVerdictsAgainstSuccessors(37), 60000);
}

TEST(KpkpBitbaseLong, EveryVerdictAgreesWithSuccessors) {
    EXPECT_GT(checkVerdictsAgainstSuccessors(1), 2000000);
}

} // namespace
