// "Import All" started from the main context: the worker shares it, so the volumes are
// prepared on the worker and the posted re-initialisation runs in the next draw pass.
#include <itkImage.h>

#include <dcmtk/config/osconfig.h>

#include <gtest/gtest.h>

#include "GLTestWindow.h"
#include "StudyImportAllTesting.h"
#include "TestAtlasView.h"
#include "foundation/TaskQueue.h"
#include "foundation/Workers.h"
#include "gui/RootControl.h"
#include "render/BasicVolumeTexture.h"
#include "tools/dicom_fixtures/FixtureSets.h"

namespace series_names = dicom_fixtures::series;
using study_import_all_testing::CountingSet;
using study_import_all_testing::FileStudy;
using study_import_all_testing::ImportAllRow;

namespace {

class StudyImportAllGLTest : public GLWindowTest {
  protected:
    void SetUp() override {
        OpenWindow(400, 400);
        scene_->SetVolume(set_);
    }
    void TearDown() override {
        // The order matters: the worker has to end before its posted tasks can all be run, and
        // those tasks need the GL context, which has to outlast them. The base class therefore
        // comes last.
        EXPECT_TRUE(JoinWorkers(-1));
        RunDrawPassTasks(true);
        GLWindowTest::TearDown();
    }

    RootControl root_{"Root", 0, 0, 400, 400};
    ScopedTestAtlasView scene_;
    std::shared_ptr<CountingSet> set_ = std::make_shared<CountingSet>(true);
};

} // namespace

TEST_F(StudyImportAllGLTest, TheWorkerUploadsEveryVolumeAndTheDrawPassReinitialisesTheSet) {
    auto filed = FileStudy("tie", {"ct", "ct-second"});
    ASSERT_TRUE(filed.study);
    ImportAllRow row(filed.study);
    row.Press();
    ASSERT_TRUE(JoinWorkers(-1));
    ASSERT_EQ(set_->GetVolumes().size(), 2u) << LogText();
    for (const auto& volume : set_->GetVolumes()) {
        SCOPED_TRACE(volume->name);
        EXPECT_TRUE(volume->textureReady) << "prepared by the worker's own context";
        // Asked from the main context about a name made on the worker. Texture names are known
        // across contexts only if these share their objects, so a true answer proves the sharing.
        EXPECT_TRUE(glIsTexture(volume->volumeTexture.name)) << "shared with the main context";
    }
    EXPECT_EQ(LogText().find("runs without a GL context"), std::string::npos) << LogText();
    // Still zero after the worker has ended, so the re-initialisation was posted and not run
    // there.
    EXPECT_EQ(set_->InitializeCount(), 0u);

    RunDrawPassTasks(true);
    // Comparing with a list of one thread ID checks two things at once: a single call, and that it
    // came from this thread.
    EXPECT_EQ(set_->InitializeThreads(), std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_TRUE(set_->IsPrepared());
    EXPECT_FALSE(row.button.IsDisabled());
}
