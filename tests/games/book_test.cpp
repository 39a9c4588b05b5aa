// The opening-book builder, checked on the bytes of the two files it writes.
#include "games/book.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/io.h"
#include "board/fen.h"
#include "board/gamerecord.h"
#include "board/history.h"
#include "board/textforms.h"
#include "games/pgnwriter.h"
#include "search/rootsearch.h"
#include "tests/base/scratchdirectory.h"
#include "tests/games/pgntesting.h"
#include "tests/search/searchfixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string makeWorkDirectory() {
    return newScratchDirectory("book");
}

// Reads to the end of the stream. A file that cannot be opened gives no bytes, just like an empty
// one, so tests that must tell the two apart also check sizes or names.
Bytes readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Starts at the highest byte and shifts downward: bytes 0c 07 with width 2 give 0x07 << 8 | 0x0c =
// 0x070c. at() throws when the field runs past the end, so a short file fails the test instead of
// being read out of bounds.
uint64_t littleEndian(const Bytes& bytes, size_t offset, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; i--) value = value << 8 | bytes.at(offset + static_cast<size_t>(i));
    return value;
}

// The inverse of littleEndian: the low byte goes first and whatever lies above the width is
// dropped. 160112 is 0x27170, so with width 4 it becomes 70 71 02 00.
void appendLittleEndian(Bytes& bytes, uint64_t value, int width) {
    for (int i = 0; i < width; i++) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The expected 16-byte record of the index file: the key at offset 0, at 8 the byte offset of the
// next index record with the same home slot, at 12 the byte offset of the position's first record
// in the moves file. Either link is bookNoRecord when there is nothing to point at.
Bytes positionBytes(uint64_t key, uint32_t next, uint32_t firstMove) {
    Bytes bytes;
    appendLittleEndian(bytes, key, 8);
    appendLittleEndian(bytes, next, 4);
    appendLittleEndian(bytes, firstMove, 4);
    return bytes;
}

// The expected 16-byte record of the moves file: move at 0, count at 2, score at 4, then six bytes
// that must be zero, and at 12 the byte offset of the next move of the same position. A score of
// -1 is stored as ff ff. Whole records are compared, so stray bytes in the gap count as a mismatch
// too.
Bytes moveBytes(uint16_t move, uint16_t count, int16_t score, uint32_t next) {
    Bytes bytes;
    appendLittleEndian(bytes, move, 2);
    appendLittleEndian(bytes, count, 2);
    appendLittleEndian(bytes, static_cast<uint16_t>(score), 2);
    appendLittleEndian(bytes, 0, 6);
    appendLittleEndian(bytes, next, 4);
    return bytes;
}

// Returns nothing when a full record does not fit before the end of the file. Compared with an
// expected record, that shows up as an ordinary mismatch, not as a read past the buffer.
Bytes recordAt(const Bytes& file, size_t offset) {
    if (offset + bookRecordSize > file.size()) return {};
    return Bytes(file.begin() + static_cast<long>(offset),
                 file.begin() + static_cast<long>(offset) + bookRecordSize);
}

// A set, because the order of directory iteration is unspecified. Subdirectories are listed by
// name but not entered, so a directory that stands where a book file would be counts as one entry.
std::set<std::string> filesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

// Where the chain of a key starts: slot key modulo 10007, 16 bytes a slot. Key 10012 falls in slot
// 5, at byte 80. The slots end at 10007 * 16 = 160112, and index records from there on are
// overflow records.
size_t homeOffset(uint64_t key) {
    return static_cast<size_t>(key % 10007) * 16;
}

// Moves from coordinate texts on the start position, or on the FEN when one is given.
GameRecord* makeGame(const std::vector<std::string>& moves, const char* result, const char* fen = nullptr) {
    // Zeroed: clearGameRecord empties only the FEN and SetUp tags, and the writer prints every tag.
    GameRecord* game = static_cast<GameRecord*>(calloc(1, sizeof(GameRecord)));
    clearGameRecord(game);
    snprintf(game->tags[tagWhite], gameTagSize, "Anna");
    snprintf(game->tags[tagBlack], gameTagSize, "Boris");
    snprintf(game->tags[tagResult], gameTagSize, "%s", result);
    // Both tags are set, which marks the game as set up from a position. Such games are skipped by
    // addGameToBook, so a FEN is of use here only for testing the skip.
    if (fen != nullptr) {
        snprintf(game->tags[tagSetUp], gameTagSize, "1");
        snprintf(game->tags[tagFen], gameTagSize, "%s", fen);
    }
    // The moves are appended in order, each one after those before it. A refused move fails the
    // test and names itself, but the loop goes on and the game is still returned for the caller to
    // free.
    for (const std::string& move : moves)
        EXPECT_EQ(appendMoveToGame(game, parseCoordinateMove(move.c_str())), 0) << move;
    return game;
}

// A game of random legal moves (a fixed generator), ending early at mate or stalemate.
GameRecord* randomGame(uint32_t seed, int plies, const char* result) {
    // Static storage begins zeroed and is kept from call to call, so every random game works in
    // the same table and context. The root is set again from the game before each ply.
    static uint16_t history[historyTableSize];
    static SearchContext context;
    GameRecord* game = makeGame({}, result);
    // Unsigned arithmetic wraps modulo 2^32, so the state is well defined for every seed and a
    // seed gives the same choices on each run. The game also depends on the order in which legal
    // moves are listed.
    uint32_t state = seed * 2654435761u + 1;
    for (int ply = 0; ply < plies; ply++) {
        setRootFromGame(&context, game);
        context.historyValues = history;
        MoveIterator list;
        listLegalRootMoves(&context, &list);
        // Besides ending the game, this keeps the modulo below from dividing by zero.
        if (list.moveCount == 0) break;
        state = state * 1103515245u + 12345u;
        // The low eight bits of the state are dropped because the low bits of such a generator
        // repeat after short periods. The mask keeps the move and cuts off the value half above
        // it.
        const uint32_t move = list.moves[(state >> 8) % static_cast<uint32_t>(list.moveCount)] & 0xffff;
        EXPECT_EQ(appendMoveToGame(game, move), 0);
    }
    return game;
}

// Each test gets an open build in its own directory, adds games or records, and calls finish() to
// put the book in place and load both files for comparison. TearDown ends the build with a failure
// status, which discards what a test left open; after finish() it must leave the completed book
// alone.
class BookTest : public testing::Test {
  protected:
    void SetUp() override {
        prepareEngineTables();
        directory = makeWorkDirectory();
        std::ofstream(directory + "/games.pgn") << ""; // the source is checked before the book
        startBuild();
    }
    // Apart from SetUp so that a test can start a second build over the book already in the
    // directory. The files must be open before the index is initialised. A failed ASSERT leaves
    // only this helper, not the calling test.
    void startBuild() {
        ASSERT_EQ(openBookFiles(&book, (directory + "/games.pgn").c_str()), 0);
        ASSERT_EQ(initBookIndex(&book), 0);
    }
    // A build that a test did not finish leaves no file.
    void TearDown() override { finishBookFiles(&book, -1); }
    // Puts the builder's files in place and reads them back.
    void finish() {
        // Status 0 asks for the new files to replace the earlier ones. Only after this call do
        // games.bki and games.bkm hold the new build, so reading them earlier would show the
        // previous book or none.
        ASSERT_EQ(finishBookFiles(&book, 0), 0);
        index = readBytes(directory + "/games.bki");
        moves = readBytes(directory + "/games.bkm");
    }
    // Takes ownership: the game is freed here, so keys or tags a test still needs must be copied
    // out first, as the hash keys in OneOpeningCountedPerResult are.
    void addGame(GameRecord* game) {
        addGameToBook(&book, game);
        freeGameRecord(game);
    }

    BookBuilder book = {};
    std::string directory;
    // Copies made by finish(), empty before it. They do not follow later changes on disk; a test
    // that rebuilds without finish() has to read the files itself.
    Bytes index, moves;
};

// The index has its full set of home slots before any position is added: 10007 * 16 = 160112
// bytes. A free slot is told by its missing first move and not by its key, since 0 is a possible
// key. The moves file has no header, so an empty book leaves it without a byte.
TEST_F(BookTest, EmptyIndexIsTenThousandSevenFreeSlots) {
    finish();
    ASSERT_EQ(index.size(), 160112u);
    for (size_t offset = 0; offset < index.size(); offset += 16)
        ASSERT_EQ(recordAt(index, offset), positionBytes(0, bookNoRecord, bookNoRecord))
            << "offset " << offset;
    EXPECT_TRUE(moves.empty());
}

// A score is kept from the side of the player who makes the move. In the last case 1-0, 0-1,
// 1/2-1/2, 0-1 sum to 1 - 1 + 0 - 1 = -1 for e2e4 and +1 for e7e5, while the count is 4 for both.
// Repeated games raise the numbers in the two records and add none.
TEST_F(BookTest, OneOpeningCountedPerResult) {
    struct Case {
        std::vector<const char*> results;
        uint16_t count;
        int16_t whiteScore; // of e2e4; e7e5 gets the opposite
    } cases[] = {
        {{"1-0"}, 1, 1},
        {{"1-0", "1-0"}, 2, 2},
        {{"0-1"}, 1, -1},
        {{"1/2-1/2"}, 1, 0},
        {{"1-0", "0-1", "1/2-1/2", "0-1"}, 4, -1},
    };
    for (const Case& c : cases) {
        // The framework has already run SetUp once, so that build is closed first. Without a new
        // one for each case, the counts of one case would run on into the next.
        TearDown();
        SetUp();
        uint64_t keys[2] = {};
        for (const char* result : c.results) {
            GameRecord* game = makeGame({"e2e4", "e7e5"}, result);
            // A node's position is the one before its move: the first key is the start position,
            // the second the position after e2e4, where e7e5 is the move stored.
            keys[0] = game->firstMove->position.hashKey;
            keys[1] = game->firstMove->next->position.hashKey;
            addGame(game);
        }
        finish();
        const std::string shown = std::string("first result ") + c.results[0];
        // With a shared slot the second position would go to an overflow record, the index would
        // grow to 160128 bytes and the first record would link to it, so the expectations below
        // would not apply.
        ASSERT_NE(homeOffset(keys[0]), homeOffset(keys[1])) << "the two keys share a slot";
        ASSERT_EQ(index.size(), 160112u) << shown;
        EXPECT_EQ(recordAt(index, homeOffset(keys[0])), positionBytes(keys[0], bookNoRecord, 0)) << shown;
        EXPECT_EQ(recordAt(index, homeOffset(keys[1])), positionBytes(keys[1], bookNoRecord, 16)) << shown;
        ASSERT_EQ(moves.size(), 32u) << shown;
        // e2e4 is 12 | 28 << 6, e7e5 52 | 36 << 6.
        EXPECT_EQ(recordAt(moves, 0), moveBytes(0x070c, c.count, c.whiteScore, bookNoRecord)) << shown;
        EXPECT_EQ(recordAt(moves, 16),
                  moveBytes(0x0934, c.count, static_cast<int16_t>(-c.whiteScore), bookNoRecord))
            << shown;
    }
}

TEST_F(BookTest, MovesOfOnePositionAreChainedWithTheirPromotion) {
    // Three games from one position: two different first moves, one of them a promotion.
    const char* fen = "8/P6k/8/8/8/8/6K1/8 w - - 0 1";
    // Set-up games are skipped, so the moves go in one by one from the position.
    BoardPosition position = {};
    ASSERT_EQ(parseFen(fen, &position), 0);
    derivePositionState(&position);
    // A promotion and a king move from the same position, so the test shows both the link between
    // two moves and the promoted piece inside the stored move.
    const uint32_t promotion = parseCoordinateMove("a7a8n");
    const uint32_t kingMove = parseCoordinateMove("g2g3");
    addBookMove(&book, &position, promotion, bookWhiteWins);
    addBookMove(&book, &position, kingMove, bookBlackWins);
    // Must find the record of the first call although the upper 16 bits differ. That makes count 2
    // and score +2 in that record instead of a third record.
    addBookMove(&book, &position, promotion | 0x12340000, bookWhiteWins); // the value half is ignored
    finish();
    EXPECT_EQ(recordAt(index, homeOffset(position.hashKey)),
              positionBytes(position.hashKey, bookNoRecord, 0));
    ASSERT_EQ(moves.size(), 32u);
    // The first record links to offset 16, so a further move goes to the end of the position's
    // chain, and the index keeps pointing at offset 0.
    EXPECT_EQ(recordAt(moves, 0), moveBytes(static_cast<uint16_t>(promotion), 2, 2, 16));
    // The top four bits of the 16-bit move hold the promoted piece; without them promotions to
    // different pieces on one square would be counted as one move.
    EXPECT_EQ(littleEndian(moves, 0, 2) >> 12, static_cast<uint64_t>(whiteKnight));
    EXPECT_EQ(recordAt(moves, 16), moveBytes(static_cast<uint16_t>(kingMove), 1, -1, bookNoRecord));
}

TEST_F(BookTest, SkippedGamesAddNothingAndSayWho) {
    const char* fen = "4k3/8/8/8/8/8/8/4K2R w K - 0 1";
    // Three results that do not count: undecided, empty, and one with a trailing space, which
    // shows that the tag must match exactly. The two games with a FEN have a valid result and are
    // skipped for their position alone.
    GameRecord* games[] = {makeGame({"e2e4"}, "*"), makeGame({"e2e4"}, ""), makeGame({"e2e4"}, "1-0 "),
                           makeGame({"e1g1"}, "1-0", fen), makeGame({"e1g1"}, "1-0", fen)};
    games[4]->tags[tagSetUp][0] = '\0'; // a FEN tag without SetUp sets the position up too
    const uint8_t uciMode = commandLineOptions.uciMode;
    // The message texts are checked with this option off. It is global, so the old value is put
    // back for the tests that run later in the same process.
    commandLineOptions.uciMode = 0;
    testing::internal::CaptureStdout();
    for (GameRecord* game : games) addGame(game);
    const std::string output = testing::internal::GetCapturedStdout();
    commandLineOptions.uciMode = uciMode;
    std::string expected;
    for (int i = 0; i < 5; i++) expected += "Skipping book game Anna-Boris.\n";
    EXPECT_EQ(output, expected);
    finish();
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(index.size(), 160112u);
}

// A game without a Result tag counts with the termination marker of its move text, as the writer
// reads it; where there is one, the Result tag decides.
TEST_F(BookTest, ResultsWithoutResultTagsComeFromTheMoveText) {
    // Overwrites the empty source from SetUp. The builder is already open by then, so the games
    // can only come from buildBookFromPgn reading the path itself.
    const std::string path = directory + "/games.pgn";
    std::ofstream(path, std::ios::binary) << "[White \"A\"]\n\n1. e4 e5 1-0\n\n"
                                             "[White \"B\"]\n\n1. e4 c5 0-1\n\n"
                                             "[White \"C\"]\n\n1. e4 e5 1/2-1/2\n\n"
                                             "[White \"D\"]\n\n1. d4 *\n\n"
                                             "[White \"E\"]\n\n1. c4\n\n"
                                             "[White \"F\"]\n[Result \"0-1\"]\n\n1. e4 e5 1-0\n";
    const uint8_t uciMode = commandLineOptions.uciMode;
    commandLineOptions.uciMode = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(buildBookFromPgn(&book, path.c_str()), 0);
    std::istringstream output(testing::internal::GetCapturedStdout());
    commandLineOptions.uciMode = uciMode;
    std::string skipped;
    // Keeps only the skip messages, so other lines the build may print do not matter. Black is
    // empty in games D and E, which is why their names end in a bare hyphen.
    for (std::string line; std::getline(output, line);)
        if (line.rfind("Skipping", 0) == 0) skipped += line + "\n";
    EXPECT_EQ(skipped, "Skipping book game D-.\nSkipping book game E-.\n");
    finish();
    // e2e4 of A, B, C and F, for White: +1 -1 0 -1; e7e5 of A, C and F, for Black: -1 0 +1; c7c5
    // of B, for Black: +1 (c7c5 is 50 | 34 << 6).
    ASSERT_EQ(moves.size(), 48u);
    // The d2d4 of D and the c2c4 of E left no record. F counts as a loss for White, by its tag,
    // although its move text ends in 1-0.
    EXPECT_EQ(recordAt(moves, 0), moveBytes(0x070c, 4, -1, bookNoRecord));
    EXPECT_EQ(recordAt(moves, 16), moveBytes(0x0934, 3, 0, 32));
    EXPECT_EQ(recordAt(moves, 32), moveBytes(0x08b2, 1, 1, bookNoRecord));
}

// Plays 80 plies, adds the game and looks up each position and move. Plies 0 to 49 must be found,
// later ones must not, unless they repeat a pair from the first fifty.
TEST_F(BookTest, OnlyTheFirstFiftyPliesCount) {
    GameRecord* game = randomGame(7, 80, "1/2-1/2");
    std::vector<std::pair<uint64_t, uint16_t>> pairs;
    for (const MoveNode* node = game->firstMove; node != nullptr; node = node->next)
        pairs.emplace_back(node->position.hashKey, static_cast<uint16_t>(moveOfNode(node)));
    // The test needs plies beyond the fiftieth, so it stops here if seed 7 no longer gives a full
    // game, for example after a change in the order of the move list.
    ASSERT_EQ(pairs.size(), 80u) << "the random game ended early";
    addGameToBook(&book, game);
    freeGameRecord(game);
    for (size_t i = 0; i < pairs.size(); i++) {
        bool earlier = false;
        // A random game can return to an earlier position and play the same move again. Such a
        // late ply is found through the earlier record, without having been counted itself.
        for (size_t j = 0; j < i && j < 50; j++) earlier = earlier || pairs[j] == pairs[i];
        EXPECT_EQ(findMoveRecord(&book, pairs[i].first, pairs[i].second) >= 0, i < 50 || earlier)
            << "ply " << i;
    }
    finish();
    // A repeated pair raises a count instead of adding a record, so the number of records may be
    // below 50 while the sum of the counts is still exactly 50.
    uint64_t countSum = 0;
    for (size_t offset = 0; offset < moves.size(); offset += 16)
        countSum += littleEndian(moves, offset + 2, 2);
    EXPECT_EQ(countSum, 50u);
}

TEST_F(BookTest, SharedHomeSlotsChainThroughOverflowRecords) {
    EXPECT_EQ(findPositionRecord(&book, 0), -1) << "an empty slot holds no key 0";
    const BookMoveRecord record = {0x070c, 1, 1, bookNoRecord};
    // The first three keys all have home slot 5; key 0 has slot 0 to itself. The first takes the
    // slot at byte 80, the other two go to overflow records at 160112 and 160128.
    const uint64_t keys[] = {5, 5 + 10007, 5 + 2 * 10007, 0};
    for (uint64_t key : keys) appendMoveRecord(&book, key, &record);
    appendMoveRecord(&book, 5, &record); // a second move of the first position
    EXPECT_EQ(findPositionRecord(&book, 5), 80);
    EXPECT_EQ(findPositionRecord(&book, 5 + 10007), 160112);
    EXPECT_EQ(findPositionRecord(&book, 5 + 2 * 10007), 160128);
    EXPECT_EQ(findPositionRecord(&book, 0), 0);
    // This key also starts at slot 5, so the search walks the whole chain of three and must stop
    // at its end with -1.
    EXPECT_EQ(findPositionRecord(&book, 5 + 3 * 10007), -1);
    finish();
    // Two overflow records make 160112 + 2 * 16 bytes. Key 0 uses its free home slot and adds
    // nothing to the size.
    ASSERT_EQ(index.size(), 160144u);
    EXPECT_EQ(recordAt(index, 80), positionBytes(5, 160112, 0));
    EXPECT_EQ(recordAt(index, 160112), positionBytes(5 + 10007, 160128, 16));
    EXPECT_EQ(recordAt(index, 160128), positionBytes(5 + 2 * 10007, bookNoRecord, 32));
    EXPECT_EQ(recordAt(index, 0), positionBytes(0, bookNoRecord, 48));
    // Five records were appended at 0, 16, 32, 48 and 64. The fifth belongs to key 5 again, so the
    // record at 0 links to 64, past the records of the other keys.
    EXPECT_EQ(recordAt(moves, 0), moveBytes(0x070c, 1, 1, 64));
    EXPECT_EQ(recordAt(moves, 64), moveBytes(0x070c, 1, 1, bookNoRecord));
}

// Starts from records at or next to the limits. The win for e4 leaves 65535 and 32767 as they are.
// The first loss for d4 takes the count from 65534 to 65535, the second leaves it there, and the
// score stays at -32767 instead of going on to -32768 or wrapping round.
TEST_F(BookTest, CountAndScoreSaturate) {
    BoardPosition position = {};
    ASSERT_EQ(parseFen(startPositionFen, &position), 0);
    derivePositionState(&position);
    const uint32_t e4 = parseCoordinateMove("e2e4"), d4 = parseCoordinateMove("d2d4");
    const BookMoveRecord full = {static_cast<uint16_t>(e4), 65535, 32767, bookNoRecord};
    const BookMoveRecord low = {static_cast<uint16_t>(d4), 65534, -32767, bookNoRecord};
    appendMoveRecord(&book, position.hashKey, &full);
    appendMoveRecord(&book, position.hashKey, &low);
    addBookMove(&book, &position, e4, bookWhiteWins);
    addBookMove(&book, &position, d4, bookBlackWins);
    addBookMove(&book, &position, d4, bookBlackWins);
    finish();
    EXPECT_EQ(recordAt(moves, 0), moveBytes(static_cast<uint16_t>(e4), 65535, 32767, 16));
    EXPECT_EQ(recordAt(moves, 16), moveBytes(static_cast<uint16_t>(d4), 65535, -32767, bookNoRecord));
}

// A rebuild writes beside the earlier book and replaces it only when it ends with success and
// every access succeeded; otherwise the earlier book stays byte for byte, with nothing beside it.
TEST_F(BookTest, EarlierBookIsReplacedOnlyByASuccessfulBuild) {
    addGame(makeGame({"e2e4", "e7e5"}, "1-0"));
    finish();
    const Bytes oldIndex = index, oldMoves = moves;
    const std::string temporaryFiles[] = {directory + "/games.bki.tmp", directory + "/games.bkm.tmp"};
    // The successful build has to come last: the two before it are compared with the old book,
    // which is gone once it has been replaced.
    const struct {
        int status;
        bool failedAccess;
        const char* message;
    } cases[] = {
        {-1, false, ""},
        {0, true, "### Book files could not be written completely. ###\n"},
        {0, false, ""},
    };
    const uint8_t uciMode = commandLineOptions.uciMode;
    commandLineOptions.uciMode = 0;
    for (const auto& c : cases) {
        const std::string shown = "status " + std::to_string(c.status) + (c.failedAccess ? ", failed" : "");
        startBuild();
        // A different game from the one in the old book, so that a replaced file cannot happen to
        // equal the earlier bytes.
        addGame(makeGame({"d2d4"}, "0-1"));
        EXPECT_EQ(readBytes(directory + "/games.bki"), oldIndex) << shown;
        EXPECT_EQ(readBytes(directory + "/games.bkm"), oldMoves) << shown;
        for (const std::string& file : temporaryFiles) EXPECT_EQ(access(file.c_str(), F_OK), 0) << shown;
        // Sets the flag by hand to stand for a failed read or write during the build. A status of
        // 0 from the caller must not win over it.
        book.failed = c.failedAccess;
        testing::internal::CaptureStdout();
        const int status = finishBookFiles(&book, c.status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << shown;
        const bool replaced = c.status == 0 && !c.failedAccess;
        EXPECT_EQ(status, replaced ? 0 : -1) << shown;
        for (const std::string& file : temporaryFiles) EXPECT_NE(access(file.c_str(), F_OK), 0) << shown;
        // Checks both directions at once: the bytes must be equal when the build was rejected and
        // different when it was accepted.
        EXPECT_EQ(readBytes(directory + "/games.bki") == oldIndex, !replaced) << shown;
        EXPECT_EQ(readBytes(directory + "/games.bkm") == oldMoves, !replaced) << shown;
    }
    commandLineOptions.uciMode = uciMode;
}

// The new index is put in place last; when it cannot take the index's name (a directory has it
// here), the earlier moves file, kept under a second name, goes back over the new one, or the new
// one goes when there was none: the earlier book stays byte for byte, with nothing beside it. The
// same holds when that second name cannot be had. A rebuild that succeeds leaves nothing beside
// its book either.
TEST_F(BookTest, IndexThatCannotBeReplacedKeepsTheEarlierBook) {
    addGame(makeGame({"e2e4", "e7e5"}, "1-0"));
    finish();
    // Rebuilds once without trouble first, so the directory listing shows that the second name for
    // the earlier moves file is also gone after a success. The moves of this second book are the
    // ones that must survive below.
    startBuild();
    addGame(makeGame({"e2e4", "c7c5"}, "0-1"));
    finish();
    const Bytes earlierMoves = moves;
    EXPECT_EQ(filesIn(directory), (std::set<std::string>{"games.bki", "games.bkm", "games.pgn"}))
        << "after a rebuild";

    const std::string indexPath = directory + "/games.bki";
    const std::string movesPath = directory + "/games.bkm";
    // A plain file cannot be renamed over a directory, so replacing the index fails even for root,
    // which a test based on file permissions could not rely on.
    ASSERT_EQ(unlink(indexPath.c_str()), 0);
    ASSERT_EQ(mkdir(indexPath.c_str(), 0700), 0);
    std::ofstream(indexPath + "/kept") << "what the directory holds";
    const std::string replaced = "### Book file '" + indexPath +
                                 "' could not be replaced: Is a directory; the earlier book is kept. ###\n";
    const struct {
        const char* what;
        const char* earlierMovesDirectory; // a directory made at the second name, or null
        bool hasMoves;
        std::string message;
    } cases[] = {
        {"an index that is a directory", nullptr, true, replaced},
        {"a second name that cannot be had", "games.bkm.old.tmp", true,
         "### Book file '" + movesPath + "' could not be kept while it is replaced: Is a directory. ###\n"},
        {"no earlier moves file", nullptr, false, replaced},
    };
    const uint8_t uciMode = commandLineOptions.uciMode;
    commandLineOptions.uciMode = 0;
    for (const auto& c : cases) {
        // The exact listing expected afterwards. It has no temporary names, and in the last case
        // no games.bkm either, so a new moves file left behind by the failed build would be
        // noticed.
        std::set<std::string> files = {"games.bki", "games.pgn"};
        if (c.hasMoves) files.insert("games.bkm");
        if (!c.hasMoves) unlink(movesPath.c_str());
        if (c.earlierMovesDirectory != nullptr) {
            ASSERT_EQ(mkdir((directory + "/" + c.earlierMovesDirectory).c_str(), 0700), 0);
            files.insert(c.earlierMovesDirectory);
        }
        startBuild();
        addGame(makeGame({"d2d4"}, "1-0"));
        testing::internal::CaptureStdout();
        EXPECT_EQ(finishBookFiles(&book, 0), -1) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.what;
        EXPECT_EQ(filesIn(directory), files) << c.what;
        if (c.hasMoves) {
            EXPECT_EQ(readBytes(movesPath), earlierMoves) << c.what;
        }
        EXPECT_EQ(filesIn(indexPath), std::set<std::string>{"kept"}) << c.what;
        // Frees the second name again, so the next case fails at the index and not already here.
        if (c.earlierMovesDirectory != nullptr) rmdir((directory + "/" + c.earlierMovesDirectory).c_str());
    }
    commandLineOptions.uciMode = uciMode;
}

// The same through the command line: "-b" ends with status 255 and its message, and the earlier
// book is as it was.
TEST(BookFiles, BookSwitchKeepsTheEarlierBookWhenItsIndexCannotBeReplaced) {
    const std::string directory = makeWorkDirectory();
    std::ofstream(directory + "/games.pgn") << "[White \"A\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n";
    const std::string earlierMoves = "the moves of an earlier book";
    // Plain text instead of real records: the earlier moves file only has to be kept and put back
    // byte for byte.
    std::ofstream(directory + "/games.bkm") << earlierMoves;
    ASSERT_EQ(mkdir((directory + "/games.bki").c_str(), 0700), 0);
    const ToolRun run = runCommand(std::string("'") + CORVANTIS_ENGINE_PATH + "' -b games.pgn", directory);
    // A process status keeps only the low eight bits, so a return value of -1 arrives here as 255.
    EXPECT_EQ(run.status, 255) << run.out << run.err;
    EXPECT_NE(
        run.out.find("### Book file 'games.bki' could not be replaced: Is a directory; the earlier book is "
                     "kept. ###\n"),
        std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Main thread terminated."), std::string::npos) << run.out;
    EXPECT_EQ(readBytes(directory + "/games.bkm"), Bytes(earlierMoves.begin(), earlierMoves.end()));
    EXPECT_EQ(filesIn(directory),
              (std::set<std::string>{"corvantis.log", "games.bki", "games.bkm", "games.pgn"}));
    EXPECT_TRUE(filesIn(directory + "/games.bki").empty());
}

// A book built last by another user, in a folder open to everyone: the system lets us read and
// replace that user's moves file but not link to it (protected hard links), so the builder keeps
// a copy of it instead. The rebuild goes through, and one whose index cannot be put in place
// still puts the earlier moves back. As root the engine runs as "nobody" for this.
TEST(BookFiles, EarlierBookOfAnotherUserIsKeptByACopy) {
    const std::string setpriv = "/usr/bin/setpriv";
    // Runs a command as user and group 65534 without the supplementary groups of root, which could
    // otherwise still grant access to the files.
    const std::string dropRights = setpriv + " --reuid=65534 --regid=65534 --clear-groups";
    if (geteuid() != 0 || access(setpriv.c_str(), X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    std::ifstream rule("/proc/sys/fs/protected_hardlinks");
    // Stays 0 if the setting cannot be read, and then the test is skipped like on a system where
    // the protection is off.
    int protectedLinks = 0;
    if (!(rule >> protectedLinks) || protectedLinks != 1)
        GTEST_SKIP() << "this system lets anyone link to another user's file";
    const std::string earlierIndex = "the index of an earlier book", earlierMoves = "its moves";
    // The first pass must replace the book, the second must fail at the index and put the earlier
    // moves back from the copy.
    for (bool indexIsADirectory : {false, true}) {
        const std::string directory = makeWorkDirectory();
        // Replacing a file by rename needs write permission on its directory, not on the file, so
        // this is what lets the other user replace files that root owns.
        ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
        // Permissions on the directory itself are not enough: every directory above it must let
        // the other user through, which is tried here with a real command.
        if (system((dropRights + " test -w '" + directory + "'").c_str()) != 0)
            GTEST_SKIP() << "nobody cannot reach " << directory << ": $TMPDIR is closed to other users";
        std::ofstream(directory + "/games.pgn") << "[Result \"1-0\"]\n\n1. e4 e5 1-0\n";
        std::ofstream(directory + "/games.bkm") << earlierMoves;
        if (indexIsADirectory)
            ASSERT_EQ(mkdir((directory + "/games.bki").c_str(), 0755), 0);
        else
            std::ofstream(directory + "/games.bki") << earlierIndex;
        const ToolRun run =
            runCommand(dropRights + " '" + CORVANTIS_ENGINE_PATH + "' -b games.pgn", directory);
        const std::set<std::string> files = {"corvantis.log", "games.bki", "games.bkm", "games.pgn"};
        EXPECT_EQ(filesIn(directory), files) << run.out << run.err;
        if (indexIsADirectory) {
            EXPECT_EQ(run.status, 255) << run.out << run.err;
            EXPECT_NE(run.out.find("the earlier book is kept"), std::string::npos) << run.out;
            EXPECT_EQ(readBytes(directory + "/games.bkm"), Bytes(earlierMoves.begin(), earlierMoves.end()));
        } else {
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            // The two plies of the game fill two home slots, so the index has no overflow record,
            // and the moves file holds one record for each ply.
            EXPECT_EQ(readBytes(directory + "/games.bki").size(), bookHomeSlots * 16u);
            EXPECT_EQ(readBytes(directory + "/games.bkm").size(), 2 * 16u);
        }
    }
}

TEST(BookFiles, NamesComeFromThePgnPath) {
    const std::string directory = makeWorkDirectory();
    ASSERT_EQ(mkdir((directory + "/set.v2").c_str(), 0700), 0);
    // Only the ending of the file name is cut off: the dot in set.v2 is part of a directory, a
    // name that is nothing but .pgn stays whole, and a.b.pgn loses just its last part. Names that
    // end like the book's own files are refused. The first case leaves games.bki and games.bkm in
    // place, so both exist when they are offered as sources.
    struct Case {
        const char* pgn;
        const char* stem; // null: refused
    } cases[] = {
        {"games.pgn", "games"},         {"set.v2/games", "set.v2/games"},
        {"set.v2/.pgn", "set.v2/.pgn"}, {"a.b.pgn", "a.b"},
        {"games.bki", nullptr},         {"games.bkm", nullptr},
        {"missing/games.pgn", nullptr},
    };
    const uint8_t uciMode = commandLineOptions.uciMode;
    commandLineOptions.uciMode = 0;
    for (const Case& c : cases) {
        BookBuilder book = {};
        const std::string path = directory + "/" + c.pgn;
        if (c.stem != nullptr) std::ofstream(path) << "";
        testing::internal::CaptureStdout();
        const int status = openBookFiles(&book, path.c_str());
        const std::string output = testing::internal::GetCapturedStdout();
        // Called after a refused open as well, on a builder that has nothing to finish, and must
        // hand the failure status back.
        EXPECT_EQ(finishBookFiles(&book, status), status);
        if (c.stem != nullptr) {
            EXPECT_EQ(status, 0) << c.pgn;
            EXPECT_EQ(output, "") << c.pgn;
            for (const char* suffix : {".bki", ".bkm"}) {
                const std::string file = directory + "/" + c.stem + suffix;
                EXPECT_EQ(access(file.c_str(), F_OK), 0) << c.pgn << suffix;
                EXPECT_NE(access((file + ".tmp").c_str(), F_OK), 0) << c.pgn << suffix;
            }
        } else {
            EXPECT_EQ(status, -1) << c.pgn;
            EXPECT_EQ(output.rfind("### ", 0), 0u) << c.pgn << ": " << output;
        }
    }
    commandLineOptions.uciMode = uciMode;
    // The refused path must not have led the builder to create the directory it lies in.
    EXPECT_NE(access((directory + "/missing").c_str(), F_OK), 0);
}

TEST(BookFiles, FailedWritesStopTheBook) {
    prepareEngineTables();
    const std::string directory = makeWorkDirectory();
    const std::string path = directory + "/readonly.bki";
    { std::ofstream(path) << ""; }
    BookBuilder book = {};
    // The streams are opened for reading only, so every write through them fails, whoever runs the
    // test; file permissions would not stop root.
    book.indexFile = fopen(path.c_str(), "rb");
    book.movesFile = fopen(path.c_str(), "rb");
    ASSERT_NE(book.indexFile, nullptr);
    EXPECT_EQ(initBookIndex(&book), -1);
    EXPECT_TRUE(book.failed);
    GameRecord* game = makeGame({"e2e4"}, "1-0");
    addGameToBook(&book, game); // returns without looping or writing
    freeGameRecord(game);
    EXPECT_EQ(findPositionRecord(&book, 0), -1);
    EXPECT_EQ(closeBookFiles(&book), 0);
}

// Random games of a few thousand plies in all, written as PGN and read back by the builder: every
// ply added is counted once, every record is reachable from its key's home slot, and every chain
// ends.
TEST_F(BookTest, BookOfManyGamesKeepsItsChains) {
    const char* const results[] = {"1-0", "0-1", "1/2-1/2", "*"};
    std::string pgn;
    uint64_t pliesAdded = 0;
    for (uint32_t i = 0; i < 48; i++) {
        // Lengths run through 40, 60, 80, 100 and 120 plies, so there are games below and above
        // the limit of fifty. Every fourth game has the result * and must add nothing.
        GameRecord* game = randomGame(100 + i, 40 + static_cast<int>(i % 5) * 20, results[i % 4]);
        int plies = 0;
        for (const MoveNode* node = game->firstMove; node != nullptr; node = node->next) plies++;
        // The expected total is worked out apart from the builder: at most 50 plies a game, none
        // for the unfinished ones. A game that ended early counts with the plies it has.
        if (i % 4 != 3) pliesAdded += static_cast<uint64_t>(plies < 50 ? plies : 50);
        char* text = gameToPgn(game);
        ASSERT_NE(text, nullptr);
        pgn += std::string(text) + "\n\n";
        free(text);
        freeGameRecord(game);
    }
    const std::string path = directory + "/games.pgn";
    std::ofstream(path, std::ios::binary) << pgn;
    testing::internal::CaptureStdout();
    EXPECT_EQ(buildBookFromPgn(&book, path.c_str()), 0);
    testing::internal::GetCapturedStdout();
    finish();

    ASSERT_EQ(index.size() % 16, 0u);
    ASSERT_EQ(moves.size() % 16, 0u);
    const size_t moveRecords = moves.size() / 16;
    std::vector<int> referenced(moveRecords, 0);
    uint64_t countSum = 0;
    size_t positions = 0;
    for (size_t offset = 0; offset < index.size(); offset += 16) {
        const uint64_t key = littleEndian(index, offset, 8);
        const uint32_t firstMove = static_cast<uint32_t>(littleEndian(index, offset + 12, 4));
        // Home slots exist from the start and may be free, but an overflow record is only made for
        // a position that has a move.
        if (firstMove == bookNoRecord) {
            EXPECT_LT(offset, 160112u) << "an overflow record without moves";
            continue;
        }
        positions++;
        // The record is on its home slot's chain.
        size_t link = homeOffset(key);
        // Follows the links from the home slot until this record turns up. The step limit ends the
        // loop if the links form a circle, and the comparison after it then fails.
        int steps = 0;
        while (link != offset && link != bookNoRecord && steps++ < 100000)
            link = static_cast<uint32_t>(littleEndian(index, link + 8, 4));
        EXPECT_EQ(link, offset) << "key " << key;
        // Its moves: a chain of distinct moves that ends in -1.
        std::vector<uint64_t> seen;
        for (uint32_t m = firstMove; m != bookNoRecord;
             m = static_cast<uint32_t>(littleEndian(moves, m + 12, 4))) {
            ASSERT_LT(m / 16, moveRecords);
            // The old value must be 0, so a record reached twice stops the test. This also ends
            // the walk if a chain runs back into itself.
            ASSERT_EQ(referenced[m / 16]++, 0) << "move record " << m / 16 << " in two chains";
            const uint64_t move = littleEndian(moves, m, 2);
            for (uint64_t other : seen) EXPECT_NE(other, move);
            seen.push_back(move);
            countSum += littleEndian(moves, m + 2, 2);
        }
    }
    EXPECT_EQ(countSum, pliesAdded);
    // Together with the check above, each move record belongs to exactly one chain, and none was
    // written without being linked.
    for (size_t r = 0; r < moveRecords; r++) EXPECT_EQ(referenced[r], 1) << "move record " << r;
    // Guards against a sample too small to mean much. The 36 counted games give at most 28 * 50 +
    // 8 * 40 = 1720 plies, and repeated positions such as the start share one record.
    EXPECT_GT(positions, 1000u);
}

} // namespace
