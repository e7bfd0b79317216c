// Manual registration as a new user meets it: after the test selection of area 1 with its
// sample scan, a pushed series imported through the browser becomes the second row of the
// tool bar's "Volumes" form; its "Align" shows the registration form, a click on the axial
// view's rotate-left handle turns the moving volume (the views' pixels change), and the close
// box hides the form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "OculentRun.h"

namespace {

constexpr const char* Form = "Doc.VolumeRegistrationForm";
constexpr int32_t CornerWidth = 120;
constexpr int32_t CornerHeight = 64;
constexpr int32_t EdgeWidth = 4;

std::vector<uint32_t> Block(const std::vector<uint32_t>& pixels, int32_t width, const ScreenRect& rect) {
    std::vector<uint32_t> block;
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
        for (int32_t x = rect.left; x < rect.left + rect.width; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            block.push_back(at < pixels.size() ? pixels[at] : 0);
        }
    return block;
}

class VolumeRegistrationEndToEnd : public ::testing::Test {
  protected:
    void Click(const std::string& suffix) {
        ASSERT_TRUE(run_.ClickControl(suffix)) << suffix << "\n" << run_.LogText();
    }
    bool Shown(const std::string& suffix) const { return run_.Shown(suffix); }
    ScreenRect Rect(const std::string& suffix) {
        ScreenRect rect;
        FindControl(run_.Controls(), suffix, rect);
        return rect;
    }
    // The three views' pixels, one block after another, without what the pointer alone
    // changes: the edges (a hovered control is outlined) and each view's top-left corner, which
    // holds its captions (hidden while the view is hovered) and the rotate-left handle.
    std::vector<uint32_t> Views() {
        int32_t width = 0, height = 0;
        std::vector<uint32_t> pixels = run_.Pixels(width, height);
        std::vector<uint32_t> all;
        for (const char* name : {".VolumeAxial", ".VolumeSagittal", ".VolumeCoronal"}) {
            const ScreenRect view = Rect(std::string(Form) + name);
            for (int32_t y = view.top; y < view.top + CornerHeight; ++y)
                for (int32_t x = view.left; x < view.left + CornerWidth; ++x) {
                    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                    if (at < pixels.size())
                        pixels[at] = 0;
                }
            const ScreenRect inner{view.left + EdgeWidth, view.top + EdgeWidth, view.width - 2 * EdgeWidth,
                                   view.height - 2 * EdgeWidth};
            const std::vector<uint32_t> block = Block(pixels, width, inner);
            all.insert(all.end(), block.begin(), block.end());
        }
        return all;
    }

    OculentRun run_;
};

TEST_F(VolumeRegistrationEndToEnd, AlignOnTheSecondRowOpensTheFormWhoseHandleTurnsTheVolume) {
    const std::string fixtures = run_.Home() + "/Fixtures";
    ASSERT_EQ(RunTool({MakeDicomFixturesProgram(), "registration", fixtures}), 0);
    ASSERT_EQ(RunTool({AtlasgenProgram(), run_.Home()}), 0);
    testing_support::ScopedEnvironment selection("OCULENT_TEST_SELECTION", "1,0,1008,2,0");
    ASSERT_TRUE(run_.StartAndAccept()) << run_.LogText();
    ASSERT_TRUE(run_.WaitForLog("Test selection applied")) << run_.LogText();
    ASSERT_TRUE(WaitUntil([&] {
        return RunTool({"echoscu", "-to", "300", "127.0.0.1", std::to_string(run_.StoragePort())}) == 0;
    })) << run_.LogText();
    const auto moved = FilesIn(fixtures + "/registration/moved", true);
    ASSERT_FALSE(moved.empty());
    ASSERT_EQ(run_.PushToStorage(moved), 0);

    // The browser: View the received patient, import its series beside the sample scan.
    ASSERT_TRUE(run_.ImportThroughTheBrowser()) << run_.LogText();
    ASSERT_TRUE(run_.WaitForLog("Volume added: ")) << run_.LogText();
    Click("Doc.SearchForm.PACSPreviewButton");
    ASSERT_TRUE(WaitUntil([&] { return !Shown(".PACSPreviewForm"); })) << run_.LogText();

    // "Volumes": two rows, "Align" only on the second.
    Click("Doc.SearchForm.VolumesButton");
    std::vector<ScreenRect> aligns;
    ASSERT_TRUE(WaitUntil([&] {
        return (aligns = ControlsEndingWith(run_.ControlList(), "ScanVolumeTextureInfo.ButtonAlign")).size() == 1;
    })) << run_.LogText();
    run_.Click(aligns.front().CentreX(), aligns.front().CentreY());
    ASSERT_TRUE(WaitUntil([&] { return Shown(Form) && Shown(std::string(Form) + ".VolumeAxial.RotateLeft"); }))
        << run_.LogText();

    // Settled pictures, then the handle's click turns the moving volume in the views.
    const ScreenRect handle = Rect(std::string(Form) + ".VolumeAxial.RotateLeft");
    ASSERT_TRUE(run_.WaitUntilSettled()) << run_.LogText();
    const std::vector<uint32_t> before = Views();
    ASSERT_TRUE(std::any_of(before.begin(), before.end(), [&](uint32_t p) { return p != before.front(); }))
        << "the views show the volumes";
    run_.Click(handle.CentreX(), handle.CentreY());
    EXPECT_TRUE(WaitUntil([&] { return Views() != before; })) << run_.LogText();

    Click(std::string(Form) + ".CloseBox");
    EXPECT_TRUE(WaitUntil([&] { return !Shown(Form); })) << run_.LogText();

    run_.ExpectCleanEndOnTerm();
}

} // namespace
