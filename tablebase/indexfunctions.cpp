// Index functions of the tables of three, four and five men, by the rule of indexrule.h.
#include "tablebase/indexfunctions.h"

#include "tablebase/indexrule.h"

TABLEBASE_FIVE_MAN_TABLES(TABLEBASE_DEFINE_INDEX_FUNCTIONS)
