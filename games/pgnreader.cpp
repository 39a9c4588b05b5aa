// Reading PGN games: the tag pairs of the tag lines, then the move text character by character,
// SAN tokens turned into move words in the position where they are played, variations read with
// their own context, comments and glyphs attached to the move before them.
#include "games/pgnreader.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/io.h"
#include "base/tools.h"
#include "board/context.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/textforms.h"
#include "games/pgnlayout.h"

const char* const pgnTagNames[gameTagCount] = {
    "Event",      "Site",       "Date",     "Round",    "White", "Black", "Result",      "SetUp",      "FEN",
    "WhiteTitle", "BlackTitle", "WhiteElo", "BlackElo", "ECO",   "NIC",   "TimeControl", "Termination"};

namespace {

bool isWhiteSpace(char c) {
    return isPgnBlank(static_cast<unsigned char>(c)) || isPgnLineEnd(static_cast<unsigned char>(c));
}

// Characters that end a move token besides white space and the end of the text: the check,
// mate and annotation marks, and the comments, variation and glyph that may follow a move with
// no blank between.
bool endsToken(char c) {
    return isWhiteSpace(c) || c == '+' || c == '#' || c == '!' || c == '?' || c == ')' || c == '{' ||
           c == '(' || c == '$' || c == ';';
}

// Where the skip after a move stops: what begins the next item.
bool endsMoveSkip(char c) {
    return isWhiteSpace(c) || c == ')' || c == '{' || c == '(' || c == '$' || c == ';';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Moves *index from the first byte of a comment's text to its end: the '}' of a brace comment,
// the line end of a ';' comment, or the terminator.
void skipComment(const char* text, int64_t* index, char opening) {
    const char* end = opening == '{' ? braceCommentEnd(text + *index) : lineCommentEnd(text + *index);
    *index = end - text;
}

// The square of a file letter and a rank digit, or -1 when the two characters are not one.
int squareOfText(char file, char rank) {
    if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return -1;
    return (file - 'a') + 8 * (rank - '1');
}

void copyToken(const char* text, char* token) {
    int length = 0;
    while (length < sanTokenLength && !endsToken(text[length])) {
        token[length] = text[length];
        length++;
    }
    token[length] = '\0';
}

// Moves *index past the variation whose '(' was just read, nested ones, comments and line
// comments included; at the end of the text it stops on the terminator.
void skipVariation(const char* text, int64_t* index) {
    int64_t depth = 1;
    while (text[*index] != '\0') {
        char c = text[(*index)++];
        if (c == '(') {
            depth++;
        } else if (c == ')') {
            if (--depth == 0) return;
        } else if (c == '{' || c == ';') {
            skipComment(text, index, c);
        }
    }
}

// An unreadable token is shown as it was read; a readable one as the move it was taken for.
[[noreturn]] void stopOnIllegalMove(const char* token, uint32_t move, const BoardPosition* position) {
    printMessage("### Illegal move: %s\n", token);
    if (move == noMove) {
        char copy[sanTokenLength + 1];
        copyToken(token, copy);
        printMessage("%s\n", copy);
    } else {
        printMoveWithValue(move);
    }
    printBoardAndHalt(position);
    exit(-1);
}

// The line's current node with the ends of what is appended to it: its glyph text's length and
// block size, and the last of its alternatives. Each glyph and each variation is then added in
// constant time, however many follow one move.
struct CurrentNode {
    MoveNode* node;
    size_t glyphLength;
    size_t glyphCapacity;
    MoveNode* lastAlternative;
};

void makeCurrent(CurrentNode* current, MoveNode* node) {
    *current = CurrentNode{node, 0, 0, nullptr};
}

// Adds a glyph text to the node: the first one as it is, later ones after a blank.
void addGlyph(CurrentNode* current, const char* glyph, size_t length) {
    MoveNode* node = current->node;
    const size_t separator = current->glyphLength > 0 ? 1 : 0;
    const size_t needed = current->glyphLength + separator + length + 1;
    if (needed > current->glyphCapacity) {
        char* grown = static_cast<char*>(realloc(node->nag, 2 * needed));
        if (grown == nullptr) return;
        node->nag = grown;
        current->glyphCapacity = 2 * needed;
    }
    if (separator) node->nag[current->glyphLength++] = ' ';
    memcpy(node->nag + current->glyphLength, glyph, length);
    current->glyphLength += length;
    node->nag[current->glyphLength] = '\0';
}

// Adds a variation as the last alternative of the current node, and finds the new last one
// (the variation may bring alternatives of its own first move).
void addVariation(CurrentNode* current, MoveNode* variation) {
    appendVariation(current->lastAlternative != nullptr ? current->lastAlternative : current->node,
                    variation);
    while (variation->nextVariation != nullptr) variation = variation->nextVariation;
    current->lastAlternative = variation;
}

enum CastlingSide { noCastling, shortCastling, longCastling };

// Castling as a token spells it: O-O and O-O-O, or with zeros as people write it, 0-0 and 0-0-0.
CastlingSide castlingOfToken(const char* token) {
    const char letter = token[0];
    if (letter != 'O' && letter != '0') return noCastling;
    if (token[1] != '-' || token[2] != letter) return noCastling;
    if (token[3] == '\0') return shortCastling;
    return token[3] == '-' && token[4] == letter && token[5] == '\0' ? longCastling : noCastling;
}

// Castling written with zeros at text[at], copied into token: a token of its own, so that
// neither 0-1 nor the end of 10-0 or 1-0-0 is taken for it.
bool isZeroCastling(const char* text, int64_t at, char* token) {
    if (at > 0) {
        const char before = text[at - 1];
        if (isalnum(static_cast<unsigned char>(before)) || before == '-' || before == '/') return false;
    }
    copyToken(text + at, token);
    return castlingOfToken(token) != noCastling;
}

// 0-0 written as a result (a double forfeit): castling short is not legal, and nothing but
// blanks and comments follows the token up to the end of the game's moves.
bool isZeroResult(const char* text, int64_t at, const char* token, BoardPosition* position) {
    if (castlingOfToken(token) != shortCastling || isLegalMove(position, parseCastling(position, token)))
        return false;
    int64_t index = at + static_cast<int64_t>(strlen(token));
    while (text[index] != '\0') {
        const char c = text[index++];
        if (c == '{' || c == ';') {
            skipComment(text, &index, c);
            if (c == '{' && text[index] == '}') index++;
        } else if (!isWhiteSpace(c)) {
            return false;
        }
    }
    return true;
}

// The move of the token that begins at text[*index - 1], appended to the line as its current
// node and played on the line's context; an illegal or unreadable one stops the program.
void readMove(const char* text, int64_t* index, SearchContext* context, CurrentNode* current,
              MoveNode** first) {
    const char* token = text + *index - 1;
    BoardPosition* position = &context->position;
    uint32_t move = parseSanMove(token, position);
    if (!isLegalMove(position, move)) stopOnIllegalMove(token, move, position);
    makeCurrent(current, appendMoveNode(first, current->node, position, move));
    playMove(context, move);
    // Re-rooted after every move, so that a line of any length keeps its ply records.
    BoardPosition after = context->position;
    if (after.activeColor == white) after.moveNumber++;
    setRootPosition(context, &after);
    while (!endsMoveSkip(text[*index])) (*index)++;
}

// One line of play from *index on: the main line at depth 0, a variation one deeper than the
// line it branches from. Each level keeps its search context on the heap, so the depth bound
// alone limits the stack.
MoveNode* readLine(const char* text, int64_t* index, const BoardPosition* start, int depth) {
    SearchContext* context = static_cast<SearchContext*>(malloc(sizeof(SearchContext)));
    if (context == nullptr) {
        skipVariation(text, index);
        return nullptr;
    }
    setRootPosition(context, start);
    initSearchContext(context);
    MoveNode* first = nullptr;
    CurrentNode current;
    makeCurrent(&current, nullptr);
    for (;;) {
        const char c = text[*index];
        if (c == '\0') break; // the terminator is never passed, so no level reads beyond it
        (*index)++;
        if (c == ')') {
            if (depth > 0) break;
            continue; // no variation is open: a stray parenthesis
        }
        switch (c) {
        case '{': {
            char* comment = copyUntilDelimiter(text + *index, "}");
            skipComment(text, index, c);
            if (current.node != nullptr) {
                free(current.node->comment);
                current.node->comment = comment;
            } else {
                free(comment);
            }
            break;
        }
        case ';': skipComment(text, index, c); break;
        case '(':
            if (current.node == nullptr) break;
            if (depth >= maximumVariationDepth) {
                skipVariation(text, index);
            } else {
                MoveNode* variation = readLine(text, index, &current.node->position, depth + 1);
                if (variation != nullptr) addVariation(&current, variation);
            }
            break;
        case '$': {
            // A glyph is the '$' and its digits; a '$' without digits is none.
            const char* glyph = text + *index - 1;
            size_t length = 1;
            while (isDigit(glyph[length])) length++;
            if (length == 1) break;
            if (current.node != nullptr) addGlyph(&current, glyph, length);
            *index += static_cast<int64_t>(length) - 1;
            break;
        }
        case '0': {
            char token[sanTokenLength + 1];
            if (!isZeroCastling(text, *index - 1, token)) break;
            if (depth == 0 && isZeroResult(text, *index - 1, token, &context->position)) {
                *index = static_cast<int64_t>(strlen(text)); // the game's moves end before it
                break;
            }
            readMove(text, index, context, &current, &first);
            break;
        }
        case 'K':
        case 'Q':
        case 'R':
        case 'B':
        case 'N':
        case 'O':
        case 'a':
        case 'b':
        case 'c':
        case 'd':
        case 'e':
        case 'f':
        case 'g':
        case 'h':
            // The mark after an en-passant capture is no move.
            if (strncmp(text + *index - 1, "e.p.", 4) == 0) {
                *index += 3;
                break;
            }
            readMove(text, index, context, &current, &first);
            break;
        default: // move numbers, results, blanks and stray marks
            break;
        }
    }
    free(context);
    return first;
}

} // namespace

