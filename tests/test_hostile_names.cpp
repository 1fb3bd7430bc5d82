// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile names: random bytes of every kind (control characters, quotes,
// SQL and format fragments, valid and broken UTF-8, NUL bytes, very long
// runs) go in as player names, straight into the score database and through
// the game's own text input. Only letters, digits and blanks are ever stored,
// every insert adds exactly one row, the table stays as it was made, and
// hostile rows already in the file are shown without harm.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "TestSupport.h"
#include "scores/CDBConnection.h"

namespace
{

// The seed is fixed so that a failure can be repeated; OMBRELUX_FUZZ_SEED
// picks another one.
unsigned Seed()
{
    const char* seed = std::getenv("OMBRELUX_FUZZ_SEED");
    return seed != nullptr ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 20240611u;
}

const char* const FRAGMENTS[] = {
    "'", "\"", "''", ";", "--", "/*", "*/", "\\", "%", "_", "`", "');", "\", 0); --",
    "'); DROP TABLE scores; --", "' OR '1'='1", "'||(select sql from sqlite_master)||'",
    "); insert into scores(name, score) values('x', 99999999); --", "ATTACH DATABASE 'x' AS y;",
    "%s%s%s%n", "%08x", "\xC3\xA4", "\xC3\x9F", "\xE2\x82\xAC", "\xF0\x9F\x8D\x8E", // ä ß € 🍎
    "\xC3", "\xE2\x82", "\xF0\x9F\x8D", "\x80", "\xBF", "\xC0\xAF", "\xED\xA0\x80", "\xF8\x88\x80\x80\x80",
    "\xFE", "\xFF", "\r\n", "\t", "\x1B[2J", "\x7F", "Anna", "Lena 2", " "};

// A random name of one of several kinds: short, medium, rarely very long;
// each piece a random byte, a byte of a class, or a fragment from the list.
std::string RandomBytes(std::mt19937& random, std::size_t length, bool allowNul)
{
    std::string name;
    while (name.size() < length)
    {
        switch (random() % 6)
        {
        case 0:
            name += static_cast<char>(random() % 256);
            break;
        case 1:
            name += static_cast<char>(random() % 32); // control characters, NUL among them
            break;
        case 2:
            name += static_cast<char>(0x80 + random() % 128); // every byte above ASCII
            break;
        case 3:
            name += static_cast<char>(' ' + random() % 95); // printable ASCII
            break;
        default:
            name += FRAGMENTS[random() % (sizeof(FRAGMENTS) / sizeof(FRAGMENTS[0]))];
            break;
        }
    }
    name.resize(length);
    if (!allowNul)
        for (char& c : name)
            if (c == '\0')
                c = '\x01';
    return name;
}

std::string RandomName(std::mt19937& random)
{
    const unsigned kind = random() % 100;
    std::size_t length;
    if (kind < 5)
        length = 0;
    else if (kind < 70)
        length = 1 + random() % 24;
    else if (kind < 97)
        length = 25 + random() % 500;
    else
        length = 10000 + random() % 100000;
    return RandomBytes(random, length, true);
}

// What may be stored for a name: its ASCII letters, digits and blanks in
// their order, or "noname" when none is left.
std::string Storable(const std::string& name)
{
    std::string kept;
    for (char c : name)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')
            kept += c;
    return kept.empty() ? "noname" : kept;
}

bool OnlyLettersDigitsBlanks(const std::string& text)
{
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' '))
            return false;
    return true;
}

// One text value of the first row of a query, with the database's own handle.
std::string Scalar(sqlite3* db, const char* statement)
{
    sqlite3_stmt* query = nullptr;
    std::string value = "<error>";
    if (sqlite3_prepare_v2(db, statement, -1, &query, nullptr) == SQLITE_OK && sqlite3_step(query) == SQLITE_ROW)
    {
        const unsigned char* text = sqlite3_column_text(query, 0);
        value = text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                              static_cast<std::size_t>(sqlite3_column_bytes(query, 0)))
                                : "<null>";
    }
    sqlite3_finalize(query);
    return value;
}

const char* const SCHEMA = "select type || ' ' || name || ' ' || sql from sqlite_master order by name;";

