// Writing PGN games: tag pairs, then the move tree in SAN with move numbers, glyphs, comments and
// nested variations. SAN is found by trying the move on a search context: the legal twins for
// the disambiguation, the reply list for the mate mark.
#include "games/pgnwriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/tools.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/moveiterator.h"
#include "board/textforms.h"
#include "games/pgnlayout.h"
#include "games/pgnreader.h"
#include "search/rootsearch.h"

// Turns a game record into PGN text in a growing string buffer, and a search's best line into a
// game record. writeMoveText owns one heap search context for the whole tree; writeLine and
// writeVariation call each other down the alternatives and set that context to each node's
// position before asking moveToSan for the text. moveToSan plays the move and takes it back, so
// the context ends where it began. The context needs history values beforehand, since the check
// mark lists the legal replies in an order taken from them; this table supplies zeros.
uint16_t emptyHistoryTable[0xC000];

namespace {

// The SAN letter of a piece of either colour.
char sanLetter(int piece) {
    // Each kind has two neighbouring codes, one per colour. Clearing bit 0 joins them, and half
    // the distance from whiteKing is the index: six above whiteKing gives 3, 'B'.
    static const char letters[] = "KRNBPQ";
    const int type = (piece & ~1) - whiteKing;
    return type >= 0 && type < 12 ? letters[type / 2] : '?';
}

struct MoveTextWriter {
    StringBuffer text;
    SearchContext* context;
    bool afterParenthesis; // the next piece opens a variation and takes no blank before it
};

// The blank goes in front, so the very first piece leaves a leading blank that writeMoveText trims
// off at the end.
void appendPiece(MoveTextWriter* writer, const char* piece) {
    if (!writer->afterParenthesis) appendToStringBuffer(&writer->text, " ");
    appendToStringBuffer(&writer->text, piece);
    writer->afterParenthesis = false;
}

void writeLine(MoveTextWriter* writer, const MoveNode* first, int depth, bool writesFirstAlternatives);

void writeVariation(MoveTextWriter* writer, const MoveNode* variation, int depth) {
    appendPiece(writer, "(");
    writer->afterParenthesis = true;
    writeLine(writer, variation, depth, false);
    writer->afterParenthesis = false;
    appendToStringBuffer(&writer->text, ")");
}

// The line from first at the given nesting depth. The alternatives of a move follow it one after
// another, "(a) (b) (c)", each at one level deeper than the move, so only variations inside
// variations nest; those of a variation's first move are its caller's to write, as siblings of
// that variation. Beyond the depth the reader takes, no variation is written.
void writeLine(MoveTextWriter* writer, const MoveNode* first, int depth, bool writesFirstAlternatives) {
    bool lineStart = true;
    char piece[sanBufferSize + 32];
    for (const MoveNode* node = first; node != nullptr; node = node->next) {
        const BoardPosition* position = &node->position;
        if (lineStart && position->activeColor == black) {
            snprintf(piece, sizeof piece, "%d...", position->moveNumber);
            appendPiece(writer, piece);
        }
        setRootPosition(writer->context, position);
        char san[sanBufferSize];
        moveToSan(writer->context, moveOfNode(node), san);
        if (position->activeColor == white)
            snprintf(piece, sizeof piece, "%d. %s", position->moveNumber, san);
        else
            snprintf(piece, sizeof piece, "%s", san);
        appendPiece(writer, piece);
        if (node->nag != nullptr) appendPiece(writer, node->nag);
        if (node->comment != nullptr) {
            appendPiece(writer, "{");
            appendToStringBuffer(&writer->text, node->comment);
            appendToStringBuffer(&writer->text, "}");
        }
        const MoveNode* alternative = node->nextVariation;
        if ((node == first && !writesFirstAlternatives) || depth >= maximumVariationDepth)
            alternative = nullptr;
        lineStart = alternative != nullptr;
        for (; alternative != nullptr; alternative = alternative->nextVariation)
            writeVariation(writer, alternative, depth + 1);
    }
}

// A game read without any tag (move text alone) is written with the seven tags that every game
// carries, their values unknown, and its result.
void appendUnknownTags(StringBuffer* text, const GameRecord* game) {
    static const char* const unknownTags =
        "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
        "[White \"?\"]\n[Black \"?\"]\n[Result \"";
    appendToStringBuffer(text, unknownTags);
    appendToStringBuffer(text, terminationMarker(game));
    appendToStringBuffer(text, "\"]\n");
}

} // namespace

