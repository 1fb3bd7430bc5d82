// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Counts heap allocations made by the main thread between Start and Stop:
// every operator new of the program and, outside sanitizer builds, every
// malloc, calloc and realloc of any library (SDL, SDL_ttf, FreeType,
// SQLite), by replacing those functions in this executable. Under the
// address sanitizer, which owns malloc itself, the C side is counted
// through SDL's memory functions instead, so only SDL's own allocations are
// seen there. Install must run first thing in main, before SDL allocates.
namespace alloc_counter
{

void Install();
void Start();
// The number of allocations since Start; counting stops.
long Stop();
// Of those, the ones made inside SDL_RenderPresent, where SDL's renderer
// runs the frame's queued drawing. They are SDL's own: the software
// renderer of the dummy driver scales the texture through a temporary
// surface when its format differs from the window's.
long InsidePresent();
// What the C side of the count covers, for the report.
const char* Coverage();

} // namespace alloc_counter
