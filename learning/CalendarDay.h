// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules of learning count calendar days, the days a child lives by: two
// games on one afternoon are one day, a game in the evening and one the next
// morning are two. A day is numbered by the local date of a moment, as days
// since 1 January 1970, so that the difference of two numbers is the number
// of nights between them.
int CalendarDay(long long unixSeconds);
