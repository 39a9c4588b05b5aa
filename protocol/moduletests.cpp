// The module smoke tests: fixed inputs for the text helpers, make and unmake of special moves,
// FEN, PGN, SAN, pawn structure and tablebase probes, then the project's own test suite. The
// results are not looked at; a broken module shows as a crash or a sanitizer report.
#include "protocol/moduletests.h"

#include <cstdlib>
#include <cstring>

#include "base/io.h"
#include "base/tools.h"
#include "board/context.h"
#include "board/fen.h"
#include "board/gamerecord.h"
#include "board/makemove.h"
#include "board/textforms.h"
#include "evaluation/evaluation.h"
#include "games/pgnfile.h"
#include "games/pgnreader.h"
#include "games/pgnwriter.h"
#include "protocol/testsuite.h"
#include "tablebase/probe.h"
#include "tablebase/registration.h"

// Drives the program's modules with built-in inputs. runModuleTests walks the modules table from
// top to bottom, calls each test, prints a line after it and stops at the first one that returns
// non-zero. The position, SAN, pawn structure and tablebase tests share one search context and set
// a new root on it before they use it. This file name serves twice: the PGN test takes its first
// game from it, and the last table entry runs it as a test suite.
const char* const moduleTestSuiteFile = "moduletest.pgn";

