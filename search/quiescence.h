// Quiescence search: captures, promotions and, at its first level, quiet checks below the
// horizon of the principal-variation search, with a stand-pat value from the evaluation.
#pragma once

#include <cstdint>

#include "board/context.h"

// Fail-soft value of the node from the side to move's view. qdepth is 0 at the first level and
// falls by 2 per capture level (evasions keep it); pv receives the line (thread 0 only).
REGISTER_ARGUMENTS int quiescenceSearch(SearchContext* context, int alpha, int beta, int ply, int qdepth,
                                        uint8_t pvNode, PrincipalVariation* pv);
