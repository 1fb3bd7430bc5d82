// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/CPracticeMode.h"

#include <algorithm>

#include "classroom/CClassRecord.h"
#include "game/CApple.h"
#include "game/TextPlate.h"
#include "learning/CFactBook.h"
#include "learning/CalendarDay.h"
#include "learning/ChoosePracticeTask.h"
#include "media/CMyFont.h"
#include "scores/CDBConnection.h"
#include "scores/SanitizeName.h"
#include "shell/CFramework.h"
#include "shell/CalendarTime.h"
#include "shell/ShowError.h"

CPracticeMode::CPracticeMode() : book(new CFactBook()), classHistoryPending(false), mark(nullptr)
{
}

CPracticeMode::~CPracticeMode()
{
    Unload();
    delete book;
    book = nullptr;
}

// White text on a small dark plate, like the score frame, so that it reads
// on the bright sky it stands on.
void CPracticeMode::Load()
{
    CMyFont* fonts = CMyFont::GetInstance();
    if (!fonts->loaded || mark != nullptr)
        return;
    mark = RenderTextPlate(fonts->smallFont, "Übungsmodus", MARK_PAD, MARK_PAD / 2, SDL_Color{45, 32, 88, 255});
}

void CPracticeMode::Unload()
{
    solvedTasks.Clear();
    if (mark != nullptr)
    {
        SDL_FreeSurface(mark);
        mark = nullptr;
    }
}

// The median of the child's own answer times over its latest answers (0
// when it has none): how long it takes for one answer.
static double ChildSeconds(const std::vector<RecordedOutcome>& history)
{
    constexpr std::size_t LATEST = 20;
    float times[LATEST];
    std::size_t count = 0;
    for (auto it = history.rbegin(); it != history.rend() && count < LATEST; ++it)
        if (it->task.kind == OUTCOME_ANSWERED && it->task.ownSeconds >= 0.0f)
            times[count++] = it->task.ownSeconds;
    if (count == 0)
        return 0.0;
    std::sort(times, times + count);
    return count % 2 == 1 ? times[count / 2] : 0.5 * (times[count / 2 - 1] + times[count / 2]);
}

void CPracticeMode::Begin(const std::string& name, long long started, double startInterval,
                          CClassRecord* classRecord)
{
    // A name that cannot be read now (another program holds the file) or
    // has no history starts from nothing; ReadHistory has said why.
    CDBConnection::GetInstance()->ReadHistory(name, history);
    book->Clear();
    // The states are judged on the day this game started, and its apples
    // count for that day, as they will when the record is read back. Games
    // dated after it (a clock that was wrong) are left out.
    book->SetToday(CalendarDay(started));
    book->AddHistory(history, started);
    round.Begin();
    pace.Begin(startInterval, ChildSeconds(history));
    solvedTasks.Clear();
    random.Seed(CalendarSeconds());
    // In a class, the child's whole record is on the server; the class
    // service brings it within a few seconds, and then it takes the place
    // of this machine's part.
    classHistoryPending = false;
    if (classRecord != nullptr)
    {
        classRecord->RequestHistory(SanitizeName(name));
        classHistoryPending = true;
    }
}

void CPracticeMode::TakeClassHistory(CClassRecord* classRecord, bool playing, const std::vector<TaskOutcome>& thisGame)
{
    if (!classHistoryPending || classRecord == nullptr)
        return;
    const CClassRecord::HistoryState state = classRecord->History();
    if (state == CClassRecord::HISTORY_PENDING)
        return;
    classHistoryPending = false;
    // Without an answer the game goes on with this machine's history.
    if (state != CClassRecord::HISTORY_READY || !playing)
        return;
    // The class's history (this machine's unsent games among it), its fact
    // book built on the class record's worker; then the apples of this game
    // so far. The book was built on the worker, which knows no game day:
    // this game's day stays the day its states are judged on.
    const int today = book->Today();
    if (!classRecord->TakeHistoryBook(book))
        return;
    book->SetToday(today);
    for (const TaskOutcome& outcome : thisGame)
        book->Add(outcome, today);
}

bool CPracticeMode::ChooseTask(int range, bool multiply, PracticeTask& task)
{
    if (!ChoosePracticeTask(*book, round, range, multiply, random, task))
        return false;
    round.Drawn(task);
    return true;
}

void CPracticeMode::Left(const CApple& apple, const TaskOutcome& outcome, double playTime)
{
    book->Add(outcome, book->Today());
    round.Left(outcome);
    pace.Left(outcome.kind == OUTCOME_ANSWERED, round);
    // A missed task shows with its answer, so the child learns it.
    if (outcome.kind != OUTCOME_ANSWERED)
        solvedTasks.Show(apple, playTime);
}

void CPracticeMode::Pass(double seconds, double playTime)
{
    pace.Pass(seconds, playTime, round);
}

void CPracticeMode::Expire(double playTime)
{
    solvedTasks.Expire(playTime);
}

void CPracticeMode::DrawSolvedTasks() const
{
    solvedTasks.Draw();
}

void CPracticeMode::ClearSolvedTasks()
{
    solvedTasks.Clear();
}

void CPracticeMode::DrawMark() const
{
    if (mark == nullptr)
        return;
    SDL_Rect at{MARK_X, MARK_Y, 0, 0};
    if (SDL_UpperBlit(mark, nullptr, CFramework::GetInstance()->screen, &at) != 0)
        LogError(SDL_GetError(), "Text in den Bildschirm blitten schlug fehl!");
}
