// The tool bar's form toggles against the real tool windows, clicked through the window's mouse
// input as a user clicks: however a form was closed, the next single click of its toggle opens it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ShellTestSupport.h"
#include "app/FormCreation.h"
#include "app/GLDocument.h"
#include "app/SearchForm.h"
#include "app/ToolRows.h"
#include "atlas/AtlasHooks.h"
#include "atlas/DataSynk.h"
#include "atlas_ui/LogicEngine.h"
#include "gui/Form.h"
#include "gui/PictureButton.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "navigation/IGTLInterface.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationToolLinks.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "render/BasicVolumeTexture.h"
#include "render/VolumeTexture.h"
#include "tools/atlasgen/PackageWriters.h"

namespace {

class SearchFormTogglesTest : public ShellTest {
  protected:
    void TearDown() override {
        AtlasView = nullptr;
        ResetLogicEngineForTesting();
        ForgetToolForms();
        ShellTest::TearDown();
    }
};

// A left click at the control's centre as the window delivers it: a move there, the press and
// the release, then one frame's update.
void ClickThroughTheWindow(GLDocument& root, Control* control) {
    int32_t x = control->GetWidth() / 2;
    int32_t y = control->GetHeight() / 2;
    for (Control* c = control; c && c != &root; c = c->GetParent()) {
        x += c->GetLeft();
        y += c->GetTop();
    }
    const struct {
        uint32_t message, held;
    } steps[] = {{WM_MOUSEMOVE, 0}, {WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0}};
    for (const auto& step : steps) {
        SetButtonsDown(step.held);
        root.GetMouseInput().Enqueue(WindowMessage{step.message, step.held, MakePointParam(x, y)});
        root.GetMouseInput().ProcessQueue();
    }
    SetButtonsDown(0);
    root.Update();
}

TEST_F(SearchFormTogglesTest, OneClickOpensTheFormHoweverItWasClosed) {
    GetIGTLInterface()->SetLogPath("");
    RegisterToolRows();
    // The atlas view before the forms, as at start-up: the volume list's refill thread reads it
    // from its start, and the view outlives the forms' threads.
    DataSynk view;
    AtlasView = &view;
    GLDocument root;
    root.CreateCoreForms();
    root.OnAgreementClosed(4);
    // What the logic form and the volumes button wait for: loaded statements and a volume.
    const std::string logic = folder_ / "I.tss";
    const sample_atlas::Bytes rules = sample_atlas::WriteLogicFile({{1, "1 IMPLIES 2"}});
    testing_support::WriteFileBytes(logic, std::string(rules.begin(), rules.end()));
    LoadLogicStatements(logic);
    ASSERT_TRUE(LogicStatementsLoaded());
    auto set = std::make_shared<VolumeTexture>(nullptr, nullptr);
    view.SetVolume(set);
    view.AdoptPendingVolume();
    set->AddVolume(std::make_shared<BasicVolumeTexture>());
    auto* bar = dynamic_cast<SearchForm*>(FindToolForm("SearchForm"));
    ASSERT_NE(bar, nullptr);
    bar->Show();

    const struct {
        const char* form;
        PictureToggleButton* button;
    } toggles[] = {{"LogicForm", bar->GetLogicButton()},
                   {"PACSPreviewForm", bar->GetImportButton()},
                   {"VolumeForm", bar->GetVolumesButton()},
                   {"IGTLForm", bar->GetNavigateButton()},
                   {"VuzodaRadForm", bar->GetStatusButton()}};
    const struct {
        const char* how;
        std::function<void(Form&, PictureToggleButton&)> close;
    } closings[] = {
        {"close box", [&](Form& form, PictureToggleButton&) { ClickThroughTheWindow(root, form.GetCloseBox()); }},
        {"toggle", [&](Form&, PictureToggleButton& button) { ClickThroughTheWindow(root, &button); }},
        {"Hide",
         [&](Form& form, PictureToggleButton&) {
             form.Hide();
             root.Update();
         }},
    };
    for (const auto& toggle : toggles) {
        Form* form = FindToolForm(toggle.form);
        ASSERT_NE(form, nullptr) << toggle.form;
        ASSERT_NE(form->GetCloseBox(), nullptr) << toggle.form;
        for (const auto& closing : closings) {
            SCOPED_TRACE(std::string(toggle.form) + " closed by " + closing.how);
            // Every other window away, so nothing covers the bar or the close box.
            for (Control* child : root.GetChildren())
                if (child != bar)
                    child->Hide();
            root.Update();
            ASSERT_TRUE(form->IsHidden());
            EXPECT_FALSE(toggle.button->IsChecked());
            ClickThroughTheWindow(root, toggle.button);
            ASSERT_FALSE(form->IsHidden()) << "opened";
            EXPECT_TRUE(toggle.button->IsChecked());
            closing.close(*form, *toggle.button);
            ASSERT_TRUE(form->IsHidden()) << "closed";
            EXPECT_FALSE(toggle.button->IsChecked()) << "reads closed";
            ClickThroughTheWindow(root, toggle.button);
            EXPECT_FALSE(form->IsHidden()) << "one click opens it again";
            EXPECT_TRUE(toggle.button->IsChecked());
        }
    }
}

} // namespace
