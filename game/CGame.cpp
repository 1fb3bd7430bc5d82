// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/CGame.h"

#include <climits>
#include <cstdlib>

#include "game/CPracticeMode.h"
#include "game/CWitch.h"
#include "game/TextPlate.h"
#include "game/Utf8.h"
#include "media/CMyFont.h"
#include "media/CMySound.h"
#include "media/CSprite.h"
#include "platform/CPlatform.h"
#include "classroom/CClassRecord.h"
#include "classroom/ClassMessage.h"
#include "scores/CDBConnection.h"
#include "scores/SanitizeName.h"
#include "shell/CFramework.h"
#include "shell/CTimer.h"
#include "shell/CalendarTime.h"
#include "shell/ShowError.h"

// Runs the arithmetic game from loading to cleanup. Load must come before the first frame; each
// frame then takes at most one input event, updates the clock and runs the rules of the current
// state, with or without drawing. In play, apples leave the list when answered, caught by a horse
// or fallen out, and RecordOutcome notes each of these in the open record. BeginRecord opens that
// record, and FinishRecord closes it, stores it in the score database and hands it to the class
// record if there is one. Rendered texts and the highscore panel are kept between frames and
// rebuilt when their dirty flags ask for it.
static const SDL_Color WHITE{255, 255, 255, 255};

// practiceMode starts off and is read by Load, so it has to be set between construction and Load
// to get a practice object. The null pointers let Unload pass over whatever was not created.
CGame::CGame()
    : witch(nullptr), treeSprite(nullptr), gameOverSprite(nullptr), appleSprite(nullptr),
      popupSprite(nullptr), horseLeftSprite(nullptr), horseRightSprite(nullptr),
      livesSprite(nullptr), scoreLabelSprite(nullptr), startPageSprite(nullptr),
      helpSprite(nullptr), helpBackSprite(nullptr), spawnTimer(0.0), running(false),
      spawnInterval(START_SPAWN_INTERVAL), rampTimer(0.0), score(0), scoreText(nullptr),
      scoreDirty(false), highscorePanel(nullptr), highscoreDirty(false), state(STATE_START),
      nameText(nullptr), nameDirty(false), helpVisible(false), maxFactor(10), multiplyMode(true),
      highscoreRetryAt(0.0), playTime(0.0), lastSpaceAt(-1.0), lastWrongAt(-1.0), recording(false),
      practiceMode(false), practice(nullptr), classRecord(nullptr)
{
}

// A sheet: the frame geometry, and pure magenta transparent when keyed.
// The sprite is owned by the game and freed in Unload.
static CSprite* LoadSheet(const char* path, int frames, int width, int height, bool keyed)
{
    CSprite* sprite = new CSprite();
    sprite->LoadSheet(path, frames, width, height);
    if (keyed)
        sprite->SetColorKey();
    return sprite;
}

// A single full picture, drawn whole.
static CSprite* LoadPicture(const char* path)
{
    CSprite* sprite = new CSprite();
    sprite->Load(path);
    return sprite;
}

