// corvantis-ucisoak: a bounded fuzz and soak run against untrusted input. Deterministic for a
// seed (the input sent; the engine's timing varies), bounded by rounds and by seconds.
//   corvantis-ucisoak [--engine PATH] [--seed N] [--rounds N] [--seconds N] [--phase fen|uci|time|all]
//                     [--threads N]
// fen:  mutated FENs (byte flips, cuts, overlong and repeated fields, huge numbers, high bytes,
//       en-passant squares beside a pushed pawn with men on the passed or start square) and
//       random placements go to parseFen and setRootFromFen here; an accepted one must survive
//       make and unmake of every move two plies deep with its incremental state equal to the
//       derived one. Some are also sent to the engine as "position fen ... moves ..." with
//       "go depth 2".
// uci:  random sequences of sound and broken commands through pipes; every "isready" gets a
//       "readyok", every "go" exactly one legal "bestmove" (after "stop"), and the engine ends
//       with status 0 on "quit" or at the end of its input, also in the middle of a search.
// time: tiny and huge clocks, increments above the remaining time, movestogo 1: the answer
//       comes within the remaining time of the side to move. Also boards with five to nine
//       queens a side, where one root move at depth 1 can take minutes: the clock holds there
//       too, and "go infinite" then "stop" answers within the slack of the "stop".
// Exit status 0 when nothing failed; each failure is printed with the input that caused it.
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/io.h"
#include "base/tools.h"
#include "board/context.h"
#include "board/fen.h"
#include "board/gamerecord.h"
#include "board/history.h"
#include "board/makemove.h"
#include "board/moveiterator.h"
#include "board/textforms.h"
#include "protocol/startup.h"
#include "protocol/uci.h"
#include "protocol/ucicommands.h"
#include "protocol/ucioutput.h"
#include "search/threads.h"
#include "tests/protocol/enginepipe.h"
#include "tools/common/toolarguments.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mt19937_64 random64;
Clock::time_point deadline;
std::string enginePath = CORVANTIS_ENGINE_PATH;
int searchThreads = 0; // "--threads": every session starts with that many, 0 for the engine's default
int failures = 0;
SearchContext context;
uint16_t historyValues[historyTableSize];

const char* const seedFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "QQQQQQQQ/QQQQQQQK/8/8/8/8/qqqqqqqk/qqqqqqqq w - - 0 1",
    "4k3/8/8/8/8/8/8/4K2R w K - 99 150",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    "8/8/8/8/8/8/6k1/4K2R w KQkq e3 0 1",
};

uint64_t randomBelow(uint64_t n) {
    return n == 0 ? 0 : random64() % n;
}

bool chance(int percent) {
    return static_cast<int>(randomBelow(100)) < percent;
}

bool timeIsUp() {
    return Clock::now() >= deadline;
}

void fail(const char* what, const std::string& input) {
    failures++;
    fprintf(stdout, "FAIL %s\n  input: %s\n", what, input.substr(0, 2000).c_str());
    fflush(stdout);
}

std::vector<std::string> splitFields(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::string joinFields(const std::vector<std::string>& fields) {
    std::string text;
    for (size_t i = 0; i < fields.size(); i++) text += (i > 0 ? " " : "") + fields[i];
    return text;
}

std::string hugeNumber() {
    static const char* const numbers[] = {
        "2147483647", "2147483648",  "4294967296",           "99999999", "100000000",
        "-1",         "-2147483648", "99999999999999999999", "0",        "00000000000000000000001"};
    return numbers[randomBelow(sizeof numbers / sizeof numbers[0])];
}

// The FEN's first field for a board of letters (0 for an empty square), a1 first.
std::string placementText(const char* board) {
    std::string text;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const char c = board[rank * 8 + file];
            if (c == 0) {
                empty++;
                continue;
            }
            if (empty > 0) text += static_cast<char>('0' + empty);
            empty = 0;
            text += c;
        }
        if (empty > 0) text += static_cast<char>('0' + empty);
        if (rank > 0) text += '/';
    }
    return text;
}

