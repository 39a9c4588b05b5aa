// Cross-checks of the generators over the trees of the perft positions: the staged move set
// against the generator-free legal move list and the pseudo-legality test of all 65536 words,
// the evasion program against the normal one in check, the checks generator against "make the
// move, then the opponent is in check", givesCheck against the same test, the shortcut
// legality and check tests after a move against the full attack test, and the exchanges known
// lost to a pawn's recapture against the full exchange evaluation.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>

#include "board/exchange.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegeneration.h"
#include "board/moveiterator.h"
#include "tests/board/legalperft.h"
#include "tests/board/movetesting.h"

namespace {

struct TreeWalk {
    MoveTestBoard board;
    std::string fen;
    int failures = 0;
    uint64_t nodes = 0, inCheckNodes = 0, checkingMoves = 0, lostToPawns = 0;

    BoardPosition* position() { return &board.context.position; }

    std::vector<uint32_t> stagedMoves(bool inCheck) {
        MoveIterator iterator;
        initMoveIterator(&iterator, position(), board.context.plies[board.context.ply].killers, board.history,
                         noMove, inCheck);
        return moveWords(drainIterator(&iterator));
    }

    // Plays the move; answers whether it was legal, and whether it checks the opponent. A king
    // that steps next to the other king attacks it, but that move is never legal and no check.
    bool tryMove(uint32_t move, bool* checks) {
        const bool wasInCheck = !isNotInCheck(position());
        savePlyState(&board.context);
        bool legal = makeMove(&board.context, move) == 0 && isLastMoveLegal(position());
        // The search's shortcut legality test must give the full test's answer for every move, its
        // check test for every legal one.
        if (isMadeMoveLegal(&board.context, wasInCheck) != isLastMoveLegal(position()))
            fail("isMadeMoveLegal disagrees after " + moveToText(move));
        if (legal && isMadeMoveCheck(&board.context) == isNotInCheck(position()))
            fail("isMadeMoveCheck disagrees after " + moveToText(move));
        const BoardPosition* after = position();
        const int mover = 1 - after->activeColor;
        *checks = (attackersOf(after, after->kingSquare[after->activeColor], mover, after->allPieces) &
                   ~after->pieceBitboards[whiteKing + mover]) != 0;
        unmakeMove(&board.context);
        return legal;
    }

    std::vector<uint32_t> generatedChecks(bool withCaptures) {
        MoveIterator iterator;
        initMoveIterator(&iterator, position(), board.context.plies[board.context.ply].killers, board.history,
                         noMove, false);
        for (uint8_t& valid : iterator.killerValid) valid = 0;
        generateCaptures(&iterator);
        generateChecks(&iterator, withCaptures);
        for (int i = 1; i < iterator.moveCount; i++)
            if (valueOf(iterator.moves[i - 1]) < valueOf(iterator.moves[i])) fail("checks not sorted");
        return listedWords(iterator);
    }

    void fail(const std::string& what, const std::vector<uint32_t>& a = {},
              const std::vector<uint32_t>& b = {}) {
        char text[fenTextSize];
        positionToFen(position(), text);
        ADD_FAILURE() << what << " in " << text << " (below " << fen << ")\n  " << movesToText(a) << "\n  "
                      << movesToText(b);
        failures++;
    }

    void expectSameSet(std::vector<uint32_t> a, std::vector<uint32_t> b, const char* what) {
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b) fail(what, a, b);
    }

    void walk(int depth, int wordCheckDepth) {
        if (failures > 3) return;
        nodes++;
        BoardPosition* at = position();
        const std::vector<uint32_t> pseudo = stagedMoves(false);
        std::bitset<65536> generated;
        for (uint32_t move : pseudo) {
            if (generated[move]) fail("move handed out twice: " + moveToText(move));
            generated[move] = true;
        }

        std::vector<uint32_t> legal, checks, quietChecks;
        for (uint32_t move : pseudo) {
            bool checking;
            if (tryMove(move, &checking)) legal.push_back(move);
            if (givesCheck(move, at) != checking) fail("givesCheck wrong for " + moveToText(move));
            if (isLostToPawnRecapture(at, move)) {
                lostToPawns++;
                if (staticExchangeValue(at, move) >= 0) fail("exchange not lost: " + moveToText(move));
            }
            if (!checking) continue;
            checkingMoves++;
            // Pawn captures (en passant included) and promotions never come from the checks
            // generator.
            const bool pawn = (at->board[moveFrom(move)] & ~1) == whitePawn;
            if (pawn && ((moveFrom(move) ^ moveTo(move)) & 7) != 0) continue;
            if (movePromotion(move) != 0) continue;
            checks.push_back(move);
            if (at->board[moveTo(move)] == 0) quietChecks.push_back(move);
        }
        expectSameSet(generatedChecks(true), checks, "checks with captures");
        expectSameSet(generatedChecks(false), quietChecks, "checks without captures");

        if (wordCheckDepth > 0) {
            uint32_t reference[256];
            int count = listLegalMoveWords(at, reference);
            expectSameSet(legal, std::vector<uint32_t>(reference, reference + count), "legal moves");
            for (uint32_t word = 0; word < 65536; word++) {
                if (isPseudoLegal(at, word) == generated[word]) continue;
                fail("isPseudoLegal disagrees on " + moveToText(word));
                break;
            }
        }

        if (!isNotInCheck(at)) {
            inCheckNodes++;
            std::vector<uint32_t> evasions;
            for (uint32_t move : stagedMoves(true)) {
                bool checking;
                if (!generated[move]) fail("evasion not pseudo-legal: " + moveToText(move));
                if (tryMove(move, &checking)) evasions.push_back(move);
            }
            expectSameSet(evasions, legal, "evasions");
        }

        if (depth <= 1) return;
        for (uint32_t move : legal) {
            playMove(&board.context, move);
            walk(depth - 1, wordCheckDepth - 1);
            unmakeMove(&board.context);
        }
    }
};

// Each position down to the depth whose tree stays small; the word-by-word comparisons at the
// root and its children.
TEST(MoveTree, GeneratorsAgreeWithIndependentTests) {
    prepareMoveTables();
    std::vector<PerftCase> cases = loadPerftCases();
    ASSERT_FALSE(cases.empty());
    uint64_t nodes = 0, inCheckNodes = 0, checkingMoves = 0, lostToPawns = 0;
    for (const PerftCase& entry : cases) {
        TreeWalk walk;
        walk.fen = entry.fen;
        ASSERT_TRUE(setUpBoard(&walk.board, entry.fen)) << entry.fen;
        int depth = 1;
        while (depth < static_cast<int>(entry.counts.size()) && entry.counts[depth - 1] <= 2000) depth++;
        walk.walk(depth, 2);
        nodes += walk.nodes;
        inCheckNodes += walk.inCheckNodes;
        checkingMoves += walk.checkingMoves;
        lostToPawns += walk.lostToPawns;
    }
    // The trees must reach the cases they are meant to test.
    EXPECT_GT(inCheckNodes, 1000u);
    EXPECT_GT(checkingMoves, 10000u);
    EXPECT_GT(lostToPawns, 1000u);
    std::printf("%llu nodes, %llu in check, %llu checking moves\n", static_cast<unsigned long long>(nodes),
                static_cast<unsigned long long>(inCheckNodes),
                static_cast<unsigned long long>(checkingMoves));
}

} // namespace
