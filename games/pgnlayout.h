// How PGN text falls into games and lines: the tag lines and their tag pairs, the escape lines
// that are no text, the move text with its comments and variations, and the termination marker
// that ends a game. The game index, the reader and the writer all step this one scanner over the
// bytes, so they agree on where a game, its tags and its move text begin and end.
#pragma once

#include <cstdint>

// What a byte is, seen by the scanner.
enum PgnByteKind : int32_t {
    pgnBlank,      // blanks, line ends, a byte-order mark at a line's start
    pgnGameStart,  // the first byte of a game: the '[' of its first tag line, or its first move
                   // text when it has no tags
    pgnTagStart,   // the '[' of a tag line that continues the game's tags
    pgnTagLine,    // the rest of a tag line up to the ']' of its last tag pair
    pgnEscapeLine, // a line whose first character is '%': ignored
    pgnMoveText,   // the move text and its comments, and what follows a game's end before the next
};

// What the current line is so far.
enum PgnLineState : uint8_t {
    pgnLineOpen,         // nothing but blanks yet (or nothing since a game ended on the line)
    pgnLineTag,          // its first character other than blanks is '['
    pgnLineEscape,       // its first character is '%'
    pgnLineText,         // move text, outside comments
    pgnLineBraceComment, // inside a brace comment, which may span lines and holds no tag line
    pgnLineComment,      // inside a ';' comment, which ends with the line
};

// Where the text stands between and in games. A tag line starts a game unless the game holds
// nothing but tag lines and comments so far (empty lines between tag lines included); after a
// termination marker the next tag line or the next move text starts one.
enum PgnGameState : uint8_t {
    pgnBetweenGames, // at the start of the text, or after the marker that ended a game
    pgnInTags,       // in a game's tag lines, before its first move text
    pgnInMoveText,   // in a game's move text
};

// Where a tag line stands: '[', the name, the quoted value, the closing ']'.
enum PgnTagState : uint8_t {
    pgnTagBracket,             // after the '[' of a tag pair
    pgnTagName,                // in its name
    pgnTagAfterName,           // blanks after the name
    pgnTagValue,               // in the quoted value
    pgnTagEscape,              // after a backslash in the value: \" and \\ stand for " and \ .
    pgnTagQuote,               // after a quote: the value's end when ']' follows, blanks between
    pgnTagEscapedQuote,        // after \": a quote of the value, or the value's end after a
                               // backslash ("C:\") when ']' and then nothing else or the next
                               // tag pair follows on the line
    pgnTagEscapedQuoteBracket, // ... and that ']'
    pgnTagAfterPair,           // after a tag pair: blanks, the next pair, or move text
    pgnTagBroken,              // no tag pair: the line up to its next '[' is no text
};

// What the last byte did to a tag pair, as bits: the reader takes name and value from them.
enum PgnTagEvent : uint8_t {
    pgnTagPairEnds = 1,      // the pair read so far ends, its value before its last closing quote
    pgnTagPairOpens = 2,     // this byte is the '[' of a new pair
    pgnTagNameStarts = 4,    // this byte is the name's first
    pgnTagNameEnds = 8,      // this byte is the first after the name
    pgnTagValueOpens = 16,   // this byte is the quote that opens the value
    pgnTagClosingQuote = 32, // this byte is a quote that ends the value if the pair ends next
};

// The four termination markers, by PgnMarker; the text of the marker that ends a game.
enum PgnMarker : uint8_t { pgnNoMarker, pgnWhiteWins, pgnBlackWins, pgnDrawn, pgnUnfinished };
constexpr const char* pgnMarkerTexts[] = {"", "1-0", "0-1", "1/2-1/2", "*"};

// The markers that the move text may be spelling, as bits 1 << PgnMarker: all three that are
// tokens of their own after a blank or a mark, none inside another token (so that neither 10-0
// nor the move number 1. is taken for one). "*" is one wherever it stands.
constexpr uint8_t pgnSpelledMarkers = (1 << pgnWhiteWins) | (1 << pgnBlackWins) | (1 << pgnDrawn);

