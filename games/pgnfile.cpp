// The game index of a PGN file: one pass in fixed blocks finds the first byte of each game (the
// '[' of its first tag line, or the first move text after a game's termination marker); a game
// is then one seek and one read.
#define _FILE_OFFSET_BITS 64 // offsets beyond 2 GB on 32-bit processors too

#include "games/pgnfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

#include "base/io.h"
#include "base/tools.h"
#include "board/gamerecord.h"
#include "games/pgnlayout.h"
#include "games/pgnreader.h"

static_assert(sizeof(off_t) == 8, "file offsets are 64-bit on both processors");

namespace {

struct IndexScanner {
    PgnFile* pgn;
    PgnLayoutScanner layout;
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
    PgnLayoutScanner layout = scanner->layout;
    for (size_t i = 0; i < count; i++) {
        if (scanPgnByte(&layout, bytes[i]) != pgnGameStart) continue;
        if (!addGameStart(scanner, base + static_cast<int64_t>(i))) {
            scanner->failed = true;
            break;
        }
    }
    scanner->layout = layout;
}

int failWith(PgnFile* pgn, PgnFileFailure failure) {
    pgn->failure = failure;
    return -1;
}

int scanPgnIndex(PgnFile* pgn) {
    unsigned char* block = static_cast<unsigned char*>(malloc(pgnScanBlockSize));
    if (block == nullptr) return failWith(pgn, pgnFileNoMemory);
    IndexScanner scanner = {pgn, newPgnLayoutScanner(), false};
    bool readFailed = fseeko(pgn->file, 0, SEEK_SET) != 0;
    size_t count = pgnScanBlockSize;
    while (!readFailed && !scanner.failed && count == pgnScanBlockSize) {
        const int64_t base = static_cast<int64_t>(ftello(pgn->file));
        count = fread(block, 1, pgnScanBlockSize, pgn->file);
        readFailed = base < 0 || ferror(pgn->file) != 0;
        if (!readFailed) scanBlock(&scanner, block, count, base);
    }
    free(block);
    if (scanner.failed) return failWith(pgn, pgnFileNoMemory);
    if (readFailed || fseeko(pgn->file, 0, SEEK_END) != 0) return failWith(pgn, pgnFileReadError);
    const int64_t length = static_cast<int64_t>(ftello(pgn->file));
    if (length < 0 || length == INT64_MAX) return failWith(pgn, pgnFileReadError);
    pgn->offsets[pgn->gameCount] = length + 1;
    return 0;
}

} // namespace

int openPgnFile(PgnFile* pgn, const char* path) {
    pgn->capacity = 0;
    pgn->gameCount = 0;
    pgn->file = nullptr;
    pgn->failure = pgnFileFine;
    pgn->offsets = static_cast<int64_t*>(malloc(pgnOffsetsGrowth * sizeof(int64_t)));
    if (pgn->offsets == nullptr) return failWith(pgn, pgnFileNoMemory);
    pgn->capacity = pgnOffsetsGrowth;
    // The index is found by one pass and each game read again by its offset: only a regular
    // file allows that, and a pipe must not block the open.
    bool otherKind = false;
    pgn->file = openRegularFile(path, &otherKind);
    if (pgn->file == nullptr) return failWith(pgn, otherKind ? pgnFileNotRegular : pgnFileNotOpened);
    return scanPgnIndex(pgn);
}

char* readGameText(PgnFile* pgn, int64_t i) {
    if (pgn->offsets == nullptr || pgn->file == nullptr || i < 1 || i > pgn->gameCount) return nullptr;
    int64_t start = pgn->offsets[i - 1];
    // Up to the next game's first byte; the last game up to the end of the file. A game ends at
    // its termination marker, which the next game's '[' may follow without a line end between.
    int64_t length = pgn->offsets[i] - start - (i == pgn->gameCount ? 1 : 0);
    if (length < 0 || static_cast<uint64_t>(length) >= SIZE_MAX) return nullptr;
    char* text = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (text == nullptr) return nullptr;
    // A file that shrank since the scan, or a failing disk, gives a short read: the game would
    // be read without its end, so it is not read at all.
    if (fseeko(pgn->file, static_cast<off_t>(start), SEEK_SET) != 0 ||
        fread(text, 1, static_cast<size_t>(length), pgn->file) != static_cast<size_t>(length)) {
        free(text);
        pgn->failure = pgnFileReadError;
        return nullptr;
    }
    // The next game's byte-order mark, with the blanks around it, is no text of this one.
    for (;;) {
        while (length > 0 && (isPgnBlank(static_cast<unsigned char>(text[length - 1])) ||
                              isPgnLineEnd(static_cast<unsigned char>(text[length - 1]))))
            length--;
        if (length < 3 || memcmp(text + length - 3, pgnByteOrderMark, 3) != 0) break;
        length -= 3;
    }
    // A NUL byte is a blank, not the end of the game's text.
    for (int64_t at = 0; at < length; at++)
        if (text[at] == '\0') text[at] = ' ';
    text[length] = '\0';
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

const char* pgnFileFailureText(const PgnFile* pgn) {
    switch (pgn->failure) {
    case pgnFileNotOpened: return "could not be opened";
    case pgnFileNotRegular: return "is not a regular file";
    case pgnFileReadError: return "could not be read";
    case pgnFileNoMemory: return "is too large to index";
    default: return "could not be read";
    }
}

void reportPgnFileFailure(const PgnFile* pgn, const char* path) {
    printMessage("### PGN file '%s' %s. ###\n", path, pgnFileFailureText(pgn));
}
