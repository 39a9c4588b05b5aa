// Protocol lines, the I/O mutex and the search events. The "info" lines put "pv" last: GUIs
// read every word after it as a move.
#include "protocol/ucioutput.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <pthread.h>

#include "base/tools.h"
#include "board/context.h"
#include "board/makemove.h"
#include "board/move.h"
#include "protocol/ucicommands.h"
#include "search/hash.h"
#include "search/threads.h"

// Formats what the engine tells the GUI and keeps lines from different threads apart. Search
// threads enter through onSearchEvent, which takes the mutex, writes the lines the event calls for
// and lets go; command handlers reach sendBestMove with the mutex already held. The writing
// functions do not lock, and the mutex is not recursive, so onSearchEvent must not be called by a
// thread that holds it. The flags in uciState, shared with those handlers, decide whether a
// finished search answers at once.
static pthread_mutex_t ioMutex = PTHREAD_MUTEX_INITIALIZER;

void lockIo() {
    pthread_mutex_lock(&ioMutex);
}

void unlockIo() {
    pthread_mutex_unlock(&ioMutex);
}

// Text beyond 4095 characters is cut. The line end is written separately, so even a cut line is
// terminated.
void writeUciLine(const char* format, ...) {
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    fputs(buffer, stdout);
    fputc('\n', stdout);
    // Output to a pipe is buffered, so without the flush a GUI could wait for an answer that was
    // already written.
    fflush(stdout);
}

// buffer needs six bytes. Squares count from a1 = 0 along the ranks: 12 has file 4 and rank 1,
// which gives "e2", and 28 gives "e4".
void moveToText(uint32_t move, char* buffer) {
    static const char promotionLetters[16] = {0, 0, 0, 0, 0, 0, 'r', 0, 'n', 0, 'b', 0, 0, 0, 'q', 0};
    int from = moveFrom(move), to = moveTo(move);
    buffer[0] = static_cast<char>('a' + (from & 7));
    buffer[1] = static_cast<char>('1' + (from >> 3));
    buffer[2] = static_cast<char>('a' + (to & 7));
    buffer[3] = static_cast<char>('1' + (to >> 3));
    // Without a promotion the letter is 0, which already ends the text after four characters.
    char letter = promotionLetters[movePromotion(move)];
    buffer[4] = letter;
    buffer[5] = '\0';
}

void scoreToUciText(int score, char* buffer, int size) {
    if (score > 29500)
        snprintf(buffer, static_cast<size_t>(size), "mate %d", (30001 - score) / 2);
    else if (score <= -30000) // mated at the root itself
        snprintf(buffer, static_cast<size_t>(size), "mate 0");
    else if (score < -29500)
        snprintf(buffer, static_cast<size_t>(size), "mate -%d", (score + 30000) / 2);
    else
        snprintf(buffer, static_cast<size_t>(size), "cp %d", score);
}

// The search reads the clock only every 65536 nodes: the time of a line is read when the line is
// written, so that "time" and "nps" are the time spent.
static double elapsedMilliseconds(const SearchContext* context, int64_t now) {
    return static_cast<double>(now - context->startTime);
}

static void sendCurrentMoveLine(SearchContext* context) {
    if (context->currentMoveNumber <= 0) return; // the mate search names no root move
    char move[8];
    moveToText(static_cast<uint32_t>(context->currentMove), move);
    writeUciLine("info depth %d seldepth %d currmove %s currmovenumber %d", context->iteration,
                 context->selDepth, move, context->currentMoveNumber);
}

static void sendStatisticsLine(SearchContext* context, double elapsed) {
    uint64_t nodes = totalNodeCount();
    double seconds = elapsed / 1000 > 0.001 ? elapsed / 1000 : 0.001;
    const TranspositionTable* table = context->transpositionTable;
    double hashfull = 0;
    if (table != nullptr && table->entryCount > 0)
        hashfull = static_cast<double>(table->newEntryCount.load(std::memory_order_relaxed)) * 1000 /
                   static_cast<double>(table->entryCount);
    writeUciLine("info time %.0f nodes %" PRIu64 " nps %.0f hashfull %.0f tbhits %" PRIu64, elapsed, nodes,
                 static_cast<double>(nodes) / seconds, hashfull, context->tablebaseHits);
}

