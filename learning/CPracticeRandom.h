// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The random source of the practice mode: a small generator of its own
// (SplitMix64), so that a seed gives the same draws on every machine and
// the normal game's rand() sequence is never touched by it.
class CPracticeRandom
{
public:
    explicit CPracticeRandom(std::uint64_t seed = 1) : state(seed) {}

    void Seed(std::uint64_t seed) { state = seed; }
    std::uint64_t Next();
    // A number from 0 to bound - 1; 0 when bound is 0.
    std::uint64_t Below(std::uint64_t bound);

private:
    std::uint64_t state;
};
