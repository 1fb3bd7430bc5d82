// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ShowError.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "shell/CFramework.h"

void FormatError(char* buffer, const char* detail, const char* message)
{
    SDL_snprintf(buffer, ERROR_BUFFER_SIZE, "%s\nFehler: %s", message, detail);
}

void ShowError(const char* detail, const char* message, bool quiet)
{
    char report[ERROR_BUFFER_SIZE];
    FormatError(report, detail, message);
    if (!quiet)
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Fehlermeldung", report,
                                 CFramework::GetInstance()->window);
    std::fprintf(stderr, "%s\n", report);
    std::fflush(stderr);
}

void LogError(const char* detail, const char* message)
{
    char report[ERROR_BUFFER_SIZE];
    FormatError(report, detail, message);
    std::fprintf(stderr, "%s\n", report);
    std::fflush(stderr);
}

void FatalError(const char* detail, const char* message)
{
    ShowError(detail, message);
    CFramework::GetInstance()->Shutdown();
    std::exit(1);
}
