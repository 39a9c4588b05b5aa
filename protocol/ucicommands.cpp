// "position" records the game to search; "go" sets the clocks and starts the search threads;
// "stop" and "ponderhit" steer a running search. Every "go" gets exactly one "bestmove".
#include "protocol/ucicommands.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/io.h"
#include "base/tools.h"
#include "board/fen.h"
#include "board/move.h"
#include "board/textforms.h"
#include "protocol/uci.h"
#include "protocol/ucioutput.h"

UciState uciState;
SearchContext rootContext;
SearchTask searchTask;
int32_t lastPositionMoveCount = 1000;

void initUciState() {
    for (TimeControl& clock : uciState.clocks) clock = TimeControl{0, 0, 0, 300000};
    uciState.timeMode = timeModeTimed;
    uciState.sideToMove = 0;
    uciState.searching = 0;
    uciState.pondering = 0;
    uciState.bestMoveSent = 1;
    uciState.holdBestMove = 0;
    clearGameRecord(&uciState.game);
    rootContext.pondering = 0;
    rootContext.eventCallback = onSearchEvent;
    rootContext.lastReportedValue = 0;
    searchTask.type = taskSearch;
    searchTask.context = &rootContext;
}

int readNumberAfterWord(const char* line, const char* word, int defaultValue) {
    const char* found = findWord(line, word);
    if (found == nullptr) return defaultValue;
    char number[256];
    copyNextWord(found + strlen(word), number, sizeof number);
    return leadingInteger(number);
}

// The FEN between "fen" and "moves" into the game's FEN tag, when it is one the board accepts.
// A rejected or overlong FEN leaves the standard start position; returns false then.
static bool takeFen(const char* line, const char* fenWord, const char* movesWord) {
    const char* first = fenWord + 3;
    const char* last = movesWord != nullptr ? movesWord : first + strlen(first);
    size_t length = last > first ? static_cast<size_t>(last - first) : 0;
    if (length >= gameTagSize) {
        logMessage("### FEN of %u characters in \"%.40s...\" is too long; start position used ###\n",
                   static_cast<unsigned>(length), line);
        return false;
    }
    char fen[gameTagSize];
    memcpy(fen, first, length);
    fen[length] = '\0';
    trimWhitespace(fen);
    BoardPosition check;
    if (parseFen(fen, &check) != 0) {
        logMessage("### Invalid FEN \"%s\"; start position used ###\n", fen);
        return false;
    }
    memcpy(uciState.game.tags[tagFen], fen, strlen(fen) + 1);
    snprintf(uciState.game.tags[tagSetUp], gameTagSize, "1");
    return true;
}

void handlePosition(const char* line) {
    resetGameRecord(&uciState.game);
    const char* fenWord = findWord(line, "fen");
    const char* movesWord = findWord(line, "moves");
    if (movesWord != nullptr && fenWord != nullptr && movesWord < fenWord) fenWord = nullptr;
    bool fenAccepted = fenWord == nullptr || takeFen(line, fenWord, movesWord);
    if (movesWord == nullptr) return;

    int count = 0;
    const char* next = fenAccepted ? movesWord + 5 : ""; // no moves for a refused FEN
    for (;;) {
        while (*next == ' ' || *next == '\t') next++;
        if (*next == '\0') break;
        size_t length = strcspn(next, " \t\r\n\v\f");
        char word[8];
        bool wellFormed = length < sizeof word;
        if (wellFormed) {
            memcpy(word, next, length);
            word[length] = '\0';
            wellFormed = isCoordinateMoveText(word);
        }
        if (!wellFormed) {
            logMessage("### Malformed move \"%.*s\" in the position command; moves end here ###\n",
                       static_cast<int>(length > 40 ? 40 : length), next);
            break;
        }
        if (appendMoveToGame(&uciState.game, parseCoordinateMove(word)) != 0) {
            logMessage("### Illegal move \"%s\" in the position command; moves end here ###\n", word);
            break;
        }
        count++;
        next += length;
    }
    if (count < lastPositionMoveCount - 1) {
        newGameFlag.store(1, std::memory_order_relaxed);
        rootContext.lastReportedValue = 0;
    }
    lastPositionMoveCount = count;
}

void stopSearch() {
    stopSearchThreads();
    uciState.pondering = 0;
    uciState.holdBestMove = 0;
}

// Waits for the search threads with the I/O mutex let go, so that an ending search can write
// its last lines meanwhile.
static void joinSearchThreadsWithoutIo() {
    unlockIo();
    joinSearchThreads();
    lockIo();
}

