// SDL events pushed into the queue come out as the window records of the Windows program.
#include <csignal>
#include <string>

#include "PlatformWindow.h"

namespace {

// state is SDL's mask of the buttons held during the move, which is separate from the press and
// release events that Button builds.
SDL_Event Motion(int x, int y, Uint32 state) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.state = state;
    return event;
}

// clicks is SDL's running click count, so 2 marks the second press of a double click. The record
// table depends on it, because the right and middle buttons give no press record at 2 but do at 1
// or 3.
SDL_Event Button(Uint8 button, bool down, Uint8 clicks, int x = 10, int y = 20) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = clicks;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event Wheel(int x, int y, bool flipped = false) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.x = x;
    event.wheel.y = y;
    // The precise fields must be filled as well as the whole ones: the fraction test below changes
    // only preciseY and still expects a notch, so that is the field the translation has to follow.
    event.wheel.preciseX = static_cast<float>(x);
    event.wheel.preciseY = static_cast<float>(y);
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return event;
}

SDL_Event Key(SDL_Scancode code, bool down, Uint16 modifiers = KMOD_NONE, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = code;
    // The keycode is looked up in SDL's current keymap, so it agrees with the scancode as it would
    // in a real event.
    event.key.keysym.sym = SDL_GetKeyFromScancode(code);
    // Pushing an event does not change SDL's own modifier state, so a test that wants Ctrl or Alt
    // held has to say so in each event.
    event.key.keysym.mod = modifiers;
    return event;
}

SDL_Event Text(const std::string& utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // copy() adds no terminating NUL. The limit keeps the last byte of SDL's 32-byte array
    // untouched, so at most 31 bytes of UTF-8 are taken.
    utf8.copy(event.text.text, sizeof event.text.text - 1);
    return event;
}

// data1 and data2 are the new width and height for SIZE_CHANGED; the other kinds used here leave
// them 0.
SDL_Event WindowEvent(Uint8 kind, int data1 = 0, int data2 = 0) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
}

// Callers pass coordinates that already fit a signed 16-bit word. For a pointer at -40000 the
// table expects -32768, the nearest limit; keeping just the low 16 bits would have given 25536.
constexpr uint32_t Point(int x, int y) {
    return MakePointParam(x, y);
}
constexpr uint32_t WheelUp = 120u << 16;
// One notch is 120 in the high word, signed. Going through uint16_t turns -120 into 65416
// (0xFF88), so the result is 0xFF880000 with a low word of zero, meaning no button or key held.
constexpr uint32_t WheelDown = static_cast<uint32_t>(static_cast<uint16_t>(-120)) << 16;

// Only message and wParam, and lParam where it carries a position or size.
struct Expected {
    uint32_t message;
    uint32_t wParam;
    // Wider than the record's own field so that -1 stays free as a marker: a packed position
    // converted from uint32_t is never negative here, even with its top bit set as in Point(-40,
    // -1).
    int64_t lParam; // -1: not compared
};

class EventTranslationTest : public PlatformWindowTest {
  protected:
    // Pushes the whole batch before pumping, so the records come back in event order. The pump's
    // button, key and pointer state carries over from one call to the next, which the later tests
    // build on. The loop copies each event because SDL_PushEvent takes a non-const pointer; it
    // returns 1 when the event was queued, 0 when a filter dropped it.
    std::vector<WindowMessage> Translate(const std::vector<SDL_Event>& events) {
        for (SDL_Event event : events)
            EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        return Drain();
    }
};

