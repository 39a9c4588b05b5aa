// The bytes of the synthetic four-man fixture tables: a function of the side and the index alone,
// so a test that reads such a table can tell the byte it must find.
#pragma once

#include <cstdint>

inline int8_t syntheticTableByte(int32_t side, uint64_t index) {
    return int8_t(uint8_t(((index + 1) * 0x9E3779B97F4A7C15ULL + uint64_t(side)) >> 56));
}
