// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

// The low 32 bits of the calendar time in seconds, which the game adds into
// every reseeding of the standard random generator. They come from the
// system clock in the game; tests install their own source to steer the
// tasks, the points and the witch's blinking second by second.
Uint32 CalendarSeconds();

using CalendarSource = Uint32 (*)();

// nullptr restores the system clock.
void SetCalendarSource(CalendarSource source);

// The calendar time in whole seconds since 1970 (UTC), for what is kept and
// deleted by date (ombrelux-verwalten's retention and its access copy).
// The system clock, unless a test installed a source of its own.
long long CalendarNow();

using CalendarNowSource = long long (*)();

// nullptr restores the system clock.
void SetCalendarNowSource(CalendarNowSource source);