struct PgnLayoutScanner {
    uint32_t depth;         // variations open in the game's move text (saturates)
    uint8_t line;           // PgnLineState
    uint8_t game;           // PgnGameState
    uint8_t tag;            // PgnTagState while line is pgnLineTag
    uint8_t markers;        // markers the move text may be spelling (pgnSpelledMarkers bits)
    uint8_t markerBytes;    // bytes of them matched so far
    uint8_t endedBy;        // PgnMarker that ended the last game, or pgnNoMarker
    uint8_t events;         // PgnTagEvent bits of the last byte
    uint8_t atFirstColumn;  // nothing on the line yet, not even a blank
    uint8_t markBytes;      // bytes of a byte-order mark matched at the line's start
    uint8_t pendingReturns; // carriage returns not yet known as line ends (at most 2 matter)
};

// The UTF-8 byte-order mark: at the start of a line (files joined, each with its own) it is no text.
constexpr unsigned char pgnByteOrderMark[3] = {0xEF, 0xBB, 0xBF};

inline PgnLayoutScanner newPgnLayoutScanner() {
    return PgnLayoutScanner{
        0, pgnLineOpen, pgnBetweenGames, pgnTagBracket, pgnSpelledMarkers, 0, pgnNoMarker, 0, 1, 0, 0};
}

// A blank within a line; a NUL byte is one.
inline bool isPgnBlank(unsigned char byte) {
    return byte == ' ' || byte == '\t' || byte == '\0' || byte == '\f' || byte == '\v';
}

inline bool isPgnLineEnd(unsigned char byte) {
    return byte == '\n' || byte == '\r';
}

// The '}' that ends a brace comment whose text starts at text, or the terminator: brace comments
// do not nest.
inline const char* braceCommentEnd(const char* text) {
    while (*text != '\0' && *text != '}') text++;
    return text;
}

// The line end that ends a ';' comment whose text starts at text, or the terminator.
inline const char* lineCommentEnd(const char* text) {
    while (*text != '\0' && !isPgnLineEnd(static_cast<unsigned char>(*text))) text++;
    return text;
}

inline bool isPgnTagNameByte(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '_';
}

inline bool isPgnLetterOrDigit(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
}

// A marker may begin with the next byte.
inline void expectPgnMarker(PgnLayoutScanner* scanner) {
    scanner->markers = pgnSpelledMarkers;
    scanner->markerBytes = 0;
}

// Steps the markers the move text may be spelling over byte: the marker it completes, or
// pgnNoMarker.
inline uint8_t stepPgnMarker(PgnLayoutScanner* scanner, unsigned char byte) {
    if (byte == '*') {
        expectPgnMarker(scanner);
        return pgnUnfinished;
    }
    if (scanner->markers == 0) { // inside a token, the common case
        if (!isPgnLetterOrDigit(byte)) expectPgnMarker(scanner);
        return pgnNoMarker;
    }
    uint8_t kept = 0;
    for (int marker = pgnWhiteWins; marker <= pgnDrawn; marker++)
        if ((scanner->markers & (1 << marker)) != 0 &&
            static_cast<unsigned char>(pgnMarkerTexts[marker][scanner->markerBytes]) == byte)
            kept = static_cast<uint8_t>(kept | (1 << marker));
    scanner->markerBytes++;
    for (int marker = pgnWhiteWins; marker <= pgnDrawn; marker++) {
        if ((kept & (1 << marker)) == 0 || pgnMarkerTexts[marker][scanner->markerBytes] != '\0') continue;
        expectPgnMarker(scanner);
        return static_cast<uint8_t>(marker);
    }
    if (kept != 0) {
        scanner->markers = kept;
    } else if (isPgnLetterOrDigit(byte)) {
        scanner->markers = 0;
    } else {
        expectPgnMarker(scanner);
    }
    return pgnNoMarker;
}

inline void endPgnLine(PgnLayoutScanner* scanner) {
    // A value that ended in a backslash, closed by the last ']' of its line.
    if (scanner->line == pgnLineTag && scanner->tag == pgnTagEscapedQuoteBracket)
        scanner->events |= pgnTagPairEnds;
    if (scanner->line != pgnLineBraceComment) {
        scanner->line = pgnLineOpen;
        expectPgnMarker(scanner);
    }
    scanner->atFirstColumn = 1;
    scanner->markBytes = 0;
}