void CGame::Load()
{
    spawnInterval = START_SPAWN_INTERVAL;
    rampTimer = 0.0;
    score = 0;
    state = STATE_START;
    playerName.clear();
    answer.clear();
    nameDirty = false;
    helpVisible = false;
    scoreDirty = true;
    highscoreDirty = true;
    maxFactor = 10;
    multiplyMode = true;

    witch = new CWitch();
    witch->Init();

    OpenScoreDatabase();

    CMySound* sound = CMySound::GetInstance();
    sound->LoadSound("Sound/sound.wav", SOUND_MUSIC);
    sound->LoadSound("Sound/boing.wav", SOUND_BOING);
    sound->LoadSound("Sound/success.wav", SOUND_SUCCESS);
    sound->LoadSound("Sound/fail.wav", SOUND_FAIL);

    treeSprite = LoadPicture("ImgData/baum.bmp");
    gameOverSprite = LoadPicture("ImgData/gameover2.bmp");
    appleSprite = LoadSheet("ImgData/apple5.bmp", 20, 64, 64, true);
    popupSprite = LoadSheet("ImgData/bonus3.bmp", 6, 64, 64, true);
    horseLeftSprite = LoadSheet("ImgData/pferdleft.bmp", 4, 270, 211, true);
    // One horse is added per side. UpdateHorses ends the game when exactly two are out, so Load
    // must not run again on the same object and add more.
    horses.emplace_back();
    horses.back().Init(SIDE_LEFT, horseLeftSprite);
    horseRightSprite = LoadSheet("ImgData/pferdright.bmp", 4, 270, 211, true);
    horses.emplace_back();
    horses.back().Init(SIDE_RIGHT, horseRightSprite);
    livesSprite = LoadSheet("ImgData/lives.bmp", 4, 128, 40, true);
    scoreLabelSprite = LoadSheet("ImgData/showscore.bmp", 0, 99, 33, true);
    startPageSprite = LoadSheet("ImgData/startpage.bmp", 0, 800, 600, false);
    helpSprite = LoadSheet("ImgData/helpscreen.bmp", 0, 600, 525, true);
    helpBackSprite = LoadSheet("ImgData/helpscreen_back.bmp", 0, 600, 525, true);
    // Alpha 180 of 255 makes the back plate about 71 percent opaque, so the scene stays faintly
    // visible behind the help. The modulation takes effect because blending is switched on for
    // this surface.
    SDL_SetSurfaceBlendMode(helpBackSprite->image, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceAlphaMod(helpBackSprite->image, 180);

    if (practiceMode)
    {
        practice = new CPracticeMode();
        practice->Load();
    }

    // Applies to the first game after loading: the timer stands still on the start screen, and the
    // first apple is due when it has grown from this value to spawnInterval. Later games start
    // from 0, set in Reset.
    spawnTimer = FIRST_SPAWN_TIMER;
    running = true;
}

void CGame::OpenScoreDatabase()
{
    std::string folder;
    if (!CPlatform::GetCommonDataFolder(folder))
        FatalError("Dateifehler", "Datenbankpfad nicht gefunden!");
    const std::string path = CPlatform::AppendPath(folder, CPlatform::DATABASE_PATH);
    CDBConnection::GetInstance()->Open(path.c_str());
    OpenClassRecord();
}

// In a school the class service takes the games and brings the class's
// best three and the children's class histories. Without its socket (and
// no game of this player waiting for it) nothing here runs: no thread, no
// socket, no message.
void CGame::OpenClassRecord()
{
    if (!CClassRecord::ServiceConfigured(classmessage::SocketPath()))
        return;
    classRecord = new CClassRecord(classmessage::SocketPath());
    classRecord->Start();
}

void CGame::Run()
{
    CMySound* sound = CMySound::GetInstance();
    if (sound->music != nullptr)
        Mix_PlayMusic(sound->music, -1);
    SDL_StartTextInput();

    while (running)
        RunFrame();
}

void CGame::RunFrame()
{
    Frame(true);
}

// Advances the game by one frame without painting or presenting. On the start and game-over
// screens that leaves events, the clock and the class record's news.
void CGame::StepRules()
{
    Frame(false);
}

// The event is handled before the clock is updated, so an answer is checked against the apples
// where the previous frame left them and is timed with that frame's playTime. All movement after
// that uses the one new delta.
void CGame::Frame(bool draw)
{
    // DrawNameEntry leaves this flag set. Clearing it here, ahead of the event that may set it,
    // makes the name render once, in the same frame as the key press; clearing it after
    // HandleEvent would lose the change.
    nameDirty = false;
    HandleEvent();
    CTimer::GetInstance()->Update();
    SDL_PumpEvents();
    // The class record's results, handed over without waiting.
    if (classRecord != nullptr)
    {
        classRecord->Poll();
        if (classRecord->TakeBestThreeChanged())
            highscoreDirty = true;
        if (practice != nullptr)
            practice->TakeClassHistory(classRecord, state == STATE_PLAYING, record.outcomes);
    }

    // Without drawing, only the rules of play run, in the same order.
    SDL_Surface* screen = CFramework::GetInstance()->screen;
    if (draw)
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));

    switch (state)
    {
    case STATE_START:
        if (!draw)
            break;
        startPageSprite->Draw();
        if (practice != nullptr)
            practice->DrawMark();
        DrawNameEntry();
        DrawHighscorePanel(false);
        break;
    case STATE_PLAYING:
        if (draw)
        {
            treeSprite->Draw();
            // Under the witch and the apples: the mark hides only sky.
            if (practice != nullptr)
                practice->DrawMark();
        }
        // The witch blinks by the game's random numbers: she keeps their
        // order the same whether the frame is drawn or not.
        witch->Update();
        if (draw)
            witch->Draw();
        // This call may end the game and change state while the rest of this case still runs. The
        // record is closed by then, so an apple caught or lost later in this frame is not
        // recorded.
        UpdateHorses(draw);
        if (!helpVisible)
        {
            // Stands still while the help is open, so the reading of help does not count towards
            // the times measured for a task.
            playTime += CTimer::GetInstance()->delta;
            SpawnApples();
            CheckCollisions();
            UpdateApples(draw);
            UpdatePopups(draw);
            UpdateRamp();
            if (practice != nullptr)
                practice->Expire(playTime);
        }
        if (!draw)
            break;
        // Practice mode's solved tasks, over the apples they answer; like
        // the apples, hidden while the help pauses the game, where they
        // would show through its translucent panel and reach out of it.
        if (practice != nullptr && !helpVisible)
            practice->DrawSolvedTasks();
        DrawLives();
        DrawScore();
        break;
    default:
        if (!draw)
            break;
        gameOverSprite->Draw();
        // This is the surface DrawScore rendered last. In the frame that ends the game DrawScore
        // still runs, so a score changed just before is already in it.
        if (scoreText != nullptr)
        {
            SDL_Rect at{346, 460, 0, 0};
            SDL_UpperBlit(scoreText, nullptr, screen, &at);
        }
        break;
    }

    if (!draw)
        return;
    if (helpVisible)
        DrawHelpOverlay();

    CFramework::GetInstance()->Present();
}