// The score is written only once the search has a value and the line only with a move in it: a
// GUI shows what it reads, and a 0.00 or an empty line that no search found misleads. A value
// that an aspiration search found outside its window is written as the bound it is, so that a
// GUI shows it as provisional: "score mate -19 lowerbound" says the side is mated in no fewer.
static void sendPvLine(SearchContext* context, double elapsed) {
    char line[256] = " pv";
    int length = 3;
    int count = context->pvLength < 8 ? context->pvLength : 8;
    for (int i = 0; i < count && context->pvMoves[i] != noMove; i++) {
        char move[8];
        moveToText(context->pvMoves[i], move);
        length += snprintf(line + length, sizeof line - static_cast<size_t>(length), " %s", move);
    }
    if (length == 3) line[0] = '\0';
    char score[48] = "";
    if (context->hasRootValue) {
        char value[24];
        scoreToUciText(context->bestValue, value, sizeof value);
        const char* bound = context->bestValueBound == scoreLowerBound   ? " lowerbound"
                            : context->bestValueBound == scoreUpperBound ? " upperbound"
                                                                         : "";
        snprintf(score, sizeof score, " score %s%s", value, bound);
    }
    writeUciLine("info depth %d seldepth %d time %.0f nodes %" PRIu64 "%s tbhits %" PRIu64 "%s",
                 context->iteration, context->selDepth, elapsed, context->nodeCount, score,
                 context->tablebaseHits, line);
    context->pvLinesSent++;
}

// The principal-variation line of a search event, once 250 ms have passed.
static void sendPvInfo(SearchContext* context, double elapsed) {
    if (elapsed >= 250) sendPvLine(context, elapsed);
}

// Some legal move of the position, or noMove when it has none.
static uint32_t anyLegalMove(const BoardPosition* position) {
    static const int promotions[] = {0, whiteQueen, whiteRook, whiteBishop, whiteKnight};
    for (int from = 0; from < 64; from++) {
        // The empty test is needed because an empty square's 0 has the same low bit as colour 0.
        if (position->board[from] == 0 || (position->board[from] & 1) != position->activeColor) continue;
        for (int to = 0; to < 64; to++)
            for (int promotion : promotions)
                if (isLegalMove(position, packMove(from, to, promotion)))
                    return packMove(from, to, promotion);
    }
    return noMove;
}

void sendBestMove(SearchContext* context) {
    // The final line is written when the search has ended, at once or when "stop" or
    // "ponderhit" asks for a held answer: its time is the search's own, from start to end.
    const int64_t end = context->endTime >= context->startTime ? context->endTime : currentMilliseconds();
    uint32_t best = static_cast<uint32_t>(context->bestMove);
    bool fromSearch = isLegalMove(&context->basePosition, best);
    if (!fromSearch) {
        // No search result to answer with: some legal move, which is then the whole line, and
        // no value.
        best = anyLegalMove(&context->basePosition);
        if (best != noMove) {
            context->pvMoves[0] = static_cast<uint16_t>(best);
            context->pvLength = 1;
            context->hasRootValue = 0;
        }
    }
    sendPvLine(context, elapsedMilliseconds(context, end));
    if (best == noMove) {
        writeUciLine("bestmove 0000");
        uciState.bestMoveSent = 1;
        return;
    }
    char bestText[8], ponderText[8];
    moveToText(best, bestText);
    if (fromSearch) rootContext.lastReportedValue = static_cast<int16_t>(moveValue(best) & 0xffff);
    static SearchContext scratch; // used only under the I/O mutex
    scratch = *context;
    setRootPosition(&scratch, &context->basePosition);
    playMove(&scratch, best);
    uint32_t ponder = fromSearch && context->pvLength > 1 ? context->pvMoves[1] : noMove;
    if (ponder != noMove && isLegalMove(&scratch.position, ponder)) {
        moveToText(ponder, ponderText);
        writeUciLine("bestmove %s ponder %s", bestText, ponderText);
    } else {
        writeUciLine("bestmove %s", bestText);
    }
    uciState.bestMoveSent = 1;
}

void writeSearchEvent(int event, SearchContext* context, int64_t now) {
    const double elapsed = elapsedMilliseconds(context, now);
    switch (event) {
    case eventSearchDone:
        // A ponder search or an analysis keeps its answer until "ponderhit" or "stop".
        if (!uciState.pondering && !uciState.holdBestMove) sendBestMove(context);
        uciState.searching = 0;
        uciState.pondering = 0;
        break;
    case eventPvInfo: sendPvInfo(context, elapsed); break;
    case eventNewPv: sendPvLine(context, elapsed); break;
    case eventCurrentMove:
        if (elapsed >= 500) sendCurrentMoveLine(context);
        break;
    case eventStatistics:
        sendStatisticsLine(context, elapsed);
        if (elapsed >= 500) sendCurrentMoveLine(context);
        if (context->pvLinesSent == 0) sendPvInfo(context, elapsed);
        break;
    default: break;
    }
}

void onSearchEvent(int event, SearchContext* context) {
    lockIo();
    writeSearchEvent(event, context, currentMilliseconds());
    unlockIo();
}