// The text ends: its last line ends with it.
inline void finishPgnText(PgnLayoutScanner* scanner) {
    scanner->events = 0;
    scanner->pendingReturns = 0;
    endPgnLine(scanner);
}

// A byte of move text outside comments, on a line that is move text.
inline PgnByteKind scanPgnMoveTextByte(PgnLayoutScanner* scanner, unsigned char byte) {
    if (isPgnBlank(byte)) {
        expectPgnMarker(scanner);
        return pgnBlank;
    }
    if (byte == '{') {
        scanner->line = pgnLineBraceComment;
        return pgnMoveText;
    }
    if (byte == ';') {
        scanner->line = pgnLineComment;
        return pgnMoveText;
    }
    PgnByteKind kind = pgnMoveText;
    if (scanner->game != pgnInMoveText) {
        // After a game's end only a move number, a move or a marker starts the next game; stray
        // parentheses and marks are left to the game before.
        if (scanner->game == pgnBetweenGames) {
            if (!isPgnLetterOrDigit(byte) && byte != '*') return pgnMoveText;
            kind = pgnGameStart;
            scanner->depth = 0;
            scanner->endedBy = pgnNoMarker;
            expectPgnMarker(scanner);
        }
        scanner->game = pgnInMoveText;
    }
    if (byte == '(') {
        if (scanner->depth < UINT32_MAX) scanner->depth++;
    } else if (byte == ')') {
        if (scanner->depth > 0) scanner->depth--;
    }
    const uint8_t completed = stepPgnMarker(scanner, byte);
    if (completed != pgnNoMarker && scanner->depth == 0) {
        // The game ends here; the rest of the line is as if the line began anew.
        scanner->game = pgnBetweenGames;
        scanner->endedBy = completed;
        scanner->line = pgnLineOpen;
        scanner->atFirstColumn = 0;
    }
    return kind;
}

// The tag line's next state, with the events of its byte.
inline PgnByteKind enterPgnTagState(PgnLayoutScanner* scanner, uint8_t state, uint8_t events) {
    scanner->tag = state;
    scanner->events |= events;
    return pgnTagLine;
}

// A byte of a tag line. A byte that does not fit where the pair stands after a quote is read again
// as a byte of the value (a quote not followed by ']' is part of the value).
inline PgnByteKind scanPgnTagByte(PgnLayoutScanner* scanner, unsigned char byte) {
    const bool blank = isPgnBlank(byte);
    if (byte == '[' && scanner->tag != pgnTagValue && scanner->tag != pgnTagEscape &&
        scanner->tag != pgnTagQuote && scanner->tag != pgnTagEscapedQuote) {
        // A new pair; after \"] it ends the value before it.
        const bool endsValue = scanner->tag == pgnTagEscapedQuoteBracket;
        return enterPgnTagState(scanner, pgnTagBracket,
                                endsValue ? pgnTagPairEnds | pgnTagPairOpens : pgnTagPairOpens);
    }
    for (;;) {
        switch (scanner->tag) {
        case pgnTagBracket:
        case pgnTagName:
        case pgnTagAfterName:
            if (isPgnTagNameByte(byte) && scanner->tag != pgnTagAfterName)
                return scanner->tag == pgnTagName ? pgnTagLine
                                                  : enterPgnTagState(scanner, pgnTagName, pgnTagNameStarts);
            if (byte == '"' && scanner->tag != pgnTagBracket)
                return enterPgnTagState(scanner, pgnTagValue,
                                        scanner->tag == pgnTagName ? pgnTagNameEnds | pgnTagValueOpens
                                                                   : pgnTagValueOpens);
            if (!blank) return enterPgnTagState(scanner, pgnTagBroken, 0);
            if (scanner->tag == pgnTagName) return enterPgnTagState(scanner, pgnTagAfterName, pgnTagNameEnds);
            return pgnTagLine;
        case pgnTagValue:
            if (byte == '\\') return enterPgnTagState(scanner, pgnTagEscape, 0);
            if (byte == '"') return enterPgnTagState(scanner, pgnTagQuote, pgnTagClosingQuote);
            return pgnTagLine;
        case pgnTagEscape:
            if (byte == '"') return enterPgnTagState(scanner, pgnTagEscapedQuote, pgnTagClosingQuote);
            return enterPgnTagState(scanner, pgnTagValue, 0);
        case pgnTagQuote:
            if (byte == ']') return enterPgnTagState(scanner, pgnTagAfterPair, pgnTagPairEnds);
            if (blank) return pgnTagLine;
            scanner->tag = pgnTagValue;
            continue;
        case pgnTagEscapedQuote:
        case pgnTagEscapedQuoteBracket:
            if (byte == ']' && scanner->tag == pgnTagEscapedQuote)
                return enterPgnTagState(scanner, pgnTagEscapedQuoteBracket, 0);
            if (blank) return pgnTagLine;
            scanner->tag = pgnTagValue;
            continue;
        case pgnTagAfterPair:
            if (blank) return pgnTagLine;
            // After the ']' of the line's last tag pair the rest of the line is move text.
            scanner->line = pgnLineText;
            expectPgnMarker(scanner);
            return scanPgnMoveTextByte(scanner, byte);
        default: return pgnTagLine; // pgnTagBroken: nothing up to the next '['
        }
    }
}