namespace {

// One tag pair of a tag line: the name and the value as written, escapes and all.
struct TagPair {
    const char* name;
    size_t nameLength;
    const char* value;
    size_t valueLength;
};

bool isTagNamed(const TagPair* pair, const char* name) {
    return strlen(name) == pair->nameLength && memcmp(pair->name, name, pair->nameLength) == 0;
}

// The value into the gameTagSize-byte slot: \" and \\ stand for a quote and a backslash, and a
// longer value is cut at 255 bytes before the UTF-8 character that would not fit whole.
void copyTagValue(const TagPair* pair, char* slot) {
    size_t length = 0;
    bool cut = false;
    for (size_t i = 0; i < pair->valueLength; i++) {
        char character = pair->value[i];
        if (character == '\\' && i + 1 < pair->valueLength &&
            (pair->value[i + 1] == '"' || pair->value[i + 1] == '\\'))
            character = pair->value[++i];
        if (length == gameTagSize - 1) {
            cut = true;
            break;
        }
        slot[length++] = character;
    }
    if (cut) {
        // Back to the lead byte of the last character; drop the character when it is short.
        size_t lead = length;
        while (lead > 0 && length - lead < 3 && (static_cast<unsigned char>(slot[lead - 1]) & 0xC0) == 0x80)
            lead--;
        if (lead > 0 && (static_cast<unsigned char>(slot[lead - 1]) & 0xC0) == 0xC0) {
            const unsigned char first = static_cast<unsigned char>(slot[lead - 1]);
            const size_t needed = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
            if (length - (lead - 1) < needed) length = lead - 1;
        }
    }
    slot[length] = '\0';
}

// What the scanner has shown of the tag pair being read.
struct TagPairReading {
    const char* name;
    size_t nameLength;
    const char* value;        // the value's first byte, or null before its opening quote
    const char* closingQuote; // the last quote that may end it, or null
};

using TakeTagPair = void (*)(const TagPair* pair, void* sink);

// Follows the scanner's tag events for the byte at: a pair that ends is handed to take.
void followTagEvents(int events, const char* at, TagPairReading* reading, TakeTagPair take, void* sink) {
    if ((events & pgnTagPairEnds) != 0 && reading->nameLength > 0 && reading->value != nullptr &&
        reading->closingQuote != nullptr && reading->closingQuote >= reading->value) {
        const TagPair pair = {reading->name, reading->nameLength, reading->value,
                              static_cast<size_t>(reading->closingQuote - reading->value)};
        take(&pair, sink);
    }
    if ((events & pgnTagPairOpens) != 0) *reading = TagPairReading{nullptr, 0, nullptr, nullptr};
    if ((events & pgnTagNameStarts) != 0) reading->name = at;
    if ((events & pgnTagNameEnds) != 0) reading->nameLength = static_cast<size_t>(at - reading->name);
    if ((events & pgnTagValueOpens) != 0) reading->value = at + 1;
    if ((events & pgnTagClosingQuote) != 0) reading->closingQuote = at;
}

// One pass of the layout scanner over the first game of the text: each tag pair of its tag lines
// goes to take, and when moves is not null its move text, without escape lines, is copied there
// (strlen(text) + 1 bytes; blanks outside comments become spaces). Answers whether the game has
// move text. The game ends where the next one starts.
bool walkGame(const char* text, TakeTagPair take, void* sink, char* moves) {
    PgnLayoutScanner scanner = newPgnLayoutScanner();
    TagPairReading reading = {nullptr, 0, nullptr, nullptr};
    bool started = false;
    bool hasMoveText = false;
    size_t length = 0;
    const char* c = text;
    for (; *c != '\0'; c++) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        const PgnByteKind kind = scanPgnByte(&scanner, byte);
        if (kind == pgnGameStart) {
            if (started) break;
            started = true;
        }
        if (!started) continue;
        if (scanner.events != 0) followTagEvents(scanner.events, c, &reading, take, sink);
        const bool isMoveText = kind == pgnMoveText || (kind == pgnGameStart && byte != '[');
        hasMoveText = hasMoveText || isMoveText;
        if (moves == nullptr) continue;
        if (isMoveText)
            moves[length++] = *c;
        else if (kind == pgnBlank)
            moves[length++] = isPgnLineEnd(byte) ? *c : ' ';
    }
    if (started && *c == '\0') {
        finishPgnText(&scanner);
        if (scanner.events != 0) followTagEvents(scanner.events, c, &reading, take, sink);
    }
    if (moves != nullptr) moves[length] = '\0';
    return hasMoveText;
}

