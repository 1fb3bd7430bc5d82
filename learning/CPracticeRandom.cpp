// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/CPracticeRandom.h"

// Advances the state by a fixed step and mixes a copy into the output; Below reduces such draws to
// a range.
std::uint64_t CPracticeRandom::Next()
{
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint64_t CPracticeRandom::Below(std::uint64_t bound)
{
    if (bound == 0)
        return 0;
    // Rejection keeps every number equally likely.
    const std::uint64_t limit = ~0ULL - (~0ULL % bound);
    // For bound 10, the top six values are redrawn.
    std::uint64_t value = Next();
    while (value >= limit)
        value = Next();
    return value % bound;
}
