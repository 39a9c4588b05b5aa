// The UCI command loop and the options it announces and parses.
#pragma once

#include <cstddef>
#include <cstdio>

// Reads standard input line by line until "quit" or the end of input.
void uciCommandLoop();

// A command line is read whole up to this many characters (a game of 2000 plies is about
// 10 KB); a longer one is dropped whole, never handled in pieces.
constexpr size_t maximumLineLength = size_t{1} << 20;
// A heap buffer that grows with the longest line read, up to maximumLineLength + 1 bytes.
struct LineBuffer {
    char* text;
    size_t capacity;
};
// The next line of input, without its line end, as a terminated text in buffer (a NUL byte in
// the line ends the text early). 1 for a line (the last one may lack its line end), 0 for a
// line longer than maximumLineLength, read to its end and dropped (text empty), -1 at the end
// of input.
int readInputLine(FILE* input, LineBuffer* buffer);

// One "option name %s type spin default %d min %d max %d" line.
void printSpinOption(const char* name, int defaultValue, int min, int max);
// value * (100 + percent) / 100, truncated toward zero.
int adjustByPercent(int value, int percent);
// Leading integer of text clamped to [min, max]; 0 with min > 0 gives the default.
int parseClampedOption(const char* text, int min, int defaultValue, int max);
// A piece value within 10 % of its default; 0 or no number gives the default.
int parsePieceValueOption(const char* text, int defaultValue);
// The text between "name " and " value", and the rest of the line after "value" without its
// outer white space; both empty unless both words are present in that order. Each output holds
// 256 characters; false when the value was cut to fit.
bool splitOptionNameValue(const char* line, char* name, char* value);
// The first word of text (leading white space skipped), cut to fit capacity characters.
void copyNextWord(const char* text, char* word, size_t capacity = 256);
// Leading decimal integer with an optional sign; 0 when there is none.
int leadingInteger(const char* text);
