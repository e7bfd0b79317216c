// What other threads change reaches the window with no input at all: objects pushed with storescu
// into the running storage service make their received row and the browser's counts; a series
// filed while the study page shows its study gets its thumbnail; Import All's end is drawn. The
// frames drawn after input are cut to 100 ms (OCULENT_INPUT_ANIMATION_MS), so what a case checks
// after its last input is drawn only when the program asks for a frame itself. Each settled
// window, grabbed with no input, must equal the one drawn after a later nudge of the pointer:
// nothing the program holds waits for input to be shown. Idle with nothing changing, the program
// draws no frame and keeps no thread busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "OculentRun.h"

namespace {

constexpr const char* ReceivedList = ".PACSPreviewForm.StorePatientSelectionForm.ListPatients";
constexpr const char* Thumbnails = ".SeriesPreview.ImagesView";
constexpr int32_t TitleBandHeight = 24;

// How many pixels of the rectangle differ between two grabs of the window.
size_t ChangedPixels(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, int32_t width,
                     const ScreenRect& rect) {
    if (before.size() != after.size() || width <= 0)
        return static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height);
    const int32_t height = static_cast<int32_t>(before.size()) / width;
    size_t changed = 0;
    for (int32_t y = std::max(rect.top, 0); y < std::min(rect.top + rect.height, height); ++y)
        for (int32_t x = std::max(rect.left, 0); x < std::min(rect.left + rect.width, width); ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            changed += before[at] != after[at];
        }
    return changed;
}

// The smallest rectangle around the pixels of the rectangle that differ between two grabs.
ScreenRect ChangedBounds(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, int32_t width,
                         const ScreenRect& rect) {
    int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    const int32_t height = width > 0 ? static_cast<int32_t>(before.size()) / width : 0;
    if (before.size() == after.size())
        for (int32_t y = std::max(rect.top, 0); y < std::min(rect.top + rect.height, height); ++y)
            for (int32_t x = std::max(rect.left, 0); x < std::min(rect.left + rect.width, width); ++x) {
                const size_t at = static_cast<size_t>(y) * width + x;
                if (before[at] != after[at]) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
            }
    return right < 0 ? ScreenRect{} : ScreenRect{left, top, right - left + 1, bottom - top + 1};
}

// The shown controls that overlap the rectangle, for the message of a failed comparison.
std::string ControlsOver(const std::vector<std::pair<std::string, ScreenRect>>& controls, const ScreenRect& rect) {
    std::string names;
    for (const auto& [name, at] : controls)
        if (at.left < rect.left + rect.width && rect.left < at.left + at.width && at.top < rect.top + rect.height &&
            rect.top < at.top + at.height)
            names += "\n  " + name + " at " + std::to_string(at.left) + "," + std::to_string(at.top) + " " +
                     std::to_string(at.width) + "x" + std::to_string(at.height);
    return names;
}

// Distinct colours inside the rectangle: a scaled picture of the phantom has many, an empty view
// with its caption a few.
size_t Colours(const std::vector<uint32_t>& pixels, int32_t width, const ScreenRect& rect) {
    std::set<uint32_t> colours;
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
        for (int32_t x = rect.left; x < rect.left + rect.width; ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            if (at < pixels.size())
                colours.insert(pixels[at]);
        }
    return colours.size();
}

class RedrawEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(RunTool({MakeDicomFixturesProgram(), "sample-scans", run_.Home() + "/SampleScans"}), 0);
    }

    // The patient browser shown with its received list, and the service listening.
    void OpenBrowser() {
        ASSERT_TRUE(WaitUntil([&] {
            return FindControl(run_.Controls(), "Doc.SearchForm.PACSPreviewButton", button_);
        })) << run_.LogText();
        ScreenRect list;
        if (!FindControl(run_.Controls(), ReceivedList, list))
            ClickAndLeave(button_);
        ASSERT_TRUE(WaitUntil([&] { return FindControl(run_.Controls(), ReceivedList, list); })) << run_.LogText();
        ASSERT_TRUE(WaitUntil([&] {
            return RunTool({"echoscu", "-to", "300", "127.0.0.1", std::to_string(run_.StoragePort())}) == 0;
        })) << run_.LogText();
    }

    ScreenRect Browser() const {
        ScreenRect browser;
        EXPECT_TRUE(FindControl(run_.Controls(), ".PACSPreviewForm", browser));
        return browser;
    }

    // Moves the pointer where it hovers no control, nudged or not: the window's lower left corner,
    // right of the 3 units a retracted key form keeps on screen and of the column its right edge
    // still claims (x = 3), and below the key form's tab. Hovering a docked form's edge would make
    // it slide out and, a second later, back, or slide out again when the nudge leaves it.
    void LeavePointer(int32_t nudge = 0) const {
        RunTool(
            {"xdotool", "mousemove", "--window", std::to_string(run_.WindowId()), std::to_string(8 + nudge), "764"});
    }

    void ClickAndLeave(const ScreenRect& rect) const {
        run_.Click(rect.CentreX(), rect.CentreY());
        LeavePointer();
    }

    // The window once the program has settled with no input.
    std::vector<uint32_t> Settled(int32_t& width, int32_t& height) const {
        EXPECT_TRUE(run_.WaitUntilSettled()) << "the program never settles: " << run_.LogText();
        return run_.Pixels(width, height);
    }

    // The settled window equals the one drawn after a nudge of the pointer, inside the rectangle.
    void ExpectNothingWaitsForInput(const std::vector<uint32_t>& settled, const ScreenRect& rect,
                                    const std::string& what) {
        const std::vector<std::pair<std::string, ScreenRect>> before = run_.ControlList();
        LeavePointer(4);
        int32_t width = 0, height = 0;
        const std::vector<uint32_t> nudged = Settled(width, height);
        const size_t changed = ChangedPixels(settled, nudged, width, rect);
        if (changed > 0) {
            const ScreenRect bounds = ChangedBounds(settled, nudged, width, rect);
            ADD_FAILURE() << what << " changed after input: " << changed << " pixels within " << bounds.left << ","
                          << bounds.top << " " << bounds.width << "x" << bounds.height
                          << "; controls there before the nudge:" << ControlsOver(before, bounds)
                          << "\nafter it:" << ControlsOver(run_.ControlList(), bounds);
            std::string name =
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + what;
            std::replace(name.begin(), name.end(), ' ', '-');
            KeepPicture(name + "-settled", settled, width, height);
            KeepPicture(name + "-nudged", nudged, width, height);
        }
        LeavePointer();
    }

    void EndRun() {
        ASSERT_EQ(kill(run_.Process().Id(), SIGTERM), 0);
        int status = -1;
        ASSERT_TRUE(run_.WaitForExit(status, 60000));
        EXPECT_EQ(status, 0);
    }

    testing_support::ScopedEnvironment shortInputFrames_{"OCULENT_INPUT_ANIMATION_MS", "100"};
    OculentRun run_;
    ScreenRect button_;
};