// A placement of random men on random squares, kings included; mostly sound, so that odd but
// accepted positions (many queens, rights without rooks, a passed square without a pawn) come up.
std::string randomPlacementFen() {
    static const char men[] = "PNBRQpnbrq";
    char board[64];
    memset(board, 0, sizeof board);
    int count = static_cast<int>(randomBelow(30));
    for (int colour = 0; colour < 2; colour++) {
        int square = static_cast<int>(randomBelow(64));
        while (board[square] != 0) square = static_cast<int>(randomBelow(64));
        board[square] = colour == 0 ? 'K' : 'k';
    }
    for (int i = 0; i < count; i++) {
        int square = static_cast<int>(randomBelow(64));
        if (board[square] == 0) board[square] = men[randomBelow(10)];
    }
    std::string fen = placementText(board);
    static const char* const rights[] = {"-", "KQkq", "K", "q", "Kk", "Qq", "KQ"};
    fen += chance(50) ? " w " : " b ";
    fen += rights[randomBelow(7)];
    fen += ' ';
    if (chance(30)) {
        fen += static_cast<char>('a' + randomBelow(8));
        fen += chance(50) ? '3' : '6';
    } else {
        fen += '-';
    }
    fen += " " + std::to_string(randomBelow(120)) + " " + std::to_string(1 + randomBelow(300));
    return fen;
}

// A legal board with the two kings and five to nine queens a side, nothing else.
std::string randomQueenHeavyFen() {
    for (;;) {
        char board[64];
        memset(board, 0, sizeof board);
        const int queens[2] = {5 + static_cast<int>(randomBelow(5)), 5 + static_cast<int>(randomBelow(5))};
        for (int colour = 0; colour < 2; colour++) {
            for (int i = 0; i <= queens[colour]; i++) {
                int square = static_cast<int>(randomBelow(64));
                while (board[square] != 0) square = static_cast<int>(randomBelow(64));
                board[square] = i == 0 ? "Kk"[colour] : "Qq"[colour];
            }
        }
        const std::string fen = placementText(board) + (chance(50) ? " w - - 0 1" : " b - - 0 1");
        BoardPosition parsed = {};
        if (parseFen(fen.c_str(), &parsed) == 0) return fen; // the side not to move is not in check
    }
}

std::string mutateFen(std::string fen) {
    int steps = 1 + static_cast<int>(randomBelow(3));
    for (int step = 0; step < steps; step++) {
        std::vector<std::string> fields = splitFields(fen);
        size_t field = randomBelow(fields.size());
        switch (randomBelow(10)) {
        case 0: // a byte flip, high bytes included
            if (!fen.empty()) fen[randomBelow(fen.size())] = static_cast<char>(1 + randomBelow(255));
            break;
        case 1: // a cut
            fen = fen.substr(0, randomBelow(fen.size() + 1));
            break;
        case 2: // an overlong field
            fields[field] += std::string(1 + randomBelow(300), "8/Kk-0a"[randomBelow(7)]);
            fen = joinFields(fields);
            break;
        case 3: // a huge number in place of a field
            fields[field] = hugeNumber();
            fen = joinFields(fields);
            break;
        case 4: // a repeated field
            fields.insert(fields.begin() + static_cast<long>(field), fields[field]);
            fen = joinFields(fields);
            break;
        case 5: // two fields swapped
            std::swap(fields[field], fields[randomBelow(fields.size())]);
            fen = joinFields(fields);
            break;
        case 6: { // a FEN letter inserted
            static const char letters[] = "KQRBNPkqrbnp12345678/ -wbabcdefgh0123456789";
            fen.insert(randomBelow(fen.size() + 1), 1, letters[randomBelow(sizeof letters - 1)]);
            break;
        }
        case 7: // a field dropped
            fields.erase(fields.begin() + static_cast<long>(field));
            fen = joinFields(fields);
            break;
        case 8: // blanks doubled or tabs
            fen.insert(randomBelow(fen.size() + 1), chance(50) ? "  " : "\t");
            break;
        default: // the clocks at their edges
            if (fields.size() >= 6) {
                fields[4] = hugeNumber();
                fields[5] = hugeNumber();
            }
            fen = joinFields(fields);
            break;
        }
    }
    return fen;
}

