// Shared helpers of the PGN tests: tables built once, a game read from text, the move tree as a
// canonical text that does not depend on the writer, and the PGN tool run as a process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/gamerecord.h"

// The engine's tables, built once per process.
void preparePgnTables();

// The tree from first: coordinate moves, glyph text, {comment} with its blanks collapsed, and every
// alternative of a move as its own "(...)" after it. A broken back link shows as "<link>".
std::string treeText(const MoveNode* first);
// Coordinate text of a move word (e2e4, e7e8q), "none" for noMove.
std::string coordinateText(uint32_t move);
// The main line as coordinate moves between single blanks.
std::string mainLineText(const MoveNode* first);

// A heap record read from the text with the reader (freeGameRecord frees it).
GameRecord* readGame(const std::string& text);
// A game of the move text alone, from the FEN when one is given.
GameRecord* readMoves(const std::string& moves, const std::string& fen = "");

struct ToolRun {
    int status = -1; // exit status, 128 + n for signal n
    std::string out;
    std::string err;
};

// The file written into the test process's scratch directory (removed at its end); its path.
std::string writeTestFile(const std::string& name, const std::string& content);
// That directory.
std::string testFileDirectory();
// Runs a shell command line with standard input from /dev/null in the directory, by default that
// of writeTestFile; sanitizer builds of the programs it starts look for leaks too.
ToolRun runCommand(const std::string& commandLine, const std::string& directory = "");
// The built corvantis-pgn, quoted for the shell.
std::string pgnToolCommand();
// Every game of the PGN file, loaded; none when it cannot be opened.
std::vector<GameRecord*> loadAllGames(const std::string& path);
// The installed pgn-extract, or "" when there is none.
std::string pgnExtractPath();
// One game of pgn-extract's output: its tag lines and its move text joined by single blanks.
struct ExtractedGame {
    std::vector<std::string> tags;
    std::string moves;
};
// The games of pgn-extract's output, in order.
std::vector<ExtractedGame> splitExtractedGames(const std::string& output);
// The main lines of pgn-extract's games as corvantis-pgn --moves prints them: one game a line,
// without the termination marker, promotion letters in lower case.
std::string movesOfExtractedGames(const std::vector<ExtractedGame>& games);
// Standard error shows a sanitizer report.
bool hasSanitizerReport(const std::string& err);
