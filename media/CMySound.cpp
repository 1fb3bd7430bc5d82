// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/CMySound.h"

#include <cstdio>
#include <cstdlib>

#include "shell/CFramework.h"
#include "shell/PlainTerminalText.h"
#include "shell/ShowError.h"

// Wraps SDL_mixer for the game: it opens the audio device, fills four sound slots, plays effects
// and frees everything again. The constructor only records the device settings and null handles,
// so OpenAudio has to succeed before LoadSound fills the slots, and Release comes last. A failed
// open is reported and left to the caller, while a failed load ends the program.
CMySound::CMySound()
    : frequency(44100), format(AUDIO_S16SYS), channels(2), chunkSize(4096), music(nullptr),
      boingChunk(nullptr), successChunk(nullptr), failChunk(nullptr)
{
}

bool CMySound::OpenAudio()
{
    if (Mix_OpenAudio(frequency, format, channels, chunkSize) != -1)
        return true;

    // Keep the reason: showing the box may overwrite SDL's error text.
    // The system's text reaches the terminal as plain text.
    char reason[ERROR_BUFFER_SIZE];
    SDL_strlcpy(reason, PlainTerminalText(Mix_GetError()).c_str(), sizeof(reason));
    char text[ERROR_BUFFER_SIZE];
    SDL_snprintf(text, sizeof(text), "Konnte SDL_mixer nicht starten!\nFehler: %s", reason);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Datei fehlt", text,
                             CFramework::GetInstance()->window);
    std::fprintf(stderr, "Konnte SDL_mixer nicht starten! Fehler: %s\n", reason);
    std::fflush(stderr);
    return false;
}

bool CMySound::LoadSound(const char* path, int kind)
{
    bool loaded = false;
    switch (kind)
    {
    case SOUND_MUSIC:
        music = Mix_LoadMUS(path);
        loaded = music != nullptr;
        break;
    case SOUND_BOING:
        // The 1 hands the opened file to SDL_mixer, which closes it even when loading fails. A
        // file that cannot be opened gives null here and then a null chunk, so the one check below
        // covers both failures.
        boingChunk = Mix_LoadWAV_RW(SDL_RWFromFile(path, "rb"), 1);
        loaded = boingChunk != nullptr;
        break;
    case SOUND_SUCCESS:
        successChunk = Mix_LoadWAV_RW(SDL_RWFromFile(path, "rb"), 1);
        loaded = successChunk != nullptr;
        break;
    default:
        failChunk = Mix_LoadWAV_RW(SDL_RWFromFile(path, "rb"), 1);
        loaded = failChunk != nullptr;
        break;
    }
    if (loaded)
        return true;

    char text[ERROR_BUFFER_SIZE];
    SDL_snprintf(text, sizeof(text), "Konnte Sound-Datei nicht laden!\nFehler: %s", path);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Datei fehlt", text,
                             CFramework::GetInstance()->window);
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    CFramework::GetInstance()->Shutdown();
    std::exit(1);
}

void CMySound::PlayEffect(Mix_Chunk* chunk)
{
    if (chunk == nullptr)
        return;
    if (playHook != nullptr)
        playHook(chunk);
    // -1 picks the first free channel, 0 means no repeats and the last -1 sets no time limit. With
    // no channel free the effect is dropped.
    Mix_PlayChannelTimed(-1, chunk, 0, -1);
}

void CMySound::SetPlayHook(PlayHook hook)
{
    playHook = hook;
}

void CMySound::Release()
{
    Mix_HaltMusic();
    // A slot that was not loaded is null, which SDL_mixer's free calls accept. Each handle is set
    // to null after freeing, so a second pass frees nothing twice.
    Mix_FreeMusic(music);
    music = nullptr;
    Mix_FreeChunk(boingChunk);
    boingChunk = nullptr;
    Mix_FreeChunk(successChunk);
    successChunk = nullptr;
    Mix_FreeChunk(failChunk);
    failChunk = nullptr;
    Mix_CloseAudio();
    Mix_Quit();
}
