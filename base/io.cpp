// Message output: the console outside UCI mode, the log file (opened and closed per message,
// so it is complete even if the process is killed) in UCI mode.
#include "base/io.h"

#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Formats messages and routes them by commandLineOptions.uciMode, and fills the two piece-letter
// tables. Messages open the log in append mode, so earlier text survives, whereas initPieceLetters
// opens it with "w" and empties it; it therefore has to run before the first message worth
// keeping.
CommandLineOptions commandLineOptions = {0, 1, 0, nullptr, nullptr, nullptr};

const char* const logFileName = "corvantis.log";

char pieceLetters[16];
char boardLetters[16];

namespace {

bool keepsLogFile = true;      // false in the test tools and the test program
FILE* consoleStream = nullptr; // standard output unless a tool chose another

FILE* console() {
    return consoleStream != nullptr ? consoleStream : stdout;
}

// The log file's own failures ("Could not open file 'corvantis.log'."): in UCI mode standard
// output carries protocol lines only, so they go to standard error there; each is a line.
void reportLogFileFailure(const char* what) {
    FILE* stream = commandLineOptions.uciMode ? stderr : stdout;
    fprintf(stream, "Could not %s file '%s'.\n", what, logFileName);
    fflush(stream);
}

} // namespace

void printMessage(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    if (!commandLineOptions.uciMode || !keepsLogFile) {
        if (!commandLineOptions.uciMode) vfprintf(console(), format, arguments);
        va_end(arguments);
        return;
    }
    FILE* file = fopen(logFileName, "a");
    if (file == nullptr) {
        reportLogFileFailure("open");
        va_end(arguments);
        return;
    }
    vfprintf(file, format, arguments);
    va_end(arguments);
    fflush(file);
    if (fclose(file) != 0) reportLogFileFailure("close");
}

void logMessage(const char* format, ...) {
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(buffer, sizeof buffer, format, arguments); // a longer message is cut
    va_end(arguments);
    if (!commandLineOptions.uciMode) fputs(buffer, console());
    if (!keepsLogFile) return;
    FILE* file = fopen(logFileName, "a");
    if (file == nullptr) {
        reportLogFileFailure("open");
        return;
    }
    fputs(buffer, file);
    if (fclose(file) != 0) reportLogFileFailure("close");
}

FILE* openRegularFile(const char* path, bool* otherKind) {
    if (otherKind != nullptr) *otherKind = false;
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (otherKind != nullptr) *otherKind = true;
        close(descriptor);
        return nullptr;
    }
    const int flags = fcntl(descriptor, F_GETFL);
    FILE* file = nullptr;
    if (flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0) file = fdopen(descriptor, "rb");
    if (file == nullptr) close(descriptor);
    return file;
}

void formatWithSeparators(uint64_t value, char* buffer) {
    char digits[21];
    int count = snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    // The leading digit never gets a comma before it: 7 digits need 7 + 6 / 3 = 9 characters, 3
    // digits need 3 + 2 / 3 = 3.
    int length = count + (count - 1) / 3;
    buffer[length] = '\0';
    int out = length - 1;
    for (int i = count - 1, fromRight = 1; i >= 0; i--, fromRight++) {
        buffer[out--] = digits[i];
        if (fromRight % 3 == 0 && i > 0) buffer[out--] = ',';
    }
}

void haltProgram() {
    printMessage("\nProgram halted. Hit RETURN to continue.");
    fflush(console());
    getchar();
}

int initPieceLetters() {
    static const char upper[] = "KRNBPQ";
    static const char lower[] = "krnbpq";
    for (int code = 0; code < 16; code++) pieceLetters[code] = boardLetters[code] = 0;
    boardLetters[0] = '*';
    for (int type = 0; type < 6; type++) {
        int whiteCode = 4 + 2 * type;
        pieceLetters[whiteCode] = upper[type];
        boardLetters[whiteCode] = upper[type];
        boardLetters[whiteCode + 1] = lower[type];
    }
    if (keepsLogFile) {
        FILE* file = fopen(logFileName, "w");
        if (file != nullptr) fclose(file);
    }
    return 0;
}

void keepNoLogFile(FILE* console) {
    keepsLogFile = false;
    consoleStream = console;
}

void keepLogFile() {
    keepsLogFile = true;
    consoleStream = nullptr;
}

bool isLogFileKept() {
    return keepsLogFile;
}
