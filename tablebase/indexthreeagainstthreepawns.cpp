// Index functions of the six-man tables of three against three with pawns, by the rule of indexrule.h.
// The six-man tables have a source each so that their many instances of the rule compile in parallel.
#include "tablebase/indexfunctions.h"

#include "tablebase/indexrule.h"

TABLEBASE_THREE_AGAINST_THREE_PAWN_TABLES(TABLEBASE_DEFINE_INDEX_FUNCTIONS)
