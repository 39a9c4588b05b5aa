// Text forms for people reading the console or the log file: squares, long move texts, the
// board diagram, scores in pawns or mate distances, and durations.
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
