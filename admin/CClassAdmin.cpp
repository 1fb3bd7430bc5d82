// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/CClassAdmin.h"

// Calls the class database's stored functions and turns their text answers into numbers and rows.
// Calls that expect a single row go through Numbers, which builds on Select. Read uses Select
// directly, page by page, and Expire repeats the server object's own batch call. A false result
// leaves its reason in error, copied from the server object or set here when an answer has the
// wrong shape.
static const char* const COUNT =
    "select spiele, aufgaben, punkte, geloescht::timestamp(0)::text, geloescht_von from ombrelux_kind_umfang($1)";
static const char* const DELETE_CHILD = "select spiele, aufgaben, punkte from ombrelux_kind_loeschen($1)";
static const char* const DELETE_CLASS = "select kinder, spiele, punkte from ombrelux_klasse_loeschen()";
static const char* const MONTHS = "select ombrelux_aufbewahrung_monate()";
// Read uses its Kind as the index, so the order must stay that of the enum: games, outcomes,
// scores.
static const char* const READ[] = {
    "select * from ombrelux_auskunft_spiele($1, $2::bigint)",
    "select * from ombrelux_auskunft_aufgaben($1, $2::bigint)",
    "select * from ombrelux_auskunft_punkte($1, $2::bigint)",
};
// Batches of the retention period one run goes through at most.
static const int EXPIRE_BATCHES = 1000;
// Rows of one kind an access copy takes at most.
static const std::size_t READ_ROWS = 5000000;

// server is declared before timeoutMs and so is built first; it must take the parameter, because
// the member has no value yet.
CClassAdmin::CClassAdmin(std::string conninfo, int timeout)
    : server(std::move(conninfo), "ombrelux-verwalten", timeout), timeoutMs(timeout)
{
}

bool CClassAdmin::Connect()
{
    if (server.Connect(timeoutMs))
        return true;
    error = server.error;
    return false;
}

std::string CClassAdmin::Where() const
{
    return server.Where();
}

// error is left as it was on success, so it has a meaning only after a false result.
bool CClassAdmin::Select(const char* sql, const std::vector<std::string>& parameters, CClassServer::TextRows& out)
{
    if (server.Select(sql, parameters, out, timeoutMs))
        return true;
    error = server.error;
    return false;
}

bool CClassAdmin::Numbers(const char* sql, const std::vector<std::string>& parameters, std::size_t count,
                          std::vector<long long>& out, CClassServer::TextRows* rows)
{
    CClassServer::TextRows own;
    CClassServer::TextRows& result = rows != nullptr ? *rows : own;
    if (!Select(sql, parameters, result))
        return false;
    // Extra columns are let through, because Count wants 3 numbers from a row of 5.
    if (result.values.size() != 1 || result.values[0].size() < count)
    {
        error = "unerwartete Antwort des Klassenservers";
        return false;
    }
    out.clear();
    // std::stoll throws on text that is no number, so the first count columns of a statement must
    // be integers or null.
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(result.nulls[0][i] ? 0 : std::stoll(result.values[0][i]));
    return true;
}

bool CClassAdmin::Count(const std::string& name, ChildCounts& out)
{
    CClassServer::TextRows rows;
    std::vector<long long> numbers;
    if (!Numbers(COUNT, {name}, 3, numbers, &rows))
        return false;
    // Numbers has only made sure of 3 columns, and the reads of indexes 3 and 4 below need all 5.
    if (rows.values[0].size() != 5)
    {
        error = "unerwartete Antwort des Klassenservers";
        return false;
    }
    out = ChildCounts();
    out.games = numbers[0];
    out.outcomes = numbers[1];
    out.scores = numbers[2];
    if (!rows.nulls[0][3])
        out.deletedAt = rows.values[0][3];
    if (!rows.nulls[0][4])
        out.deletedBy = rows.values[0][4];
    return true;
}

bool CClassAdmin::DeleteChild(const std::string& name, ChildCounts& removed)
{
    std::vector<long long> numbers;
    if (!Numbers(DELETE_CHILD, {name}, 3, numbers))
        return false;
    // Written only after the server has answered, so a failed call leaves the caller's counts
    // untouched.
    removed = ChildCounts();
    removed.games = numbers[0];
    removed.outcomes = numbers[1];
    removed.scores = numbers[2];
    return true;
}

bool CClassAdmin::DeleteClass(long long& children, long long& games, long long& scores)
{
    std::vector<long long> numbers;
    if (!Numbers(DELETE_CLASS, {}, 3, numbers))
        return false;
    children = numbers[0];
    games = numbers[1];
    scores = numbers[2];
    return true;
}

bool CClassAdmin::Months(int& months)
{
    std::vector<long long> numbers;
    if (!Numbers(MONTHS, {}, 1, numbers))
        return false;
    months = static_cast<int>(numbers[0]);
    return true;
}

// The months are asked for first, so a failure there comes before any batch has run. After a later
// failure total still holds what the earlier batches removed. When EXPIRE_BATCHES runs out the
// result is true with total.done still false, so a caller has to look at done to know whether the
// work is finished.
bool CClassAdmin::Expire(CClassServer::Expired& total, int& months)
{
    total = CClassServer::Expired();
    if (!Months(months))
        return false;
    // A batch at a time, each its own transaction within the deadline.
    for (int batch = 0; batch < EXPIRE_BATCHES && !total.done; ++batch)
    {
        CClassServer::Expired one;
        if (!server.Expire(nullptr, one, timeoutMs))
        {
            error = server.error;
            return false;
        }
        total.games += one.games;
        total.outcomes += one.outcomes;
        total.scores += one.scores;
        total.deletionRecords += one.deletionRecords;
        total.done = one.done;
    }
    return true;
}

bool CClassAdmin::Read(const std::string& name, Kind kind, CClassServer::TextRows& out)
{
    out = CClassServer::TextRows();
    std::string after = "0";
    // The server hands them out a page at a time, after the last row's nr.
    while (out.values.size() < READ_ROWS)
    {
        CClassServer::TextRows page;
        if (!Select(READ[kind], {name, after}, page))
            return false;
        // Taken from the first page even if it has no rows, so the caller gets the column names
        // for a child without entries.
        if (out.columns.empty())
            out.columns = page.columns;
        if (page.values.empty())
            break;
        // The first column has to be the nr: a page whose last row has nr 740 makes the next call
        // ask with 740. It is read before the loop below moves the strings out of the page.
        after = page.values.back()[0];
        for (std::size_t i = 0; i < page.values.size(); ++i)
        {
            out.values.push_back(std::move(page.values[i]));
            out.nulls.push_back(std::move(page.nulls[i]));
        }
    }
    return true;
}
