// The game index of PGN files: where the scan finds games (blank lines, tags after move text,
// comments, tag values with braces, escape lines, line ends, a byte-order mark), the growth of the offsets
// table, and the game texts cut out by number.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "board/gamerecord.h"
#include "games/pgnfile.h"
#include "games/pgnlayout.h"
#include "tests/games/pgntesting.h"

namespace {

// One file content and the byte offsets at which its games must start, each the offset of the '['
// of a game's first tag.
struct IndexCase {
    const char* name;
    std::string content;
    std::vector<int64_t> starts;
};

// Copies the starts and leaves out the closing entry that follows them at offsets[gameCount].
std::vector<int64_t> gameStarts(const PgnFile& pgn) {
    return std::vector<int64_t>(pgn.offsets, pgn.offsets + pgn.gameCount);
}

TEST(PgnIndex, FindsTheGameStarts) {
    const std::string game = "[Event \"a\"]\n[Site \"b\"]\n\n1. e4 e5 *\n";
    const IndexCase cases[] = {
        {"first byte is the first tag", game, {0}},
        {"blank lines and blanks before the first tag", "\n\n   \n  " + game, {8}},
        {"one empty line between games", game + "\n" + game, {0, 36}},
        {"three empty lines between games", game + "\n\n\n" + game, {0, 38}},
        {"a line of blanks between games", game + "    \n" + game, {0, 40}},
        {"carriage returns and line feeds", "[A \"1\"]\r\n\r\n1. e4\r\n\r\n[B \"2\"]\r\n", {0, 20}},
        {"tags right after move text, as in files joined with cat", game + game + game, {0, 35, 70}},
        {"'[' in a comment after an empty line", game + "{\n\n[Event \"x\"]\n}\n\n" + game, {0, 53}},
        {"'{' inside a comment is text", "{ { }\n\n[A \"\"] }\n\n[B \"\"]", {7, 17}},
        {"'{' inside a ';' comment is text", "; {\n\n[A \"\"]\n\n1. e4\n\n[B \"\"]", {5, 20}},
        {"a ';' comment ends at its line's end", "[A \"\"]\n\n1. e4 ; x\n\n[B \"\"]", {0, 19}},
        {"a line of blanks and tabs between games", game + " \t \n" + game, {0, 39}},
        {"byte-order marks of two joined files", "\xEF\xBB\xBF" + game + "\n\xEF\xBB\xBF" + game, {3, 42}},
        {"a broken byte-order mark is text", "[A \"\"]\n\n1. e4\n\xEF\xBB[B \"\"]", {0}},
        {"'{' in a tag value closed later", "[Event \"{\"]\n[Site \"}\"]\n\n1. e4\n\n" + game, {0, 31}},
        {"an unclosed '{' in a tag value", "[Event \"{\"]\n\n1. e4\n\n" + game, {0, 20}},
        {"escape lines before the first game and among the tags",
         "%first\n[A \"\"]\n%x\n[B \"\"]\n\n1. e4\n%y\n" + game,
         {7, 34}},
        {"a '%' after a blank is text", "[A \"\"]\n %x\n[B \"\"]\n", {0, 11}},
        {"'%' in a brace comment", "[A \"\"]\n\n{\n%x\n\n[B \"\"]}\n", {0}},
        {"lone carriage returns", "[A \"1\"]\r[B \"2\"]\r\r1. e4\r[C \"3\"]\r\r1. d4\r", {0, 23}},
        {"carriage returns before a line feed", "[A \"1\"]\r\r\n[B \"2\"]\r\r\n\r\r\n1. e4\r\r\n", {0}},
        {"NUL bytes are blanks", std::string("[A \"\"]\n1. e4\n\0\n\0[B \"\"]", 22), {0, 16}},
        {"a byte-order mark before the first tag", "\xEF\xBB\xBF" + game, {3}},
        {"no game at all", "\n  \n{a comment} ; and another\n%x\n", {}},
        // A termination marker outside comments and variations ends its game: the next move
        // number, move or marker starts a game without tags, and so does move text alone.
        {"move text alone", "{before} 1. e4 e5 2. Nf3 1-0", {9}},
        {"move text after each marker", "1. e4 1-0 2. d4 0-1\n1/2-1/2 *\n*", {0, 10, 20, 28, 30}},
        {"a tag line right after a marker", "[A \"\"]\n1. e4 1-0[B \"\"]\n1. d4 *", {0, 16}},
        {"comments and stray marks after a marker start nothing",
         "[A \"\"]\n1. e4 1-0 {c} ) $ ;x\n\n[B \"\"]",
         {0, 29}},
        {"markers in comments and variations end nothing", "1. e4 {1-0} (1. d4 0-1 (*)) ; *\ne5 *", {0}},
        {"markers are tokens of their own", "1. e4 10-0 0-0 21-0 1/2 e5 *", {0}},
        {"move text after the last tag pair", "[A \"1-0\"] 1. e4 1-0\n1. d4 *", {0, 20}},
        // Empty lines between tag lines, and comments among them, do not start a game.
        {"an empty line between tag lines",
         "[A \"\"]\n\n[B \"\"]\n\n{c}\n\n[C \"\"] {d} [D \"\"]\n1. e4",
         {0}},
        {"a blank before ']'", "[A \"a\" ]\n\n1. e4 *\n[B \"b\" ]\n1. d4", {0, 18}},
        {"empty file", "", {}},
    };
    for (const IndexCase& test : cases) {
        std::string path = writeTestFile("index.pgn", test.content);
        PgnFile pgn;
        ASSERT_EQ(openPgnFile(&pgn, path.c_str()), 0) << test.name;
        EXPECT_EQ(gameStarts(pgn), test.starts) << test.name;
        EXPECT_EQ(pgn.offsets[pgn.gameCount], static_cast<int64_t>(test.content.size()) + 1) << test.name;
        EXPECT_LT(pgn.gameCount, pgn.capacity) << test.name;
        // The reader scans each game's text anew: it starts a game at its first byte and holds no
        // other start.
        for (int64_t i = 1; i <= pgn.gameCount; i++) {
            char* text = readGameText(&pgn, i);
            ASSERT_NE(text, nullptr) << test.name;
            PgnLayoutScanner scanner = newPgnLayoutScanner();
            std::vector<size_t> starts;
            for (size_t at = 0; text[at] != '\0'; at++)
                if (scanPgnByte(&scanner, static_cast<unsigned char>(text[at])) == pgnGameStart)
                    starts.push_back(at);
            EXPECT_EQ(starts, std::vector<size_t>{0}) << test.name << ", game " << i << ": " << text;
            free(text);
        }
        closePgnFile(&pgn);
    }
}

// Each game's text is its own bytes: the marker that the next game's tag line follows on the same
// line, and not the next game's byte-order mark or the blanks before it.
TEST(PgnIndex, GameTextsEndAtTheNextGame) {
    const struct {
        std::string content;
        std::vector<std::string> texts;
    } cases[] = {
        {"[Event \"a\"]\n\n1. e4 1-0[Event \"b\"]\n\n1. d4 *",
         {"[Event \"a\"]\n\n1. e4 1-0", "[Event \"b\"]\n\n1. d4 *"}},
        {"1. e4 1-0 {end}\n\xEF\xBB\xBF \t[Event \"b\"]\n1. d4", {"1. e4 1-0 {end}", "[Event \"b\"]\n1. d4"}},
        {"1. e4 1-0\xEF\xBB\xBF"
         "1. d4 *",
         {"1. e4 1-0", "1. d4 *"}},
    };
    for (const auto& test : cases) {
        std::string path = writeTestFile("texts.pgn", test.content);
        PgnFile pgn;
        ASSERT_EQ(openPgnFile(&pgn, path.c_str()), 0);
        std::vector<std::string> texts;
        for (int64_t i = 1; i <= pgn.gameCount; i++) {
            char* text = readGameText(&pgn, i);
            texts.push_back(text);
            free(text);
        }
        EXPECT_EQ(texts, test.texts) << test.content;
        closePgnFile(&pgn);
    }
}

// The blanks and line ends around both games are in the file but must not be in the texts. Games
// are numbered from 1.
TEST(PgnIndex, GameTextsAreCutOutTrimmedAndByNumber) {
    preparePgnTables();
    const std::string first = "[Event \"one\"]\n\n1. e4 e5 *";
    const std::string second = "[Event \"two\"]\n\n1. d4 d5 *";
    std::string path = writeTestFile("texts.pgn", first + "\n\n\n  " + second + "  \n\n");
    PgnFile pgn;
    ASSERT_EQ(openPgnFile(&pgn, path.c_str()), 0);
    ASSERT_EQ(pgn.gameCount, 2);
    // Both neighbours of the valid range 1 to 2 and a negative number give null.
    for (int64_t outside : {int64_t{0}, int64_t{3}, int64_t{-1}})
        EXPECT_EQ(readGameText(&pgn, outside), nullptr);
    char* text = readGameText(&pgn, 1);
    EXPECT_STREQ(text, first.c_str());
    // The caller owns each text and frees it.
    free(text);
    // The last game reaches to the end of the file.
    text = readGameText(&pgn, 2);
    EXPECT_STREQ(text, second.c_str());
    free(text);

    GameRecord* game = loadPgnGame(&pgn, 2);
    ASSERT_NE(game, nullptr);
    EXPECT_STREQ(game->tags[0], "two");
    EXPECT_EQ(mainLineText(game->firstMove), "d2d4 d7d5");
    freeGameRecord(game);
    EXPECT_EQ(loadPgnGame(&pgn, 3), nullptr);

    // Closing also resets the fields, so the structure keeps no pointer to released memory.
    closePgnFile(&pgn);
    EXPECT_EQ(pgn.offsets, nullptr);
    EXPECT_EQ(pgn.file, nullptr);
    EXPECT_EQ(pgn.gameCount, 0);
    EXPECT_EQ(pgn.capacity, 0);
}

// Each game carries its number in the Round tag, so a start that was lost or moved while the table
// grew would show as a wrong number.
TEST(PgnIndex, GrowsTheTableForManyGames) {
    preparePgnTables();
    std::string content;
    for (int i = 1; i <= 1500; i++) content += "[Round \"" + std::to_string(i) + "\"]\n\n1. e4 *\n\n";
    std::string path = writeTestFile("many.pgn", content);
    PgnFile pgn;
    ASSERT_EQ(openPgnFile(&pgn, path.c_str()), 0);
    EXPECT_EQ(pgn.gameCount, 1500);
    // The 1500 starts and the closing entry need 1501 places.
    EXPECT_EQ(pgn.capacity, 2048);
    // Besides the first and last game, 1024 and 1025 lie on either side of half the final
    // capacity.
    for (int64_t i : {int64_t{1}, int64_t{1024}, int64_t{1025}, int64_t{1500}}) {
        GameRecord* game = loadPgnGame(&pgn, i);
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->tags[3], std::to_string(i));
        freeGameRecord(game);
    }
    closePgnFile(&pgn);
}

