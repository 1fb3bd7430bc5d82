// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "report/ChildRecord.h"
#include "scores/RecordedOutcome.h"

// The report's tests in this process: rows of a made-up record, the parts of
// a page they look at, a local time zone of the test's own and the report's
// language, both put back afterwards.
namespace test
{

// 15 December 2026, 10:00 UTC, a Tuesday.
constexpr long long DAY0 = 1797328800;

// One apple of child name, in a game that started at started (its game id
// the same number); a negative seconds stores none.
RecordedOutcome Row(const std::string& name, long long started, int lhs, char op, int rhs, int kind,
                    float seconds = -1.0f, int range = 10);
// The part of the page of one child (its section), or "" when missing.
std::string Section(const std::string& html, const std::string& name);
// How often what occurs in text.
std::size_t Count(const std::string& text, const std::string& what);

} // namespace test

class ReportFixture : public ::testing::Test
{
protected:
    // Local days are those of a zone one hour east of UTC, unless a test
    // chooses another with Zone.
    void SetUp() override;
    void TearDown() override;
    void Zone(const char* zone);
    // Speaks language from now on, with the catalogues of this build.
    void Language(const char* code);

    // The page of rows made at now (DAY0 unless given).
    std::string Page(const std::vector<RecordedOutcome>& rows, long long now = test::DAY0) const;

    bool hadZone = false;
    std::string oldZone;
};
