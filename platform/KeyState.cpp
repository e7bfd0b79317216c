/*
 * Keeps one live table of keys and mouse buttons, changed by the setters, and two snapshot buffers
 * that RefreshKeyState fills from it. Comparing the two snapshots shows what changed between
 * refreshes.
 */
#include "platform/KeyState.h"

#include <cstring>

#include "platform/WindowMessages.h"

uint8_t KeyStateBuffers[2][256] = {};
uint8_t* KeyState = KeyStateBuffers[0];
uint8_t* PreviousKeyState = KeyStateBuffers[1];

namespace {

uint8_t liveState[256] = {};

void SetBit(uint8_t key, bool down) {
    if (down)
        liveState[key] |= 0x80;
    else
        liveState[key] &= static_cast<uint8_t>(~0x80);
}

// Recomputed from both sides, so releasing left Shift while right Shift is held leaves VK_SHIFT
// down.
void UpdateGeneric(uint8_t generic, uint8_t left, uint8_t right) {
    SetBit(generic, (liveState[left] & 0x80) || (liveState[right] & 0x80));
}

} // namespace

// The pointers trade buffers and the older snapshot is overwritten, so read through the pointers
// and do not keep the address of one buffer.
void RefreshKeyState() {
    uint8_t* previous = KeyState;
    KeyState = PreviousKeyState;
    PreviousKeyState = previous;
    std::memcpy(KeyState, liveState, sizeof liveState);
}

void GetKeyboardState(uint8_t state[256]) { std::memcpy(state, liveState, sizeof liveState); }

bool IsKeyDown(uint8_t virtualKey) { return (liveState[virtualKey] & 0x80) != 0; }

uint32_t GetAsyncButtonState() {
    uint32_t flags = 0;
    if (IsKeyDown(VK_LBUTTON))
        flags |= MK_LBUTTON;
    if (IsKeyDown(VK_RBUTTON))
        flags |= MK_RBUTTON;
    if (IsKeyDown(VK_MBUTTON))
        flags |= MK_MBUTTON;
    return flags;
}

void SetKeyDown(uint8_t virtualKey, bool down) {
    const bool wasDown = IsKeyDown(virtualKey);
    // The toggle flips only when the key goes from up to down, so auto-repeat leaves it alone.
    // Caps Lock runs 0x00, 0x81 pressed, 0x01 released, 0x80 pressed again.
    if (down && !wasDown && (virtualKey == VK_CAPITAL || virtualKey == VK_NUMLOCK || virtualKey == VK_SCROLL))
        liveState[virtualKey] ^= 0x01;
    SetBit(virtualKey, down);
    switch (virtualKey) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        UpdateGeneric(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
        break;
    case VK_LCONTROL:
    case VK_RCONTROL:
        UpdateGeneric(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
        break;
    case VK_LMENU:
    case VK_RMENU:
        UpdateGeneric(VK_MENU, VK_LMENU, VK_RMENU);
        break;
    default:
        break;
    }
}

void SetButtonsDown(uint32_t buttonFlags) {
    SetBit(VK_LBUTTON, (buttonFlags & MK_LBUTTON) != 0);
    SetBit(VK_RBUTTON, (buttonFlags & MK_RBUTTON) != 0);
    SetBit(VK_MBUTTON, (buttonFlags & MK_MBUTTON) != 0);
}

void ClearKeyboardState() { std::memset(liveState, 0, sizeof liveState); }
