// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "report/ChildRecord.h"

// What a teacher asks of the whole class first: for every fact of the two
// grids, which children have it to practise; the facts most children
// need; and for every child how much of each table is sure. Counted once
// from the children's records, for the class part of the page.
class CClassOverview
{
public:
    // One fact of a grid and the children who have it to practise, in the
    // order of the children given.
    struct Fact
    {
        char op = 'x';
        int lhs = 0;
        int rhs = 0;
        std::vector<std::size_t> children;
        // Of those children, the apples missed among their latest ones
        // (the tie-break of the hardest facts).
        int recentMissed = 0;
    };

    // Tables 1 to 10 of multiplication (the facts with that number as a
    // factor, 19 each) and of division (the facts with that divisor, 10
    // each): the shares sure, per child.
    static constexpr int TABLES = 10;

    explicit CClassOverview(const std::vector<ChildRecord>& children);

    std::size_t Children() const { return childCount; }
    // The fact of a grid cell: a x b, or (a * b) : a when divide is set
    // (row a, column b, as the grids show them).
    const Fact& Cell(bool divide, int a, int b) const;
    // Up to count facts that most children have to practise, most first;
    // on a tie the one missed more lately, then multiplication before
    // division and the smaller numbers first. Facts nobody has to practise
    // never appear.
    std::vector<const Fact*> Hardest(std::size_t count) const;
    // Of child's facts of table (1 to 10) of multiplication or division,
    // how many are sure, and how many the table has.
    int MasteredInTable(std::size_t child, bool divide, int table) const;
    static int FactsInTable(bool divide);

private:
    std::size_t childCount = 0;
    std::vector<Fact> cells; // 2 x 10 x 10
    std::vector<int> mastered; // per child: 2 x 10 tables
};
