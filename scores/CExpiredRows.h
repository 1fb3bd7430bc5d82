// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "scores/CChildRows.h"

class CAdminFile;

// What the retention period lets go out of scores.db once it has passed:
// every game that ended before the cutoff (Unix seconds) with its outcomes,
// the score rows dated before it (by the game they came with, see
// ScoreGameLink.h: the scores table keeps its designed shape and no time of
// its own), and the class service's copies of games that started before it
// (classHistory). Deleted in one transaction, for every child alike.
class CExpiredRows
{
public:
    explicit CExpiredRows(CAdminFile& file);

    // Deletes them; removed counts them (classRows: the service's copies).
    bool Delete(long long cutoff, CChildRows::Counts& removed);

    std::string error;

private:
    CAdminFile& file;
};
