// Every tool window as the program makes it: the creation rows of every folder registered as
// at start-up, the agreement accepted on a 1280 x 1024 GUI. A control the layout of its form
// places outside the form is drawn across the form's edge or beyond it.
#include <gtest/gtest.h>

#include <string>

#include "ShellTestSupport.h"
#include "app/FormCreation.h"
#include "app/GLDocument.h"
#include "app/ToolRows.h"
#include "atlas/AtlasHooks.h"
#include "gui/CheckBox.h"
#include "gui/CheckBoxGroup.h"
#include "gui/Form.h"
#include "gui/MinimalForm.h"
#include "gui/ToolWindows.h"
#include "navigation/IGTLInterface.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationToolLinks.h"

namespace {

class ToolFormBoundsTest : public ShellTest {
  protected:
    void TearDown() override {
        ForgetToolForms();
        ShellTest::TearDown();
    }
};

TEST_F(ToolFormBoundsTest, EveryShownChildLiesInsideItsForm) {
    GetIGTLInterface()->SetLogPath("");
    RegisterToolRows();
    GLDocument root;
    root.CreateCoreForms();
    root.OnAgreementClosed(4);
    size_t forms = 0;
    for (Control* child : root.GetChildren()) {
        auto* form = dynamic_cast<Form*>(child);
        if (!form)
            continue;
        ++forms;
        auto* minimal = dynamic_cast<MinimalForm*>(form);
        for (Control* control : form->GetChildren()) {
            if (control->IsHidden())
                continue;
            // A radio group draws nothing and spans everything, so any point may reach its members.
            if (dynamic_cast<CheckBoxGroup*>(control))
                continue;
            // A docked form's auto-hide box sits on the edge tab that hangs outside the form.
            if (minimal && minimal->GetDockingEdge() != 0 && control == minimal->GetAutoHideBox())
                continue;
            EXPECT_TRUE(control->GetLeft() >= 0 && control->GetTop() >= 0 &&
                        control->GetLeft() + control->GetWidth() <= form->GetWidth() &&
                        control->GetTop() + control->GetHeight() <= form->GetHeight())
                << form->GetName() << " (" << form->GetWidth() << " x " << form->GetHeight()
                << "): " << control->GetName() << " at " << control->GetLeft() << ", " << control->GetTop() << ", "
                << control->GetWidth() << " x " << control->GetHeight();
        }
    }
    EXPECT_GE(forms, ToolFormNames().size());
}

} // namespace