// In practice mode the practice object sets the pace. Otherwise the interval shrinks by half a
// second per RAMP_PERIOD while it is at least 1.0: 1.5 becomes 1.0, then 0.5, where it stays, so
// it cannot reach zero.
void CGame::UpdateRamp()
{
    if (practice != nullptr)
    {
        practice->Pass(CTimer::GetInstance()->delta, playTime);
        spawnInterval = practice->Interval();
        return;
    }
    rampTimer += CTimer::GetInstance()->delta;
    if (rampTimer < RAMP_PERIOD)
        return;
    if (spawnInterval >= 1.0)
        spawnInterval -= 0.5;
    rampTimer = 0.0;
}

// Clears the playing field and score but touches neither state nor record: the caller must finish
// a running record first and set the new state afterwards. With restart false the name is emptied
// too, and cursor and text input come back for the start screen.
void CGame::Reset(bool restart)
{
    if (!restart)
    {
        playerName.clear();
        nameDirty = true;
        SDL_ShowCursor(SDL_ENABLE);
        SDL_StartTextInput();
    }
    score = 0;
    spawnInterval = START_SPAWN_INTERVAL;
    scoreDirty = true;
    highscoreDirty = true;
    rampTimer = 0.0;
    CTimer::GetInstance()->Update();
    SDL_PumpEvents();
    SDL_Surface* screen = CFramework::GetInstance()->screen;
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    spawnTimer = 0.0;

    for (CApple& apple : apples)
    {
        // The apples do not free their labels themselves, so clearing the list without this loop
        // would leak every rendered text.
        if (apple.label != nullptr)
        {
            SDL_FreeSurface(apple.label);
            apple.label = nullptr;
        }
    }
    apples.clear();
    popups.clear();
    if (practice != nullptr)
        practice->ClearSolvedTasks();
    for (CHorse& horse : horses)
    {
        horse.hits = 0;
        horse.alive = true;
    }
}

void CGame::StartPlaying()
{
    // F5 during a game only clears the answer; the game goes on.
    if (state != STATE_PLAYING)
        BeginRecord();
    // HandleKey collects digits on the start screen too, so digits typed as part of a name have
    // also landed in answer. Without this line they would precede the first answer of the game.
    answer.clear();
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StopTextInput();
    state = STATE_PLAYING;
}

// Return on the game-over screen (and F5 or the start button there): the
// next game with the same name. Starting play without the reset would end
// the finished game again and store it a second time.
void CGame::RestartGame()
{
    // Reset has to come before BeginRecord: it sets spawnInterval to the normal starting value,
    // which BeginRecord then replaces with the practice object's interval in practice mode.
    Reset(true);
    BeginRecord();
    state = STATE_PLAYING;
}

// Takes the pointer by reference and sets it to null, so a second call on the same member does
// nothing. The surface is freed here and detached before the sprite is deleted.
static void FreeSprite(CSprite*& sprite)
{
    if (sprite == nullptr)
        return;
    SDL_FreeSurface(sprite->image);
    sprite->image = nullptr;
    delete sprite;
    sprite = nullptr;
}

static void FreeSurface(SDL_Surface*& surface)
{
    if (surface == nullptr)
        return;
    SDL_FreeSurface(surface);
    surface = nullptr;
}

void CGame::Unload()
{
    // Frees and nulls the labels but leaves the apples in the list, so another pass over them
    // finds nothing left to free.
    for (CApple& apple : apples)
        FreeSurface(apple.label);
    // The practice object was handed classRecord in BeginRecord, so its Unload runs while the
    // class record and the database connection still exist. The object itself is deleted at the
    // end.
    if (practice != nullptr)
        practice->Unload();

    delete classRecord;
    classRecord = nullptr;
    CDBConnection::DestroyInstance();

    if (witch != nullptr)
    {
        FreeSprite(witch->eyeSprite);
        FreeSprite(witch->flashSprite);
        witch->targets.clear();
        delete witch;
        witch = nullptr;
    }

    FreeSprite(appleSprite);
    FreeSprite(popupSprite);
    FreeSprite(horseLeftSprite);
    FreeSprite(horseRightSprite);
    FreeSprite(treeSprite);
    FreeSprite(gameOverSprite);
    FreeSprite(livesSprite);
    FreeSprite(scoreLabelSprite);
    FreeSprite(startPageSprite);
    FreeSprite(helpSprite);
    FreeSprite(helpBackSprite);

    FreeSurface(scoreText);
    FreeSurface(nameText);
    FreeSurface(highscorePanel);
    delete practice;
    practice = nullptr;
}

// ---------------------------------------------------------------- input