// The FEN with an en-passant square beside a pawn that may have just made a double push, and a
// pawn of the side to move next to it that can capture there; most times a man then stands on
// the passed square or on the pawn's start square, which no double push allows.
std::string enPassantFen(const std::string& fen) {
    BoardPosition position = {};
    if (parseFen(fen.c_str(), &position) != 0) return fen;
    const int side = position.activeColor;
    const int file = static_cast<int>(randomBelow(8));
    const int forward = side == white ? 8 : -8;              // the direction the side to move advances
    const int pawnSquare = (side == white ? 32 : 24) + file; // the pawn that moved two squares
    const int passed = pawnSquare + forward;
    const int start = passed + forward;
    int32_t* board = position.board;
    if ((board[pawnSquare] & ~1) == whiteKing) return fen;
    board[pawnSquare] = whitePawn + (1 - side);
    const int captureFile = file == 0 ? 1 : file == 7 ? 6 : file + (chance(50) ? 1 : -1);
    const int capturer = pawnSquare - file + captureFile;
    if ((board[capturer] & ~1) != whiteKing) board[capturer] = whitePawn + side;
    static const int men[] = {whiteKnight, whiteBishop, whiteRook, whiteQueen, whitePawn};
    for (int square : {passed, start}) {
        if ((board[square] & ~1) == whiteKing) continue;
        board[square] = 0;
        if (chance(40)) board[square] = men[randomBelow(5)] + static_cast<int>(randomBelow(2));
    }
    position.enPassantSquare = passed;
    char text[fenTextSize];
    positionToFen(&position, text);
    return text;
}

std::string nextFen() {
    const std::string base = seedFens[randomBelow(sizeof seedFens / sizeof seedFens[0])];
    switch (randomBelow(5)) {
    case 0: return randomPlacementFen();
    case 1: return mutateFen(randomPlacementFen());
    case 2: return enPassantFen(chance(50) ? base : randomPlacementFen());
    default: return mutateFen(base);
    }
}

bool samePosition(const BoardPosition& a, const BoardPosition& b) {
    return memcmp(a.board, b.board, sizeof a.board) == 0 && a.activeColor == b.activeColor &&
           a.castlingRights == b.castlingRights && a.enPassantSquare == b.enPassantSquare &&
           a.hashKey == b.hashKey && a.pawnKey == b.pawnKey && a.materialSignature == b.materialSignature &&
           a.allPieces == b.allPieces && a.halfMoveClock == b.halfMoveClock &&
           memcmp(a.pieceBitboards, b.pieceBitboards, sizeof a.pieceBitboards) == 0;
}

// The legal moves of the context's position, as the search's move iterator hands them out.
std::vector<uint32_t> legalMoves() {
    std::vector<uint32_t> moves;
    MoveIterator iterator;
    initMoveIterator(&iterator, &context.position, context.plies[context.ply].killers, historyValues, noMove,
                     false);
    for (uint32_t move = nextMove(&iterator); move != noMove; move = nextMove(&iterator)) {
        savePlyState(&context);
        if (makeMove(&context, move) == 0 && isLastMoveLegal(&context.position))
            moves.push_back(move & 0xffff);
        unmakeMove(&context);
    }
    return moves;
}

// The incremental state equals the one derived afresh, and an en-passant square is one that a
// double push can have passed: empty, with the pushed pawn's start square empty behind it.
bool isConsistent(const BoardPosition& position) {
    BoardPosition fresh = position;
    derivePositionState(&fresh);
    if (!samePosition(position, fresh)) return false;
    const int passed = position.enPassantSquare;
    if (passed == noSquare) return true;
    const int behind = position.activeColor == white ? passed + 8 : passed - 8;
    return passed >= 0 && passed < 64 && position.board[passed] == 0 && behind >= 0 && behind < 64 &&
           position.board[behind] == 0;
}

// Every move two plies deep is made and taken back; false when a made move leaves an
// inconsistent position or a take-back another position.
bool survivesMakeUnmake(int depth) {
    const BoardPosition before = context.position;
    if (!isConsistent(before)) return false;
    for (uint32_t move : legalMoves()) {
        savePlyState(&context);
        makeMove(&context, move);
        bool sound = isConsistent(context.position) && (depth <= 1 || survivesMakeUnmake(depth - 1));
        unmakeMove(&context);
        if (!sound || !samePosition(before, context.position)) return false;
    }
    return true;
}

std::string moveText(uint32_t move) {
    char text[8];
    moveToText(move, text);
    return text;
}

