// Move-word operations that are not inline: the comparator of the move-list sort.
#include "board/move.h"

int compareMoveValues(const void* a, const void* b) {
    int16_t valueA = static_cast<int16_t>(*static_cast<const uint32_t*>(a) >> 16);
    int16_t valueB = static_cast<int16_t>(*static_cast<const uint32_t*>(b) >> 16);
    return valueB - valueA;
}
