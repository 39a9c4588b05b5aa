// The stage generators of the move iterator and the move predicates. Every generated list is
// kept sorted by falling value while it is filled: a new entry goes after every entry of at
// least its value, so equal values keep the order of generation, which the loops fix (squares
// from h8 towards a1 unless said otherwise).
#include "board/movegeneration.h"

#include "board/exchange.h"
#include "board/history.h"

namespace {

inline uint32_t valuedMove(int value, int from, int to, int promotion) {
    return static_cast<uint32_t>(value) << 16 | static_cast<uint32_t>(promotion) << 12 |
           static_cast<uint32_t>(to) << 6 | static_cast<uint32_t>(from);
}

// Inserts after every entry whose value is at least the new one. Comparing whole words against
// the new word with its low half cleared compares the signed values. A full list (possible only
// for positions no game reaches) takes nothing more. The generators keep the count in a local
// and write it back once: a store into the list could change the iterator's count, so counting
// there reloads and stores it for every move.
inline void insertByValue(uint32_t* moves, int& count, uint32_t word) {
    int index = count;
    if (index >= maximumMoves) return;
    const int32_t key = static_cast<int32_t>(word & 0xffff0000u);
    while (index > 0 && static_cast<int32_t>(moves[index - 1]) < key) {
        moves[index] = moves[index - 1];
        index--;
    }
    moves[index] = word;
    count++;
}

inline void appendMove(MoveIterator* iterator, uint32_t word) {
    if (iterator->moveCount < maximumMoves) iterator->moves[iterator->moveCount++] = word;
}

inline void appendDeferred(MoveIterator* iterator, uint32_t word) {
    if (iterator->deferredCount < maximumMoves) iterator->deferred[iterator->deferredCount++] = word;
}

// The piece's row of the history table, read once by a generator that orders many of its moves.
inline const uint16_t* historyRow(const MoveIterator* iterator, int piece, int materialOffset) {
    return iterator->historyTable + historyPieceIndex[piece] + materialOffset;
}

// hist(m): the history value less 24000, so that quiet moves sort below the captures.
inline int historyValue(const uint16_t* row, int to) {
    return row[to] - 24000;
}

inline int historyOrderValue(const MoveIterator* iterator, int piece, int to, int materialOffset) {
    return historyValue(historyRow(iterator, piece, materialOffset), to);
}

inline uint64_t sliderAttacks(int piece, int square, uint64_t occupancy) {
    switch (piece & ~1) {
    case whiteQueen: return rookAttacks(square, occupancy) | bishopAttacks(square, occupancy);
    case whiteRook: return rookAttacks(square, occupancy);
    case whiteBishop: return bishopAttacks(square, occupancy);
    default: return pieceAttacks[whiteKnight][square];
    }
}

// The target squares the hash move takes out of the set of the piece on its from square. The
// callers read the hash move once: a store into the move list could change it, so reading it
// through the iterator reloads it for every piece.
inline uint64_t withoutHashTarget(uint32_t hashMove, int square, uint64_t targets) {
    if (square == moveFrom(hashMove)) targets &= squareClearMask[moveTo(hashMove)];
    return targets;
}

// The emitted killers' targets, by from square, for the generators that leave them out.
struct KillerExclusion {
    int count;
    int from[4];
    uint64_t target[4];
};

inline void collectKillers(const MoveIterator* iterator, KillerExclusion* exclusion) {
    exclusion->count = 0;
    if (iterator->killers == nullptr) return;
    for (int i = 0; i < 4; i++) {
        if (!iterator->killerValid[i]) continue;
        uint32_t killer = static_cast<uint32_t>(iterator->killers[i]);
        exclusion->from[exclusion->count] = moveFrom(killer);
        exclusion->target[exclusion->count] = squareMask[moveTo(killer)];
        exclusion->count++;
    }
}

inline uint64_t withoutKillers(const KillerExclusion* exclusion, int square, uint64_t targets) {
    for (int i = 0; i < exclusion->count; i++)
        if (exclusion->from[i] == square) targets &= ~exclusion->target[i];
    return targets;
}

void generateCaptureMoves(MoveIterator* iterator, bool fillCache) {
    const BoardPosition* position = iterator->position;
    const int32_t* board = position->board;
    const int side = position->activeColor;
    const uint64_t allPieces = position->allPieces;
    const uint64_t enemy = position->colorPieces[1 - side];
    iterator->nextIndex = 0;
    iterator->deferredCount = 0;
    iterator->moveCount = 0;
    uint64_t pawnTargets = enemy;
    if (position->enPassantSquare != noSquare) pawnTargets |= squareMask[position->enPassantSquare];
    const uint64_t pawns = position->pieceBitboards[whitePawn + side];
    const uint64_t* pawnCaptures = pieceAttacks[whitePawn + side];
    const uint32_t hashMove = iterator->hashMove;

    uint64_t promoting = pawns & seventhRank[side];
    while (promoting) {
        const int square = popHighestSquare(&promoting);
        const uint64_t targets =
            (pawnCaptures[square] & pawnTargets) | pawnPushTargets(side, square, allPieces);
        if (targets == 0) continue;
        addPromotions(iterator, square, targets);
        // The four promotions share their target; only the queen promotion can be in the list.
        if (square == moveFrom(hashMove)) removeMoveFromList(iterator, hashMove);
    }

    uint64_t capturing = side == white ? ((pawnTargets & notFileA) >> 9) | ((pawnTargets & notFileH) >> 7)
                                       : ((pawnTargets & notFileA) << 7) | ((pawnTargets & notFileH) << 9);
    capturing &= pawns & ~seventhRank[side];
    while (capturing) {
        const int square = popHighestSquare(&capturing);
        addCaptures(iterator, board, square,
                    withoutHashTarget(hashMove, square, pawnTargets & pawnCaptures[square]));
    }

    uint64_t pieces = nonPawnPieces(position, side);
    while (pieces) {
        const int square = popHighestSquare(&pieces);
        const uint64_t set =
            withoutHashTarget(hashMove, square, sliderAttacks(board[square], square, allPieces));
        if (fillCache) iterator->attackCache[iterator->cacheCount++] = {square, set};
        addCaptures(iterator, board, square, set & enemy);
    }

    const int king = position->kingSquare[side];
    uint64_t set = pieceAttacks[whiteKing][king];
    if (fillCache && (castlingRightsOfColor[side] & position->castlingRights))
        set |= castlingKingTargets(side, position->castlingRights, allPieces);
    set = withoutHashTarget(hashMove, king, set);
    if (fillCache) iterator->attackCache[iterator->cacheCount++] = {king, set};
    addCaptures(iterator, board, king, set & enemy);
}

// Pins to the king of the colour: its pieces that stand alone between the king and an enemy
// slider on the slider's line.
uint64_t piecesPinnedTo(const BoardPosition* position, int colour) {
    const int king = position->kingSquare[colour];
    const int enemy = 1 - colour;
    const uint64_t* pieces = position->pieceBitboards;
    uint64_t sliders =
        (pieceAttacks[whiteRook][king] & (pieces[whiteRook + enemy] | pieces[whiteQueen + enemy])) |
        (pieceAttacks[whiteBishop][king] & (pieces[whiteBishop + enemy] | pieces[whiteQueen + enemy]));
    uint64_t pinned = 0;
    while (sliders) {
        const int slider = popHighestSquare(&sliders);
        const uint64_t between = betweenMask[king][slider];
        if (between & position->colorPieces[enemy]) continue;
        const uint64_t shield = between & position->colorPieces[colour];
        if (shield != 0 && (shield & (shield - 1)) == 0) pinned |= shield;
    }
    return pinned;
}

} // namespace