// The root the engine builds for a "position" line: the same command run here. Unknown when
// the game cannot be set up (which the engine must never meet either).
struct Root {
    bool known = false;
    BoardPosition position = {};
    std::string fen;
};

Root rootAfterPosition(const std::string& line) {
    Root root;
    handlePosition(line.c_str());
    if (setRootFromGame(&context, &uciState.game) != 0) return root;
    root.known = true;
    root.position = context.position;
    char fen[fenTextSize];
    positionToFen(&context.position, fen);
    root.fen = fen;
    return root;
}

// "bestmove" must name a legal move of the root or be "0000"; a ponder move must be legal after it.
bool isSoundBestMove(const Root& root, const std::string& line) {
    if (!root.known) return true;
    char best[64] = "", ponder[64] = "";
    if (sscanf(line.c_str(), "bestmove %63s ponder %63s", best, ponder) < 1) return false;
    setRootPosition(&context, &root.position);
    std::vector<uint32_t> moves = legalMoves();
    if (strcmp(best, "0000") == 0) return true;
    if (!isCoordinateMoveText(best)) return false;
    uint32_t move = parseCoordinateMove(best) & 0xffff;
    bool found = false;
    for (uint32_t legal : moves) found = found || legal == move;
    if (!found) return false;
    if (ponder[0] == '\0') return true;
    if (!isCoordinateMoveText(ponder)) return false;
    playMove(&context, move);
    return isLegalMove(&context.position, parseCoordinateMove(ponder));
}

// The engine and what it owes: answers counted against the commands as the engine reads them.
struct Session {
    EngineProcess engine;
    std::vector<Root> goRoots; // the root of every "go" sent, in order
    size_t bestMoves = 0;
    int readyAsked = 0, readyAnswered = 0, stops = 0;
    Root root;       // the root of the last "position" command
    std::string log; // the commands of this session, for the failure report
    bool broken = false;
};

void sessionFail(Session& session, const char* what) {
    if (session.broken) return;
    session.broken = true;
    // The whole input of the session, to replay it: corvantis < ucisoak-failure.txt
    if (FILE* file = fopen("ucisoak-failure.txt", "w")) {
        fputs(session.log.c_str(), file);
        fclose(file);
    }
    fail(what,
         session.log.size() > 1500 ? "..." + session.log.substr(session.log.size() - 1500) : session.log);
}

void takeLine(Session& session, const std::string& line) {
    if (line.compare(0, 9, "bestmove ") == 0) {
        if (session.bestMoves >= session.goRoots.size()) {
            sessionFail(session, "a \"bestmove\" without a \"go\"");
            return;
        }
        if (!isSoundBestMove(session.goRoots[session.bestMoves], line))
            sessionFail(
                session,
                ("illegal answer \"" + line + "\" for " + session.goRoots[session.bestMoves].fen).c_str());
        session.bestMoves++;
    } else if (line == "readyok") {
        session.readyAnswered++;
    }
}

void drain(Session& session, int timeoutMs) {
    std::string line;
    while (readLine(session.engine, line, timeoutMs)) takeLine(session, line);
}

// Sends raw text and counts the commands in it as the engine reads them: whole lines, each cut
// at its first NUL byte; a line longer than the engine's bound is dropped whole.
void sendRaw(Session& session, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t written = write(session.engine.toEngine, text.data() + done, text.size() - done);
        if (written <= 0) break;
        done += static_cast<size_t>(written);
    }
    session.log +=
        text.size() > 300 ? text.substr(0, 300) + "...[" + std::to_string(text.size()) + "]\n" : text;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t length = (end == std::string::npos ? text.size() : end) - start;
        std::string piece = text.substr(start, length);
        start += length + 1;
        if (length > maximumLineLength) continue;
        piece = piece.substr(0, strlen(piece.c_str()));
        std::vector<char> buffer(piece.begin(), piece.end());
        buffer.push_back('\0');
        trimWhitespace(buffer.data());
        const char* line = buffer.data();
        size_t wordLength = strcspn(line, " \t\n\v\f\r");
        std::string word(line, wordLength);
        if (word == "go") {
            session.goRoots.push_back(session.root);
        } else if (word == "isready") {
            session.readyAsked++;
        } else if (word == "stop") {
            session.stops++;
        } else if (word == "position") {
            session.root = rootAfterPosition(line);
            if (!session.root.known) sessionFail(session, "a game that cannot be set up");
        }
    }
}