void CGame::HandleEvent()
{
    SDL_Event event;
    // Takes one event per frame; further events stay in SDL's queue for the following frames. Two
    // quick key presses are therefore handled in order, one frame apart.
    if (SDL_PollEvent(&event) == 0)
        return;

    if (state == STATE_START && event.type == SDL_TEXTINPUT)
    {
        // The length is tested before the text is added, so a name may end somewhat beyond
        // NAME_ACCEPT_BYTES. Cutting the incoming text to fit could split a UTF-8 character.
        if (playerName.size() >= NAME_ACCEPT_BYTES)
            return;
        playerName += event.text.text;
        nameDirty = true;
        return;
    }

    switch (event.type)
    {
    case SDL_QUIT:
        // Closes a game in progress before the loop ends. With no record open, as on the start and
        // game-over screens, the call does nothing.
        FinishRecord("quit");
        running = false;
        break;
    case SDL_KEYDOWN:
        HandleKey(event.key.keysym.scancode);
        break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONUP:
        HandleMouse(event.type);
        break;
    default:
        break;
    }
}

void CGame::HandleKey(SDL_Scancode key)
{
    // Scancodes for 1 to 9 are consecutive, so key 3 gives '1' + 2 = '3'. The zero key follows the
    // 9 in SDL's numbering, not the position before 1, and is handled in the switch below.
    if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_9)
    {
        answer += static_cast<char>('1' + (key - SDL_SCANCODE_1));
        return;
    }
    if (key >= SDL_SCANCODE_KP_1 && key <= SDL_SCANCODE_KP_9)
    {
        answer += static_cast<char>('1' + (key - SDL_SCANCODE_KP_1));
        return;
    }

    switch (key)
    {
    case SDL_SCANCODE_0:
    case SDL_SCANCODE_KP_0:
        answer += '0';
        break;
    case SDL_SCANCODE_RETURN:
        if (state == STATE_GAME_OVER)
            RestartGame();
        break;
    case SDL_SCANCODE_ESCAPE:
        FinishRecord("escape");
        running = false;
        break;
    case SDL_SCANCODE_BACKSPACE:
        if (!playerName.empty())
        {
            Utf8PopLastCharacter(playerName);
            nameDirty = true;
        }
        break;
    case SDL_SCANCODE_SPACE:
        CheckAnswer();
        break;
    case SDL_SCANCODE_F1:
        helpVisible = !helpVisible;
        break;
    case SDL_SCANCODE_F2:
        if (state != STATE_START)
        {
            // Must come before Reset, which sets the score to zero and empties the name that the
            // record still needs.
            FinishRecord("f2");
            Reset(false);
            state = STATE_START;
        }
        break;
    case SDL_SCANCODE_F5:
        if (state == STATE_GAME_OVER)
            RestartGame();
        else
            StartPlaying();
        break;
    case SDL_SCANCODE_F9:
        // The range and the task type apply to apples spawned from now on; those already falling
        // keep the task they were made with. Place accepts 10, 20 and 99, the three values these
        // keys set.
        maxFactor = 10;
        break;
    case SDL_SCANCODE_F10:
        maxFactor = 20;
        break;
    case SDL_SCANCODE_F11:
        maxFactor = 99;
        break;
    case SDL_SCANCODE_F12:
        multiplyMode = !multiplyMode;
        break;
    default:
        break;
    }
}

bool CGame::PointerOnButton(const SDL_Rect& button, int x, int y)
{
    return x > button.x && x < button.x + button.w && y > button.y && y < button.y + button.h;
}

// Moving over the button changes the cursor, and releasing a mouse button there starts play. Both
// use the current pointer position, not the one in the event, and during a game such a click has
// the same effect as F5.
void CGame::HandleMouse(Uint32 eventType)
{
    CFramework* framework = CFramework::GetInstance();
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);

    if (!PointerOnButton(framework->startButton, x, y))
    {
        SDL_SetCursor(framework->arrowCursor);
        return;
    }
    if (eventType == SDL_MOUSEMOTION)
    {
        SDL_SetCursor(framework->handCursor);
        return;
    }
    if (state == STATE_GAME_OVER)
        RestartGame();
    else
        StartPlaying();
    SDL_SetCursor(framework->arrowCursor);
}

int CGame::AnswerValue(const std::string& digits)
{
    // Like atoi on the leading digits, but a number too large for 32 bits
    // must not wrap around onto a small result: it matches nothing.
    long long value = 0;
    // An empty answer gives 0 and 056 gives 56. 2147483647 still passes, while 2147483648 returns
    // -1, which the callers' test for result >= 0 keeps from matching an apple that has no task
    // yet.
    for (char c : digits)
    {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > INT_MAX)
            return -1;
    }
    return static_cast<int>(value);
}

