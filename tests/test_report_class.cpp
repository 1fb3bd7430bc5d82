// SPDX-License-Identifier: GPL-3.0-or-later
// The class part of the Lernstand page against a small made-up class: the
// heat maps' counts of children with a fact to practise or due, the class's
// hardest facts with the children behind them, each child's share sure per
// table; and the weekly progress, judged by the report's rule on the record
// up to each week's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReportFixture.h"
#include "learning/FactState.h"
#include "report/CClassOverview.h"
#include "report/CReportPage.h"
#include "report/CWeeklyProgress.h"

namespace
{

using test::Count;
using test::DAY0;
using test::Row;

const long long DAY = 86400;

// The value of attribute right after data-fact="fact" in the first element
// of kind element (such as "td") that carries it in html, or "" when there
// is none.
std::string FactAttribute(const std::string& html, const std::string& element, const std::string& fact,
                          const std::string& attribute)
{
    const std::string carried = "data-fact=\"" + fact + "\" " + attribute + "=\"";
    for (std::size_t at = html.find("<" + element + " "); at != std::string::npos;
         at = html.find("<" + element + " ", at + 1))
    {
        const std::size_t end = html.find('>', at);
        const std::size_t found = html.find(carried, at);
        if (found == std::string::npos || found > end)
            continue;
        const std::size_t value = found + carried.size();
        return html.substr(value, html.find('"', value) - value);
    }
    return "";
}

// A fact answered quickly twice in a game the day before started and once
// in the game starting at started: sure on that day, its run spanning two.
void Sure(std::vector<RecordedOutcome>& rows, const std::string& name, long long started, int lhs, char op, int rhs)
{
    rows.push_back(Row(name, started - DAY, lhs, op, rhs, OUTCOME_ANSWERED, 3.0f));
    rows.push_back(Row(name, started - DAY, lhs, op, rhs, OUTCOME_ANSWERED, 3.0f));
    rows.push_back(Row(name, started, lhs, op, rhs, OUTCOME_ANSWERED, 3.0f));
}

class ReportClass : public ReportFixture
{
protected:
    // Four children (rows ordered by name, as the reader gives them):
    //   56 : 7  to practise for Anna, Ben and Cem, being learnt by Dora
    //   7 x 8   to practise for Anna and Ben, sure for Cem
    //   9 x 9   to practise for Dora
    //   3 x 3   being learnt by Anna only; 11 x 2 (beyond the grids) missed by Anna
    //   Cem also sure of 7 x 7 and 70 : 7
    std::vector<RecordedOutcome> Class() const
    {
        std::vector<RecordedOutcome> rows = {
            Row("Anna", DAY0, 56, ':', 7, OUTCOME_HORSE),
            Row("Anna", DAY0, 7, 'x', 8, OUTCOME_FELL),
            Row("Anna", DAY0, 3, 'x', 3, OUTCOME_ANSWERED, 15.0f),
            Row("Anna", DAY0, 11, 'x', 2, OUTCOME_HORSE, -1.0f, 20),
            Row("Ben", DAY0, 56, ':', 7, OUTCOME_FELL),
            Row("Ben", DAY0, 56, ':', 7, OUTCOME_FELL),
            Row("Ben", DAY0, 7, 'x', 8, OUTCOME_HORSE),
            Row("Cem", DAY0, 56, ':', 7, OUTCOME_HORSE),
        };
        Sure(rows, "Cem", DAY0, 7, 'x', 8);
        Sure(rows, "Cem", DAY0, 7, 'x', 7);
        Sure(rows, "Cem", DAY0, 70, ':', 7);
        rows.push_back(Row("Dora", DAY0, 9, 'x', 9, OUTCOME_HORSE));
        rows.push_back(Row("Dora", DAY0, 56, ':', 7, OUTCOME_ANSWERED, 20.0f));
        return rows;
    }
};

TEST_F(ReportClass, HeatMapsCountTheChildrenWithAFactToPractiseOrDue)
{
    const std::string html = Page(Class());
    const std::size_t start = html.find("<section class=\"class\"");
    ASSERT_NE(std::string::npos, start) << "no class part with four children";
    const std::string part = html.substr(start, html.find("</section>", start) - start);
    EXPECT_LT(start, html.find("<section class=\"notice overview\"")) << "the page starts with the class";
    EXPECT_LT(start, html.find("<section class=\"child\""));

    struct
    {
        const char* fact;
        const char* children;
    } const cells[] = {
        {"56:7", "3"}, {"7x8", "2"}, {"9x9", "1"}, {"3x3", "0"}, {"8x7", "0"}, {"1x1", "0"}, {"70:7", "0"},
    };
    for (const auto& cell : cells)
        EXPECT_EQ(cell.children, FactAttribute(part, "td", cell.fact, "data-children")) << "heat map cell " << cell.fact;
    // Two grids of 100 cells; 11 x 2 lies beyond them and is never counted.
    EXPECT_EQ(200u, Count(part, "<td class=\"h")) << "heat map cells";
    EXPECT_EQ("", FactAttribute(part, "td", "11x2", "data-children"));
    // Shades: none, up to a quarter, up to a half, up to three quarters, more.
    EXPECT_NE(std::string::npos, part.find("<td class=\"h3\" data-fact=\"56:7\"")) << "3 of 4 children";
    EXPECT_NE(std::string::npos, part.find("<td class=\"h2\" data-fact=\"7x8\"")) << "2 of 4 children";
    EXPECT_NE(std::string::npos, part.find("<td class=\"h1\" data-fact=\"9x9\"")) << "1 of 4 children";
    EXPECT_NE(std::string::npos, part.find("<td class=\"h0\" data-fact=\"3x3\"")) << "nobody";
    EXPECT_NE(std::string::npos, part.find("title=\"56 : 7 = 8: 3 Kinder üben sie – Anna, Ben, Cem\""));

    // A fact due for review is one to practise too: Eva was sure of 6 x 6
    // three weeks ago and has not met it since, Finn missed it, Gül is sure
    // of it today.
    std::vector<RecordedOutcome> due;
    Sure(due, "Eva", DAY0 - 21 * DAY, 6, 'x', 6);
    due.push_back(Row("Eva", DAY0, 2, 'x', 2, OUTCOME_ANSWERED, 3.0f));
    due.push_back(Row("Finn", DAY0, 6, 'x', 6, OUTCOME_HORSE));
    Sure(due, "Gül", DAY0, 6, 'x', 6);
    const std::vector<ChildRecord> dueChildren = GroupByChild(due, DAY0);
    ASSERT_EQ(3u, dueChildren.size());
    ASSERT_EQ(FACT_DUE, dueChildren[0].StateOf('x', 6, 6)) << "Eva's 6 x 6";
    const CClassOverview dueOverview(dueChildren);
    EXPECT_EQ((std::vector<std::size_t>{0, 1}), dueOverview.Cell(false, 6, 6).children) << "Eva and Finn";
    ASSERT_EQ(1u, dueOverview.Hardest(10).size());
    EXPECT_EQ(&dueOverview.Cell(false, 6, 6), dueOverview.Hardest(10)[0]);

    // One child: no class part at all.
    std::vector<RecordedOutcome> anna;
    for (const RecordedOutcome& row : Class())
        if (row.name == "Anna")
            anna.push_back(row);
    EXPECT_EQ(std::string::npos, Page(anna).find("<section class=\"class\""));
}

TEST_F(ReportClass, HardestFactsMostChildrenFirstWithTheirNames)
{
    const std::string html = Page(Class());
    const std::size_t start = html.find("<ol class=\"hardest\">");
    ASSERT_NE(std::string::npos, start);
    const std::string list = html.substr(start, html.find("</ol>", start) - start);
    EXPECT_EQ(3u, Count(list, "<li ")) << "only facts somebody has to practise: " << list;
    EXPECT_LT(list.find("data-fact=\"56:7\""), list.find("data-fact=\"7x8\""));
    EXPECT_LT(list.find("data-fact=\"7x8\""), list.find("data-fact=\"9x9\""));
    // The task never breaks across lines (no-break spaces).
    EXPECT_NE(std::string::npos, list.find("<b>56\u00a0:\u00a07\u00a0=\u00a08</b> – 3 Kinder üben sie</summary>"
                                           "<p class=\"names\">Anna, Ben, Cem</p>"))
        << list;
    EXPECT_NE(std::string::npos,
              list.find("<b>9\u00a0x\u00a09\u00a0=\u00a081</b> – 1 Kind übt sie</summary><p class=\"names\">Dora</p>"));
    // The names fold away in print.
    EXPECT_NE(std::string::npos, html.find("ol.hardest details > :not(summary) { display: none; }"));

    // Twelve facts to practise: the ten with most children; on a tie the
    // one missed more lately, then multiplication first, smaller numbers first.
    std::vector<RecordedOutcome> rows;
    for (int b = 1; b <= 12; ++b)
        rows.push_back(Row("Anna", DAY0, b <= 10 ? 2 : 3, 'x', b <= 10 ? b : b - 10, OUTCOME_HORSE));
    rows.push_back(Row("Anna", DAY0, 4, ':', 2, OUTCOME_HORSE));
    rows.push_back(Row("Ben", DAY0, 3, 'x', 2, OUTCOME_FELL));
    rows.push_back(Row("Ben", DAY0, 4, ':', 2, OUTCOME_FELL));
    rows.push_back(Row("Ben", DAY0, 4, ':', 2, OUTCOME_FELL));
    const std::vector<ChildRecord> children = GroupByChild(rows, DAY0);
    const CClassOverview overview(children);
    const std::vector<const CClassOverview::Fact*> hardest = overview.Hardest(10);
    ASSERT_EQ(10u, hardest.size());
    const std::string expected[] = {"4:2", "3x2", "2x1", "2x2", "2x3", "2x4", "2x5", "2x6", "2x7", "2x8"};
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(expected[i], CReportPage::FactKeyText(hardest[i]->op, hardest[i]->lhs, hardest[i]->rhs))
            << "place " << i + 1;
}

TEST_F(ReportClass, ShareSureOfEachTableForEachChild)
{
    const std::vector<ChildRecord> children = GroupByChild(Class(), DAY0);
    const CClassOverview overview(children);
    struct
    {
        std::size_t child;
        bool divide;
        int table;
        int sure;
    } const cases[] = {
        {2, false, 7, 2},  // Cem: 7 x 8 and 7 x 7, the square once
        {2, false, 8, 1},  // 7 x 8 belongs to the table of 8 too
        {2, false, 1, 0},
        {2, true, 7, 1},   // 70 : 7
        {2, true, 10, 0},  // 70 : 7 is not a fact of the table : 10
        {0, false, 7, 0},  // Anna: nothing sure
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.sure, overview.MasteredInTable(c.child, c.divide, c.table))
            << children[c.child].name << (c.divide ? " :" : " x") << c.table;
    EXPECT_EQ(19, CClassOverview::FactsInTable(false));
    EXPECT_EQ(10, CClassOverview::FactsInTable(true));

    const std::string html = Page(Class());
    const std::size_t row = html.find("<tr data-child=\"Cem\">");
    ASSERT_NE(std::string::npos, row);
    const std::string cem = html.substr(row, html.find("</tr>", row) - row);
    EXPECT_NE(std::string::npos, cem.find("data-table=\"x7\" data-mastered=\"2\" title=\"Cem, x7: 2 von 19 Aufgaben sicher\">11<"))
        << cem;
    EXPECT_NE(std::string::npos, cem.find("data-table=\":7\" data-mastered=\"1\" title=\"Cem, :7: 1 von 10 Aufgaben sicher\">10<"));
    EXPECT_EQ(20u, Count(cem, "data-table=")) << "x1 to x10 and :1 to :10";
}

// The weekly states: each week's end sees only the apples of games started
// before it, judged by the report's rule on the week's last day.
TEST_F(ReportClass, WeeklyStatesFollowTheRuleUpToEachWeeksEnd)
{
    // Local time one hour east of UTC; DAY0 is Tuesday 15 December 2026,
    // its week ends on Monday 21 December at 0:00 local time.
    const long long week1End = CWeeklyProgress::WeekEnd(DAY0);
    EXPECT_EQ(DAY0 + 6 * DAY - 11 * 3600, week1End) << "Monday 0:00 local is Sunday 23:00 UTC";
    const long long sundayLate = week1End - 1800;  // Sunday 23:30 local: still week 1
    const long long mondayEarly = week1End + 1800; // Monday 0:30 local: week 2

    FactRecord fact;
    const auto add = [&fact](long long started, int kind, float seconds) {
        TaskOutcome outcome;
        outcome.kind = kind;
        outcome.seconds = seconds;
        fact.history.push_back(outcome);
        fact.games.Add(started, static_cast<long long>(fact.history.size()), false);
    };
    add(DAY0, OUTCOME_ANSWERED, 3.0f);
    add(DAY0 + DAY, OUTCOME_ANSWERED, 4.0f);
    add(sundayLate, OUTCOME_ANSWERED, 2.0f);      // kept on Sunday: sure by the end of week 1
    add(mondayEarly, OUTCOME_HORSE, -1.0f);       // missed in week 2, just after it: to practise
    add(week1End + 8 * DAY, OUTCOME_FELL, -1.0f); // missed again in week 3
    add(DAY0 + 21 * DAY, OUTCOME_ANSWERED, 3.0f);
    add(DAY0 + 21 * DAY, OUTCOME_ANSWERED, 3.0f);
    add(week1End + 21 * DAY - 1800, OUTCOME_ANSWERED, 3.0f); // remembered again, not yet for a week
    // Week 5 without play: it has faded below 90 %, due.

    const std::vector<long long> ends = {DAY0 - DAY,          week1End,           week1End + 7 * DAY,
                                         week1End + 14 * DAY, week1End + 21 * DAY, week1End + 28 * DAY};
    const FactState expected[] = {FACT_UNSEEN,   FACT_MASTERED, FACT_PRACTICE,
                                  FACT_PRACTICE, FACT_LEARNING, FACT_DUE};
    const long long later = week1End + 60 * DAY;
    const std::vector<FactState> states = CWeeklyProgress::StatesAtWeekEnds(fact, ends, later);
    ASSERT_EQ(ends.size(), states.size());
    for (std::size_t i = 0; i < states.size(); ++i)
        EXPECT_EQ(expected[i], states[i]) << "at the end of week " << i << ": expected " << FactStateKey(expected[i])
                                          << ", got " << FactStateKey(states[i]);

    // The week still running is judged as it stands when the page is made,
    // as the grids are: a fact made sure on Monday and Tuesday of week 2 is
    // sure on Tuesday evening; on the Sunday to come it will no longer be
    // sure for a week, but that Sunday has not come.
    FactRecord fresh;
    for (long long started : {week1End + 9 * 3600, week1End + 10 * 3600, week1End + DAY + 9 * 3600})
    {
        TaskOutcome outcome;
        outcome.kind = OUTCOME_ANSWERED;
        outcome.seconds = 3.0f;
        fresh.history.push_back(outcome);
        fresh.games.Add(started, static_cast<long long>(fresh.history.size()), false);
    }
    const long long tuesdayEvening = week1End + DAY + 19 * 3600;
    const struct
    {
        const char* when;
        long long now;
        FactState expected;
    } runningCases[] = {
        {"Tuesday evening, the week running", tuesdayEvening, FACT_MASTERED},
        {"after the week's end", week1End + 8 * DAY, FACT_LEARNING},
    };
    for (const auto& c : runningCases)
    {
        const std::vector<FactState> running =
            CWeeklyProgress::StatesAtWeekEnds(fresh, {week1End + 7 * DAY}, c.now);
        ASSERT_EQ(1u, running.size());
        EXPECT_EQ(c.expected, running[0]) << c.when << ": expected " << FactStateKey(c.expected) << ", got "
                                          << FactStateKey(running[0]);
    }
    EXPECT_EQ(FACT_MASTERED, ComputeFactState(fresh.history, fresh.games, tuesdayEvening)) << "the grids that evening";
}

TEST_F(ReportClass, WeekEndsInLocalTimeAcrossSummerTime)
{
    // Central European time with summer time from the last Sunday of March.
    Zone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct
    {
        const char* when;
        long long moment;
        long long weekEnd;
    } const cases[] = {
        // Sunday 29 March 2026 12:00 CEST, the day summer time starts: the
        // week ends on Monday 30 March 0:00 CEST (22:00 UTC on Sunday).
        {"the Sunday summer time starts", 1774778400, 1774821600},
        // Monday 30 March 2026 0:00 CEST exactly: a new week.
        {"Monday 0:00", 1774821600, 1775426400},
        // Saturday 24 October 2026 12:00 CEST: the week ends on Monday 26
        // October 0:00 CET (23:00 UTC on Sunday), after the clocks went back.
        {"the week summer time ends", 1792836000, 1792969200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.weekEnd, CWeeklyProgress::WeekEnd(c.moment)) << c.when;
}

TEST_F(ReportClass, WeeklyChartsOfTheChildAndTheClassesMedianAndSpread)
{
    // Anna plays in weeks 1 and 3, sure of 2 facts at the end of week 1 and
    // of 3 at the end of week 3, the first two kept in a review; Ben starts
    // in week 3 with one sure fact of division; Cem plays in week 3 and is
    // sure of 10 facts. Each is made sure on the week's Saturday and Sunday.
    const long long sunday1 = DAY0 + 5 * DAY;
    const long long sunday3 = DAY0 + 19 * DAY;
    std::vector<RecordedOutcome> rows;
    Sure(rows, "Anna", sunday1, 2, 'x', 2);
    Sure(rows, "Anna", sunday1, 2, 'x', 3);
    Sure(rows, "Anna", sunday3, 2, 'x', 4);
    rows.push_back(Row("Anna", sunday3, 2, 'x', 2, OUTCOME_ANSWERED, 3.0f));
    rows.push_back(Row("Anna", sunday3, 2, 'x', 3, OUTCOME_ANSWERED, 3.0f));
    Sure(rows, "Ben", sunday3, 10, ':', 5);
    for (int b = 1; b <= 10; ++b)
        Sure(rows, "Cem", sunday3, 5, 'x', b);
    // The page is made a week after the last play.
    const long long made = sunday3 + 7 * DAY;
    const std::vector<ChildRecord> children = GroupByChild(rows, made);
    const CWeeklyProgress weekly(children, made);
    ASSERT_EQ(2u, weekly.Weeks().size()) << "week 2 nobody played";

    struct
    {
        std::size_t child;
        std::size_t week;
        bool played;
        int multiply;
        int divide;
    } const cases[] = {
        {0, 0, true, 2, 0}, {0, 1, true, 3, 0}, {1, 0, false, -1, -1}, {1, 1, true, 0, 1}, {2, 1, true, 10, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.played, weekly.Played(c.child, c.week)) << children[c.child].name << " week " << c.week;
        EXPECT_EQ(c.multiply, weekly.Mastered(c.child, c.week, CWeeklyProgress::MULTIPLY))
            << children[c.child].name << " week " << c.week;
        EXPECT_EQ(c.divide, weekly.Mastered(c.child, c.week, CWeeklyProgress::DIVIDE))
            << children[c.child].name << " week " << c.week;
    }
    // Week 1: Anna alone. Week 3: 0, 3 and 10 facts of multiplication.
    const CWeeklyProgress::Spread first = weekly.ClassSpread(0, CWeeklyProgress::MULTIPLY);
    EXPECT_EQ(1, first.children);
    EXPECT_DOUBLE_EQ(2.0, first.median);
    const CWeeklyProgress::Spread third = weekly.ClassSpread(1, CWeeklyProgress::MULTIPLY);
    EXPECT_EQ(3, third.children);
    EXPECT_DOUBLE_EQ(0.0, third.minimum);
    EXPECT_DOUBLE_EQ(1.5, third.lower);
    EXPECT_DOUBLE_EQ(3.0, third.median);
    EXPECT_DOUBLE_EQ(6.5, third.upper);
    EXPECT_DOUBLE_EQ(10.0, third.maximum);

    // On the page: Anna's chart has her two weeks, Ben's only his one; the
    // class chart has both weeks with the median.
    const std::string html = CReportPage(static_cast<std::time_t>(made), "/tmp/scores.db").Build(children);
    const std::string anna = test::Section(html, "Anna");
    EXPECT_EQ(4u, Count(anna, "\" data-week=\"")) << "two weeks, two operations";
    EXPECT_NE(std::string::npos, anna.find("data-op=\"x\" data-week=\"14.12.2026\" data-mastered=\"2\""));
    EXPECT_NE(std::string::npos, anna.find("data-op=\"x\" data-week=\"28.12.2026\" data-mastered=\"3\""));
    EXPECT_NE(std::string::npos, anna.find("<title>Malnehmen, Woche ab 28.12.2026: 3 Aufgaben sicher</title>"));
    const std::string ben = test::Section(html, "Ben");
    EXPECT_EQ(std::string::npos, ben.find("data-week=\"14.12.2026\"")) << "Ben did not play in week 1";
    EXPECT_NE(std::string::npos, ben.find("<title>Teilen, Woche ab 28.12.2026: 1 Aufgabe sicher</title>"));
    const std::size_t overview = html.find("<section class=\"notice overview\"");
    const std::string classChart = html.substr(overview, html.find("</section>", overview) - overview);
    EXPECT_NE(std::string::npos, classChart.find("data-op=\"x\" data-week=\"28.12.2026\" data-median=\"3\""));
    EXPECT_NE(std::string::npos, classChart.find("Median 3, mittlere Hälfte 1,5 bis 6,5, alle 0 bis 10 (3 Kinder)"))
        << classChart.substr(0, 2000);
}

// The weekly charts' time axis is true: a week without play keeps its room
// (its date is on the axis, the points on either side are as far apart as
// the weeks), and no line crosses it.
TEST_F(ReportClass, WeeksWithoutPlayKeepTheirPlaceOnTheAxis)
{
    // Anna plays in weeks 1, 2 and 4; nobody in week 3 (a holiday).
    const long long sunday1 = DAY0 + 5 * DAY;
    std::vector<RecordedOutcome> rows;
    Sure(rows, "Anna", sunday1, 2, 'x', 2);
    Sure(rows, "Anna", sunday1 + 7 * DAY, 2, 'x', 3);
    Sure(rows, "Anna", sunday1 + 21 * DAY, 2, 'x', 4);
    rows.push_back(Row("Ben", sunday1 + 21 * DAY, 3, 'x', 3, OUTCOME_ANSWERED, 3.0f));
    const long long made = sunday1 + 22 * DAY;
    const std::string html = CReportPage(static_cast<std::time_t>(made), "/tmp/scores.db").Build(GroupByChild(rows, made));

    // The weekly chart of a part of the page, and the x of its round point
    // (multiplication) of a week.
    const auto weeklyChart = [](const std::string& part) {
        const std::size_t at = part.find("<svg class=\"chart weekly\"");
        return at == std::string::npos ? std::string() : part.substr(at, part.find("</svg>", at) - at);
    };
    const auto pointX = [](const std::string& chart, const std::string& week) {
        const std::size_t at = chart.find("data-op=\"x\" data-week=\"" + week + "\"");
        const std::size_t cx = chart.find("cx=\"", at);
        return at == std::string::npos ? -1.0 : std::stod(chart.substr(cx + 4));
    };
    const std::string anna = weeklyChart(test::Section(html, "Anna"));
    ASSERT_FALSE(anna.empty());
    const double first = pointX(anna, "14.12.2026");
    const double second = pointX(anna, "21.12.2026");
    const double fourth = pointX(anna, "04.01.2027");
    ASSERT_GT(first, 0.0);
    EXPECT_DOUBLE_EQ(2 * (second - first), fourth - second) << "week 4 lies two weeks after week 2";
    EXPECT_EQ(std::string::npos, anna.find("data-week=\"28.12.2026\"")) << "no point in the week without play";
    EXPECT_NE(std::string::npos, anna.find(">28.12.</text>")) << "the week without play has its date on the axis";
    // One line per operation through weeks 1 and 2; week 4 stands alone.
    EXPECT_EQ(2u, Count(anna, "<polyline ")) << anna;

    // Ben's chart starts with his first week: one point, no line.
    const std::string ben = weeklyChart(test::Section(html, "Ben"));
    EXPECT_GT(pointX(ben, "04.01.2027"), 0.0);
    EXPECT_EQ(0u, Count(ben, "<polyline "));

    // The class: its band and median only over weeks 1 and 2.
    const std::size_t overview = html.find("<section class=\"notice overview\"");
    const std::string classChart = weeklyChart(html.substr(overview));
    EXPECT_EQ(2u, Count(classChart, "<polygon ")) << classChart;
    EXPECT_EQ(2u, Count(classChart, "<polyline "));
    EXPECT_DOUBLE_EQ(fourth, pointX(classChart, "04.01.2027"));
    EXPECT_NE(std::string::npos, classChart.find(">28.12.</text>"));
}

} // namespace
