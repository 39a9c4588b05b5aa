// The start-up driver: builds every module's tables once, in a fixed order, before the
// program enters its mode.
#pragma once

extern char upperPieceLetters[16]; // SAN letters: the upper-case letter for both colours

int initUpperPieceLetters();
void initModules();