void addCaptures(MoveIterator* iterator, const int32_t board[64], int from, uint64_t targets) {
    const int moverOrder = captureOrderRank[board[from]];
    uint32_t* moves = iterator->moves;
    int count = iterator->moveCount;
    while (targets) {
        const int to = popHighestSquare(&targets);
        insertByValue(moves, count, valuedMove(6 * captureOrderRank[board[to]] - moverOrder, from, to, 0));
    }
    iterator->moveCount = count;
}

void addPromotions(MoveIterator* iterator, int from, uint64_t targets) {
    const int32_t* board = iterator->position->board;
    while (targets) {
        const int to = popHighestSquare(&targets);
        const int victimValue = 6 * captureOrderRank[board[to]];
        insertByValue(iterator->moves, iterator->moveCount,
                      valuedMove(promotionBonus[whiteQueen] + victimValue, from, to, whiteQueen));
        appendDeferred(iterator, valuedMove(promotionBonus[whiteRook] + victimValue, from, to, whiteRook));
        appendDeferred(iterator,
                       valuedMove(promotionBonus[whiteBishop] + victimValue, from, to, whiteBishop));
        appendDeferred(iterator,
                       valuedMove(promotionBonus[whiteKnight] + victimValue, from, to, whiteKnight));
    }
}

