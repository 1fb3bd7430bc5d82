// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CPlatform.h"

#if __has_include("AppIconData.h")
#include "AppIconData.h"
#define OMBRELUX_HAVE_ICON 1
#endif

// Supplies what the game takes from its desktop: the data folder, path joining and the window
// icon. The folder is the override if one is set, else the build setting; AppendPath turns the
// backslash path below into a Unix one, so /var/games gives /var/games/Kvimbo/score/scores.db.
const char* const CPlatform::DATABASE_PATH = "\\Kvimbo\\score\\scores.db";

bool CPlatform::GetCommonDataFolder(std::string& folder)
{
    const char* base = overrideFolder != nullptr ? overrideFolder : OMBRELUX_DATA_DIR;
    if (base == nullptr || base[0] == '\0')
        return false;
    folder = base;
    return true;
}

std::string CPlatform::AppendPath(const std::string& folder, const std::string& relative)
{
    std::string joined = folder;
    // Stops at one character so that the root folder "/" survives; the check further down then
    // adds no second slash.
    while (joined.size() > 1 && joined.back() == '/')
        joined.pop_back();

    std::size_t start = 0;
    while (start < relative.size() && (relative[start] == '\\' || relative[start] == '/'))
        ++start;

    if (joined.empty() || joined.back() != '/')
        joined += '/';
    for (std::size_t i = start; i < relative.size(); ++i)
        joined += relative[i] == '\\' ? '/' : relative[i];
    return joined;
}

void CPlatform::SetWindowIcon(SDL_Window* window)
{
#ifdef OMBRELUX_HAVE_ICON
    if (window == nullptr)
        return;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<unsigned char*>(APPICON_RGBA), APPICON_SIZE, APPICON_SIZE, 32,
        APPICON_SIZE * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr)
        return;
    SDL_SetWindowIcon(window, icon);
    // The window keeps its own copy of the icon, so the surface can go; the pixels stay in
    // APPICON_RGBA.
    SDL_FreeSurface(icon);
#else
    (void)window;
#endif
}

void CPlatform::OverrideDataFolder(const char* folder)
{
    // Only the pointer is kept, so the caller's string must outlive its use.
    overrideFolder = folder;
}
