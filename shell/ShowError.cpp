// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ShowError.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/CFramework.h"
#include "shell/PlainTerminalText.h"

// Library and database text can carry anything out of the score file; the
// report reaches a terminal only as plain text.
static std::string Plain(const char* text)
{
    // A std::string must not be built from a null pointer, so null counts as empty text.
    return PlainTerminalText(text != nullptr ? text : "");
}

void FormatError(char* buffer, const char* detail, const char* message)
{
    // The temporary strings live until the call returns, which keeps both c_str pointers valid. A
    // report that is too long is cut and still ends in a zero byte.
    SDL_snprintf(buffer, ERROR_BUFFER_SIZE, "%s\nFehler: %s", Plain(message).c_str(), Plain(detail).c_str());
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
    // The report comes before Shutdown, while the window that the box is parented to can still be
    // there. Shutdown is called by hand because std::exit does not unwind the callers' local
    // objects.
    ShowError(detail, message);
    CFramework::GetInstance()->Shutdown();
    std::exit(1);
}
