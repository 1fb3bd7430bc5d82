// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

#include <string>

// The little the game needs from the desktop around it: the machine-wide
// folder that holds the shared score database, joining a relative path onto
// it, and the window icon. The folder is fixed when the game is built
// (OMBRELUX_DATA_DIR, /var/games by default); the game never creates it.
class CPlatform
{
public:
    // Fills folder with the machine-wide data folder; false when none is known.
    static bool GetCommonDataFolder(std::string& folder);

    // Joins a relative path written with '\' or '/' onto folder, with exactly
    // one '/' between them and '/' as separator throughout.
    static std::string AppendPath(const std::string& folder, const std::string& relative);

    // The relative path of the score database below the data folder.
    static const char* const DATABASE_PATH;

    // Gives the window the game's icon (compiled into the program).
    static void SetWindowIcon(SDL_Window* window);

    // Tests point the data folder at a folder of their own; nullptr restores
    // the built-in one.
    static void OverrideDataFolder(const char* folder);

private:
    inline static const char* overrideFolder = nullptr;
};
