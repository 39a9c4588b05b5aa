// Game records: the seventeen PGN tags, the move text, and a tree of move nodes whose main line
// runs from firstMove to lastMove. Each node keeps the position before its move.
#pragma once

#include <cstdint>

#include "board/position.h"

// Tag slots, in their fixed order.
enum GameTag {
    tagEvent,
    tagSite,
    tagDate,
    tagRound,
    tagWhite,
    tagBlack,
    tagResult,
    tagSetUp,
    tagFen,
    tagWhiteTitle,
    tagBlackTitle,
    tagWhiteElo,
    tagBlackElo,
    tagEco,
    tagNic,
    tagTimeControl,
    tagTermination,
    gameTagCount
};

constexpr int gameTagSize = 256; // a tag value holds at most 255 characters

struct MoveNode {
    int32_t from;            // -1 in a new node
    int32_t to;              // -1 in a new node
    int32_t promotion;       // white code of the promoted piece, 0 for none
    BoardPosition position;  // before this move, with all derived fields
    MoveNode* previous;      // back link; for a variation's first move the node it branches from
    MoveNode* next;          // the next move of the same line; owned
    MoveNode* nextVariation; // the next alternative to this move; owned
    char* comment;           // heap text or null; owned
    char* nag;               // heap text or null; owned
};

struct GameRecord {
    char tags[gameTagCount][gameTagSize];
    char* moveText;      // heap copy of the PGN move text, or null; owned
    MoveNode* firstMove; // owns the tree
    MoveNode* lastMove;  // last node of the main line; not owning
    int32_t fenRejected; // the game starts from its FEN tag, which the board rejects: no moves read
};

// FEN and SetUp tags empty, moveText, firstMove and lastMove null, fenRejected 0; frees nothing.
void clearGameRecord(GameRecord* game);
// Frees the move text and the tree, then clearGameRecord.
void resetGameRecord(GameRecord* game);
// resetGameRecord, then frees the record itself.
void freeGameRecord(GameRecord* game);
MoveNode* newMoveNode(const BoardPosition* before, MoveNode* previous);
// A new node of the move made in before, linked after previous on its line, or as *first when
// previous is null.
MoveNode* appendMoveNode(MoveNode** first, MoveNode* previous, const BoardPosition* before, uint32_t move);
// Frees the node with its next and variation subtrees and its texts.
void freeMoveTree(MoveNode* node);
// Appends the move at the end of the main line; -1 (record unchanged) when it is illegal there.
int appendMoveToGame(GameRecord* game, uint32_t move);
uint32_t moveOfNode(const MoveNode* node);
// The game starts from its FEN tag: with SetUp "1", or with a FEN tag and any SetUp value but
// "0", none included (SetUp "0" is the start position).
bool startsFromFenTag(const GameRecord* game);