// Whether an answer strikes apples of two or more different facts (7 x 8 and
// 8 x 7 are two facts, as are 6 : 3 and 4 : 2).
static bool StrikesSeveralFacts(const std::list<CApple>& apples, int typed)
{
    // Comparing with the first match is enough, since facts that all equal the first also equal
    // one another. Two apples showing 7 x 8 give false; 7 x 8 beside 8 x 7 gives true.
    const CApple* first = nullptr;
    for (const CApple& apple : apples)
    {
        if (!(apple.result >= 0 && apple.result == typed))
            continue;
        if (first == nullptr)
            first = &apple;
        else if (apple.op != first->op || apple.lhs != first->lhs || apple.rhs != first->rhs)
            return true;
    }
    return false;
}

// One Space strikes every falling apple whose result equals the typed number. Each hit scores,
// gets its own outcome, popup and sound, while the witch casts once at all of them together.
void CGame::CheckAnswer()
{
    const int typed = AnswerValue(answer);
    const bool typedSomething = !answer.empty();
    answer.clear();
    // The child's own time runs from its previous Space, or from the moment
    // an apple's task could be read, whichever came later.
    const double previousSpace = lastSpaceAt;
    if (state == STATE_PLAYING)
        lastSpaceAt = playTime;
    // Has to be found before the loop below, which erases the struck apples one by one, so that
    // each of their outcomes carries the same answer.
    const bool shared = StrikesSeveralFacts(apples, typed);

    bool matched = false;
    std::list<SDL_Rect> struck;
    CMySound* sound = CMySound::GetInstance();

    for (auto it = apples.begin(); it != apples.end();)
    {
        if (!(it->result >= 0 && it->result == typed))
        {
            ++it;
            continue;
        }
        matched = true;
        scoreDirty = true;
        it->alive = false;
        std::srand(CalendarSeconds() + static_cast<unsigned>(std::rand() % 65365));
        // The step runs from 0 to 4 and decides both the points and the popup's picture, so the
        // two agree. With step 0 the apple is worth APPLE_POINTS_MIN.
        const int step = std::rand() % 5;
        const int points = classmessage::APPLE_POINTS_STEP * step + classmessage::APPLE_POINTS_MIN;
        score += points;

        // An answer typed before the task could be read tells nothing of
        // the child's recall: its own time counts as not measured.
        const double from = previousSpace > it->readableAt ? previousSpace : it->readableAt;
        // With the task readable at 10.0, the previous Space at 12.0 and this one at 15.5, the
        // count starts at 12.0 and gives 3.5 seconds. If the task becomes readable only after
        // playTime, the result is 0.
        const double own = playTime > from ? playTime - from : 0.0;
        // Answers that struck nothing while this task could be read: the
        // child may be guessing, and a hit among guesses is not quick.
        const bool afterWrong = lastWrongAt >= 0.0 && lastWrongAt >= it->readableAt;
        RecordOutcome(*it, OUTCOME_ANSWERED, own >= classmessage::MIN_OWN_SECONDS ? own : -1.0, shared, afterWrong,
                      points);

        // Copied because erase destroys the apple, while the popup and the witch's targets still
        // need its place.
        const SDL_Rect rect = it->rect;
        FreeSurface(it->label);
        it = apples.erase(it);

        popups.emplace_back();
        popups.back().Init(popupSprite, rect.x, rect.y, step);
        CMySound::PlayEffect(sound->successChunk);
        struck.push_back(rect);
    }

    if (matched)
    {
        witch->timer = 0.0;
        witch->frame = CWitch::FRAME_CAST;
        witch->SetTargets(struck);
    }
    else
    {
        // Space without digits also gets the sound but does not count as a wrong answer, and
        // neither does anything typed outside a recorded game.
        CMySound::PlayEffect(sound->failChunk);
        // Typed digits that strike nothing; nobody can tell which apple
        // they were meant for.
        if (recording && state == STATE_PLAYING && typedSomething)
        {
            ++record.wrongAnswers;
            lastWrongAt = playTime;
        }
    }
}

// ---------------------------------------------------------------- apples

void CGame::SpawnApples()
{
    spawnTimer += CTimer::GetInstance()->delta;
    if (spawnTimer < spawnInterval)
        return;

    CApple apple;
    if (practice != nullptr)
    {
        // Every fact that could come shares its result with a falling
        // apple: the next apple waits for a frame that has one.
        PracticeTask task;
        // Returning here leaves spawnTimer above the interval, so the choice is tried again in the
        // next frame instead of after another full interval.
        if (!practice->ChooseTask(maxFactor, multiplyMode, task))
            return;
        // 736 is 800 minus the apple's width of 64, so x runs from 0 to 735 and the right edge
        // stays on an 800 pixel wide screen.
        const int x = std::rand() % 736;
        apple.InitWithTask(appleSprite, maxFactor, static_cast<float>(x), -60.0f, task.lhs, task.op, task.rhs,
                           task.result);
    }
    else
    {
        const int x = std::rand() % 736;
        apple.Init(appleSprite, maxFactor, static_cast<float>(x), -60.0f, multiplyMode);
    }
    apple.spawnedAt = playTime;
    // Starting at y -60 with a label offset of 24, the task becomes readable 36 / 20 = 1.8 seconds
    // after spawnedAt. CheckAnswer measures the child's own time from here at the earliest.
    apple.readableAt = playTime + apple.SecondsUntilReadable();
    // The list gets a copy with the same label pointer and becomes its owner. The local apple goes
    // out of scope without freeing the label, so there is still one owner.
    apples.push_back(apple);
    spawnTimer = 0.0;
}

