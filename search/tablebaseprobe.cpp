// No tablebase files yet: nothing is available and no probe has a value.
#include "search/tablebaseprobe.h"

std::atomic<uint8_t> tablebasesAvailable{0};

int probeTablebase(const BoardPosition*) {
    return noTablebaseValue;
}
