// Rows the volume list's worker built draw their arrow pictures: the worker's own GL context
// shares its objects with the main one, so the pictures its first arrow buttons loaded are the
// main context's too (Xvfb and Mesa).
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "GLTestWindow.h"
#include "atlas/DataSynk.h"
#include "foundation/TaskQueue.h"
#include "gui/ArrowButtons.h"
#include "gui/AutoLayout.h"
#include "gui/ClassPicture.h"
#include "gui/ColorExample.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "gui/ToggleButton.h"
#include "render/VolumeTexture.h"
#include "tests/render/VolumeSetTesting.h"
#include "volume_tools/ScanVolumeTextureInfo.h"
#include "volume_tools/VolumeList.h"

namespace {

constexpr int WindowSize = 400;

class VolumeListPicturesGLTest : public GLWindowTest {
  protected:
    void SetUp() override {
        OpenWindow(WindowSize, WindowSize);
        TextFont = Font::FromMetrics(1, 16, 10, 8, 2);
        view_ = std::make_unique<DataSynk>();
        AtlasView = view_.get();
    }
    void TearDown() override {
        MainTaskQueue().RunAll();
        AtlasView = nullptr;
        view_.reset();
        TextFont.reset();
        GLWindowTest::TearDown();
    }
    std::unique_ptr<DataSynk> view_;
};

TEST_F(VolumeListPicturesGLTest, RowsBuiltOnTheWorkerDrawTheirArrows) {
    auto set = std::make_shared<VolumeTexture>(std::make_shared<Camera>(), nullptr);
    auto volume = volume_set_testing::MakeHeadlessVolume({4, 3, 2}, {2, 1.5, 1});
    volume->name = "A";
    set->AddVolume(volume);
    view_->SetVolume(set);
    view_->AdoptPendingVolume();

    // Made on this thread, which has the main context current: the worker shares it.
    VolumeList list(nullptr, "Volumes", 0, 0, WindowSize, WindowSize);
    ScanVolumeTextureInfo* row = nullptr;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!row && std::chrono::steady_clock::now() < end) {
        MainTaskQueue().RunAll();
        {
            ScopedLock lock(GuiTreeLock);
            for (const AutoLayout::Item& entry : list.GetContentLayout()->GetItems())
                if (auto* scan = dynamic_cast<ScanVolumeTextureInfo*>(entry.item))
                    row = scan;
        }
        if (!row)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(list.WorkerHasContext()) << LogText();

    // The pictures came from the worker's context and are names of the main one as well.
    const uint32_t up = UpButton::Picture().Get().name;
    const uint32_t down = DownButton::Picture().Get().name;
    ASSERT_NE(up, 0u);
    ASSERT_NE(down, 0u);
    EXPECT_TRUE(glIsTexture(up));
    EXPECT_TRUE(glIsTexture(down));

    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    {
        ScopedLock lock(GuiTreeLock);
        list.Update();
        list.Draw();
    }
    glFinish();
    for (Control* arrow :
         {static_cast<Control*>(row->GetMoveUpButton()), static_cast<Control*>(row->GetMoveDownButton())}) {
        SCOPED_TRACE(arrow->GetName());
        int lit = 0;
        // Screen positions count from the window's bottom edge.
        const int left = arrow->GetScreenLeft(), top = WindowSize - arrow->GetScreenTop();
        for (int y = top; y < top + arrow->GetHeight(); ++y)
            for (int x = left; x < left + arrow->GetWidth(); ++x) {
                const auto p = Pixel(x, y);
                lit += p[0] > 128 && p[1] > 128 && p[2] > 128 ? 1 : 0;
            }
        EXPECT_GT(lit, 0) << "at " << left << "," << top;
    }
}

// The set drops the row's volume while the row stays: it updates, takes every click and is
// drawn without reaching the freed volume (ASan).
TEST_F(VolumeListPicturesGLTest, ARowWhoseVolumeIsGoneIsStillDrawn) {
    auto set = std::make_shared<VolumeTexture>(std::make_shared<Camera>(), nullptr);
    auto volume = volume_set_testing::MakeHeadlessVolume({4, 3, 2}, {2, 1.5, 1});
    volume->SetKind(1);
    set->AddVolume(volume);
    ScanVolumeTextureInfo row(nullptr, "ScanVolumeTextureInfo", 0, 0, 0, 0, volume);
    row.OnUpdate();
    set->RemoveVolume(volume);
    volume.reset();
    row.OnUpdate();
    for (Control* part : {static_cast<Control*>(row.GetMoveUpButton()), static_cast<Control*>(row.GetVisibleToggle()),
                          static_cast<Control*>(row.GetColorPreview()), static_cast<Control*>(&row)})
        part->PerformClick();
    glClear(GL_COLOR_BUFFER_BIT);
    row.Draw();
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(row.GetVolume(), nullptr);
}

} // namespace
