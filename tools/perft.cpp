// corvantis-perft: counts the leaves of the legal move tree with the engine's staged move
// iterator (normal program, no hash move, empty killers) and its make, unmake and legality
// test, for one position or for a file of positions with published counts.
//   corvantis-perft [--make-leaves] DEPTH FEN                 one line per root move, then the total
//   corvantis-perft [--make-leaves] --suite FILE [MAXNODES]   checks every depth up to MAXNODES
// The last ply's moves are counted without being made where the legality test needs no move
// made (out of check, no king move, no en passant, no pinned piece); --make-leaves makes, tests
// and takes back every leaf move instead.
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/io.h"
#include "base/tools.h"
#include "board/bitboard.h"
#include "board/context.h"
#include "board/fen.h"
#include "board/history.h"
#include "board/makemove.h"
#include "board/movegeneration.h"
#include "board/moveiterator.h"
#include "board/position.h"
#include "board/textforms.h"
#include "tools/common/toolarguments.h"

namespace {

constexpr int maximumDepth = 64; // the context has ply records for 64 moves
constexpr uint64_t defaultMaximumLeaves = 10000000;

SearchContext context;
uint16_t historyValues[historyTableSize]; // all zero: quiet moves keep their generation order
uint64_t leavesCounted = 0;
bool makeEveryLeaf = false;

void prepareTables() {
    initDistanceTables();
    initHistoryPieceIndex();
    initBitboards();
    initPositionTables();
    initFenLetters();
    initMoveGenerationStages();
}

// Root from the FEN with empty killers on every ply; false when the FEN is refused.
bool setUpRoot(const char* fen) {
    if (setRootFromFen(&context, fen) != 0) return false;
    for (PlyRecord& ply : context.plies)
        for (int32_t& killer : ply.killers) killer = static_cast<int32_t>(noMove);
    return true;
}

// Makes the move at the current ply, whose state savePlyState has saved; false (with the move
// taken back) when it is illegal.
bool makeLegalMove(uint32_t move, bool inCheck) {
    if (makeMove(&context, move) == 0 && isMadeMoveLegal(&context, inCheck)) return true;
    unmakeMove(&context);
    return false;
}

// The legal moves of the node whose children are the leaves. Out of check, a move of a piece
// other than the king that is not pinned and not an en-passant capture is legal as it stands.
uint64_t countLastPly(MoveIterator* iterator, bool inCheck) {
    const BoardPosition* position = &context.position;
    const int side = position->activeColor;
    const int king = position->kingSquare[side];
    const uint64_t pinned = inCheck ? 0 : pinnedPieces(position, 1 - side);
    uint64_t leaves = 0;
    for (uint32_t move = nextMove(iterator); move != noMove; move = nextMove(iterator)) {
        const int from = moveFrom(move);
        if (!inCheck && from != king && !hasSquare(pinned, from) &&
            moveTo(move) != position->enPassantSquare) {
            leaves++;
        } else if (makeLegalMove(move, inCheck)) {
            leaves++;
            unmakeMove(&context);
        }
    }
    return leaves;
}

uint64_t countLeaves(int depth) {
    if (depth == 0) return 1;
    MoveIterator iterator;
    initMoveIterator(&iterator, &context.position, context.plies[context.ply].killers, historyValues, noMove,
                     false);
    const bool inCheck = !isNotInCheck(&context.position);
    savePlyState(&context);
    if (depth == 1 && !makeEveryLeaf) return countLastPly(&iterator, inCheck);
    uint64_t leaves = 0;
    for (uint32_t move = nextMove(&iterator); move != noMove; move = nextMove(&iterator)) {
        if (!makeLegalMove(move, inCheck)) continue;
        leaves += depth == 1 ? 1 : countLeaves(depth - 1);
        unmakeMove(&context);
    }
    return leaves;
}

// Coordinate form of a move: e2e4, e7e8q.
void moveToText(uint32_t move, char* buffer) {
    static const char promotionLetters[16] = {0, 0, 0, 0, 0, 0, 'r', 0, 'n', 0, 'b', 0, 0, 0, 'q', 0};
    squareToText(moveFrom(move), buffer);
    squareToText(moveTo(move), buffer + 2);
    buffer[4] = promotionLetters[movePromotion(move)];
    buffer[5] = '\0';
}

uint64_t countRootMoves(int depth, bool printMoves) {
    if (depth == 0) return 1;
    MoveIterator iterator;
    initMoveIterator(&iterator, &context.position, context.plies[0].killers, historyValues, noMove, false);
    const bool inCheck = !isNotInCheck(&context.position);
    savePlyState(&context);
    uint64_t total = 0;
    for (uint32_t move = nextMove(&iterator); move != noMove; move = nextMove(&iterator)) {
        if (!makeLegalMove(move, inCheck)) continue;
        uint64_t leaves = countLeaves(depth - 1);
        unmakeMove(&context);
        total += leaves;
        if (printMoves) {
            char text[6];
            moveToText(move, text);
            std::printf("%s: %" PRIu64 "\n", text, leaves);
        }
    }
    leavesCounted += total;
    return total;
}

void reportSpeed(int64_t startTime) {
    int64_t elapsed = currentMilliseconds() - startTime;
    double seconds = static_cast<double>(elapsed) / 1000.0;
    double rate = elapsed > 0 ? static_cast<double>(leavesCounted) / seconds : 0.0;
    std::fprintf(stderr, "%" PRIu64 " leaves in %.3f s: %.0f leaves per second\n", leavesCounted, seconds,
                 rate);
}

int runOne(uint64_t depth, const std::string& fen) {
    if (!setUpRoot(fen.c_str())) {
        std::fprintf(stderr, "not a valid FEN: %s\n", fen.c_str());
        return 2;
    }
    int64_t start = currentMilliseconds();
    uint64_t total = countRootMoves(static_cast<int>(depth), true);
    std::printf("%" PRIu64 "\n", total);
    reportSpeed(start);
    return 0;
}

// One suite line: "FEN ;D1 n ;D2 n ..."; every depth whose count is at most the limit is
// counted and compared.
void checkSuiteLine(char* line, uint64_t maximumLeaves, int* passed, int* failed) {
    char* fields = std::strchr(line, ';');
    if (fields == nullptr) {
        std::printf("no counts: %s\n", line);
        (*failed)++;
        return;
    }
    *fields++ = '\0';
    if (!setUpRoot(line)) {
        std::printf("not a valid FEN: %s\n", line);
        (*failed)++;
        return;
    }
    for (char* field = std::strtok(fields, ";"); field != nullptr; field = std::strtok(nullptr, ";")) {
        char depthText[16], countText[32];
        uint64_t depth, expected;
        if (std::sscanf(field, " D%15s %31s", depthText, countText) != 2 ||
            !readNumber(depthText, 0, maximumDepth, &depth) ||
            !readNumber(countText, 0, UINT64_MAX, &expected)) {
            std::printf("bad count field \"%s\" for %s\n", field, line);
            (*failed)++;
            continue;
        }
        if (expected > maximumLeaves) continue;
        uint64_t counted = countRootMoves(static_cast<int>(depth), false);
        if (counted == expected) {
            (*passed)++;
        } else {
            std::printf("%s depth %" PRIu64 ": %" PRIu64 " expected, %" PRIu64 " counted\n", line, depth,
                        expected, counted);
            (*failed)++;
        }
    }
}

int runSuite(const char* fileName, uint64_t maximumLeaves) {
    FILE* file = std::fopen(fileName, "r");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", fileName);
        return 2;
    }
    int passed = 0, failed = 0;
    int64_t start = currentMilliseconds();
    char line[8192];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        size_t length = std::strlen(line);
        if (length == sizeof line - 1 && line[length - 1] != '\n') {
            std::printf("line too long\n");
            failed++;
            int c;
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
            continue;
        }
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';
        if (std::strspn(line, " \t") == length) continue; // blank line
        checkSuiteLine(line, maximumLeaves, &passed, &failed);
    }
    std::fclose(file);
    std::printf("%d passed, %d failed\n", passed, failed);
    reportSpeed(start);
    return failed == 0 ? 0 : 1;
}

