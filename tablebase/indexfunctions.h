// Index functions of the tables of three, four and five men: where a position stands in its
// table's file. One rule, driven by the table's men and the side to move, serves every table.
#pragma once

#include "tablebase/indexscheme.h"

#include <cstdint>

// The tables of up to five men by descriptor id, each name with its first letter in upper case.
// clang-format off
#define TABLEBASE_FIVE_MAN_TABLES(X) \
    X(1, Kpk) X(2, Knk) X(3, Kbk) X(4, Krk) X(5, Kqk) X(6, Kpkp) X(7, Knkp) X(8, Knkn) X(9, Kbkp) \
    X(10, Kbkn) X(11, Kbkb) X(12, Krkp) X(13, Krkn) X(14, Krkb) X(15, Krkr) X(16, Kqkp) X(17, Kqkn) \
    X(18, Kqkb) X(19, Kqkr) X(20, Kqkq) X(21, Kppk) X(22, Knpk) X(23, Knnk) X(24, Kbpk) X(25, Kbnk) \
    X(26, Kbbk) X(27, Krpk) X(28, Krnk) X(29, Krbk) X(30, Krrk) X(31, Kqpk) X(32, Kqnk) X(33, Kqbk) \
    X(34, Kqrk) X(35, Kqqk) X(36, Kppkp) X(37, Kppkn) X(38, Kppkb) X(39, Kppkr) X(40, Kppkq) X(41, Knpkp) \
    X(42, Knpkn) X(43, Knpkb) X(44, Knpkr) X(45, Knpkq) X(46, Knnkp) X(47, Knnkn) X(48, Knnkb) X(49, Knnkr) \
    X(50, Knnkq) X(51, Kbpkp) X(52, Kbpkn) X(53, Kbpkb) X(54, Kbpkr) X(55, Kbpkq) X(56, Kbnkp) X(57, Kbnkn) \
    X(58, Kbnkb) X(59, Kbnkr) X(60, Kbnkq) X(61, Kbbkp) X(62, Kbbkn) X(63, Kbbkb) X(64, Kbbkr) X(65, Kbbkq) \
    X(66, Krpkp) X(67, Krpkn) X(68, Krpkb) X(69, Krpkr) X(70, Krpkq) X(71, Krnkp) X(72, Krnkn) X(73, Krnkb) \
    X(74, Krnkr) X(75, Krnkq) X(76, Krbkp) X(77, Krbkn) X(78, Krbkb) X(79, Krbkr) X(80, Krbkq) X(81, Krrkp) \
    X(82, Krrkn) X(83, Krrkb) X(84, Krrkr) X(85, Krrkq) X(86, Kqpkp) X(87, Kqpkn) X(88, Kqpkb) X(89, Kqpkr) \
    X(90, Kqpkq) X(91, Kqnkp) X(92, Kqnkn) X(93, Kqnkb) X(94, Kqnkr) X(95, Kqnkq) X(96, Kqbkp) X(97, Kqbkn) \
    X(98, Kqbkb) X(99, Kqbkr) X(100, Kqbkq) X(101, Kqrkp) X(102, Kqrkn) X(103, Kqrkb) X(104, Kqrkr) \
    X(105, Kqrkq) X(106, Kqqkp) X(107, Kqqkn) X(108, Kqqkb) X(109, Kqqkr) X(110, Kqqkq) X(111, Kpppk) \
    X(112, Knppk) X(113, Knnpk) X(114, Knnnk) X(115, Kbppk) X(116, Kbnpk) X(117, Kbnnk) X(118, Kbbpk) \
    X(119, Kbbnk) X(120, Kbbbk) X(121, Krppk) X(122, Krnpk) X(123, Krnnk) X(124, Krbpk) X(125, Krbnk) \
    X(126, Krbbk) X(127, Krrpk) X(128, Krrnk) X(129, Krrbk) X(130, Krrrk) X(131, Kqppk) X(132, Kqnpk) \
    X(133, Kqnnk) X(134, Kqbpk) X(135, Kqbnk) X(136, Kqbbk) X(137, Kqrpk) X(138, Kqrnk) X(139, Kqrbk) \
    X(140, Kqrrk) X(141, Kqqpk) X(142, Kqqnk) X(143, Kqqbk) X(144, Kqqrk) X(145, Kqqqk)
// clang-format on

// indexKpkWhite .. indexKqqqkBlack: White with the table's first side to move, Black with the second.
#define TABLEBASE_DECLARE_INDEX_FUNCTIONS(id, Name)                                                          \
    uint64_t index##Name##White(const SquareList sideA, const SquareList sideB, int32_t epSquare,            \
                                int32_t invert);                                                             \
    uint64_t index##Name##Black(const SquareList sideA, const SquareList sideB, int32_t epSquare,            \
                                int32_t invert);
TABLEBASE_FIVE_MAN_TABLES(TABLEBASE_DECLARE_INDEX_FUNCTIONS)
#undef TABLEBASE_DECLARE_INDEX_FUNCTIONS
