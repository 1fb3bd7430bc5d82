// SPDX-License-Identifier: GPL-3.0-or-later
// Games dated after the page (a machine whose clock ran ahead, a record
// copied from another machine): ombrelux-report, run on the calendar seam,
// judges as of its own time, leaves them out and says how many there are,
// and no day count turns negative, in any language.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "RecordFixture.h"
#include "ReportFixture.h"
#include "TestSupport.h"
#include "report/CReportCommand.h"
#include "shell/CalendarTime.h"

namespace
{

constexpr long long DAY = 86400;
// The page is made on Tuesday 15 December 2026, 10:00 UTC (11:00 local).
constexpr long long NOW = test::DAY0;

class ReportLaterGames : public ReportFixture
{
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        dir = test::MakeTempDir();
        SetCalendarNowSource([] { return NOW; });
    }
    void TearDown() override
    {
        SetCalendarNowSource(nullptr);
        test::RemoveTree(dir);
        ReportFixture::TearDown();
    }

    // The page ombrelux-report makes of outcomes, as the program makes it,
    // at the calendar's time.
    std::string PageOf(const std::vector<test::FixtureOutcome>& outcomes)
    {
        const std::string db = Database(outcomes);
        const std::string page = dir + "/page-" + std::to_string(pages) + ".html";
        const char* argv[] = {"ombrelux-report", "--local", "--database", db.c_str(), "--output", page.c_str()};
        EXPECT_EQ(CReportCommand::STATUS_OK, CReportCommand::Run(6, argv));
        return test::ReadFile(page);
    }

    std::string Database(const std::vector<test::FixtureOutcome>& outcomes)
    {
        const std::string db = dir + "/scores-" + std::to_string(++pages) + ".db";
        test::WriteRecordDatabase(db, outcomes);
        return db;
    }

    std::string dir;
    int pages = 0;
};

// 7 x 8 answered quickly on three days up to an hour before the page: sure.
std::vector<test::FixtureOutcome> SureOfSevenTimesEight()
{
    return {{"Anna", NOW - 2 * DAY, 7, 'x', 8, "answered", 3.0},
            {"Anna", NOW - DAY, 7, 'x', 8, "answered", 3.0},
            {"Anna", NOW - 3600, 7, 'x', 8, "answered", 3.0}};
}

std::string LaterAttribute(const std::string& html)
{
    std::smatch match;
    return std::regex_search(html, match, std::regex("class=\"left-out later\" data-later-games=\"([0-9]+)\""))
               ? match[1].str()
               : "";
}

