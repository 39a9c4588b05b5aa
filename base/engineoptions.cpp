// Option values at their built-in defaults.
#include "base/engineoptions.h"

// Defines the storage behind the option globals; the plain integers carry no synchronisation of
// their own, so only the atomic ones can be written while another thread reads them.
int32_t valuePawnOpening = 75, valuePawnEndgame = 90;
int32_t valueKnightOpening = 350, valueKnightEndgame = 330;
int32_t valueBishopOpening = 350, valueBishopEndgame = 330;
int32_t valueRookOpening = 500, valueRookEndgame = 520;
int32_t valueQueenOpening = 975, valueQueenEndgame = 975;
std::atomic<int32_t> valueBishopPairOpening{50}, valueBishopPairEndgame{70};
std::atomic<int32_t> threatLimit{90};
std::atomic<int32_t> numberOfThreads{1};

int32_t hashSizeMegabytes = 16;
int32_t tablebaseCacheMegabytes = 4;
char tablebasePathOption[256] = "";