// Only a regular file can be indexed and read again by offset; a FIFO without a writer must not
// block the open.
TEST(PgnIndex, FilesThatCannotBeIndexedFailCleanly) {
    const std::string path = writeTestFile("kinds.pgn", "");
    const std::string directory = path.substr(0, path.rfind('/'));
    const std::string fifo = directory + "/fifo.pgn";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        PgnFileFailure failure;
    } cases[] = {
        {"/nonexistent/games.pgn", pgnFileNotOpened},
        {directory, pgnFileNotRegular},
        {fifo, pgnFileNotRegular},
    };
    for (const auto& test : cases) {
        PgnFile pgn;
        EXPECT_EQ(openPgnFile(&pgn, test.path.c_str()), -1) << test.path;
        EXPECT_EQ(pgn.failure, test.failure) << test.path;
        EXPECT_EQ(pgn.gameCount, 0);
        EXPECT_EQ(readGameText(&pgn, 1), nullptr);
        closePgnFile(&pgn);
        EXPECT_EQ(pgn.offsets, nullptr);
    }
}

// A file cut short after its scan: the game that reaches into the lost bytes is not read.
TEST(PgnIndex, ShortReadOfAGameIsAReadError) {
    preparePgnTables();
    const std::string game = "[Event \"a\"]\n\n1. e4 e5 *\n\n";
    // The second game is longer than any read buffer, so its read goes to the file.
    const std::string path = writeTestFile("shrinking.pgn", game + "[Event \"b\"]\n\n1. d4 {" +
                                                                std::string(1 << 16, 'x') + "} *\n");
    PgnFile pgn;
    ASSERT_EQ(openPgnFile(&pgn, path.c_str()), 0);
    ASSERT_EQ(pgn.gameCount, 2);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(game.size() + 1000)), 0);
    GameRecord* first = loadPgnGame(&pgn, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(mainLineText(first->firstMove), "e2e4 e7e5");
    freeGameRecord(first);
    EXPECT_EQ(pgn.failure, pgnFileFine);
    EXPECT_EQ(loadPgnGame(&pgn, 2), nullptr);
    EXPECT_EQ(pgn.failure, pgnFileReadError);
    closePgnFile(&pgn);
}

} // namespace
