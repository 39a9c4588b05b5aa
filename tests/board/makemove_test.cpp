// Make, unmake and legality: exact restoration and incremental state over the perft trees, the
// castling legality table, and check detection before the move.
#include "board/makemove.h"

#include <gtest/gtest.h>

#include <cstring>

#include "board/fen.h"
#include "board/textforms.h"
#include "tests/board/legalperft.h"

namespace {

// Random piece-square values for one test: an all-zero table would hide faults in the sums.
class RandomPieceSquareTable : public ::testing::Test {
  protected:
    // The tables are prepared before the copy is taken. Later prepareBoardTables calls return at
    // once, so they cannot overwrite the random values during a test.
    void SetUp() override {
        prepareBoardTables();
        memcpy(saved, pieceSquareTable, sizeof saved);
        uint64_t state = 0x2545f4914f6cdd1dULL;
        // Codes 4 to 15 are the twelve pieces, two colours of six kinds; the entries below stay as
        // they are.
        for (int piece = 4; piece < 16; piece++) {
            for (int square = 0; square < 64; square++) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                // The remainder is 0 to 2000, so values run from -1000 to 1000. Opening and
                // endgame take different bits of the state, so sums that mix up the two will show.
                pieceSquareTable[piece][square].opening = static_cast<int32_t>((state >> 33) % 2001) - 1000;
                pieceSquareTable[piece][square].endgame = static_cast<int32_t>((state >> 13) % 2001) - 1000;
            }
        }
    }
    // The table is global: without this, tests that run later in the process would work with the
    // random values.
    void TearDown() override { memcpy(pieceSquareTable, saved, sizeof saved); }
    PieceSquareValue saved[16][64];
};

// The incremental fields equal those derived afresh from the board and the base fields.
void expectDerivedStateAgrees(const BoardPosition& position, const char* where) {
    // The derivation works on a copy, so the walk goes on with the incremental values. Board and
    // side to move are taken over as given and not checked here; SpecialMoves compares them
    // through the FEN text.
    BoardPosition fresh = position;
    derivePositionState(&fresh);
    SCOPED_TRACE(where);
    // The derivation drops castling rights and en-passant squares that do not fit the board, so
    // equality also means that the move left no such remains behind.
    EXPECT_EQ(position.castlingRights, fresh.castlingRights);
    EXPECT_EQ(position.enPassantSquare, fresh.enPassantSquare);
    EXPECT_EQ(position.allPieces, fresh.allPieces);
    EXPECT_EQ(position.colorPieces[0], fresh.colorPieces[0]);
    EXPECT_EQ(position.colorPieces[1], fresh.colorPieces[1]);
    EXPECT_EQ(0, memcmp(position.pieceBitboards, fresh.pieceBitboards, sizeof fresh.pieceBitboards));
    EXPECT_EQ(position.kingSquare[0], fresh.kingSquare[0]);
    EXPECT_EQ(position.kingSquare[1], fresh.kingSquare[1]);
    EXPECT_EQ(position.pieceCount[0], fresh.pieceCount[0]);
    EXPECT_EQ(position.pieceCount[1], fresh.pieceCount[1]);
    EXPECT_EQ(position.pawnCount[0], fresh.pawnCount[0]);
    EXPECT_EQ(position.pawnCount[1], fresh.pawnCount[1]);
    EXPECT_EQ(position.materialSignature, fresh.materialSignature);
    EXPECT_EQ(position.phaseWeightSum, fresh.phaseWeightSum);
    EXPECT_EQ(position.phase, fresh.phase);
    EXPECT_EQ(position.openingSum[0], fresh.openingSum[0]);
    EXPECT_EQ(position.openingSum[1], fresh.openingSum[1]);
    EXPECT_EQ(position.endgameSum[0], fresh.endgameSum[0]);
    EXPECT_EQ(position.endgameSum[1], fresh.endgameSum[1]);
    EXPECT_EQ(position.hashKey, fresh.hashKey);
    EXPECT_EQ(position.pawnKey, fresh.pawnKey);
}

