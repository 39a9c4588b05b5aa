// The opening-book builder. Both files are hash structures on disk: the index file's first 10007
// records are the home slots of the position keys, later records the overflow chains; the moves
// file holds one record per (position, move) pair, linked from the position's index record.
#include "games/book.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include "base/io.h"
#include "board/gamerecord.h"
#include "games/pgnfile.h"
#include "games/pgnwriter.h"

BookBuilder bookBuilder = {nullptr, nullptr, bookHomeSlots, 0, 0, "", "", "", "", ""};

namespace {

// Record numbers stop where the byte offset of the next one would no longer fit a 32-bit link
// that differs from bookNoRecord, or, with a 32-bit file offset, the file position itself.
constexpr int32_t maximumBookRecords = sizeof(off_t) >= 8 ? 0x10000000 : 0x07ffffff;

// Fixes the byte order in the files whatever the machine uses: 0x1234 with width 2 is stored as 34
// 12. The width is in bytes, at most 8.
void storeLittleEndian(unsigned char* bytes, uint64_t value, int width) {
    for (int i = 0; i < width; i++) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t loadLittleEndian(const unsigned char* bytes, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; i--) value = value << 8 | bytes[i];
    return value;
}

bool readRecordBytes(BookBuilder* book, FILE* file, uint32_t offset, unsigned char* bytes) {
    // Seeking before every transfer is required as well as convenient: a stream open for update
    // needs a positioning call between a write and a following read. A short read counts as a
    // failure.
    if (book->failed || file == nullptr || fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0 ||
        fread(bytes, 1, bookRecordSize, file) != static_cast<size_t>(bookRecordSize)) {
        book->failed = 1;
        return false;
    }
    return true;
}

void writeRecordBytes(BookBuilder* book, FILE* file, uint32_t offset, const unsigned char* bytes) {
    if (book->failed || file == nullptr || fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0 ||
        fwrite(bytes, 1, bookRecordSize, file) != static_cast<size_t>(bookRecordSize))
        book->failed = 1;
}

// A walk along a chain visits each record at most once; a longer walk means a broken file.
bool isChainTooLong(BookBuilder* book, int64_t steps, int32_t records) {
    // A chain that loops back on itself thus ends with a failed book instead of an endless walk.
    if (steps <= records) return false;
    book->failed = 1;
    return true;
}

// Takes a record number for a new record, or marks the book failed when the file is full.
bool takeRecordNumber(BookBuilder* book, int32_t* counter, uint32_t* offset) {
    // With 16-byte records the last number under the larger limit, 0x0fffffff, starts at offset
    // 0xfffffff0, which still fits 32 bits.
    if (*counter >= maximumBookRecords) {
        book->failed = 1;
        return false;
    }
    *offset = static_cast<uint32_t>(*counter) * bookRecordSize;
    (*counter)++;
    return true;
}

int resultCode(const char* result) {
    if (strcmp(result, "1-0") == 0) return bookWhiteWins;
    if (strcmp(result, "1/2-1/2") == 0) return bookDraw;
    if (strcmp(result, "0-1") == 0) return bookBlackWins;
    // An unknown or unfinished result such as * gives 0, which makes addGameToBook skip the game.
    return 0;
}

bool hasBookSuffix(const char* name) {
    const size_t length = strlen(name);
    return length >= 4 && (strcmp(name + length - 4, ".bki") == 0 || strcmp(name + length - 4, ".bkm") == 0);
}

// The builder whose temporary files exist and are neither in place nor removed yet. The PGN
// reader ends the process from deep inside a game on an illegal move; this is what its exit
// cleans up.
BookBuilder* unfinishedBook = nullptr;

// The temporary files are no longer the builder's to remove: in place, removed, or never made.
void forgetTemporaryFiles(BookBuilder* book) {
    book->temporaryIndexPath[0] = book->temporaryMovesPath[0] = '\0';
    if (unfinishedBook == book) unfinishedBook = nullptr;
}

void removeTemporaryFiles(BookBuilder* book) {
    const char* paths[2] = {book->temporaryIndexPath, book->temporaryMovesPath};
    for (const char* path : paths)
        if (path[0] != '\0') unlink(path);
    forgetTemporaryFiles(book);
}

// Runs at exit(); the streams are still open, but a removed file is gone once they are closed.
void removeUnfinishedBook() {
    if (unfinishedBook != nullptr) removeTemporaryFiles(unfinishedBook);
}

// A new, empty file at the path. One of the same name, left by a build that was killed, is
// removed first: the file the build renames is then always the one it wrote, and a link left at
// that name cannot lead the build's writes into another file.
FILE* createTemporaryFile(const char* path) {
    if (unlink(path) != 0 && errno != ENOENT) return nullptr;
    const int descriptor = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return nullptr;
    FILE* file = fdopen(descriptor, "w+b");
    if (file == nullptr) {
        close(descriptor);
        unlink(path);
    }
    return file;
}

// Data on the disk before a rename, so that a crash after it cannot leave an empty file in place
// of the earlier book.
bool isSyncedToDisk(FILE* file) {
    return file != nullptr && fflush(file) == 0 && fsync(fileno(file)) == 0;
}

// A copy of the earlier moves file at the second name, for where no link can be made: a file
// system without hard links, or a moves file of another user that the system does not let us
// link to (protected hard links) but lets us read.
bool copyEarlierMoves(const BookBuilder* book) {
    FILE* from = fopen(book->movesPath, "rb");
    if (from == nullptr) return false;
    FILE* to = createTemporaryFile(book->earlierMovesPath);
    bool copied = to != nullptr;
    char block[65536];
    size_t length;
    while (copied && (length = fread(block, 1, sizeof block, from)) > 0)
        copied = fwrite(block, 1, length, to) == length;
    copied = copied && !ferror(from) && isSyncedToDisk(to);
    const int reason = errno;
    fclose(from);
    if (to != nullptr && fclose(to) != 0) copied = false;
    if (!copied && to != nullptr) unlink(book->earlierMovesPath);
    errno = reason;
    return copied;
}

// A second name for the book's moves file, made before the new one takes its name; *hadMoves is
// false when there is no such file. One left at that name by a killed build is replaced.
bool keepEarlierMoves(const BookBuilder* book, bool* hadMoves) {
    *hadMoves = true;
    if (unlink(book->earlierMovesPath) != 0 && errno != ENOENT) return false;
    if (link(book->movesPath, book->earlierMovesPath) == 0) return true;
    if (errno != ENOENT) return copyEarlierMoves(book);
    *hadMoves = false;
    return true;
}

} // namespace

