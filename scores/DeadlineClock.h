// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

// The clock that the score file's deadlines are measured with: how long a
// statement may run (CStatementDeadline) and how long a write waits for
// another copy of the game. It is the steady clock in the game; tests
// install a clock of their own, so that a deadline is tested at its very
// edge, in milliseconds, however fast or loaded the machine is.
using DeadlineTime = std::chrono::steady_clock::time_point;
using DeadlineClockSource = DeadlineTime (*)();

DeadlineTime DeadlineClockNow();

// nullptr restores the steady clock.
void SetDeadlineClockSource(DeadlineClockSource source);
