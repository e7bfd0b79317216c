// The patient browser as a new user meets it: the program folder holds the sample scans run.sh
// writes, the browser is shown after the agreement, "Disc" opens the real zenity folder dialog
// (OCULENT_HEADLESS unset, so the program's own chooser runs), the SampleScans path is typed,
// every sample patient gets a row, View on "SAMPLE^RT" shows its study with a thumbnail, whose
// buttons open the series preview and, with no body area chosen, refuse the import.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "OculentRun.h"

namespace {

constexpr const char* DiskList = "PACSPreviewForm.ImportPatientSelectionForm";
constexpr const char* DiskRows = "PACSPreviewForm.ImportPatientSelectionForm.ListPatients.PatientSummary";

// The X id of the zenity dialog, 0 when none is open.
unsigned long ZenityWindow() {
    std::vector<std::string> ids;
    RunTool({"xdotool", "search", "--onlyvisible", "--class", "zenity"}, &ids);
    return ids.empty() ? 0 : std::stoul(ids.back());
}

// The rows of the disk list shown now.
std::vector<ScreenRect> DiskListRows(const OculentRun& run) {
    return ControlsEndingWith(run.ControlList(), DiskRows);
}

// Types the folder into the dialog and presses Return until the dialog has gone. The leading
// "/" opens GTK's location entry; keys that reach GTK before it is ready can be lost, so a
// later try selects the entry's text (Ctrl+A) and types it again. GTK completes the typed
// folder inline (a selected "/" after it): Delete drops a completion already shown, and one
// that comes later takes a second Return, after which the folder itself is answered (the set's
// two folders share no first letter, so nothing is completed past it).
void AnswerFolderDialog(const std::string& folder) {
    unsigned long dialog = 0;
    ASSERT_TRUE(WaitUntil([&] { return (dialog = ZenityWindow()) != 0; })) << "the zenity dialog opens";
    const std::string id = std::to_string(dialog);
    for (int attempt = 0; attempt < 5; ++attempt) {
        RunTool({"xdotool", "windowfocus", "--sync", id});
        if (attempt > 0)
            RunTool({"xdotool", "key", "ctrl+a"});
        RunTool({"xdotool", "type", "--delay", "30", folder});
        RunTool({"xdotool", "key", "Delete", "Return"});
        if (WaitUntil([] { return ZenityWindow() == 0; }, 10000))
            return;
        RunTool({"xdotool", "windowfocus", "--sync", id});
        RunTool({"xdotool", "key", "Return"});
        if (WaitUntil([] { return ZenityWindow() == 0; }, 10000))
            return;
    }
    FAIL() << "the zenity dialog stays open";
}

TEST(BrowserEndToEnd, DiscOpensTheRealFolderDialogAndTheSamplePatientsCanBeViewed) {
    OculentRun run;
    const std::string samples = run.Home() + "/SampleScans";
    ASSERT_EQ(RunTool({MakeDicomFixturesProgram(), "sample-scans", samples}), 0);
    testing_support::ScopedEnvironment show("OCULENT_SHOW_FORMS", "PACSPreviewForm");
    testing_support::ScopedEnvironment interactive("OCULENT_HEADLESS", nullptr);
    ASSERT_TRUE(run.StartAndAccept({"--no-infoform"})) << run.LogText();

    ScreenRect disc;
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run.Controls(), std::string(DiskList) + ".LoadPatients", disc); }))
        << run.LogText();
    EXPECT_TRUE(DiskListRows(run).empty());
    run.Click(disc.CentreX(), disc.CentreY());
    AnswerFolderDialog(samples);
    if (HasFatalFailure())
        return;

    // Each patient gets a row. The scan reads the folders in name order ("DTI", "MR", then "RT")
    // and rows stack downwards, so the lowest row is SAMPLE^RT's.
    std::vector<ScreenRect> rows;
    ASSERT_TRUE(WaitUntil([&] { return (rows = DiskListRows(run)).size() == 3; })) << run.LogText();
    const ScreenRect rt =
        *std::max_element(rows.begin(), rows.end(), [](const ScreenRect& a, const ScreenRect& b) { return a.top < b.top; });
    ScreenRect view;
    for (const ScreenRect& button : ControlsEndingWith(run.ControlList(), std::string(DiskRows) + ".ButtonView"))
        if (rt.Holds(button.CentreX(), button.CentreY()))
            view = button;
    ASSERT_GT(view.width, 0) << "the row's View button is shown";
    run.Click(view.CentreX(), view.CentreY());
    // The study page replaces the patient page: one study, and one thumbnail (the CT's; the
    // dose and the structure set have none), whose buttons come with a later draw pass.
    ScreenRect preview, import;
    ASSERT_TRUE(WaitUntil([&] {
        const auto controls = run.ControlList();
        return ControlsEndingWith(controls, DiskList).empty() &&
               ControlsEndingWith(controls, "VisibleStudiesForm.ListVisibleStudies.StudySummary").size() == 1 &&
               FindControl(run.Controls(), "SeriesPreview.ButtonPreview", preview) &&
               FindControl(run.Controls(), "SeriesPreview.ButtonImport", import);
    })) << run.LogText();
    EXPECT_EQ(ControlsEndingWith(run.ControlList(), ".SeriesPreview").size(), 1u);
    EXPECT_EQ(ControlsEndingWith(run.ControlList(), ".SeriesPreview.ImagesView").size(), 1u);

    run.Click(preview.CentreX(), preview.CentreY());
    ScreenRect previewForm;
    ASSERT_TRUE(WaitUntil([&] { return FindControl(run.Controls(), ".DicomSeriesPreviewForm1", previewForm); }))
        << run.LogText();
    // The preview lies over the strip: its close box takes it away again.
    ScreenRect closeBox;
    ASSERT_TRUE(FindControl(run.Controls(), ".DicomSeriesPreviewForm1.CloseBox", closeBox));
    run.Click(closeBox.CentreX(), closeBox.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return !FindControl(run.Controls(), ".DicomSeriesPreviewForm1", previewForm); }));
    // No body area is chosen, so the RT study cannot be imported.
    run.Click(import.CentreX(), import.CentreY());
    EXPECT_TRUE(run.WaitForLog("MESSAGE = Please select a body area of interest before trying to import a volume."))
        << run.LogText();

    run.ExpectCleanEndOnTerm();
}

} // namespace