void readPositionRecord(BookBuilder* book, uint32_t offset, BookPositionRecord* record) {
    unsigned char bytes[bookRecordSize];
    // A failed read yields an empty record that ends a chain. It looks like a real empty slot, so
    // callers must check failed before trusting it.
    if (!readRecordBytes(book, book->indexFile, offset, bytes)) {
        *record = BookPositionRecord{0, bookNoRecord, bookNoRecord};
        return;
    }
    record->key = loadLittleEndian(bytes, 8);
    record->next = static_cast<uint32_t>(loadLittleEndian(bytes + 8, 4));
    record->firstMove = static_cast<uint32_t>(loadLittleEndian(bytes + 12, 4));
}

void writePositionRecord(BookBuilder* book, uint32_t offset, const BookPositionRecord* record) {
    unsigned char bytes[bookRecordSize];
    // The three fields fill all 16 bytes, so the buffer needs no clearing here, unlike the one for
    // move records.
    storeLittleEndian(bytes, record->key, 8);
    storeLittleEndian(bytes + 8, record->next, 4);
    storeLittleEndian(bytes + 12, record->firstMove, 4);
    writeRecordBytes(book, book->indexFile, offset, bytes);
}

void readMoveRecord(BookBuilder* book, uint32_t offset, BookMoveRecord* record) {
    unsigned char bytes[bookRecordSize];
    if (!readRecordBytes(book, book->movesFile, offset, bytes)) {
        *record = BookMoveRecord{0, 0, 0, bookNoRecord};
        return;
    }
    record->move = static_cast<uint16_t>(loadLittleEndian(bytes, 2));
    record->count = static_cast<uint16_t>(loadLittleEndian(bytes + 2, 2));
    // The stored 16 bits are read back as two's complement, so 0xffff becomes -1.
    record->score = static_cast<int16_t>(static_cast<uint16_t>(loadLittleEndian(bytes + 4, 2)));
    record->next = static_cast<uint32_t>(loadLittleEndian(bytes + 12, 4));
}

void writeMoveRecord(BookBuilder* book, uint32_t offset, const BookMoveRecord* record) {
    unsigned char bytes[bookRecordSize] = {};
    storeLittleEndian(bytes, record->move, 2);
    storeLittleEndian(bytes + 2, record->count, 2);
    storeLittleEndian(bytes + 4, static_cast<uint16_t>(record->score), 2);
    // bytes 6..11 are reserved and stay zero
    storeLittleEndian(bytes + 12, record->next, 4);
    writeRecordBytes(book, book->movesFile, offset, bytes);
}

