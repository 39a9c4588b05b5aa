// Index functions of the tablebases: where a position stands in its table's file, one function per
// table and side to move. One rule, driven by the table's men and the side to move, serves every table.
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

// The six-man tables: three against three, then four against two, each without and with pawns.
#define TABLEBASE_THREE_AGAINST_THREE_PAWNLESS_TABLES(X) \
    X(146, Knnknn) X(147, Kbnknn) X(148, Kbbknn) X(149, Kbbkbn) X(150, Kbbkbb) X(151, Krnknn) X(152, Krnkbb) \
    X(153, Krbknn) X(154, Krbkbb) X(155, Krrknn) X(156, Krrkbn) X(157, Krrkbb) X(158, Krrkrn) X(159, Krrkrb) \
    X(160, Krrkrr) X(161, Kqnknn) X(162, Kqnkbb) X(163, Kqnkrr) X(164, Kqbknn) X(165, Kqbkbb) X(166, Kqbkrr) \
    X(167, Kqrknn) X(168, Kqrkbb) X(169, Kqrkrr) X(170, Kqqknn) X(171, Kqqkbn) X(172, Kqqkbb) X(173, Kqqkrn) \
    X(174, Kqqkrb) X(175, Kqqkrr) X(176, Kqqkqn) X(177, Kqqkqb) X(178, Kqqkqr) X(179, Kqqkqq) X(180, Kbnkbn) \
    X(181, Krnkrn) X(182, Krbkrb) X(183, Kqnkqn) X(184, Kqbkqb) X(185, Kqrkqr) X(186, Krnkbn) X(187, Krbkbn) \
    X(188, Krbkrn) X(189, Kqnkbn) X(190, Kqnkrn) X(191, Kqnkrb) X(192, Kqbkbn) X(193, Kqbkrn) X(194, Kqbkrb) \
    X(195, Kqbkqn) X(196, Kqrkbn) X(197, Kqrkrn) X(198, Kqrkrb) X(199, Kqrkqn) X(200, Kqrkqb)
// The ids must stay the unbroken run 201 to 265, because takesKindsAscending and
// isSymmetricPawnTable recognise these tables by that range alone. Inside it the other side's
// digits run from pawns up to queens, and men are placed in that same order. For Krpkbn with the
// first side to move, four men stand before the digits, so the knight ranges over 60 squares, then
// the bishop over 59, a multiplier of 3540. Where both sides have equal men, as in Knpknp, the
// Black function calls the first side's rule with the lists swapped and invert toggled, so a call
// with invert 0 arrives there as 1.
#define TABLEBASE_THREE_AGAINST_THREE_PAWN_TABLES(X) \
    X(201, Kppkpp) X(202, Knpkpp) X(203, Knpknp) X(204, Knnkpp) X(205, Knnknp) X(206, Kbpkpp) X(207, Kbpknp) \
    X(208, Kbpknn) X(209, Kbpkbp) X(210, Kbnkpp) X(211, Kbnknp) X(212, Kbnkbp) X(213, Kbbkpp) X(214, Kbbknp) \
    X(215, Kbbkbp) X(216, Krpkpp) X(217, Krpknp) X(218, Krpknn) X(219, Krpkbp) X(220, Krpkbn) X(221, Krpkbb) \
    X(222, Krpkrp) X(223, Krnkpp) X(224, Krnknp) X(225, Krnkbp) X(226, Krnkrp) X(227, Krbkpp) X(228, Krbknp) \
    X(229, Krbkbp) X(230, Krbkrp) X(231, Krrkpp) X(232, Krrknp) X(233, Krrkbp) X(234, Krrkrp) X(235, Kqpkpp) \
    X(236, Kqpknp) X(237, Kqpknn) X(238, Kqpkbp) X(239, Kqpkbn) X(240, Kqpkbb) X(241, Kqpkrp) X(242, Kqpkrn) \
    X(243, Kqpkrb) X(244, Kqpkrr) X(245, Kqpkqp) X(246, Kqnkpp) X(247, Kqnknp) X(248, Kqnkbp) X(249, Kqnkrp) \
    X(250, Kqnkqp) X(251, Kqbkpp) X(252, Kqbknp) X(253, Kqbkbp) X(254, Kqbkrp) X(255, Kqbkqp) X(256, Kqrkpp) \
    X(257, Kqrknp) X(258, Kqrkbp) X(259, Kqrkrp) X(260, Kqrkqp) X(261, Kqqkpp) X(262, Kqqknp) X(263, Kqqkbp) \
    X(264, Kqqkrp) X(265, Kqqkqp)