TEST_F(ReportLaterGames, GamesDatedAfterThePageAreLeftOutAndCounted)
{
    struct Case
    {
        const char* what;
        std::vector<test::FixtureOutcome> extra; // beside Anna's sure 7 x 8
        const char* later;                       // the page's count, "" for no notice
        const char* state;                       // 7 x 8 in Anna's grid
        std::vector<const char*> expected;       // texts of the page
    };
    const Case cases[] = {
        {"the clock right", {}, "", "mastered", {"3 Spiele an 3 Tagen", "zuletzt gespielt am 15.12.2026"}},
        {"a game a day ahead, 7 x 8 missed in it",
         {{"Anna", NOW + DAY, 7, 'x', 8, "horse", -1}},
         "1",
         "mastered",
         {"1 Spiel trägt ein späteres Datum als diese Seite (16.12.2026) und ist nicht mitgezählt.",
          "zuletzt gespielt am 15.12.2026", "1 Spiel mit späterem Datum nicht mitgezählt"}},
        {"a game started in the page's second counts, one a second later does not",
         {{"Anna", NOW, 7, 'x', 8, "answered", 3.0}, {"Anna", NOW + 1, 7, 'x', 8, "fell", -1}},
         "1",
         "mastered",
         {"4 Spiele an 3 Tagen", "(15.12.2026)"}},
        {"a child whose every game lies five months ahead",
         {{"Ben", NOW + 150 * DAY, 6, 'x', 6, "answered", 3.0},
          {"Ben", NOW + 151 * DAY, 6, 'x', 6, "answered", 3.0},
          {"Ben", NOW + 152 * DAY, 6, 'x', 6, "horse", -1}},
         "3",
         "mastered",
         {"3 Spiele tragen ein späteres Datum als diese Seite (bis 16.05.2027) und sind nicht mitgezählt.",
          "0 Spiele an 0 Tagen", "3 Spiele mit späterem Datum nicht mitgezählt"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<test::FixtureOutcome> outcomes = SureOfSevenTimesEight();
        outcomes.insert(outcomes.end(), c.extra.begin(), c.extra.end());
        const std::string html = PageOf(outcomes);
        EXPECT_EQ(c.later, LaterAttribute(html));
        const std::string anna = test::Section(html, "Anna");
        EXPECT_NE(std::string::npos, anna.find(std::string("data-fact=\"7x8\" data-state=\"") + c.state + "\""))
            << "7 x 8: expected " << c.state;
        for (const char* text : c.expected)
            EXPECT_NE(std::string::npos, html.find(text)) << "expected '" << text << "'";
        // No week on the charts after the page's own (which began on
        // Monday 14 December), and no day.
        EXPECT_NE(std::string::npos, html.find("data-week=\"14.12.2026\""));
        EXPECT_EQ(std::string::npos, html.find("data-week=\"21.12.2026\""));
        EXPECT_EQ(std::string::npos, html.find(".2027\" data-")) << "a week of 2027";
        EXPECT_EQ(std::string::npos, html.find("<title>16.12.2026:")) << "a day after the page";
    }
}

// A fact made sure in games 80 to 82 days ahead and missed in one 83 days
// ahead would be due "since -82 days"; judged as of the page it was never
// met. Another, sure two months ago, is due since its chance of recall fell
// below 90 %, 12 days after its last answer. In every language no number
// of days is negative.
TEST_F(ReportLaterGames, NoDayCountIsNegativeInAnyLanguage)
{
    const std::vector<test::FixtureOutcome> outcomes = {
        {"Anna", NOW - 60 * DAY, 6, 'x', 6, "answered", 3.0},
        {"Anna", NOW - 59 * DAY, 6, 'x', 6, "answered", 3.0},
        {"Anna", NOW - 58 * DAY, 6, 'x', 6, "answered", 3.0},
        {"Anna", NOW + 80 * DAY, 4, 'x', 4, "answered", 3.0},
        {"Anna", NOW + 81 * DAY, 4, 'x', 4, "answered", 3.0},
        {"Anna", NOW + 82 * DAY, 4, 'x', 4, "answered", 3.0},
        {"Anna", NOW + 83 * DAY, 4, 'x', 4, "horse", -1},
    };
    const std::string german = PageOf(outcomes);
    const std::string anna = test::Section(german, "Anna");
    EXPECT_NE(std::string::npos, anna.find("data-fact=\"6x6\" data-state=\"due\"")) << anna.substr(0, 600);
    EXPECT_NE(std::string::npos, anna.find("seit 46 Tagen zum Wiederholen fällig"));
    EXPECT_NE(std::string::npos, anna.find("data-fact=\"4x4\" data-state=\"unseen\""));

    // A minus before a number, in any title or text of the page (in the
    // markup only ids such as kind-1 have one, after a letter).
    const std::regex negative("(^|[\\s(\">;:,])[-\u2212]\\s?[0-9]");
    const std::string db = Database(outcomes);
    for (const char* language : {"de", "en", "tr", "ru", "uk", "pl", "ar"})
    {
        Language(language);
        std::string html;
        std::string error;
        ASSERT_EQ(CReportCommand::STATUS_OK, CReportCommand::MakePage(db, "", CalendarNow(), html, error))
            << language << ": " << error;
        const std::size_t body = html.find("<body>");
        ASSERT_NE(std::string::npos, body) << language;
        std::smatch match;
        const std::string text = html.substr(body);
        EXPECT_FALSE(std::regex_search(text, match, negative))
            << language << ": a negative number: " << (match.empty() ? "" : text.substr(match.position(0) - 60, 90));
        EXPECT_EQ("4", LaterAttribute(html)) << language;
    }
}

} // namespace
