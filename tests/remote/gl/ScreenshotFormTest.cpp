// The screenshot form in a real GL window over the test atlas view: the series write one JPEG
// per slice or angle, each holding its own frame (the frame's colour codes the slice or the
// angle); old shots are deleted by the system's own pattern only; failures give one message;
// the toggles, the browser and the close box.
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <mutex>

// After <cstdio>: the header needs size_t and FILE.
#include <jpeglib.h>

#include "GLTestWindow.h"
#include "TestAtlasView.h"
#include "foundation/FileChooser.h"
#include "foundation/FolderDialog.h"
#include "foundation/TaskQueue.h"
#include "gui/Button.h"
#include "gui/DisplayState.h"
#include "gui/MessageBoxForm.h"
#include "gui/PictureButton.h"
#include "gui/TextBox.h"
#include "gui/ToggleButton.h"
#include "platform/MainWindow.h"
#include "remote/Screenshot.h"
#include "remote/ScreenshotForm.h"
#include "render/DrawSettings.h"

namespace {

// Clicks on the form run whole shot series, and the files they leave are checked by colour. For
// each shot the form calls the fixture's Redraw, which paints the window in a colour computed from
// the atlas cursor and the rotation angle, then runs the form's hook before the buffers swap. The
// tests list the folder in name order, decode the JPEGs and compare each colour with the file's
// place in the list. Messages are counted from the log text, and the folder browser is replaced by
// a chooser that blocks until the test answers.
struct Decoded {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// A file that cannot be opened, or whose header is not accepted, gives 0 x 0 and no bytes, so
// callers assert the width before they index rgb.
Decoded DecodeJpeg(const std::string& path) {
    Decoded image;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return image;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // libjpeg needs its error manager in place before the decompressor is created, since the
    // creation itself may already report through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
        // Has to stand between the header, which sets a default colour space, and the start of
        // decompression, which fixes it. RGB gives the three bytes per pixel the buffer size
        // counts on.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        image.width = static_cast<int>(info.output_width);
        image.height = static_cast<int>(info.output_height);
        image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = image.rgb.data() + static_cast<size_t>(info.output_scanline) * image.width * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return image;
}

// A chooser that waits until the test answers, counting how often it was asked.
class ScriptedChooser : public FileChooser {
  public:
    // The wait gives up the mutex, so the test's thread can call Asked and Answer meanwhile. The
    // stop argument is ignored: a test that opens the browser has to answer it, or this call never
    // returns. answered_ is not reset, so a call after the first answer returns at once with the
    // same path.
    std::optional<std::string> Choose(const FileChooserRequest&, ChooserStop&) override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++asked_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return answered_; });
        return answer_;
    }
    void Answer(const std::string& path) {
        std::lock_guard<std::mutex> guard(mutex_);
        answer_ = path;
        answered_ = true;
        changed_.notify_all();
    }
    int Asked() {
        std::lock_guard<std::mutex> guard(mutex_);
        return asked_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> answer_;
    bool answered_ = false;
    int asked_ = 0;
};

class ScreenshotFormTest : public GLWindowTest {
  protected:
    void SetUp() override {
        OpenWindow(Width, Height);
        ConfiguredWidth.store(Width);
        ConfiguredHeight.store(Height);
        settings_ = std::make_shared<DrawSettings>();
        atlas_->SetSettings(settings_);
        atlas_->SetBodyAreaSize({100, 100, 100});
        // Slices 1 to 40 with the cursor on 20. The highest slice gives red 40 * 6 = 240, which
        // still fits a colour byte.
        atlas_->SetSlices(1, 40, 20);
        SetAtlasViewLink(atlas_);
        form_ = std::make_unique<ScreenshotForm>(nullptr, "ScreenShotForm", 400, 400, 50, 50,
                                                 [this](std::function<void()> beforeSwap) { Redraw(beforeSwap); });
        form_->FolderBox()->SetText(folder_.Path());
        // Called for its side effect: seen_ moves to the end of the log, so messages from the
        // set-up are not counted in a test.
        MessageBoxCount();
    }
    void TearDown() override {
        // The form goes first, while the atlas link, the window and its GL context still exist;
        // the base class closes the window last.
        form_.reset();
        SetAtlasViewLink(nullptr);
        InstallFileChooser(nullptr);
        GLWindowTest::TearDown();
    }
    // The test's root: a colour coding the slice (red 6 per slice) or the angle (green 4 per step).
    void Redraw(const std::function<void()>& beforeSwap) {
        const int32_t slice = atlas_->GetSliceAtCursor();
        // The rotation series turns 6 degrees per shot, so the last angle, 354, is step 59 and
        // green 236, inside a byte.
        const int32_t step = static_cast<int32_t>(settings_->Rotate3DHorizontalDegrees) / 6;
        glClearColor(static_cast<float>(slice * 6) / 255.0f, static_cast<float>(step * 4) / 255.0f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The hook must run between painting and swapping: the new frame is then complete in the
        // back buffer, whose content is undefined after the swap.
        if (beforeSwap)
            beforeSwap();
        SwapMainWindow();
    }
    // directory_iterator promises no order. The names are sorted because the tests take a file's
    // index as its place in the series.
    std::vector<std::string> Shots() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Messages opened since the last call.
    int MessageBoxCount() {
        // Counts the save failures logged since seen_, then moves seen_ to the end, so a second
        // call without new messages gives 0. The text is that of the failed-save message; other
        // messages do not count.
        const std::string text = log_.Text();
        int count = 0;
        for (size_t at = text.find("Unable to save", seen_); at != std::string::npos;
             at = text.find("Unable to save", at + 1))
            ++count;
        seen_ = text.size();
        return count;
    }
    // Stands in for the mouse: a toggle's flag is flipped first, so that the form's handler
    // already sees the new state, as for Toggle3D, which leaves Is3D true. The event goes straight
    // to the form, even if the control is disabled.
    void Click(Control* control) {
        if (auto* toggle = dynamic_cast<ToggleButton*>(control)) {
            bool* flag = toggle->GetFlag();
            *flag = !*flag;
        }
        form_->EventOccured(control);
    }

    static constexpr int32_t Width = 160;
    static constexpr int32_t Height = 120;
    std::shared_ptr<TestAtlasView> atlas_ = std::make_shared<TestAtlasView>();
    std::shared_ptr<DrawSettings> settings_;
    std::unique_ptr<ScreenshotForm> form_;
    size_t seen_ = 0;
};

} // namespace

