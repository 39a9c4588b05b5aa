// The UCI command loop: one command per line, handled under the I/O mutex so that its answer
// never mixes with a search's "info" and "bestmove" lines.
#include "protocol/uci.h"

#include <cctype>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "base/engineoptions.h"
#include "base/io.h"
#include "base/tools.h"
#include "evaluation/evaluationtables.h"
#include "protocol/ucicommands.h"
#include "protocol/ucioutput.h"
#include "search/hash.h"
#include "search/threads.h"
#include "tablebase/blockcache.h"
#include "tablebase/registration.h"

namespace {

// Picks a handler for each input line by its first word and turns option text into engine
// settings. Both option tables serve twice: announceOptions derives the bounds from an entry, and
// handleSetOption finds the same entry by name and writes through its pointer, so for piece values
// the announced and the accepted range agree. Number text ends up in leadingInteger, mostly by way
// of a clamping parser. The I/O mutex is taken once per line, and a handler that must wait for
// search threads lets go of it meanwhile.
struct PieceValueOption {
    const char* name;
    int32_t* value;
    int defaultValue;
};

// The piece values in the order "uci" announces them; the bishop pair is atomic and apart.
const PieceValueOption pieceValueOptions[] = {
    {"Value Pawn Opening", &valuePawnOpening, 75},      {"Value Pawn Endgame", &valuePawnEndgame, 90},
    {"Value Knight Opening", &valueKnightOpening, 350}, {"Value Knight Endgame", &valueKnightEndgame, 330},
    {"Value Bishop Opening", &valueBishopOpening, 350}, {"Value Bishop Endgame", &valueBishopEndgame, 330},
    {"Value Rook Opening", &valueRookOpening, 500},     {"Value Rook Endgame", &valueRookEndgame, 520},
    {"Value Queen Opening", &valueQueenOpening, 975},   {"Value Queen Endgame", &valueQueenEndgame, 975},
};

// Needs its own type because a pointer to an atomic does not fit the plain int32_t pointer of the
// other table.
struct BishopPairOption {
    const char* name;
    std::atomic<int32_t>* value;
    int defaultValue;
};

const BishopPairOption bishopPairOptions[] = {
    {"Value Bishop pair Opening", &valueBishopPairOpening, 50},
    {"Value Bishop pair Endgame", &valueBishopPairEndgame, 70},
};

// UCI option names are not case-sensitive: "setoption name hash value 128" sets "Hash".
bool isOptionName(const char* name, const char* optionName) {
    return strcasecmp(name, optionName) == 0;
}

bool isKnownOptionName(const char* name) {
    static const char* const otherNames[] = {"Hash",   "NalimovPath",       "NalimovCache",
                                             "Ponder", "Number Of Threads", "Threat Limit"};
    for (const char* optionName : otherNames)
        if (isOptionName(name, optionName)) return true;
    for (const PieceValueOption& option : pieceValueOptions)
        if (isOptionName(name, option.name)) return true;
    for (const BishopPairOption& option : bishopPairOptions)
        if (isOptionName(name, option.name)) return true;
    return false;
}

// The text between "name " and the "value" word at valueWord, cut to 255 characters.
void copyOptionName(const char* nameWord, const char* valueWord, char* name) {
    name[0] = '\0';
    const char* first = nameWord + 5;
    const char* last = valueWord - 1; // one past the name: the blank before "value"
    if (last <= first) return;
    size_t length = static_cast<size_t>(last - first);
    if (length > 255) length = 255;
    memcpy(name, first, length);
    name[length] = '\0';
}

void announceOptions() {
    writeUciLine("id name Corvantis %s", "1.3.3 VQ Linux");
    writeUciLine("id author Ostmar Velk");
    writeUciLine("option name Hash type spin default %u min 8 max 4096", defaultHashMegabytes);
    writeUciLine("option name NalimovPath type string default <empty>");
    writeUciLine("option name NalimovCache type spin default 4 min 1 max 64");
    writeUciLine("option name Ponder type check default true");
    printSpinOption("Number Of Threads", 1, 1, 4);
    for (const PieceValueOption& option : pieceValueOptions)
        printSpinOption(option.name, option.defaultValue, adjustByPercent(option.defaultValue, -10),
                        adjustByPercent(option.defaultValue, 10));
    for (const BishopPairOption& option : bishopPairOptions)
        printSpinOption(option.name, option.defaultValue, adjustByPercent(option.defaultValue, -10),
                        adjustByPercent(option.defaultValue, 10));
    printSpinOption("Threat Limit", 90, 1, 1072);
    writeUciLine("uciok");
}

// The table directories of "NalimovPath". The empty path, which GUIs also send as the announced
// default "<empty>", leaves the engine without tablebases, as it starts without "-e".
void setTablebasePath(const char* value) {
    if (isOptionName(value, "<empty>")) value = "";
    snprintf(tablebasePathOption, sizeof tablebasePathOption, "%s", value);
    if (value[0] == '\0') {
        registerTablebases(nullptr); // forgets the tables registered before
        tablebasesAvailable.store(0, std::memory_order_relaxed);
        return;
    }
    initTablebases(value);
}

// A changed piece value reaches the tables built from the values before the next search, and
// what was computed from the old tables goes: the table's scores and the cached evaluations.
void setPieceValue(const PieceValueOption& option, const char* value) {
    const int32_t newValue = parsePieceValueOption(value, option.defaultValue);
    if (newValue == *option.value) return;
    finishRunningSearch(true); // every thread of the last search reads the tables rebuilt here
    *option.value = newValue;
    rebuildPieceValueTables();
    clearThreadEvaluationCaches();
    newGameFlag.store(1, std::memory_order_relaxed); // the next search clears the table
}

void handleSetOption(const char* line) {
    char name[256], value[256];
    const bool wholeValue = splitOptionNameValue(line, name, value);
    bool changesSearch = isOptionName(name, "NalimovPath") || isOptionName(name, "NalimovCache") ||
                         isOptionName(name, "Hash") || isOptionName(name, "Number Of Threads");
    // Every thread of the last search is stopped and joined first (an analysis or a ponder search
    // keeps its answer): a search that has answered may still have helpers on their way out.
    if (changesSearch) finishRunningSearch(true);
    if (isOptionName(name, "NalimovPath")) {
        if (!wholeValue) {
            printMessage("### NalimovPath value longer than %u characters ignored ###\n",
                         static_cast<unsigned>(sizeof value - 1));
            return;
        }
        setTablebasePath(value);
        return;
    }
    if (isOptionName(name, "NalimovCache")) {
        tablebaseCacheMegabytes = leadingInteger(value);
        setTablebaseCacheSize(tablebaseCacheMegabytes);
        return;
    }
    if (isOptionName(name, "Hash")) {
        int megabytes = leadingInteger(value);
        if (megabytes < 8) megabytes = 8;
        if (setHashSize(static_cast<uint32_t>(megabytes)) == 0) hashSizeMegabytes = megabytes;
        return;
    }
    if (isOptionName(name, "Number Of Threads")) {
        setThreadCount(parseClampedOption(value, 1, 1, 4));
        return;
    }
    for (const PieceValueOption& option : pieceValueOptions) {
        if (isOptionName(name, option.name)) {
            setPieceValue(option, value);
            return;
        }
    }
    for (const BishopPairOption& option : bishopPairOptions) {
        if (isOptionName(name, option.name)) {
            option.value->store(parsePieceValueOption(value, option.defaultValue), std::memory_order_relaxed);
            return;
        }
    }
    if (isOptionName(name, "Threat Limit"))
        threatLimit.store(parseClampedOption(value, 1, 90, 1100), std::memory_order_relaxed);
}

// Handles one trimmed line; returns false after "quit".
bool handleCommand(const char* line) {
    char command[16];
    size_t length = strcspn(line, " \t\n\v\f\r");
    if (length >= sizeof command) return true; // no command is that long
    memcpy(command, line, length);
    command[length] = '\0';

    if (strcmp(command, "uci") == 0) {
        announceOptions();
    } else if (strcmp(command, "isready") == 0) {
        writeUciLine("readyok");
    } else if (strcmp(command, "ucinewgame") == 0) {
        newGameFlag.store(1, std::memory_order_relaxed);
        rootContext.lastReportedValue = 0;
    } else if (strcmp(command, "setoption") == 0) {
        handleSetOption(line);
    } else if (strcmp(command, "position") == 0) {
        handlePosition(line);
    } else if (strcmp(command, "stop") == 0) {
        handleStop();
    } else if (strcmp(command, "ponderhit") == 0) {
        handlePonderhit();
    } else if (strcmp(command, "go") == 0) {
        handleGo(line);
    } else if (strcmp(command, "quit") == 0) {
        answerLastSearch(); // no thread outlives the loop, no "go" is left unanswered
        return false;
    }
    return true;
}

} // namespace

