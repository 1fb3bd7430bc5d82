// SPDX-License-Identifier: GPL-3.0-or-later
// The class record without a server: a game's key, the class service's
// tables in the score file as the service writes them and the game reads
// them (also when a player wrote them), and the game with those tables:
// the class's best three on the start page, a child's class history in
// practice mode, and no frame waiting for the file or the service.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "GameFixture.h"
#include "TestSupport.h"
#include "classroom/CClassRecord.h"
#include "classroom/GameKey.h"
#include "classroom/Sha256.h"
#include "game/CPracticeMode.h"
#include "learning/CFactBook.h"
#include "scores/CClassCache.h"
#include "scores/CDBConnection.h"
#include "scores/LearningRecordSchema.h"

namespace
{

TaskOutcome Task(int lhs, char op, int rhs, int kind, float seconds)
{
    TaskOutcome task;
    task.lhs = lhs;
    task.op = op;
    task.rhs = rhs;
    task.result = op == 'x' ? lhs * rhs : lhs / rhs;
    task.kind = kind;
    task.seconds = seconds;
    return task;
}

// A file with the game's tables and the class service's, and a connection.
class CacheFile
{
public:
    explicit CacheFile(const std::string& file) : path(file)
    {
        EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
        sqlite3_busy_timeout(db, 5000);
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, LEARNING_RECORD_SCHEMA, nullptr, nullptr, nullptr));
        CClassCache cache(db);
        EXPECT_TRUE(cache.Prepare()) << cache.error;
    }
    ~CacheFile()
    {
        sqlite3_close(db);
    }
    void Exec(const std::string& sql)
    {
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr)) << sql << ": "
                                                                                         << sqlite3_errmsg(db);
    }
    std::string path;
    sqlite3* db = nullptr;
};

long long Now()
{
    return static_cast<long long>(std::time(nullptr));
}

} // namespace

TEST(GameKey, TextAndDigestAsTheClassServerMakesThem)
{
    // SHA-256 against the published test vectors, one of them longer than
    // a block and one a million bytes.
    const struct
    {
        std::string text;
        const char* digest;
    } vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& vector : vectors)
        EXPECT_EQ(vector.digest, Sha256Hex(vector.text)) << vector.text.size() << " bytes";

    // The text of a game as ombrelux_spiel_text makes it: seconds in whole
    // thousandths as the first server took them, unknown ones as "-", the
    // seconds of a missed apple never counted.
    GameRecord game;
    game.name = "Mia 2";
    game.started = 1796515200;
    game.ended = 1796515260;
    game.score = 400;
    game.wrongAnswers = 1;
    game.ending = "gameover";
    game.practice = true;
    game.outcomes = {Task(7, 'x', 8, OUTCOME_ANSWERED, 4.5f), Task(56, ':', 7, OUTCOME_HORSE, 3.0f),
                     Task(3, 'x', 3, OUTCOME_ANSWERED, 2.0004999f), Task(9, 'x', 9, OUTCOME_ANSWERED, -1.0f)};
    game.outcomes[2].ownSeconds = 1.25f;
    game.outcomes[2].sharedAnswer = true;
    EXPECT_EQ("g1\nMia 2|1796515200|1796515260|400|1|gameover|1\n"
              "7 x 8 56 10 answered 4500 - 0\n"
              "56 : 7 8 10 horse - - 0\n"
              "3 x 3 9 10 answered 2000 1250 1\n"
              "9 x 9 81 10 answered - - 0",
              GameKeyText(game));
    EXPECT_EQ(Sha256Hex(GameKeyText(game)), GameKey(game));
    OutboxScore score{17, "Mia 2", 400, ""};
    EXPECT_EQ("s1\nMia 2|400|17", ScoreKeyText(score));
    score.gameKey = GameKey(game);
    EXPECT_EQ("s1\nMia 2|400|g" + GameKey(game), ScoreKeyText(score));

    const struct
    {
        float seconds;
        int ms;
    } times[] = {{0.0f, 0}, {9.9995f, 10000}, {10.0f, 10000}, {-0.5f, -1}, {86400.0f, -1}, {1.0f / 0.0f, -1}};
    for (const auto& time : times)
        EXPECT_EQ(time.ms, KeyMilliseconds(time.seconds)) << time.seconds;
}

class ClassCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = test::MakeTempDir();
        file = std::make_unique<CacheFile>(dir + "/scores.db");
    }
    void TearDown() override
    {
        file.reset();
        test::RemoveTree(dir);
    }
    std::string dir;
    std::unique_ptr<CacheFile> file;
};

