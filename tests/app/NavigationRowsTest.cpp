/*
 * Checks that the registered navigation rows make their tool windows when the root builds its
 * forms, and that these windows can be placed, shown and closed. The tests that build a root
 * register the rows first, then call CreateCoreForms and OnAgreementClosed, and only then look the
 * windows up by name. They also cover the environment switch that shows windows at start-up, the
 * disconnect step at shutdown, and the links from navigation to the atlas. Tool form rows, links
 * and hooks are process-wide, so the fixture's TearDown puts them back.
 */
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "app/FormCreation.h"
#include "app/GLDocument.h"
#include "app/NavigationRows.h"
#include "atlas/AtlasHooks.h"
#include "gui/DisplayState.h"
#include "gui/PictureButton.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationPages.h"
#include "navigation/NavigationToolLinks.h"
#include "navigation/ProximityForm.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"

namespace {

class NavigationRowsTest : public ShellTest {
  protected:
    // The rows are removed so that a later test's root does not make these windows too. The hooks
    // are cleared because a test sets them to functions that capture its local vector by
    // reference, and calling them after that test would touch a dead object.
    void TearDown() override {
        UnregisterToolForm("IGTLForm");
        UnregisterToolForm("ProximityForm");
        GetNavigationToolLinks() = NavigationToolLinks{};
        GetAtlasHooks().navigatePage = nullptr;
        GetAtlasHooks().keyFormText = nullptr;
        ShellTest::TearDown();
    }
};

TEST_F(NavigationRowsTest, TheNavigationRowMakesTheWindowCentredAndTheSwitchShowsIt) {
    GetIGTLInterface()->SetLogPath("");
    RegisterNavigationRows();
    // Set before the root is built, and declared before it so that it also outlasts it. The list
    // mixes a known name, an unknown one and a trailing comma: the unknown name is logged and does
    // not keep the known window from being shown.
    testing_support::ScopedEnvironment show("OCULENT_SHOW_FORMS", "IGTLForm,NoSuchForm,");
    GLDocument root;
    root.CreateCoreForms();
    root.OnAgreementClosed(0);
    auto* window = dynamic_cast<IGTLForm*>(FindToolForm("IGTLForm"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(NavigationWindow.load(), window);
    // Centred in a 1280 by 1024 area with integer division: a window 401 wide would get left 439.
    EXPECT_EQ(window->GetLeft(), (1280 - window->GetWidth()) / 2);
    EXPECT_EQ(window->GetTop(), (1024 - window->GetHeight()) / 2);
    EXPECT_FALSE(window->IsHidden());
    // The front of the child list is the topmost place, so being first means the window was
    // raised.
    EXPECT_EQ(root.GetChildren().front(), window) << "raised";
    EXPECT_NE(log_.Text().find("OCULENT_SHOW_FORMS: no tool window named NoSuchForm"), std::string::npos);

    // The shutdown step without a connection: the title and the line, never a message.
    DisconnectNavigationAtShutdown();
    EXPECT_EQ(window->GetText(), "DICONNECTED");
    EXPECT_NE(log_.Text().find("Shutdown step: ButtonDisconnect"), std::string::npos);
    EXPECT_EQ(log_.Text().find("MESSAGE = "), std::string::npos);
}

TEST_F(NavigationRowsTest, TheProximityRowMakesTheFormAndTheLinksFollowTheAtlasHooksAtEachCall) {
    GetIGTLInterface()->SetLogPath("");
    RegisterNavigationRows();
    GLDocument root;
    root.CreateCoreForms();
    root.OnAgreementClosed(0);
    auto* proximity = dynamic_cast<ProximityForm*>(FindToolForm("ProximityForm"));
    ASSERT_NE(proximity, nullptr);
    EXPECT_TRUE(proximity->IsHidden());
    EXPECT_EQ(proximity->GetName(), "ProximityForm");

    // Unset hooks: the links do nothing.
    NavigateToStructure(12);
    SetKeyFormStructureText("None");
    // The hooks are set only now, long after the root was built. That the calls still arrive shows
    // that the links look the hooks up at each call instead of keeping what was there at creation.
    std::vector<std::string> calls;
    GetAtlasHooks().navigatePage = [&](int32_t id) { calls.push_back("page " + std::to_string(id)); };
    GetAtlasHooks().keyFormText = [&](const std::string& text) { calls.push_back("key " + text); };
    NavigateToStructure(12);
    SetKeyFormStructureText("Liver");
    EXPECT_EQ(calls, (std::vector<std::string>{"page 12", "key Liver"}));
    EXPECT_FALSE(DrillExists());
}

// Shown on window sizes under and over the placement's 800 rows, and after a saved place above
// the window: the whole form, its title band and close box lie inside the window, and a click
// on the close box, through the window's mouse input, closes it.
TEST_F(NavigationRowsTest, TheProximityFormOpensInsideTheWindowAndItsCloseBoxClosesIt) {
    GetIGTLInterface()->SetLogPath("");
    RegisterNavigationRows();
    const struct {
        int32_t width, height;
        bool savedAbove;
    } cases[] = {{1024, 768, false}, {1280, 1024, false}, {1280, 720, false}, {1024, 768, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.savedAbove ? ", saved above" : ""));
        // Both sizes are set before the root exists, because the form is placed while the root
        // makes it.
        ViewportSize = GuiSize = PixelSize{c.width, c.height};
        GLDocument root;
        root.CreateCoreForms();
        root.OnAgreementClosed(0);
        auto* proximity = dynamic_cast<ProximityForm*>(FindToolForm("ProximityForm"));
        ASSERT_NE(proximity, nullptr);
        EXPECT_GE(proximity->GetTop(), 0) << "placed inside";
        // Moves the form above the window after its placement, as a saved position could. Only
        // Show is left to bring it back, so the top of at least 0 checked below is its doing in
        // this case.
        if (c.savedAbove)
            proximity->SetTop(-16);
        proximity->Show();
        ASSERT_LE(proximity->GetHeight(), c.height);
        EXPECT_GE(proximity->GetLeft(), 0);
        EXPECT_GE(proximity->GetTop(), 0);
        EXPECT_LE(proximity->GetLeft() + proximity->GetWidth(), c.width);
        EXPECT_LE(proximity->GetTop() + proximity->GetHeight(), c.height);
        PictureButton* close = proximity->GetCloseBox();
        ASSERT_NE(close, nullptr);
        // The close box's position is relative to its form, so the form's own is added to reach
        // window coordinates. With the form at 200 and a box 16 wide at 380, the click lands at x
        // = 200 + 380 + 8 = 588.
        const int32_t x = proximity->GetLeft() + close->GetLeft() + close->GetWidth() / 2;
        const int32_t y = proximity->GetTop() + close->GetTop() + close->GetHeight() / 2;
        EXPECT_TRUE(x >= 0 && x < c.width && y >= 0 && y < c.height) << "close box at " << x << ", " << y;
        for (const uint32_t message : {uint32_t(WM_LBUTTONDOWN), uint32_t(WM_LBUTTONUP)}) {
            // The button state is set to match each message, down for the press and up for the
            // release, and the queue is processed after each one. Both halves are thus handled in
            // order, as a real click would be.
            SetButtonsDown(message == WM_LBUTTONDOWN ? MK_LBUTTON : 0);
            root.GetMouseInput().Enqueue(
                WindowMessage{message, message == WM_LBUTTONDOWN ? uint32_t(MK_LBUTTON) : 0u, MakePointParam(x, y)});
            root.GetMouseInput().ProcessQueue();
        }
        EXPECT_TRUE(proximity->IsHidden()) << "closed by its close box";
        SetButtonsDown(0);
    }
}

TEST_F(NavigationRowsTest, WithoutTheSwitchNoWindowIsShown) {
    // A null value stands for the variable not being set, whatever the surrounding environment
    // holds.
    testing_support::ScopedEnvironment show("OCULENT_SHOW_FORMS", nullptr);
    EXPECT_TRUE(ShowFormsFromEnvironment().empty());
}

} // namespace
