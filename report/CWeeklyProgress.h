// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <vector>

#include "report/ChildRecord.h"

// How many facts of the two grids each child had "sicher" at the end of
// each week, judged by the report's own rule on the record up to that
// week's end, and the class's median and spread of the same. A week runs
// from Monday 0:00 to the next Monday 0:00, local time; the weeks shown are
// those in which somebody played. The week still running is judged as it
// stands when the page is made, as the grids are, not on its coming Sunday.
class CWeeklyProgress
{
public:
    enum Operation
    {
        MULTIPLY = 0,
        DIVIDE = 1
    };

    // The middle of the class in one week, over the children who had
    // played by then: the least, the lower quartile, the median, the upper
    // quartile and the most facts sure (quartiles and median interpolated
    // linearly between the sorted counts).
    struct Spread
    {
        int children = 0;
        double minimum = 0.0;
        double lower = 0.0;
        double median = 0.0;
        double upper = 0.0;
        double maximum = 0.0;
    };

    // now: the moment the page is made (Unix seconds).
    CWeeklyProgress(const std::vector<ChildRecord>& children, long long now);

    // The weeks in which somebody played, oldest first, each as the moment
    // it ends (the next Monday 0:00, Unix seconds).
    const std::vector<long long>& Weeks() const { return weeks; }
    // Whether child (an index into the children given) played in week.
    bool Played(std::size_t child, std::size_t week) const;
    // Facts of the grid of operation sure at the end of week; -1 before
    // the child's first game.
    int Mastered(std::size_t child, std::size_t week, Operation operation) const;
    Spread ClassSpread(std::size_t week, Operation operation) const;

    // The state of fact as it stood at the end of each week of weekEnds
    // (ascending): the report's rule on every apple of a game started
    // before that moment, judged in the week's last second, or at now if
    // that comes first, for a child of the recall scale scale. The one
    // place the weekly states are judged.
    static std::vector<FactState> StatesAtWeekEnds(const FactRecord& fact, const std::vector<long long>& weekEnds,
                                                   long long now, const RecallScale& scale = RecallScale());

    // The end of the local week of when: the next Monday 0:00 after it.
    static long long WeekEnd(long long when);
    // The Monday that starts the week ending at weekEnd: day, month, year.
    static void WeekStart(long long weekEnd, int& year, int& month, int& day);

private:
    std::vector<long long> weeks;
    // Per child and week: played, and sure facts per operation (-1 before
    // the first game).
    std::vector<std::vector<bool>> played;
    std::vector<std::vector<int>> mastered[2];
};
