// Shared helpers of the move-generation tests.
#include "tests/board/movetesting.h"

#include <cstring>

#include "board/moveiterator.h"
#include "board/textforms.h"
#include "tests/board/legalperft.h"

// Builds a board from FEN, starts a move iterator on it and drains that iterator into plain
// vectors that tests can compare or print. setUpBoard prepares the tables itself and has to
// succeed before startIterator, which passes pointers into that board's context and history.
void prepareMoveTables() {
    prepareBoardTables();
    initHistoryPieceIndex();
    initMoveGenerationStages();
}

bool setUpBoard(MoveTestBoard* board, const std::string& fen) {
    prepareMoveTables();
    if (setRootFromFen(&board->context, fen.c_str()) != 0) return false;
    // Killers are emptied on every ply, not just ply 0, because tree tests start iterators from
    // deeper plies too.
    for (PlyRecord& ply : board->context.plies)
        for (int32_t& killer : ply.killers) killer = static_cast<int32_t>(noMove);
    std::memset(board->history, 0, sizeof board->history);
    return true;
}

void startIterator(MoveTestBoard* board, MoveIterator* iterator, uint32_t hashMove, bool inCheck) {
    initMoveIterator(iterator, &board->context.position, board->context.plies[0].killers, board->history,
                     hashMove, inCheck);
}

uint32_t moveFromText(const std::string& text) {
    return parseCoordinateMove(text.c_str());
}

std::string moveToText(uint32_t move) {
    // Room for a square such as "e4" and the terminator that the string conversion needs.
    char from[3], to[3];
    squareToText(moveFrom(move), from);
    squareToText(moveTo(move), to);
    std::string text = from;
    text += to;
    switch (movePromotion(move)) {
    case whiteQueen: text += 'q'; break;
    case whiteRook: text += 'r'; break;
    case whiteBishop: text += 'b'; break;
    case whiteKnight: text += 'n'; break;
    // An ordinary move adds no letter, so "e2e4" stays four characters.
    default: break;
    }
    return text;
}

std::vector<StagedMove> drainIterator(MoveIterator* iterator) {
    std::vector<StagedMove> moves;
    for (uint32_t move = nextMove(iterator); move != noMove; move = nextMove(iterator)) {
        // stageIndex is read after nextMove has returned, so it belongs to this move.
        moves.push_back({move, moveStages[iterator->stageIndex]});
        // Checked after the push, so at most 1001 entries come back and the test ends instead of
        // hanging.
        if (moves.size() > 1000) break; // a runaway iterator
    }
    return moves;
}

std::vector<uint32_t> moveWords(const std::vector<StagedMove>& moves) {
    std::vector<uint32_t> words;
    // The upper half holds the value, so equal moves with different values compare equal.
    for (const StagedMove& entry : moves) words.push_back(entry.move & 0xffff);
    return words;
}

std::vector<uint32_t> listedWords(const MoveIterator& iterator) {
    std::vector<uint32_t> words;
    for (int i = 0; i < iterator.moveCount; i++) words.push_back(iterator.moves[i] & 0xffff);
    return words;
}

std::string movesToText(const std::vector<uint32_t>& moves) {
    std::string text;
    for (uint32_t move : moves) {
        if (!text.empty()) text += ' ';
        text += moveToText(move);
    }
    return text;
}