// Draws before moving, so the picture shows the position that CheckCollisions has just tested. An
// apple whose Move takes it below the bottom stays in the list until the next call, which records
// and removes it.
void CGame::UpdateApples(bool draw)
{
    for (auto it = apples.begin(); it != apples.end();)
    {
        if (it->alive)
        {
            if (draw)
                it->Draw();
            it->Move();
            ++it;
        }
        else
        {
            // Struck apples leave in CheckAnswer, so this one fell out.
            RecordOutcome(*it, OUTCOME_FELL);
            FreeSurface(it->label);
            it = apples.erase(it);
        }
    }
}

void CGame::UpdatePopups(bool draw)
{
    const double delta = CTimer::GetInstance()->delta;
    for (auto it = popups.begin(); it != popups.end();)
    {
        // Expired popups are removed before drawing. The ageing at the end of the loop therefore
        // takes effect in the next frame, also for one that has sunk below the bottom.
        if (it->age >= CPopup::LIFETIME)
        {
            it = popups.erase(it);
            continue;
        }
        if (draw)
        {
            it->sprite->dest.x = static_cast<int>(it->x);
            it->sprite->dest.y = static_cast<int>(it->y);
            it->sprite->DrawFrame(it->frame);
        }
        it->y = static_cast<float>(it->y + delta * CPopup::SINK_SPEED);
        it->rect.y = static_cast<int>(it->y);
        it->age = it->age + delta;
        if (it->y > CPopup::BOTTOM)
            it->age = 2.0;
        ++it;
    }
}

// ---------------------------------------------------------------- horses

void CGame::CheckCollisions()
{
    const SDL_Surface* screen = CFramework::GetInstance()->screen;
    const int width = screen != nullptr ? screen->w : SCREEN_WIDTH;
    bool hit = false;

    // Each horse tests the apples that are left, so an apple caught by the first cannot also hit
    // the second. A horse that is already out goes on catching.
    for (CHorse& horse : horses)
    {
        // The catching zone: the line 65 pixels below the horse's top edge,
        // over the horse's body without the 70 pixels of its head side.
        const int lineY = horse.rect.y + 65;
        const int left = horse.side == SIDE_LEFT ? horse.rect.x : horse.rect.x + 70;
        const int right = horse.side == SIDE_LEFT ? horse.rect.x + horse.rect.w - 70 : width - 10;

        for (auto it = apples.begin(); it != apples.end();)
        {
            const int ax = it->rect.x;
            const int ay = it->rect.y;
            // The apple must straddle the line: with lineY 365 its top may be at 302 to 364. At 20
            // pixels a second it takes about three seconds to cross, so frames of ordinary length
            // cannot jump over the band.
            const bool reaches = ay + CApple::CELL_SIZE > lineY && ay < lineY &&
                                 ax + CApple::CELL_SIZE > left && ax < right;
            if (!reaches)
            {
                ++it;
                continue;
            }
            RecordOutcome(*it, OUTCOME_HORSE);
            FreeSurface(it->label);
            it = apples.erase(it);
            popups.emplace_back();
            popups.back().Init(popupSprite, ax, ay, CPopup::HIT_FRAME);
            // hits is also the frame number for the horse and lives sprites, so further catches
            // must not push it beyond MAX_HITS.
            if (horse.hits < CHorse::MAX_HITS)
                ++horse.hits;
            if (horse.hits >= CHorse::MAX_HITS)
                horse.alive = false;
            hit = true;
        }
    }

    if (hit)
        CMySound::PlayEffect(CMySound::GetInstance()->boingChunk);
}

void CGame::UpdateHorses(bool draw)
{
    int out = 0;
    for (CHorse& horse : horses)
    {
        if (!horse.alive)
            ++out;
        if (horse.hits >= CHorse::MAX_HITS)
            horse.alive = false;
        if (!draw)
            continue;
        horse.sprite->dest.x = static_cast<int>(horse.x);
        horse.sprite->dest.y = static_cast<int>(horse.y);
        horse.sprite->DrawFrame(horse.hits);
    }
    // Runs ahead of CheckCollisions in the frame, so the catch that puts the second horse out ends
    // the game one frame later, after the horse has been drawn with its last hit.
    if (out == 2)
        EndGame();
}

void CGame::EndGame()
{
    state = STATE_GAME_OVER;
    // Filled in before both calls below, so the score row and the game record carry the same name.
    // A game left by Escape, F2 or closing the window does not come through here and keeps an
    // empty name.
    if (playerName.empty())
        playerName = "noname";
    CDBConnection::GetInstance()->InsertScore(playerName, score);
    FinishRecord("gameover");
    // Called after the score and the record have both been written, so the class record is told of
    // rows that have already been handed to the database.
    if (classRecord != nullptr)
        classRecord->GamesStored();
    highscoreDirty = true;
}

