// SDL events into the window message records a Windows window procedure would have seen.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/KeyState.h"
#include "platform/MainWindow.h"
#include "platform/PumpInternal.h"
#include "platform/TextEncoding.h"

namespace {

// Last pointer position in drawable pixels. Wheel messages reuse it, because TranslateWheel takes
// no position from its event.
int32_t pointerX = 0;
int32_t pointerY = 0;
// Fraction of a wheel notch not yet sent, sign included, so the small steps of a smooth wheel or
// touchpad add up.
float wheelRemainder = 0.0f;

// Maps a key position to a virtual-key code, by offset where both sides run in the same order and
// by the switch for the rest. Zero means no counterpart, and TranslateKey then drops the event.
// The letter and digit ranges are the fallback for layouts whose symbols are not a-z or 0-9, such
// as a Cyrillic one.
uint8_t VirtualKeyOfScancode(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
        return static_cast<uint8_t>(VK_F1 + (code - SDL_SCANCODE_F1));
    if (code >= SDL_SCANCODE_F13 && code <= SDL_SCANCODE_F24)
        return static_cast<uint8_t>(VK_F1 + 12 + (code - SDL_SCANCODE_F13));
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        return static_cast<uint8_t>(VK_NUMPAD0 + 1 + (code - SDL_SCANCODE_KP_1));
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return static_cast<uint8_t>('A' + (code - SDL_SCANCODE_A));
    // SDL orders its digits 1 to 9 and then 0, while the virtual-key codes start at 0, so 0 is
    // left to the switch, as keypad 0 is.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return static_cast<uint8_t>('1' + (code - SDL_SCANCODE_1));
    switch (code) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_HELP: return VK_HELP;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_COMMA: return VK_SEPARATOR;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
    case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
    case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
    case SDL_SCANCODE_LALT: return VK_LMENU;
    case SDL_SCANCODE_RALT: return VK_RMENU;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    default: return 0;
    }
}

// Letters and digits follow the key symbol (the layout), everything else the key position.
uint8_t VirtualKeyOf(const SDL_Keysym& key) {
    // On a French layout the key in the Q position carries the symbol a and gives 'A'.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z)
        return static_cast<uint8_t>('A' + (key.sym - SDLK_a));
    // Keypad keys are kept out so that they reach the position table and become VK_NUMPAD codes.
    // The range covers all ten because SDL puts KP_0 right after KP_9.
    if (key.sym >= SDLK_0 && key.sym <= SDLK_9 && !(key.scancode >= SDL_SCANCODE_KP_1 && key.scancode <= SDL_SCANCODE_KP_0))
        return static_cast<uint8_t>('0' + (key.sym - SDLK_0));
    return VirtualKeyOfScancode(key.scancode);
}

// The messages carry the generic Shift, Ctrl and Alt codes, as Windows sends them; the key
// state also keeps the sides.
uint8_t MessageKeyOf(uint8_t virtualKey) {
    // TranslateKey applies this to the queued message alone, after SetKeyDown has had the sided
    // code; mapping any earlier would lose the side.
    switch (virtualKey) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return virtualKey;
    }
}

// Either source is enough: the live state is emptied on focus loss, while SDL's modifiers can
// still report a key that stays held.
bool AltHeld(Uint16 modifiers) { return IsKeyDown(VK_MENU) || (modifiers & KMOD_ALT) != 0; }
bool CtrlHeld(Uint16 modifiers) { return IsKeyDown(VK_CONTROL) || (modifiers & KMOD_CTRL) != 0; }

// Reads the live state, so callers update buttons and keys first; the message then carries the
// state after its own event.
uint32_t ModifierFlags() {
    uint32_t flags = GetAsyncButtonState();
    if (IsKeyDown(VK_SHIFT))
        flags |= MK_SHIFT;
    if (IsKeyDown(VK_CONTROL))
        flags |= MK_CONTROL;
    return flags;
}

uint32_t ButtonFlagsOfMask(Uint32 mask) {
    uint32_t flags = 0;
    if (mask & SDL_BUTTON_LMASK)
        flags |= MK_LBUTTON;
    if (mask & SDL_BUTTON_RMASK)
        flags |= MK_RBUTTON;
    if (mask & SDL_BUTTON_MMASK)
        flags |= MK_MBUTTON;
    return flags;
}

// Window units into drawable pixels. SDL grabs the pointer while a button is held, so a drag
// goes on outside the window and its positions pass the window's edges (negative left of and
// above it); they are kept, limited only to the record's signed 16-bit words.
void SetPointer(int32_t x, int32_t y) {
    double scaleX = 1.0, scaleY = 1.0;
    GetDrawableScale(scaleX, scaleY);
    // Floor keeps a point just outside the window outside: at scale 1.5, x = -1 gives -1.5 and
    // becomes -2. The clamp comes before the cast, since converting a double that does not fit the
    // integer is undefined.
    const auto toWord = [](double value) {
        return static_cast<int32_t>(
            std::clamp(std::floor(value), static_cast<double>(INT16_MIN), static_cast<double>(INT16_MAX)));
    };
    pointerX = toWord(x * scaleX);
    pointerY = toWord(y * scaleY);
}

