// The volume tools' rows: the root's creation rows of "LightingForm", "WindowForm",
// "ClipPlaneForm", "DrillForm" and "DisplacementForm" make the real forms once their factories
// are registered, and the navigation pages reach the drill window through their links.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "ShellTestSupport.h"
#include "app/VolumeToolRows.h"
#include "atlas/AtlasHooks.h"
#include "gui/Label.h"
#include "gui/ToolWindows.h"
#include "navigation/NavigationToolLinks.h"
#include "volume_tools/ClipPlaneForm.h"
#include "volume_tools/DTIImportForm.h"
#include "volume_tools/DisplacementForm.h"
#include "volume_tools/DrillForm.h"
#include "volume_tools/LightingForm.h"
#include "volume_tools/VolumeForm.h"
#include "volume_tools/VolumeList.h"
#include "volume_tools/VolumeRegistrationForm.h"
#include "volume_tools/WindowingForm.h"

namespace {

class VolumeToolRowsTest : public ShellTest {
  protected:
    // Removes rows from the registry, which is global and outlives the test. The drill slot and
    // the navigation links are emptied as well, so that no later test reaches a form or link left
    // from this one. The base class then resets the shell's own globals.
    void TearDown() override {
        for (const char* name :
             {"DTIImportForm", "LightingForm", "WindowForm", "ClipPlaneForm", "DrillForm", "DisplacementForm"})
            UnregisterToolForm(name);
        SetToolForm("DrillForm", nullptr);
        GetNavigationToolLinks() = NavigationToolLinks{};
        ShellTest::TearDown();
    }
    // Looks the factory up by row name and calls it as a creation row would. The returned pointer
    // owns the form, so the form is destroyed when the caller's scope ends. An unregistered name
    // records a failure and gives null.
    static std::unique_ptr<Form> Make(const char* name) {
        const ToolFormFactory factory = FindToolFormFactory(name);
        EXPECT_TRUE(factory) << name;
        return factory ? std::unique_ptr<Form>(factory(nullptr, name, 10, 10, 400, 100)) : nullptr;
    }
};

TEST_F(VolumeToolRowsTest, RegisteredFactoriesMakeTheRealFormsUnderTheirRowNames) {
    RegisterVolumeToolRows();
    const auto lighting = Make("LightingForm");
    const auto windowing = Make("WindowForm");
    const auto clip = Make("ClipPlaneForm");
    EXPECT_NE(dynamic_cast<LightingForm*>(lighting.get()), nullptr);
    EXPECT_NE(dynamic_cast<WindowingForm*>(windowing.get()), nullptr);
    EXPECT_NE(dynamic_cast<ClipPlaneForm*>(clip.get()), nullptr);
    // The null check comes first, so a form that was not made is reported as a failure here.
    for (const Form* form : {lighting.get(), windowing.get(), clip.get()})
        EXPECT_TRUE(form != nullptr && form->IsHidden()) << "made hidden";
    EXPECT_EQ(windowing->GetName(), "WindowForm");
    // This row is only looked up; its form is not made here.
    EXPECT_TRUE(FindToolFormFactory("DTIImportForm"));
}

TEST_F(VolumeToolRowsTest, TheRegistrationRowMakesTheManualRegistrationFormHidden) {
    RegisterVolumeToolRows();
    const auto form = Make("VolumeRegistrationForm");
    // TearDown's list does not name this form, so the test removes the row itself. It does so
    // before the ASSERT, which would leave the test early when it fails.
    UnregisterToolForm("VolumeRegistrationForm");
    ASSERT_NE(dynamic_cast<VolumeRegistrationForm*>(form.get()), nullptr);
    EXPECT_TRUE(form->IsHidden());
    EXPECT_NE(form->GetCloseBox(), nullptr);
}

TEST_F(VolumeToolRowsTest, TheVolumeRowMakesTheImageSetsFormHiddenWithItsListWorkerRunning) {
    RegisterVolumeToolRows();
    const auto form = Make("VolumeForm");
    UnregisterToolForm("VolumeForm");
    // The concrete type is needed to reach the list. The same cast proves that the row makes the
    // real form.
    auto* volumes = dynamic_cast<VolumeForm*>(form.get());
    ASSERT_NE(volumes, nullptr);
    EXPECT_TRUE(form->IsHidden());
    EXPECT_EQ(form->GetText(), "Image Sets");
    EXPECT_TRUE(volumes->GetList()->IsWorkerRunning());
}

TEST_F(VolumeToolRowsTest, TheDrillAndDisplacementRowsMakeTheRealForms) {
    RegisterVolumeToolRows();
    const auto drill = Make("DrillForm");
    EXPECT_NE(dynamic_cast<DrillForm*>(drill.get()), nullptr);
    // Neither registering the rows nor making the drill form fills the displacement slot; it
    // belongs to the displacement form alone.
    EXPECT_FALSE(GetAtlasHooks().displacement);
    {
        // The inner block ends the form's life, so that the check after it can see the slot
        // emptied by the form's destruction.
        const auto displacement = Make("DisplacementForm");
        EXPECT_NE(dynamic_cast<DisplacementForm*>(displacement.get()), nullptr);
        EXPECT_TRUE(GetAtlasHooks().displacement) << "the form fills the slot";
        EXPECT_TRUE(displacement->IsHidden());
    }
    EXPECT_FALSE(GetAtlasHooks().displacement) << "and empties it when it goes";
}

TEST_F(VolumeToolRowsTest, TheNavigationLinksReachTheDrillWindowWhileItExists) {
    RegisterVolumeToolRows();
    NavigationToolLinks& links = GetNavigationToolLinks();
    // All five links are checked before use, because calling an empty std::function would throw.
    ASSERT_TRUE(links.DrillExists && links.ShowDrill && links.DrillRadiusSlider && links.SetDrillOrigin &&
                links.SetDrillDestination);
    EXPECT_FALSE(DrillExists());
    EXPECT_EQ(links.DrillRadiusSlider(), nullptr);
    // With no drill window these calls must simply do nothing. There is no result to compare; the
    // test only has to get past them.
    links.ShowDrill();
    links.SetDrillOrigin(1, 2, 3);

    const auto form = Make("DrillForm");
    auto* drill = dynamic_cast<DrillForm*>(form.get());
    ASSERT_NE(drill, nullptr);
    // Make does not publish the form, so the test puts it into the slot through which the links
    // find the window.
    SetToolForm("DrillForm", drill);
    EXPECT_TRUE(DrillExists());
    EXPECT_EQ(links.DrillRadiusSlider(), drill->GetRadiusSlider());
    links.ShowDrill();
    EXPECT_FALSE(drill->IsHidden());
    links.SetDrillOrigin(10.7, -3.2, 99.9);
    links.SetDrillDestination(-1.5, 2.5, 7.0);
    EXPECT_EQ(drill->GetOrigin(), glm::dvec3(10.7, -3.2, 99.9));
    // The label drops the fraction toward zero while the form keeps the full values: 10.7 shows as
    // 10, -3.2 as -3 and 99.9 as 99. Rounding would show 11, and rounding down would show -4.
    EXPECT_EQ(drill->GetOriginPositionLabel()->GetText(), "(10, -3, 99)");
    EXPECT_EQ(drill->GetDestinationPositionLabel()->GetText(), "(-1, 2, 7)");

    // A peer's point that is not a number changes nothing.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One bad coordinate rejects the whole point. The zeros beside it are valid, yet they must not
    // replace the stored -3.2 and 99.9.
    links.SetDrillOrigin(nan, 0, 0);
    links.SetDrillDestination(0, std::numeric_limits<double>::infinity(), 0);
    EXPECT_EQ(drill->GetOrigin(), glm::dvec3(10.7, -3.2, 99.9));
    EXPECT_EQ(drill->GetDestination(), glm::dvec3(-1.5, 2.5, 7.0));
    EXPECT_EQ(drill->GetDestinationPositionLabel()->GetText(), "(-1, 2, 7)");
    // The local pointer still owns the form and destroys it when the test returns, so the slot is
    // emptied first and never holds a dead pointer.
    SetToolForm("DrillForm", nullptr);
}

} // namespace