// walkTree plays and unmakes on this context, so a root must be set before a walk starts.
SearchContext context;
int failures; // stop walking a tree after the first faults, so one bug does not flood the log

// Plays each legal move, compares the state with a fresh derivation, goes one ply deeper, then
// unmakes and compares the bytes with the copy taken on entry. A null move follows at nodes with
// depth left. The comparison comes after the whole subtree, so damage done deeper down can show
// here too.
void walkTree(int depth, const std::string& fen) {
    if (depth == 0 || failures > 5) return;
    uint32_t moves[256];
    int count = listLegalMoveWords(&context.position, moves);
    BoardPosition before;
    // memcpy takes padding bytes along, which a struct assignment need not do, and the memcmp
    // below compares them too.
    memcpy(&before, &context.position, sizeof before);
    const int ply = context.ply;
    char text[64];

    for (int i = 0; i < count; i++) {
        uint32_t move = moves[i];
        snprintf(text, sizeof text, "%s move %u at ply %d", fen.c_str(), move, ply);
        // givesCheck reads the position before the move, so it must be asked first; its answer is
        // then held against isNotInCheck for the side that has to reply.
        bool checks = givesCheck(move, &context.position);
        EXPECT_EQ(playMove(&context, move), 0) << text;
        EXPECT_EQ(context.ply, ply + 1) << text;
        // Slots below gameHistorySize belong to moves before the root; from there on the slot
        // follows the ply and takes the key of the position being left.
        EXPECT_EQ(context.keyHistory[gameHistorySize + ply], before.hashKey) << text;
        EXPECT_EQ(checks, !isNotInCheck(&context.position)) << text;
        expectDerivedStateAgrees(context.position, text);
        walkTree(depth - 1, fen);
        unmakeMove(&context);
        EXPECT_EQ(context.ply, ply) << text;
        if (memcmp(&before, &context.position, sizeof before) != 0) {
            ADD_FAILURE() << "unmake did not restore the position: " << text;
            failures++;
        }
        // HasFailure stays true for the rest of the test once an expectation has failed, so from
        // then on each played move adds to the count and deeper calls soon return on entry.
        if (::testing::Test::HasFailure()) failures++;
    }

    // Passing while in check would leave the king to be taken, so the null move is tried just
    // where the side to move is not in check.
    if (isNotInCheck(&context.position)) {
        playMove(&context, nullMove);
        expectDerivedStateAgrees(context.position, "null move");
        EXPECT_EQ(context.position.halfMoveClock, before.halfMoveClock);
        unmakeMove(&context);
        EXPECT_EQ(0, memcmp(&before, &context.position, sizeof before)) << fen << " null move";
    }
}

} // namespace

using MakeUnmake = RandomPieceSquareTable;

TEST_F(MakeUnmake, RestoresAndKeepsDerivedStateOverPerftTrees) {
    // The counter lives at file scope, and a count left by an earlier test could end these walks
    // at once.
    failures = 0;
    for (const PerftCase& c : loadPerftCases()) {
        ASSERT_EQ(setRootFromFen(&context, c.fen.c_str()), 0) << c.fen;
        walkTree(3, c.fen);
    }
}

// Positions whose FEN names an en-passant square that is occupied or whose double push could not
// have started: a capture onto the square must stay an ordinary capture.
TEST_F(MakeUnmake, RestoresAfterImpossibleEnPassantSquares) {
    failures = 0;
    // In the first and third text a knight stands on the named square, in the second on d7, where
    // the pawn would have started.
    for (const char* fen : {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", "4k3/3n4/8/3pP3/8/8/8/4K3 w - d6 0 1",
                            "4k3/8/8/8/3Ppp2/3N4/8/4K3 b - d3 0 1"}) {
        ASSERT_EQ(setRootFromFen(&context, fen), 0) << fen;
        EXPECT_EQ(context.position.enPassantSquare, noSquare) << fen;
        walkTree(4, fen);
    }
}