struct NamedTag {
    const char* name;
    char* slot;
    bool found;
};

void takeNamedTag(const TagPair* pair, void* sink) {
    NamedTag* tag = static_cast<NamedTag*>(sink);
    if (tag->found || !isTagNamed(pair, tag->name)) return;
    copyTagValue(pair, tag->slot);
    tag->found = true;
}

struct GameTags {
    GameRecord* game;
    bool found[gameTagCount]; // the first pair of a name counts
};

void takeGameTag(const TagPair* pair, void* sink) {
    GameTags* tags = static_cast<GameTags*>(sink);
    for (int tag = 0; tag < gameTagCount; tag++) {
        if (tags->found[tag] || !isTagNamed(pair, pgnTagNames[tag])) continue;
        copyTagValue(pair, tags->game->tags[tag]);
        tags->found[tag] = true;
    }
}

} // namespace

void readTagValue(const char* gameText, const char* name, char* slot) {
    slot[0] = '\0';
    NamedTag tag = {name, slot, false};
    walkGame(gameText, takeNamedTag, &tag, nullptr);
}

void parsePgnGame(const char* gameText, GameRecord* game) {
    GameTags tags = {game, {}};
    for (int tag = 0; tag < gameTagCount; tag++) game->tags[tag][0] = '\0';
    game->moveText = nullptr;
    game->firstMove = nullptr;
    game->lastMove = nullptr;
    game->fenRejected = 0;
    char* moveText = static_cast<char*>(malloc(strlen(gameText) + 1));
    if (moveText == nullptr) return;
    if (walkGame(gameText, takeGameTag, &tags, moveText)) {
        trimWhitespace(moveText);
        game->moveText = moveText;
    } else {
        free(moveText);
    }

    SearchContext* context = static_cast<SearchContext*>(malloc(sizeof(SearchContext)));
    if (context == nullptr) return;
    if (setRootFromGame(context, game) != 0) {
        // The moves belong to a position the board cannot hold: none is read against another.
        game->fenRejected = 1;
        logMessage("### Illegal FEN, the moves of the game are not read: %s\n", game->tags[tagFen]);
    } else if (game->moveText != nullptr) {
        game->firstMove = parseGameMoves(game->moveText, &context->position);
        MoveNode* last = game->firstMove;
        while (last != nullptr && last->next != nullptr) last = last->next;
        game->lastMove = last;
    }
    free(context);
}

