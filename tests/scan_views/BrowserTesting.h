// The browser made on a test root without GL, with fixed-advance fonts, its program folder and
// directories; closing it joins its workers and checks every process-wide pointer it set is gone.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../gui/TestRoot.h"
#include "../scans/ScansTestSupport.h"
#include "TestSupport.h"
#include "foundation/FileChooser.h"
#include "foundation/ProgramSwitches.h"
#include "foundation/TaskQueue.h"
#include "foundation/Workers.h"
#include "gui/Control.h"
#include "gui/ControlLifetime.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/RootControl.h"
#include "platform/Session.h"
#include "render/AtlasViewLink.h"
#include "scans/PatientDirectories.h"
#include "scans/views/ArchiveStudyForm.h"
#include "scans/views/ImportPatientSelectionForm.h"
#include "scans/views/PACSPreviewForm.h"
#include "scans/views/StorePatientSelectionForm.h"
#include "scans/views/VisibleStudiesForm.h"

class BrowserTest : public ::testing::Test {
  protected:
    explicit BrowserTest(int32_t fontAdvance = 1, PixelSize screen = PixelSize{1280, 1024})
        : fontAdvance_(fontAdvance), screen_(screen) {}

    void SetUp() override {
        font_ = TextFont;
        TextFont = Font::FromMetrics(fontAdvance_, 16, 10, 8, 2);
        guiSize_ = GuiSize;
        GuiSize = screen_;
        SetSelectedPatient({});
        ThinClientEmulation = false;
        ResetThinClientCache();
    }
    void TearDown() override {
        Control::SetFocus(nullptr);
        Close();
        InstallFileChooser(nullptr);
        SetAtlasViewLink(nullptr);
        ThinClientEmulation = false;
        ResetThinClientCache();
        GuiSize = guiSize_;
        TextFont = font_;
    }
    void Open(bool thinClient = false) {
        ThinClientEmulation = thinClient;
        ResetThinClientCache();
        testing_support::ScopedWorkingDirectory inside(program_);
        browser_ = new PACSPreviewForm(&root_, "PACSPreviewForm", 0, 0, 800, 800, dirs_);
        SetPACSPreviewForm(browser_);
        if (browser_->GetArchivePanel())
            browser_->GetArchivePanel()->JoinLoad();
    }
    void Close() {
        if (!browser_)
            return;
        // As the root deletes its forms: out of the list first, where a job's worker raising
        // its progress form may be walking.
        DestroyControl(browser_);
        browser_ = nullptr;
        EXPECT_TRUE(JoinWorkers(-1));
        MainTaskQueue().RunAll();
        EXPECT_EQ(GetPACSPreviewForm(), nullptr);
        EXPECT_EQ(GetImportPatientSelectionForm(), nullptr);
        EXPECT_EQ(GetVisibleStudiesForm(), nullptr);
        EXPECT_EQ(GetArchiveStudyForm(), nullptr);
    }

    const int32_t fontAdvance_;
    const PixelSize screen_;
    std::shared_ptr<Font> font_;
    PixelSize guiSize_;
    // The real root dispatch, so menu actions run where a click runs them: under its locks.
    TestRoot root_{1280, 1024};
    std::string program_ = scans_test::NewFolder("program");
    PatientDirectories dirs_;
    PACSPreviewForm* browser_ = nullptr;
};
