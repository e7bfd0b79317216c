// The tool bar's window buttons reach the real window: without a window manager nothing visible
// changes and nothing fails.
#include "GLTestWindow.h"
#include "platform/MainWindow.h"

namespace {

class SearchFormWindowTest : public GLWindowTest {};

TEST_F(SearchFormWindowTest, OnTopAndMinimizeReachTheRealWindow) {
    OpenWindow(64, 64);
    ASSERT_TRUE(HasMainWindow());
    SetMainWindowTopMost(true);
    SetMainWindowTopMost(false);
    MinimizeMainWindow();
    ShowMainWindow();
    EXPECT_TRUE(HasMainWindow());
    EXPECT_TRUE(HasMainGLContext());
}

} // namespace
