// The PGN writer: a game record back to PGN text with SAN moves, move numbers, glyphs, comments,
// variations and the result, wrapped at 79 columns; SAN of single moves; and a game built from
// a search's principal variation.
#pragma once

#include <cstdint>

#include "board/context.h"
#include "board/gamerecord.h"

constexpr int sanBufferSize = 32; // the longest text is "(illegal move: e2-e4)"
constexpr int pgnLineWidth = 79;
constexpr int principalVariationGameMoves = 8; // moves of a principal variation made into a game

// History values of the writer's working context: all zero, never written.
extern uint16_t emptyHistoryTable[0xC000];

// New heap text: the tag pairs, an empty line, the move text, which ends with the game's
// terminationMarker. The caller frees it.
char* gameToPgn(const GameRecord* game);
// The game's result as a termination marker (1-0, 0-1, 1/2-1/2, *): the Result tag's value when
// it is one, else the last marker of the game's move text outside comments and variations, else *.
const char* terminationMarker(const GameRecord* game);
// New heap text of the non-empty tags as tag pairs, one a line; quotes and backslashes in a
// value are escaped. The FEN tag is written only for a game that starts from it. A game without
// any tag gets the seven tags every game carries, "?" for the unknown ones and its result.
char* formatTags(const GameRecord* game);
// New heap text of the line from first with its variations, then result when not empty.
char* writeMoveText(const MoveNode* first, const char* result);
// SAN of the move in the context's position into buffer (sanBufferSize bytes), or
// "(illegal move: e2-e4)" when the move is not legal there.
void moveToSan(SearchContext* context, uint32_t move, char* buffer);
// Bit 0: another piece of the same kind can legally move to the target; bit 1: one such piece
// stands on the mover's file; bit 2: one stands on its rank.
int sanDisambiguation(SearchContext* context, uint32_t move);
// Resets the game to the FEN of the context's root with at most the first eight moves of its
// principal variation.
void gameFromPrincipalVariation(const SearchContext* context, GameRecord* game);
