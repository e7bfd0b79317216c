// The tool bar as a new user meets it: after the agreement it spans the top of the window, typing
// into its search box opens the result list over the generated sample atlas's names, Escape
// closes it, and "Quit" with "Yes" ends the program.
#include <gtest/gtest.h>

#include "OculentRun.h"

namespace {

// Pixels of the rectangle that differ between two frames.
size_t ChangedPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t width,
                     const ScreenRect& rect) {
    size_t changed = 0;
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
        for (int32_t x = rect.left; x < rect.left + rect.width; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            changed += at < a.size() && at < b.size() && a[at] != b[at];
        }
    return changed;
}

TEST(SearchEndToEnd, TypingOpensTheListEscapeClosesItAndQuitEnds) {
    OculentRun run;
    ASSERT_EQ(RunTool({AtlasgenProgram(), run.Home()}), 0);
    ASSERT_TRUE(run.StartAndAccept()) << run.LogText();
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.SearchForm.Searchbox") > 0; })) << run.LogText();
    const ScreenRect toolBar = run.Controls().at("Doc.SearchForm");
    EXPECT_EQ(toolBar.top, 0);
    EXPECT_EQ(toolBar.left, 0);
    EXPECT_EQ(toolBar.width, 1024);

    const ScreenRect box = run.Controls().at("Doc.SearchForm.Searchbox");
    // Where the list opens: one line below the box's top, as wide as the box.
    const ScreenRect list{box.left, box.top + box.height, box.width, 20};
    int32_t width = 0, height = 0;
    run.Click(box.CentreX(), box.CentreY());
    std::vector<uint32_t> closed;
    ASSERT_TRUE(WaitUntil([&] {
        closed = run.Pixels(width, height);
        return !closed.empty();
    }));

    RunTool({"xdotool", "windowfocus", "--sync", std::to_string(run.WindowId())});
    RunTool({"xdotool", "type", "--delay", "50", "lu"});
    ASSERT_TRUE(run.WaitForLog("Key Pressed (117, 'u')")) << run.LogText();
    ASSERT_TRUE(WaitUntil([&] {
        const auto open = run.Pixels(width, height);
        return ChangedPixels(closed, open, width, list) > 50;
    })) << "the list is drawn under the box";

    RunTool({"xdotool", "key", "Escape"});
    ASSERT_TRUE(run.WaitForLog("Key Pressed (VK_ESC)")) << run.LogText();
    ASSERT_TRUE(WaitUntil([&] {
        const auto now = run.Pixels(width, height);
        return ChangedPixels(closed, now, width, list) < 50;
    })) << "the list is gone";

    const ScreenRect quit = run.Controls().at("Doc.SearchForm.QuitButton");
    run.Click(quit.CentreX(), quit.CentreY());
    ASSERT_TRUE(run.WaitForLog("Quit Button Hit")) << run.LogText();
    ASSERT_TRUE(WaitUntil([&] { return run.Controls().count("Doc.MessageBox.Button_YES") > 0; }));
    const ScreenRect yes = run.Controls().at("Doc.MessageBox.Button_YES");
    run.Click(yes.CentreX(), yes.CentreY());
    int status = -1;
    ASSERT_TRUE(run.WaitForExit(status));
    EXPECT_EQ(status, 0);
    EXPECT_NE(run.LogText().find("User Selected To Quit"), std::string::npos);
}

} // namespace
