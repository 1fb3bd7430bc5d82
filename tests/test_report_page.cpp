// SPDX-License-Identifier: GPL-3.0-or-later
// The Lernstand page: the state of chosen grid cells, the lists of weak
// facts, the days of the chart, escaping, and that it loads nothing from
// outside and prints on A4.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "ReportFixture.h"
#include "report/CReportPage.h"

namespace
{

using test::Count;
using test::DAY0;
using test::Row;
using test::Section;

// The data-state of the grid cell of fact, or "" when there is no such cell.
std::string CellState(const std::string& section, const std::string& fact)
{
    // The fact goes into the pattern as it stands. That works because keys are digits with "x" or
    // ":", which a regex takes literally; a character such as "." or "+" would change the match.
    // The pattern also fixes the attribute order: class, data-fact, data-state.
    const std::regex cell("<td class=\"[a-z]+\" data-fact=\"" + fact + "\" data-state=\"([a-z]+)\"");
    std::smatch match;
    // An absent cell gives "", which differs from a cell that is there but not yet played: that
    // one gives "unseen".
    if (!std::regex_search(section, match, cell))
        return "";
    // The match holds iterators into section, so the captured state is copied into a new string
    // here, before they go out of use.
    return match[1];
}

// Adds nothing to ReportFixture; it gives the tests of this page a suite name of their own.
class ReportPage : public ReportFixture
{
};

TEST_F(ReportPage, GridCellsCarryFactAndState)
{
    // The last number of an answered row is the seconds until the answer. The rows that ended at
    // the horse or in a fall leave it out, as there was no answer to time.
    std::vector<RecordedOutcome> rows;
    // Answered quickly four days ago: below 90 % since yesterday, due.
    rows.push_back(Row("Anna", DAY0 - 4 * 86400, 6, 'x', 6, OUTCOME_ANSWERED, 3.0f));
    // Quick yesterday and today: sure for a week.
    for (long long daysAgo : {1, 0, 0})
        rows.push_back(Row("Anna", DAY0 - daysAgo * 86400, 7, 'x', 8, OUTCOME_ANSWERED, 4.0f));
    // 18 s is beyond the 10 s that count as quick. 8 x 7 therefore stays at learning while 7 x 8
    // is mastered, which shows that the two orders of a product are kept as separate facts.
    rows.push_back(Row("Anna", DAY0, 8, 'x', 7, OUTCOME_ANSWERED, 18.0f));    // learning, its twin
    rows.push_back(Row("Anna", DAY0, 9, 'x', 9, OUTCOME_ANSWERED, 12.0f));    // learning: quick once today
    // Must follow its push_back directly, since back() is the row last added. The 12 s since the
    // apple appeared would be slow; the child's own 3.5 s are within the 4 s limit, and the
    // tooltip below has to show them instead.
    rows.back().task.ownSeconds = 3.5f;
    rows.push_back(Row("Anna", DAY0, 56, ':', 7, OUTCOME_HORSE));             // practice
    rows.push_back(Row("Anna", DAY0, 56, ':', 8, OUTCOME_ANSWERED, 6.0f));    // learning
    rows.push_back(Row("Anna", DAY0, 10, 'x', 10, OUTCOME_FELL));             // practice
    rows.push_back(Row("Anna", DAY0, 100, ':', 10, OUTCOME_ANSWERED, 3.0f));  // learning
    const std::string section = Section(Page(rows), "Anna");
    // Stops here when Anna has no section: with an empty string the checks below that expect no
    // cell would pass without testing anything.
    ASSERT_FALSE(section.empty());

    struct
    {
        // The key is left operand, sign, right operand, so a division is named by its dividend: 56
        // : 7 is "56:7".
        const char* fact;
        const char* state;
    } const cells[] = {
        {"7x8", "mastered"}, {"6x6", "due"}, {"8x7", "learning"}, {"9x9", "learning"}, {"56:7", "practice"},
        {"56:8", "learning"},
        {"10x10", "practice"}, {"100:10", "learning"}, {"1x1", "unseen"}, {"8x8", "unseen"},
        {"1:1", "unseen"}, {"90:9", "unseen"},
    };
    // The state is compared as text, because CellState returns a std::string. The key in the
    // message tells which row of the table failed.
    for (const auto& cell : cells)
        EXPECT_EQ(cell.state, CellState(section, cell.fact)) << "cell " << cell.fact;

    // Exactly the 100 + 100 cells of the two tables, each fact once.
    EXPECT_EQ(200u, Count(section, "<td class=")) << "cells in the grids";
    // CellState stops at the first match, so a second cell for the same fact would go unnoticed
    // there. Counting finds it, and also ties the class, which carries the colour, to the state.
    EXPECT_EQ(1u, Count(section, "<td class=\"mastered\" data-fact=\"7x8\""));
    EXPECT_EQ("", CellState(section, "11x1")) << "no cell beyond the tables";
    EXPECT_EQ("", CellState(section, "7:56")) << "division cells are dividend:divisor";
    // Not by colour alone: every cell has its mark and a tooltip in words.
    EXPECT_NE(std::string::npos, section.find("title=\"7 x 8 = 56: sicher – 3-mal gekommen, 3-mal gelöst, "
                                              "zuletzt gelöst nach 4 s\"><b>7·8</b><i>✓</i>"))
        << section.substr(0, 3000);
    // A task that ended at the horse counts as met but not as solved, hence 1 and 0 in the
    // tooltip.
    EXPECT_NE(std::string::npos, section.find("title=\"56 : 7 = 8: üben – 1-mal gekommen, 0-mal gelöst, "
                                              "zuletzt bis zum Pferd gefallen\"><b>56:7</b><i>!</i>"));
    EXPECT_NE(std::string::npos, section.find("title=\"6 x 6 = 36: wiederholen – 1-mal gekommen, 1-mal gelöst, "
                                              "zuletzt gelöst nach 3 s, seit 1 Tag zum Wiederholen fällig\">"
                                              "<b>6·6</b><i>↻</i>"));
    // The child's own time where the game measured it.
    EXPECT_NE(std::string::npos, section.find("title=\"9 x 9 = 81: wird gelernt – 1-mal gekommen, 1-mal gelöst, "
                                              "zuletzt gelöst in 3,5 s\">"));
    // The count of each state over the grids.
    EXPECT_NE(std::string::npos, section.find("<span class=\"due\">↻ 1 wiederholen</span>"));
}

TEST_F(ReportPage, ChildrenInOrderEachWithOnlyTheirOwnFacts)
{
    // Both children get the same fact with opposite outcomes, so a record that leaked from one to
    // the other would change a state checked below.
    const std::string html = Page({Row("Anna", DAY0, 3, 'x', 3, OUTCOME_HORSE),
                                   Row("ben", DAY0, 3, 'x', 3, OUTCOME_ANSWERED, 2.0f)});
    const std::string anna = Section(html, "Anna");
    const std::string ben = Section(html, "ben");
    ASSERT_FALSE(anna.empty());
    ASSERT_FALSE(ben.empty());
    // The order is read from where the two names stand in the whole page, not from the cut-out
    // sections.
    EXPECT_LT(html.find("data-name=\"Anna\""), html.find("data-name=\"ben\""));
    EXPECT_EQ("practice", CellState(anna, "3x3"));
    EXPECT_EQ("learning", CellState(ben, "3x3"));
    // The overview row of each child leads to its section.
    EXPECT_NE(std::string::npos, html.find("<tr><td><a href=\"#kind-2\">ben</a></td><td>1</td><td>1</td><td>1</td>"
                                           "<td>100 %</td><td>0</td><td>0</td><td>1</td><td>0</td><td>15.12.2026</td></tr>"))
        << html.substr(html.find("<table class=\"overview\">"), 1200);
    // The anchor number follows the order of the children: ben is second, so the link in the
    // overview row and the id of the section must both say kind-2.
    EXPECT_NE(std::string::npos, html.find("id=\"kind-2\" data-name=\"ben\""));
}

TEST_F(ReportPage, NextToPracticeListsTheTenWeakestWeakestFirst)
{
    std::vector<RecordedOutcome> rows;
    // Twelve facts missed once, 9 x 9 missed three times, 2 x 2 only slow
    // (learning) and 5 x 5 mastered.
    for (int b = 1; b <= 6; ++b)
        for (int a : {3, 4})
            rows.push_back(Row("Anna", DAY0, a, 'x', b, OUTCOME_HORSE));
    // One loop builds two facts. 9 x 9 falls three times, and 5 x 5 gets quick answers on one task
    // yesterday (i = 0) and two today, the same pattern that makes 7 x 8 mastered in the grid
    // test.
    for (int i = 0; i < 3; ++i)
    {
        rows.push_back(Row("Anna", DAY0, 9, 'x', 9, OUTCOME_FELL));
        rows.push_back(Row("Anna", DAY0 - (i == 0 ? 86400 : 0), 5, 'x', 5, OUTCOME_ANSWERED, 3.0f));
    }
    // 20 s is a solved but slow answer, so this fact is learning and would come after the ones to
    // practise.
    rows.push_back(Row("Anna", DAY0, 2, 'x', 2, OUTCOME_ANSWERED, 20.0f));
    const std::string section = Section(Page(rows), "Anna");
    const std::size_t start = section.find("<h3>Als Nächstes üben</h3>");
    // Has to be an ASSERT: substr throws when it is given npos as its start.
    ASSERT_NE(std::string::npos, start);
    // Cuts from the heading to the first </ol> after it, so that facts in the grids or in other
    // lists are not counted.
    const std::string list = section.substr(start, section.find("</ol>", start) - start);

    // Thirteen facts wait for practice, the twelve missed once and 9 x 9, so three of them have to
    // be dropped.
    EXPECT_EQ(10u, Count(list, "<li ")) << list;
    EXPECT_LT(list.find("data-fact=\"9x9\""), list.find("data-fact=\"3x1\"")) << "most missed first";
    EXPECT_EQ(std::string::npos, list.find("data-fact=\"5x5\"")) << "a mastered fact is listed";
    EXPECT_EQ(std::string::npos, list.find("data-fact=\"2x2\"")) << "learning listed before practice ran out";
    EXPECT_EQ(std::string::npos, section.find("Größere Zahlen")) << "no facts beyond 10 x 10 were played";
}

TEST_F(ReportPage, FactsBeyondTheTablesGetTheirOwnList)
{
    // The last argument is the number range of the game. It comes after the seconds, so the missed
    // rows pass -1 there just to reach it.
    const std::string section = Section(Page({Row("Anna", DAY0, 13, 'x', 17, OUTCOME_HORSE, -1.0f, 20),
                                              Row("Anna", DAY0, 11, 'x', 2, OUTCOME_ANSWERED, 5.0f, 20),
                                              Row("Anna", DAY0, 99, ':', 11, OUTCOME_HORSE, -1.0f, 99),
                                              Row("Anna", DAY0, 4, 'x', 4, OUTCOME_ANSWERED, 5.0f, 20)}),
                                        "Anna");
    const std::size_t start = section.find("Größere Zahlen");
    ASSERT_NE(std::string::npos, start);
    const std::string beyond = section.substr(start, section.find("</ol>", start) - start);
    // Three of the four rows count. 11 x 2 was solved and is still among them, so the list is not
    // limited to misses.
    EXPECT_NE(std::string::npos, beyond.find("3 verschiedene Aufgaben")) << beyond;
    EXPECT_NE(std::string::npos, beyond.find("data-fact=\"13x17\""));
    EXPECT_NE(std::string::npos, beyond.find("data-fact=\"99:11\""));
    EXPECT_NE(std::string::npos, beyond.find("data-fact=\"11x2\""));
    EXPECT_EQ(std::string::npos, beyond.find("data-fact=\"4x4\"")) << "4 x 4 of range 20 belongs to the grid";
    // The operands decide where a fact goes, not the range of the game: 4 and 4 both lie within 1
    // to 10.
    EXPECT_EQ("learning", CellState(section, "4x4"));
}

TEST_F(ReportPage, ChartHasOneBarPerLocalDay)
{
    // 23:30 UTC is already the next day one hour east: three local days.
    const std::string section = Section(Page({Row("Anna", DAY0, 2, 'x', 3, OUTCOME_ANSWERED, 2.0f),
                                              Row("Anna", DAY0 + 3600, 2, 'x', 3, OUTCOME_HORSE),
                                              Row("Anna", DAY0 + 13 * 3600 + 1800, 2, 'x', 4, OUTCOME_FELL),
                                              Row("Anna", DAY0 + 3 * 86400, 2, 'x', 5, OUTCOME_ANSWERED, 2.0f)},
                                             DAY0 + 4 * 86400),
                                        "Anna");
    // DAY0 is 10:00 UTC. One hour later is the same day, while 13.5 hours later is 23:30 UTC, or
    // 00:30 local time on the 16th. The 17th had no game and gets no bar.
    EXPECT_EQ(3u, Count(section, "<g><title>")) << "expected a bar per local day";
    EXPECT_NE(std::string::npos, section.find("<title>15.12.2026: 2 Aufgaben, 1 gelöst (50 %)</title>"));
    EXPECT_NE(std::string::npos, section.find("<title>16.12.2026: 1 Aufgabe, 0 gelöst (0 %)</title>"));
    EXPECT_NE(std::string::npos, section.find("<title>18.12.2026: 1 Aufgabe, 1 gelöst (100 %)</title>"));
    // Each row counts as a game of its own, so four rows on three days read as four games.
    EXPECT_NE(std::string::npos, section.find("4 Spiele an 3 Tagen")) << section.substr(0, 600);

    // A long record: the chart keeps the latest days and says so.
    std::vector<RecordedOutcome> rows;
    // One game a day for 70 days; the page is then built for the day after the last of them.
    for (int day = 0; day < 70; ++day)
        rows.push_back(Row("Anna", DAY0 + day * 86400LL, 2, 'x', 3, OUTCOME_ANSWERED, 2.0f));
    const std::string year = Section(Page(rows, DAY0 + 70 * 86400LL), "Anna");
    // The ten oldest days drop out, so the first bar left is 25.12.2026. The sentence checked
    // below spells out 60, so a change of CHART_DAYS has to be made there too.
    EXPECT_EQ(CReportPage::CHART_DAYS, Count(year, "<g><title>"));
    EXPECT_EQ(std::string::npos, year.find("<title>15.12.2026:")) << "the oldest days should be left out";
    EXPECT_NE(std::string::npos, year.find("Die letzten 60 von 70 Spieltagen."));
}

TEST_F(ReportPage, NamesAreEscapedEverywhere)
{
    // Holds all five characters that HTML text and attributes need escaped: the two angle
    // brackets, both kinds of quotes and the ampersand.
    const std::string hostile = "<script>alert(\"x\")</script> & 'y'";
    const std::string html = Page({Row(hostile, DAY0, 2, 'x', 2, OUTCOME_ANSWERED, 1.0f),
                                   Row("Anna", DAY0, 2, 'x', 2, OUTCOME_ANSWERED, 1.0f)});
    // Searches the whole page, since the name also appears outside its heading, in the overview
    // and in attributes. It holds only as long as the page has no script of its own.
    EXPECT_EQ(std::string::npos, html.find("<script")) << "a name got into the page unescaped";
    EXPECT_EQ(std::string::npos, html.find("'y'"));
    EXPECT_NE(std::string::npos,
              html.find("<h2>&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;y&#39;</h2>"));
    // The empty page shows two strings from outside, the child's name and the database name given
    // to the constructor, and both must be escaped.
    const std::string empty = CReportPage(0, "<db>").BuildEmpty(hostile);
    EXPECT_EQ(std::string::npos, empty.find("<script"));
    EXPECT_NE(std::string::npos, empty.find("&lt;db&gt;"));
}

TEST_F(ReportPage, LoadsNothingFromOutsideAndPrintsOnA4)
{
    std::vector<RecordedOutcome> rows;
    // The days alternate between the two children, 35 each, so that the full page has several
    // sections with grids and charts to search.
    for (int day = 0; day < 70; ++day)
        rows.push_back(Row(day % 2 ? "Anna" : "Ben", DAY0 + day * 86400LL, 1 + day % 10, 'x', 3, OUTCOME_ANSWERED,
                           3.0f));
    const std::string full = Page(rows);
    const std::string empty = CReportPage(0, "scores.db").BuildEmpty("");
    for (const std::string* html : {&full, &empty})
    {
        // A plain text search over markup, styles and charts alike. It also rules out a namespace
        // address on the inline SVG and a "//" in the style sheet.
        for (const char* forbidden : {"<script", "<link", "<img", "<iframe", "<object", "<embed", "src=",
                                      "@import", "url(", "http:", "https:", "//", "@font-face"})
        {
            // "//" may only appear in the text "http://" would need: nowhere.
            EXPECT_EQ(std::string::npos, html->find(forbidden)) << "the page contains " << forbidden;
        }
        // Needs a name of its own: sregex_iterator keeps a pointer to the regex, so a temporary
        // would be gone while the loop runs. An empty href fails as well, because its first
        // character reads as the terminating zero.
        const std::regex href("href=\"([^\"]*)\"");
        for (auto it = std::sregex_iterator(html->begin(), html->end(), href); it != std::sregex_iterator(); ++it)
            EXPECT_EQ('#', (*it)[1].str()[0]) << "a link out of the page: " << (*it)[1];
        EXPECT_NE(std::string::npos, html->find("@page { size: A4")) << "no A4 print style";
        EXPECT_NE(std::string::npos, html->find("<meta charset=\"utf-8\">"));
    }
    EXPECT_NE(std::string::npos, full.find("section.child { break-before: page; }"));
}

TEST_F(ReportPage, LegendStatesTheRulesOfTheStates)
{
    // One answer is enough, as the legend's text is under test and not the record. Each phrase
    // must stand unbroken in the HTML, so markup put between its words would fail the test.
    const std::string html = Page({Row("Anna", DAY0, 2, 'x', 2, OUTCOME_ANSWERED, 1.0f)});
    for (const char* rule : {"<b>Schnell</b> heißt: Das Kind hat die Antwort in höchstens 4 Sekunden eingetippt",
                             "nicht schnell ist ein Treffer nach Antworten, die nichts getroffen haben",
                             "höchstens 10 Sekunden nach dem Erscheinen des Apfels",
                             "nachdem die gelöste Aufgabe im selben Spiel zu sehen war",
                             "mit einem Gedächtnismodell (FSRS)",
                             "weiß das Kind die Aufgabe auch in 7 Tagen noch mit mindestens 90 % Wahrscheinlichkeit",
                             "ist unter 90 % gefallen",
                             "aber nach der Vorhersage noch nicht eine Woche lang sicher",
                             "oder nach der Vorhersage wahrscheinlich vergessen (unter 50 %)",
                             "Kam noch auf keinem Apfel"})
        EXPECT_NE(std::string::npos, html.find(rule)) << "the legend lacks: " << rule;
}

// Children the reader left out are said at the top, in German, with the
// way to see any one of them.
TEST_F(ReportPage, ChildrenLeftOutAreSaid)
{
    struct Case
    {
        std::size_t leftOut;
        const char* line; // nullptr: no such line
    };
    // None, one and many: no line at all, the singular with "Kind ist", and the plural with the
    // German dot between thousands.
    const Case cases[] = {
        {0, nullptr},
        {1, "<b>1 weiteres Kind ist nicht gezeigt.</b>"},
        {499700, "<b>499.700 weitere Kinder sind nicht gezeigt.</b>"},
    };
    const std::vector<ChildRecord> children = GroupByChild({Row("Anna", DAY0, 7, 'x', 8, OUTCOME_ANSWERED, 4.0f)}, DAY0);
    for (const Case& c : cases)
    {
        // Calls the page class directly, because the number of children left out is passed to
        // Build beside the children themselves.
        const std::string page = CReportPage(static_cast<std::time_t>(DAY0), "scores.db").Build(children, c.leftOut);
        if (c.line == nullptr)
        {
            EXPECT_EQ(std::string::npos, page.find("data-left-out")) << "nobody left out";
            continue;
        }
        EXPECT_NE(std::string::npos, page.find(c.line)) << "expected " << c.line;
        // The attribute carries the bare number, 499700, while the sentence for the reader has
        // 499.700.
        EXPECT_NE(std::string::npos, page.find("data-left-out=\"" + std::to_string(c.leftOut) + "\""));
        EXPECT_NE(std::string::npos, page.find("Mit --name NAME zeigt ombrelux-report ein einzelnes Kind."));
        EXPECT_NE(std::string::npos, page.find("data-name=\"Anna\"")) << "the children read are still shown";
    }
}

TEST_F(ReportPage, EmptyRecordSaysSo)
{
    const std::string everyone = CReportPage(0, "scores.db").BuildEmpty("");
    EXPECT_NE(std::string::npos, everyone.find("Noch kein Lernstand"));
    // Without a record there are no grids and no lists, so no fact may appear.
    EXPECT_EQ(std::string::npos, everyone.find("data-fact="));
    const std::string one = CReportPage(0, "scores.db").BuildEmpty("Anna");
    EXPECT_NE(std::string::npos, one.find("Für „Anna“ ist noch kein Spiel aufgezeichnet."));
}

} // namespace

