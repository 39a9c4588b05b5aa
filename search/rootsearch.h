// The root driver of a normal search: iterative deepening over the legal root moves with
// aspiration windows, the principal variation kept in the table between iterations, the time
// and stop decisions, and the search events for the front end.
#pragma once

#include <cstdint>

#include "board/context.h"
#include "board/moveiterator.h"

struct PawnHashEntry;
struct KingSafetyEntry;

// Runs the search on the context (solutions: the test suite's list, or null) and returns the
// best move with its value in bits 16-31; noMove with value -30000 when there is no legal move.
uint32_t searchRoot(SearchContext* context, const MoveIterator* solutions);
// The legal moves of the position, ordered as the staged generator gives them, then sorted.
void listLegalRootMoves(SearchContext* context, MoveIterator* list);
// A new best root move with its line (nothing once the search is stopping after iteration 1);
// bound says whether the value is the move's own (scoreExact) or a bound on it.
void registerBestMove(SearchContext* context, uint32_t* entry, int value, const PrincipalVariation* line,
                      uint8_t bound = scoreExact);
// The root move searched in a window around centre that widens until the value falls inside;
// -30000 when the move is no better than rootAlpha.
int researchWithAspiration(SearchContext* context, PrincipalVariation* line, uint32_t* entry, int rootAlpha,
                           int depth, int centre);
// Stores the moves of the principal variation from the index on as hash moves of their
// positions, for as long as they are legal.
void storePvInTable(SearchContext* context, int index);
// The time target of the decision after an iteration, from the best value of the iteration, the
// one before, the steady value max(reported, previous) and the spread of the values seen: a
// sixteenth with one legal move, four times when the value dropped by more than 50 (which also
// ends the easy move once 1/32 of the target has passed), a quarter for a stable easy move, a half
// for a stable value, else the target itself.
int64_t iterationTimeTarget(SearchContext* context, int best, int previous, int steady, int spread,
                            int64_t elapsed);
// A test suite's run of iterations whose best move was a solution ends the search: at once with a
// winning value above 20000, after two with a value of 25 or after 3000 ms.
bool isSolutionRunOver(int solutionStreak, int best, int64_t elapsed);
// What a search reports at the root: clearRootReport at its start (no line, no value yet);
// answerWithoutValue when it ends without a value for its answer (the move alone is the line,
// carrying the last reported value); reportRootWithoutMoves for a mated or stalemated root.
void clearRootReport(SearchContext* context);
void answerWithoutValue(SearchContext* context, uint32_t move);
void reportRootWithoutMoves(SearchContext* context);
void clearPawnTable(PawnHashEntry* table);
void clearKingSafetyTable(KingSafetyEntry* table);
