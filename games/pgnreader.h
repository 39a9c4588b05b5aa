// The PGN reader: the seventeen known tags, then the move text in SAN with comments, variations
// and annotation glyphs into a game record's move tree. Every move is checked for legality; an
// illegal or unreadable one stops the program.
#pragma once

#include <cstdint>

#include "board/gamerecord.h"
#include "board/position.h"

// Tag names by GameTag slot.
extern const char* const pgnTagNames[gameTagCount];

constexpr int sanTokenLength = 15;        // characters of a SAN token that are read
constexpr int maximumVariationDepth = 64; // deeper variations are skipped

// Fills the tags, moveText, firstMove, lastMove and fenRejected of a cleared record from the first
// game of the text. The tags come from the game's tag lines; the move text is the rest of the game
// up to its end (the next game's first byte), without its escape lines. A game that starts from a
// FEN the board rejects keeps its move text but gets no moves, with a "###" message.
void parsePgnGame(const char* gameText, GameRecord* game);
// The tag's value from the game's tag lines into the gameTagSize-byte slot (cut at 255 bytes,
// never inside a UTF-8 character), or an empty string.
void readTagValue(const char* gameText, const char* name, char* slot);
// First node of the main line read from the move text with start as its position, or null.
MoveNode* parseGameMoves(char* moveText, const BoardPosition* start);
// First node of the line read from text at *position; *position ends past what was read (at
// the terminator, never beyond it, when the text ends first).
MoveNode* parseMoveText(const char* text, int64_t* position, const BoardPosition* start);
// Adds variation as the last alternative of node; it branches from the same node as node.
void appendVariation(MoveNode* node, MoveNode* variation);
// The move of a SAN token in the position, or noMove when the token cannot be read; legality
// is the caller's test.
uint32_t parseSanMove(const char* token, BoardPosition* position);
uint32_t parseCastling(BoardPosition* position, const char* token);
uint32_t parsePieceMove(BoardPosition* position, const char* token, int pieceType);
uint32_t parsePawnMove(BoardPosition* position, const char* token);
