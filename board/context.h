// The search context: one search's working record (the position searched, a frozen root copy,
// the undo data per ply, the key history for repetitions, counters, clocks, flags and table
// pointers), and the set-up of its root from a FEN, a stored position or a game record.
#pragma once

#include <cstdint>

#include "board/position.h"

struct TranspositionTable;
struct PawnHashEntry;
struct KingSafetyEntry;
struct GameRecord;
struct SearchContext;

// Receiver of search events; only the first search thread's context has one.
typedef void (*SearchEventCallback)(int event, SearchContext* context);

constexpr int eventSearchDone = 1;
constexpr int eventPvInfo = 2;
constexpr int eventNewPv = 3;
constexpr int eventCurrentMove = 4;
constexpr int eventStatistics = 5;

// What a reported root value is: the value of the line, or only a bound on it, from an
// aspiration search that failed high (the move is worth at least the value) or low (at most).
constexpr uint8_t scoreExact = 0;
constexpr uint8_t scoreLowerBound = 1;
constexpr uint8_t scoreUpperBound = 2;

constexpr int maximumPly = 66;       // ply records; the searches stop descending at ply 64
constexpr int gameHistorySize = 100; // keyHistory[0..99]: game positions before the root
constexpr int keyHistorySize = gameHistorySize + maximumPly;

// A search line filled by a node for its parent.
struct PrincipalVariation {
    uint16_t moves[66];
    int32_t length;
    int32_t value;
};

// What the move made at ply p changed, so that unmakeMove restores it exactly.
struct PlyRecord {
    int32_t killers[4]; // [0], [1] this ply's killers; [2], [3] those of ply p - 2
    uint32_t move;
    uint8_t checkingMove; // the move gives check
    int32_t captured;     // piece on the target square before the move
    int32_t restorePiece; // captured pawn (en passant), pawn (promotion), rook (castling)
    int32_t rookTargetPiece;
    int32_t enPassantBefore;
    int32_t restoreSquare; // square for restorePiece
    int32_t rookTarget;
    int32_t kingSquareBefore;
    uint8_t castlingBefore;
    int32_t halfMoveClockBefore;
    uint64_t occupancyBefore[3]; // allPieces, colorPieces[white], colorPieces[black]
    uint64_t hashKeyBefore;
    uint64_t pawnKeyBefore;
    int32_t openingSumBefore[2];
    int32_t endgameSumBefore[2];
    // No capture, no promotion, no en passant. Nothing reads it, so the search leaves it
    // unwritten; the field keeps the record at 128 bytes on x86-64, a shift to index.
    uint8_t quietMove;
};

struct SearchContext {
    int32_t ply; // index of the ply record that the next move made fills
    int32_t iteration;
    int32_t selDepth;
    int32_t rootMoveCount;
    int32_t currentMoveNumber;
    int32_t currentMove;
    int32_t bestMove; // with its value (int16) in bits 16-31
    BoardPosition position;
    BoardPosition basePosition; // the root, unchanged during the search
    PlyRecord plies[maximumPly];
    uint16_t pvMoves[66]; // laid out as PrincipalVariation: moves, length, value
    int32_t pvLength;
    int32_t bestValue;
    TranspositionTable* transpositionTable;
    PawnHashEntry* pawnTable;
    KingSafetyEntry* kingSafetyTable;
    uint64_t* evaluationCache; // the thread's cache of whole evaluations, or null for none
    // [0..99] keys of the game positions before the root, the nearest at 99;
    // [100 + p] the key of the position at ply p.
    uint64_t keyHistory[keyHistorySize];
    uint64_t nodeCount;
    uint16_t* historyValues;
    uint16_t* historyTried;
    uint16_t* historySucceeded;
    int64_t startTime;
    int64_t timeTarget;
    int64_t timeLimit;
    int64_t endTime;
    int64_t currentTime;
    int64_t cpuStartTime;
    int64_t cpuEndTime;
    uint64_t tablebaseHits;
    SearchEventCallback eventCallback;
    int32_t searchState; // 0 running, 1 stop, 3 idle
    int32_t drawValue[2];
    uint8_t easyMove;
    uint8_t bestMoveChanged;
    uint8_t stopRequested;
    uint8_t pondering;
    uint8_t timeUpWhilePondering;
    uint8_t valueDropping;
    // bestValue is one a search found (a root move finished, or the root has no legal move);
    // until then the front end writes no score.
    uint8_t hasRootValue;
    uint8_t bestValueBound; // scoreExact, scoreLowerBound or scoreUpperBound for bestValue
    int32_t previousValue;
    int32_t lastReportedValue;
    uint64_t pvLinesSent;
    int32_t threadIndex;
};

// The table that initSearchContext installs: the search's table module points it at its
// smallTranspositionTable when it builds that table; null before.
extern TranspositionTable* contextTranspositionTable;

// nodeCount 0, derives the position, installs contextTranspositionTable, draw values 0 and
// empty killers on plies 0..63.
void initSearchContext(SearchContext* context);
// ply 0; position and basePosition become copies of the given position.
void setRootPosition(SearchContext* context, const BoardPosition* position);
// Root from FEN text with an empty key history. Returns 0, or -1 with the context unchanged
// when parseFen rejects the text.
int setRootFromFen(SearchContext* context, const char* fen);
// Root at the end of the game's main line, with the keys of the game's last 100 positions in
// the key history (older slots cleared). Returns 0, or -1 with the context unchanged when the
// game starts from a FEN that parseFen rejects.
int setRootFromGame(SearchContext* context, const GameRecord* game);
