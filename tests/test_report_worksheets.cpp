// SPDX-License-Identifier: GPL-3.0-or-later
// The worksheets: which 20 tasks a child's sheet gets from its record, the
// mix of multiplication and division, a child without a record, and the
// printable page with its key or with the answers beside the tasks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ReportFixture.h"
#include "report/CReportPage.h"
#include "report/CWorksheets.h"

namespace
{

using test::Count;
using test::DAY0;
using test::Row;

std::string Key(const CWorksheets::Task& task)
{
    return CReportPage::FactKeyText(task.op, task.lhs, task.rhs);
}

std::set<std::string> Keys(const std::vector<CWorksheets::Task>& tasks)
{
    std::set<std::string> keys;
    for (const CWorksheets::Task& task : tasks)
        keys.insert(Key(task));
    return keys;
}

// Every sheet: 20 tasks, each of the tables 1 to 10, never one twice, the
// result right.
void ExpectSheet(const std::vector<CWorksheets::Task>& tasks, const std::string& what)
{
    EXPECT_EQ(static_cast<std::size_t>(CWorksheets::TASKS), tasks.size()) << what;
    EXPECT_EQ(tasks.size(), Keys(tasks).size()) << what << ": a task twice";
    for (const CWorksheets::Task& task : tasks)
    {
        const int a = task.op == 'x' ? task.lhs : task.rhs;
        const int b = task.op == 'x' ? task.rhs : task.result;
        EXPECT_TRUE(a >= 1 && a <= 10 && b >= 1 && b <= 10) << what << ": " << Key(task);
        EXPECT_EQ(task.op == 'x' ? task.lhs * task.rhs : task.lhs / task.rhs, task.result) << what << ": " << Key(task);
        if (task.op == ':')
        {
            EXPECT_EQ(task.lhs, task.rhs * task.result) << what << ": " << Key(task);
        }
    }
}

int Divisions(const std::vector<CWorksheets::Task>& tasks)
{
    int count = 0;
    for (const CWorksheets::Task& task : tasks)
        count += task.op == ':' ? 1 : 0;
    return count;
}

class ReportWorksheets : public ReportFixture
{
};

TEST_F(ReportWorksheets, FactsToPractiseAndDueFirstThenLearntThenAFewSure)
{
    struct Case
    {
        const char* what;
        int practise;  // facts 3 x 1, 3 x 2, ... missed
        int learning;  // facts 4 x 1, ... answered slowly
        int sure;      // facts 10 x 1, ... answered quickly three times over two days
        int due;       // facts 5 x 1, ... sure three weeks ago, not met since
        int expectPractise;
        int expectDue;
        int expectLearning;
        int expectSure;
    };
    const Case cases[] = {
        // Fewer than fit: all of them, three sure ones, the rest new facts.
        {"a few of each", 4, 2, 10, 0, 4, 0, 2, 3},
        // More to practise than fit: 17 of them and three sure ones.
        {"much to practise", 10 + 10 + 5, 5, 6, 0, 17, 0, 0, 3},
        // Nothing sure yet: the sheet is all practice and learning.
        {"nothing sure", 10, 10, 0, 0, 10, 0, 10, 0},
        // Much sure: a few of them, then new facts.
        {"much sure", 0, 0, 30, 0, 0, 0, 0, 3},
        // Due facts count as ones to practise: all of them before the facts
        // being learnt.
        {"due before learning", 4, 20, 0, 3, 4, 3, 13, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<RecordedOutcome> rows;
        std::set<std::string> practise;
        std::set<std::string> learning;
        std::set<std::string> sure;
        for (int i = 0; i < c.practise; ++i)
        {
            rows.push_back(Row("Anna", DAY0, 3 + i / 10, 'x', 1 + i % 10, OUTCOME_HORSE));
            practise.insert(CReportPage::FactKeyText('x', 3 + i / 10, 1 + i % 10));
        }
        for (int i = 0; i < c.learning; ++i)
        {
            rows.push_back(Row("Anna", DAY0, 9 - i / 10, 'x', 1 + i % 10, OUTCOME_ANSWERED, 15.0f));
            learning.insert(CReportPage::FactKeyText('x', 9 - i / 10, 1 + i % 10));
        }
        for (int i = 0; i < c.sure; ++i)
            for (int k = 0; k < 3; ++k)
            {
                rows.push_back(Row("Anna", DAY0 - i - (k < 2 ? 86400 : 0), 10 - i / 10, 'x', 1 + i % 10,
                                   OUTCOME_ANSWERED, 3.0f));
                sure.insert(CReportPage::FactKeyText('x', 10 - i / 10, 1 + i % 10));
            }
        for (int i = 0; i < c.due; ++i)
            for (long long daysAgo : {21, 21, 20})
                rows.push_back(Row("Anna", DAY0 - daysAgo * 86400, 5, 'x', 1 + i, OUTCOME_ANSWERED, 3.0f));
        // Keep the sets apart where the rows of one overlap another's.
        for (const std::string& key : practise)
        {
            learning.erase(key);
            sure.erase(key);
        }
        // Judged within the hour of the last game (a sure fact's last
        // answer comes i seconds after DAY0).
        const std::vector<ChildRecord> children = GroupByChild(rows, DAY0 + 3600);
        ASSERT_EQ(1u, children.size()) << c.what;
        const std::vector<CWorksheets::Task> tasks = CWorksheets::ChooseTasks(&children[0], "Anna");
        ExpectSheet(tasks, c.what);
        int gotPractise = 0;
        int gotDue = 0;
        int gotLearning = 0;
        int gotSure = 0;
        for (const CWorksheets::Task& task : tasks)
        {
            const FactState state = children[0].StateOf(task.op, task.lhs, task.rhs);
            gotPractise += state == FACT_PRACTICE ? 1 : 0;
            gotDue += state == FACT_DUE ? 1 : 0;
            gotLearning += state == FACT_LEARNING ? 1 : 0;
            gotSure += state == FACT_MASTERED ? 1 : 0;
        }
        EXPECT_EQ(c.expectPractise, gotPractise) << c.what << ": facts to practise";
        EXPECT_EQ(c.expectDue, gotDue) << c.what << ": facts due";
        EXPECT_EQ(c.expectLearning, gotLearning) << c.what << ": facts being learnt";
        EXPECT_EQ(c.expectSure, gotSure) << c.what << ": sure facts";
        EXPECT_EQ(0, Divisions(tasks)) << c.what << ": only multiplication was played";
    }
}

TEST_F(ReportWorksheets, NewFactsComeFromTheEasyTablesFirst)
{
    // One fact to practise: the other 19 are new, from the tables of 1, 2,
    // 5 and 10 (16 facts; harder number first, then the easier one), then
    // the first three of 3.
    const std::vector<ChildRecord> children = GroupByChild({Row("Anna", DAY0, 7, 'x', 8, OUTCOME_HORSE)}, DAY0);
    const std::set<std::string> keys = Keys(CWorksheets::ChooseTasks(&children[0], "Anna"));
    EXPECT_EQ(1u, keys.count("7x8"));
    for (int a : {1, 2, 5, 10})
        for (int b : {1, 2, 5, 10})
            EXPECT_EQ(1u, keys.count(std::to_string(a) + "x" + std::to_string(b)))
                << a << " x " << b << " should come before anything of 3, 9, 4, 6, 7 or 8";
    for (const char* fact : {"1x3", "3x1", "2x3"})
        EXPECT_EQ(1u, keys.count(fact)) << fact;
    for (const char* fact : {"3x2", "3x3", "9x1", "1x9", "4x1", "8x1"})
        EXPECT_EQ(0u, keys.count(fact)) << fact << " came too early";
}

TEST_F(ReportWorksheets, MultiplicationAndDivisionAsTheChildPlayed)
{
    struct Case
    {
        int multiplyApples;
        int divideApples;
        int divisions;
    };
    const Case cases[] = {{20, 0, 0}, {15, 5, 5}, {10, 10, 10}, {1, 19, 19}, {0, 8, 20}};
    for (const Case& c : cases)
    {
        std::vector<RecordedOutcome> rows;
        for (int i = 0; i < c.multiplyApples; ++i)
            rows.push_back(Row("Anna", DAY0, 2, 'x', 1 + i % 10, OUTCOME_HORSE));
        for (int i = 0; i < c.divideApples; ++i)
            rows.push_back(Row("Anna", DAY0, 3 * (1 + i % 10), ':', 3, OUTCOME_HORSE));
        const std::vector<ChildRecord> children = GroupByChild(rows, DAY0);
        const std::vector<CWorksheets::Task> tasks = CWorksheets::ChooseTasks(&children[0], "Anna");
        ExpectSheet(tasks, "mix");
        EXPECT_EQ(c.divisions, Divisions(tasks))
            << c.multiplyApples << " apples of multiplication, " << c.divideApples << " of division";
        // Mixed on the sheet, not one block after the other.
        if (c.divisions > 0 && c.divisions < CWorksheets::TASKS)
        {
            int changes = 0;
            for (std::size_t i = 1; i < tasks.size(); ++i)
                changes += tasks[i].op != tasks[i - 1].op ? 1 : 0;
            EXPECT_GT(changes, 1) << "the operations stand in blocks";
        }
    }
}

TEST_F(ReportWorksheets, ChildWithoutRecordGetsTheEasyTables)
{
    // No record, and a record of only the bigger numbers (range 20).
    const std::vector<ChildRecord> beyond =
        GroupByChild({Row("Ben", DAY0, 13, 'x', 17, OUTCOME_HORSE, -1.0f, 20)}, DAY0);
    for (const ChildRecord* child : {static_cast<const ChildRecord*>(nullptr), &beyond[0]})
    {
        const std::vector<CWorksheets::Task> tasks = CWorksheets::ChooseTasks(child, "Ben");
        ExpectSheet(tasks, child == nullptr ? "no record" : "only bigger numbers");
        for (const CWorksheets::Task& task : tasks)
        {
            EXPECT_EQ('x', task.op) << Key(task);
            const bool easy = task.lhs == 2 || task.lhs == 5 || task.lhs == 10 || task.rhs == 2 || task.rhs == 5 ||
                              task.rhs == 10;
            EXPECT_TRUE(easy) << Key(task) << " is not of the tables of 2, 5 and 10";
        }
    }
    // The same sheet for the same name, another order for another name.
    const std::vector<CWorksheets::Task> ben = CWorksheets::ChooseTasks(nullptr, "Ben");
    const std::vector<CWorksheets::Task> again = CWorksheets::ChooseTasks(nullptr, "Ben");
    const std::vector<CWorksheets::Task> dora = CWorksheets::ChooseTasks(nullptr, "Dora");
    std::string benKeys;
    std::string againKeys;
    std::string doraKeys;
    for (std::size_t i = 0; i < ben.size(); ++i)
    {
        benKeys += Key(ben[i]) + " ";
        againKeys += Key(again[i]) + " ";
        doraKeys += Key(dora[i]) + " ";
    }
    EXPECT_EQ(benKeys, againKeys);
    EXPECT_NE(benKeys, doraKeys);
}

TEST_F(ReportWorksheets, PageHasASheetPerChildThenTheKey)
{
    const std::vector<CWorksheets::Sheet> sheets = {
        {"Anna", CWorksheets::ChooseTasks(nullptr, "Anna")},
        {"<Ben>", CWorksheets::ChooseTasks(nullptr, "<Ben>")},
        {"", CWorksheets::ChooseTasks(nullptr, "")},
    };
    const std::string html = CWorksheets::Build(sheets, static_cast<std::time_t>(DAY0), false);
    EXPECT_EQ(3u, Count(html, "<section class=\"sheet\""));
    EXPECT_EQ(60u, Count(html, "<li data-task="));
    EXPECT_EQ(3u, Count(html, "<h1>Einmaleins üben</h1>"));
    EXPECT_EQ(3u, Count(html, "Datum: 15.12.2026"));
    EXPECT_EQ(3u, Count(html, "<p class=\"time\">Zeit: <span class=\"line\"></span> Minuten</p>"));
    EXPECT_NE(std::string::npos, html.find("Name: <b>Anna</b>"));
    EXPECT_NE(std::string::npos, html.find("Name: <b>&lt;Ben&gt;</b>")) << "names are escaped";
    EXPECT_EQ(std::string::npos, html.find("<Ben>"));
    EXPECT_NE(std::string::npos, html.find("Name: <span class=\"line\"></span>")) << "a sheet without a name";
    // Each task with an empty box, the key after all sheets, in the tasks' order.
    const CWorksheets::Task& first = sheets[0].tasks[0];
    EXPECT_NE(std::string::npos, html.find("<span class=\"nr\">1.</span><span class=\"task\">" +
                                           CReportPage::TaskText(first.op, first.lhs, first.rhs, false) +
                                           " =</span><span class=\"box\"></span></li>"));
    const std::size_t key = html.find("<section class=\"key\">");
    ASSERT_NE(std::string::npos, key);
    EXPECT_GT(key, html.rfind("<section class=\"sheet\""));
    std::string annaAnswers = "<tr data-name=\"Anna\"><td class=\"name\">Anna</td>";
    for (const CWorksheets::Task& task : sheets[0].tasks)
        annaAnswers += "<td>" + std::to_string(task.result) + "</td>";
    EXPECT_NE(std::string::npos, html.find(annaAnswers + "</tr>"));
    EXPECT_NE(std::string::npos, html.find("section.sheet { break-after: page; }"));
    EXPECT_NE(std::string::npos, html.find("@page { size: A4;"));
    for (const char* forbidden : {"<script", "src=", "http:", "https:", "url("})
        EXPECT_EQ(std::string::npos, html.find(forbidden)) << forbidden;

    // The answers beside each task: no key.
    const std::string beside = CWorksheets::Build(sheets, static_cast<std::time_t>(DAY0), true);
    EXPECT_EQ(std::string::npos, beside.find("<section class=\"key\">"));
    EXPECT_NE(std::string::npos, beside.find("<span class=\"box\"><span class=\"answer\">" +
                                             std::to_string(first.result) + "</span></span>"));
    EXPECT_EQ(60u, Count(beside, "<span class=\"answer\">"));
}

} // namespace