// The cases share one window and run in order with no reset between them, so a press left open in
// one can show in the next. That is why the releases after a double or triple click are cases of
// their own, and why Ctrl+Z and Ctrl+Enter end by letting go of Ctrl.
TEST_F(EventTranslationTest, RecordTable) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::vector<Expected> records;
    };
    const Uint16 ctrl = KMOD_LCTRL;
    // An empty record list means the events must produce nothing. WM_CHAR carries a single-byte
    // code: é is U+00E9 and arrives as 233, while the euro sign, U+20AC, does not fit and gives no
    // record. Ctrl with a letter gives its place in the alphabet, so Z gives 26, and Ctrl+Enter
    // gives 10 where Enter alone gives 13. Under Alt, the key records change to their WM_SYS
    // forms.
    const std::vector<Case> cases = {
        {"move with left held", {Motion(10, 20, SDL_BUTTON_LMASK)}, {{WM_MOUSEMOVE, MK_LBUTTON, Point(10, 20)}}},
        // SDL reports positions outside the window only while it grabs the pointer for a drag:
        // they are kept (signed) rather than clamped to the drawable, so the drag goes on.
        {"move past the drawable keeps its signed position, not clamped",
         {Motion(-5, 700, SDL_BUTTON_LMASK)},
         {{WM_MOUSEMOVE, MK_LBUTTON, Point(-5, 700)}}},
        {"a position beyond the record's words is limited to them",
         {Motion(-40000, 40000, SDL_BUTTON_LMASK)},
         {{WM_MOUSEMOVE, MK_LBUTTON, Point(-32768, 32767)}}},
        {"a release left of the window",
         {Button(SDL_BUTTON_LEFT, false, 1, -40, -1)},
         {{WM_LBUTTONUP, 0, Point(-40, -1)}}},
        {"left double click is a press",
         {Button(SDL_BUTTON_LEFT, true, 2), Button(SDL_BUTTON_LEFT, false, 2)},
         {{WM_LBUTTONDOWN, MK_LBUTTON, Point(10, 20)}, {WM_LBUTTONUP, 0, Point(10, 20)}}},
        {"right double click has no press", {Button(SDL_BUTTON_RIGHT, true, 2)}, {}},
        {"its release stays", {Button(SDL_BUTTON_RIGHT, false, 2)}, {{WM_RBUTTONUP, 0, Point(10, 20)}}},
        {"right triple click is a press",
         {Button(SDL_BUTTON_RIGHT, true, 3)},
         {{WM_RBUTTONDOWN, MK_RBUTTON, Point(10, 20)}}},
        {"right release after it", {Button(SDL_BUTTON_RIGHT, false, 3)}, {{WM_RBUTTONUP, 0, Point(10, 20)}}},
        {"middle double click has no press", {Button(SDL_BUTTON_MIDDLE, true, 2)}, {}},
        {"middle release after it", {Button(SDL_BUTTON_MIDDLE, false, 2)}, {{WM_MBUTTONUP, 0, Point(10, 20)}}},
        {"middle single click",
         {Button(SDL_BUTTON_MIDDLE, true, 1), Button(SDL_BUTTON_MIDDLE, false, 1)},
         {{WM_MBUTTONDOWN, MK_MBUTTON, Point(10, 20)}, {WM_MBUTTONUP, 0, Point(10, 20)}}},
        {"wheel away", {Wheel(0, 1)}, {{WM_MOUSEWHEEL, WheelUp, -1}}},
        {"wheel three towards",
         {Wheel(0, -3)},
         {{WM_MOUSEWHEEL, WheelDown, -1}, {WM_MOUSEWHEEL, WheelDown, -1}, {WM_MOUSEWHEEL, WheelDown, -1}}},
        {"flipped wheel is inverted", {Wheel(0, 1, true)}, {{WM_MOUSEWHEEL, WheelDown, -1}}},
        {"horizontal wheel", {Wheel(2, 0)}, {}},
        {"Home", {Key(SDL_SCANCODE_HOME, true)}, {{WM_KEYDOWN, 36, -1}}},
        {"Delete", {Key(SDL_SCANCODE_DELETE, true)}, {{WM_KEYDOWN, 46, -1}}},
        {"PgUp", {Key(SDL_SCANCODE_PAGEUP, true)}, {{WM_KEYDOWN, 33, -1}}},
        {"F8", {Key(SDL_SCANCODE_F8, true)}, {{WM_KEYDOWN, 119, -1}}},
        {"Print Screen", {Key(SDL_SCANCODE_PRINTSCREEN, true)}, {{WM_KEYDOWN, 44, -1}}},
        {"keypad 5", {Key(SDL_SCANCODE_KP_5, true)}, {{WM_KEYDOWN, 101, -1}}},
        {"comma", {Key(SDL_SCANCODE_COMMA, true)}, {{WM_KEYDOWN, 188, -1}}},
        {"key up", {Key(SDL_SCANCODE_HOME, false)}, {{WM_KEYUP, 36, -1}}},
        {"Ctrl+Z",
         {Key(SDL_SCANCODE_LCTRL, true, ctrl), Key(SDL_SCANCODE_Z, true, ctrl), Key(SDL_SCANCODE_Z, false, ctrl),
          Key(SDL_SCANCODE_LCTRL, false)},
         {{WM_KEYDOWN, VK_CONTROL, -1},
          {WM_KEYDOWN, 90, -1},
          {WM_CHAR, 26, -1},
          {WM_KEYUP, 90, -1},
          {WM_KEYUP, VK_CONTROL, -1}}},
        {"Backspace", {Key(SDL_SCANCODE_BACKSPACE, true)}, {{WM_KEYDOWN, 8, -1}, {WM_CHAR, 8, -1}}},
        {"Tab", {Key(SDL_SCANCODE_TAB, true)}, {{WM_KEYDOWN, 9, -1}, {WM_CHAR, 9, -1}}},
        {"Enter", {Key(SDL_SCANCODE_RETURN, true)}, {{WM_KEYDOWN, 13, -1}, {WM_CHAR, 13, -1}}},
        {"Escape", {Key(SDL_SCANCODE_ESCAPE, true)}, {{WM_KEYDOWN, 27, -1}, {WM_CHAR, 27, -1}}},
        {"Ctrl+Enter",
         {Key(SDL_SCANCODE_LCTRL, true, ctrl), Key(SDL_SCANCODE_RETURN, true, ctrl), Key(SDL_SCANCODE_LCTRL, false)},
         {{WM_KEYDOWN, VK_CONTROL, -1}, {WM_KEYDOWN, 13, -1}, {WM_CHAR, 10, -1}, {WM_KEYUP, VK_CONTROL, -1}}},
        {"repeats repeat",
         {Key(SDL_SCANCODE_BACKSPACE, true, KMOD_NONE, true)},
         {{WM_KEYDOWN, 8, -1}, {WM_CHAR, 8, -1}}},
        {"text aé", {Text("a\xC3\xA9")}, {{WM_CHAR, 97, -1}, {WM_CHAR, 233, -1}}},
        {"text euro", {Text("\xE2\x82\xAC")}, {}},
        {"Alt+F4",
         {Key(SDL_SCANCODE_LALT, true, KMOD_LALT), Key(SDL_SCANCODE_F4, true, KMOD_LALT),
          Key(SDL_SCANCODE_F4, false, KMOD_LALT), Key(SDL_SCANCODE_LALT, false)},
         {{WM_SYSKEYDOWN, VK_MENU, -1}, {WM_SYSKEYDOWN, 115, -1}, {WM_SYSKEYUP, 115, -1}, {WM_SYSKEYUP, VK_MENU, -1}}},
        {"resize", {WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600)}, {{WM_SIZE, 0, Point(800, 600)}}},
        {"close", {WindowEvent(SDL_WINDOWEVENT_CLOSE)}, {{WM_CLOSE, 0, 0}}},
        {"shown", {WindowEvent(SDL_WINDOWEVENT_SHOWN)}, {{WM_PAINT, 0, 0}}},
        {"exposed", {WindowEvent(SDL_WINDOWEVENT_EXPOSED)}, {{WM_PAINT, 0, 0}}},
    };
    for (const auto& c : cases) {
        const auto records = Translate(c.events);
        // Must be fatal: the loop below indexes both lists by the same i. A mismatch therefore
        // also skips the remaining cases.
        ASSERT_EQ(records.size(), c.records.size()) << c.name;
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].message, c.records[i].message) << c.name << " #" << i;
            EXPECT_EQ(records[i].wParam, c.records[i].wParam) << c.name << " #" << i;
            if (c.records[i].lParam >= 0) {
                // Casting back to 32 bits restores exactly the value Point made.
                EXPECT_EQ(records[i].lParam, static_cast<uint32_t>(c.records[i].lParam)) << c.name << " #" << i;
            }
        }
    }
}

