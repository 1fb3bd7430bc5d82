// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/server/CServiceExchange.h"

#include <algorithm>

// Passes work and results between the socket's threads and the rounds under one mutex. The
// condition variable work wakes the rounds for a new game or a request; answers wakes the threads
// in AskHistory. A request goes from AskHistory into asked, is seen through Requests, and comes
// back through Answer into ready, where the last waiting thread clears it away. stopped is never
// reset, so after Stop neither side waits again.
void CServiceExchange::GameArrived()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        arrived = true;
    }
    work.notify_all();
}

bool CServiceExchange::Best(std::vector<std::pair<std::string, int>>& rows)
{
    std::lock_guard<std::mutex> lock(mutex);
    rows = best;
    return bestKnown;
}

bool CServiceExchange::AskHistory(const std::string& identity, std::chrono::steady_clock::time_point deadline,
                                  std::vector<RecordedOutcome>& rows)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (stopped)
        return false;
    // One request per identity at a time; those asking together share it.
    if (waiting[identity]++ == 0 && std::find(asked.begin(), asked.end(), identity) == asked.end())
        asked.push_back(identity);
    work.notify_all();
    const bool came = answers.wait_until(lock, deadline, [&] { return stopped || ready.count(identity) > 0; });
    bool ok = false;
    if (came && ready.count(identity) > 0)
    {
        Answered& answer = ready[identity];
        ok = answer.ok;
        rows = answer.rows;
    }
    // Two threads asking for one identity count 2 and queue it once. The first to leave makes it 1
    // and the answer stays; the second removes it. A timeout counts down too, so a request nobody
    // waits for is withdrawn.
    if (--waiting[identity] <= 0)
    {
        waiting.erase(identity);
        ready.erase(identity);
        asked.erase(std::remove(asked.begin(), asked.end(), identity), asked.end());
    }
    return ok;
}

bool CServiceExchange::Wait(int ms)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Clears nothing: until TakeArrived and Answer have been called, the next Wait returns at
    // once.
    return work.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopped || arrived || !asked.empty(); }) &&
           !stopped;
}

bool CServiceExchange::TakeArrived()
{
    std::lock_guard<std::mutex> lock(mutex);
    const bool was = arrived;
    arrived = false;
    return was;
}

void CServiceExchange::SetBest(bool known, const std::vector<std::pair<std::string, int>>& rows)
{
    std::lock_guard<std::mutex> lock(mutex);
    bestKnown = known;
    best = known ? rows : std::vector<std::pair<std::string, int>>();
}

std::vector<std::string> CServiceExchange::Requests(std::size_t limit)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> out;
    for (const std::string& identity : asked)
        if (out.size() < limit && ready.count(identity) == 0)
            out.push_back(identity);
    return out;
}

void CServiceExchange::Answer(const std::string& identity, bool ok, std::vector<RecordedOutcome> rows)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        asked.erase(std::remove(asked.begin(), asked.end(), identity), asked.end());
        // If all have given up, the answer is dropped. Stored, it would stay in ready and be given
        // to a later asker as a fresh one.
        if (waiting.count(identity) == 0)
            return;
        Answered& answer = ready[identity];
        answer.ok = ok;
        answer.rows = std::move(rows);
    }
    answers.notify_all();
}

void CServiceExchange::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
    }
    work.notify_all();
    answers.notify_all();
}