void printSpinOption(const char* name, int defaultValue, int min, int max) {
    writeUciLine("option name %s type spin default %d min %d max %d", name, defaultValue, min, max);
}

// The product is formed in 64 bits, so a large value cannot overflow before the division.
int adjustByPercent(int value, int percent) {
    return static_cast<int>(static_cast<int64_t>(value) * (100 + percent) / 100);
}

int leadingInteger(const char* text) {
    long long number = strtoll(text, nullptr, 10);
    if (number > INT_MAX) return INT_MAX;
    if (number < INT_MIN) return INT_MIN;
    return static_cast<int>(number);
}

int parseClampedOption(const char* text, int min, int defaultValue, int max) {
    int number = leadingInteger(text);
    // A typed 0 and text without a number look alike here, so both take the default; -3 with min 1
    // is a real number and becomes 1.
    if (number == 0 && min > 0) return defaultValue;
    if (number < min) return min;
    if (number > max) return max;
    return number;
}

int parsePieceValueOption(const char* text, int defaultValue) {
    return parseClampedOption(text, adjustByPercent(defaultValue, -10), defaultValue,
                              adjustByPercent(defaultValue, 10));
}

void copyNextWord(const char* text, char* word, size_t capacity) {
    while (*text != '\0' && isspace(static_cast<unsigned char>(*text))) text++;
    size_t length = 0;
    while (text[length] != '\0' && !isspace(static_cast<unsigned char>(text[length]))) length++;
    // capacity must be at least 1: with 0 the subtraction would wrap around and the copy would
    // overrun word.
    if (length >= capacity) length = capacity - 1;
    memcpy(word, text, length);
    word[length] = '\0';
}

