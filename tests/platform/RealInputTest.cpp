// Real X input from xdotool reaches the window as the same records the pushed events give.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "PlatformWindow.h"

// After gtest: X11's macros (None, Bool) clash with its templates.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

int RunXdotool(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::vector<std::string> all = {"xdotool"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execvp("xdotool", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives a free key code the keysym eacute for the test's life. xdotool otherwise types it by
// remapping a scratch key code for a moment, which races with the client's keymap refresh.
class ScopedEacuteKey {
  public:
    ScopedEacuteKey() {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return;
        int minimum = 0, maximum = 0, perCode = 0;
        XDisplayKeycodes(display_, &minimum, &maximum);
        KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(minimum), maximum - minimum + 1, &perCode);
        for (int code = maximum; code > minimum && map; --code) {
            bool empty = true;
            for (int k = 0; k < perCode; ++k)
                empty = empty && map[(code - minimum) * perCode + k] == NoSymbol;
            if (empty) {
                code_ = code;
                break;
            }
        }
        if (map)
            XFree(map);
        if (code_ != 0) {
            KeySym symbols[2] = {XK_eacute, XK_Eacute};
            XChangeKeyboardMapping(display_, code_, 2, symbols, 1);
            XSync(display_, False);
        }
    }
    ~ScopedEacuteKey() {
        if (display_ && code_ != 0) {
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(display_, code_, 2, none, 1);
            XSync(display_, False);
        }
        if (display_)
            XCloseDisplay(display_);
    }
    ScopedEacuteKey(const ScopedEacuteKey&) = delete;
    ScopedEacuteKey& operator=(const ScopedEacuteKey&) = delete;

  private:
    Display* display_ = nullptr;
    int code_ = 0;
};

class RealInputTest : public PlatformWindowTest {
  protected:
    void SetUp() override {
        PlatformWindowTest::SetUp();
        if (RunXdotool({"version"}) != 0)
            GTEST_SKIP() << "xdotool is not installed";
        ShowMainWindow();
        // Wait for the window to be mapped and focused before moving anything.
        const auto until = std::chrono::steady_clock::now() + testing_support::HangTimeout;
        while (std::chrono::steady_clock::now() < until) {
            WindowMessage message;
            WaitWindowMessage(message, 50);
            if (SDL_GetKeyboardFocus())
                break;
        }
        Drain();
        ClearKeyboardState();
    }

    // The records of the kinds asked for: waits for the expected number (only a hang reaches
    // the bound, however slow the X server), then keeps any that follow within a quarter second
    // so that a surplus shows.
    std::vector<WindowMessage> Collect(std::initializer_list<uint32_t> kinds, size_t expected) {
        std::vector<WindowMessage> records;
        WindowMessage message;
        auto keep = [&] {
            for (uint32_t kind : kinds)
                if (message.message == kind)
                    records.push_back(message);
        };
        const auto giveUp = std::chrono::steady_clock::now() + testing_support::HangTimeout;
        while (records.size() < expected && std::chrono::steady_clock::now() < giveUp) {
            if (WaitWindowMessage(message, 100))
                keep();
        }
        while (WaitWindowMessage(message, 250))
            keep();
        return records;
    }
};

TEST_F(RealInputTest, MoveClickAndTypeGiveTheTableRecords) {
    int x = 0, y = 0;
    SDL_Window* window = SDL_GetKeyboardFocus();
    ASSERT_NE(window, nullptr) << "the test window never got the focus";
    SDL_GetWindowPosition(window, &x, &y);

    ASSERT_EQ(RunXdotool({"mousemove", std::to_string(x + 10), std::to_string(y + 20)}), 0);
    auto moves = Collect({WM_MOUSEMOVE}, 1);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), (WindowMessage{WM_MOUSEMOVE, 0, MakePointParam(10, 20)}));

    ASSERT_EQ(RunXdotool({"click", "1"}), 0);
    auto clicks = Collect({WM_LBUTTONDOWN, WM_LBUTTONUP}, 2);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0], (WindowMessage{WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(10, 20)}));
    EXPECT_EQ(clicks[1], (WindowMessage{WM_LBUTTONUP, 0, MakePointParam(10, 20)}));

    ASSERT_EQ(RunXdotool({"key", "ctrl+z"}), 0);
    auto keys = Collect({WM_KEYDOWN, WM_KEYUP, WM_CHAR}, 5);
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0].message, WM_KEYDOWN);
    EXPECT_EQ(keys[0].wParam, VK_CONTROL);
    EXPECT_EQ(keys[1].message, WM_KEYDOWN);
    EXPECT_EQ(keys[1].wParam, 90u);
    EXPECT_EQ(keys[2].message, WM_CHAR);
    EXPECT_EQ(keys[2].wParam, 26u);
    EXPECT_EQ(keys[3].message, WM_KEYUP);
    EXPECT_EQ(keys[4].message, WM_KEYUP);

    // The window must see the new key map before the key is typed: the change is done (its
    // own connection synced), a round trip on the window's connection then holds the map's
    // notice in its queue, and one pump reads every queued X event.
    ScopedEacuteKey eacute;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    XSync(info.info.x11.display, False);
    SDL_PumpEvents();
    Drain();
    ASSERT_EQ(RunXdotool({"type", "a\xC3\xA9"}), 0);
    auto chars = Collect({WM_CHAR}, 2);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].wParam, 97u);
    EXPECT_EQ(chars[1].wParam, 233u);
}