void TranslateButton(const SDL_MouseButtonEvent& button, std::deque<WindowMessage>& out) {
    uint32_t flag = 0, down = 0, up = 0;
    switch (button.button) {
    case SDL_BUTTON_LEFT:
        flag = MK_LBUTTON, down = WM_LBUTTONDOWN, up = WM_LBUTTONUP;
        break;
    case SDL_BUTTON_RIGHT:
        flag = MK_RBUTTON, down = WM_RBUTTONDOWN, up = WM_RBUTTONUP;
        break;
    case SDL_BUTTON_MIDDLE:
        flag = MK_MBUTTON, down = WM_MBUTTONDOWN, up = WM_MBUTTONUP;
        break;
    default:
        return;
    }
    SetPointer(button.x, button.y);
    const bool pressed = button.state == SDL_PRESSED;
    // Changed before the message is built, so a press carries its own button's flag and a release
    // does not: with left and right held, releasing left sends MK_RBUTTON alone.
    uint32_t held = GetAsyncButtonState();
    held = pressed ? (held | flag) : (held & ~flag);
    SetButtonsDown(held);
    if (pressed) {
        // The window class has no double-click style: a left double click arrives as a
        // press; right and middle double clicks have no press of their own.
        const bool doubleClick = button.clicks % 2 == 0 && button.clicks > 0;
        // The state above is already updated, so the button still counts as held, and its release
        // still queues an up message. A third click has an odd count and arrives as a press again.
        if (doubleClick && flag != MK_LBUTTON)
            return;
        out.push_back(WindowMessage{down, ModifierFlags(), MakePointParam(pointerX, pointerY)});
    } else {
        out.push_back(WindowMessage{up, ModifierFlags(), MakePointParam(pointerX, pointerY)});
    }
}

void TranslateWheel(const SDL_MouseWheelEvent& wheel, std::deque<WindowMessage>& out) {
    float delta = wheel.preciseY;
    if (delta == 0.0f && wheel.y != 0)
        delta = static_cast<float>(wheel.y);
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
        delta = -delta;
    if (delta == 0.0f)
        return;
    wheelRemainder += delta;
    // Truncation toward zero treats both directions alike: three events of 0.4 make 1.2, send one
    // notch and leave 0.2, while -1.5 sends one notch down and leaves -0.5.
    const int notches = static_cast<int>(std::trunc(wheelRemainder));
    wheelRemainder -= static_cast<float>(notches);
    const int step = notches > 0 ? WHEEL_DELTA : -WHEEL_DELTA;
    // The signed step takes the high word, so -120 becomes 0xFF880000 and the low word stays free
    // for the modifier flags.
    const uint32_t high = static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(step))) << 16;
    for (int i = 0; i < std::abs(notches); ++i)
        out.push_back(WindowMessage{WM_MOUSEWHEEL, high | ModifierFlags(), MakePointParam(pointerX, pointerY)});
}

void PushChar(uint32_t code, std::deque<WindowMessage>& out) { out.push_back(WindowMessage{WM_CHAR, code, 1}); }

// Updates the live state, queues the key message and then, for a press that is not a system key,
// the control character if the key makes one.
void TranslateKey(const SDL_KeyboardEvent& key, std::deque<WindowMessage>& out) {
    const uint8_t virtualKey = VirtualKeyOf(key.keysym);
    if (virtualKey == 0)
        return;
    const bool pressed = key.state == SDL_PRESSED;
    // Taken before the state changes: releasing Alt clears it, yet that release still has to go
    // out as WM_SYSKEYUP when Ctrl is up.
    const bool altBefore = AltHeld(key.keysym.mod);
    SetKeyDown(virtualKey, pressed);
    const bool alt = pressed ? AltHeld(key.keysym.mod) : altBefore;
    const bool ctrl = CtrlHeld(key.keysym.mod);
    // Alt makes a system key unless Ctrl is held too (AltGr on Windows is Ctrl+Alt).
    const bool system = alt && !ctrl;
    // Bits 0-15 hold the repeat count, 16-23 the scancode, 29 Alt, 30 "was down before" and 31
    // "released". The A key (SDL scancode 4) gives 0x00040001 when pressed, 0x40040001 when
    // repeated and 0xC0040001 when released.
    uint32_t lParam = 1u | ((static_cast<uint32_t>(key.keysym.scancode) & 0xFFu) << 16);
    if (alt)
        lParam |= 1u << 29;
    if (!pressed || key.repeat)
        lParam |= 1u << 30;
    if (!pressed)
        lParam |= 1u << 31;
    const uint32_t message =
        pressed ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    out.push_back(WindowMessage{message, MessageKeyOf(virtualKey), lParam});
    // Repeats go on from here, so holding Backspace keeps sending 8.
    if (!pressed || system)
        return;
    // The control characters Windows makes from keys; printable text comes as text input.
    switch (virtualKey) {
    case VK_BACK:
        PushChar(8, out);
        return;
    case VK_TAB:
        PushChar(9, out);
        return;
    case VK_RETURN:
        PushChar(ctrl ? 10 : 13, out);
        return;
    case VK_ESCAPE:
        PushChar(27, out);
        return;
    default:
        break;
    }
    // Ctrl+C gives 67 - 65 + 1 = 3. Ctrl+Alt is left out because it may be AltGr typing a
    // character, which arrives through TranslateText.
    if (ctrl && !alt && virtualKey >= 'A' && virtualKey <= 'Z')
        PushChar(static_cast<uint32_t>(virtualKey - 'A' + 1), out);
}

