// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

// The low 32 bits of the calendar time in seconds, which the game adds into
// every reseeding of the standard random generator.
Uint32 CalendarSeconds();
