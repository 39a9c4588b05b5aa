// Reads every game of a PGN file and writes it back as the engine's writer does, or prints each
// game's main line as coordinate moves, or the number of games. An illegal move stops it as it
// stops the reader; a game whose FEN the board rejects makes it end with status 1.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/io.h"
#include "board/gamerecord.h"
#include "games/pgnfile.h"
#include "games/pgnwriter.h"
#include "protocol/startup.h"
#include "protocol/ucioutput.h"
#include "tools/common/toolarguments.h"

namespace {

enum class Mode { write, moves, count };

void printMainLine(const GameRecord* game) {
    const char* separator = "";
    for (const MoveNode* node = game->firstMove; node != nullptr; node = node->next) {
        char text[8];
        moveToText(moveOfNode(node), text);
        printf("%s%s", separator, text);
        separator = " ";
    }
    printf("\n");
}

// Standard output carries the games, so the message goes to standard error; the status is the
// engine's for a PGN file it cannot read.
int failOnFile(PgnFile* pgn, const char* path) {
    fflush(stdout);
    fprintf(stderr, "### PGN file '%s' %s. ###\n", path, pgnFileFailureText(pgn));
    closePgnFile(pgn);
    return 255;
}

} // namespace

int main(int argc, char** argv) {
    // No log file (an engine in this directory keeps its own); standard output carries the games,
    // so messages go to standard error.
    keepNoLogFile(stderr);
    ToolArguments arguments =
        startToolArguments(argc, argv, "corvantis-pgn", "usage: corvantis-pgn [--moves | --count] FILE\n");
    if (isHelpRequested(&arguments)) return 0;
    Mode mode = Mode::write;
    const char* path = nullptr;
    while (const char* argument = nextArgument(&arguments)) {
        if (strcmp(argument, "--moves") == 0)
            mode = Mode::moves;
        else if (strcmp(argument, "--count") == 0)
            mode = Mode::count;
        else if (path == nullptr && !isOptionWord(argument))
            path = argument;
        else
            return refuseArgument(&arguments, argument);
    }
    if (path == nullptr) return refuseCommandLine(&arguments, "no FILE given");
    initModules();
    commandLineOptions.uciMode = 0; // messages, the illegal-move stop among them, to standard error
    PgnFile pgn;
    if (openPgnFile(&pgn, path) != 0) return failOnFile(&pgn, path);
    if (mode == Mode::count) printf("%" PRId64 "\n", pgn.gameCount);
    int status = 0;
    for (int64_t i = 1; mode != Mode::count && i <= pgn.gameCount; i++) {
        GameRecord* game = loadPgnGame(&pgn, i);
        if (game == nullptr && pgn.failure != pgnFileFine) return failOnFile(&pgn, path);
        if (game == nullptr) {
            fprintf(stderr, "Cannot load game %" PRId64 ".\n", i);
            status = 1;
            continue;
        }
        // The reader reported the FEN; the games after it are still read.
        if (game->fenRejected) status = 1;
        if (mode == Mode::moves) {
            printMainLine(game);
        } else {
            char* text = gameToPgn(game);
            printf("%s\n\n", text);
            free(text);
        }
        freeGameRecord(game);
    }
    closePgnFile(&pgn);
    return status;
}