MoveNode* parseGameMoves(char* moveText, const BoardPosition* start) {
    int64_t index = 0;
    return parseMoveText(moveText, &index, start);
}

MoveNode* parseMoveText(const char* text, int64_t* position, const BoardPosition* start) {
    return readLine(text, position, start, 0);
}

void appendVariation(MoveNode* node, MoveNode* variation) {
    while (node->nextVariation != nullptr) node = node->nextVariation;
    node->nextVariation = variation;
    variation->previous = node->previous;
}

uint32_t parseSanMove(const char* token, BoardPosition* position) {
    char copy[sanTokenLength + 1];
    copyToken(token, copy);
    switch (copy[0]) {
    case 'B': return parsePieceMove(position, copy, whiteBishop);
    case 'K': return parsePieceMove(position, copy, whiteKing);
    case 'N': return parsePieceMove(position, copy, whiteKnight);
    case 'Q': return parsePieceMove(position, copy, whiteQueen);
    case 'R': return parsePieceMove(position, copy, whiteRook);
    case 'O':
    case '0': return parseCastling(position, copy);
    default:
        if (copy[0] >= 'a' && copy[0] <= 'h') return parsePawnMove(position, copy);
        return noMove;
    }
}

uint32_t parseCastling(BoardPosition* position, const char* token) {
    const int base = position->activeColor == white ? 0 : 56;
    switch (castlingOfToken(token)) {
    case shortCastling: return packMove(base + 4, base + 6, 0);
    case longCastling: return packMove(base + 4, base + 2, 0);
    default: return noMove;
    }
}