int openBookFiles(BookBuilder* book, const char* pgnPath) {
    book->indexFile = nullptr;
    book->movesFile = nullptr;
    book->failed = 0;
    book->indexPath[0] = book->movesPath[0] = '\0';
    book->temporaryIndexPath[0] = book->temporaryMovesPath[0] = book->earlierMovesPath[0] = '\0';
    if (hasBookSuffix(pgnPath)) {
        printMessage("### Book source '%s' is a book file itself. ###\n", pgnPath);
        return -1;
    }
    // The source is checked before any book file is created: a book that cannot be rebuilt is
    // kept as it is.
    PgnFile source = {};
    const int sourceStatus = openPgnFile(&source, pgnPath);
    if (sourceStatus != 0) reportPgnFileFailure(&source, pgnPath);
    closePgnFile(&source);
    if (sourceStatus != 0) return -1;
    // The extension is the last '.' of the file name that does not start it.
    const char* slash = strrchr(pgnPath, '/');
    const char* name = slash != nullptr ? slash + 1 : pgnPath;
    const char* dot = strrchr(name, '.');
    const size_t stemLength =
        dot != nullptr && dot != name ? static_cast<size_t>(dot - pgnPath) : strlen(pgnPath);
    if (stemLength + sizeof ".bkm.old.tmp" > static_cast<size_t>(bookPathSize)) {
        printMessage("### Book file name for '%s' is too long. ###\n", pgnPath);
        return -1;
    }
    const int stem = static_cast<int>(stemLength);
    snprintf(book->indexPath, bookPathSize, "%.*s.bki", stem, pgnPath);
    snprintf(book->movesPath, bookPathSize, "%.*s.bkm", stem, pgnPath);
    snprintf(book->temporaryIndexPath, bookPathSize, "%.*s.bki.tmp", stem, pgnPath);
    snprintf(book->temporaryMovesPath, bookPathSize, "%.*s.bkm.tmp", stem, pgnPath);
    snprintf(book->earlierMovesPath, bookPathSize, "%.*s.bkm.old.tmp", stem, pgnPath);

    static bool removesAtExit = false;
    // Should the handler not be registered, the build still goes on: an illegal-move stop then
    // leaves the temporary files, as a kill does, and the next build replaces them.
    if (!removesAtExit) removesAtExit = atexit(removeUnfinishedBook) == 0;
    // Either file may exist from here on.
    unfinishedBook = book;
    FILE** files[2] = {&book->indexFile, &book->movesFile};
    char* paths[2] = {book->temporaryIndexPath, book->temporaryMovesPath};
    for (int i = 0; i < 2; i++) {
        *files[i] = createTemporaryFile(paths[i]);
        if (*files[i] != nullptr) continue;
        printMessage("### Book file '%s' could not be opened. ###\n", paths[i]);
        for (int j = i; j < 2; j++) paths[j][0] = '\0'; // not made, so not removed
        closeBookFiles(book);
        removeTemporaryFiles(book);
        return -1;
    }
    return 0;
}

int initBookIndex(BookBuilder* book) {
    const BookPositionRecord empty = {0, bookNoRecord, bookNoRecord};
    for (uint32_t slot = 0; slot < static_cast<uint32_t>(bookHomeSlots); slot++)
        writePositionRecord(book, slot * bookRecordSize, &empty);
    book->nextPositionRecord = bookHomeSlots;
    book->nextMoveRecord = 0;
    if (!book->failed) return 0;
    printMessage("### Book index file could not be written: no book is built. ###\n");
    return -1;
}

int buildBookFromPgn(BookBuilder* book, const char* pgnPath) {
    PgnFile pgn = {};
    if (openPgnFile(&pgn, pgnPath) != 0) {
        reportPgnFileFailure(&pgn, pgnPath);
        closePgnFile(&pgn);
        return -1;
    }
    logMessage("\nProcessing book file '%s' [%" PRId64 " game(s)]\n", pgnPath, pgn.gameCount);
    for (int64_t i = 1; i <= pgn.gameCount && !book->failed; i++) {
        GameRecord* game = loadPgnGame(&pgn, i);
        if (game == nullptr && pgn.failure != pgnFileFine) break; // the file, not the game, failed
        if (game == nullptr) continue;
        logMessage("Processing book game #%" PRId64 ".\n", i);
        addGameToBook(book, game);
        freeGameRecord(game);
    }
    const bool sourceFailed = pgn.failure != pgnFileFine;
    if (sourceFailed) reportPgnFileFailure(&pgn, pgnPath);
    closePgnFile(&pgn);
    if (sourceFailed) return -1;
    if (!book->failed) return 0;
    printMessage("### Book files could not be read or written: the book is incomplete. ###\n");
    return -1;
}

