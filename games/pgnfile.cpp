// The game index of a PGN file: one pass in fixed blocks finds the '[' that starts each game,
// outside brace comments and after an empty line; a game is then one seek and one read.
#define _FILE_OFFSET_BITS 64 // offsets beyond 2 GB on 32-bit processors too

#include "games/pgnfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

#include "base/tools.h"
#include "board/gamerecord.h"
#include "games/pgnreader.h"

static_assert(sizeof(off_t) == 8, "file offsets are 64-bit on both processors");

namespace {

// Scanner states: in a line with text, at a line start, after an empty line (or at the file
// start); from 3 on inside a brace comment, nested state - 2 deep.
constexpr int inLine = 0;
constexpr int atLineStart = 1;
constexpr int afterEmptyLine = 2;
constexpr int inComment = 3;
constexpr int maximumCommentState = 1 << 30;

struct IndexScanner {
    PgnFile* pgn;
    int state;
    bool failed; // the offsets table could not grow
};

bool addGameStart(IndexScanner* scanner, int64_t offset) {
    PgnFile* pgn = scanner->pgn;
    if (pgn->gameCount + 1 == pgn->capacity) {
        int64_t capacity = pgn->capacity + pgnOffsetsGrowth;
        if (static_cast<uint64_t>(capacity) > SIZE_MAX / sizeof(int64_t)) return false;
        void* grown = realloc(pgn->offsets, static_cast<size_t>(capacity) * sizeof(int64_t));
        if (grown == nullptr) return false;
        pgn->offsets = static_cast<int64_t*>(grown);
        pgn->capacity = capacity;
    }
    pgn->offsets[pgn->gameCount++] = offset;
    return true;
}

void scanBlock(IndexScanner* scanner, const unsigned char* bytes, size_t count, int64_t base) {
    int state = scanner->state;
    for (size_t i = 0; i < count && !scanner->failed; i++) {
        switch (bytes[i]) {
        case '\n':
            if (state < afterEmptyLine) state++; // a run of empty lines counts as one
            break;
        case '\r':
        case ' ': break;
        case '{':
            if (state < inComment)
                state = inComment;
            else if (state < maximumCommentState)
                state++; // deeper nesting than this is no file anyone writes

            break;
        case '}': state = state <= inComment ? inLine : state - 1; break;
        case '[':
            if (state == afterEmptyLine) {
                if (!addGameStart(scanner, base + static_cast<int64_t>(i))) scanner->failed = true;
                state = inLine;
            } else if (state < inComment) {
                state = inLine;
            }
            break;
        default:
            if (state < inComment) state = inLine;
            break;
        }
    }
    scanner->state = state;
}

int scanPgnIndex(PgnFile* pgn) {
    static const unsigned char byteOrderMark[3] = {0xEF, 0xBB, 0xBF};
    unsigned char* block = static_cast<unsigned char*>(malloc(pgnScanBlockSize));
    if (block == nullptr) return -1;
    IndexScanner scanner = {pgn, afterEmptyLine, false};
    rewind(pgn->file);
    bool first = true;
    size_t count;
    do {
        int64_t base = static_cast<int64_t>(ftello(pgn->file));
        count = fread(block, 1, pgnScanBlockSize, pgn->file);
        size_t skip = 0;
        // A byte-order mark leaves the scanner at the file start, so the first game is found.
        if (first && count >= 3 && memcmp(block, byteOrderMark, 3) == 0) skip = 3;
        first = false;
        scanBlock(&scanner, block + skip, count - skip, base + static_cast<int64_t>(skip));
    } while (count == pgnScanBlockSize && !scanner.failed);
    free(block);
    if (scanner.failed) return -1;
    fseeko(pgn->file, 0, SEEK_END);
    pgn->offsets[pgn->gameCount] = static_cast<int64_t>(ftello(pgn->file)) + 1;
    return 0;
}

} // namespace

int openPgnFile(PgnFile* pgn, const char* path) {
    pgn->capacity = 0;
    pgn->gameCount = 0;
    pgn->file = nullptr;
    pgn->offsets = static_cast<int64_t*>(malloc(pgnOffsetsGrowth * sizeof(int64_t)));
    if (pgn->offsets == nullptr) return -1;
    pgn->capacity = pgnOffsetsGrowth;
    pgn->file = fopen(path, "rb");
    if (pgn->file == nullptr) return -1;
    return scanPgnIndex(pgn);
}

char* readGameText(const PgnFile* pgn, int64_t i) {
    if (pgn->offsets == nullptr || pgn->file == nullptr || i < 1 || i > pgn->gameCount) return nullptr;
    int64_t start = pgn->offsets[i - 1];
    int64_t length = pgn->offsets[i] - start - 1;
    if (length < 0 || static_cast<uint64_t>(length) >= SIZE_MAX) return nullptr;
    char* text = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (text == nullptr) return nullptr;
    size_t got = 0;
    if (fseeko(pgn->file, static_cast<off_t>(start), SEEK_SET) == 0)
        got = fread(text, 1, static_cast<size_t>(length), pgn->file);
    text[got] = '\0';
    trimWhitespace(text);
    return text;
}

GameRecord* loadPgnGame(PgnFile* pgn, int64_t i) {
    char* text = readGameText(pgn, i);
    if (text == nullptr) return nullptr;
    GameRecord* game = static_cast<GameRecord*>(malloc(sizeof(GameRecord)));
    if (game != nullptr) {
        clearGameRecord(game);
        parsePgnGame(text, game);
    }
    free(text);
    return game;
}

void closePgnFile(PgnFile* pgn) {
    free(pgn->offsets);
    pgn->offsets = nullptr;
    pgn->capacity = 0;
    pgn->gameCount = 0;
    if (pgn->file != nullptr) fclose(pgn->file);
    pgn->file = nullptr;
}
