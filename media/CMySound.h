// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL_mixer.h>

#include "shell/TSingleton.h"

// Which slot a sound file is loaded into.
enum
{
    SOUND_MUSIC = 1,
    SOUND_BOING = 2,
    SOUND_SUCCESS = 3,
    SOUND_FAIL = 4
};

// The audio device settings, the background music and the three effects:
// boing (an apple reached a horse), success (an apple was struck) and fail
// (an answer matched nothing). The handles are freed by Release, called from
// CFramework::Shutdown.
class CMySound : public TSingleton<CMySound>
{
public:
    CMySound();

    // Opens the audio device; on failure shows the "Datei fehlt" box, writes
    // the standard error line and returns false.
    bool OpenAudio();
    // Loads the file into the slot of its kind; a file that does not load is
    // fatal, so this returns true or not at all.
    bool LoadSound(const char* path, int kind);

    // Plays an effect once on the first free channel; a chunk that is not
    // loaded plays nothing.
    static void PlayEffect(Mix_Chunk* chunk);

    // Halts the music, frees the four sounds, closes the device, quits SDL_mixer.
    void Release();

    // Tests observe the effects that play through this hook.
    using PlayHook = void (*)(Mix_Chunk* chunk);
    static void SetPlayHook(PlayHook hook);

    int frequency;
    Uint16 format;
    int channels;
    int chunkSize;
    Mix_Music* music;
    Mix_Chunk* boingChunk;
    Mix_Chunk* successChunk;
    Mix_Chunk* failChunk;

private:
    inline static PlayHook playHook = nullptr;
};
