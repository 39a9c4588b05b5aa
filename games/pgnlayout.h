// How PGN text falls into lines: the tag lines that start games, the escape lines that are no
// text, and the move text with its comments. The game index and the reader both step this one
// scanner over the bytes, so they agree on where a game and its move text begin.
#pragma once

#include <cstdint>

// What a byte is, seen by the scanner.
enum PgnByteKind : int32_t {
    pgnBlank,      // blanks, line ends, NUL bytes, a byte-order mark at a line's start
    pgnGameStart,  // the '[' of a tag line that starts a game
    pgnTagStart,   // the '[' of a tag line that follows another one in the same game
    pgnTagLine,    // the rest of a tag line
    pgnEscapeLine, // a line whose first character is '%': ignored
    pgnMoveText,   // the move text and its comments
};

// What the current line is so far.
enum PgnLineState : uint8_t {
    pgnLineOpen,         // nothing but blanks yet
    pgnLineTag,          // its first character other than blanks is '['
    pgnLineEscape,       // its first character is '%'
    pgnLineText,         // move text, outside comments
    pgnLineBraceComment, // inside a brace comment, which may span lines and holds no tag line
    pgnLineComment,      // inside a ';' comment, which ends with the line
};

// What the last line that counts was: a tag line after another one continues its game's tags;
// after an empty line, after move text or at the start of the text a tag line starts a game.
enum PgnLastLine : uint8_t { pgnAfterEmptyLine, pgnAfterTagLine, pgnAfterText };

struct PgnLayoutScanner {
    uint8_t line;           // PgnLineState
    uint8_t last;           // PgnLastLine
    uint8_t atFirstColumn;  // nothing on the line yet, not even a blank
    uint8_t markBytes;      // bytes of a byte-order mark matched at the line's start
    uint8_t pendingReturns; // carriage returns not yet known as line ends (at most 2 matter)
};

// The UTF-8 byte-order mark: at the start of a line (files joined, each with its own) it is no text.
constexpr unsigned char pgnByteOrderMark[3] = {0xEF, 0xBB, 0xBF};

inline PgnLayoutScanner newPgnLayoutScanner() {
    return PgnLayoutScanner{pgnLineOpen, pgnAfterEmptyLine, 1, 0, 0};
}

inline bool isPgnBlank(unsigned char byte) {
    return byte == ' ' || byte == '\t' || byte == '\0' || byte == '\f' || byte == '\v';
}

inline void endPgnLine(PgnLayoutScanner* scanner) {
    switch (scanner->line) {
    case pgnLineOpen: scanner->last = pgnAfterEmptyLine; break;
    case pgnLineTag: scanner->last = pgnAfterTagLine; break;
    case pgnLineEscape: break; // as if the line were not there
    default: scanner->last = pgnAfterText; break;
    }
    if (scanner->line != pgnLineBraceComment) scanner->line = pgnLineOpen;
    scanner->atFirstColumn = 1;
    scanner->markBytes = 0;
}

// The kind of the next byte. A line ends at a line feed, at a carriage return, or at a run of
// carriage returns before a line feed (files converted twice write "\r\r\n" for one line end),
// so each carriage return waits for the next byte to tell which.
inline PgnByteKind scanPgnByte(PgnLayoutScanner* scanner, unsigned char byte) {
    if (byte == '\r') {
        if (scanner->pendingReturns < 2) scanner->pendingReturns++;
        return pgnBlank;
    }
    if (scanner->pendingReturns > 0) {
        const int lineEnds = byte == '\n' ? 0 : scanner->pendingReturns;
        scanner->pendingReturns = 0;
        for (int i = 0; i < lineEnds; i++) endPgnLine(scanner);
    }
    if (byte == '\n') {
        endPgnLine(scanner);
        return pgnBlank;
    }
    switch (scanner->line) {
    case pgnLineBraceComment:
        if (byte == '}') scanner->line = pgnLineText;
        return pgnMoveText;
    case pgnLineComment: return pgnMoveText;
    case pgnLineEscape: return pgnEscapeLine;
    case pgnLineTag: return pgnTagLine;
    case pgnLineText:
        if (byte == '{')
            scanner->line = pgnLineBraceComment;
        else if (byte == ';')
            scanner->line = pgnLineComment;
        return isPgnBlank(byte) ? pgnBlank : pgnMoveText;
    default: break;
    }
    // The line holds nothing but blanks so far.
    if (byte == pgnByteOrderMark[scanner->markBytes]) {
        scanner->markBytes = static_cast<uint8_t>((scanner->markBytes + 1) % 3);
        return pgnBlank;
    }
    if (scanner->markBytes > 0) { // a broken mark is text like any other
        scanner->markBytes = 0;
        scanner->line = pgnLineText;
        return pgnMoveText;
    }
    if (isPgnBlank(byte)) {
        scanner->atFirstColumn = 0;
        return pgnBlank;
    }
    if (byte == '%' && scanner->atFirstColumn) {
        scanner->line = pgnLineEscape;
        return pgnEscapeLine;
    }
    if (byte == '[') {
        scanner->line = pgnLineTag;
        return scanner->last == pgnAfterTagLine ? pgnTagStart : pgnGameStart;
    }
    scanner->line = byte == '{' ? pgnLineBraceComment : byte == ';' ? pgnLineComment : pgnLineText;
    return pgnMoveText;
}
