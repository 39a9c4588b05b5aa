// The history tables of the search threads and their resets and ageing.
#include "board/history.h"

int32_t historyPieceIndex[16];
uint16_t historyValueTables[4][historyTableSize];
uint16_t historyTriedTables[4][historyTableSize];
uint16_t historySucceededTables[4][historyTableSize];

void initHistoryPieceIndex() {
    // Blocks by piece type, in the order king, queen, rook, bishop, knight, pawn.
    static const int32_t whiteBlock[16] = {0, 0, 0, 0, 0, 0, 2, 0, 4, 0, 3, 0, 5, 0, 1, 0};
    for (int code = 0; code < 16; code++) {
        if (code < whiteKing) {
            historyPieceIndex[code] = 0;
            continue;
        }
        int block = whiteBlock[code & ~1] + 6 * (code & 1);
        historyPieceIndex[code] = 4096 * block;
    }
}

void clearHistoryValues(SearchContext* context) {
    for (int k = 0; k < historyTableSize; k++) context->historyValues[k] = 0;
}

void resetHistoryCounts(SearchContext* context) {
    for (int k = 0; k < historyTableSize; k++) {
        context->historyTried[k] = 1;
        context->historySucceeded[k] = 1;
    }
}

// Rounding up keeps every counter above 0, so rates never divide by zero.
static void halveTable(uint16_t* table) {
    for (int k = 0; k < historyTableSize; k++) table[k] = static_cast<uint16_t>((table[k] + 1) >> 1);
}

void halveHistoryValues(SearchContext* context) {
    halveTable(context->historyValues);
}

void halveHistoryCounts(SearchContext* context) {
    halveTable(context->historyTried);
    halveTable(context->historySucceeded);
}
