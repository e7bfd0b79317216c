// The system's message box shown for real on the display: a long text (the start-up question
// about the window size, twice: wider than any test screen on one line) must come up no wider
// than the screen, and Return answers it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "platform/SystemMessageBox.h"

// After gtest: X11's macros (None, Bool) clash with its templates.
#include <X11/Xlib.h>

namespace {

// The top-level window whose _NET_WM_NAME is the name (the box sets its title in UTF-8 alone,
// which xdotool's name search does not read); 0 when there is none.
Window FindWindowNamed(Display* display, const std::string& name) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(display, children[i], netName, 0, 256, False, utf8, &type, &format, &items, &after,
                               &value) == Success &&
            value != nullptr) {
            if (std::string(reinterpret_cast<char*>(value), items) == name)
                found = children[i];
            XFree(value);
        }
    }
    if (children)
        XFree(children);
    return found;
}

TEST(SystemMessageBoxWindowTest, ALongTextFitsTheScreenAndReturnAnswersYes) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));

    testing_support::ScopedEnvironment shown("OCULENT_HEADLESS", "0");
    const std::string caption = "Window Size Mismatch";
    const std::string question = "The window size indicated in the configuration file does not equal the maximum "
                                 "screen size available for the application, would you like to fix this?";
    auto answer = std::async(std::launch::async, [&] {
        return SystemMessageBox(caption, question + " " + question, MessageBoxButtons::YesNo);
    });
    Window box = 0;
    XWindowAttributes attributes{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testing_support::HangTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        box = FindWindowNamed(display, caption);
        if (box != 0 && XGetWindowAttributes(display, box, &attributes) && attributes.map_state == IsViewable)
            break;
        box = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(box, 0u) << "the box came up";
    EXPECT_LE(attributes.width, screenWidth) << "the text is broken into lines, not cut off at the screen's sides";
    EXPECT_GE(attributes.x, 0);
    XCloseDisplay(display);

    ASSERT_EQ(std::system(("xdotool key --window " + std::to_string(box) + " Return").c_str()), 0);
    ASSERT_EQ(answer.wait_for(std::chrono::milliseconds(testing_support::HangTimeoutMs)), std::future_status::ready);
    EXPECT_EQ(answer.get(), MessageBoxAnswer::Yes);
}

} // namespace
