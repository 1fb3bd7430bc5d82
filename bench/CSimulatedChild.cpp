// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/CSimulatedChild.h"

#include <SDL.h>

#include <algorithm>

#include "game/CGame.h"
#include "game/CPracticeMode.h"

namespace
{

// Where an apple reaches the horses, and how many of the child's attempts
// at the confusing model's facts go to a neighbouring product.
constexpr float HORSE_LINE = 386.0f;
constexpr double CONFUSE_WORKING_OUT = 0.15;

void PushKey(SDL_Scancode key)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = key;
    SDL_PushEvent(&event);
}

SDL_Scancode DigitKey(char digit)
{
    return digit == '0' ? SDL_SCANCODE_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (digit - '1'));
}

} // namespace

const char* CSimulatedChild::Name(Reader reader)
{
    return reader == READER_OLDEST ? "oldest" : "newest";
}

CSimulatedChild::CSimulatedChild(CGame& playing, CLearnerModel& model, Reader order, const Timing& times)
    : game(playing), memory(model), reader(order), timing(times)
{
}

void CSimulatedChild::NewGame()
{
    phase = PHASE_IDLE;
    targetSpawn = -1.0;
    attempted.clear();
    lastSpawnSeen = -1.0;
    keys.clear();
    nextKey = 0;
}

bool CSimulatedChild::TargetPresent() const
{
    for (const CApple& apple : game.apples)
        if (apple.spawnedAt == targetSpawn)
            return true;
    return false;
}

bool CSimulatedChild::Attempted(double spawnedAt) const
{
    return std::find(attempted.begin(), attempted.end(), spawnedAt) != attempted.end();
}

void CSimulatedChild::ChooseTarget()
{
    // The least a known answer takes: reading, recalling, two keys and Space.
    const double least = timing.read + timing.retrieve + 3.0 * timing.key;
    const CApple* best = nullptr;
    for (const CApple& apple : game.apples)
    {
        if (apple.readableAt > game.playTime || Attempted(apple.spawnedAt) || apple.op != 'x')
            continue;
        if ((HORSE_LINE - apple.y) / CApple::FALL_SPEED < least)
            continue; // too late to answer before the horse
        const bool better = best == nullptr || (reader == READER_OLDEST ? apple.spawnedAt < best->spawnedAt
                                                                        : apple.spawnedAt > best->spawnedAt);
        if (better)
            best = &apple;
    }
    if (best == nullptr)
        return;
    targetSpawn = best->spawnedAt;
    a = best->lhs;
    b = best->rhs;
    phase = PHASE_READING;
    until = game.playTime + timing.read;
}

double CSimulatedChild::ComputeSeconds() const
{
    return timing.computeBase + timing.computeStep * std::min(a, b);
}

void CSimulatedChild::StartTyping(int number)
{
    keys = std::to_string(number);
    keys += ' ';
    nextKey = 0;
    phase = PHASE_TYPING;
    until = game.playTime + timing.key;
}

void CSimulatedChild::Decide(double now)
{
    if (memory.Kind() == CLearnerModel::MODEL_GUESSER)
    {
        // Any number up to 100, typed straight away.
        answer = ANSWER_GUESSED;
        guess = 1 + static_cast<int>(memory.Uniform() * 100.0);
        phase = PHASE_THINKING;
        until = game.playTime + timing.retrieve;
        return;
    }
    const bool confuses = memory.Kind() == CLearnerModel::MODEL_CONFUSES;
    const double recall = memory.Recall(a, b, now, apples);
    phase = PHASE_THINKING;
    if (memory.Uniform() < recall)
    {
        // A weak memory of this child as often brings up a neighbour.
        const bool neighbour = confuses && memory.Uniform() < 0.3 * (1.0 - recall) + 0.03;
        answer = neighbour ? ANSWER_CONFUSED : ANSWER_RECALLED;
        until = game.playTime + timing.retrieve;
        return;
    }
    answer = confuses && memory.Uniform() < CONFUSE_WORKING_OUT ? ANSWER_CONFUSED : ANSWER_WORKED_OUT;
    until = game.playTime + ComputeSeconds();
}

void CSimulatedChild::Think(double now)
{
    if (game.state != STATE_PLAYING)
        return;
    if (game.playTime < lastPlayTime)
        NewGame();
    lastPlayTime = game.playTime;

    // The apples that came since the last frame.
    for (const CApple& apple : game.apples)
        if (apple.spawnedAt > lastSpawnSeen)
        {
            lastSpawnSeen = apple.spawnedAt;
            ++apples;
        }
    // A solved task on the screen: the child reads it.
    const int solved = game.practice != nullptr ? game.practice->solvedTasks.Count() : 0;
    for (int i = 0; i < solved; ++i)
    {
        const CSolvedTasks::Shown& shown = game.practice->solvedTasks.At(i);
        if (shown.serial <= lastSolved)
            continue;
        lastSolved = shown.serial;
        if (shown.op == 'x' && shown.lhs >= 1 && shown.lhs <= 10 && shown.rhs >= 1 && shown.rhs <= 10)
            memory.Shown(shown.lhs, shown.rhs, now, apples);
        if (phase == PHASE_READING || phase == PHASE_THINKING)
            until += timing.read;
    }

    const double t = game.playTime;
    switch (phase)
    {
    case PHASE_IDLE:
        ChooseTarget();
        break;
    case PHASE_READING:
        if (!TargetPresent())
            phase = PHASE_IDLE;
        else if (t >= until)
            Decide(now);
        break;
    case PHASE_THINKING:
        if (!TargetPresent())
            phase = PHASE_IDLE;
        else if (t >= until)
            StartTyping(answer == ANSWER_CONFUSED ? memory.Neighbour(a, b) : (answer == ANSWER_GUESSED ? guess : a * b));
        break;
    case PHASE_TYPING:
        // Begun is begun: the keys go in even when the apple has gone.
        if (t < until)
            break;
        PushKey(keys[nextKey] == ' ' ? SDL_SCANCODE_SPACE : DigitKey(keys[nextKey]));
        ++nextKey;
        until = t + timing.key;
        if (nextKey == keys.size())
        {
            // A guesser keeps guessing at the same apples.
            if (answer != ANSWER_GUESSED)
                attempted.push_back(targetSpawn);
            phase = PHASE_CHECKING;
        }
        break;
    case PHASE_CHECKING:
        // The game took Space in the frame that just ran.
        switch (answer)
        {
        case ANSWER_RECALLED:
            memory.Retrieved(a, b, now, apples);
            phase = PHASE_IDLE;
            break;
        case ANSWER_WORKED_OUT:
            memory.Studied(a, b, now, apples);
            phase = PHASE_IDLE;
            break;
        case ANSWER_GUESSED:
            phase = PHASE_IDLE;
            break;
        case ANSWER_CONFUSED:
            memory.Confused(a, b, now, apples);
            // The apple is still there: now the child works it out.
            if (TargetPresent())
            {
                answer = ANSWER_WORKED_OUT;
                phase = PHASE_THINKING;
                until = t + ComputeSeconds();
                attempted.pop_back();
            }
            else
            {
                phase = PHASE_IDLE;
            }
            break;
        }
        break;
    }
}