// While a button is held SDL grabs the pointer, and X reports positions relative to the window
// even past its left and top edges: they reach the records negative, not clamped and not as
// unsigned words near 65535.
TEST_F(RealInputTest, ADragPastTheLeftAndTopEdgesGivesNegativePositions) {
    SDL_Window* window = SDL_GetKeyboardFocus();
    ASSERT_NE(window, nullptr) << "the test window never got the focus";
    // Room left of and above the window for the pointer.
    SDL_SetWindowPosition(window, 200, 150);
    int x = 0, y = 0;
    const auto placed = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        WindowMessage message;
        WaitWindowMessage(message, 20);
        SDL_GetWindowPosition(window, &x, &y);
    } while ((x < 41 || y < 2) && std::chrono::steady_clock::now() < placed);
    ASSERT_GE(x, 41);
    ASSERT_GE(y, 2);

    // The first record of the kind at the position; a hang alone reaches the bound.
    auto awaitRecord = [](uint32_t kind, int32_t px, int32_t py) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        WindowMessage message;
        while (std::chrono::steady_clock::now() < until) {
            if (WaitWindowMessage(message, 100) && message.message == kind && PointParamX(message.lParam) == px &&
                PointParamY(message.lParam) == py)
                return message;
        }
        return WindowMessage{};
    };
    ASSERT_EQ(RunXdotool({"mousemove", std::to_string(x + 10), std::to_string(y + 20)}), 0);
    ASSERT_EQ(awaitRecord(WM_MOUSEMOVE, 10, 20).message, WM_MOUSEMOVE);
    ASSERT_EQ(RunXdotool({"mousedown", "1"}), 0);
    ASSERT_EQ(awaitRecord(WM_LBUTTONDOWN, 10, 20).message, WM_LBUTTONDOWN);

    ASSERT_EQ(RunXdotool({"mousemove", std::to_string(x - 40), std::to_string(y + 20)}), 0);
    const WindowMessage left = awaitRecord(WM_MOUSEMOVE, -40, 20);
    EXPECT_EQ(left, (WindowMessage{WM_MOUSEMOVE, MK_LBUTTON, MakePointParam(-40, 20)}));
    ASSERT_EQ(RunXdotool({"mousemove", std::to_string(x + 30), std::to_string(y - 1)}), 0);
    const WindowMessage above = awaitRecord(WM_MOUSEMOVE, 30, -1);
    EXPECT_EQ(above, (WindowMessage{WM_MOUSEMOVE, MK_LBUTTON, MakePointParam(30, -1)}));
    ASSERT_EQ(RunXdotool({"mousemove", std::to_string(x - 40), std::to_string(y - 1)}), 0);
    EXPECT_EQ(awaitRecord(WM_MOUSEMOVE, -40, -1).wParam, MK_LBUTTON);

    // The release outside still arrives, at its negative position.
    ASSERT_EQ(RunXdotool({"mouseup", "1"}), 0);
    EXPECT_EQ(awaitRecord(WM_LBUTTONUP, -40, -1), (WindowMessage{WM_LBUTTONUP, 0, MakePointParam(-40, -1)}));
}

} // namespace