// ---------------------------------------------------------------- record

void CGame::BeginRecord()
{
    // Name, end, score and ending are filled in when the game ends.
    recording = true;
    // All times of a game count from this zero. The -1 values mean that nothing was typed yet:
    // lastSpaceAt then lies before any apple's readableAt, and CheckAnswer takes a negative
    // lastWrongAt as no wrong answer.
    playTime = 0.0;
    lastSpaceAt = -1.0;
    lastWrongAt = -1.0;
    // The calendar second (the game's clock, the tests' and simulations'
    // own): the record's days are counted from it.
    record.started = static_cast<long long>(CalendarSeconds());
    record.wrongAnswers = 0;
    record.outcomes.clear();
    record.outcomes.reserve(RECORD_RESERVE);
    record.practice = practiceMode;
    if (practice != nullptr)
    {
        practice->Begin(playerName, record.started, START_SPAWN_INTERVAL, classRecord);
        // Read after Begin, which receives the normal starting interval, so the first apple
        // already follows the pace the practice object has chosen.
        spawnInterval = practice->Interval();
    }
}

// Does nothing without an open record, for example when an apple is struck after the game is over.
// The answer details apply to OUTCOME_ANSWERED; other kinds get neutral values whatever the caller
// passed.
void CGame::RecordOutcome(const CApple& apple, int kind, double ownSeconds, bool sharedAnswer, bool afterWrongAnswer,
                          int points)
{
    if (!recording)
        return;
    TaskOutcome outcome;
    outcome.lhs = apple.lhs;
    outcome.op = apple.op;
    outcome.rhs = apple.rhs;
    outcome.result = apple.result;
    outcome.range = apple.range;
    outcome.kind = kind;
    // This time counts from the apple's appearance, ownSeconds from the moment the child could
    // turn to it. Spawned at 8.2, readable at 10.0, previous Space at 12.0 and struck at 15.5
    // gives 7.3 here and 3.5 there.
    outcome.seconds = kind == OUTCOME_ANSWERED ? static_cast<float>(playTime - apple.spawnedAt) : 0.0f;
    outcome.ownSeconds = kind == OUTCOME_ANSWERED ? static_cast<float>(ownSeconds) : -1.0f;
    outcome.sharedAnswer = kind == OUTCOME_ANSWERED && sharedAnswer;
    outcome.points = kind == OUTCOME_ANSWERED ? points : 0;
    outcome.afterWrongAnswer = kind == OUTCOME_ANSWERED && afterWrongAnswer;
    record.outcomes.push_back(outcome);
    if (practice != nullptr)
    {
        // The practice object learns of the outcome at once, and its possibly changed interval
        // already applies to the next spawn check.
        practice->Left(apple, outcome, playTime);
        spawnInterval = practice->Interval();
    }
}

void CGame::FinishRecord(const char* ending)
{
    if (!recording)
        return;
    // Cleared before anything else, so a game that ended with both horses out is not stored again
    // when the player then presses Escape or F2 or closes the window.
    recording = false;
    // A game left before anything happened teaches nothing.
    if (record.outcomes.empty() && record.wrongAnswers == 0)
        return;
    record.name = playerName;
    record.ended = static_cast<long long>(CalendarSeconds());
    record.score = score;
    record.ending = ending;
    // The local database gets the game first, then the class record, which exists only where the
    // class service is set up.
    CDBConnection::GetInstance()->StoreRecord(record);
    if (classRecord != nullptr)
        classRecord->SendGame(record);
}

void CGame::DrawLives()
{
    // One sprite serves both horses: it is moved to each side's place in turn and shows that
    // horse's hits as its frame.
    for (const CHorse& horse : horses)
    {
        if (horse.side == SIDE_LEFT)
        {
            livesSprite->dest.x = 221;
            livesSprite->dest.y = 555;
        }
        else if (horse.side == SIDE_RIGHT)
        {
            livesSprite->dest.x = 457;
            livesSprite->dest.y = 555;
        }
        else
        {
            continue;
        }
        livesSprite->DrawFrame(horse.hits);
    }
}

// ---------------------------------------------------------------- screens

void CGame::DrawScore()
{
    scoreLabelSprite->dest.x = 691;
    scoreLabelSprite->dest.y = 10;
    scoreLabelSprite->Draw();

    if (scoreDirty)
    {
        char text[20];
        // Pads to ten digits, so 350 shows as 0000000350. The largest int has ten digits as well,
        // so the text keeps its width and fits the buffer.
        SDL_snprintf(text, sizeof(text), "%010d", score);
        TTF_Font* font = CMyFont::GetInstance()->smallFont;
        TTF_SetFontStyle(font, TTF_STYLE_BOLD);
        FreeSurface(scoreText);
        scoreText = TTF_RenderText_Blended(font, text, WHITE);
        scoreDirty = false;
    }
    if (scoreText != nullptr)
    {
        SDL_Rect at{700, 17, 0, 0};
        SDL_UpperBlit(scoreText, nullptr, CFramework::GetInstance()->screen, &at);
    }
}

