// A diffusion series as a new user brings it in: pushed with storescu, viewed in the browser's
// received list, imported with the thumbnail's import button into the diffusion form, followed
// until the colour preview is drawn and finished into the scene; imported again and abandoned
// through the tool bar's import toggle.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "OculentRun.h"

namespace {

// Pixels of the rectangle whose channels differ by more than 40: the direction colours of the
// preview. The form before it holds greys and a few dozen such pixels at its edges.
size_t ColouredPixels(const std::vector<uint32_t>& pixels, int32_t width, const ScreenRect& rect) {
    size_t coloured = 0;
    for (int32_t y = rect.top + 2; y < rect.top + rect.height - 2; ++y)
        for (int32_t x = rect.left + 2; x < rect.left + rect.width - 2; ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            if (at >= pixels.size())
                continue;
            const int32_t r = (pixels[at] >> 16) & 255, g = (pixels[at] >> 8) & 255, b = pixels[at] & 255;
            coloured += std::max({r, g, b}) - std::min({r, g, b}) > 40 ? 1 : 0;
        }
    return coloured;
}

class DiffusionEndToEnd : public ::testing::Test {
  protected:
    void Click(const std::string& suffix) {
        ASSERT_TRUE(run_.ClickControl(suffix)) << suffix << "\n" << run_.LogText();
    }
    bool Shown(const std::string& suffix) const { return run_.Shown(suffix); }

    // The browser's import, whose DTI form takes the browser's place.
    void ImportThroughTheBrowser() {
        ASSERT_TRUE(run_.ImportThroughTheBrowser()) << run_.LogText();
        ASSERT_TRUE(WaitUntil([&] { return Shown(".DTIImportForm") && !Shown(".PACSPreviewForm"); })) << run_.LogText();
    }

    // Tensor and B0 files in the program folder's Images/DTI.
    size_t CacheFiles() const {
        size_t count = 0;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(run_.Home() + "/Images/DTI", ignored)) {
            const std::string name = entry.path().filename().string();
            count +=
                (name.rfind("Tensors.", 0) == 0 || name.rfind("B0.", 0) == 0) && entry.path().extension() == ".nrrd";
        }
        return count;
    }

    OculentRun run_;
};

TEST_F(DiffusionEndToEnd, PushedSeriesImportsThroughTheFormIntoTheScene) {
    const std::string fixtures = run_.Home() + "/Fixtures";
    ASSERT_EQ(RunTool({MakeDicomFixturesProgram(), "dti", fixtures}), 0);
    ASSERT_EQ(RunTool({AtlasgenProgram(), run_.Home()}), 0);
    testing_support::ScopedEnvironment selection("OCULENT_TEST_SELECTION", "1,0,1008,2,0");
    ASSERT_TRUE(run_.StartAndAccept()) << run_.LogText();
    ASSERT_TRUE(run_.WaitForLog("Test selection applied")) << run_.LogText();
    ASSERT_TRUE(WaitUntil([&] {
        return RunTool({"echoscu", "-to", "300", "127.0.0.1", std::to_string(run_.StoragePort())}) == 0;
    })) << run_.LogText();
    ASSERT_EQ(run_.PushToStorage(FilesIn(fixtures + "/dti/phantom")), 0);

    ImportThroughTheBrowser();
    if (HasFatalFailure())
        return;
    // The colour preview is drawn once the mask and the colour image exist. Judged by the
    // picture alone, not against a first capture: on a busy machine the preview may already be
    // drawn when the form is first seen.
    ScreenRect preview;
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run_.Controls(), ".DTIImportForm.PreviewDTI", preview); }));
    ASSERT_TRUE(WaitUntil([&] {
        int32_t width = 0, height = 0;
        const std::vector<uint32_t> pixels = run_.Pixels(width, height);
        return ColouredPixels(pixels, width, preview) > 1000;
    })) << "cache files: "
        << CacheFiles() << "\n"
        << run_.LogText();
    Click(".DTIImportForm.ButtonFinish");
    ASSERT_TRUE(WaitUntil([&] { return !Shown(".DTIImportForm"); })) << run_.LogText();
    EXPECT_TRUE(WaitUntil([&] { return Shown(".KeyAlignForm"); })) << run_.LogText();
    EXPECT_EQ(CacheFiles(), 2u);

    // Again, and the tool bar's import toggle while the form shows: the form goes, the browser
    // shows.
    ImportThroughTheBrowser();
    if (HasFatalFailure())
        return;
    Click("Doc.SearchForm.PACSPreviewButton");
    ASSERT_TRUE(WaitUntil([&] { return !Shown(".DTIImportForm") && Shown(".PACSPreviewForm"); })) << run_.LogText();

    ASSERT_EQ(kill(run_.Process().Id(), SIGTERM), 0);
    int status = -1;
    ASSERT_TRUE(run_.WaitForExit(status, 60000));
    EXPECT_EQ(status, 0);
}

} // namespace
