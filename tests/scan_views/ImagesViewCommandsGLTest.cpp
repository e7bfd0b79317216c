// The import jobs started from the main context: their workers share it, so the volumes are
// prepared and the region masks built on the worker itself.
#include <itkImage.h>

#include <dcmtk/config/osconfig.h>

#include <gtest/gtest.h>

#include "../scans/ScansTestSupport.h"
#include "GLTestWindow.h"
#include "RtStudyTesting.h"
#include "TestAtlasView.h"
#include "foundation/TaskQueue.h"
#include "foundation/Workers.h"
#include "gui/RootControl.h"
#include "gui/ToolWindows.h"
#include "render/BasicVolumeTexture.h"
#include "render/VolumeTexture.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomSeries.h"
#include "scans/views/ImagesView.h"
#include "scans/views/RTForm.h"
#include "scans/views/ScanImportJobs.h"
#include "tools/dicom_fixtures/FixtureSets.h"

namespace series_names = dicom_fixtures::series;

namespace {

class ImagesViewCommandsGLTest : public GLWindowTest {
  protected:
    void SetUp() override {
        OpenWindow(400, 400);
        scene_->SetVolume(set_);
        SetToolForm("RTForm", &rtForm_);
        SetToolForm("KeyAlignForm", &keyForm_);
    }
    void TearDown() override {
        EXPECT_TRUE(JoinWorkers(-1));
        EXPECT_EQ(RunningWorkerCount(), 0);
        MainTaskQueue().RunAll();
        RunDrawPassTasks(true);
        SetToolForm("RTForm", nullptr);
        SetToolForm("KeyAlignForm", nullptr);
        GLWindowTest::TearDown();
    }

    RootControl root_{"Root", 0, 0, 400, 400};
    RTForm rtForm_{nullptr, "RTForm", 0, 0, 250, 400};
    Form keyForm_{nullptr, "KeyAlignForm", 0, 0, 100, 100, false};
    ScopedTestAtlasView scene_;
    std::shared_ptr<VolumeTexture> set_ = std::make_shared<VolumeTexture>(nullptr, nullptr);
};

} // namespace

TEST_F(ImagesViewCommandsGLTest, TheVolumeJobPreparesTheVolumeOnItsWorker) {
    auto directory = scans_test::LoadFolder(scans_test::FixtureSet("ct") + "/axial");
    auto series = scans_test::FindSeriesByDescription(*directory, series_names::CtAxial);
    ASSERT_TRUE(series);
    ImagesView view(nullptr, "View", 0, 0, 400, 400, true);
    view.SetSeries(series);
    view.ImportVolume();
    ASSERT_TRUE(JoinWorkers(-1));
    ASSERT_EQ(set_->GetVolumes().size(), 1u) << LogText();
    const auto volume = set_->GetVolumes()[0];
    EXPECT_TRUE(volume->textureReady) << "prepared by the worker's own context";
    EXPECT_NE(volume->volumeTexture.name, 0u);
    EXPECT_TRUE(glIsTexture(volume->volumeTexture.name)) << "shared with the main context";
    EXPECT_EQ(LogText().find("runs without a GL context"), std::string::npos) << LogText();
}

TEST_F(ImagesViewCommandsGLTest, TheRtJobAddsVolumesAndRegionObjectsAndShowsTheKeyForm) {
    const auto study = rt_study_testing::LoadStudy("study");
    ASSERT_TRUE(study.study);
    auto ct = scans_test::FindSeriesByDescription(*study.directory, series_names::RtStudyCt);
    ImagesView view(nullptr, "View", 0, 0, 400, 400, true);
    view.SetSeries(ct);
    view.ImportVolume();
    ASSERT_TRUE(JoinWorkers(-1));
    EXPECT_EQ(set_->GetVolumes().size(), 4u);
    EXPECT_EQ(rtForm_.GetNumberOfRegions(), 9u);
    EXPECT_FALSE(set_->GetObjects().empty()) << "region objects built on the worker\n" << LogText();
    EXPECT_FALSE(rtForm_.IsBusy()) << "the masks were built on the worker";
    EXPECT_FALSE(keyForm_.IsHidden());
}