uint32_t parsePieceMove(BoardPosition* position, const char* token, int pieceType) {
    const size_t length = strlen(token);
    if (length <= 2) return noMove;
    const int target = squareOfText(token[length - 2], token[length - 1]);
    if (target < 0) return noMove;
    int fileHint = -1;
    int rankHint = -1;
    for (size_t i = 1; i + 2 < length; i++) {
        if (token[i] >= 'a' && token[i] <= 'h') fileHint = token[i] - 'a';
        if (token[i] >= '1' && token[i] <= '8') rankHint = token[i] - '1';
    }
    const int side = position->activeColor;
    if (fileHint >= 0 && rankHint >= 0) {
        // The whole from square: the piece standing there must be the one the letter names.
        const int from = fileHint + 8 * rankHint;
        return position->board[from] == (pieceType & ~1) + side ? packMove(from, target, 0) : noMove;
    }
    uint64_t candidates = attackersOf(position, target, side, position->allPieces) &
                          position->pieceBitboards[(pieceType & ~1) + side];
    if (fileHint >= 0)
        candidates &= fileMask[fileHint];
    else if (rankHint >= 0)
        candidates &= rankMask[rankHint];
    if (candidates == 0) return noMove;
    // From h8 towards a1; the last candidate is the caller's to test.
    for (;;) {
        const int from = 63 - __builtin_clzll(candidates);
        candidates &= ~(uint64_t{1} << from);
        const uint32_t move = packMove(from, target, 0);
        if (candidates == 0 || isLegalMove(position, move)) return move;
    }
}

uint32_t parsePawnMove(BoardPosition* position, const char* token) {
    const size_t length = strlen(token);
    if (length < 2) return noMove;
    const int step = position->activeColor == white ? 8 : -8;
    int origin;
    int target;
    if (length < 4 || token[1] != 'x') {
        target = squareOfText(token[0], token[1]);
        if (target < 0) return noMove;
        origin = target - step;
        if (origin < 0 || origin > 63) return noMove;
        if (position->board[origin] == 0) origin -= step;
        if (origin < 0 || origin > 63) return noMove;
    } else {
        target = squareOfText(token[2], token[3]);
        const int behind = target - step;
        if (target < 0 || token[0] < 'a' || token[0] > 'h' || behind < 0 || behind > 63) return noMove;
        origin = (behind & ~7) | (token[0] - 'a');
    }
    if (position->board[origin] != whitePawn + position->activeColor) return noMove;
    // The promotion letter after '=', or straight after the square (e8Q, exd8n).
    char letter = '\0';
    if (length >= 4 && token[length - 2] == '=')
        letter = token[length - 1];
    else if (length >= 3 && isalpha(static_cast<unsigned char>(token[length - 1])) &&
             isDigit(token[length - 2]))
        letter = token[length - 1];
    int promotion = 0;
    if (letter != '\0') {
        promotion = promotionPieceOfLetter(letter);
        if (promotion == 0) return noMove; // a pawn becomes none of the others
    }
    return packMove(origin, target, promotion);
}