void CGame::DrawNameEntry()
{
    CMyFont* fonts = CMyFont::GetInstance();
    if (!fonts->loaded)
        return;

    if (nameDirty)
    {
        FreeSurface(nameText);
        // The name is UTF-8 as typed; cut it without splitting a character.
        const std::string shown = Utf8Prefix(playerName, NAME_SHOWN_BYTES);
        // The fonts are shared and their style is a setting on the font, so it is set again before
        // each rendering instead of relying on what was used last.
        TTF_SetFontStyle(fonts->largeFont, TTF_STYLE_BOLD);
        nameText = TTF_RenderUTF8_Blended(fonts->largeFont, shown.c_str(), WHITE);
    }
    if (nameText != nullptr)
    {
        SDL_Rect at{520, 270, 0, 0};
        SDL_UpperBlit(nameText, nullptr, CFramework::GetInstance()->screen, &at);
    }
}

void CGame::DrawHighscorePanel(bool overlay)
{
    // A rebuild needs both news and the end of the waiting time after a busy database. Until then
    // the panel built earlier is drawn, so a locked file does not cause a query in every frame.
    if (highscoreDirty && CTimer::GetInstance()->now >= highscoreRetryAt)
        BuildHighscorePanel();
    if (highscorePanel != nullptr)
    {
        SDL_Rect at = overlay ? SDL_Rect{403, 417, 0, 0} : SDL_Rect{511, 393, 0, 0};
        SDL_UpperBlit(highscorePanel, nullptr, CFramework::GetInstance()->screen, &at);
    }
}

void CGame::BuildHighscorePanel()
{
    CDBConnection* connection = CDBConnection::GetInstance();
    // The class's best three while the class service keeps them, else this
    // machine's.
    std::vector<HighscoreRow> rows;
    const bool classRows = classRecord != nullptr && classRecord->BestThree(rows);
    if (!classRows)
        rows = connection->QueryHighscores();
    if (!classRows && connection->queryBusy)
    {
        // Another program holds the file: keep the panel shown so far (the
        // unavailable row when there is none yet) and ask again later.
        highscoreRetryAt = CTimer::GetInstance()->now + HIGHSCORE_RETRY_SECONDS;
        // With a panel on show, leave it and keep highscoreDirty set, which brings the next try
        // once the waiting time is over. Without one, go on and build a panel from the rows the
        // query returned.
        if (highscorePanel != nullptr)
            return;
    }
    if (connection->queryGaveUp && highscorePanel != nullptr)
    {
        // The file held the query up past its deadline: keep the panel shown
        // so far, and ask again only when the panel has news (a game ended).
        highscoreDirty = false;
        return;
    }

    // The old panel is released only here, after every path that wants to keep it has returned.
    FreeSurface(highscorePanel);
    highscorePanel = CSprite::LoadBitmap("ImgData/highscore.bmp");
    if (highscorePanel == nullptr)
        FatalError(SDL_GetError(), "Fehler beim Laden der Bitmap: ImgData/highscore.bmp");
    CSprite::PreferCopy(highscorePanel);

    TTF_Font* font = CMyFont::GetInstance()->smallFont;
    TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    int k = 0;
    for (const HighscoreRow& row : rows)
    {
        SDL_Surface* nameSurface = TTF_RenderText_Blended(font, row.name.c_str(), WHITE);
        if (nameSurface != nullptr)
        {
            // Rows are 20 pixels apart, so the third one, with k = 2, stands at 7 + 40 = 47. A
            // text that cannot be rendered leaves a gap, and the next row keeps its place.
            SDL_Rect at{19, 7 + 20 * k, 0, 0};
            SDL_UpperBlit(nameSurface, nullptr, highscorePanel, &at);
            SDL_FreeSurface(nameSurface);
        }
        SDL_Surface* pointsSurface = TTF_RenderText_Blended(font, row.points.c_str(), WHITE);
        if (pointsSurface != nullptr)
        {
            SDL_Rect at{146, 7 + 20 * k, 0, 0};
            SDL_UpperBlit(pointsSurface, nullptr, highscorePanel, &at);
            SDL_FreeSurface(pointsSurface);
        }
        ++k;
    }
    // Stays set when this panel was built while the database was busy, so DrawHighscorePanel
    // replaces it after the retry time. In the other cases it is final until the next news.
    highscoreDirty = !classRows && connection->queryBusy;
}

void CGame::DrawHelpOverlay()
{
    helpBackSprite->dest.x = 100;
    helpBackSprite->dest.y = 30;
    helpSprite->dest.x = 100;
    helpSprite->dest.y = 30;
    // The order matters: the translucent plate lies over the finished scene, the help text on the
    // plate, and the highscore panel on top of both.
    helpBackSprite->Draw();
    helpSprite->Draw();
    DrawHighscorePanel(true);
}
