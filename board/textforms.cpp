// Text forms of squares, moves, boards, scores and durations for messages and the log file.
#include "board/textforms.h"

#include <cstdio>
#include <cstring>

#include "base/io.h"
#include "board/move.h"

// Converts board values to short texts in buffers that the caller supplies, and reads coordinate
// moves back. The printing functions format into a local buffer and pass it on, and move texts are
// built from two square texts. parseCoordinateMove checks nothing itself, so unverified input has
// to pass isCoordinateMoveText first.
void squareToText(int square, char* buffer) {
    // Bits 0-2 are the file and bits 3-5 the rank: square 28 has 4 and 3, giving e4.
    buffer[0] = static_cast<char>('a' + (square & 7));
    buffer[1] = static_cast<char>('1' + ((square >> 3) & 7));
    buffer[2] = '\0';
}

void moveToLongText(uint32_t move, char* buffer) {
    char from[3], to[3];
    squareToText(moveFrom(move), from);
    squareToText(moveTo(move), to);
    int promotion = movePromotion(move);
    // A promotion code without a letter falls back to the plain form.
    if (promotion == 0 || pieceLetters[promotion] == 0)
        snprintf(buffer, 8, "%s-%s", from, to);
    else
        snprintf(buffer, 8, "%s-%s=%c", from, to, pieceLetters[promotion]);
}

void boardToText(const BoardPosition* position, char* buffer) {
    char* out = buffer;
    for (int rank = 7; rank >= 0; rank--) {
        for (int file = 0; file < 8; file++) {
            int piece = position->board[rank * 8 + file];
            char letter = piece >= 0 && piece < 16 ? boardLetters[piece] : 0;
            *out++ = letter != 0 ? letter : '?';
        }
        *out++ = '\n';
    }
    // The diagram took 72 bytes, leaving 14: exactly the 13 characters of either side line and the
    // terminator.
    snprintf(out, static_cast<size_t>(boardTextSize - (out - buffer)), "%s",
             position->activeColor == white ? "White to move" : "Black to move");
}

void printBoard(const BoardPosition* position) {
    char text[boardTextSize];
    boardToText(position, text);
    logMessage("%s\n", text);
}

void printBoardAndHalt(const BoardPosition* position) {
    printBoard(position);
    haltProgram();
}

void scoreToText(int score, char* buffer) {
    // Scores count plies from 30000, halved to moves: 29995 gives #3, -29996 gives -#2.
    if (score > 29500)
        snprintf(buffer, 16, "#%d", (30001 - score) / 2);
    else if (score < -29500)
        snprintf(buffer, 16, "-#%d", (score + 30000) / 2);
    else
        snprintf(buffer, 16, "%.2f", score / 100.0);
}

void timeToText(long seconds, char* buffer) {
    if (seconds < 0) seconds = 0;
    // The remainders hold each field to two digits, so nine bytes suffice: 3661 gives 01:01:01.
    snprintf(buffer, 9, "%02ld:%02ld:%02ld", (seconds / 3600) % 60, (seconds / 60) % 60, seconds % 60);
}

void printMoveWithValue(uint32_t move) {
    char text[128];
    moveToLongText(move, text);
    // The 16-bit cast restores the sign: a field of 0xfff6 prints as -10.
    printMessage("%s (%d)\n", text, static_cast<int>(static_cast<int16_t>(moveValue(move) & 0xffff)));
}

int promotionPieceOfLetter(char letter) {
    switch (letter) {
    case 'q':
    case 'Q': return whiteQueen;
    case 'r':
    case 'R': return whiteRook;
    case 'b':
    case 'B': return whiteBishop;
    case 'n':
    case 'N': return whiteKnight;
    default: return 0;
    }
}

uint32_t parseCoordinateMove(const char* text) {
    // For e2e4, from is 4 + 8 * 1 = 12 and to is 4 + 8 * 3 = 28.
    int from = (text[0] - 'a') + 8 * (text[1] - '1');
    int to = (text[2] - 'a') + 8 * (text[3] - '1');
    return packMove(from, to, promotionPieceOfLetter(text[4]));
}

bool isCoordinateMoveText(const char* text) {
    auto isFile = [](char c) { return c >= 'a' && c <= 'h'; };
    auto isRank = [](char c) { return c >= '1' && c <= '8'; };
    // Evaluation stops at the first mismatch, so a shorter text is not read past its terminator.
    if (!isFile(text[0]) || !isRank(text[1]) || !isFile(text[2]) || !isRank(text[3])) return false;
    // Must precede strchr, which also finds the terminator and would let text[5] be read beyond
    // the end.
    if (text[4] == '\0') return true;
    return strchr("qrbnQRBN", text[4]) != nullptr && text[5] == '\0';
}
