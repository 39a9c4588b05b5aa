// Index functions of the six-man tables of four against two without pawns, by the rule of indexrule.h.
// The six-man tables have a source each so that their many instances of the rule compile in parallel.
#include "tablebase/indexfunctions.h"

#include "tablebase/indexrule.h"

TABLEBASE_FOUR_AGAINST_TWO_PAWNLESS_TABLES(TABLEBASE_DEFINE_INDEX_FUNCTIONS)
