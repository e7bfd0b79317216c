#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "app/FormCreation.h"
#include "app/GLDocument.h"
#include "app/NavigationRows.h"
#include "atlas/AtlasHooks.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationPages.h"
#include "navigation/NavigationToolLinks.h"
#include "navigation/ProximityForm.h"

namespace {

class NavigationRowsTest : public ShellTest {
  protected:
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
    testing_support::ScopedEnvironment show("OCULENT_SHOW_FORMS", "IGTLForm,NoSuchForm,");
    GLDocument root;
    root.CreateCoreForms();
    root.OnAgreementClosed(0);
    auto* window = dynamic_cast<IGTLForm*>(FindToolForm("IGTLForm"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(NavigationWindow.load(), window);
    EXPECT_EQ(window->GetLeft(), (1280 - window->GetWidth()) / 2);
    EXPECT_EQ(window->GetTop(), (1024 - window->GetHeight()) / 2);
    EXPECT_FALSE(window->IsHidden());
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
    std::vector<std::string> calls;
    GetAtlasHooks().navigatePage = [&](int32_t id) { calls.push_back("page " + std::to_string(id)); };
    GetAtlasHooks().keyFormText = [&](const std::string& text) { calls.push_back("key " + text); };
    NavigateToStructure(12);
    SetKeyFormStructureText("Liver");
    EXPECT_EQ(calls, (std::vector<std::string>{"page 12", "key Liver"}));
    EXPECT_FALSE(DrillExists());
}

TEST_F(NavigationRowsTest, WithoutTheSwitchNoWindowIsShown) {
    testing_support::ScopedEnvironment show("OCULENT_SHOW_FORMS", nullptr);
    EXPECT_TRUE(ShowFormsFromEnvironment().empty());
}

} // namespace
