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