void send(Session& session, const std::string& line) {
    sendRaw(session, line + "\n");
}

// Stops what runs and waits for every answer owed; false on a hang or a lost engine.
bool synchronise(Session& session, int timeoutMs) {
    send(session, "stop");
    send(session, "isready");
    auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    while (session.bestMoves < session.goRoots.size() || session.readyAnswered < session.readyAsked) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (left <= 0 || !readLine(session.engine, line, left)) {
            sessionFail(session, Clock::now() + std::chrono::milliseconds(5) >= until
                                     ? "no answer in time (hang)"
                                     : "the engine's output ended (crash)");
            return false;
        }
        takeLine(session, line);
    }
    if (session.readyAnswered > session.readyAsked + session.stops)
        sessionFail(session, "too many \"readyok\"");
    return !session.broken;
}

bool startSession(Session& session) {
    resetGameRecord(&uciState.game);
    session.root = rootAfterPosition("position startpos");
    if (!startEngine(session.engine, enginePath, {})) {
        fail("engine could not be started", enginePath);
        return false;
    }
    send(session, "uci");
    if (searchThreads > 0)
        send(session, "setoption name Number Of Threads value " + std::to_string(searchThreads));
    return synchronise(session, 30000);
}

void endSession(Session& session, bool quit) {
    if (quit) send(session, "quit");
    session.log += quit ? "" : "[end of input]\n";
    int status = waitForExit(session.engine, 30000);
    if (status != 0)
        sessionFail(session, status < 0 ? "no exit after the end of input (hang)" : "exit status not 0");
    std::string command = "rm -rf '" + session.engine.workDirectory + "'";
    if (system(command.c_str()) != 0) return;
}

// In-process FEN checks; some of the FENs also go to the engine.
void fenPhase(int rounds) {
    Session session;
    if (!startSession(session)) return;
    // The helpers meet every FEN too.
    send(session,
         "setoption name Number Of Threads value " + std::to_string(searchThreads > 0 ? searchThreads : 3));
    int accepted = 0;
    for (int round = 0; round < rounds && !timeIsUp() && !session.broken; round++) {
        std::string fen = nextFen();
        BoardPosition parsed = {};
        bool isSound = parseFen(fen.c_str(), &parsed) == 0;
        if (isSound != (setRootFromFen(&context, fen.c_str()) == 0))
            fail("parseFen and setRootFromFen differ", fen);
        if (isSound) {
            accepted++;
            if (!survivesMakeUnmake(2)) fail("make and unmake do not keep the position sound", fen);
        }
        if (!isSound && !chance(10)) continue;
        // Through the engine, with legal moves and at times a broken one after the FEN.
        std::string line = "position fen ";
        line += fen;
        if (isSound && chance(70)) {
            line += " moves";
            for (int ply = static_cast<int>(randomBelow(6)); ply > 0; ply--) {
                std::vector<uint32_t> moves = legalMoves();
                if (moves.empty()) break;
                uint32_t move = moves[randomBelow(moves.size())];
                line += ' ';
                line += moveText(move);
                playMove(&context, move);
            }
            if (chance(20)) line += chance(50) ? " e2e5" : " a7a8k";
        }
        for (char& c : line)
            if (c == '\n' || c == '\0') c = ' ';
        send(session, line);
        send(session, chance(75) ? "go depth 2" : chance(60) ? "go nodes 500" : "go movetime 100");
        if (round % 16 == 15) synchronise(session, 60000);
    }
    if (!session.broken) synchronise(session, 60000);
    endSession(session, true);
    printf("fen: %d FENs accepted\n", accepted);
}

