// The search's door to the endgame tablebases. Until the tablebase reader exists, no tables are
// registered and every probe answers that it has no value.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/position.h"

constexpr int noTablebaseValue = 0x8000;

// 1 once tablebase files were registered; the search probes only then.
extern std::atomic<uint8_t> tablebasesAvailable;

// Score of the position from the side to move's view (0 a draw, 30001 - 2n a win in n moves,
// 2n - 30000 a loss in n moves), or noTablebaseValue.
int probeTablebase(const BoardPosition* position);
