// Start-up order matters: the log file is emptied first, the bitboard tables come before the
// position tables, and the evaluation tables read the piece values at their defaults.
#include "protocol/startup.h"

#include "base/io.h"
#include "board/bitboard.h"
#include "board/fen.h"
#include "board/history.h"
#include "board/moveiterator.h"
#include "board/position.h"
#include "evaluation/evaluationtables.h"
#include "protocol/ucicommands.h"
#include "search/hash.h"
#include "search/threads.h"
#include "tablebase/registration.h"

char upperPieceLetters[16];

int initUpperPieceLetters() {
    static const char letters[] = "KRNBPQ";
    for (int code = 0; code < 16; code++) upperPieceLetters[code] = 0;
    for (int code = 4; code < 16; code++) upperPieceLetters[code] = letters[(code - 4) / 2];
    return 0;
}

void initModules() {
    // distance tables, castlingRightsOfColor and historyPieceIndex
    initDistanceTables();
    initHistoryPieceIndex();
    initPieceLetters();
    initCoordination();
    initBitboards();
    initPositionTables();
    initFenLetters();
    initMoveGenerationStages();
    initSmallTranspositionTable();
    initUpperPieceLetters();
    initTablebaseModule();
    initEvaluationTables();
    initUciState();
}
