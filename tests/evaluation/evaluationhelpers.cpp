// Set-up and position helpers shared by the evaluation tests.
#include "tests/evaluation/evaluationhelpers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "board/fen.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluationtables.h"
#include "tests/board/legalperft.h"

namespace {

PawnHashEntry testPawnTable[pawnHashEntries];
KingSafetyEntry testKingSafetyTable[kingSafetyEntries];

} // namespace

void prepareEvaluationTables() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    prepareBoardTables();
    initEvaluationTables();
}

BoardPosition positionFromFen(const std::string& fen) {
    prepareEvaluationTables();
    BoardPosition position{};
    // EXPECT_EQ, as gtest's fatal ASSERT macros do not compile in a function that returns a value.
    EXPECT_EQ(0, parseFen(fen.c_str(), &position)) << fen;
    derivePositionState(&position);
    return position;
}

BoardPosition colourFlipped(const BoardPosition& position) {
    BoardPosition flipped = position;
    // s ^ 56 mirrors the rank and keeps the file (a1 = 0 reads a8 = 56); piece ^ 1 swaps the
    // colour, and empty squares skip it because 0 ^ 1 would put a piece code on them.
    for (int s = 0; s < 64; s++) {
        int piece = position.board[s ^ 56];
        flipped.board[s] = piece == 0 ? 0 : piece ^ 1;
    }
    flipped.activeColor = 1 - position.activeColor;
    int rights = position.castlingRights;
    // The two low bits trade places with the next two: rights 3 become 12.
    flipped.castlingRights = static_cast<uint8_t>((rights & 3) << 2 | (rights >> 2 & 3));
    flipped.enPassantSquare = position.enPassantSquare == noSquare ? noSquare : position.enPassantSquare ^ 56;
    // The derived fields were copied from the unflipped position, so they are rebuilt from the new
    // board.
    derivePositionState(&flipped);
    return flipped;
}

// Both tables are shared: a call also empties them for holders of earlier results.
EvaluationCaches clearedEvaluationCaches() {
    std::memset(testPawnTable, 0, sizeof testPawnTable);
    std::memset(testKingSafetyTable, 0, sizeof testKingSafetyTable);
    return {testPawnTable, testKingSafetyTable};
}

int evaluateIntoState(const BoardPosition& position, EvaluationState* state) {
    *state = EvaluationState{};
    // Must follow the reset above, which would wipe the pointer.
    state->kingSafetyTable = clearedEvaluationCaches().kingSafetyTable;
    analyzePawnStructure(&position, state);
    evaluatePawnTerms(&position, state);
    return evaluatePositionalTerms(&position, state);
}