char* formatTags(const GameRecord* game) {
    StringBuffer text;
    initStringBuffer(&text);
    bool hasTags = false;
    for (int tag = 0; tag < gameTagCount; tag++) hasTags = hasTags || game->tags[tag][0] != '\0';
    if (!hasTags) appendUnknownTags(&text, game);
    for (int tag = 0; tag < gameTagCount; tag++) {
        if (game->tags[tag][0] == '\0') continue;
        // A FEN that the game does not start from (SetUp "0") would have other readers play the
        // moves in the wrong position.
        if (tag == tagFen && !startsFromFenTag(game)) continue;
        appendToStringBuffer(&text, "[");
        appendToStringBuffer(&text, pgnTagNames[tag]);
        appendToStringBuffer(&text, " \"");
        char escaped[2 * gameTagSize];
        size_t length = 0;
        for (const char* c = game->tags[tag]; *c != '\0' && length + 3 <= sizeof escaped; c++) {
            if (*c == '"' || *c == '\\') escaped[length++] = '\\';
            escaped[length++] = *c;
        }
        escaped[length] = '\0';
        appendToStringBuffer(&text, escaped);
        appendToStringBuffer(&text, "\"]\n");
    }
    return text.start;
}

char* writeMoveText(const MoveNode* first, const char* result) {
    MoveTextWriter writer;
    initStringBuffer(&writer.text);
    writer.afterParenthesis = false;
    writer.context = static_cast<SearchContext*>(malloc(sizeof(SearchContext)));
    if (writer.context == nullptr) return writer.text.start;
    setRootFromFen(writer.context, startPositionFen);
    writer.context->historyValues = emptyHistoryTable;
    writeLine(&writer, first, 0, true);
    free(writer.context);
    if (result != nullptr && result[0] != '\0') appendPiece(&writer, result);
    trimWhitespace(writer.text.start);
    wrapText(writer.text.start, pgnLineWidth);
    return writer.text.start;
}

const char* terminationMarker(const GameRecord* game) {
    for (int marker = pgnWhiteWins; marker <= pgnUnfinished; marker++)
        if (strcmp(game->tags[tagResult], pgnMarkerTexts[marker]) == 0) return pgnMarkerTexts[marker];
    if (game->moveText == nullptr) return pgnMarkerTexts[pgnUnfinished];
    // The marker that ends the move text, outside comments and variations; the scanner sees the
    // text as one game, or as that game and what follows its end.
    PgnLayoutScanner scanner = newPgnLayoutScanner();
    int last = pgnUnfinished;
    for (const char* c = game->moveText; *c != '\0'; c++) {
        scanPgnByte(&scanner, static_cast<unsigned char>(*c));
        if (scanner.game == pgnBetweenGames && scanner.endedBy != pgnNoMarker) last = scanner.endedBy;
    }
    return pgnMarkerTexts[last];
}

char* gameToPgn(const GameRecord* game) {
    char* tags = formatTags(game);
    char* moves = writeMoveText(game->firstMove, terminationMarker(game));
    StringBuffer text;
    initStringBuffer(&text);
    appendToStringBuffer(&text, tags);
    appendToStringBuffer(&text, "\n");
    appendToStringBuffer(&text, moves);
    free(tags);
    free(moves);
    return text.start;
}

