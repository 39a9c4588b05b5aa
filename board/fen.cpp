// FEN reading and writing. The reader works on a local copy and writes the target only when the
// whole text and the placement it describes are sound.
#include "board/fen.h"

#include <cstdio>

const char* const startPositionFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

char fenLetters[16];
int8_t fenPieceCodes[256];

namespace {

bool fenLettersBuilt = false;

// A half-move clock beyond this is refused and a move number stops growing, so neither overflows.
constexpr int32_t largestClock = 99999999;

const char* skipBlanks(const char* text) {
    while (*text == ' ') text++;
    return text;
}

bool isFieldEnd(char c) {
    return c == ' ' || c == '\0';
}

// Reads the placement field; 0 when it is eight ranks of exactly eight squares of known letters.
int parsePlacement(const char*& text, int32_t board[64]) {
    for (int square = 0; square < 64; square++) board[square] = 0;
    int rank = 7, file = 0;
    for (; !isFieldEnd(*text); text++) {
        char c = *text;
        if (c == '/') {
            if (file != 8 || rank == 0) return -1;
            rank--;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8) return -1;
        } else {
            int piece = fenPieceCodes[static_cast<unsigned char>(c)];
            if (piece == 0 || file >= 8) return -1;
            board[rank * 8 + file] = piece;
            file++;
        }
    }
    return rank == 0 && file == 8 ? 0 : -1;
}

// A decimal field of digits only; -1 when it is empty, too large or not followed by a field end.
int parseNumber(const char*& text, int32_t* value) {
    if (*text < '0' || *text > '9') return -1;
    int64_t number = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        number = number * 10 + (*text - '0');
        if (number > largestClock) return -1;
    }
    if (!isFieldEnd(*text)) return -1;
    *value = static_cast<int32_t>(number);
    return 0;
}

// One king per colour, at most 16 men per colour, no pawn on the first or last rank.
bool isSoundPlacement(const int32_t board[64]) {
    int kings[2] = {0, 0}, men[2] = {0, 0};
    for (int square = 0; square < 64; square++) {
        int piece = board[square];
        if (piece == 0) continue;
        men[piece & 1]++;
        if ((piece & ~1) == whiteKing) kings[piece & 1]++;
        if ((piece & ~1) == whitePawn && (square < 8 || square >= 56)) return false;
    }
    return kings[0] == 1 && kings[1] == 1 && men[0] <= 16 && men[1] <= 16;
}

} // namespace

void initFenLetters() {
    if (fenLettersBuilt) return;
    fenLettersBuilt = true;
    static const char letters[] = "KkRrNnBbPpQq";
    for (int code = 0; code < 16; code++) fenLetters[code] = 0;
    for (int8_t& code : fenPieceCodes) code = 0;
    for (int code = 4; code < 16; code++) {
        fenLetters[code] = letters[code - 4];
        fenPieceCodes[static_cast<unsigned char>(letters[code - 4])] = static_cast<int8_t>(code);
    }
}

int parseFen(const char* text, BoardPosition* out) {
    initFenLetters();
    if (text == nullptr) return -1;
    BoardPosition parsed = {};
    text = skipBlanks(text);
    if (parsePlacement(text, parsed.board) != 0) return -1;

    text = skipBlanks(text);
    if ((*text != 'w' && *text != 'b') || !isFieldEnd(text[1])) return -1;
    parsed.activeColor = *text == 'w' ? white : black;
    text++;

    text = skipBlanks(text);
    int rights = 0;
    if (*text == '-') {
        text++;
    } else {
        if (isFieldEnd(*text)) return -1;
        for (; !isFieldEnd(*text); text++) {
            int bit = *text == 'K'   ? whiteShortCastling
                      : *text == 'Q' ? whiteLongCastling
                      : *text == 'k' ? blackShortCastling
                      : *text == 'q' ? blackLongCastling
                                     : 0;
            if (bit == 0 || (rights & bit)) return -1; // unknown or repeated letter
            rights |= bit;
        }
    }
    if (!isFieldEnd(*text)) return -1;
    parsed.castlingRights = static_cast<uint8_t>(rights);

    text = skipBlanks(text);
    if (*text == '-') {
        parsed.enPassantSquare = noSquare;
        text++;
    } else if (*text >= 'a' && *text <= 'h' && (text[1] == '3' || text[1] == '6')) {
        parsed.enPassantSquare = (text[1] == '3' ? 16 : 40) + (*text - 'a');
        text += 2;
    } else {
        return -1;
    }
    if (!isFieldEnd(*text)) return -1;

    text = skipBlanks(text);
    if (*text == '\0') {
        parsed.halfMoveClock = 0; // the EPD form: no clocks
        parsed.moveNumber = 1;
    } else {
        if (parseNumber(text, &parsed.halfMoveClock) != 0 || *text == '\0') return -1;
        // The move number: the value of the digits that follow, 0 when there are none.
        text = skipBlanks(text);
        parsed.moveNumber = 0;
        for (; *text >= '0' && *text <= '9'; text++)
            if (parsed.moveNumber <= largestClock) parsed.moveNumber = parsed.moveNumber * 10 + (*text - '0');
    }

    if (!isSoundPlacement(parsed.board)) return -1;
    const int passed = parsed.enPassantSquare; // as written; the derivation may drop it
    derivePositionState(&parsed);
    if (!isLastMoveLegal(&parsed)) return -1; // the side not to move stands in check

    for (int square = 0; square < 64; square++) out->board[square] = parsed.board[square];
    out->activeColor = parsed.activeColor;
    out->castlingRights = static_cast<uint8_t>(rights);
    out->enPassantSquare = passed;
    out->halfMoveClock = parsed.halfMoveClock;
    out->moveNumber = parsed.moveNumber;
    return 0;
}

void positionToFen(const BoardPosition* position, char* buffer) {
    initFenLetters();
    char* out = buffer;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int piece = position->board[rank * 8 + file];
            if (piece == 0) {
                empty++;
                continue;
            }
            if (empty > 0) *out++ = static_cast<char>('0' + empty);
            empty = 0;
            *out++ = piece >= 4 && piece < 16 ? fenLetters[piece] : '?';
        }
        if (empty > 0) *out++ = static_cast<char>('0' + empty);
        if (rank > 0) *out++ = '/';
    }
    *out++ = ' ';
    *out++ = position->activeColor == white ? 'w' : 'b';
    *out++ = ' ';
    int rights = position->castlingRights;
    if (rights == 0) *out++ = '-';
    if (rights & whiteShortCastling) *out++ = 'K';
    if (rights & whiteLongCastling) *out++ = 'Q';
    if (rights & blackShortCastling) *out++ = 'k';
    if (rights & blackLongCastling) *out++ = 'q';
    *out++ = ' ';
    int passed = position->enPassantSquare;
    if (passed >= 0 && passed < 64) {
        *out++ = static_cast<char>('a' + (passed & 7));
        *out++ = static_cast<char>('1' + (passed >> 3));
    } else {
        *out++ = '-';
    }
    snprintf(out, static_cast<size_t>(fenTextSize - (out - buffer)), " %i %i", position->halfMoveClock,
             position->moveNumber);
}