// The cases cover what playMove changes beyond the moving piece: the rook in castling, the d5 pawn
// taken en passant, the piece a pawn turns into, and the castling rights. With a1a8 one capture
// ends both queen-side rights, White's because its rook leaves a1 and Black's because its rook is
// gone, so KQkq becomes Kk.
TEST_F(MakeUnmake, SpecialMoves) {
    struct Case {
        const char* fen;
        const char* move;
        const char* after; // FEN after the move
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 7 1", "e1g1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 0 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 7 1", "e8c8", "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 0 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 7 1", "h1h5", "r3k2r/8/8/7R/8/8/8/R3K3 b Qkq - 8 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 7 1", "a1a8", "R3k2r/8/8/8/8/8/8/4K2R b Kk - 0 1"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "4k3/8/3P4/8/8/8/8/4K3 b - - 0 1"},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 3 1", "a7b8n", "1N2k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 3 1", "b7b8q", "1Q2k3/8/8/8/8/8/8/4K3 b - - 0 1"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(setRootFromFen(&context, c.fen), 0) << c.fen;
        uint32_t move = parseCoordinateMove(c.move);
        ASSERT_TRUE(isLegalMove(&context.position, move)) << c.fen << " " << c.move;
        playMove(&context, move);
        char fen[fenTextSize];
        positionToFen(&context.position, fen);
        EXPECT_STREQ(fen, c.after) << c.fen << " " << c.move;
        expectDerivedStateAgrees(context.position, c.move);
        unmakeMove(&context);
    }
}

