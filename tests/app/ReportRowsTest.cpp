// The shell's rows of the areas-of-interest forms and the report, and the window's minimum
// width that follows the areas form's layout.
#include <gtest/gtest.h>

#include <algorithm>

#include "ShellTestSupport.h"
#include "app/FormCreation.h"
#include "app/GLDocument.h"
#include "app/ReportRows.h"
#include "app/main/MainLoop.h"
#include "atlas_ui/AreaOfInterestForm.h"
#include "atlas_ui/DiagnosticForm.h"
#include "gui/Layouts.h"
#include "gui/ToolWindows.h"

namespace {

class ReportRowsTest : public ShellTest {
  protected:
    // Unregisters all three rows, so that roots made by later tests do not create these forms.
    void TearDown() override {
        for (const char* name : {"AreaOfInterestPreviewForm", "AreaOfInterestForm", "DiagnosticForm"})
            UnregisterToolForm(name);
        ShellTest::TearDown();
    }
};

// Without a form, or with one that has no content layout yet, the width is 910. Once the layout
// exists it is the layout's fixed width plus 40, but at least 912: a fixed width of 900 gives 940,
// while 800 would give 840 and is raised to 912. The rows have to be registered before the root
// makes its forms.
TEST_F(ReportRowsTest, TheRowsMakeTheFormsAndTheMinimumWidthFollowsTheAreasForm) {
    EXPECT_EQ(MinimumWindowWidth(nullptr), 910);
    Form bare(nullptr, "Bare", 0, 0, 100, 100, true);
    EXPECT_EQ(MinimumWindowWidth(&bare), 910) << "no layout yet";

    RegisterReportRows();
    GLDocument root;
    root.CreateCoreForms();
    root.OnAgreementClosed(0);
    auto* areas = dynamic_cast<AreaOfInterestForm*>(FindToolForm("AreaOfInterestForm"));
    ASSERT_NE(areas, nullptr);
    EXPECT_NE(dynamic_cast<AreaOfInterestPreviewForm*>(FindToolForm("AreaOfInterestPreviewForm")), nullptr);
    EXPECT_NE(dynamic_cast<DiagnosticForm*>(FindToolForm("DiagnosticForm")), nullptr);
    EXPECT_EQ(MinimumWindowWidth(areas), std::max(912, areas->GetContentLayout()->GetFixedWidth() + 40));
}

} // namespace