TEST_F(ClassCacheTest, BestThreeOnlyWhileFreshAndOnlyWhatTheGameStores)
{
    CClassCache service(file->db);
    CClassCache game(file->db);
    const long long now = Now();
    struct Case
    {
        const char* what;
        long long written; // when the service read them; 0: never
        std::vector<std::pair<std::string, int>> rows;
        const char* planted; // SQL a player ran afterwards, or null
        bool valid;
        std::vector<std::string> shown; // name and points
    };
    const Case cases[] = {
        {"fresh", now - 10, {{"Zora", 987654}, {"Ben", 300}}, nullptr, true, {"Zora", ":   0987654", "Ben", ":   0000300"}},
        {"empty class", now, {}, nullptr, true, {}},
        {"never read", 0, {{"Zora", 100}}, nullptr, false, {}},
        {"too old", now - 901, {{"Zora", 100}}, nullptr, false, {}},
        {"from a clock far ahead", now + 901, {{"Zora", 100}}, nullptr, false, {}},
        {"rows a player wrote",
         now,
         {{"Zora", 500}},
         "insert into classBest(place, name, score) values(2, 'Eve' || char(7), 999),"
         " (3, 'Bo', -5), (4, 'Max', 'viel'), (5, 'Liv', 200), (6, 'Kai', 100);",
         true,
         {"Zora", ":   0000500"}}, // no more than three rows are read

    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(service.WriteBest(c.rows, c.written)) << service.error;
        if (c.written == 0)
        {
            ASSERT_TRUE(service.ForgetBest());
        }
        if (c.planted != nullptr)
            file->Exec(c.planted);
        std::vector<HighscoreRow> rows;
        bool valid = true;
        ASSERT_TRUE(game.ReadBest(now, 900, rows, valid)) << game.error;
        EXPECT_EQ(c.valid, valid);
        std::vector<std::string> shown;
        for (const HighscoreRow& row : rows)
        {
            shown.push_back(row.name);
            shown.push_back(row.points);
        }
        EXPECT_EQ(c.shown, shown);
    }

    // A table a player made into something else is refused, not read.
    file->Exec("drop table classBest; create view classBest as select 1 as place, 'X' as name, 5 as score;");
    std::vector<HighscoreRow> rows;
    bool valid = true;
    EXPECT_FALSE(game.ReadBest(now, 900, rows, valid));
    EXPECT_FALSE(valid);
    EXPECT_NE(std::string::npos, game.error.find("classBest")) << game.error;
}

TEST_F(ClassCacheTest, HistoryRequestAnsweredOnceAndOnlyTheLatest)
{
    CClassCache game(file->db);
    CClassCache service(file->db);
    ASSERT_TRUE(game.Ask("Anna", 11, 100));
    ASSERT_TRUE(game.Ask("Anna", 12, 101)); // asked again: only the new number counts
    ASSERT_TRUE(game.Ask("Ben", 20, 102));
    file->Exec("insert into classHistoryRequests(name, request, asked) values('Eve!', 5, 103), ('Max', 'x', 104);");

    std::vector<CClassCache::Request> requests;
    ASSERT_TRUE(service.PendingRequests(10, requests)) << service.error;
    ASSERT_EQ(2u, requests.size()) << "names the game never stores are dropped";
    EXPECT_EQ("Ben", requests[0].name);
    EXPECT_EQ("Anna", requests[1].name);
    EXPECT_EQ(12, requests[1].request);

    RecordedOutcome row;
    row.name = "Anna";
    row.gameStarted = 1796515200;
    row.game = 3;
    row.task = Task(7, 'x', 8, OUTCOME_ANSWERED, 4.5f);
    row.task.ownSeconds = 2.0f;
    std::vector<RecordedOutcome> rows(3, row);
    rows[1].task = Task(56, ':', 7, OUTCOME_HORSE, -1.0f);
    ASSERT_TRUE(service.WriteHistory(requests[1], true, rows, 200)) << service.error;
    ASSERT_TRUE(service.WriteHistory(requests[0], false, {}, 201));
    // A player's rows under Anna: only what the game can have written counts.
    file->Exec("insert into classHistory(name, gameStarted, game, practice, lhs, op, rhs, result, numberRange,"
               " outcome, seconds) values('Anna', 1, 1, 0, 7, 'x', 8, 57, 10, 'answered', 1.0),"
               " ('Anna', 1, 1, 0, 2, 'x', 2, 4, 10, 'answered', 1e999);");

    const struct
    {
        const char* name;
        long long request;
        bool answered;
        bool ok;
    } answers[] = {{"Anna", 12, true, true}, {"Anna", 11, false, false}, {"Ben", 20, true, false},
                   {"Cleo", 1, false, false}};
    for (const auto& answer : answers)
    {
        bool answered = false;
        bool ok = false;
        ASSERT_TRUE(game.ReadAnswer(answer.name, answer.request, answered, ok));
        EXPECT_EQ(answer.answered, answered) << answer.name << " " << answer.request;
        EXPECT_EQ(answer.ok, ok) << answer.name << " " << answer.request;
    }
    std::vector<RecordedOutcome> history;
    ASSERT_TRUE(game.ReadHistory("Anna", 100, history));
    ASSERT_EQ(4u, history.size());
    EXPECT_EQ(4.5f, history[0].task.seconds);
    EXPECT_EQ(2.0f, history[0].task.ownSeconds);
    EXPECT_EQ(OUTCOME_HORSE, history[1].task.kind);
    EXPECT_EQ(2, history[3].task.lhs);
    EXPECT_EQ(-1.0f, history[3].task.seconds) << "endless seconds count as unknown";
    requests.clear();
    ASSERT_TRUE(service.PendingRequests(10, requests));
    EXPECT_TRUE(requests.empty()) << "answered requests go";

    // Only the histories of the names answered last stay.
    for (int i = 0; i < static_cast<int>(CClassCache::KEPT_HISTORIES) + 2; ++i)
    {
        CClassCache::Request request{"Kind" + std::to_string(i), i};
        ASSERT_TRUE(service.WriteHistory(request, true, {row}, 300 + i));
    }
    history.clear();
    ASSERT_TRUE(game.ReadHistory("Anna", 100, history));
    EXPECT_TRUE(history.empty());
}
