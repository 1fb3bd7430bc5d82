// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "scores/RecordedOutcome.h"

// Rows from the class server and this machine's games that have not gone
// yet, in one list, ordered as the learning record reader orders them (by
// name regardless of case, the exact name, game start, game). The local
// games get negative numbers (-1 - their row number), so that they never
// meet a server game's number.
void MergeOutcomes(std::vector<RecordedOutcome>& rows, std::vector<RecordedOutcome> local);