void addGameToBook(BookBuilder* book, const GameRecord* game) {
    // Read as the writer reads it: without a Result tag, the marker that ends the move text.
    const int result = resultCode(terminationMarker(game));
    if (result == 0 || startsFromFenTag(game)) {
        printMessage("Skipping book game %s-%s.\n", game->tags[tagWhite], game->tags[tagBlack]);
        return;
    }
    int plies = 0;
    for (const MoveNode* node = game->firstMove; node != nullptr && plies < bookGamePlies && !book->failed;
         node = node->next, plies++)
        addBookMove(book, &node->position, moveOfNode(node), result);
}

void addBookMove(BookBuilder* book, const BoardPosition* before, uint32_t move, int result) {
    const uint16_t moveBits = static_cast<uint16_t>(move & 0xffff);
    const uint64_t key = before->hashKey;
    const int64_t offset = findMoveRecord(book, key, moveBits);
    // These are the values for a move not seen before. For a known move the read replaces them,
    // including the next link, so writing the record back in place keeps its chain intact.
    BookMoveRecord record = {moveBits, 0, 0, bookNoRecord};
    if (offset >= 0) readMoveRecord(book, static_cast<uint32_t>(offset), &record);
    // After a failure, offset -1 does not mean that the move is new, so nothing may be appended.
    if (book->failed) return;

    if (record.count < 0xffff) record.count++;
    // The score counts for the side that made the move, the side to move in the position.
    int winner = result == bookWhiteWins ? white : result == bookBlackWins ? black : -1;
    if (winner >= 0) {
        // A win for White adds 1 to White's moves and takes 1 from Black's, while a draw raises
        // only the count. The sum is formed as an int, and a step beyond 32767 either way is
        // dropped.
        const int score = record.score + (winner == before->activeColor ? 1 : -1);
        if (score >= -32767 && score <= 32767) record.score = static_cast<int16_t>(score);
    }

    if (offset < 0)
        appendMoveRecord(book, key, &record);
    else
        writeMoveRecord(book, static_cast<uint32_t>(offset), &record);
}

int closeBookFiles(BookBuilder* book) {
    int status = 0;
    FILE** files[2] = {&book->indexFile, &book->movesFile};
    for (FILE** file : files) {
        if (*file == nullptr) continue;
        // Closing flushes buffered data, so a full disk may show up only here. The second file is
        // closed even if the first fails, and cleared handles make a repeated call harmless.
        if (fclose(*file) != 0) status = -1;
        *file = nullptr;
    }
    return status;
}

int finishBookFiles(BookBuilder* book, int status) {
    if (book->temporaryIndexPath[0] == '\0') {
        closeBookFiles(book);
        return status == 0 ? 0 : -1;
    }
    bool written =
        status == 0 && !book->failed && isSyncedToDisk(book->indexFile) && isSyncedToDisk(book->movesFile);
    if (closeBookFiles(book) != 0) written = false;
    if (!written) {
        if (status == 0) printMessage("### Book files could not be written completely. ###\n");
        removeTemporaryFiles(book);
        return -1;
    }
    // Moves first, index last: the index is the file a book is looked up in, and its records link
    // into the moves file. Until the moves file is renamed nothing has changed. The earlier moves
    // file keeps a second name meanwhile, so that a failed second rename can put the earlier book
    // back whole; a kill between the two renames leaves the new moves beside the old index, the
    // new index still under its temporary name, and the next build puts a whole book in place.
    bool hadMoves = true;
    if (!keepEarlierMoves(book, &hadMoves)) {
        printMessage("### Book file '%s' could not be kept while it is replaced: %s. ###\n", book->movesPath,
                     strerror(errno));
        removeTemporaryFiles(book);
        return -1;
    }
    if (rename(book->temporaryMovesPath, book->movesPath) != 0) {
        printMessage("### Book file '%s' could not be replaced: %s. ###\n", book->movesPath, strerror(errno));
        unlink(book->earlierMovesPath);
        removeTemporaryFiles(book);
        return -1;
    }
    if (rename(book->temporaryIndexPath, book->indexPath) == 0) {
        unlink(book->earlierMovesPath);
        forgetTemporaryFiles(book);
        return 0;
    }
    const int reason = errno;
    // The earlier moves file back over the new one; without one, the new one goes.
    const bool restored =
        hadMoves ? rename(book->earlierMovesPath, book->movesPath) == 0 : unlink(book->movesPath) == 0;
    if (!restored) {
        // Neither book is whole: both new files and the earlier moves stay, to be put right by hand.
        printMessage("### Book file '%s' could not be replaced: %s; the new one is '%s', and the earlier "
                     "moves file is '%s'. ###\n",
                     book->indexPath, strerror(reason), book->temporaryIndexPath, book->earlierMovesPath);
        forgetTemporaryFiles(book);
        return -1;
    }
    printMessage("### Book file '%s' could not be replaced: %s; the earlier book is kept. ###\n",
                 book->indexPath, strerror(reason));
    removeTemporaryFiles(book);
    return -1;
}