TEST_F(EventTranslationTest, WheelCarriesThePointerAndSumsFractions) {
    // The wheel event below sets no position, and pushed events do not move SDL's own pointer, so
    // the 30, 40 expected at the end can only be remembered from this move.
    Translate({Motion(30, 40, 0)});
    SDL_Event half = Wheel(0, 0);
    half.wheel.preciseY = 0.5f;
    // Half a notch is held back, not dropped or rounded up: the second half brings the sum to 0.5
    // + 0.5 = 1 and releases one record of 120.
    EXPECT_TRUE(Translate({half}).empty());
    const auto records = Translate({half});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (WindowMessage{WM_MOUSEWHEEL, WheelUp, Point(30, 40)}));
}

TEST_F(EventTranslationTest, ButtonStateFollowsTheEvents) {
    Translate({Button(SDL_BUTTON_LEFT, true, 1)});
    // The state changes when the pump takes the press, not when it is pushed; Translate has
    // drained the queue by now.
    EXPECT_EQ(GetAsyncButtonState(), MK_LBUTTON);
    const auto move = Translate({Motion(1, 1, SDL_BUTTON_LMASK)});
    ASSERT_EQ(move.size(), 1u);
    EXPECT_EQ(move[0].wParam, MK_LBUTTON);
    Translate({Button(SDL_BUTTON_LEFT, false, 1)});
    EXPECT_EQ(GetAsyncButtonState(), 0u);
}

