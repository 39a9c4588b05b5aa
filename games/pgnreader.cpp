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
#include "board/fen.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/textforms.h"
#include "games/pgnlayout.h"

const char* const pgnTagNames[gameTagCount] = {
    "Event",      "Site",       "Date",     "Round",    "White", "Black", "Result",      "SetUp",      "FEN",
    "WhiteTitle", "BlackTitle", "WhiteElo", "BlackElo", "ECO",   "NIC",   "TimeControl", "Termination"};

namespace {

bool isBlankCharacter(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Characters that end a move token besides white space and the end of the text: the check,
// mate and annotation marks, and the comments, variation and glyph that may follow a move with
// no blank between.
bool endsToken(char c) {
    return c == '\0' || isBlankCharacter(c) || c == '+' || c == '#' || c == '!' || c == '?' || c == ')' ||
           c == '{' || c == '(' || c == '$' || c == ';';
}

// Where the skip after a move stops: what begins the next item.
bool endsMoveSkip(char c) {
    return c == '\0' || isBlankCharacter(c) || c == ')' || c == '{' || c == '(' || c == '$' || c == ';';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A ';' comment runs to the end of its line: a line feed or a carriage return.
void skipLineComment(const char* text, int64_t* index) {
    while (text[*index] != '\0' && text[*index] != '\n' && text[*index] != '\r') (*index)++;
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
        } else if (c == '{') {
            while (text[*index] != '\0' && text[*index] != '}') (*index)++;
        } else if (c == ';') {
            skipLineComment(text, index);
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

// Castling written with zeros, as people write it, at text[at]: a token of its own, so that
// neither 0-1 nor the end of 10-0 or 1-0-0 is taken for it.
bool isZeroCastling(const char* text, int64_t at) {
    if (at > 0) {
        const char before = text[at - 1];
        if (isalnum(static_cast<unsigned char>(before)) || before == '-' || before == '/') return false;
    }
    char token[sanTokenLength + 1];
    copyToken(text + at, token);
    return strcmp(token, "0-0") == 0 || strcmp(token, "0-0-0") == 0;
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
            while (text[*index] != '\0' && text[*index] != '}') (*index)++;
            if (current.node != nullptr) {
                free(current.node->comment);
                current.node->comment = comment;
            } else {
                free(comment);
            }
            break;
        }
        case ';': skipLineComment(text, index); break;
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
        case '0':
            if (!isZeroCastling(text, *index - 1)) break;
            readMove(text, index, context, &current, &first);
            break;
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

// Where a value that begins at value ends on its line (end): at the first quote directly
// followed by ']' after which the line holds only blanks or the next tag pair, so that a quote
// and bracket inside the value are text; failing that at the last quote before a ']' (a value
// ending in a backslash, such as "C:\"). Null when the line has no such quote.
const char* closingQuote(const char* value, const char* end) {
    const char* last = nullptr;
    for (const char* quote = value; quote + 1 < end; quote++) {
        if (quote[0] != '"' || quote[1] != ']') continue;
        last = quote;
        const char* after = quote + 2;
        while (after < end && isPgnBlank(static_cast<unsigned char>(*after))) after++;
        if (after == end || *after == '[') return quote;
        quote = after - 1;
    }
    return last;
}

// The next tag pair of the tag line from *cursor up to end; false when the line holds no more.
bool nextTagPair(const char** cursor, const char* end, TagPair* pair) {
    const char* c = *cursor;
    while (c < end) {
        c = static_cast<const char*>(memchr(c, '[', static_cast<size_t>(end - c)));
        if (c == nullptr) break;
        c++;
        while (c < end && isPgnBlank(static_cast<unsigned char>(*c))) c++;
        const char* name = c;
        while (c < end && (isalnum(static_cast<unsigned char>(*c)) || *c == '_')) c++;
        const size_t nameLength = static_cast<size_t>(c - name);
        while (c < end && isPgnBlank(static_cast<unsigned char>(*c))) c++;
        if (nameLength == 0 || c == end || *c != '"') continue;
        const char* close = closingQuote(c + 1, end);
        if (close == nullptr) break; // never closed on its line: no value
        *pair = TagPair{name, nameLength, c + 1, static_cast<size_t>(close - c - 1)};
        *cursor = close + 2;
        return true;
    }
    *cursor = end;
    return false;
}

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

// A game text walked with the layout scanner from its start.
struct GameTextWalk {
    PgnLayoutScanner layout;
    const char* next; // the next byte to scan
    bool gameStarted; // the tag line that starts the game has been seen
};

GameTextWalk newGameTextWalk(const char* text) {
    return GameTextWalk{newPgnLayoutScanner(), text, false};
}

// Steps over the tag lines, handing each (from its '[' to its line end) to take, and answers
// the first byte of the move text; null when the text ends, or the next game starts, first.
const char* walkTagLines(GameTextWalk* walk, void (*take)(const char* line, const char* end, void* sink),
                         void* sink) {
    for (; *walk->next != '\0'; walk->next++) {
        const char* c = walk->next;
        const PgnByteKind kind = scanPgnByte(&walk->layout, static_cast<unsigned char>(*c));
        if (kind == pgnGameStart) {
            if (walk->gameStarted) return nullptr;
            walk->gameStarted = true;
        }
        if (kind == pgnGameStart || kind == pgnTagStart) {
            take(c, c + strcspn(c, "\r\n"), sink);
        } else if (kind == pgnMoveText) {
            walk->next++;
            return c;
        }
    }
    return nullptr;
}

// New heap copy of the move text from its first byte up to the next game, without its escape
// lines, trimmed; null when memory is short.
char* copyMoveText(GameTextWalk* walk, const char* first) {
    char* copy = static_cast<char*>(malloc(strlen(first) + 1));
    if (copy == nullptr) return nullptr;
    size_t length = 0;
    copy[length++] = *first;
    for (; *walk->next != '\0'; walk->next++) {
        const PgnByteKind kind = scanPgnByte(&walk->layout, static_cast<unsigned char>(*walk->next));
        if (kind == pgnGameStart || kind == pgnTagStart) break;
        if (kind != pgnEscapeLine) copy[length++] = *walk->next;
    }
    copy[length] = '\0';
    trimWhitespace(copy);
    return copy;
}

struct NamedTag {
    const char* name;
    char* slot;
    bool found;
};

void takeNamedTag(const char* line, const char* end, void* sink) {
    NamedTag* tag = static_cast<NamedTag*>(sink);
    TagPair pair;
    while (!tag->found && nextTagPair(&line, end, &pair)) {
        if (!isTagNamed(&pair, tag->name)) continue;
        copyTagValue(&pair, tag->slot);
        tag->found = true;
    }
}

struct GameTags {
    GameRecord* game;
    bool found[gameTagCount]; // the first pair of a name counts
};

void takeGameTags(const char* line, const char* end, void* sink) {
    GameTags* tags = static_cast<GameTags*>(sink);
    TagPair pair;
    while (nextTagPair(&line, end, &pair)) {
        for (int tag = 0; tag < gameTagCount; tag++) {
            if (tags->found[tag] || !isTagNamed(&pair, pgnTagNames[tag])) continue;
            copyTagValue(&pair, tags->game->tags[tag]);
            tags->found[tag] = true;
        }
    }
}

} // namespace

void readTagValue(const char* gameText, const char* name, char* slot) {
    slot[0] = '\0';
    NamedTag tag = {name, slot, false};
    GameTextWalk walk = newGameTextWalk(gameText);
    walkTagLines(&walk, takeNamedTag, &tag);
}

bool startsFromRejectedFen(const GameRecord* game) {
    BoardPosition position = {};
    return startsFromFenTag(game) && parseFen(game->tags[tagFen], &position) != 0;
}

void parsePgnGame(const char* gameText, GameRecord* game) {
    GameTags tags = {game, {}};
    for (int tag = 0; tag < gameTagCount; tag++) game->tags[tag][0] = '\0';
    game->moveText = nullptr;
    game->firstMove = nullptr;
    game->lastMove = nullptr;
    GameTextWalk walk = newGameTextWalk(gameText);
    const char* moves = walkTagLines(&walk, takeGameTags, &tags);
    if (moves == nullptr) return;
    char* moveText = copyMoveText(&walk, moves);
    if (moveText == nullptr) return;
    game->moveText = moveText;

    SearchContext* context = static_cast<SearchContext*>(malloc(sizeof(SearchContext)));
    if (context == nullptr) return;
    if (setRootFromGame(context, game) != 0) {
        // The moves belong to a position the board cannot hold: none is read against another.
        logMessage("### Illegal FEN, the moves of the game are not read: %s\n", game->tags[tagFen]);
    } else {
        game->firstMove = parseGameMoves(moveText, &context->position);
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
    if (strcmp(token, "O-O") == 0 || strcmp(token, "0-0") == 0) return packMove(base + 4, base + 6, 0);
    if (strcmp(token, "O-O-O") == 0 || strcmp(token, "0-0-0") == 0) return packMove(base + 4, base + 2, 0);
    return noMove;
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