namespace
{

// The summary's words: singular and plural, and the practice games counted
// only when there are any.
TEST_F(ReportPage, SummaryCountsTasksAndPracticeGames)
{
    struct Case
    {
        const char* what;
        int tasks;
        int practiceGames; // of the tasks' games, one task per game
        // A part of the summary line, not all of it: the last case ends before the percentage.
        const char* expected;
    };
    const Case cases[] = {
        {"one task", 1, 0, "1 Spiel an 1 Tag · 1 Aufgabe, davon 100 % gelöst"},
        {"two tasks", 2, 0, "2 Spiele an 1 Tag · 2 Aufgaben, davon 100 % gelöst"},
        {"one practice game", 1, 1, "1 Spiel (davon 1 im Übungsmodus) an 1 Tag · 1 Aufgabe, davon 100 % gelöst"},
        {"two of three practice", 3, 2, "3 Spiele (davon 2 im Übungsmodus) an 1 Tag · 3 Aufgaben"},
    };
    for (const Case& c : cases)
    {
        std::vector<RecordedOutcome> rows;
        for (int i = 0; i < c.tasks; ++i)
        {
            // The games are a minute apart, so all stay on one local day and before the page's
            // time, an hour after DAY0.
            rows.push_back(Row("Anna", DAY0 + 60 * i, 2, 'x', 3, OUTCOME_ANSWERED, 2.0f));
            // The first practiceGames rows are practice: with 3 tasks and 2 practice games, rows 0
            // and 1 are and row 2 is not.
            rows.back().practice = i < c.practiceGames;
        }
        const std::string section = Section(Page(rows, DAY0 + 3600), "Anna");
        EXPECT_NE(std::string::npos, section.find(c.expected)) << c.what << ": " << section.substr(0, 400);
    }
}

// Near the limit of a quick answer a tooltip shows tenths, with a comma.
TEST_F(ReportPage, TooltipShowsTenthsNearTheTenSecondLimit)
{
    struct Case
    {
        float seconds;
        const char* shown;
    };
    // Tenths appear less than a second from the limit: 9.2 and 10.96 show them, 8.9 and 11.0 do
    // not. Rounded to whole seconds, 10.4 would read as 10 and look quick. The closing quote ends
    // the title attribute, so nothing may follow the unit.
    const Case cases[] = {{4.0f, "nach 4 s\""}, {8.9f, "nach 9 s\""}, {9.2f, "nach 9,2 s\""},
                          {10.0f, "nach 10,0 s\""}, {10.4f, "nach 10,4 s\""}, {10.96f, "nach 11,0 s\""},
                          {11.0f, "nach 11 s\""}, {14.6f, "nach 15 s\""}};
    for (const Case& c : cases)
    {
        const std::string section = Section(Page({Row("Anna", DAY0, 7, 'x', 8, OUTCOME_ANSWERED, c.seconds)}), "Anna");
        EXPECT_NE(std::string::npos, section.find(c.shown)) << c.seconds << " s should show as " << c.shown;
    }
    // The child's own time, near its limit of 4 seconds.
    const Case own[] = {{2.4f, "in 2 s\""}, {3.2f, "in 3,2 s\""}, {4.0f, "in 4,0 s\""}, {4.6f, "in 4,6 s\""},
                        {6.0f, "in 6 s\""}};
    for (const Case& c : own)
    {
        // The time since the apple appeared is set 10 s above the child's own, 12.4 s for 2.4 s.
        // The tooltip can then only match if it uses the own time, worded "in" and not "nach".
        RecordedOutcome row = Row("Anna", DAY0, 7, 'x', 8, OUTCOME_ANSWERED, c.seconds + 10.0f);
        row.task.ownSeconds = c.seconds;
        const std::string section = Section(Page({row}), "Anna");
        EXPECT_NE(std::string::npos, section.find(c.shown)) << c.seconds << " s should show as " << c.shown;
    }
}

// "Als Nächstes üben" points to the practice mode whenever it lists facts.
TEST_F(ReportPage, NextToPracticePointsToThePracticeMode)
{
    const std::string hint = "„Ombrelux Üben“ aus dem Menü übt genau diese Aufgaben";
    const std::string weak = Section(Page({Row("Anna", DAY0, 7, 'x', 8, OUTCOME_HORSE)}), "Anna");
    EXPECT_EQ(1u, Count(weak, hint));
    std::vector<RecordedOutcome> rows;
    // One quick answer yesterday and two today make 7 x 8 mastered, which leaves nothing to list
    // and so no hint.
    for (int i = 0; i < 3; ++i)
        rows.push_back(Row("Anna", DAY0 - (i == 0 ? 86400 : 0), 7, 'x', 8, OUTCOME_ANSWERED, 3.0f));
    EXPECT_EQ(0u, Count(Section(Page(rows), "Anna"), hint)) << "nothing to practise, no hint";

    // Facts due again are listed after those being learnt, with their mark.
    rows.push_back(Row("Anna", DAY0 - 6 * 86400, 6, 'x', 6, OUTCOME_ANSWERED, 3.0f));
    // Added after 6 x 6 but expected before it, so the list must be ordered by state and not by
    // the order of the rows.
    rows.push_back(Row("Anna", DAY0, 2, 'x', 2, OUTCOME_ANSWERED, 20.0f));
    const std::string section = Section(Page(rows), "Anna");
    EXPECT_EQ(1u, Count(section, hint));
    const std::size_t learning = section.find("<li data-fact=\"2x2\" data-state=\"learning\">");
    const std::size_t due = section.find("<li data-fact=\"6x6\" data-state=\"due\">");
    ASSERT_NE(std::string::npos, learning) << section;
    // Both positions have to be real before they are compared: npos is the largest size_t, so a
    // missing 6 x 6 would pass as coming later.
    ASSERT_NE(std::string::npos, due) << section;
    EXPECT_LT(learning, due);
    // Searched from the 6 x 6 entry onwards, so the same mark earlier in the section does not
    // count.
    EXPECT_NE(std::string::npos, section.find("<span class=\"swatch due\">↻ wiederholen</span>", due));
}

} // namespace
