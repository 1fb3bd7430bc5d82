// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportFixture.h"

#include <cstdlib>

#include "report/CReportLanguage.h"
#include "report/CReportPage.h"

namespace test
{

// Makes record rows, builds pages from them and cuts out the parts a test looks at. Time zone and
// language belong to the whole process, so SetUp remembers TZ and TearDown puts it back and
// selects German again.
RecordedOutcome Row(const std::string& name, long long started, int lhs, char op, int rhs, int kind, float seconds,
                    int range)
{
    RecordedOutcome row;
    row.name = name;
    row.gameStarted = started;
    row.game = started;
    row.task.lhs = lhs;
    row.task.op = op;
    row.task.rhs = rhs;
    // Everything but 'x' divides, so rhs must not be 0 there.
    row.task.result = op == 'x' ? lhs * rhs : lhs / rhs;
    row.task.range = range;
    row.task.kind = kind;
    row.task.seconds = seconds;
    return row;
}

std::string Section(const std::string& html, const std::string& name)
{
    const std::string start = "data-name=\"" + name + "\"";
    const std::size_t at = html.find(start);
    if (at == std::string::npos)
        return "";
    const std::size_t end = html.find("</section>", at);
    // Without a closing tag the length is huge, and substr returns the rest of the page.
    return html.substr(at, end - at);
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    // Goes on behind each match, so "aa" occurs twice in "aaaa". what must not be empty, or the
    // search would stay in place.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

} // namespace test

void ReportFixture::SetUp()
{
    const char* zone = std::getenv("TZ");
    // Kept apart from the value, since an unset TZ and an empty one are different settings.
    hadZone = zone != nullptr;
    if (hadZone)
        oldZone = zone;
    // POSIX zone strings count westwards, so -1 lies one hour east of UTC.
    Zone("XYZ-1");
}

void ReportFixture::TearDown()
{
    if (hadZone)
        setenv("TZ", oldZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    std::string warning;
    CReportLanguage::Select("de", OMBRELUX_BUILD_DIR "/locale", warning);
}

void ReportFixture::Zone(const char* zone)
{
    setenv("TZ", zone, 1);
    tzset();
}

void ReportFixture::Language(const char* code)
{
    std::string warning;
    ASSERT_TRUE(CReportLanguage::Select(code, OMBRELUX_BUILD_DIR "/locale", warning)) << code;
    ASSERT_EQ("", warning) << "the build's catalogue of " << code;
}

std::string ReportFixture::Page(const std::vector<RecordedOutcome>& rows, long long now) const
{
    return CReportPage(static_cast<std::time_t>(now), "/tmp/scores.db").Build(GroupByChild(rows, now));
}
