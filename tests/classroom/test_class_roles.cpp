// SPDX-License-Identifier: GPL-3.0-or-later
// What the class's login role may do on the server: add and read the
// class's rows, and nothing else.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <string>

TEST(ClassRoles, PlayerMayInsertAndReadOnly)
{
    PGconn* conn = PQconnectdb("service=ombrelux");
    ASSERT_EQ(CONNECTION_OK, PQstatus(conn)) << PQerrorMessage(conn);

    struct Case
    {
        const char* sql;
        bool allowed;
    };
    // The insert stands before the update and delete that name 'Rollen', so they meet a real row.
    // With on conflict do nothing it succeeds even when the row is left from an earlier run.
    const Case cases[] = {
        {"select count(*) from games", true},
        {"select count(*) from outcomes", true},
        {"select count(*) from scores", true},
        {"insert into scores(machine, local_score, name, score)"
         " values('0123456789abcdef0123456789abcdef', 1, 'Rollen', 5) on conflict do nothing",
         true},
        {"update scores set score = 999999 where name = 'Rollen'", false},
        {"update games set score = 0", false},
        {"delete from scores where name = 'Rollen'", false},
        {"delete from games", false},
        {"delete from outcomes", false},
        {"truncate games cascade", false},
        {"truncate scores", false},
        {"truncate outcomes", false},
        {"create table mine (id int)", false},
        {"drop table scores", false},
        {"alter table games drop column practice", false},
    };
    for (const Case& c : cases)
    {
        // Outside a transaction block PQexec commits each statement by itself, so a refusal does
        // not make the next one fail.
        PGresult* result = PQexec(conn, c.sql);
        const ExecStatusType status = PQresultStatus(result);
        // A select ends in TUPLES_OK and an insert in COMMAND_OK; a refusal gives neither.
        const bool allowed = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        EXPECT_EQ(c.allowed, allowed) << c.sql << ": " << PQresultErrorMessage(result);
        // The error message belongs to result, so it has to be read before this frees it.
        PQclear(result);
    }
    // The refused statements changed nothing.
    PGresult* result = PQexec(conn, "select score from scores where name = 'Rollen'");
    ASSERT_EQ(PGRES_TUPLES_OK, PQresultStatus(result));
    ASSERT_EQ(1, PQntuples(result));
    // Values arrive as text, so 5 is compared as a string; 999999 here would mean the update got
    // through.
    EXPECT_STREQ("5", PQgetvalue(result, 0, 0));
    PQclear(result);
    PQfinish(conn);
}
