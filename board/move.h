// Move words: from square in bits 0-5, to square in bits 6-11, the promotion piece's white code
// in bits 12-15 and a signed 16-bit field above (ordering value, killer piece or search value).
// The low 16 bits alone identify a move.
#pragma once

#include <cstdint>

constexpr uint32_t noMove = 1600; // a1 to b4, a move no piece can make: ends lists, empty slot
constexpr uint32_t nullMove = 0;  // from and to equal

inline uint32_t packMove(int from, int to, int promotion) {
    return static_cast<uint32_t>(from) | static_cast<uint32_t>(to) << 6 |
           static_cast<uint32_t>(promotion) << 12;
}

inline uint32_t packMoveWithValue(int from, int to, int promotion, int value) {
    return packMove(from, to, promotion) | static_cast<uint32_t>(value) << 16;
}

inline uint32_t packFromTo(int from, int to) {
    return static_cast<uint32_t>(from) | static_cast<uint32_t>(to) << 6;
}

inline int moveFrom(uint32_t move) {
    return static_cast<int>(move & 63);
}
inline int moveTo(uint32_t move) {
    return static_cast<int>((move >> 6) & 63);
}
inline int movePromotion(uint32_t move) {
    return static_cast<int>((move >> 12) & 15);
}
// The upper half; callers read its low 16 bits as int16.
inline uint32_t moveValue(uint32_t move) {
    return move >> 16;
}
inline uint32_t moveCode(uint32_t move) {
    return move;
}

inline void setMoveValue(uint32_t* move, int value) {
    *move = static_cast<uint32_t>(value) << 16 | (*move & 0xffff);
}

inline bool sameMove(uint32_t a, uint32_t b) {
    return ((a ^ b) & 0xffff) == 0;
}

// Comparator for qsort over move words: falling signed value of the upper halves.
int compareMoveValues(const void* a, const void* b);

inline int opponent(int colour) {
    return 1 - colour;
}