void generateCaptures(MoveIterator* iterator) {
    generateCaptureMoves(iterator, true);
}

void generateQuiescenceCaptures(MoveIterator* iterator) {
    generateCaptureMoves(iterator, false);
}

// The four 16-square chunks of the set in reverse order (a1-h2 becomes a7-h8 and so on).
static inline uint64_t withChunksReversed(uint64_t set) {
    set = set >> 32 | set << 32;
    return (set >> 16 & 0x0000ffff0000ffffu) | (set & 0x0000ffff0000ffffu) << 16;
}

void generateQuietMoves(MoveIterator* iterator) {
    const BoardPosition* position = iterator->position;
    const int32_t* board = position->board;
    const int side = position->activeColor;
    const uint64_t allPieces = position->allPieces;
    const uint64_t pawns = position->pieceBitboards[whitePawn + side];
    const uint32_t hashMove = iterator->hashMove;
    uint64_t pushable =
        side == white ? ~((allPieces >> 8) | rankMask[6]) & pawns : ~((allPieces << 8) | rankMask[1]) & pawns;
    while (pushable) {
        const int square = popHighestSquare(&pushable);
        iterator->attackCache[iterator->cacheCount++] = {
            square, withoutHashTarget(hashMove, square, pawnPushTargets(side, square, allPieces))};
    }
    KillerExclusion killers;
    collectKillers(iterator, &killers);
    iterator->nextIndex = 0;
    iterator->moveCount = 0;

    const int materialOffset = historyMaterialOffset(position);
    uint32_t* moves = iterator->moves;
    int count = 0;
    const int cacheCount = iterator->cacheCount;
    for (int entry = 0; entry < cacheCount; entry++) {
        const int square = iterator->attackCache[entry].square;
        const int piece = board[square];
        const uint64_t targets =
            withoutKillers(&killers, square, iterator->attackCache[entry].attacks & ~allPieces);
        const uint16_t* history = historyRow(iterator, piece, materialOffset);
        // Chunk by chunk from a1-h2 up, each chunk from its highest square down: the order of
        // squaresToList. With the chunks in reverse order that is the highest square first, with
        // no loop over the chunks; square ^ 48 maps a square back.
        uint64_t rest = withChunksReversed(targets);
        while (rest != 0) {
            const int to = popHighestSquare(&rest) ^ 48;
            insertByValue(moves, count, valuedMove(historyValue(history, to), square, to, 0));
        }
    }
    iterator->moveCount = count;
}

