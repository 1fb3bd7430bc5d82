// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CalendarTime.h"

#include <ctime>

// Two clocks that read the system time until a function is installed in their place; each has its
// own source, so a test that steers both has to install and reset both.
static CalendarSource calendarSource = nullptr;

Uint32 CalendarSeconds()
{
    if (calendarSource != nullptr)
        return calendarSource();
    return static_cast<Uint32>(static_cast<Uint64>(std::time(nullptr)) & 0xFFFFFFFFu);
}

void SetCalendarSource(CalendarSource source)
{
    calendarSource = source;
}

static CalendarNowSource calendarNowSource = nullptr;

long long CalendarNow()
{
    if (calendarNowSource != nullptr)
        return calendarNowSource();
    return static_cast<long long>(std::time(nullptr));
}

void SetCalendarNowSource(CalendarNowSource source)
{
    calendarNowSource = source;
}