void TranslateText(const SDL_TextInputEvent& text, std::deque<WindowMessage>& out) {
    // The right Alt serves as AltGr, so Alt does not count while it is held.
    const bool alt = IsKeyDown(VK_MENU) && !IsKeyDown(VK_RMENU);
    const bool ctrl = IsKeyDown(VK_CONTROL);
    // Ctrl alone makes control characters (above) and Alt alone system characters, which the
    // window procedure ignores; AltGr text passes.
    if ((ctrl && !alt) || (alt && !ctrl))
        return;
    for (uint32_t point : Utf8CodePoints(text.text)) {
        // Characters are limited to one byte: é (0xE9) passes, the euro sign (0x20AC) does not.
        // Control characters are skipped because TranslateKey makes them from the keys.
        if (point < 0x20 || point == 0x7F || point > 0xFF)
            continue;
        PushChar(point, out);
    }
}

void TranslateWindowEvent(const SDL_WindowEvent& window, std::deque<WindowMessage>& out) {
    switch (window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        double scaleX = 1.0, scaleY = 1.0;
        GetDrawableScale(scaleX, scaleY);
        // The event gives window units, scaled here to drawable pixels and rounded to the nearest:
        // 801 at 1.25 is 1001.25 and gives 1001.
        const auto width = static_cast<int32_t>(std::lround(window.data1 * scaleX));
        const auto height = static_cast<int32_t>(std::lround(window.data2 * scaleY));
        out.push_back(WindowMessage{WM_SIZE, 0, MakePointParam(width, height)});
        break;
    }
    // X keeps no copy of the window: once mapped or uncovered, only a new frame shows it.
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
        out.push_back(WindowMessage{WM_PAINT, 0, 0});
        break;
    case SDL_WINDOWEVENT_CLOSE:
        out.push_back(WindowMessage{WM_CLOSE, 0, 0});
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Keys released while another window has the focus are not reported here and would seem
        // stuck. The same table holds the mouse buttons, so they are cleared too. No key-up
        // messages are queued.
        ClearKeyboardState();
        wheelRemainder = 0.0f;
        break;
    default:
        break;
    }
}

} // namespace

// Appends what one event produces to the end of the queue: nothing for ignored events, several
// messages for a fast wheel turn or a typed string.
void TranslateEvent(const SDL_Event& event, std::deque<WindowMessage>& out) {
    switch (event.type) {
    case SDL_MOUSEMOTION:
        // SDL can also report touches as a made-up mouse; its moves and buttons are dropped.
        if (event.motion.which == SDL_TOUCH_MOUSEID)
            break;
        SetPointer(event.motion.x, event.motion.y);
        // The mask replaces all three button states, which brings the live state back in line
        // after a focus loss has cleared it.
        SetButtonsDown(ButtonFlagsOfMask(event.motion.state));
        out.push_back(WindowMessage{WM_MOUSEMOVE, ModifierFlags(), MakePointParam(pointerX, pointerY)});
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.which == SDL_TOUCH_MOUSEID)
            break;
        TranslateButton(event.button, out);
        break;
    case SDL_MOUSEWHEEL:
        TranslateWheel(event.wheel, out);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(event.key, out);
        break;
    case SDL_TEXTINPUT:
        TranslateText(event.text, out);
        break;
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event.window, out);
        break;
    default:
        break;
    }
}

// Resets the pointer and wheel alone; held keys and buttons are cleared by ClearKeyboardState.
void ResetEventTranslation() {
    pointerX = pointerY = 0;
    wheelRemainder = 0.0f;
}