TEST_F(ScreenshotFormTest, DeleteOldShotsDeletesOnlyTheSystemsOwnShots) {
    // Each name misses the pattern in its own way: no date and number, text before "Screen", a
    // further extension, and a place in a sub-folder.
    const std::vector<std::string> kept = {"Screen Recording.mp4", "My Screen 1.jpg",
                                           "Screen 20240101 101010 00001.jpg.bak",
                                           "sub/Screen 20240101 101010 00002.jpg"};
    for (const std::string& name : kept)
        testing_support::WriteFileBytes(folder_ / name, "x");
    testing_support::WriteFileBytes(folder_ / "Screen 20240101 101010 00001.jpg", "x");
    // Five digits are the least, not the limit: a number above 99999 simply grows longer and still
    // has to match.
    testing_support::WriteFileBytes(folder_ / "Screen 20240101 101010 123456.jpg", "x");
    ScreenshotForm::DeleteOldShots(folder_.Path());
    std::vector<std::string> left;
    // Cuts the folder and the separator after it, leaving names relative to the folder like those
    // in kept.
    for (const std::string& path : testing_support::FilesBelow(folder_.Path()))
        left.push_back(path.substr(folder_.Path().size() + 1));
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

TEST_F(ScreenshotFormTest, AnEmptyFolderGivesTheMessageAndDeletesNothing) {
    testing_support::WriteFileBytes(folder_ / "Screen 20240101 101010 00001.jpg", "x");
    form_->FolderBox()->SetText("");
    testing_support::TestLog log;
    Click(form_->SeriesButton());
    EXPECT_NE(log.Text().find("Please input a folder name for the shot(s) to be stored in."), std::string::npos);
    EXPECT_TRUE(testing_support::PathExists(folder_ / "Screen 20240101 101010 00001.jpg"));
    // The refusal comes before any work: the old shot is still there and the cursor was not moved.
    EXPECT_EQ(atlas_->CountCalls("GoToSlice"), 0u);
}

TEST_F(ScreenshotFormTest, ASliceSeriesShootsEverySliceButTheLowest) {
    form_->OnUpdate(); // 2D on
    ASSERT_TRUE(form_->Is2D());
    Click(form_->SeriesButton());
    const std::vector<std::string> shots = Shots();
    // Slices 40 down to 2, which is 39 shots; the lowest slice is where the cursor stops without a
    // shot.
    ASSERT_EQ(shots.size(), 39u);
    for (size_t i = 0; i < shots.size(); ++i) {
        SCOPED_TRACE(shots[i]);
        char number[32];
        std::snprintf(number, sizeof(number), "%05zu", i);
        // The last nine characters are the five-digit number and ".jpg". The numbers start at
        // 00000 in each series.
        EXPECT_EQ(shots[i].substr(shots[i].size() - 9), std::string(number) + ".jpg");
        const Decoded image = DecodeJpeg(folder_ / shots[i]);
        ASSERT_EQ(image.width, Width);
        ASSERT_EQ(image.height, Height);
        // Shot i is slice 40 - i.
        EXPECT_NEAR(image.rgb[0], (40 - static_cast<int>(i)) * 6, 3);
        // The last pixel as well as the first, so a frame only partly painted fails. JPEG is
        // lossy, hence the tolerance of 3; the neighbouring slice is 6 away and would be noticed.
        EXPECT_NEAR(image.rgb[image.rgb.size() - 3], (40 - static_cast<int>(i)) * 6, 3);
    }
    EXPECT_EQ(atlas_->GetSliceAtCursor(), 1) << "the cursor is left on the lowest slice";
    EXPECT_EQ(MessageBoxCount(), 0);

    atlas_->SetSlices(7, 7, 7);
    Click(form_->SeriesButton());
    EXPECT_TRUE(Shots().empty()) << "highest = lowest: none, and the old shots were deleted";
}

TEST_F(ScreenshotFormTest, ARotationSeriesShootsSixtyAngles) {
    Click(form_->Toggle3D());
    EXPECT_FALSE(form_->Is2D());
    Click(form_->SeriesButton());
    const std::vector<std::string> shots = Shots();
    ASSERT_EQ(shots.size(), 60u);
    for (size_t i = 0; i < shots.size(); ++i) {
        SCOPED_TRACE(shots[i]);
        const Decoded image = DecodeJpeg(folder_ / shots[i]);
        ASSERT_EQ(image.width, Width);
        // One step is 4 of green, so a shot taken one angle early or late falls outside the
        // tolerance of 3.
        EXPECT_NEAR(image.rgb[1], static_cast<int>(i) * 4, 3);
    }
    // The angle stays where the last shot left it, 59 * 6; the series does not turn back to its
    // start.
    EXPECT_EQ(settings_->Rotate3DHorizontalDegrees, 354.0);
}

TEST_F(ScreenshotFormTest, AFolderThatCannotBeWrittenGivesOneMessage) {
    testing_support::WriteFileBytes(folder_ / "file", "x");
    // Root writes anywhere: a path through a regular file fails for everyone.
    form_->FolderBox()->SetText(folder_ / "file/shots");
    form_->OnUpdate();
    // A leftover value that the series has to reset: counting on from 5 would end at 44, not 39.
    ScreenshotCounter.store(5);
    Click(form_->SeriesButton());
    EXPECT_EQ(ScreenshotCounter.load(), 39) << "the counter advanced for every shot";
    EXPECT_EQ(MessageBoxCount(), 1);
    EXPECT_NE(log_.Text().find("Unable to save 39 of 39 shots in " + (folder_ / "file/shots") + "."),
              std::string::npos);
}

TEST_F(ScreenshotFormTest, TogglesBrowserAndCloseBox) {
    std::vector<std::string> children;
    for (Control* child : form_->GetChildren())
        children.push_back(child->GetName());
    for (const char* name : {"LabelFilename", "TextFilename", "ButtonBrowse", "Toggle2D", "Toggle3D", "ButtonSeries",
                             "ButtonMovie", "CloseBox"})
        EXPECT_NE(std::find(children.begin(), children.end(), name), children.end()) << name << " is shown in the form";
    EXPECT_FALSE(form_->Is2D() || form_->Is3D());
    form_->OnUpdate();
    EXPECT_TRUE(form_->Is2D()) << "neither: 2D after the next update";
    Click(form_->Toggle3D());
    EXPECT_TRUE(form_->Is3D());
    EXPECT_FALSE(form_->Is2D());
    Click(form_->Toggle2D());
    EXPECT_TRUE(form_->Is2D());
    EXPECT_FALSE(form_->Is3D());
    Click(form_->Toggle2D());
    EXPECT_TRUE(form_->Is3D()) << "2D off turns 3D on";

    auto chooser = std::make_shared<ScriptedChooser>();
    InstallFileChooser(chooser);
    Click(form_->BrowseButton());
    // One deadline serves both waits below, so a browser that never starts or never finishes fails
    // the test instead of hanging it.
    const auto end = std::chrono::steady_clock::now() + testing_support::HangTimeout;
    while (chooser->Asked() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    EXPECT_TRUE(form_->BrowseButton()->IsDisabled());
    // Click passes by the disabled state, so it is the form itself that has to refuse a second
    // browser.
    Click(form_->BrowseButton());
    EXPECT_EQ(chooser->Asked(), 1) << "one browser";
    chooser->Answer(folder_ / "chosen");
    while (form_->Dialog()->IsBusy() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    EXPECT_EQ(form_->FolderBox()->GetText(), folder_ / "chosen");
    EXPECT_TRUE(form_->BrowseButton()->IsDisabled()) << "enabled on the main thread";
    // The button is enabled by a task in the main queue, which nothing runs until here. The chosen
    // path was already in the text box before that.
    MainTaskQueue().RunAll();
    EXPECT_FALSE(form_->BrowseButton()->IsDisabled());

    form_->Show();
    form_->EventOccured(form_->GetCloseBox());
    EXPECT_TRUE(form_->IsHidden());
}
