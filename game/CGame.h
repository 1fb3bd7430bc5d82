// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

#include <list>
#include <string>

#include "game/CApple.h"
#include "game/CHorse.h"
#include "game/CPopup.h"
#include "scores/GameRecord.h"

class CClassRecord;
class CPracticeMode;
class CSprite;
class CWitch;

enum
{
    STATE_START = 0,
    STATE_PLAYING = 1,
    STATE_GAME_OVER = 2
};

// The game itself: the witch, the pictures, the falling apples, the pop-ups
// and the horses, the typed answer and name, the score, the settings and the
// current screen. Run repeats RunFrame, which fixes the order of everything
// that happens in one frame, until running turns false.
class CGame
{
public:
    CGame();

    // Sets the defaults and loads everything; a missing file ends the program.
    void Load();
    // Starts the music and text input, then runs frames until running is false.
    void Run();
    // Exactly one frame of the main loop.
    void RunFrame();
    // One frame of the game's rules without drawing or presenting anything:
    // the same input, clock, apples, answers, horses, pace and record as
    // RunFrame, for simulations that play thousands of games headless.
    void StepRules();
    // Releases the pictures, texts, witch and score database.
    void Unload();
    // Prepares a new game; restart false also goes back to an empty name.
    void Reset(bool restart);
    void StartPlaying();

    // Input: at most one event from SDL's queue per frame.
    void HandleEvent();
    void HandleKey(SDL_Scancode key);
    void HandleMouse(Uint32 eventType);
    // Space: every apple whose result is the typed number is struck.
    void CheckAnswer();
    // The typed digits as a number; -1 (matching no apple) when they do not
    // fit into a 32-bit integer.
    static int AnswerValue(const std::string& digits);
    // Strict edges: a pointer on the border of the button is outside.
    static bool PointerOnButton(const SDL_Rect& button, int x, int y);

    // Apples, pop-ups, horses.
    void SpawnApples();
    // The passes that also draw what they move; draw false only moves.
    void UpdateApples(bool draw = true);
    void UpdatePopups(bool draw = true);
    void CheckCollisions();
    void UpdateHorses(bool draw = true);
    void DrawLives();
    // Every 90 seconds of unpaused play the spawn interval drops by 0.5 s.
    void UpdateRamp();

    // Screens.
    void DrawScore();
    void DrawNameEntry();
    void DrawHighscorePanel(bool overlay);
    void DrawHelpOverlay();

    // The learning record: every apple that leaves the game while one is
    // played, stored when the game ends (game over, F2, Escape, closing).
    void BeginRecord();
    // ownSeconds, sharedAnswer, afterWrongAnswer and points as in
    // TaskOutcome (for answered apples).
    void RecordOutcome(const CApple& apple, int kind, double ownSeconds = -1.0, bool sharedAnswer = false,
                       bool afterWrongAnswer = false, int points = 0);
    void FinishRecord(const char* ending);


    static constexpr double START_SPAWN_INTERVAL = 3.5;
    static constexpr double MIN_SPAWN_INTERVAL = 0.5;
    static constexpr double RAMP_PERIOD = 90.0;
    static constexpr double FIRST_SPAWN_TIMER = 10.5;
    static constexpr std::size_t NAME_ACCEPT_BYTES = 14;
    static constexpr std::size_t NAME_SHOWN_BYTES = 19;
    // While another program holds the score file, the highscore panel asks
    // again after this many seconds instead of waiting.
    static constexpr double HIGHSCORE_RETRY_SECONDS = 0.5;
    // Outcomes kept without growing the list; a longer game grows it.
    static constexpr std::size_t RECORD_RESERVE = 512;

    CWitch* witch;
    CSprite* treeSprite;
    CSprite* gameOverSprite;
    CSprite* appleSprite;
    CSprite* popupSprite;
    CSprite* horseLeftSprite;
    CSprite* horseRightSprite;
    CSprite* livesSprite;
    CSprite* scoreLabelSprite;
    CSprite* startPageSprite;
    CSprite* helpSprite;
    CSprite* helpBackSprite;
    double spawnTimer;
    bool running;
    std::list<CApple> apples;
    std::list<CPopup> popups;
    std::list<CHorse> horses;
    std::string answer;
    double spawnInterval;
    double rampTimer;
    int score;
    SDL_Surface* scoreText;
    bool scoreDirty;
    SDL_Surface* highscorePanel;
    bool highscoreDirty;
    int state;
    SDL_Surface* nameText;
    std::string playerName;
    bool nameDirty;
    bool helpVisible;
    int maxFactor;
    bool multiplyMode;
    double highscoreRetryAt;
    // Seconds of the current game played without the help overlay.
    double playTime;
    // The play time of the child's latest Space in this game (negative:
    // none yet), where the child's own time for the next answer starts,
    // and of its latest answer that struck nothing.
    double lastSpaceAt;
    double lastWrongAt;
    bool recording;
    GameRecord record;
    // Set before Load by the --ueben option; never changes while running.
    bool practiceMode;
    // Practice mode, made by Load when practiceMode is set; null in the
    // normal game.
    CPracticeMode* practice;
    // The class record the class service keeps in the score file; null
    // unless the school set the class service up on this machine.
    CClassRecord* classRecord;

private:
    void Frame(bool draw);
    void RestartGame();
    void OpenScoreDatabase();
    void OpenClassRecord();
    void EndGame();
    void BuildHighscorePanel();
};
