// Text forms: squares, long move texts, the board diagram, scores in pawns or mate distances and
// durations for the console and the log file; coordinate move texts (e2e4, e7e8q) read as moves.
#pragma once

#include <cstdint>

#include "board/position.h"

constexpr int boardTextSize = 86; // eight lines of 8 + 1, the side line and the terminator

void squareToText(int square, char* buffer);                   // 3 bytes: "e4"
void moveToLongText(uint32_t move, char* buffer);              // at most 8 bytes: "e2-e4", "e7-e8=Q"
void boardToText(const BoardPosition* position, char* buffer); // boardTextSize bytes
// The board diagram and a line end through logMessage.
void printBoard(const BoardPosition* position);
// printBoard, then waits for the RETURN key.
void printBoardAndHalt(const BoardPosition* position);
void scoreToText(int score, char* buffer);   // "1.25", "#3", "-#2"; 16 bytes are enough
void timeToText(long seconds, char* buffer); // 9 bytes: "01:01:01"
// "e2-e4 (value)" with the move word's signed value field, through printMessage.
void printMoveWithValue(uint32_t move);
// The packed move of a coordinate text such as e2e4 or e7e8q (not validated).
// The white piece code a promotion letter names (q, r, b, n in either case), or 0 for none.
int promotionPieceOfLetter(char letter);
uint32_t parseCoordinateMove(const char* text);
// The text has the form of a coordinate move: [a-h][1-8][a-h][1-8] and an optional piece letter.
bool isCoordinateMoveText(const char* text);
