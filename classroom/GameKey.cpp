// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/GameKey.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "classroom/Sha256.h"
#include "scores/CClassOutbox.h"

// Makes the fixed text of a game or a score row and hashes it with Sha256Hex into its key. Any
// change to these texts, even a blank, changes the keys and parts them from those the server
// makes. LinkScoreGame has to run before ScoreKey, because a row without a game key is keyed by
// its row number instead.
int KeyMilliseconds(float seconds)
{
    if (!std::isfinite(seconds) || seconds < 0.0f || seconds >= 86400.0f)
        return -1;
    // Written as the first class server took them, so that its games keep
    // their keys.
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(seconds));
    const char* dot = text;
    // 2.3456 is printed as "2.346", read as 2 and 346 and gives 2346; 346 counts as thousandths
    // because there are three decimals in every case.
    while (*dot != '\0' && *dot != '.')
        ++dot;
    const long whole = std::strtol(text, nullptr, 10);
    const long thousandths = *dot == '.' ? std::strtol(dot + 1, nullptr, 10) : 0;
    return static_cast<int>(whole * 1000 + thousandths);
}

static std::string Milliseconds(int ms)
{
    return ms < 0 ? "-" : std::to_string(ms);
}

std::string GameKeyText(const GameRecord& game)
{
    std::string text = "g1\n" + game.name + "|" + std::to_string(game.started) + "|" + std::to_string(game.ended) +
                       "|" + std::to_string(game.score) + "|" + std::to_string(game.wrongAnswers) + "|" +
                       game.ending + "|" + (game.practice ? "1" : "0");
    for (const TaskOutcome& task : game.outcomes)
    {
        // The time on the way counts only for an answered apple, the own time for every kind;
        // CClassServer::SendGame sends them by the same rule.
        text += "\n" + std::to_string(task.lhs) + " " + (task.op == ':' ? ":" : "x") + " " +
                std::to_string(task.rhs) + " " + std::to_string(task.result) + " " + std::to_string(task.range) +
                " " + OutcomeName(task.kind) + " " +
                Milliseconds(task.kind == OUTCOME_ANSWERED ? KeyMilliseconds(task.seconds) : -1) + " " +
                Milliseconds(KeyMilliseconds(task.ownSeconds)) + " " + (task.sharedAnswer ? "1" : "0");
    }
    return text;
}

std::string ScoreKeyText(const OutboxScore& score)
{
    // The "g" keeps a game key apart from a row number in the same place.
    return "s1\n" + score.name + "|" + std::to_string(score.score) + "|" +
           (score.gameKey.empty() ? std::to_string(score.localScore) : "g" + score.gameKey);
}

std::string GameKey(const GameRecord& game)
{
    return Sha256Hex(GameKeyText(game));
}

std::string ScoreKey(const OutboxScore& score)
{
    return Sha256Hex(ScoreKeyText(score));
}

bool LinkScoreGame(CClassOutbox& outbox, OutboxScore& score)
{
    OutboxGame game;
    bool found = false;
    if (!outbox.ReadScoreGame(score, game, found))
        return false;
    // A game not found clears an old key; a failed read above leaves it as it was.
    score.gameKey = found ? GameKey(game.record) : "";
    return true;
}
