// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstring>
#include <initializer_list>

// How an apple left the game. Apples still falling when a game ends are not
// outcomes at all.
enum
{
    OUTCOME_ANSWERED = 0, // struck by a correct answer
    OUTCOME_HORSE = 1,    // reached a horse
    OUTCOME_FELL = 2      // fell out at the bottom, between the horses
};

// One apple that left the game, as the learning record keeps it: the task as
// it stood on the apple ("7 x 8" is lhs 7, op 'x', rhs 8, result 56; "56 : 7"
// is lhs 56, op ':', rhs 7, result 8), the number range in force (10, 20 or
// 99), how it left, and for an answered apple the seconds of play it was on
// its way (time under the help overlay does not count) and the child's own
// answer time.
struct TaskOutcome
{
    int lhs = 0;
    char op = 'x';
    int rhs = 0;
    int result = 0;
    int range = 10;
    int kind = OUTCOME_ANSWERED;
    float seconds = 0.0f;
    // For an answered apple: the seconds of play from the moment the child
    // could first read its whole task, or from the child's previous Space if
    // that came later, to the Space that struck it. Negative: not recorded
    // (games from before the game measured it, and missed apples).
    float ownSeconds = -1.0f;
    // The answer struck apples of two or more different facts at once: it
    // tells nothing about any one of them.
    bool sharedAnswer = false;
    // The points a struck apple earned (100 to 500); 0 for a missed one and
    // in the score file, which keeps only the game's sum.
    int points = 0;
    // The child had sent one or more answers that struck nothing while this
    // apple's task could be read: a hit among guesses is never quick.
    bool afterWrongAnswer = false;
};

// How the learning record's outcomes table spells a kind, and back (-1 for
// a spelling it does not know).
inline const char* OutcomeName(int kind)
{
    switch (kind)
    {
    case OUTCOME_ANSWERED:
        return "answered";
    case OUTCOME_HORSE:
        return "horse";
    default:
        return "fell";
    }
}

inline int OutcomeKind(const char* name)
{
    for (int kind : {OUTCOME_ANSWERED, OUTCOME_HORSE, OUTCOME_FELL})
        if (name != nullptr && std::strcmp(name, OutcomeName(kind)) == 0)
            return kind;
    return -1;
}