void generateChecks(MoveIterator* iterator, bool withCaptures) {
    const BoardPosition* position = iterator->position;
    const int32_t* board = position->board;
    const int side = position->activeColor;
    const uint64_t allPieces = position->allPieces;
    const uint64_t own = position->colorPieces[side];
    const uint64_t* pieces = position->pieceBitboards;
    const uint32_t hashMove = iterator->hashMove;
    iterator->nextIndex = 0;
    iterator->deferredCount = 0;
    iterator->moveCount = 0;

    const int enemyKing = position->kingSquare[1 - side];
    const uint64_t rookLines = rookAttacks(enemyKing, allPieces);
    const uint64_t bishopLines = bishopAttacks(enemyKing, allPieces);
    const uint64_t pawnChecks = pieceAttacks[whitePawn + (1 - side)][enemyKing];
    const uint64_t blockers = withCaptures ? own : allPieces;
    const uint64_t rooksAndQueens = pieces[whiteRook + side] | pieces[whiteQueen + side];
    const uint64_t bishopsAndQueens = pieces[whiteBishop + side] | pieces[whiteQueen + side];
    // The squares from which each kind checks directly, by piece code / 2: a table read instead
    // of a switch for every piece.
    const uint64_t directChecks[8] = {0,
                                      0,
                                      0,
                                      rookLines,
                                      pieceAttacks[whiteKnight][enemyKing],
                                      bishopLines,
                                      pawnChecks,
                                      rookLines | bishopLines};

    // The men that shield the king from an own slider behind them check by leaving the line.
    // They are found once; a square on the king's lines is on a straight or a diagonal one.
    uint64_t discoverers = 0;
    uint64_t shields = rookLines & own;
    while (shields) {
        const int square = popHighestSquare(&shields);
        if (rookAttacks(square, allPieces) & raysBeyond[square][enemyKing] & rooksAndQueens)
            discoverers |= squareMask[square];
    }
    shields = bishopLines & own;
    while (shields) {
        const int square = popHighestSquare(&shields);
        if (bishopAttacks(square, allPieces) & raysBeyond[square][enemyKing] & bishopsAndQueens)
            discoverers |= squareMask[square];
    }
    // The moves of a discovering man that check: all but those staying between the king and the
    // slider.
    auto leavingLine = [&](int square, uint64_t targets) {
        uint64_t behind =
            (rookLines & squareMask[square])
                ? rookAttacks(square, allPieces) & raysBeyond[square][enemyKing] & rooksAndQueens
                : bishopAttacks(square, allPieces) & raysBeyond[square][enemyKing] & bishopsAndQueens;
        return targets & ~betweenMask[enemyKing][popHighestSquare(&behind)];
    };

    KillerExclusion killers;
    collectKillers(iterator, &killers);
    const int materialOffset = historyMaterialOffset(position);
    uint32_t* moves = iterator->moves;
    int count = 0;

    const int cacheCount = iterator->cacheCount;
    for (int entry = 0; entry < cacheCount; entry++) {
        CachedAttackSet* cached = &iterator->attackCache[entry];
        const int square = cached->square;
        const int piece = board[square];
        const uint64_t targets = cached->attacks & ~blockers;
        uint64_t checks = hasSquare(discoverers, square) ? leavingLine(square, targets)
                                                         : targets & directChecks[piece >> 1];
        if ((piece & ~1) == whiteKing) {
            // Castling checks through the rook on its target square, seen past the king's start.
            uint64_t castlings = targets & ~pieceAttacks[whiteKing][square];
            while (castlings) {
                const int target = popHighestSquare(&castlings);
                const int rookTo = (square + target) / 2;
                if (rookAttacks(rookTo, allPieces & squareClearMask[square]) & squareMask[enemyKing])
                    checks |= squareMask[target];
            }
        }
        if (checks == 0) continue;
        checks = withoutKillers(&killers, square, checks);
        cached->attacks &= ~checks;
        while (checks) {
            const int to = popHighestSquare(&checks);
            insertByValue(moves, count,
                          valuedMove(historyOrderValue(iterator, piece, to, materialOffset), square, to, 0));
        }
    }

    // The pawns come after the cached pieces. Only those that can check are looked at: the
    // discovering ones and those pushing onto a checking square. Their pushes need no cache
    // entry, as no later stage reads them.
    const int pawn = whitePawn + side;
    const uint64_t pawns = pieces[pawn] & ~seventhRank[side];
    uint64_t checkingPawns = pawns & discoverers;
    uint64_t pushChecks = pawnChecks & ~allPieces;
    while (pushChecks)
        checkingPawns |= pawnPushOrigins(side, popHighestSquare(&pushChecks), allPieces) & pawns;
    while (checkingPawns) {
        const int square = popHighestSquare(&checkingPawns);
        const uint64_t pushes = withoutHashTarget(hashMove, square, pawnPushTargets(side, square, allPieces));
        uint64_t checks = hasSquare(discoverers, square) ? leavingLine(square, pushes) : pushes & pawnChecks;
        checks = withoutKillers(&killers, square, checks);
        while (checks) {
            const int to = popHighestSquare(&checks);
            insertByValue(moves, count,
                          valuedMove(historyOrderValue(iterator, pawn, to, materialOffset), square, to, 0));
        }
    }
    iterator->moveCount = count;
}