// Make result and legality are different answers. playMove returns 1 when the king starts on or
// crosses an attacked square, but 0 when it merely lands on one: with the rook on g8, e1g1 gives 0
// and is still not legal, so a caller must ask isNotInCheck as well. A square that the rook alone
// crosses, b1 or b8, may be attacked.
TEST(Castling, LegalityTable) {
    prepareBoardTables();
    struct Case {
        const char* fen;
        const char* move;
        int makeResult;
        bool legal;
    } cases[] = {
        {"4kr2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 1, false},  // passed square f1 attacked
        {"4k1r1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0, false}, // lands in check on g1
        {"4r1k1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 1, false}, // in check
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0, true},
        {"1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 0, true},  // only b1 attacked
        {"3rk3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 1, false},  // d1 attacked
        {"2r1k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 0, false}, // c1 attacked
        {"r3k3/8/8/8/8/8/7B/4K3 b q - 0 1", "e8c8", 0, true},   // b8 attacked only
        {"r3k3/8/8/8/8/8/8/3RK3 b q - 0 1", "e8c8", 1, false},  // d8 attacked
    };
    static SearchContext local;
    for (const Case& c : cases) {
        ASSERT_EQ(setRootFromFen(&local, c.fen), 0) << c.fen;
        uint32_t move = parseCoordinateMove(c.move);
        EXPECT_TRUE(isPseudoLegal(&local.position, move)) << c.fen;
        EXPECT_EQ(isLegalMove(&local.position, move), c.legal) << c.fen;
        EXPECT_EQ(playMove(&local, move), c.makeResult) << c.fen;
        // The unmake also follows a result of 1: the move has to be taken back in that case too.
        unmakeMove(&local);
    }
    // Castling needs the right and empty squares between king and rook.
    struct Refused {
        const char* fen;
        const char* move;
    } refused[] = {
        {"4k3/8/8/8/8/8/8/4KB1R w K - 0 1", "e1g1"},
        {"4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", "e1c1"},
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1g1"},
        {"4k3/8/8/8/8/8/8/R3K2R w K - 0 1", "e1c1"},
    };
    // The knight on b1 stops e1c1 although the king does not cross b1; an attack on that square
    // does not matter, a piece on it does. In the last text the rook is in place, but the rights
    // hold K alone.
    for (const Refused& c : refused) {
        ASSERT_EQ(setRootFromFen(&local, c.fen), 0) << c.fen;
        EXPECT_FALSE(isPseudoLegal(&local.position, parseCoordinateMove(c.move))) << c.fen;
    }
}

// A word has the from square in bits 0 to 5, the target in bits 6 to 11 and the promotion above:
// g1f3 is 6 + 21 * 64 = 1350. isPseudoLegal must refuse words that do not fit the position, such
// as a promotion value on a knight or rook move, a pawn reaching the last rank without a proper
// one, or e5d6 when no en-passant square is named.
TEST(PseudoLegality, StoredMoves) {
    prepareBoardTables();
    struct Case {
        const char* fen;
        uint32_t move;
        bool pseudoLegal;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/4P3/PPPP1PPP/RNBQKBNR w KQkq - 0 1", parseCoordinateMove("e3e4"), true},
        {"rnbqkbnr/pppppppp/8/8/8/4N3/PPPPPPPP/RNBQKB1R w KQkq - 0 1", parseCoordinateMove("e2e4"), false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", parseCoordinateMove("e2e4"), true},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", parseCoordinateMove("e7e5"), false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", parseCoordinateMove("g1f3") | 14 << 12,
         false},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", parseCoordinateMove("b7b8"), false},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", parseCoordinateMove("b7b8") | 3 << 12, false},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", parseCoordinateMove("b7b8r"), true},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", parseCoordinateMove("a1a5") | whiteKnight << 12, false},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", parseCoordinateMove("e5d6"), true},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", parseCoordinateMove("e5d6"), false},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", nullMove, false},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", noMove, false},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", parseCoordinateMove("e1e3"), false},
        {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", parseCoordinateMove("e1f1"), false},
        {"5rk1/8/8/8/8/8/8/4K2R w K - 0 1", parseCoordinateMove("e1g1"),
         true}, // f1 attacked: still pseudo-legal
    };
    static SearchContext local;
    for (const Case& c : cases) {
        ASSERT_EQ(setRootFromFen(&local, c.fen), 0) << c.fen;
        EXPECT_EQ(isPseudoLegal(&local.position, c.move), c.pseudoLegal) << c.fen << " " << c.move;
    }
}

// Each expectation is tested twice: givesCheck predicts from the position before the move, and
// isNotInCheck looks at the one after it. The promotion cases turn on the new piece: from e8 a
// queen or rook reaches a8 along the rank, a knight or bishop does not.
TEST(GivesCheck, BeforeTheMove) {
    prepareBoardTables();
    struct Case {
        const char* fen;
        const char* move;
        bool check;
    } cases[] = {
        // Both pawns of an en-passant capture stood between the rook and the king.
        {"8/8/8/R1pP3k/8/8/8/K7 w - c6 0 2", "d5c6", true},
        // Only the captured pawn shielded the king from the bishop.
        {"6k1/8/8/3pP3/8/8/B7/4K3 w - d6 0 1", "e5d6", true},
        {"6k1/8/8/3pP3/8/8/B7/4K3 w - d6 0 1", "e5e6", false},
        {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", true}, // the castled rook on the king's file
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},
        {"6k1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false},
        {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", "e4c3", true}, // discovered by the knight
        {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", "e4f6", true}, // discovered, and direct as well
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", true},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8r", true},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", false},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8b", false},
        {"4k3/8/8/8/8/8/3p4/K7 b - - 0 1", "d2d1n", false},
        {"4k3/8/8/8/8/8/3p4/K7 b - - 0 1", "d2d1q", true},
        {"4k3/8/8/8/8/8/3p4/K7 b - - 0 1", "e8d7", false},
    };
    static SearchContext local;
    for (const Case& c : cases) {
        ASSERT_EQ(setRootFromFen(&local, c.fen), 0) << c.fen;
        uint32_t move = parseCoordinateMove(c.move);
        ASSERT_TRUE(isLegalMove(&local.position, move)) << c.fen << " " << c.move;
        EXPECT_EQ(givesCheck(move, &local.position), c.check) << c.fen << " " << c.move;
        playMove(&local, move);
        EXPECT_EQ(!isNotInCheck(&local.position), c.check) << c.fen << " " << c.move;
        unmakeMove(&local);
    }
}