int sanDisambiguation(SearchContext* context, uint32_t move) {
    const BoardPosition* position = &context->position;
    const int from = moveFrom(move);
    const int to = moveTo(move);
    const int piece = position->board[from];
    uint64_t others = attackersOf(position, to, position->activeColor, position->allPieces) &
                      position->pieceBitboards[piece] & ~(uint64_t{1} << from);
    int bits = 0;
    while (others != 0) {
        const int other = 63 - __builtin_clzll(others);
        others &= ~(uint64_t{1} << other);
        // A pinned twin attacks the target but cannot go there, so it must not lengthen the SAN.
        if (!isLegalMove(position, packMove(other, to, movePromotion(move)))) continue;
        bits |= 1;
        if ((other & 7) == (from & 7)) bits |= 2;
        if ((other >> 3) == (from >> 3)) bits |= 4;
    }
    return bits;
}

void moveToSan(SearchContext* context, uint32_t move, char* buffer) {
    const BoardPosition* position = &context->position;
    const int from = moveFrom(move);
    const int to = moveTo(move);
    char fromText[3];
    char toText[3];
    squareToText(from, fromText);
    squareToText(to, toText);
    if (!isLegalMove(position, move)) {
        snprintf(buffer, sanBufferSize, "(illegal move: %s-%s)", fromText, toText);
        return;
    }

    const char* checkMark = "";
    // The pointer position looks into the context and shows the board after the move until
    // unmakeMove. The reads of the from and to squares below therefore have to follow the undo.
    playMove(context, move);
    if (!isNotInCheck(&context->position)) {
        MoveIterator replies;
        listLegalRootMoves(context, &replies);
        checkMark = replies.moveCount == 0 ? "#" : "+";
    }
    unmakeMove(context);

    const int piece = position->board[from];
    char letter[2] = "";
    char prefix[3] = "";
    const char* captureMark = "";
    const char* target = toText;
    char promotion[3] = "";
    if ((piece & ~1) == whitePawn) {
        // A pawn changes file only when it captures. This also covers en passant, where the target
        // square is empty: e5 to d6 gives "exd6".
        if ((from & 7) != (to & 7)) {
            prefix[0] = fromText[0];
            captureMark = "x";
        }
        if (movePromotion(move) != 0) {
            promotion[0] = '=';
            promotion[1] = sanLetter(movePromotion(move));
        }
    } else if ((piece & ~1) == whiteKing && squareDistance[from][to] > 1) {
        target = (to & 7) == 6 ? "O-O" : "O-O-O";
    } else {
        letter[0] = sanLetter(piece);
        if (position->board[to] != 0) captureMark = "x";
        const int ambiguity = sanDisambiguation(context, move);
        // 1 and 5 need only the file letter; 3 means a twin on the same file and none on the rank,
        // so the rank digit decides; 7 takes the whole square. With knights on e4 and f3 both
        // reaching g5, the value is 1 and f3 gives "Nfg5".
        if (ambiguity & 1) {
            if (ambiguity == 7) {
                prefix[0] = fromText[0];
                prefix[1] = fromText[1];
            } else if (ambiguity == 3) {
                prefix[0] = fromText[1];
            } else {
                prefix[0] = fromText[0];
            }
        }
    }
    snprintf(buffer, sanBufferSize, "%s%s%s%s%s%s", letter, prefix, captureMark, target, promotion,
             checkMark);
}

void gameFromPrincipalVariation(const SearchContext* context, GameRecord* game) {
    resetGameRecord(game);
    positionToFen(&context->basePosition, game->tags[tagFen]);
    snprintf(game->tags[tagSetUp], gameTagSize, "1");
    int length =
        context->pvLength < principalVariationGameMoves ? context->pvLength : principalVariationGameMoves;
    // A move the game does not accept ends the loop; the moves before it stay in the record.
    for (int i = 0; i < length; i++)
        if (appendMoveToGame(game, context->pvMoves[i]) != 0) break;
}