// These ids lie outside both special ranges, so the default order applies: digits are weighted
// queens first, but single pieces are placed before a pair or triple. In Kqqrkn with the second
// side to move, the kings and the knight are placed first, the rook then has 61 squares and the
// queens choose(60, 2) = 1770 pairs, and the index is (kernel * 1770 + queens) * 61 + rook.
// Without pawns the board is normalised by octant and, where needed, by transposing across the
// diagonal, and neither epSquare nor invert influences the result.
#define TABLEBASE_FOUR_AGAINST_TWO_PAWNLESS_TABLES(X) \
    X(266, Knnnkn) X(267, Kbnnkn) X(268, Kbbnkn) X(269, Kbbbkn) X(270, Krnnkn) X(271, Krbbkn) X(272, Krrnkn) \
    X(273, Krrbkn) X(274, Krrrkn) X(275, Kqnnkn) X(276, Kqbbkn) X(277, Kqrrkn) X(278, Kqqnkn) X(279, Kqqbkn) \
    X(280, Kqqrkn) X(281, Kqqqkn) X(282, Knnnkb) X(283, Kbnnkb) X(284, Kbbnkb) X(285, Kbbbkb) X(286, Krnnkb) \
    X(287, Krbbkb) X(288, Krrnkb) X(289, Krrbkb) X(290, Krrrkb) X(291, Kqnnkb) X(292, Kqbbkb) X(293, Kqrrkb) \
    X(294, Kqqnkb) X(295, Kqqbkb) X(296, Kqqrkb) X(297, Kqqqkb) X(298, Knnnkr) X(299, Kbnnkr) X(300, Kbbnkr) \
    X(301, Kbbbkr) X(302, Krnnkr) X(303, Krbbkr) X(304, Krrnkr) X(305, Krrbkr) X(306, Krrrkr) X(307, Kqnnkr) \
    X(308, Kqbbkr) X(309, Kqrrkr) X(310, Kqqnkr) X(311, Kqqbkr) X(312, Kqqrkr) X(313, Kqqqkr) X(314, Knnnkq) \
    X(315, Kbnnkq) X(316, Kbbnkq) X(317, Kbbbkq) X(318, Krnnkq) X(319, Krbbkq) X(320, Krrnkq) X(321, Krrbkq) \
    X(322, Krrrkq) X(323, Kqnnkq) X(324, Kqbbkq) X(325, Kqrrkq) X(326, Kqqnkq) X(327, Kqqbkq) X(328, Kqqrkq) \
    X(329, Kqqqkq) X(330, Krbnkn) X(331, Kqbnkn) X(332, Kqrnkn) X(333, Kqrbkn) X(334, Krbnkb) X(335, Kqbnkb) \
    X(336, Kqrnkb) X(337, Kqrbkb) X(338, Krbnkr) X(339, Kqbnkr) X(340, Kqrnkr) X(341, Kqrbkr) X(342, Krbnkq) \
    X(343, Kqbnkq) X(344, Kqrnkq) X(345, Kqrbkq)
