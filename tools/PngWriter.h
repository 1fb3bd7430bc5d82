// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

#include <string>

// Saves a surface as an 8-bit RGB PNG. The image data goes into "stored"
// (uncompressed) deflate blocks, so no compression library is needed; the
// files are large but any viewer reads them. False when the file cannot be
// written.
bool WritePng(const std::string& path, SDL_Surface* surface);