void generateSeventhRankPushes(MoveIterator* iterator) {
    const BoardPosition* position = iterator->position;
    const int side = position->activeColor;
    iterator->nextIndex = 0;
    const int materialOffset = historyMaterialOffset(position);
    const int pawn = whitePawn + side;
    int count = 0;
    uint64_t pawns = position->pieceBitboards[pawn] & rankMask[side == white ? 5 : 2];
    while (pawns) {
        const int square = popHighestSquare(&pawns);
        uint64_t push = pawnPushTargets(side, square, position->allPieces);
        if (push == 0) continue;
        const int to = popHighestSquare(&push);
        if (sameMove(packFromTo(square, to), iterator->hashMove)) continue;
        insertByValue(iterator->moves, count,
                      valuedMove(historyOrderValue(iterator, pawn, to, materialOffset), square, to, 0));
    }
    iterator->moveCount = count;
}

void generateEvasions(MoveIterator* iterator) {
    BoardPosition* position = iterator->position;
    const int32_t* board = position->board;
    const int side = position->activeColor;
    const int other = 1 - side;
    const int king = position->kingSquare[side];
    const uint64_t allPieces = position->allPieces;
    const uint64_t checkers = attackersOf(position, king, other, allPieces);
    iterator->nextIndex = 0;
    iterator->deferredCount = 0;
    iterator->moveCount = 0;
    const int materialOffset = historyMaterialOffset(position);

    // The squares that the enemy pawns, knights and king cover do not depend on the occupancy:
    // they leave the king's steps at once, and only the sliders are looked at step by step.
    const uint64_t* pieces = position->pieceBitboards;
    uint64_t covered = pieceAttacks[whiteKing][position->kingSquare[other]] |
                       pawnCaptureSquares(other, pieces[whitePawn + other]);
    uint64_t knights = pieces[whiteKnight + other];
    while (knights) covered |= pieceAttacks[whiteKnight][popHighestSquare(&knights)];
    const uint64_t rooksAndQueens = pieces[whiteRook + other] | pieces[whiteQueen + other];
    const uint64_t bishopsAndQueens = pieces[whiteBishop + other] | pieces[whiteQueen + other];
    // The king may not step back along a checking line: its own square is empty for the test.
    const uint64_t withoutKing = allPieces & squareClearMask[king];
    uint64_t steps = pieceAttacks[whiteKing][king] & ~position->colorPieces[side] & ~covered;
    while (steps) {
        const int to = popHighestSquare(&steps);
        if ((pieceAttacks[whiteRook][to] & rooksAndQueens) && (rookAttacks(to, withoutKing) & rooksAndQueens))
            continue;
        if ((pieceAttacks[whiteBishop][to] & bishopsAndQueens) &&
            (bishopAttacks(to, withoutKing) & bishopsAndQueens))
            continue;
        const int value = board[to] != 0 ? 6 * captureOrderRank[board[to]] - 6
                                         : historyOrderValue(iterator, board[king], to, materialOffset);
        appendMove(iterator, valuedMove(value, king, to, 0));
    }

    // In double check only the king moves; a missing checker (a wrong in-check flag) too.
    if (checkers != 0 && (checkers & (checkers - 1)) == 0) {
        uint64_t checkerSet = checkers;
        const int checker = popHighestSquare(&checkerSet);
        const int victim = board[checker];
        const int victimOrder = 6 * captureOrderRank[victim];

        uint64_t capturers = attackersOf(position, checker, side, allPieces) & squareClearMask[king];
        while (capturers) {
            const int from = popHighestSquare(&capturers);
            const int mover = board[from];
            if ((mover & ~1) == whitePawn && hasSquare(seventhRank[side], from)) {
                static const int promotions[4] = {whiteQueen, whiteRook, whiteBishop, whiteKnight};
                for (int promotion : promotions)
                    appendMove(iterator,
                               valuedMove(promotionBonus[promotion] + victimOrder, from, checker, promotion));
                continue;
            }
            int value = victimOrder - captureOrderRank[mover];
            if (pieceValue[victim] < pieceValue[mover] &&
                !isExchangeNotLosing(position, packFromTo(from, checker)))
                value -= 28000;
            appendMove(iterator, valuedMove(value, from, checker, 0));
        }

        const int enPassant = position->enPassantSquare;
        const int victimType = victim & ~1;
        if (enPassant != noSquare && victimType == whitePawn) {
            uint64_t pawns =
                pieceAttacks[whitePawn + other][enPassant] & position->pieceBitboards[whitePawn + side];
            while (pawns) {
                const int from = popHighestSquare(&pawns);
                appendMove(iterator, valuedMove(pieceValue[whitePawn + other], from, enPassant, 0));
            }
        } else if (victimType == whiteRook || victimType == whiteBishop || victimType == whiteQueen) {
            uint64_t between = betweenMask[checker][king];
            while (between) {
                const int to = popHighestSquare(&between);
                uint64_t blockers = piecesReachingSquare(position, to, side) & squareClearMask[king];
                while (blockers) {
                    const int from = popHighestSquare(&blockers);
                    const int mover = board[from];
                    if ((mover & ~1) == whitePawn && hasSquare(seventhRank[side], from)) {
                        int value = captureOrderValue(board, to, whiteQueen);
                        if (!isExchangeNotLosing(position, packMove(from, to, whiteQueen))) value -= 32000;
                        appendMove(iterator, valuedMove(value, from, to, whiteQueen));
                        static const int minorPromotions[3] = {whiteRook, whiteBishop, whiteKnight};
                        for (int promotion : minorPromotions)
                            appendMove(iterator, valuedMove(captureOrderValue(board, to, promotion), from, to,
                                                            promotion));
                        continue;
                    }
                    const int value = isExchangeNotLosing(position, packFromTo(from, to))
                                          ? historyOrderValue(iterator, mover, to, materialOffset)
                                          : -28000 - captureOrderRank[mover];
                    appendMove(iterator, valuedMove(value, from, to, 0));
                }
            }
        }
    }

    if (iterator->hashMove != noMove && iterator->moveCount > 1) {
        for (int i = 0; i < iterator->moveCount; i++) {
            if (!sameMove(iterator->moves[i], iterator->hashMove)) continue;
            setMoveValue(&iterator->moves[i], 32000);
            break;
        }
    }

    // A stable insertion sort by falling value; the lists are short.
    uint32_t* moves = iterator->moves;
    for (int i = 1; i < iterator->moveCount; i++) {
        const uint32_t word = moves[i];
        const int32_t key = static_cast<int32_t>(word & 0xffff0000u);
        int j = i;
        while (j > 0 && static_cast<int32_t>(moves[j - 1]) < key) {
            moves[j] = moves[j - 1];
            j--;
        }
        moves[j] = word;
    }
}

