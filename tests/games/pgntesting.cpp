// Helpers of the PGN tests: the canonical tree text, reading games from strings and running the
// PGN tool and outside programs through the shell.
#include "tests/games/pgntesting.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "board/fen.h"
#include "board/move.h"
#include "board/textforms.h"
#include "games/pgnfile.h"
#include "games/pgnreader.h"
#include "tests/base/scratchdirectory.h"
#include "tests/search/searchfixture.h"

// Turns games and the output of programs into plain strings that tests can compare. PGN text goes
// through readGame into a heap record, whose nodes treeText and mainLineText flatten. Files go
// through writeTestFile into one scratch directory, where runCommand by default starts a program
// and collects its status and both output streams. The pgn-extract helpers cut that program's
// output into games and reduce them to bare moves. readGame prepares the engine tables itself;
// loadAllGames has no such call.
void preparePgnTables() {
    prepareEngineTables();
}

namespace {

std::string moveText(const MoveNode* node) {
    return coordinateText(moveOfNode(node));
}

// Line breaks and blanks at the ends of a comment are the writer's to choose: any run of white
// space reads as one blank, and none at the ends.
std::string blanksCollapsed(const char* text) {
    std::string out;
    for (const char* c = text; *c != '\0'; c++) {
        bool blank = *c == ' ' || *c == '\n' || *c == '\r' || *c == '\t';
        if (!blank)
            out += *c;
        else if (out.empty() || out.back() != ' ')
            out += ' ';
    }
    // Runs were already cut to one blank, so one removal at each end is enough. Text of blanks
    // alone is empty after the first removal, hence the second emptiness test.
    if (!out.empty() && out.back() == ' ') out.pop_back();
    if (!out.empty() && out.front() == ' ') out.erase(0, 1);
    return out;
}

// The line from first; the alternatives of its first node are its caller's to write.
void appendLine(std::string& out, const MoveNode* first, bool ownAlternatives) {
    // Starts from the first node's own back link, so the loop checks the links inside the line
    // only; the link of an alternative's first node is checked by the caller below.
    const MoveNode* previous = first == nullptr ? nullptr : first->previous;
    for (const MoveNode* node = first; node != nullptr; node = node->next) {
        if (node->previous != previous) out += " <link>";
        previous = node;
        if (!out.empty() && out.back() != '(') out += " ";
        out += moveText(node);
        if (node->nag != nullptr) out += std::string(" ") + node->nag;
        if (node->comment != nullptr) out += " {" + blanksCollapsed(node->comment) + "}";
        // The first node of an alternative is chained to the siblings the caller is already
        // walking. Without this skip each later sibling would be written again inside the earlier
        // one.
        if (node == first && !ownAlternatives) continue;
        for (const MoveNode* alternative = node->nextVariation; alternative != nullptr;
             alternative = alternative->nextVariation) {
            if (alternative->previous != node->previous) out += " <link>";
            out += " (";
            appendLine(out, alternative, false);
            out += ")";
        }
    }
}

} // namespace

std::string coordinateText(uint32_t move) {
    if (move == noMove) return "none";
    char from[3];
    char to[3];
    squareToText(moveFrom(move), from);
    squareToText(moveTo(move), to);
    std::string text = std::string(from) + to;
    // The low four bits index the string: 6 gives r, 8 n, 10 b and 14 q. The mask keeps the index
    // within its 16 characters.
    if (movePromotion(move) != 0) text += "......r.n.b...q."[movePromotion(move) & 15];
    return text;
}

std::string treeText(const MoveNode* first) {
    std::string out;
    appendLine(out, first, true);
    return out;
}

std::string mainLineText(const MoveNode* first) {
    std::string out;
    for (const MoveNode* node = first; node != nullptr; node = node->next) {
        if (!out.empty()) out += ' ';
        out += moveText(node);
    }
    return out;
}