TEST_F(EventTranslationTest, KeyStateKeepsSidesAndClearsOnFocusLoss) {
    Translate({Key(SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT)});
    // Each refresh moves the current table to PreviousKeyState before taking the new one. In both,
    // 0x80 marks a key that is down and 0x01 a toggle that is on.
    RefreshKeyState();
    EXPECT_TRUE(KeyState[VK_SHIFT] & 0x80);
    EXPECT_TRUE(KeyState[VK_LSHIFT] & 0x80);
    EXPECT_FALSE(KeyState[VK_RSHIFT] & 0x80);
    // Shift was up at the refresh before, so comparing the two tables shows a fresh press.
    EXPECT_FALSE(PreviousKeyState[VK_SHIFT] & 0x80);

    const auto move = Translate({Motion(3, 4, 0)});
    ASSERT_EQ(move.size(), 1u);
    // The motion event itself names no modifier, so MK_SHIFT has to come from the tracked key
    // state.
    EXPECT_EQ(move[0].wParam, MK_SHIFT);

    Translate({Key(SDL_SCANCODE_CAPSLOCK, true), Key(SDL_SCANCODE_CAPSLOCK, false)});
    RefreshKeyState();
    // Compared exactly: after press and release the toggle bit is on and the down bit is gone.
    EXPECT_EQ(KeyState[VK_CAPITAL], 0x01);
    // Shift has had no key-up, so it is still down in the table of the first refresh, which is now
    // the previous one.
    EXPECT_TRUE(PreviousKeyState[VK_SHIFT] & 0x80);

    Translate({Button(SDL_BUTTON_RIGHT, true, 1), Button(SDL_BUTTON_MIDDLE, true, 1)});
    RefreshKeyState();
    EXPECT_FALSE(KeyState[VK_LBUTTON] & 0x80);
    EXPECT_TRUE(KeyState[VK_RBUTTON] & 0x80);
    EXPECT_TRUE(KeyState[VK_MBUTTON] & 0x80);

    Translate({WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)});
    RefreshKeyState();
    // Focus loss clears toggles too: Caps Lock was 0x01 before and must be 0 here, along with
    // Shift and both mouse buttons, for which no release event came.
    for (int key = 0; key < 256; ++key)
        EXPECT_EQ(KeyState[key], 0) << key;
    EXPECT_EQ(GetAsyncButtonState(), 0u);
}

TEST_F(EventTranslationTest, RealResizeArrivesAsSize) {
    SetMainWindowSize(320, 200);
    std::vector<WindowMessage> records;
    WindowMessage message;
    // The X server answers in its own time: other records may come first.
    const auto giveUp = std::chrono::steady_clock::now() + testing_support::HangTimeout;
    // Stops at the first WM_SIZE and drops other records, so the count of 1 below proves that it
    // arrived, not that it came only once.
    while (records.empty() && std::chrono::steady_clock::now() < giveUp) {
        if (WaitWindowMessage(message, testing_support::HangTimeoutMs) && message.message == WM_SIZE)
            records.push_back(message);
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].lParam, Point(320, 200));
}

TEST_F(EventTranslationTest, SignalDuringAWaitEndsItWithinTheBound) {
    InstallTerminationSignalHandlers();
    // raise() returns after the handler has run on this thread, so the request is pending before
    // the wait starts. Without the handlers installed first, SIGTERM would end the test process.
    std::raise(SIGTERM);
    WindowMessage message;
    ASSERT_TRUE(WaitWindowMessage(message, testing_support::HangTimeoutMs));
    EXPECT_EQ(message.message, WM_CLOSE);
    EXPECT_TRUE(Drain().empty());
}

} // namespace
