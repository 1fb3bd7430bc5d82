// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "report/ChildRecord.h"

// Worksheets on paper for the facts each child still needs: one A4 sheet
// per child with 20 tasks of the tables 1 to 10 in a large font and a box
// for each answer, the child's name, the date, a heading and a line for
// the time taken; then the answer key for the teacher on a page of its own
// (or the answers beside each task). The page is self-contained HTML like
// the Lernstand, printed from the browser.
class CWorksheets
{
public:
    // A task as the apples show it: 7 x 8 is op 'x', lhs 7, rhs 8, result
    // 56; 56 : 7 is op ':', lhs 56, rhs 7, result 8.
    struct Task
    {
        char op = 'x';
        int lhs = 0;
        int rhs = 0;
        int result = 0;
    };

    struct Sheet
    {
        std::string name; // empty: a sheet with a line to write the name on
        std::vector<Task> tasks;
    };

    static constexpr int TASKS = 20;
    // Sure facts kept on a sheet when there are any: a child should also
    // meet tasks it can do.
    static constexpr int SURE_TASKS = 3;

    // The tasks of child's sheet, never one twice: the facts to practise
    // first (the weakest first), then facts being learnt, a few sure ones
    // (those not met for longest), then facts not met yet from the easy
    // tables on (1, 2, 5, 10, then 3, 9, 4, then 6, 7, 8), and more sure
    // ones only when the child has met every fact. Multiplication and division share the sheet as
    // the child's apples of the tables did. A child without a record of the
    // tables (nullptr) gets multiplication from the tables of 2, 5 and 10.
    // The order on the sheet is mixed, the same for the same name.
    static std::vector<Task> ChooseTasks(const ChildRecord* child, const std::string& name);

    // The page of sheets, dated date (local day), with the key after the
    // sheets, or, with answersBeside, each answer in its box.
    static std::string Build(const std::vector<Sheet>& sheets, std::time_t date, bool answersBeside);
};