// placesPiecesInNameOrder knows these tables by the range 346 to 440, so an entry moved out of it
// would silently get the other placing order. In Kqqrkp with the second side to move, the queens
// are placed before the rook: choose(61, 2) = 1830 pairs, then 59 squares. The product, 107970, is
// the same as with the rook first (61 * 1770), so a wrong order still yields indices within range,
// but pointing at other positions. Only tables with pawns on both sides get an e.p. section; in
// the rest, such as Kpppkn or Knnnkp, epSquare is ignored.
#define TABLEBASE_FOUR_AGAINST_TWO_PAWN_TABLES(X) \
    X(346, Kpppkp) X(347, Knppkp) X(348, Knnpkp) X(349, Knnnkp) X(350, Kbppkp) X(351, Kbnpkp) X(352, Kbnnkp) \
    X(353, Kbbpkp) X(354, Kbbnkp) X(355, Kbbbkp) X(356, Krppkp) X(357, Krnpkp) X(358, Krnnkp) X(359, Krbpkp) \
    X(360, Krbnkp) X(361, Krbbkp) X(362, Krrpkp) X(363, Krrnkp) X(364, Krrbkp) X(365, Krrrkp) X(366, Kqppkp) \
    X(367, Kqnpkp) X(368, Kqnnkp) X(369, Kqbpkp) X(370, Kqbnkp) X(371, Kqbbkp) X(372, Kqrpkp) X(373, Kqrnkp) \
    X(374, Kqrbkp) X(375, Kqrrkp) X(376, Kqqpkp) X(377, Kqqnkp) X(378, Kqqbkp) X(379, Kqqrkp) X(380, Kqqqkp) \
    X(381, Kpppkn) X(382, Knppkn) X(383, Knnpkn) X(384, Kbppkn) X(385, Kbnpkn) X(386, Kbbpkn) X(387, Krppkn) \
    X(388, Krnpkn) X(389, Krbpkn) X(390, Krrpkn) X(391, Kqppkn) X(392, Kqnpkn) X(393, Kqbpkn) X(394, Kqrpkn) \
    X(395, Kqqpkn) X(396, Kpppkb) X(397, Knppkb) X(398, Knnpkb) X(399, Kbppkb) X(400, Kbnpkb) X(401, Kbbpkb) \
    X(402, Krppkb) X(403, Krnpkb) X(404, Krbpkb) X(405, Krrpkb) X(406, Kqppkb) X(407, Kqnpkb) X(408, Kqbpkb) \
    X(409, Kqrpkb) X(410, Kqqpkb) X(411, Kpppkr) X(412, Knppkr) X(413, Knnpkr) X(414, Kbppkr) X(415, Kbnpkr) \
    X(416, Kbbpkr) X(417, Krppkr) X(418, Krnpkr) X(419, Krbpkr) X(420, Krrpkr) X(421, Kqppkr) X(422, Kqnpkr) \
    X(423, Kqbpkr) X(424, Kqrpkr) X(425, Kqqpkr) X(426, Kpppkq) X(427, Knppkq) X(428, Knnpkq) X(429, Kbppkq) \
    X(430, Kbnpkq) X(431, Kbbpkq) X(432, Krppkq) X(433, Krnpkq) X(434, Krbpkq) X(435, Krrpkq) X(436, Kqppkq) \
    X(437, Kqnpkq) X(438, Kqbpkq) X(439, Kqrpkq) X(440, Kqqpkq)
// clang-format on

// indexKpkWhite .. indexKqqpkqBlack: White with the table's first side to move, Black with the second.
#define TABLEBASE_DECLARE_INDEX_FUNCTIONS(id, Name)                                                          \
    uint64_t index##Name##White(const SquareList sideA, const SquareList sideB, int32_t epSquare,            \
                                int32_t invert);                                                             \
    uint64_t index##Name##Black(const SquareList sideA, const SquareList sideB, int32_t epSquare,            \
                                int32_t invert);
// Each expansion yields two functions, whose suffix means the table's first or second side, not
// the colour on the board. The lists are read by slot, kind * 3 + n, with the king in slot 15:
// pawns from 0, knights from 3, bishops from 6, rooks from 9, queens from 12. For Kpk only
// sideA[0] and the two kings are read. Squares off the board, two men on one square, or a pawn on
// an end rank give noPositionIndex, so callers must test for it before using the result as a file
// position. The signature must match TABLEBASE_DEFINE_INDEX_FUNCTIONS, which also checks each name
// against its id at compile time.
TABLEBASE_FIVE_MAN_TABLES(TABLEBASE_DECLARE_INDEX_FUNCTIONS)
TABLEBASE_THREE_AGAINST_THREE_PAWNLESS_TABLES(TABLEBASE_DECLARE_INDEX_FUNCTIONS)
TABLEBASE_THREE_AGAINST_THREE_PAWN_TABLES(TABLEBASE_DECLARE_INDEX_FUNCTIONS)
TABLEBASE_FOUR_AGAINST_TWO_PAWNLESS_TABLES(TABLEBASE_DECLARE_INDEX_FUNCTIONS)
TABLEBASE_FOUR_AGAINST_TWO_PAWN_TABLES(TABLEBASE_DECLARE_INDEX_FUNCTIONS)
#undef TABLEBASE_DECLARE_INDEX_FUNCTIONS
