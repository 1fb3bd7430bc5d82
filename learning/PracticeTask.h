// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A task the practice mode puts on a new apple, as the apple shows it:
// 7 x 8 is lhs 7, op 'x', rhs 8, result 56; 56 : 7 is lhs 56, op ':', rhs 7,
// result 8. repeat marks a fact missed in this game that comes back.
struct PracticeTask
{
    int lhs = 1;
    char op = 'x';
    int rhs = 1;
    int result = 1;
    bool repeat = false;
};
