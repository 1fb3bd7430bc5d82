// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/CClassOverview.h"

#include <algorithm>

// Counts the children's records once into two stores: 200 grid cells that list who has to practise
// a fact, and 20 counters of mastered facts per child. The constructor fills both and the query
// methods only read them; the pointers from Hardest lead into cells and are valid only while the
// object lives. CellIndex puts multiplication first: 7 x 8 is cell 67, 56 : 7 is cell 167.
static std::size_t CellIndex(bool divide, int a, int b)
{
    return static_cast<std::size_t>((divide ? 100 : 0) + (a - 1) * 10 + (b - 1));
}

CClassOverview::CClassOverview(const std::vector<ChildRecord>& children)
    : childCount(children.size()), cells(200), mastered(children.size() * 2 * TABLES, 0)
{
    for (int divide = 0; divide <= 1; ++divide)
        for (int a = 1; a <= 10; ++a)
            for (int b = 1; b <= 10; ++b)
            {
                Fact& cell = cells[CellIndex(divide != 0, a, b)];
                cell.op = divide != 0 ? ':' : 'x';
                // A division is built backwards from its quotient: a = 7 and b = 8 give 56 : 7, so
                // it leaves no remainder.
                cell.lhs = divide != 0 ? a * b : a;
                cell.rhs = divide != 0 ? a : b;
            }
    for (std::size_t c = 0; c < children.size(); ++c)
    {
        for (const auto& entry : children[c].facts)
        {
            const FactRecord& fact = entry.second;
            // The indexes below are computed without a range check of their own, so this test has
            // to come first.
            if (!fact.InTables())
                continue;
            const bool divide = fact.op == ':';
            // Row and column of the fact's cell.
            const int a = divide ? fact.rhs : fact.lhs;
            const int b = divide ? fact.result : fact.rhs;
            if (NeedsPractice(fact.state))
            {
                Fact& cell = cells[CellIndex(divide, a, b)];
                cell.children.push_back(c);
                cell.recentMissed += fact.recentMissed;
            }
            if (fact.state == FACT_MASTERED)
            {
                int* tables = &mastered[c * 2 * TABLES + (divide ? TABLES : 0)];
                // 7 x 8 counts for tables 7 and 8, but 7 x 7 for table 7 alone.
                ++tables[a - 1];
                // A product belongs to the tables of both its factors, once.
                if (!divide && b != a)
                    ++tables[b - 1];
            }
        }
    }
}

const CClassOverview::Fact& CClassOverview::Cell(bool divide, int a, int b) const
{
    return cells[CellIndex(divide, a, b)];
}

std::vector<const CClassOverview::Fact*> CClassOverview::Hardest(std::size_t count) const
{
    std::vector<const Fact*> hardest;
    for (const Fact& cell : cells)
        if (!cell.children.empty())
            hardest.push_back(&cell);
    // No two cells share sign and both numbers, so the last comparison settles every tie and the
    // same records give the same order.
    std::sort(hardest.begin(), hardest.end(), [](const Fact* a, const Fact* b) {
        if (a->children.size() != b->children.size())
            return a->children.size() > b->children.size();
        if (a->recentMissed != b->recentMissed)
            return a->recentMissed > b->recentMissed;
        // 'x' before ':' in this order, then the smaller numbers.
        const int opA = a->op == 'x' ? 0 : 1;
        const int opB = b->op == 'x' ? 0 : 1;
        return std::tie(opA, a->lhs, a->rhs) < std::tie(opB, b->lhs, b->rhs);
    });
    if (hardest.size() > count)
        hardest.resize(count);
    return hardest;
}

int CClassOverview::MasteredInTable(std::size_t child, bool divide, int table) const
{
    if (child >= childCount || table < 1 || table > TABLES)
        return 0;
    return mastered[child * 2 * TABLES + (divide ? TABLES : 0) + static_cast<std::size_t>(table - 1)];
}

int CClassOverview::FactsInTable(bool divide)
{
    // Table 7 has 7 x 1 to 7 x 10 and 1 x 7 to 10 x 7, with 7 x 7 in both: 10 + 10 - 1 = 19.
    // Divisor 7 has one fact per quotient, so 10.
    return divide ? 10 : 19;
}
