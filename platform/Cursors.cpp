/*
 * Keeps one SDL system cursor per index and shows the one asked for. LoadMouseCursors fills the
 * empty slots, SetMouseCursor picks from them, and FreeMouseCursors empties them again, so the
 * cursors can be loaded anew afterwards.
 */
#include "platform/Cursors.h"

#include <SDL2/SDL.h>

#include "platform/MainWindow.h"
#include "platform/VideoInternal.h"

namespace {

SDL_Cursor* cursors[MouseCursorCount] = {};
int32_t currentIndex = 0;
bool anySet = false;

constexpr SDL_SystemCursor SystemCursors[MouseCursorCount] = {
    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_WAIT,     SDL_SYSTEM_CURSOR_CROSSHAIR,
    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZEWE,
    SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZEALL,  SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_ARROW,
};

} // namespace

void LoadMouseCursors() {
    if (!IsVideoStarted())
        return;
    for (int32_t i = 0; i < MouseCursorCount; ++i) {
        if (!cursors[i])
            cursors[i] = SDL_CreateSystemCursor(SystemCursors[i]);
    }
}

void SetMouseCursor(int32_t index) {
    if (index < 0 || index >= MouseCursorCount)
        index = 0;
    if (anySet && index == currentIndex)
        return;
    // Remembered even when the slot is empty. Until a cursor has been shown anySet stays false, so
    // asking for the same index again after loading still shows it.
    currentIndex = index;
    if (cursors[index]) {
        SDL_SetCursor(cursors[index]);
        anySet = true;
    }
}

int32_t GetMouseCursorIndex() { return currentIndex; }

void FreeMouseCursors() {
    for (auto& cursor : cursors) {
        if (cursor)
            SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    anySet = false;
}