// Returns a byte offset, or -1 when the key is absent or a read failed. The 64-bit result leaves
// room for -1 beside every 32-bit offset. Key 10010, for example, starts at slot 3, offset 48.
int64_t findPositionRecord(BookBuilder* book, uint64_t key) {
    uint32_t offset = static_cast<uint32_t>(key % static_cast<uint64_t>(bookHomeSlots)) * bookRecordSize;
    for (int64_t steps = 0; !isChainTooLong(book, steps, book->nextPositionRecord); steps++) {
        BookPositionRecord record;
        readPositionRecord(book, offset, &record);
        if (book->failed) return -1;
        // An empty home slot has key 0; it holds no position, even for key 0.
        if (record.key == key) return record.firstMove == bookNoRecord ? int64_t{-1} : int64_t{offset};
        if (record.next == bookNoRecord) return -1;
        offset = record.next;
    }
    return -1;
}

int64_t findMoveRecord(BookBuilder* book, uint64_t key, uint16_t move) {
    const int64_t position = findPositionRecord(book, key);
    if (position < 0) return -1;
    BookPositionRecord entry;
    readPositionRecord(book, static_cast<uint32_t>(position), &entry);
    uint32_t offset = entry.firstMove;
    for (int64_t steps = 0; offset != bookNoRecord && !isChainTooLong(book, steps, book->nextMoveRecord);
         steps++) {
        BookMoveRecord record;
        readMoveRecord(book, offset, &record);
        if (book->failed) return -1;
        if (record.move == move) return offset;
        offset = record.next;
    }
    return -1;
}

void appendMoveRecord(BookBuilder* book, uint64_t key, const BookMoveRecord* record) {
    uint32_t offset;
    if (!takeRecordNumber(book, &book->nextMoveRecord, &offset)) return;
    // The new record is written before anything links to it. It goes to the end of the chain, and
    // the caller must have found that the move is not there yet.
    writeMoveRecord(book, offset, record);

    const int64_t position = findPositionRecord(book, key);
    if (position < 0) {
        const BookPositionRecord entry = {key, bookNoRecord, offset};
        insertPositionRecord(book, &entry);
        return;
    }
    BookPositionRecord entry;
    readPositionRecord(book, static_cast<uint32_t>(position), &entry);
    uint32_t last = entry.firstMove;
    BookMoveRecord lastRecord;
    readMoveRecord(book, last, &lastRecord);
    // A failed read also ends this loop, and the write after it is then refused because failed is
    // set.
    for (int64_t steps = 0; lastRecord.next != bookNoRecord && !book->failed; steps++) {
        if (isChainTooLong(book, steps, book->nextMoveRecord)) return;
        last = lastRecord.next;
        readMoveRecord(book, last, &lastRecord);
    }
    lastRecord.next = offset;
    writeMoveRecord(book, last, &lastRecord);
}

void insertPositionRecord(BookBuilder* book, const BookPositionRecord* record) {
    const uint32_t home =
        static_cast<uint32_t>(record->key % static_cast<uint64_t>(bookHomeSlots)) * bookRecordSize;
    BookPositionRecord homeRecord;
    readPositionRecord(book, home, &homeRecord);
    if (book->failed) return;
    // The home slot is filled before any overflow record is made, so an empty home slot has no
    // chain behind it and can be overwritten whole.
    if (homeRecord.firstMove == bookNoRecord) {
        writePositionRecord(book, home, record);
        return;
    }
    uint32_t offset;
    // The first overflow record gets number 10007, at offset 160112, and is linked behind the last
    // record of the home slot's chain.
    if (!takeRecordNumber(book, &book->nextPositionRecord, &offset)) return;
    writePositionRecord(book, offset, record);
    uint32_t last = home;
    BookPositionRecord lastRecord = homeRecord;
    for (int64_t steps = 0; lastRecord.next != bookNoRecord && !book->failed; steps++) {
        if (isChainTooLong(book, steps, book->nextPositionRecord)) return;
        last = lastRecord.next;
        readPositionRecord(book, last, &lastRecord);
    }
    lastRecord.next = offset;
    writePositionRecord(book, last, &lastRecord);
}
