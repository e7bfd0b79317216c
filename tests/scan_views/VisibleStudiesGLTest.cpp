// The study page's load from the main context: its worker shares the context, so thumbnails get
// their textures and buttons on the worker itself, and show the middle image of their series.
#include <GL/glew.h>

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include "../scans/ScansTestSupport.h"
#include "GLTestWindow.h"
#include "foundation/TaskQueue.h"
#include "foundation/Workers.h"
#include "gui/ControlLifetime.h"
#include "gui/PictureButton.h"
#include "gui/RootControl.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/views/ImagesView.h"
#include "scans/views/PACSPreviewForm.h"
#include "scans/views/VisibleStudiesForm.h"
#include "tools/dicom_fixtures/FixtureSets.h"

namespace {

// Reads level 0 of the texture back as RGBA bytes, so two pictures can be compared with ==. It
// needs a current context that owns or shares the texture, and it leaves no 2D texture bound.
std::vector<uint8_t> TextureBytes(const Texture& texture) {
    glBindTexture(GL_TEXTURE_2D, texture.name);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
    // Rows must follow each other without padding, as the buffer has exactly width * height * 4
    // bytes. With an alignment of 8, a row of 3 pixels would take 16 bytes instead of 12 and the
    // read would run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return bytes;
}

class VisibleStudiesGLTest : public GLWindowTest {
  protected:
    void SetUp() override { OpenWindow(1024, 800); }
    // The browser goes first, then the workers are joined and the queue is emptied, all before the
    // base class tears down, so tasks that touch textures still run with the window there.
    void TearDown() override {
        DestroyControl(browser_);
        EXPECT_TRUE(JoinWorkers(-1));
        MainTaskQueue().RunAll();
        GLWindowTest::TearDown();
    }

    RootControl root_{"Root", 0, 0, 1024, 800};
    PatientDirectories dirs_;
    PACSPreviewForm* browser_ = nullptr;
};

} // namespace

TEST_F(VisibleStudiesGLTest, TheLoadMakesThumbnailsWithButtonsShowingTheMiddleImage) {
    scans_test::FileFolder(*dirs_.Get(DirectoryKind::Disk), scans_test::FixtureSet("ct") + "/axial");
    auto patient = dirs_.Get(DirectoryKind::Disk)->GetPatients().front();
    browser_ = new PACSPreviewForm(&root_, "PACSPreviewForm", 0, 0, 900, 700, dirs_);
    SetPACSPreviewForm(browser_);
    ASSERT_TRUE(GL::HasCurrentContext());
    PACSPreviewForm::ShowPatient(patient);
    // The main queue is deliberately not run here: whatever the checks below find was made by the
    // load itself and not by a posted task.
    browser_->GetStudyPanel()->JoinLoads();

    std::vector<VisibleStudiesForm::SeriesPreview*> previews;
    for (Control* strip : browser_->GetStudyPanel()->GetList()->GetChildren()) {
        if (dynamic_cast<VisibleStudiesForm::StudyInfo*>(strip)) {
            // A child of another type is kept as a null pointer, so it shows up in the count or in
            // the null check instead of being skipped.
            for (Control* child : strip->GetChildren())
                previews.push_back(dynamic_cast<VisibleStudiesForm::SeriesPreview*>(child));
        }
    }
    ASSERT_EQ(previews.size(), 1u);
    VisibleStudiesForm::SeriesPreview* preview = previews[0];
    ASSERT_TRUE(preview);
    // Made on the worker with its context: no task was needed.
    ASSERT_EQ(preview->GetChildren().size(), 3u);
    EXPECT_NE(preview->GetPreviewButton()->GetRestPicture().name, 0u);
    EXPECT_NE(preview->GetImportButton()->GetRestPicture().name, 0u);

    ImagesView* thumbnail = preview->GetImagesView();
    auto series = thumbnail->GetSeries();
    ASSERT_TRUE(series);
    // Integer division picks the upper middle: 7 images give index 3, 8 give 4. The check for more
    // than 0 makes sure that the middle image is not also the first.
    const int32_t middle = static_cast<int32_t>(series->GetImages().size()) / 2;
    ASSERT_GT(middle, 0);
    EXPECT_EQ(thumbnail->GetLastShownIndex(), middle);
    const Texture made = thumbnail->GetTexture();
    ASSERT_NE(made.name, 0u) << "built on the worker, shared with this context";

    // The same series shown here, by a view of this thread, gives the same picture; the first
    // image another one.
    ImagesView reference(nullptr, "Reference", 0, 0, 256, 256, false);
    reference.SetSeries(series);
    EXPECT_EQ(reference.GetLastShownIndex(), middle);
    const auto expected = TextureBytes(reference.GetTexture());
    EXPECT_EQ(TextureBytes(made), expected);
    // The current image belongs to the series, not to a view, so a new view starts from this
    // value. It is set back at the end because the thumbnail shows the same series.
    series->CurrentImage = 0;
    ImagesView first(nullptr, "First", 0, 0, 256, 256, false);
    first.SetSeries(series);
    ASSERT_EQ(first.GetLastShownIndex(), 0);
    EXPECT_NE(TextureBytes(first.GetTexture()), expected);
    series->CurrentImage = middle;
}
