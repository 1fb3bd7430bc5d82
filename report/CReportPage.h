// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "report/ChildRecord.h"

class CClassOverview;
class CWeeklyProgress;

// The Lernstand page: one self-contained HTML file that parents and
// teachers open in any browser, offline, and print on A4, in the language
// chosen with CReportLanguage (German unless asked otherwise). It holds no
// script and loads nothing from outside: its style sheet and its charts are
// written into the file, and the only links are anchors within the page.
// Every text that comes from the database is escaped. With more than one
// child it starts with the class: heat maps of the facts to practise, the
// class's hardest facts and every child's share sure in each table, on one
// printed page.
class CReportPage
{
public:
    // generated: when the page is made (shown as local time); source: the
    // database it was read from, shown in the page's foot.
    CReportPage(std::time_t generated, const std::string& source);

    // One section per child, in the order given; childrenLeftOut, when not
    // zero, is said at the top (the record held more than one page shows).
    std::string Build(const std::vector<ChildRecord>& children, std::size_t childrenLeftOut = 0) const;
    // The page that says there is no record yet; who is the child asked
    // for, or empty for everyone.
    std::string BuildEmpty(const std::string& who) const;

    // Text for HTML content and attribute values: & < > " ' escaped.
    static std::string Escape(const std::string& text);
    // "7x8" or "56:7", the value of data-fact.
    static std::string FactKeyText(char op, int lhs, int rhs);
    // "7 x 8" or "56 : 7" as the apples show the task, with " = 56" when
    // withResult is set.
    static std::string TaskText(char op, int lhs, int rhs, bool withResult);

    // The progress chart shows at most this many days with play, the latest.
    static constexpr std::size_t CHART_DAYS = 60;
    // The weekly charts show at most this many weeks, the latest.
    static constexpr std::size_t CHART_WEEKS = 52;
    // The list of the class's hardest facts is this long at most.
    static constexpr std::size_t HARDEST_FACTS = 10;

private:
    void Head(std::string& out, const std::vector<ChildRecord>& children, std::size_t childrenLeftOut = 0) const;
    void Overview(std::string& out, const std::vector<ChildRecord>& children) const;
    void ClassPart(std::string& out, const std::vector<ChildRecord>& children, const CClassOverview& overview) const;
    void HeatMap(std::string& out, const CClassOverview& overview, const std::vector<ChildRecord>& children,
                 char op) const;
    void Hardest(std::string& out, const CClassOverview& overview, const std::vector<ChildRecord>& children) const;
    void TableMatrix(std::string& out, const CClassOverview& overview,
                     const std::vector<ChildRecord>& children) const;
    void Legend(std::string& out) const;
    void Child(std::string& out, const ChildRecord& child, int index, const CWeeklyProgress& weekly) const;
    void Grid(std::string& out, const ChildRecord& child, char op) const;
    void FactList(std::string& out, const std::vector<const FactRecord*>& facts) const;
    void Chart(std::string& out, const ChildRecord& child) const;
    void WeeklyChart(std::string& out, const CWeeklyProgress& weekly, std::size_t child) const;
    void ClassWeeklyChart(std::string& out, const CWeeklyProgress& weekly) const;
    void Foot(std::string& out) const;

    std::time_t generated;
    std::string source;
};
