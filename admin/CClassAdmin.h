// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "classroom/server/CClassServer.h"

// The class server as ombrelux-verwalten uses it, with the teacher's own
// login (the libpq service ombrelux-lehrer in the teacher's files): through
// the teachers' functions only, what the class database holds of a child,
// its rows for an access copy, the deletion of a child (the server's
// ombrelux_kind_loeschen, which every machine's class service then follows)
// or of the whole class, and the class database's retention period. Each
// change is one transaction on the server.
class CClassAdmin
{
public:
    // What the class database holds of a child.
    struct ChildCounts
    {
        long long games = 0;
        long long outcomes = 0;
        long long scores = 0;
        std::string deletedAt; // when the child was deleted ("" never): the record holds the name
        std::string deletedBy;
        bool Any() const
        {
            return games + outcomes + scores > 0;
        }
    };

    explicit CClassAdmin(std::string conninfo = "service=ombrelux-lehrer", int timeoutMs = 30000);

    bool Connect();
    // "host/dbname" of the class database.
    std::string Where() const;

    bool Count(const std::string& name, ChildCounts& out);
    // Deletes the child on the server; removed counts what went.
    bool DeleteChild(const std::string& name, ChildCounts& removed);
    // Deletes the whole class: children, games and score rows counted.
    bool DeleteClass(long long& children, long long& games, long long& scores);
    // Lets the class database's retention period run until nothing past
    // it is left; months is the class database's setting.
    bool Expire(CClassServer::Expired& total, int& months);
    // The retention period as the class database is set.
    bool Months(int& months);

    enum Kind
    {
        GAMES,
        OUTCOMES,
        SCORES
    };
    // Every row of kind stored under name, oldest first.
    bool Read(const std::string& name, Kind kind, CClassServer::TextRows& out);

    std::string error;

private:
    bool Select(const char* sql, const std::vector<std::string>& parameters, CClassServer::TextRows& out);
    // The first count values of the statement's one row as numbers (a null
    // as 0); rows, when given, gets the whole answer.
    bool Numbers(const char* sql, const std::vector<std::string>& parameters, std::size_t count,
                 std::vector<long long>& out, CClassServer::TextRows* rows = nullptr);

    CClassServer server;
    int timeoutMs;
};