TEST_F(RedrawEndToEnd, PushedSeriesShowsItsRowAndCountsWithNoInputAndIdleDrawsNoFrameLoop) {
    {
        testing_support::ScopedEnvironment show("OCULENT_SHOW_FORMS", "PACSPreviewForm");
        ASSERT_TRUE(run_.StartAndAccept()) << run_.LogText();
    }
    OpenBrowser();
    if (HasFatalFailure())
        return;
    LeavePointer();
    ASSERT_TRUE(run_.WaitUntilSettled()) << "the program never settles: " << run_.LogText();
    // Ten seconds idle with the browser shown: the program's own frame count says whether it drew,
    // whatever the machine's load, and its loop line whether a job ran. A thread kept busy
    // meanwhile gets a core's share of the load (8 cores at a load of 31: a quarter of a core);
    // the idle program's timed wake-ups cost a few hundredths at a load of 20, and rise far less
    // with load than a quarter. The 1 % goal of idle cost is app_start_bench's, as a share this
    // small moves with the machine's load.
    int64_t framesBefore = 0, framesAfter = 0;
    bool idleBefore = false, idleAfter = false;
    ASSERT_TRUE(run_.LoopState(framesBefore, idleBefore));
    const double processorBefore = run_.ProcessorSeconds();
    const auto spanStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10)); // the span measured, not a wait for a condition
    const double idle = (run_.ProcessorSeconds() - processorBefore) /
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - spanStart).count();
    ASSERT_TRUE(run_.LoopState(framesAfter, idleAfter));
    RecordProperty("IdleCorePercent", std::to_string(idle * 100.0));
    std::printf("idle over 10 s with the browser shown: %.3f %% of a core, %lld frames\n", idle * 100.0,
                static_cast<long long>(framesAfter - framesBefore));
    EXPECT_EQ(framesAfter, framesBefore) << "frames drawn with nothing changing";
    EXPECT_TRUE(idleAfter);
    EXPECT_LE(idle, 0.25);

    int32_t width = 0, height = 0;
    const std::vector<uint32_t> before = run_.Pixels(width, height);
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(ControlsEndingWith(run_.ControlList(), ReceivedRows).empty());
    // The 24 images of the sample's sagittal MR, as a user pushed them.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run_.PushToStorage(FilesIn(run_.Home() + "/SampleScans/MR/sagittal")), 0);
    const auto pushed = std::chrono::steady_clock::now();
    const bool shownByThen = ControlsEndingWith(run_.ControlList(), ReceivedRows).size() == 1;

    std::vector<ScreenRect> rows;
    ASSERT_TRUE(WaitUntil([&] { return (rows = ControlsEndingWith(run_.ControlList(), ReceivedRows)).size() == 1; }))
        << run_.LogText();
    const auto shown = std::chrono::steady_clock::now();
    const auto seconds = [](auto span) { return std::chrono::duration<double>(span).count(); };
    RecordProperty("RowShownSecondsAfterPushStart", std::to_string(seconds(shown - start)));
    std::printf("storescu took %.3f s; the row was %s\n", seconds(pushed - start),
                shownByThen ? "shown before it ended"
                            : ("shown " + std::to_string(seconds(shown - pushed)) + " s after it ended").c_str());

    // The control map is written by a presented frame; the row and the title band are drawn
    // changed, and once settled they are what input would show (all 24 images counted).
    const ScreenRect row = rows.front();
    const ScreenRect title{Browser().left, Browser().top, Browser().width, TitleBandHeight};
    const std::vector<uint32_t> settled = Settled(width, height);
    EXPECT_GT(ChangedPixels(before, settled, width, row), 0u) << "the row is drawn";
    EXPECT_GT(ChangedPixels(before, settled, width, title), 0u) << "the counts are drawn";
    ExpectNothingWaitsForInput(settled, title, "the title's counts");
    ExpectNothingWaitsForInput(settled, Browser(), "the browser");
    EndRun();
}