// The kind of the next byte. A line ends at a line feed, at a carriage return, or at a run of
// carriage returns before a line feed (files converted twice write "\r\r\n" for one line end),
// so each carriage return waits for the next byte to tell which.
inline PgnByteKind scanPgnByte(PgnLayoutScanner* scanner, unsigned char byte) {
    scanner->events = 0;
    // Most bytes change nothing: those inside a tag value, a comment or a move's token.
    if (byte > ' ' && scanner->pendingReturns == 0) {
        switch (scanner->line) {
        case pgnLineTag:
            if (scanner->tag == pgnTagValue && byte != '"' && byte != '\\') return pgnTagLine;
            break;
        case pgnLineBraceComment:
            if (byte != '}') return pgnMoveText;
            break;
        case pgnLineText:
            if (scanner->markers == 0 && scanner->game == pgnInMoveText && isPgnLetterOrDigit(byte))
                return pgnMoveText;
            break;
        default: break;
        }
    }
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
        if (byte == '}') {
            // Before a game's move text begins, a tag line may follow the comment on its line.
            scanner->line = scanner->game == pgnInMoveText ? pgnLineText : pgnLineOpen;
            scanner->atFirstColumn = 0;
            expectPgnMarker(scanner);
        }
        return pgnMoveText;
    case pgnLineComment: return pgnMoveText;
    case pgnLineEscape: return pgnEscapeLine;
    case pgnLineTag: return scanPgnTagByte(scanner, byte);
    case pgnLineText: return scanPgnMoveTextByte(scanner, byte);
    default: break;
    }
    // The line holds nothing but blanks so far.
    if (byte == pgnByteOrderMark[scanner->markBytes]) {
        scanner->markBytes = static_cast<uint8_t>((scanner->markBytes + 1) % 3);
        return pgnBlank;
    }
    scanner->line = pgnLineText;
    if (scanner->markBytes > 0) { // a broken mark is text like any other
        scanner->markBytes = 0;
        if (scanner->game == pgnInTags) scanner->game = pgnInMoveText;
        return scanPgnMoveTextByte(scanner, byte);
    }
    if (isPgnBlank(byte)) {
        scanner->line = pgnLineOpen;
        scanner->atFirstColumn = 0;
        return pgnBlank;
    }
    if (byte == '%' && scanner->atFirstColumn) {
        scanner->line = pgnLineEscape;
        return pgnEscapeLine;
    }
    if (byte == '[') {
        scanner->line = pgnLineTag;
        scanner->tag = pgnTagBracket;
        scanner->events |= pgnTagPairOpens;
        if (scanner->game == pgnInTags) return pgnTagStart;
        scanner->game = pgnInTags;
        scanner->depth = 0;
        scanner->endedBy = pgnNoMarker;
        return pgnGameStart;
    }
    return scanPgnMoveTextByte(scanner, byte);
}
