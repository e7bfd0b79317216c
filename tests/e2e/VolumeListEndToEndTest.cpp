// The volume list as a new user meets it: the tool bar's "Volumes" shows the Image Sets window
// with the sample scan's row and the rule; a CT pushed with storescu and imported from the
// browser's thumbnail adds a second row; "Delete" and "Yes" on that row take it away; SIGTERM.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "OculentRun.h"

namespace {

constexpr const char* Rows = "Doc.VolumeForm.Volumes.ScanVolumeTextureInfo";

class VolumeListEndToEnd : public ::testing::Test {
  protected:
    size_t Count(const std::string& suffix) const { return ControlsEndingWith(run_.ControlList(), suffix).size(); }
    bool Shown(const std::string& suffix) const { return run_.Shown(suffix); }
    void Click(const std::string& suffix) {
        ASSERT_TRUE(run_.ClickControl(suffix)) << suffix << "\n" << run_.LogText();
    }
    // The lowest of the controls ending with the suffix (rows stack downwards).
    ScreenRect Lowest(const std::string& suffix) const {
        const auto rects = ControlsEndingWith(run_.ControlList(), suffix);
        if (rects.empty())
            return ScreenRect{};
        return *std::max_element(rects.begin(), rects.end(),
                                 [](const ScreenRect& a, const ScreenRect& b) { return a.top < b.top; });
    }

    OculentRun run_;
};

TEST_F(VolumeListEndToEnd, VolumesShowsTheScanAnImportAddsARowAndDeleteYesRemovesIt) {
    const std::string fixtures = run_.Home() + "/Fixtures";
    ASSERT_EQ(RunTool({MakeDicomFixturesProgram(), "ct", fixtures}), 0);
    ASSERT_EQ(RunTool({AtlasgenProgram(), run_.Home()}), 0);
    testing_support::ScopedEnvironment selection("OCULENT_TEST_SELECTION", "1,0,1008,2,0");
    ASSERT_TRUE(run_.StartAndAccept()) << run_.LogText();
    ASSERT_TRUE(run_.WaitForLog("Test selection applied")) << run_.LogText();

    // The tool bar's toggle shows the form: the sample scan's row, then the rule.
    Click("Doc.SearchForm.VolumesButton");
    ASSERT_TRUE(WaitUntil([&] {
        return Shown("Doc.VolumeForm") && Count(Rows) == 1 && Shown("Doc.VolumeForm.Volumes.HR");
    })) << run_.LogText();
    EXPECT_LT(Lowest(Rows).top, Lowest("Doc.VolumeForm.Volumes.HR").top);

    // The form lies over the tool bar: its close box takes it away for the browser.
    Click("Doc.VolumeForm.CloseBox");
    ASSERT_TRUE(WaitUntil([&] { return !Shown("Doc.VolumeForm"); })) << run_.LogText();

    // A CT pushed to the storage service, viewed in the browser and imported from its thumbnail.
    ASSERT_TRUE(WaitUntil([&] {
        return RunTool({"echoscu", "-to", "300", "127.0.0.1", std::to_string(run_.StoragePort())}) == 0;
    })) << run_.LogText();
    const auto axial = FilesIn(fixtures + "/axial");
    ASSERT_FALSE(axial.empty());
    ASSERT_EQ(run_.PushToStorage(axial), 0);
    Click("Doc.SearchForm.PACSPreviewButton");
    const std::string view = ".PACSPreviewForm.StorePatientSelectionForm.ListPatients.PatientSummary.ButtonView";
    ASSERT_TRUE(WaitUntil([&] { return Count(view) == 1; })) << run_.LogText();
    Click(view);
    Click("SeriesPreview.ButtonImport");
    ASSERT_TRUE(run_.WaitForLog("Volume added: ")) << run_.LogText();
    Click("Doc.SearchForm.PACSPreviewButton");
    ASSERT_TRUE(WaitUntil([&] { return !Shown(".PACSPreviewForm"); })) << run_.LogText();
    Click("Doc.SearchForm.VolumesButton");
    ASSERT_TRUE(WaitUntil([&] { return Count(Rows) == 2; })) << run_.LogText();

    // Delete on the second row asks; Yes removes it.
    const ScreenRect remove = Lowest(std::string(Rows) + ".ButtonDelete");
    ASSERT_GT(remove.width, 0);
    run_.Click(remove.CentreX(), remove.CentreY());
    ASSERT_TRUE(run_.WaitForLog("CAPTION = Confirm Volume Removal")) << run_.LogText();
    Click("Doc.MessageBox.Button_YES");
    ASSERT_TRUE(WaitUntil([&] { return Count(Rows) == 1 && Shown("Doc.VolumeForm.Volumes.HR"); })) << run_.LogText();

    run_.ExpectCleanEndOnTerm();
}

} // namespace
