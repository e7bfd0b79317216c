// The volume tools' rows: the root's creation rows of "LightingForm", "WindowForm" and
// "ClipPlaneForm" make the real forms once their factories are registered.
#include <gtest/gtest.h>

#include <memory>

#include "ShellTestSupport.h"
#include "app/VolumeToolRows.h"
#include "gui/ToolWindows.h"
#include "volume_tools/ClipPlaneForm.h"
#include "volume_tools/DTIImportForm.h"
#include "volume_tools/LightingForm.h"
#include "volume_tools/VolumeForm.h"
#include "volume_tools/VolumeList.h"
#include "volume_tools/VolumeRegistrationForm.h"
#include "volume_tools/WindowingForm.h"

namespace {

class VolumeToolRowsTest : public ShellTest {
  protected:
    void TearDown() override {
        for (const char* name : {"DTIImportForm", "LightingForm", "WindowForm", "ClipPlaneForm"})
            UnregisterToolForm(name);
        ShellTest::TearDown();
    }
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
    for (const Form* form : {lighting.get(), windowing.get(), clip.get()})
        EXPECT_TRUE(form != nullptr && form->IsHidden()) << "made hidden";
    EXPECT_EQ(windowing->GetName(), "WindowForm");
    EXPECT_TRUE(FindToolFormFactory("DTIImportForm"));
}

TEST_F(VolumeToolRowsTest, TheRegistrationRowMakesTheManualRegistrationFormHidden) {
    RegisterVolumeToolRows();
    const auto form = Make("VolumeRegistrationForm");
    UnregisterToolForm("VolumeRegistrationForm");
    ASSERT_NE(dynamic_cast<VolumeRegistrationForm*>(form.get()), nullptr);
    EXPECT_TRUE(form->IsHidden());
    EXPECT_NE(form->GetCloseBox(), nullptr);
}

TEST_F(VolumeToolRowsTest, TheVolumeRowMakesTheImageSetsFormHiddenWithItsListWorkerRunning) {
    RegisterVolumeToolRows();
    const auto form = Make("VolumeForm");
    UnregisterToolForm("VolumeForm");
    auto* volumes = dynamic_cast<VolumeForm*>(form.get());
    ASSERT_NE(volumes, nullptr);
    EXPECT_TRUE(form->IsHidden());
    EXPECT_EQ(form->GetText(), "Image Sets");
    EXPECT_TRUE(volumes->GetList()->IsWorkerRunning());
}

} // namespace
