// String helpers shared by the UCI front end, the PGN code and the test modes, a growable
// heap text, and the wall and processor clocks of the search.
#pragma once

#include <cstdint>

// Growable zero-terminated heap text; the owner frees start.
struct StringBuffer {
    char* start;
    char* end;         // the terminator, where the next append goes
    uint32_t capacity; // size of the block, terminator included
};

// First occurrence of word in text that stands between white space or the text's ends.
const char* findWord(const char* text, const char* word);
char* findWord(char* text, const char* word);
// Removes leading and trailing white space in place.
void trimWhitespace(char* text);
// New heap text (free it): text up to its first character that occurs in delimiters.
char* copyUntilDelimiter(const char* text, const char* delimiters);
// Breaks lines in place at the last white space at or before width.
void wrapText(char* text, unsigned width);

StringBuffer* initStringBuffer(StringBuffer* buffer);
// Text of the characters first..last inclusive.
StringBuffer* initStringBufferFromRange(StringBuffer* buffer, const char* first, const char* last);
StringBuffer* appendToStringBuffer(StringBuffer* buffer, const char* text);
// Appends printf-formatted text; one piece is cut at 8191 characters.
StringBuffer* appendFormatted(StringBuffer* buffer, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

int64_t currentMilliseconds(); // wall clock
int64_t cpuMilliseconds();     // processor time of the process
