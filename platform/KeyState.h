// The keyboard state as a 256-byte array by virtual-key code (bit 7: down; bit 0: toggled,
// for Caps, Num and Scroll Lock), kept from the translated window events, so injected and
// real input agree. Main thread only.
#pragma once

#include <cstdint>

// The window procedure's snapshots: it swaps the pointers and refills KeyState at every
// keyboard message (RefreshKeyState).
extern uint8_t KeyStateBuffers[2][256];
extern uint8_t* KeyState;
extern uint8_t* PreviousKeyState;
void RefreshKeyState();

// The live state as the events translated so far left it.
void GetKeyboardState(uint8_t state[256]);
bool IsKeyDown(uint8_t virtualKey);
// MK_LBUTTON | MK_RBUTTON | MK_MBUTTON of the buttons held now.
uint32_t GetAsyncButtonState();

// Updates of the live state by the event translation (and by tests).
// Sided Shift/Ctrl/Alt (160-165) also set the generic 16/17/18 while either side is down.
void SetKeyDown(uint8_t virtualKey, bool down);
void SetButtonsDown(uint32_t buttonFlags);
// Focus loss: nothing is held any more, toggles included.
void ClearKeyboardState();
