// SPDX-License-Identifier: GPL-3.0-or-later
// A class database of the first class server (the game's own connection,
// the players' role ombrelux_spieler) brought up to date by running
// class-server.sql again: every game keeps its rows and gets the key the
// class service makes for it, a game that stood twice (a copied score file
// under two machines' ids) stays once, and the old role loses every right.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ClassroomSupport.h"
#include "classroom/GameKey.h"

using namespace classroom;

namespace
{

const std::string OLD_CLASS = "service=ombrelux_admin dbname=klasse_alt";

// The first class server's tables, as its script made them.
const char* const OLD_TABLES =
    "do $$ begin if not exists (select from pg_roles where rolname = 'ombrelux_spieler') then"
    " create role ombrelux_spieler nologin; end if; end $$;"
    "create table games (id bigserial primary key, machine text not null check (machine ~ '^[0-9a-f]{32}$'),"
    " local_game bigint not null, name text not null, started bigint not null, ended bigint not null,"
    " score integer not null, wrong_answers integer not null, ending text not null,"
    " received timestamptz not null default now(), practice boolean not null default false,"
    " unique (machine, local_game));"
    "create table outcomes (id bigserial primary key, game bigint not null references games (id),"
    " position integer not null, lhs integer not null, op text not null check (op in ('x', ':')),"
    " rhs integer not null, result integer not null, number_range integer not null,"
    " outcome text not null check (outcome in ('answered', 'horse', 'fell')), seconds real,"
    " unique (game, position));"
    "create table scores (id bigserial primary key, machine text not null check (machine ~ '^[0-9a-f]{32}$'),"
    " local_score bigint not null, name text not null, score integer not null,"
    " received timestamptz not null default now(), unique (machine, local_score));"
    "grant select, insert on games, outcomes, scores to ombrelux_spieler;";

// One game as the first server stored it, under machine and local row.
std::string OldGame(const std::string& machine, int local)
{
    return "with g as (insert into games(machine, local_game, name, started, ended, score, wrong_answers, ending)"
           " values('" +
           machine + "', " + std::to_string(local) +
           ", 'Ida', 1796515200, 1796515260, 200, 1, 'gameover') returning id)"
           " insert into outcomes(game, position, lhs, op, rhs, result, number_range, outcome, seconds)"
           " select g.id, p, l, 'x', r, l * r, 10, k, s from g, (values (1, 7, 8, 'answered', 4.5::real),"
           " (2, 3, 4, 'horse', null), (3, 9, 9, 'answered', 2.125::real)) as o(p, l, r, k, s)";
}

std::string Psql()
{
    std::ifstream env(std::string(OMBRELUX_CLASSROOM_LINK) + "/env");
    std::string line;
    while (std::getline(env, line))
        if (line.rfind("PGBIN=", 0) == 0)
            return line.substr(6) + "/psql";
    return "psql";
}

} // namespace

TEST(ClassUpgrade, FirstServersGamesKeepTheirRowsAndGetTheirKeys)
{
    ValueAs("service=ombrelux_admin dbname=postgres", "drop database if exists klasse_alt");
    ASSERT_EQ("", ValueAs("service=ombrelux_admin dbname=postgres", "create database klasse_alt"));
    ASSERT_EQ("", ValueAs(OLD_CLASS, OLD_TABLES));
    const std::string first(32, 'a');
    const std::string copy(32, 'b');
    ASSERT_EQ("", ValueAs(OLD_CLASS, OldGame(first, 1)));
    ASSERT_EQ("", ValueAs(OLD_CLASS, OldGame(copy, 1)));
    ASSERT_EQ("", ValueAs(OLD_CLASS, "insert into scores(machine, local_score, name, score) values('" + first +
                                         "', 1, 'Ida', 200), ('" + first + "', 2, 'Ida', 700)"));

    const std::string run = Psql() + " -X -q -v ON_ERROR_STOP=1 '" + OLD_CLASS + "' -f '" + OMBRELUX_CLASS_SQL +
                            "' > /dev/null";
    ASSERT_EQ(0, std::system(run.c_str()));
    ASSERT_EQ(0, std::system(run.c_str())) << "running it again is harmless";

    // The same game as the class service reads it from the score file.
    GameRecord game;
    game.name = "Ida";
    game.started = 1796515200;
    game.ended = 1796515260;
    game.score = 200;
    game.wrongAnswers = 1;
    game.ending = "gameover";
    const struct
    {
        int lhs;
        int rhs;
        int kind;
        float seconds;
    } tasks[] = {{7, 8, OUTCOME_ANSWERED, 4.5f}, {3, 4, OUTCOME_HORSE, -1.0f}, {9, 9, OUTCOME_ANSWERED, 2.125f}};
    for (const auto& task : tasks)
    {
        TaskOutcome outcome;
        outcome.lhs = task.lhs;
        outcome.rhs = task.rhs;
        outcome.result = task.lhs * task.rhs;
        outcome.kind = task.kind;
        outcome.seconds = task.seconds;
        game.outcomes.push_back(outcome);
    }
    EXPECT_EQ("1", ValueAs(OLD_CLASS, "select count(*) from games"));
    EXPECT_EQ("3", ValueAs(OLD_CLASS, "select count(*) from outcomes"));
    EXPECT_EQ(GameKey(game), ValueAs(OLD_CLASS, "select schluessel from games"));
    // The first score row goes with the game, the second has none.
    OutboxScore withGame{1, "Ida", 200, GameKey(game)};
    OutboxScore alone{2, "Ida", 700, ""};
    EXPECT_EQ(ScoreKey(withGame), ValueAs(OLD_CLASS, "select schluessel from scores where score = 200"));
    EXPECT_EQ(ScoreKey(alone), ValueAs(OLD_CLASS, "select schluessel from scores where score = 700"));
    EXPECT_EQ("f", ValueAs(OLD_CLASS, "select has_table_privilege('ombrelux_spieler', 'games', 'select')"
                                      " or has_table_privilege('ombrelux_spieler', 'scores', 'insert')"));
    ValueAs("service=ombrelux_admin dbname=postgres", "drop database klasse_alt");
}