std::string Schema(sqlite3* db)
{
    std::string all;
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, SCHEMA, -1, &query, nullptr) == SQLITE_OK)
        while (sqlite3_step(query) == SQLITE_ROW)
            all += reinterpret_cast<const char*>(sqlite3_column_text(query, 0)) + std::string("\n");
    sqlite3_finalize(query);
    return all;
}

class HostileNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = test::MakeTempDir();
        path = dir + "/scores.db";
        connection = CDBConnection::GetInstance();
        ASSERT_TRUE(connection->Open(path.c_str()));
        // Thousands of inserts: leave the syncing to the operating system.
        sqlite3_exec(connection->db, "pragma synchronous = off;", nullptr, nullptr, nullptr);
    }

    void TearDown() override
    {
        CDBConnection::DestroyInstance();
        test::RemoveTree(dir);
    }

    std::string dir;
    std::string path;
    CDBConnection* connection = nullptr;
};

TEST_F(HostileNames, OnlyLettersDigitsAndBlanksAreEverStored)
{
    const unsigned seed = Seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::string schema = Schema(connection->db);
    ASSERT_NE("", schema);

    const int rounds = 3000;
    for (int i = 0; i < rounds; ++i)
    {
        const std::string name = RandomName(random);
        const int extremes[] = {INT_MIN, -1, 0, INT_MAX};
        const int score = random() % 10 == 0 ? extremes[random() % 4]
                                             : static_cast<int>(random() % 2000000001u) - 1000000000;
        ASSERT_TRUE(connection->InsertScore(name, score)) << "round " << i;
        ASSERT_EQ(std::to_string(i + 1), Scalar(connection->db, "select count(*) from scores;"))
            << "round " << i;
        const std::string stored = Scalar(connection->db, "select name from scores order by id desc limit 1;");
        ASSERT_EQ(Storable(name), stored) << "round " << i << ", name of " << name.size() << " bytes";
        ASSERT_TRUE(OnlyLettersDigitsBlanks(stored)) << stored;
        ASSERT_EQ("text", Scalar(connection->db, "select typeof(name) from scores order by id desc limit 1;"));
        ASSERT_EQ(std::to_string(score),
                  Scalar(connection->db, "select score from scores order by id desc limit 1;"));
    }

    EXPECT_EQ(schema, Schema(connection->db));
    EXPECT_EQ("ok", Scalar(connection->db, "pragma integrity_check;"));
    EXPECT_EQ("0", Scalar(connection->db,
                          "select count(*) from scores where name glob '*[^A-Za-z0-9 ]*' or name = '';"));

    const std::vector<HighscoreRow> best = connection->QueryHighscores();
    ASSERT_EQ(3u, best.size());
    for (const HighscoreRow& row : best)
    {
        EXPECT_LE(row.name.size(), 19u);
        EXPECT_TRUE(OnlyLettersDigitsBlanks(row.name)) << row.name;
    }
}

// Rows that did not come from this game (an older version, a tampered file):
// odd types, NULs, broken UTF-8, huge and negative scores. The best three
// are read without harm, each name cut to what the panel shows.
const char* const HOSTILE_ROWS =
    "insert into scores(name, score) values"
    "(NULL, 5000), ('', 4000), (x'41000042', 3000), (x'C3FFFE80', 2000), (char(1,2,27,10,13), 1000),"
    "('%s%n%s%n', 900), (replace(hex(zeroblob(50000)), '0', 'A'), 800), ('x', 9223372036854775807),"
    "('y', -9223372036854775808), ('z', 1e300), ('w', 'no number'), ('v', NULL), ('u', x'00ff');";

TEST_F(HostileNames, HostileRowsAlreadyInTheFileAreReadWithoutHarm)
{
    char* error = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(connection->db, HOSTILE_ROWS, nullptr, nullptr, &error)) << error;
    // Every kind of value in first place once: drop the best row each time.
    for (int round = 0; round < 13; ++round)
    {
        const std::vector<HighscoreRow> best = connection->QueryHighscores();
        ASSERT_LE(best.size(), 3u);
        ASSERT_GE(best.size(), 1u);
        EXPECT_NE("Keine Highscore Anzeige!", best[0].name);
        for (const HighscoreRow& row : best)
        {
            EXPECT_LE(row.name.size(), 19u);
            EXPECT_LE(row.points.size(), 19u);
            EXPECT_EQ(":   ", row.points.substr(0, 4));
        }
        sqlite3_exec(connection->db,
                     "delete from scores where id = (select id from scores order by score desc limit 1);",
                     nullptr, nullptr, nullptr);
    }
}