TEST_F(RedrawEndToEnd, ALaterSeriesThumbnailAndImportAllsEndAreDrawnWithNoInput) {
    // A second series of the sample MR's study, as another modality would send it.
    const std::string copy = run_.Home() + "/MrCopy";
    std::filesystem::create_directories(copy);
    for (const std::string& file : FilesIn(run_.Home() + "/SampleScans/MR/sagittal"))
        std::filesystem::copy_file(file, copy + "/" + std::filesystem::path(file).filename().string());
    std::vector<std::string> modify = {"dcmodify",
                                       "-nb",
                                       "-gin",
                                       "-m",
                                       "(0020,000E)=2.25.4451940001",
                                       "-m",
                                       "(0020,0011)=2",
                                       "-m",
                                       "(0008,103E)=Sample MR copy"};
    const std::vector<std::string> copies = FilesIn(copy);
    modify.insert(modify.end(), copies.begin(), copies.end());
    ASSERT_EQ(RunTool(modify), 0);

    // Import All needs a body area: the wizard's Male, Head and Neck, Finish.
    ASSERT_EQ(RunTool({AtlasgenProgram(), run_.Home()}), 0);
    ASSERT_TRUE(run_.StartAndAccept()) << run_.LogText();
    // Each step's button once its page shows (Finish is shown from the first page on).
    for (const auto& [button, page] :
         {std::pair{".ButtonMale", ".ButtonMale"}, std::pair{".ButtonHeadNeck", ".ButtonHeadNeck"},
          std::pair{".ButtonFinish", ".Tumor"}}) {
        ScreenRect rect, shown;
        ASSERT_TRUE(WaitUntil([&] {
            return FindControl(run_.Controls(), page, shown) && FindControl(run_.Controls(), button, rect);
        })) << button
            << run_.LogText();
        ClickAndLeave(rect);
    }
    ASSERT_TRUE(run_.WaitForLog("Go Button (Only Body Area) (BodyArea=1)")) << run_.LogText();
    OpenBrowser();
    if (HasFatalFailure())
        return;

    ASSERT_EQ(run_.PushToStorage(FilesIn(run_.Home() + "/SampleScans/MR/sagittal")), 0);
    ScreenRect view;
    ASSERT_TRUE(WaitUntil([&] {
        return FindControl(run_.Controls(), std::string(ReceivedRows) + ".ButtonView", view);
    })) << run_.LogText();
    ClickAndLeave(view);
    ASSERT_TRUE(WaitUntil([&] { return ControlsEndingWith(run_.ControlList(), Thumbnails).size() == 1; }))
        << run_.LogText();
    ASSERT_TRUE(run_.WaitUntilSettled()) << run_.LogText();

    // The copy is filed while the study page shows its study and nothing is touched: its
    // thumbnail joins the page, loaded on a GL worker.
    ASSERT_EQ(run_.PushToStorage(copies), 0);
    std::vector<ScreenRect> thumbnails;
    ASSERT_TRUE(WaitUntil([&] {
        return (thumbnails = ControlsEndingWith(run_.ControlList(), Thumbnails)).size() == 2;
    })) << run_.LogText();
    int32_t width = 0, height = 0;
    std::vector<uint32_t> settled = Settled(width, height);
    thumbnails = ControlsEndingWith(run_.ControlList(), Thumbnails);
    ASSERT_EQ(thumbnails.size(), 2u);
    for (const ScreenRect& thumbnail : thumbnails)
        EXPECT_GT(Colours(settled, width, thumbnail), 16u) << "a thumbnail holds its picture";
    ExpectNothingWaitsForInput(settled, Browser(), "the study page");

    // Import All: the button is disabled while the job runs on its GL worker and enabled again
    // at its end, from the worker; the settled window draws it as before the press.
    ScreenRect importAll;
    ASSERT_TRUE(FindControl(run_.Controls(), "StudySummary.ButtonImportAll", importAll));
    const std::vector<uint32_t> beforePress = Settled(width, height);
    ClickAndLeave(importAll);
    ASSERT_TRUE(run_.WaitForLog("Using Volume: 1")) << run_.LogText();
    settled = Settled(width, height);
    EXPECT_EQ(ChangedPixels(beforePress, settled, width, importAll), 0u) << "Import All is drawn enabled again";
    ScreenRect progress;
    EXPECT_FALSE(FindControl(run_.Controls(), "LoadAllSeriesProgressBarForm", progress));
    ExpectNothingWaitsForInput(settled, Browser(), "the study page after Import All");
    EndRun();
}

} // namespace