std::string randomGo() {
    static const char* const forms[] = {"go wtime %W btime %W winc %N binc %N movestogo %N",
                                        "go wtime %W btime %W",
                                        "go movetime %T",
                                        "go depth %D",
                                        "go nodes %N",
                                        "go mate %M",
                                        "go infinite",
                                        "go ponder wtime %W btime %W",
                                        "go ponder infinite",
                                        "go",
                                        "go depth",
                                        "go wtime btime winc",
                                        "go searchmoves e2e4 depth 3",
                                        "go movestogo 2147483647 wtime 3000 btime 3000",
                                        "go wtime -5 btime 99999999999 movestogo -3"};
    std::string form = forms[randomBelow(sizeof forms / sizeof forms[0])], out;
    for (size_t i = 0; i < form.size(); i++) {
        if (form[i] != '%') {
            out += form[i];
            continue;
        }
        char kind = form[++i];
        long long value = 0;
        switch (kind) {
        case 'W':
            value = chance(20) ? -static_cast<long long>(randomBelow(100))
                               : static_cast<long long>(randomBelow(400));
            break;
        case 'T': value = static_cast<long long>(randomBelow(60)) - 10; break;
        case 'D': value = chance(80) ? static_cast<long long>(randomBelow(4)) - 1 : 2147483647LL; break;
        case 'M': value = chance(50) ? static_cast<long long>(randomBelow(4)) - 1 : 100; break;
        default: value = static_cast<long long>(randomBelow(200)) - 50; break;
        }
        out += chance(5) ? hugeNumber() : std::to_string(value);
    }
    return out;
}

std::string randomPositionLine() {
    switch (randomBelow(6)) {
    case 0: return "position startpos";
    case 1: return "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6";
    case 2: return "position fen " + nextFen() + (chance(50) ? " moves e2e4" : "");
    case 3: { // a long game of knight moves, up to 2800 plies
        std::string line = "position startpos moves";
        for (int i = static_cast<int>(randomBelow(700)); i > 0; i--) line += " g1f3 g8f6 f3g1 f6g8";
        return line;
    }
    case 4: return "position moves e2e4 fen";
    default: {
        std::string line = "position ";
        for (int i = static_cast<int>(randomBelow(40)); i > 0; i--)
            line += static_cast<char>(1 + randomBelow(255));
        return line;
    }
    }
}

std::string randomSetOption() {
    static const char* const names[] = {"Hash",
                                        "Number Of Threads",
                                        "Ponder",
                                        "NalimovCache",
                                        "NalimovPath",
                                        "Value Pawn Opening",
                                        "Value Queen Endgame",
                                        "Value Bishop pair Endgame",
                                        "Threat Limit",
                                        "Unknown Option"};
    static const char* const values[] = {"1", "2",    "4", "8",           "16",  "-1",
                                         "0", "true", "",  "99999999999", "abc", "3"};
    std::string name = names[randomBelow(sizeof names / sizeof names[0])];
    std::string value = values[randomBelow(sizeof values / sizeof values[0])];
    // Tables the machine cannot hold must be refused; none of a few GB that would be cleared.
    if (name == "Hash" && chance(30)) value = chance(50) ? "1000000" : "99999999999";
    switch (randomBelow(8)) {
    case 0: return "setoption name " + name;
    case 1: return "setoption value " + value + " name " + name;
    case 2: return "setoption name " + name + " value " + std::string(400, 'x');
    default: return "setoption name " + name + " value " + value;
    }
}

// One random command or broken line.
std::string randomCommand() {
    switch (randomBelow(16)) {
    case 0:
    case 1:
    case 2: return randomGo();
    case 3:
    case 4: return randomPositionLine();
    case 5: return "stop";
    case 6: return "ponderhit";
    case 7: return "isready";
    case 8: return randomSetOption();
    case 9: return "ucinewgame";
    case 10: return "";
    case 11:
        // At times a line over the bound, whose end would be a command if it were cut in pieces.
        if (chance(3)) return std::string(maximumLineLength - 11 + randomBelow(9), ' ') + "isready";
        return std::string(randomBelow(10000), static_cast<char>("x /\t"[randomBelow(4)]));
    case 12: return std::string("isready\0go depth 1", 18);
    case 13: return "uci";
    case 14: return "   go   depth   1   ";
    default: {
        std::string line;
        for (int i = static_cast<int>(randomBelow(30)); i > 0; i--)
            line += static_cast<char>(1 + randomBelow(255));
        return line;
    }
    }
}

