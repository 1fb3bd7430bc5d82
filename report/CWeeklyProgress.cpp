// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/CWeeklyProgress.h"

#include <algorithm>
#include <ctime>

#include "learning/CalendarDay.h"

long long CWeeklyProgress::WeekEnd(long long when)
{
    const std::time_t moment = static_cast<std::time_t>(when);
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr)
        return when + 1;
    const int sinceMonday = (local.tm_wday + 6) % 7;
    local.tm_mday += 7 - sinceMonday;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    const std::time_t end = std::mktime(&local);
    return end > moment ? static_cast<long long>(end) : when + 1;
}

void CWeeklyProgress::WeekStart(long long weekEnd, int& year, int& month, int& day)
{
    // Noon of the Sunday before, then the Monday six days earlier: no
    // change of summer time can move it to another day.
    const std::time_t sunday = static_cast<std::time_t>(weekEnd - 12 * 3600);
    std::tm local{};
    year = month = day = 0;
    if (localtime_r(&sunday, &local) == nullptr)
        return;
    local.tm_mday -= 6;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    std::mktime(&local);
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
}

std::vector<FactState> CWeeklyProgress::StatesAtWeekEnds(const FactRecord& fact,
                                                         const std::vector<long long>& weekEnds, long long now,
                                                         const RecallScale& scale)
{
    std::vector<FactState> states;
    states.reserve(weekEnds.size());
    // The history up to each week's end, grown week by week: the apples of
    // a child come in the order of their games' starts. Each week is judged
    // in its last second, on its Sunday, as the rules stood then: a fact due
    // by then is due, one kept on the Sunday is due only in the next week.
    // The week still running stands as it is now: its Sunday has not come.
    // (Apples of games after the moment judged are left out by the model.)
    FactMemory memory;
    std::size_t next = 0;
    long long lastStart = 0;
    int day = 0;
    bool known = false;
    for (long long end : weekEnds)
    {
        const long long at = std::min(end - 1, now);
        while (next < fact.history.size() && fact.games.started[next] <= at)
        {
            const long long start = fact.games.started[next];
            if (!known || start != lastStart)
            {
                lastStart = start;
                day = CalendarDay(start);
                known = true;
            }
            memory.Add(fact.history[next], day, fact.games.games[next], fact.games.practice[next]);
            ++next;
        }
        states.push_back(memory.State(CalendarDay(at), scale));
    }
    return states;
}

CWeeklyProgress::CWeeklyProgress(const std::vector<ChildRecord>& children, long long now)
{
    // Every week somebody played in, from the days with play.
    std::vector<std::vector<long long>> childWeeks(children.size());
    for (std::size_t c = 0; c < children.size(); ++c)
    {
        for (const DayRecord& day : children[c].days)
        {
            std::tm noon{};
            noon.tm_year = day.year - 1900;
            noon.tm_mon = day.month - 1;
            noon.tm_mday = day.day;
            noon.tm_hour = 12;
            noon.tm_isdst = -1;
            const long long end = WeekEnd(static_cast<long long>(std::mktime(&noon)));
            if (childWeeks[c].empty() || childWeeks[c].back() != end)
                childWeeks[c].push_back(end);
        }
        weeks.insert(weeks.end(), childWeeks[c].begin(), childWeeks[c].end());
    }
    std::sort(weeks.begin(), weeks.end());
    weeks.erase(std::unique(weeks.begin(), weeks.end()), weeks.end());

    played.assign(children.size(), std::vector<bool>(weeks.size(), false));
    for (auto& perOperation : mastered)
        perOperation.assign(children.size(), std::vector<int>(weeks.size(), -1));
    for (std::size_t c = 0; c < children.size(); ++c)
    {
        if (childWeeks[c].empty())
            continue;
        for (long long week : childWeeks[c])
            played[c][static_cast<std::size_t>(std::lower_bound(weeks.begin(), weeks.end(), week) - weeks.begin())] =
                true;
        // From the child's first week on.
        const std::size_t first =
            static_cast<std::size_t>(std::lower_bound(weeks.begin(), weeks.end(), childWeeks[c].front()) -
                                     weeks.begin());
        const std::vector<long long> ends(weeks.begin() + static_cast<std::ptrdiff_t>(first), weeks.end());
        for (int operation : {MULTIPLY, DIVIDE})
            std::fill(mastered[operation][c].begin() + static_cast<std::ptrdiff_t>(first), mastered[operation][c].end(),
                      0);
        for (const auto& entry : children[c].facts)
        {
            const FactRecord& fact = entry.second;
            if (!fact.InTables())
                continue;
            const std::vector<FactState> states = StatesAtWeekEnds(fact, ends, now, children[c].recallScale);
            const int operation = fact.op == ':' ? DIVIDE : MULTIPLY;
            for (std::size_t w = 0; w < states.size(); ++w)
                if (states[w] == FACT_MASTERED)
                    ++mastered[operation][c][first + w];
        }
    }
}

bool CWeeklyProgress::Played(std::size_t child, std::size_t week) const
{
    return child < played.size() && week < weeks.size() && played[child][week];
}

int CWeeklyProgress::Mastered(std::size_t child, std::size_t week, Operation operation) const
{
    if (child >= played.size() || week >= weeks.size())
        return -1;
    return mastered[operation][child][week];
}

// The value at share q (0 to 1) of sorted values, between neighbours.
static double Quantile(const std::vector<int>& sorted, double q)
{
    const double at = q * static_cast<double>(sorted.size() - 1);
    const std::size_t below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (at - static_cast<double>(below));
}

CWeeklyProgress::Spread CWeeklyProgress::ClassSpread(std::size_t week, Operation operation) const
{
    Spread spread;
    if (week >= weeks.size())
        return spread;
    std::vector<int> counts;
    for (const std::vector<int>& child : mastered[operation])
        if (child[week] >= 0)
            counts.push_back(child[week]);
    if (counts.empty())
        return spread;
    std::sort(counts.begin(), counts.end());
    spread.children = static_cast<int>(counts.size());
    spread.minimum = counts.front();
    spread.lower = Quantile(counts, 0.25);
    spread.median = Quantile(counts, 0.5);
    spread.upper = Quantile(counts, 0.75);
    spread.maximum = counts.back();
    return spread;
}
