// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CalendarTime.h"

#include <ctime>

Uint32 CalendarSeconds()
{
    return static_cast<Uint32>(static_cast<Uint64>(std::time(nullptr)) & 0xFFFFFFFFu);
}
