// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/DeadlineClock.h"

#include <atomic>

// Read by whichever thread works on the score file.
static std::atomic<DeadlineClockSource> deadlineClockSource{nullptr};

DeadlineTime DeadlineClockNow()
{
    const DeadlineClockSource source = deadlineClockSource.load();
    return source != nullptr ? source() : std::chrono::steady_clock::now();
}

void SetDeadlineClockSource(DeadlineClockSource source)
{
    deadlineClockSource.store(source);
}
