// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/CPopup.h"

#include "media/CSprite.h"

// Restarts the pop-up's age and sizes its rectangle from the sheet's dest, so the sheet must be
// non-null and already sized.
void CPopup::Init(CSprite* sheet, int left, int top, int shownFrame)
{
    sprite = sheet;
    x = static_cast<float>(left);
    y = static_cast<float>(top);
    frame = shownFrame;
    age = 0.0;
    rect = SDL_Rect{static_cast<int>(x), static_cast<int>(y), sheet->dest.w, sheet->dest.h};
}