bool isQuietMove(uint32_t move, const BoardPosition* position) {
    const int to = moveTo(move);
    if (position->board[to] != 0 || movePromotion(move) != 0) return false;
    return !((position->board[moveFrom(move)] & ~1) == whitePawn && to == position->enPassantSquare);
}

uint64_t piecesReachingSquare(const BoardPosition* position, int square, int colour) {
    const uint64_t* pieces = position->pieceBitboards;
    const uint64_t allPieces = position->allPieces;
    return (pieceAttacks[whiteKing][square] & pieces[whiteKing + colour]) |
           (rookAttacks(square, allPieces) & (pieces[whiteRook + colour] | pieces[whiteQueen + colour])) |
           (bishopAttacks(square, allPieces) & (pieces[whiteBishop + colour] | pieces[whiteQueen + colour])) |
           (pieceAttacks[whiteKnight][square] & pieces[whiteKnight + colour]) |
           (pawnPushOrigins(colour, square, allPieces) & pieces[whitePawn + colour]);
}

int countPieceMoves(const BoardPosition* position, int colour) {
    const uint64_t own = position->colorPieces[colour];
    uint64_t pieces = nonPawnPieces(position, colour) & ~piecesPinnedTo(position, colour);
    int total = 0;
    while (pieces) {
        const int square = popHighestSquare(&pieces);
        total += popCount(sliderAttacks(position->board[square], square, position->allPieces) & ~own);
        if (total > 5) return total;
    }
    return total;
}

uint64_t pinnedPieces(const BoardPosition* position, int colour) {
    return piecesPinnedTo(position, 1 - colour);
}
