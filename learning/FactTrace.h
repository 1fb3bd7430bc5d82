// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "learning/FactState.h"

// What the rules of learning need to remember of one fact: the latest
// RECENT_OUTCOMES apples that carried it, each as two bits (missed, answered
// quickly). The game keeps one for every fact it can show, so that its
// practice mode can judge a fact in a few instructions and without a heap,
// and the report folds each child's whole history into one, so both judge
// by the same code.
struct FactTrace
{
    // Apples kept, at most RECENT_OUTCOMES.
    std::uint8_t count = 0;
    // Bit i stands for the i-th latest apple (bit 0 the latest).
    std::uint16_t missed = 0;
    std::uint16_t quick = 0;

    // One more apple: its outcome kind and, when answered, its seconds (a
    // negative time is an answer whose seconds were not stored: not quick).
    void Add(int kind, float seconds);
    // The state by the rules of ComputeFactState.
    FactState State() const;
};