// ------------------------------------------------------------ through the game

class HostileNamesInTheGame : public GameFixture
{
protected:
    // Runs frames until SDL's queue is empty: the game takes one event a
    // frame, and a frame may also find only SDL's marker of its last poll.
    void Drain()
    {
        for (int i = 0; i < 8 && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0; ++i)
            Frame();
        ASSERT_EQ(0, SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT));
    }

    // Types the text on the start page as one text event.
    void Type(const std::string& text)
    {
        PushText(text.c_str());
        Drain();
    }

    void Press(SDL_Scancode key)
    {
        PushKey(key);
        Drain();
    }
};

// Random text typed on the start page, with Backspace in between, then a
// game played to its end: the stored name is what may be stored of the name
// typed, one row per game, the table as it was made; and the start page
// draws every such name.
TEST_F(HostileNamesInTheGame, TypedNamesAreStoredOnlyAsLettersDigitsAndBlanks)
{
    const unsigned seed = Seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    Frame();
    sqlite3* db = CDBConnection::GetInstance()->db;
    ASSERT_NE(nullptr, db);
    const std::string schema = Schema(db);

    const int games = 30;
    for (int g = 0; g < games; ++g)
    {
        ASSERT_EQ(STATE_START, game->state);
        const int events = 1 + static_cast<int>(random() % 12);
        for (int e = 0; e < events; ++e)
        {
            if (random() % 5 == 0)
            {
                Press(SDL_SCANCODE_BACKSPACE);
            }
            else
            {
                // An SDL text event holds up to 31 bytes and ends at the first NUL.
                Type(RandomBytes(random, 1 + random() % 31, false));
            }
        }
        const std::string typed = game->playerName;
        EXPECT_LE(typed.size(), CGame::NAME_ACCEPT_BYTES + 31) << "the name stops growing";

        Press(SDL_SCANCODE_F5);
        ASSERT_EQ(STATE_PLAYING, game->state);
        for (CHorse& horse : game->horses)
            horse.hits = CHorse::MAX_HITS;
        Frames(2);
        ASSERT_EQ(STATE_GAME_OVER, game->state);

        EXPECT_EQ(std::to_string(g + 1), Scalar(db, "select count(*) from scores;"));
        EXPECT_EQ(Storable(typed), Scalar(db, "select name from scores order by id desc limit 1;"))
            << "game " << g;

        // Back to the start page, whose panel now lists the new name.
        Press(SDL_SCANCODE_F2);
        Frame();
        EXPECT_FALSE(game->highscoreDirty) << "the panel was built anew";
    }
    EXPECT_EQ(schema, Schema(db));
    EXPECT_EQ("ok", Scalar(db, "pragma integrity_check;"));
}

// Hostile rows in the shared file are drawn on the start page and under the
// help overlay without harm.
TEST_F(HostileNamesInTheGame, HostileRowsInTheFileAreDrawn)
{
    sqlite3* db = CDBConnection::GetInstance()->db;
    ASSERT_NE(nullptr, db);
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, HOSTILE_ROWS, nullptr, nullptr, nullptr));
    for (int round = 0; round < 13; ++round)
    {
        game->highscoreDirty = true;
        Frame();
        EXPECT_FALSE(game->highscoreDirty) << "the panel was built anew";
        Press(SDL_SCANCODE_F1); // the help overlay draws the panel too
        Frame();
        EXPECT_TRUE(game->helpVisible);
        Press(SDL_SCANCODE_F1);
        sqlite3_exec(db, "delete from scores where id = (select id from scores order by score desc limit 1);",
                     nullptr, nullptr, nullptr);
    }
    EXPECT_TRUE(game->running);
}

} // namespace
