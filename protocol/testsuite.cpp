// The test-suite runner. The main thread loads one game at a time, sets up the search task and
// waits while the search threads work; the first thread's events print the search lines.
#include "protocol/testsuite.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "base/io.h"
#include "base/tools.h"
#include "board/context.h"
#include "board/fen.h"
#include "board/gamerecord.h"
#include "board/moveiterator.h"
#include "board/textforms.h"
#include "evaluation/evaluation.h"
#include "games/pgnfile.h"
#include "games/pgnwriter.h"
#include "search/matesearch.h"
#include "search/threads.h"

namespace {

SearchContext suiteContext;
SearchTask suiteTask;

// The "-d" evaluation's own caches: the runner's context has none, the search threads' belong
// to them.
PawnHashEntry suitePawnTable[pawnHashEntries];
KingSafetyEntry suiteKingSafetyTable[kingSafetyEntries];

// logMessage cuts a message at its buffer, so a long list goes out in pieces.
constexpr int logPieceLength = 1000;

void logNotSolvedList(const StringBuffer* list) {
    logMessage("Not solved: ");
    const char* text = list->start;
    size_t remaining = static_cast<size_t>(list->end - list->start);
    while (remaining > 0) {
        const int piece = remaining > logPieceLength ? logPieceLength : static_cast<int>(remaining);
        logMessage("%.*s", piece, text);
        text += piece;
        remaining -= static_cast<size_t>(piece);
    }
    logMessage("\n");
}

// n of a White tag holding "[#n", clamped to the mate search's range; -1 when there is none.
int mateProblemDepth(const char* whiteTag) {
    const char* mark = strstr(whiteTag, "[#");
    if (mark == nullptr) return -1;
    const long n = strtol(mark + 2, nullptr, 10);
    return n < 0 ? 0 : n > maximumMateMoves ? maximumMateMoves : static_cast<int>(n);
}

void fillSolutions(MoveIterator* list, const GameRecord* game) {
    initMoveList(list, &suiteContext.position);
    for (const MoveNode* node = game->firstMove; node != nullptr && list->moveCount < maximumMoves;
         node = node->nextVariation)
        list->moves[list->moveCount++] = moveOfNode(node);
}

// The root is the position the game's moves were read from, as the PGN reader sets it up: the
// FEN tag unless the SetUp tag is "0", the start position without a FEN tag. Any other choice
// would have the solutions of one position judged against the search of another.
bool setSuiteRoot(const GameRecord* game) {
    const char* fen = startsFromFenTag(game) ? game->tags[tagFen] : startPositionFen;
    if (setRootFromFen(&suiteContext, fen) != 0) return false;
    suiteContext.timeTarget = testPositionMilliseconds;
    suiteContext.timeLimit = testPositionMilliseconds;
    suiteContext.pondering = 0;
    suiteContext.stopRequested = 0;
    suiteContext.lastReportedValue = 0;
    suiteContext.eventCallback = onTestsuiteEvent;
    return true;
}

} // namespace