bool splitOptionNameValue(const char* line, char* name, char* value) {
    name[0] = value[0] = '\0';
    const char* nameWord = findWord(line, "name");
    if (nameWord == nullptr) return true;
    // A name written in lower case may hold the word "value" itself ("value pawn opening"): the
    // first "value" after which the name is an option's is the one, else the first of all.
    const char* valueWord = findWord(nameWord + 4, "value");
    if (valueWord == nullptr) return true;
    for (const char* candidate = valueWord; candidate != nullptr;
         candidate = findWord(candidate + 5, "value")) {
        copyOptionName(nameWord, candidate, name);
        if (isKnownOptionName(name)) {
            valueWord = candidate;
            break;
        }
    }
    copyOptionName(nameWord, valueWord, name);
    // The rest of the line: a directory list may hold blanks ("/home/user/chess tables").
    const char* text = valueWord + 5;
    while (*text != '\0' && isspace(static_cast<unsigned char>(*text))) text++;
    size_t length = strlen(text);
    while (length > 0 && isspace(static_cast<unsigned char>(text[length - 1]))) length--;
    const bool whole = length <= 255;
    if (!whole) length = 255;
    memcpy(value, text, length);
    value[length] = '\0';
    return whole;
}

int readInputLine(FILE* input, LineBuffer* buffer) {
    size_t length = 0;
    bool overlong = false;
    int c = getc_unlocked(input);
    if (c == EOF) return -1;
    for (; c != EOF && c != '\n'; c = getc_unlocked(input)) {
        if (overlong) continue;
        if (length + 1 >= buffer->capacity) {
            size_t capacity = buffer->capacity == 0 ? 8192 : 2 * buffer->capacity;
            if (capacity > maximumLineLength + 1) capacity = maximumLineLength + 1;
            char* grown =
                length + 1 < capacity ? static_cast<char*>(realloc(buffer->text, capacity)) : nullptr;
            if (grown == nullptr) { // past the bound, or no memory for it: the rest is skipped
                overlong = true;
                continue;
            }
            buffer->text = grown;
            buffer->capacity = capacity;
        }
        buffer->text[length++] = static_cast<char>(c);
    }
    if (buffer->text != nullptr) buffer->text[overlong ? 0 : length] = '\0';
    return overlong ? 0 : 1;
}

void uciCommandLoop() {
    signal(SIGINT, SIG_IGN);
    static LineBuffer line;
    for (;;) {
        const int status = readInputLine(stdin, &line);
        if (status < 0) { // the end of input acts as "quit"
            lockIo();
            answerLastSearch();
            unlockIo();
            return;
        }
        if (status == 0) {
            logMessage("### Input line longer than %u characters discarded ###\n",
                       static_cast<unsigned>(maximumLineLength));
            continue;
        }
        if (line.text == nullptr) continue; // an empty first line
        trimWhitespace(line.text);
        lockIo();
        bool goOn = handleCommand(line.text);
        unlockIo();
        if (!goOn) return;
    }
}
