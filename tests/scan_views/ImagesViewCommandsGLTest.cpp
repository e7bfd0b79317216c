// The import jobs started from the main context: their workers share it, so the volumes are
// prepared and the region masks built on the worker itself.
#include <itkImage.h>

#include <dcmtk/config/osconfig.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "../scans/ScansTestSupport.h"
#include "BoxViewTesting.h"
#include "GLTestWindow.h"
#include "RtStudyTesting.h"
#include "TestAtlasView.h"
#include "foundation/TaskQueue.h"
#include "foundation/Workers.h"
#include "gui/RootControl.h"
#include "gui/ToolWindows.h"
#include "render/BasicVolumeTexture.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/VolumePrograms.h"
#include "render/VolumeTexture.h"
#include "resources/ProgramResources.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomSeries.h"
#include "scans/views/ImagesView.h"
#include "scans/views/RTForm.h"
#include "scans/views/ScanImportJobs.h"
#include "tools/dicom_fixtures/FixtureBuilders.h"
#include "tools/dicom_fixtures/FixtureImage.h"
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

// A series whose values do not fill its window (100 to 1000 under centre 500, width 1000) is
// drawn in the scene at the grey its window gives each value, as the image views draw it, not
// stretched from its lowest to its highest value. Bands of 16 columns hold 100, 250, 500, 750
// and 1000 from left (column 0) to right; the lowest value lies under the scene's scan threshold
// and is not drawn.
TEST_F(ImagesViewCommandsGLTest, TheSceneDrawsAWindowedSeriesAtTheGreysOfItsWindow) {
    constexpr std::array<int32_t, 5> Values = {100, 250, 500, 750, 1000};
    constexpr double Centre = 500.0, Width = 1000.0;
    dicom_fixtures::UidSource uids(97);
    dicom_fixtures::FixtureImage base;
    base.studyInstanceUid = uids.Next();
    base.seriesDescription = "Windowed bands";
    base.columns = 80;
    base.rows = 16;
    base.pixelSpacing = "1\\1";
    base.windowCenter = "500";
    base.windowWidth = "1000";
    base.pixel = [Values](uint32_t x, uint32_t, uint32_t) { return Values[x / 16]; };
    const dicom_fixtures::SeriesBuilder builder(uids, base);
    const std::string folder = scans_test::NewFolder("windowed");
    dicom_fixtures::WriteSeriesFiles(
        dicom_fixtures::Stack(builder, 4, {0.0, 0.0, 0.0}, dicom_fixtures::AxialOrientation, 2.5), folder, 97);
    auto directory = scans_test::LoadFolder(folder);
    auto series = scans_test::FindSeriesByDescription(*directory, base.seriesDescription);
    ASSERT_TRUE(series);
    // The scene draws scans through the volume program, as the atlas view's start-up builds it.
    RegisterProgramResources();
    struct Programs {
        ~Programs() {
            glUseProgram(0);
            CurrentShader = nullptr;
            VolumeShaders.clear();
            ShaderManagerInstance.reset();
            ShadersEnabled = false;
        }
    } programs;
    ASSERT_TRUE(LoadShaders());
    ImagesView view(nullptr, "View", 0, 0, 400, 400, true);
    view.SetSeries(series);
    view.ImportVolume();
    ASSERT_TRUE(JoinWorkers(-1));
    RunDrawPassTasks(true);
    ASSERT_EQ(set_->GetVolumes().size(), 1u) << LogText();
    const auto volume = set_->GetVolumes()[0];
    ASSERT_TRUE(volume->textureReady);

    // The set's box over the window, as the scene's axial slice maps it, at full opacity.
    const glm::dvec3 size = volume->size;
    BeginBoxView(size, 400);
    set_->DrawAxialSlice({size.z / 2, 1.0, 0.0, size.x, 0.0, size.y, 0.0, 0.0, size.x, size.y}, nullptr);
    for (size_t band = 1; band < Values.size(); ++band) {
        const double expected = 255.0 * std::clamp((Values[band] - (Centre - Width / 2)) / Width, 0.0, 1.0);
        const int x = static_cast<int>((band * 16 + 8) * 400 / 80);
        unsigned char rgba[4] = {};
        glReadPixels(x, 200, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        EXPECT_NEAR(rgba[0], expected, 3.0) << "value " << Values[band];
    }
}
