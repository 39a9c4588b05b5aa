// Reading PGN games: the tag pairs by name, then the move text character by character, SAN
// tokens turned into move words in the position where they are played, variations read with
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

const char* const pgnTagNames[gameTagCount] = {
    "Event",      "Site",       "Date",     "Round",    "White", "Black", "Result",      "SetUp",      "FEN",
    "WhiteTitle", "BlackTitle", "WhiteElo", "BlackElo", "ECO",   "NIC",   "TimeControl", "Termination"};

namespace {

bool isBlankCharacter(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Characters that end a move token besides white space and the end of the text: the check,
// mate and annotation marks, and the comment, variation and glyph that may follow a move with
// no blank between.
bool endsToken(char c) {
    return c == '\0' || isBlankCharacter(c) || c == '+' || c == '#' || c == '!' || c == '?' || c == ')' ||
           c == '{' || c == '(' || c == '$';
}

// Where the skip after a move stops: what begins the next item.
bool endsMoveSkip(char c) {
    return c == '\0' || isBlankCharacter(c) || c == ')' || c == '{' || c == '(' || c == '$';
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
            while (text[*index] != '\0' && text[*index] != '\n') (*index)++;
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
        if (c == ')') break;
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
        case ';': // a comment to the end of the line
            while (text[*index] != '\0' && text[*index] != '\n') (*index)++;
            break;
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
            // The glyph runs to the next blank or bracket; its digits are read once, here.
            const char* glyph = text + *index - 1;
            const size_t length = strcspn(glyph, " )\r\n\t{(");
            if (current.node != nullptr) addGlyph(&current, glyph, length);
            *index += static_cast<int64_t>(length) - 1;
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
        case 'h': {
            const char* token = text + *index - 1;
            // The mark after an en-passant capture is no move.
            if (strncmp(token, "e.p.", 4) == 0) {
                *index += 3;
                break;
            }
            BoardPosition* position = &context->position;
            uint32_t move = parseSanMove(token, position);
            if (!isLegalMove(position, move)) stopOnIllegalMove(token, move, position);
            MoveNode* node = newMoveNode(position, current.node);
            node->from = moveFrom(move);
            node->to = moveTo(move);
            node->promotion = movePromotion(move);
            if (current.node != nullptr)
                current.node->next = node;
            else
                first = node;
            makeCurrent(&current, node);
            playMove(context, move);
            // Re-rooted after every move, so that a line of any length keeps its ply records.
            BoardPosition after = context->position;
            if (after.activeColor == white) after.moveNumber++;
            setRootPosition(context, &after);
            while (!endsMoveSkip(text[*index])) (*index)++;
            break;
        }
        default: // move numbers, results, blanks and stray marks
            break;
        }
    }
    free(context);
    return first;
}

} // namespace

void readTagValue(const char* gameText, const char* name, char* slot) {
    slot[0] = '\0';
    char pattern[gameTagSize];
    if (snprintf(pattern, sizeof pattern, "[%s", name) >= static_cast<int>(sizeof pattern)) return;
    // The name must end where the pattern does: "[White" is not the start of "[WhiteElo".
    const size_t patternLength = strlen(pattern);
    const char* tag = strstr(gameText, pattern);
    while (tag != nullptr &&
           (isalnum(static_cast<unsigned char>(tag[patternLength])) || tag[patternLength] == '_'))
        tag = strstr(tag + 1, pattern);
    if (tag == nullptr) return;
    const char* open = strchr(tag, '"');
    if (open == nullptr) return;
    // The value ends at the first quote directly followed by ']' (a bare quote before it is
    // text); \" and \\ stand for a quote and a backslash. The cut at 255 characters counts
    // characters of the value, so it never falls inside an escape.
    size_t length = 0;
    for (const char* c = open + 1; *c != '\0'; c++) {
        char character = *c;
        if (character == '\\' && (c[1] == '"' || c[1] == '\\')) {
            character = *++c;
        } else if (character == '"' && c[1] == ']') {
            slot[length] = '\0';
            return;
        }
        if (length < gameTagSize - 1) slot[length++] = character;
    }
    slot[0] = '\0'; // never closed: no value
}

namespace {

// Where the move text begins: at the first empty line (a line of blanks is one) that is not
// inside a brace or ';' comment. Braces and semicolons of tag lines are the tags' values.
const char* findMoveText(const char* text) {
    bool inBraceComment = false;
    bool inLineComment = false;
    bool seenLineEnd = false;
    bool blankLine = true; // the line has held only blanks so far
    for (const char* c = text; *c != '\0'; c++) {
        if (inBraceComment) {
            inBraceComment = *c != '}';
            continue;
        }
        if (*c == '\n') {
            if (blankLine && seenLineEnd) return c;
            seenLineEnd = true;
            blankLine = true;
            inLineComment = false;
            continue;
        }
        if (inLineComment || *c == ' ' || *c == '\t' || *c == '\r') continue;
        if (blankLine && *c == '[') { // a tag line: on to its end
            blankLine = false;
            while (c[1] != '\0' && c[1] != '\n') c++;
            continue;
        }
        blankLine = false;
        if (*c == '{')
            inBraceComment = true;
        else if (*c == ';')
            inLineComment = true;
    }
    return nullptr;
}

} // namespace

void parsePgnGame(const char* gameText, GameRecord* game) {
    for (int tag = 0; tag < gameTagCount; tag++) readTagValue(gameText, pgnTagNames[tag], game->tags[tag]);
    game->moveText = nullptr;
    game->firstMove = nullptr;
    game->lastMove = nullptr;
    const char* moves = findMoveText(gameText);
    if (moves == nullptr) return;
    size_t length = strlen(moves);
    char* moveText = static_cast<char*>(malloc(length + 1));
    if (moveText == nullptr) return;
    memcpy(moveText, moves, length + 1);
    trimWhitespace(moveText);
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
    case 'O': return parseCastling(position, copy);
    default:
        if (copy[0] >= 'a' && copy[0] <= 'h') return parsePawnMove(position, copy);
        return noMove;
    }
}

uint32_t parseCastling(BoardPosition* position, const char* token) {
    const int base = position->activeColor == white ? 0 : 56;
    if (strcmp(token, "O-O") == 0) return packMove(base + 4, base + 6, 0);
    return packMove(base + 4, base + 2, 0);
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
    int promotion = 0;
    if (length >= 4 && token[length - 2] == '=') {
        promotion = promotionPieceOfLetter(token[length - 1]);
        if (promotion == 0) return noMove; // a pawn becomes none of the others
    }
    return packMove(origin, target, promotion);
}
