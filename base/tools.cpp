// String helpers over caller-owned memory, the growable string buffer and the two clocks.
#include "base/tools.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Searches, trims and wraps zero-terminated text in the caller's memory, builds new text in malloc
// blocks, and reads two system clocks in milliseconds. A StringBuffer has to pass through one of
// the two init functions before its first append. Formatted appends end in the plain append, the
// one place where the block grows and its start may move.
static bool isBlank(char c) {
    return isspace(static_cast<unsigned char>(c)) != 0;
}

const char* findWord(const char* text, const char* word) {
    size_t length = strlen(word);
    // strstr finds an empty word everywhere, even at the terminator, from where found + 1 would
    // step past the end of the text.
    if (length == 0) return nullptr;
    // Resuming one character after a rejected hit keeps overlapping candidates: "go" in "gogo go"
    // fails at 0 and 2 and matches at 5.
    for (const char* found = strstr(text, word); found != nullptr; found = strstr(found + 1, word)) {
        bool startsWord = found == text || isBlank(found[-1]);
        bool endsWord = found[length] == '\0' || isBlank(found[length]);
        if (startsWord && endsWord) return found;
    }
    return nullptr;
}

char* findWord(char* text, const char* word) {
    return const_cast<char*>(findWord(static_cast<const char*>(text), word));
}

void trimWhitespace(char* text) {
    if (text[0] == '\0') return;
    size_t lead = 0;
    while (text[lead] != '\0' && isBlank(text[lead])) lead++;
    size_t length = strlen(text + lead);
    memmove(text, text + lead, length + 1);
    while (length > 0 && isBlank(text[length - 1])) text[--length] = '\0';
}

char* copyUntilDelimiter(const char* text, const char* delimiters) {
    size_t count = strcspn(text, delimiters);
    char* copy = static_cast<char*>(malloc(count + 1));
    memcpy(copy, text, count);
    copy[count] = '\0';
    return copy;
}

void wrapText(char* text, unsigned width) {
    // Breaking a line only turns a blank into a line end, so the end found once stays the end:
    // a long move text is wrapped in one pass.
    const char* end = text + strlen(text);
    char* line = text;
    while (static_cast<size_t>(end - line) > width) {
        char* at = line + width;
        while (at > line && !isBlank(*at)) at--;
        // With no blank within width, the word stays whole and the break moves to the first blank
        // after it: width 5 turns "abcdefgh ij" into lines of 8 and 2 characters.
        if (!isBlank(*at)) {
            at = line;
            while (*at != '\0' && !isBlank(*at)) at++;
            if (*at == '\0') return;
        }
        *at = '\n';
        line = at + 1;
    }
}

StringBuffer* initStringBuffer(StringBuffer* buffer) {
    buffer->start = static_cast<char*>(malloc(256));
    buffer->start[0] = '\0';
    buffer->end = buffer->start;
    buffer->capacity = 256;
    return buffer;
}

StringBuffer* initStringBufferFromRange(StringBuffer* buffer, const char* first, const char* last) {
    size_t size = static_cast<size_t>(last - first) + 2;
    buffer->start = static_cast<char*>(malloc(size));
    memcpy(buffer->start, first, size - 1);
    buffer->start[size - 1] = '\0';
    buffer->end = buffer->start + size - 1;
    buffer->capacity = static_cast<uint32_t>(size);
    return buffer;
}

StringBuffer* appendToStringBuffer(StringBuffer* buffer, const char* text) {
    // Kept as an offset because realloc may move the block and leave end stale. With 200
    // characters used and 100 added, needed is 301 and a 256-byte block grows to 602.
    size_t used = static_cast<size_t>(buffer->end - buffer->start);
    size_t length = strlen(text);
    size_t needed = used + length + 1;
    if (needed > buffer->capacity) {
        buffer->capacity = static_cast<uint32_t>(2 * needed);
        buffer->start = static_cast<char*>(realloc(buffer->start, buffer->capacity));
        buffer->end = buffer->start + used;
    }
    memcpy(buffer->end, text, length + 1);
    buffer->end += length;
    return buffer;
}

StringBuffer* appendFormatted(StringBuffer* buffer, const char* format, ...) {
    char piece[8192];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(piece, sizeof piece, format, arguments);
    va_end(arguments);
    return appendToStringBuffer(buffer, piece);
}

// Both clocks use clock_gettime, which counts in 64 bits on both processors (a 32-bit
// clock_t would wrap after 36 minutes of processor time).
static int64_t readClockMilliseconds(clockid_t clock) {
    timespec now{};
    for (int attempt = 0; attempt < 100; attempt++) {
        if (clock_gettime(clock, &now) == 0 && now.tv_sec >= 0) break;
        // Clears a failed reading, so that 100 failures in a row return 0.
        now = timespec{};
    }
    return static_cast<int64_t>(now.tv_sec) * 1000 + static_cast<int64_t>(now.tv_nsec) / 1000000;
}

int64_t currentMilliseconds() {
    return readClockMilliseconds(CLOCK_REALTIME);
}

// Sums the time of all threads in the process, so it can advance faster than the wall clock.
int64_t cpuMilliseconds() {
    return readClockMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
}