void finishRunningSearch(bool keepHeldAnswer) {
    // A ponder search or an analysis that is cut short keeps its answer for "stop" or
    // "ponderhit"; any other search writes its "bestmove" while it is joined. Once the first
    // thread has answered, the helpers may still be on their way out (its stop reaches them at
    // their next node) and still read the task: they are joined all the same.
    if (uciState.searching && !keepHeldAnswer)
        stopSearch();
    else
        stopSearchThreads();
    joinSearchThreadsWithoutIo();
}

void answerLastSearch() {
    // A result that is held back (a ponder search or an analysis that ended by itself) is written
    // once every thread has ended, so that no thread writes the context while it is read.
    finishRunningSearch(false);
    if (!uciState.bestMoveSent) sendBestMove(mainThreadContext());
}

void handleGo(const char* line) {
    // The last search's answer comes first, and every thread of it is joined before the task
    // and the root change under it.
    answerLastSearch();
    uciState.searching = 1;
    uciState.holdBestMove = 0;
    searchTask.type = taskSearch;
    searchTask.context = &rootContext;
    if (setRootFromGame(&rootContext, &uciState.game) != 0) {
        resetGameRecord(&uciState.game); // cannot happen: "position" keeps only sound FENs
        setRootFromGame(&rootContext, &uciState.game);
    }
    const BoardPosition& root = rootContext.basePosition;
    uciState.sideToMove = root.activeColor;
    searchTask.depthLimit = 0;
    searchTask.nodeLimit = 0;

    bool hasDepth = findWord(line, "depth") != nullptr, hasNodes = findWord(line, "nodes") != nullptr;
    if (hasDepth || hasNodes) {
        uciState.timeMode = timeModeUnlimited;
        if (hasDepth) {
            int depth = readNumberAfterWord(line, "depth", 0);
            searchTask.depthLimit = depth < 1 ? 1 : depth;
        }
        if (hasNodes) {
            int nodes = readNumberAfterWord(line, "nodes", 0);
            searchTask.nodeLimit = nodes < 1 ? 1 : static_cast<uint64_t>(nodes);
        }
    } else if (findWord(line, "mate") != nullptr) {
        searchTask.type = taskMateSearch;
        searchTask.mateIn = readNumberAfterWord(line, "mate", 0);
        uciState.timeMode = timeModeUnlimited;
    } else if (findWord(line, "movetime") != nullptr) {
        uciState.timeMode = timeModeTimed;
        for (TimeControl& clock : uciState.clocks) {
            clock.remainingTime = -1;
            clock.increment = readNumberAfterWord(line, "movetime", 0);
        }
    } else if (findWord(line, "infinite") != nullptr) {
        uciState.timeMode = timeModeUnlimited;
    } else {
        uciState.timeMode = timeModeTimed;
        int moveNumber = root.moveNumber;
        int movesToGo = readNumberAfterWord(line, "movestogo", 0);
        uciState.clocks[0].remainingTime = readNumberAfterWord(line, "wtime", 1000);
        uciState.clocks[0].increment = readNumberAfterWord(line, "winc", 0);
        uciState.clocks[1].remainingTime = readNumberAfterWord(line, "btime", 1000);
        uciState.clocks[1].increment = readNumberAfterWord(line, "binc", 0);
        // A huge "movestogo" puts the end of the control at the largest move number.
        const int64_t controlEnd = movesToGo > 0 ? int64_t{movesToGo} + moveNumber - 1 : 0;
        for (TimeControl& clock : uciState.clocks) {
            clock.movesPlayed = moveNumber - 1;
            clock.controlMoves = static_cast<int32_t>(controlEnd < INT32_MAX ? controlEnd : INT32_MAX);
        }
    }
    // An analysis answers when the GUI says "stop", also when a depth, node or mate limit or a
    // fixed time ends its search before.
    uciState.holdBestMove = findWord(line, "infinite") != nullptr;
    uint8_t ponder = findWord(line, "ponder") != nullptr;
    uciState.pondering = ponder;
    rootContext.pondering = ponder;
    uciState.bestMoveSent = 0;
    startSearch(&searchTask, &uciState.clocks[uciState.sideToMove], uciState.timeMode);
}

void handleStop() {
    if (uciState.searching) {
        stopSearch(); // the search writes its "bestmove" when it has ended
        return;
    }
    if (!uciState.bestMoveSent)
        answerLastSearch();
    else
        writeUciLine("readyok");
}

void handlePonderhit() {
    if (uciState.searching) {
        if (!uciState.pondering) return; // a second "ponderhit", or no ponder search
        uciState.pondering = 0;
        SearchContext* first = mainThreadContext();
        if (loadFlag(first->timeUpWhilePondering) && !loadFlag(first->valueDropping))
            stopSearchThreads();
        else
            clearThreadPondering();
        return;
    }
    // The ponder search ended by itself: its answer was held back for this moment.
    if (!uciState.bestMoveSent && !uciState.holdBestMove) answerLastSearch();
}