// The blank-separated fields of a text: a FEN has at most six, and the parser would pass over
// anything after them.
int fieldCount(const std::string& text) {
    int count = 0;
    for (size_t i = 0; i < text.size(); i++)
        if (!std::isspace(static_cast<unsigned char>(text[i])) &&
            (i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1]))))
            count++;
    return count;
}

const char* const usage = "usage: corvantis-perft [--make-leaves] DEPTH FEN\n"
                          "       corvantis-perft [--make-leaves] --suite FILE [MAXNODES]\n";

} // namespace

int main(int argc, char** argv) {
    // The tool keeps no log file: an engine in this directory keeps its own.
    keepNoLogFile(stdout);
    ToolArguments arguments = startToolArguments(argc, argv, "corvantis-perft", usage);
    if (isHelpRequested(&arguments)) return 0;
    prepareTables();
    const char* first = nextArgument(&arguments);
    if (first != nullptr && std::strcmp(first, "--make-leaves") == 0) {
        makeEveryLeaf = true;
        first = nextArgument(&arguments);
    }
    if (first == nullptr) return refuseCommandLine(&arguments, "no DEPTH or --suite given");
    if (std::strcmp(first, "--suite") == 0) {
        const char* fileName = optionValue(&arguments, first);
        if (fileName == nullptr) return refusedCommandLineStatus;
        uint64_t maximumLeaves = defaultMaximumLeaves;
        const char* limit = nextArgument(&arguments);
        if (limit != nullptr && !readNumber(limit, 0, UINT64_MAX, &maximumLeaves))
            return refuseCommandLine(&arguments, "MAXNODES must be a number: %s", limit);
        if (const char* stray = nextArgument(&arguments)) return refuseArgument(&arguments, stray);
        return runSuite(fileName, maximumLeaves);
    }
    if (isOptionWord(first)) return refuseArgument(&arguments, first);
    uint64_t depth = 0;
    if (!readNumber(first, 0, maximumDepth, &depth))
        return refuseCommandLine(&arguments, "DEPTH must be a number from 0 to %d: %s", maximumDepth, first);
    // The FEN may come as one argument or as its six fields.
    std::string fen;
    while (const char* field = nextArgument(&arguments)) {
        if (!fen.empty()) fen += ' ';
        fen += field;
    }
    if (fen.empty()) return refuseCommandLine(&arguments, "no FEN given");
    if (fieldCount(fen) > 6)
        return refuseCommandLine(&arguments, "more than the six fields of a FEN: %s", fen.c_str());
    return runOne(depth, fen);
}