GameRecord* readGame(const std::string& text) {
    preparePgnTables();
    GameRecord* game = static_cast<GameRecord*>(malloc(sizeof(GameRecord)));
    // malloc leaves the record's bytes undefined, so it is cleared before the parser fills it.
    clearGameRecord(game);
    parsePgnGame(text.c_str(), game);
    return game;
}

GameRecord* readMoves(const std::string& moves, const std::string& fen) {
    std::string text = "[Event \"test\"]\n";
    if (!fen.empty()) text += "[SetUp \"1\"]\n[FEN \"" + fen + "\"]\n";
    return readGame(text + "\n" + moves);
}

std::string writeTestFile(const std::string& name, const std::string& content) {
    std::string path = testFileDirectory() + "/" + name;
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // program opens it. A file of the same name is replaced.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string testFileDirectory() {
    static const std::string directory = newScratchDirectory("pgn");
    return directory;
}

ToolRun runCommand(const std::string& commandLine, const std::string& directory) {
    ToolRun run;
    const std::string outputs = newScratchDirectory("outputs");
    // Without a directory for the outputs nothing is run, and the status stays -1.
    if (outputs.empty()) return run;
    const std::string workDirectory = directory.empty() ? testFileDirectory() : directory;
    std::string full = "cd '" + workDirectory + "' && ASAN_OPTIONS=detect_leaks=1 " + commandLine +
                       " </dev/null >'" + outputs + "/out' 2>'" + outputs + "/err'";
    int status = std::system(full.c_str());
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.status = 128 + WTERMSIG(status);
    std::stringstream out, err;
    // Inserting an empty file's buffer sets the stream's fail bit, but str() still returns the
    // empty text.
    out << std::ifstream(outputs + "/out", std::ios::binary).rdbuf();
    err << std::ifstream(outputs + "/err", std::ios::binary).rdbuf();
    run.out = out.str();
    run.err = err.str();
    removeScratchDirectory(outputs);
    return run;
}

std::string pgnToolCommand() {
    std::string command(1, '\'');
    command.append(CORVANTIS_BUILD_DIR).append("/corvantis-pgn'");
    return command;
}

bool hasSanitizerReport(const std::string& err) {
    return err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos;
}

std::string pgnExtractPath() {
    for (const char* path : {"/usr/games/pgn-extract", "/usr/bin/pgn-extract"})
        if (access(path, X_OK) == 0) return path;
    return "";
}

std::vector<GameRecord*> loadAllGames(const std::string& path) {
    std::vector<GameRecord*> games;
    PgnFile pgn;
    if (openPgnFile(&pgn, path.c_str()) == 0)
        for (int64_t i = 1; i <= pgn.gameCount; i++) games.push_back(loadPgnGame(&pgn, i));
    // Also reached when opening failed, so closePgnFile has to accept what openPgnFile leaves
    // behind then.
    closePgnFile(&pgn);
    return games;
}

std::vector<ExtractedGame> splitExtractedGames(const std::string& output) {
    std::vector<ExtractedGame> games;
    std::istringstream lines(output);
    bool inMoves = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        if (line[0] == '[') {
            // A tag line opens a new game only after move text; consecutive tag lines stay with
            // the same game.
            if (games.empty() || inMoves) games.emplace_back();
            inMoves = false;
            games.back().tags.push_back(line);
            continue;
        }
        if (games.empty()) games.emplace_back();
        inMoves = true;
        std::string& moves = games.back().moves;
        moves += (moves.empty() ? "" : " ") + line;
    }
    return games;
}

std::string movesOfExtractedGames(const std::vector<ExtractedGame>& games) {
    std::string moves;
    for (const ExtractedGame& game : games) {
        // The last word is the termination marker: "e2e4 e7e5 1-0" becomes "e2e4 e7e5". A marker
        // alone has no blank before it and becomes an empty line, so the game still counts.
        const size_t marker = game.moves.rfind(' ');
        moves += (marker == std::string::npos ? "" : game.moves.substr(0, marker)) + "\n";
    }
    std::transform(moves.begin(), moves.end(), moves.begin(), [](char c) { return std::tolower(c); });
    return moves;
}