void uciPhase(int rounds) {
    for (int round = 0; round < rounds && !timeIsUp(); round++) {
        Session session;
        if (!startSession(session)) return;
        int commands = 5 + static_cast<int>(randomBelow(40));
        for (int i = 0; i < commands && !session.broken; i++) {
            std::string command = randomCommand();
            for (char& c : command)
                if (c == '\n') c = ' ';
            if (chance(5)) command += '\r'; // a line end from another system
            send(session, command);
            drain(session, chance(30) ? static_cast<int>(randomBelow(30)) : 0);
            if (chance(10)) synchronise(session, 60000);
        }
        if (session.broken) {
            endSession(session, true);
            continue;
        }
        switch (randomBelow(4)) {
        case 0: // the end of input in the middle of a search
            send(session, "go infinite");
            drain(session, 5);
            endSession(session, false);
            break;
        case 1: // a last line without its line end
            sendRaw(session, "isready");
            endSession(session, false);
            break;
        case 2: // "quit" in the middle of a search
            send(session, "go depth 30");
            endSession(session, true);
            break;
        default:
            synchronise(session, 60000);
            endSession(session, chance(50));
            break;
        }
    }
}

// Reads until every "go" sent has its "bestmove"; false on a hang or a lost engine.
bool awaitBestMoves(Session& session) {
    std::string line;
    while (session.bestMoves < session.goRoots.size()) {
        if (!readLine(session.engine, line, 30000)) {
            sessionFail(session, "no \"bestmove\" (hang or crash)");
            return false;
        }
        takeLine(session, line);
    }
    return true;
}

long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void timePhase(int rounds, int slackMs) {
    Session session;
    if (!startSession(session)) return;
    int queenRounds = 0, stopRounds = 0;
    long long largestStopDelay = 0; // microseconds
    for (int round = 0; round < rounds && !timeIsUp() && !session.broken; round++) {
        static const int clocks[] = {0, 1, 2, 5, 10, 30, 100, 300, 1000, 2147483647};
        static const int increments[] = {0, 0, 1, 50, 500, 5000, 2147483647};
        static const int movesToGo[] = {0, 0, 1, 1, 2, 40, -3, 2147483647};
        int mine = clocks[randomBelow(sizeof clocks / sizeof clocks[0])];
        int theirs = clocks[randomBelow(sizeof clocks / sizeof clocks[0])];
        int increment = increments[randomBelow(sizeof increments / sizeof increments[0])];
        int toGo = movesToGo[randomBelow(sizeof movesToGo / sizeof movesToGo[0])];
        // A huge clock only with a huge "movestogo" or a small share, to keep the rounds short.
        if (mine > 5000 && toGo != 2147483647) mine = 3000;
        if (increment > 5000 && mine > 5000) increment = 0;
        const bool queens = chance(40);
        queenRounds += queens ? 1 : 0;
        std::string fen = queens ? randomQueenHeavyFen() : seedFens[randomBelow(6)];
        const bool whiteMoves = fen.find(" w ") != std::string::npos;
        send(session, "position fen " + fen);

        if (queens && chance(40)) { // an analysis cut by "stop" at some moment of its first iteration
            stopRounds++;
            send(session, "go infinite");
            const auto started = Clock::now();
            const long long waitMs = static_cast<long long>(randomBelow(120));
            std::string line;
            for (long long left = waitMs; left > 0 && !session.broken;
                 left = waitMs - millisecondsSince(started))
                if (readLine(session.engine, line, static_cast<int>(left))) takeLine(session, line);
            if (session.bestMoves == session.goRoots.size())
                sessionFail(session, "a \"bestmove\" of \"go infinite\" before \"stop\"");
            const auto stopped = Clock::now();
            send(session, "stop");
            if (!awaitBestMoves(session)) break;
            const long long delay =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - stopped).count();
            if (delay > largestStopDelay) largestStopDelay = delay;
            if (delay > 1000LL * slackMs)
                fail(("\"bestmove\" " + std::to_string(delay / 1000) + " ms after \"stop\"").c_str(), fen);
            continue;
        }

        std::string go = "go wtime " + std::to_string(whiteMoves ? mine : theirs) + " btime " +
                         std::to_string(whiteMoves ? theirs : mine) + " winc " + std::to_string(increment) +
                         " binc " + std::to_string(increment) +
                         (toGo != 0 ? " movestogo " + std::to_string(toGo) : "");
        const auto start = Clock::now();
        send(session, go);
        if (!awaitBestMoves(session)) break;
        const long long elapsed = millisecondsSince(start);
        if (elapsed > (mine > 0 ? mine : 0) + static_cast<long long>(slackMs))
            fail(("search of " + std::to_string(elapsed) + " ms with " + std::to_string(mine) +
                  " ms on the clock")
                     .c_str(),
                 "position fen " + fen + "\n" + go);
    }
    if (!session.broken) synchronise(session, 60000);
    endSession(session, true);
    printf("time: %d rounds on boards full of queens, %d of them cut by \"stop\"; largest "
           "stop-to-bestmove delay there %.1f ms\n",
           queenRounds, stopRounds, static_cast<double>(largestStopDelay) / 1000);
}

} // namespace

