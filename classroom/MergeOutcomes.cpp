// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/MergeOutcomes.h"

#include <algorithm>
#include <cctype>
#include <string>

// Case-blind first, as SQLite's nocase orders ASCII names, then exact.
static std::string Folded(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

void MergeOutcomes(std::vector<RecordedOutcome>& rows, std::vector<RecordedOutcome> local)
{
    for (RecordedOutcome& row : local)
    {
        // Row 0 becomes -1 and row 4 becomes -5; without the extra 1, row 0 would stay 0, a number
        // ReadRows gives to a server game.
        row.game = -row.game - 1;
        rows.push_back(std::move(row));
    }
    // The rows of one game compare equal, so only a stable sort keeps its apples in the order they
    // came in.
    std::stable_sort(rows.begin(), rows.end(), [](const RecordedOutcome& a, const RecordedOutcome& b) {
        if (a.name != b.name)
        {
            const std::string foldedA = Folded(a.name);
            const std::string foldedB = Folded(b.name);
            if (foldedA != foldedB)
                return foldedA < foldedB;
            return a.name < b.name;
        }
        if (a.gameStarted != b.gameStarted)
            return a.gameStarted < b.gameStarted;
        return a.game < b.game;
    });
}