int runTestsuite(const char* fileName) {
    StringBuffer notSolved;
    initStringBuffer(&notSolved);
    PgnFile pgn = {};
    if (openPgnFile(&pgn, fileName) != 0) {
        reportPgnFileFailure(&pgn, fileName);
        closePgnFile(&pgn);
        free(notSolved.start);
        return -1;
    }
    const int gameCount = static_cast<int>(pgn.gameCount);
    logMessage("\nProcessing file '%s' [%d game(s)]\n", fileName, gameCount);

    suiteTask = SearchTask{};
    suiteTask.context = &suiteContext;
    suiteTask.resultMove = static_cast<int32_t>(noMove);
    int solved = 0;
    uint64_t nodeTotal = 0;

    for (int i = 1; i <= gameCount; i++) {
        GameRecord* game = loadPgnGame(&pgn, i);
        if (game == nullptr && pgn.failure != pgnFileFine) break; // the file, not the game, failed
        if (game == nullptr) continue;
        logMessage("\n%d (%d): %s-%s\n", i, gameCount, game->tags[tagWhite], game->tags[tagBlack]);
        const bool rooted = setSuiteRoot(game);
        if (game->firstMove != nullptr)
            printBoard(&game->firstMove->position);
        else if (rooted)
            printBoard(&suiteContext.position);

        const int mateIn = mateProblemDepth(game->tags[tagWhite]);
        bool searchable = true;
        if (!rooted) {
            logMessage("### Invalid FEN '%s': the position is not searched.\n", game->tags[tagFen]);
            searchable = false;
        } else if (game->firstMove == nullptr) {
            logMessage("### No solution move: the position is not searched.\n");
            searchable = false;
        }

        if (!searchable) {
            if (mateIn < 0 && !commandLineOptions.debug) appendFormatted(&notSolved, "%d ", i);
        } else if (mateIn >= 0) {
            fillSolutions(&suiteTask.solutionMoves, game);
            newGameFlag.store(1);
            suiteTask.type = taskMateProblem;
            suiteTask.mateIn = mateIn;
            if (runMateTask(&suiteTask)) solved++;
            nodeTotal += suiteTask.nodeTotal;
        } else {
            fillSolutions(&suiteTask.solutionMoves, game);
            newGameFlag.store(1);
            suiteTask.type = taskSolutionSearch;
            suiteTask.mateIn = 0;
            if (commandLineOptions.debug) {
                evaluateTestPosition(&suiteTask);
            } else {
                if (runSolutionTask(&suiteTask))
                    solved++;
                else
                    appendFormatted(&notSolved, "%d ", i);
                nodeTotal += suiteTask.nodeTotal;
            }
        }
        freeGameRecord(game);
    }

    if (pgn.failure != pgnFileFine) {
        reportPgnFileFailure(&pgn, fileName);
        free(notSolved.start);
        closePgnFile(&pgn);
        return -1;
    }
    char nodes[32];
    formatWithSeparators(nodeTotal, nodes);
    logMessage("\nTestsuite '%s': %d/%d solved, %s nodes\n", fileName, solved, gameCount, nodes);
    logNotSolvedList(&notSolved);
    free(notSolved.start);
    closePgnFile(&pgn);
    return 0;
}

void runSearchAndWait(SearchTask* task) {
    task->nodeTotal = 0;
    task->resultMove = static_cast<int32_t>(noMove);
    launchSearchThreads(task);
    joinSearchThreads();
}

bool runSolutionTask(SearchTask* task) {
    runSearchAndWait(task);
    return findMoveInList(&task->solutionMoves, static_cast<uint32_t>(task->resultMove)) != 0;
}

bool runMateTask(SearchTask* task) {
    runSearchAndWait(task);
    if (task->mateMoves.moveCount != task->solutionMoves.moveCount) return false;
    for (int i = 0; i < task->solutionMoves.moveCount; i++)
        if (!findMoveInList(&task->mateMoves, task->solutionMoves.moves[i])) return false;
    return true;
}

int evaluateTestPosition(SearchTask* task) {
    SearchContext* context = task->context;
    initSearchContext(context);
    evaluatePosition(&context->position, suitePawnTable, suiteKingSafetyTable);
    return 1;
}

void onTestsuiteEvent(int event, SearchContext* context) {
    switch (event) {
    case eventSearchDone: {
        const int64_t ms = context->cpuEndTime - context->cpuStartTime;
        // The reporting thread's own count is published only at its time checks.
        publishNodeCount(context);
        const uint64_t nodes = totalNodeCount();
        logMessage("%" PRIu64 " nodes in %" PRId64 " msec\n", nodes, ms);
        if (ms > 1000) logMessage("%" PRIu64 " knps\n", nodes / static_cast<uint64_t>(ms));
        break;
    }
    case eventPvInfo:
    case eventNewPv: {
        char* text = principalVariationToSan(context);
        printTestsuiteLine(context->iteration, currentMilliseconds() - context->startTime,
                           text != nullptr ? text : "", context->bestValue, context->nodeCount,
                           context->basePosition.activeColor);
        free(text);
        break;
    }
    default: break;
    }
}

void printTestsuiteLine(int depth, int64_t elapsedMs, const char* pvText, int value, uint64_t nodes,
                        int color) {
    char time[16];
    timeToText(static_cast<long>(elapsedMs / 1000), time);
    char nodeText[32];
    formatWithSeparators(nodes, nodeText);
    // Scores from White's view; a mate for Black keeps its distance (29999 is "-#1", not "-#0").
    if (color == black) value = value > 20000 ? 1 - value : -value;
    char score[16];
    scoreToText(value, score);
    logMessage("%d: %s %s (%s) %s\n", depth, time, pvText, score, nodeText);
}

char* principalVariationToSan(SearchContext* context) {
    GameRecord* game = static_cast<GameRecord*>(malloc(sizeof(GameRecord)));
    if (game == nullptr) return nullptr;
    clearGameRecord(game);
    gameFromPrincipalVariation(context, game);
    char* text = writeMoveText(game->firstMove, "");
    if (text != nullptr) trimWhitespace(text);
    resetGameRecord(game);
    free(game);
    return text;
}