int main(int argc, char** argv) {
    // The tool keeps no log file: an engine in this directory keeps its own.
    keepNoLogFile(stdout);
    ToolArguments arguments =
        startToolArguments(argc, argv, "corvantis-ucisoak",
                           "usage: corvantis-ucisoak [--engine PATH] [--seed N] [--rounds N] [--seconds N] "
                           "[--slack MS] [--phase fen|uci|time|all] [--threads N]\n");
    if (isHelpRequested(&arguments)) return 0;
    static const char* const phases[] = {"fen", "uci", "time", "all"};
    uint64_t seed = 1;
    int rounds = 200, seconds = 60, slackMs = 50;
    std::string phase = "all";
    while (const char* argument = nextArgument(&arguments)) {
        bool isRead = false;
        if (strcmp(argument, "--engine") == 0) {
            const char* path = optionValue(&arguments, argument);
            if (path != nullptr) enginePath = path;
            isRead = path != nullptr;
        } else if (strcmp(argument, "--seed") == 0) {
            isRead = readNumberOption(&arguments, argument, 0, UINT64_MAX, &seed);
        } else if (strcmp(argument, "--rounds") == 0) {
            isRead = readCountOption(&arguments, argument, 0, INT_MAX / 4, &rounds);
        } else if (strcmp(argument, "--seconds") == 0) {
            isRead = readCountOption(&arguments, argument, 0, INT_MAX, &seconds);
        } else if (strcmp(argument, "--slack") == 0) {
            isRead = readCountOption(&arguments, argument, 0, INT_MAX / 1000, &slackMs);
        } else if (strcmp(argument, "--phase") == 0) {
            const int choice = readChoiceOption(&arguments, argument, phases, 4);
            if (choice >= 0) phase = phases[choice];
            isRead = choice >= 0;
        } else if (strcmp(argument, "--threads") == 0) {
            isRead = readCountOption(&arguments, argument, 1, maximumSearchThreads, &searchThreads);
        } else {
            return refuseArgument(&arguments, argument);
        }
        if (!isRead) return refusedCommandLineStatus;
    }
    // Each session starts the engine in a directory of its own: a relative path is resolved
    // here, from the directory the tool was started in.
    char resolved[PATH_MAX];
    if (realpath(enginePath.c_str(), resolved) == nullptr || access(resolved, X_OK) != 0) {
        fprintf(stderr, "corvantis-ucisoak: the engine %s could not be started: %s\n", enginePath.c_str(),
                strerror(errno));
        return 1;
    }
    enginePath = resolved;
    // A sanitizer report must end the engine, so that it shows as a lost engine here.
    setenv("UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1", 0);
    setenv("TSAN_OPTIONS", "halt_on_error=1", 0);
    // A failed allocation returns null as in the optimised builds (the huge "Hash" values).
    setenv("ASAN_OPTIONS", "allocator_may_return_null=1", 0);
    random64.seed(seed);
    deadline = Clock::now() + std::chrono::seconds(seconds);
    commandLineOptions.uciMode = true; // the messages of the position command go to the log file only
    initModules();
    if (phase == "fen" || phase == "all") fenPhase(rounds * 4);
    if (phase == "uci" || phase == "all") uciPhase(rounds / 4 + 1);
    if (phase == "time" || phase == "all") timePhase(rounds / 2 + 1, slackMs);
    if (failures > 0) printf("%d failures (seed %" PRIu64 ")\n", failures, seed);
    resetGameRecord(&uciState.game);
    return failures == 0 ? 0 : 1;
}