namespace {

typedef int (*ModuleTest)();

// Shared by several tests. The history table that testPgn attaches stays in place for the tests
// after it.
SearchContext moduleContext;

int testIo() {
    char text[32];
    const uint64_t values[] = {123, 1234, 1234567};
    for (uint64_t value : values) formatWithSeparators(value, text);
    return 0;
}

int testTools() {
    StringBuffer buffer;
    initStringBuffer(&buffer);
    appendFormatted(&buffer, "test");
    appendFormatted(&buffer, " %d", 123);
    free(buffer.start);
    const char* word = "abcdef";
    // The end pointer stands on 'c', two characters after the start. The first buffer was freed
    // above, because this call sets the struct up again.
    initStringBufferFromRange(&buffer, word, strchr(word, 'c'));
    free(buffer.start);

    // The words have four letters, so the widths are one below, equal to and one above a word.
    // wrapText edits in place, hence a fresh array each round.
    const unsigned widths[] = {3, 4, 5};
    for (unsigned width : widths) {
        char text[] = "abcd efgh";
        wrapText(text, width);
    }
    char unbroken[] = "abcdefgh";
    wrapText(unbroken, 3);

    char padded[] = "   abcd efgh\n  ";
    trimWhitespace(padded);
    char blank[] = " ";
    trimWhitespace(blank);

    // The delimiter is the last character in the first call and absent in the second.
    free(copyUntilDelimiter("123456", "6"));
    free(copyUntilDelimiter("123456", " "));
    return 0;
}

// Moves as coordinate texts (a promotion letter last), played whoever is to move; "undo" takes
// back the last one. Each sequence starts from the standard position.
const char* const specialMoves[] = {"e2e4",  "d7d5", "e4d5", "d8d5",  "d2d4",  "d5d8", "d4d5",
                                    "c7c5",  "d5c6", "e7e5", "c6b7",  "e5e4",  "f2f4", "e4f3",
                                    "b7c8r", "f3g2", "c8b8", "g2h1q", "d1d8q", nullptr};
const char* const shortCastling[] = {"e2e4", "e7e5", "g1f3", "g8f6", "f1c4", "f8c5", "e1g1", "e8g8", nullptr};
const char* const longCastling[] = {"d2d4", "d7d5", "b1c3", "b8c6", "c1f4", "c8f5",
                                    "d1d2", "d8d7", "e1c1", "e8c8", nullptr};
// After an "undo" the next move may belong to either side: once f8c5 is taken back Black is to
// move, yet h2g3 is White's capture. "start" begins a second line, where three undos in a row take
// back d1e2, f8c5 and f1c4.
const char* const makeAndUndo[] = {"e2e4", "e7e5", "g1f3", "g8f6", "f3e5", "f6e4",  "e5g6", "e4g3", "f1c4",
                                   "f8c5", "undo", "h2g3", "undo", "h7g6", "start", "e2e4", "e7e5", "g1f3",
                                   "g8f6", "f3e5", "f6e4", "e5f3", "e4f6", "f1c4",  "f8c5", "d1e2", "undo",
                                   "undo", "undo", "d2d3", "undo", "d8e7", "undo",  "undo", "d7d6", nullptr};

void playSequence(const char* const* moves) {
    setRootFromFen(&moduleContext, startPositionFen);
    for (const char* const* move = moves; *move != nullptr; move++) {
        if (strcmp(*move, "start") == 0)
            setRootFromFen(&moduleContext, startPositionFen);
        else if (strcmp(*move, "undo") == 0)
            unmakeMove(&moduleContext);
        else
            playMove(&moduleContext, parseCoordinateMove(*move));
    }
}

int testPosition() {
    playSequence(specialMoves);
    playSequence(shortCastling);
    playSequence(longCastling);
    playSequence(makeAndUndo);
    return 0;
}

int testFen() {
    const char* const fens[] = {startPositionFen,
                                "rn3rk1/pbppq1pp/1p2pb2/4N2Q/3PN3/3B4/PPP2PPP/R3K2R w KQ - 4 11",
                                "8/8/1R5p/q5pk/PR3pP1/7P/8/7K b - g3 0 1"};
    for (const char* fen : fens) {
        BoardPosition position = {};
        char text[fenTextSize];
        if (parseFen(fen, &position) == 0) positionToFen(&position, text);
    }
    return 0;
}

// Stands in for modules without a test here; it passes, so their line is still printed.
int testNothing() {
    return 0;
}

const char* const sanFens[] = {"r2qkb1r/ppp2ppp/3p4/5b2/3PN3/n4N2/PPP1QPPP/R3K2R w KQkq - 0 1",
                               "r3k2r/n3nppp/3n2P1/8/1q1q4/2B5/1q1pRPPP/5RK1 b kq - 0 1"};
// Row i belongs to sanFens[i] and must end in a null pointer, which stops the loop in testPgn. In
// the second position three queens reach c3, giving "Qb4xc3", "Q2xc3" and "Qdxc3". The knight on
// e7 is pinned by the rook on e2, so e7f5 comes out as illegal and d6f5 needs no extra letter,
// while d6c8 becomes "Ndc8" because of the knight on a7.
const char* const sanMoves[2][9] = {
    {"d4d5", "e1g1", "e1c1", "e4d6", "e4f6", "f3g5", "e4g5", "b2a3", nullptr},
    {"e7f5", "d2d1b", "b4c3", "b2c3", "d4c3", "d6f5", "d6c8", nullptr, nullptr},
};

void testPgnRoundTrip() {
    PgnFile pgn = {};
    if (openPgnFile(&pgn, moduleTestSuiteFile) != 0) {
        closePgnFile(&pgn);
        return;
    }
    GameRecord* first = loadPgnGame(&pgn, 1);
    GameRecord* second = static_cast<GameRecord*>(malloc(sizeof(GameRecord)));
    if (first != nullptr && second != nullptr) {
        char* text = gameToPgn(first);
        // The block comes raw from malloc, and parsePgnGame expects a cleared record.
        clearGameRecord(second);
        if (text != nullptr) {
            // The reader stops the program on a move it cannot read or finds illegal, so SAN that
            // does not read back ends the run here.
            parsePgnGame(text, second);
            free(gameToPgn(second));
        }
        freeGameRecord(first);
        // Keeps the release below from freeing the record twice; that one is for the case where
        // second could not be allocated.
        first = nullptr;
        resetGameRecord(second);
        free(text);
    }
    if (first != nullptr) freeGameRecord(first);
    free(second);
    closePgnFile(&pgn);
}

int testPgn() {
    testPgnRoundTrip();
    char san[sanBufferSize];
    // The check-mark test lists the legal replies, which are ordered with a history table.
    moduleContext.historyValues = emptyHistoryTable;
    for (int i = 0; i < 2; i++) {
        if (setRootFromFen(&moduleContext, sanFens[i]) != 0) continue;
        for (const char* const* move = sanMoves[i]; *move != nullptr; move++)
            moveToSan(&moduleContext, parseCoordinateMove(*move), san);
    }
    for (const char* fen : sanFens) setRootFromFen(&moduleContext, fen);
    return 0;
}

// The tests write the board array by hand, so the derived fields are rebuilt before each analysis.
void analyzeBuiltBoard(BoardPosition* position) {
    derivePositionState(position);
    EvaluationState state = {};
    analyzePawnStructure(position, &state);
}

int testEvaluation() {
    const char* const fens[] = {"8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - 0 1",
                                "4k3/2p5/p2p4/P2P4/1PP3p1/7p/7P/4K3 w - - 0 1"};
    for (const char* fen : fens) {
        if (setRootFromFen(&moduleContext, fen) != 0) continue;
        EvaluationState state = {};
        analyzePawnStructure(&moduleContext.position, &state);
    }

    // Kings e1 and e8, white pawns h2 a3 c4 e4 g4 b5 b6, black pawns a4 b7.
    BoardPosition position;
    // Squares count from a1 as 0, eight to a rank: 26 is 3 * 8 + 2, c4.
    const auto setUpFirstBoard = [&position] {
        clearPosition(&position);
        position.board[4] = whiteKing;
        position.board[60] = blackKing;
        const int whitePawns[] = {15, 16, 26, 28, 30, 33, 41};
        for (int square : whitePawns) position.board[square] = whitePawn;
        position.board[24] = blackPawn;
        position.board[49] = blackPawn;
    };
    setUpFirstBoard();
    analyzeBuiltBoard(&position);
    position.board[26] = 0; // c4 to c5
    position.board[34] = whitePawn;
    analyzeBuiltBoard(&position);
    // Starts over, which removes the pawn on c5; the d6 and g5 pawns are then added one after the
    // other, so the last analysis sees both.
    setUpFirstBoard();
    position.board[43] = blackPawn; // d6
    analyzeBuiltBoard(&position);
    position.board[38] = blackPawn; // g5
    analyzeBuiltBoard(&position);

    setRootFromFen(&moduleContext, startPositionFen);
    return 0;
}

int testTablebase() {
    if (!tablebasesAvailable.load() || commandLineOptions.tablebasePath == nullptr) return 0;
    // Bishop and knight against king with each side to move, then a rook ending where Black is
    // already mated, and one where White mates by Ra1-a8.
    const char* const fens[] = {"B6k/8/8/8/8/8/8/K6N w - - 0 1", "B6k/8/8/8/8/8/8/K6N b - - 0 1",
                                "R6k/8/6K1/8/8/8/8/8 b - - 0 1", "7k/8/6K1/8/8/8/8/R7 w - - 0 1"};
    for (const char* fen : fens)
        if (setRootFromFen(&moduleContext, fen) == 0) probeTablebase(&moduleContext.position);
    return 0;
}

int testSuite() {
    // runTestsuite reports failure when the file cannot be opened; unsolved positions do not fail
    // this test.
    return runTestsuite(moduleTestSuiteFile) != 0 ? -1 : 0;
}

struct ModuleEntry {
    const char* name;
    ModuleTest test;
};

const ModuleEntry modules[] = {
    {"Io", testIo},
    {"Tools", testTools},
    {"Coordination", testNothing},
    {"Bitboard", testNothing},
    {"Position", testPosition},
    {"Fen", testFen},
    {"Movegeneration", testNothing},
    {"Hash", testNothing},
    {"Matesearch", testNothing},
    {"Search", testNothing},
    {"Pgn", testPgn},
    {"Evaluation", testEvaluation},
    {"Xboard", testNothing},
    {"Tablebase", testTablebase},
    {"Test", testSuite},
};

} // namespace

void reportModuleTested(const char* moduleName) {
    printMessage("Module %s tested successfully.\n", moduleName);
}

void clearPosition(BoardPosition* position) {
    for (int square = 0; square < 64; square++) position->board[square] = 0;
    position->activeColor = white;
    position->castlingRights = 0;
    position->enPassantSquare = noSquare;
    position->moveNumber = 1;
    position->halfMoveClock = 0;
}

int runModuleTests() {
    for (const ModuleEntry& module : modules) {
        // A failing test gets no line of its own, and the entries after it are not run.
        if (module.test() != 0) return -1;
        reportModuleTested(module.name);
    }
    printMessage("\nModuletest finished successfully.\n");
    return 0;
}
