/*
 * Lets the user choose a folder and fills it with a series of screenshots, either one per atlas
 * slice or one per rotation angle. EventOccured clears earlier shots and starts the series chosen
 * by the two toggles. The series methods move the view, and redraw_ is given Shoot as a callback
 * for each picture. They run to the end within the button's event, and ReportFailures then shows
 * one message for the whole series. The folder browser works on another thread and hands its
 * result back through the main task queue.
 */
#include "remote/ScreenshotForm.h"

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "foundation/FolderDialog.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/TaskQueue.h"
#include "gui/Button.h"
#include "gui/DisplayState.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/MessageBoxForm.h"
#include "gui/Spacer.h"
#include "gui/TextBox.h"
#include "gui/ToggleButton.h"
#include "remote/Screenshot.h"
#include "render/AtlasViewLink.h"
#include "render/DrawSettings.h"

namespace {

constexpr int32_t RotationStepDegrees = 6;

} // namespace

ScreenshotForm::ScreenshotForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                               int32_t height, RedrawFunction redraw)
    : Form(parent, name, top, left, width, height, true), redraw_(std::move(redraw)) {
    label_ = new Label(this, "LabelFilename", 0, 0, 0, "Filename: ", LabelAlignLeft);
    folderBox_ = new TextBox(this, "TextFilename", 0, 0, 200, false, false, 0);
    browseButton_ = new Button(this, "ButtonBrowse", 0, 0, "Browse...");
    toggle2D_ = new ToggleButton(this, "Toggle2D", 0, 0, "2D");
    toggle2D_->BindValue(&show2D_, false);
    toggle3D_ = new ToggleButton(this, "Toggle3D", 0, 0, "3D");
    toggle3D_->BindValue(&show3D_, false);
    seriesButton_ = new Button(this, "ButtonSeries", 0, 0, "Series");
    movieButton_ = new Button(this, "ButtonMovie", 0, 0, "Movie");

    auto* folderRow = new HorizontalLayout();
    folderRow->AddControls({label_, DefaultSpacer(), folderBox_, DefaultSpacer(), browseButton_});
    auto* buttonRow = new HorizontalLayout();
    buttonRow->AddControls(
        {toggle2D_, DefaultSpacer(), toggle3D_, DefaultSpacer(), seriesButton_, DefaultSpacer(), movieButton_});
    auto* content = new VerticalLayout();
    content->AddLayout(folderRow);
    content->AddControl(DefaultSpacer());
    content->AddLayout(new AlignLayout(AlignLayout::Right, buttonRow));
    contentLayout_ = content;
    // The layout's controls become the form's children.
    contentLayout_->AttachItems();
    Arrange(10, 10);
    folderBox_->SetText(DefaultFolder());
}

// The controls go with the content layout in the Form part.
ScreenshotForm::~ScreenshotForm() {
    *alive_ = false;
    // Its destructor ends the browser's worker, whose callback uses this form.
    dialog_.reset();
}

// An unset or empty HOME falls back to the program folder, so the text box starts with a usable
// path form in both cases.
std::string ScreenshotForm::DefaultFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/Korvane";
    const std::string program = WorkingDirectory.empty() ? GetWorkingDirectory() : WorkingDirectory;
    return program + "/Korvane";
}

void ScreenshotForm::EventOccured(Control* sender) {
    // Tested ahead of the other branches, so that nothing is deleted or saved without a folder
    // name.
    if ((sender == seriesButton_ || sender == movieButton_) && folderBox_->GetText().empty()) {
        ShowMessage("Please input a folder name for the shot(s) to be stored in.", "Error");
        return;
    }
    if (sender == browseButton_) {
        // The dialog is created at the first use and kept for later ones. While it is busy a
        // further click is ignored, so a second browser is not started.
        if (!dialog_)
            dialog_ = std::make_unique<FolderDialog>(this, &ScreenshotForm::OnFolderChosen);
        if (!dialog_->IsBusy()) {
            FolderDialog::ShowAsync(dialog_.get());
            browseButton_->Disable();
        }
    } else if (sender == toggle3D_) {
        // The pressed toggle's own value decides and the other becomes its opposite. Switching 3D
        // off thus switches 2D on, and the two are not left on together.
        show2D_ = !show3D_;
    } else if (sender == toggle2D_) {
        show3D_ = !show2D_;
    } else if (sender == seriesButton_) {
        // New shots carry a new time in their names and would not overwrite the old ones, so an
        // earlier series is removed first to keep the two from mixing.
        DeleteOldShots(folderBox_->GetText());
        if (show2D_)
            SaveSliceSeries();
        else if (show3D_)
            SaveRotationSeries();
    } else if (sender != movieButton_) {
        // The close box hides the form.
        Form::EventOccured(sender);
    }
}

void ScreenshotForm::OnUpdate() {
    // Covers the state before the first click, when both values start as false: one mode must be
    // on for the series button to do anything.
    if (!show2D_ && !show3D_)
        show2D_ = true;
    // Also enables the button again when the browser has ended without a folder being chosen, in
    // which case OnFolderChosen does not do it.
    if (dialog_)
        dialog_->IsBusy() ? browseButton_->Disable() : browseButton_->Enable();
}

void ScreenshotForm::OnFolderChosen(std::string path) {
    // The text box guards its text with its own lock; the rest waits for the main thread.
    folderBox_->SetText(path);
    // The task can run after the form has been destroyed. It therefore holds a weak reference to
    // the flag and tests it before touching any member through this.
    std::weak_ptr<bool> alive = alive_;
    MainTaskQueue().Post([this, alive] {
        const std::shared_ptr<bool> token = alive.lock();
        if (!token || !*token)
            return;
        browseButton_->Enable();
        BringToFront();
    });
}

void ScreenshotForm::DeleteOldShots(const std::string& folder) {
    // The whole name must match, so other pictures in the folder, such as "Screen 1.jpg", are
    // kept. Five or more digits are allowed because the counter grows past five digits after
    // 99999.
    static const std::regex ownShot(R"(Screen \d{8} \d{6} \d{5,}\.jpg)");
    std::error_code error;
    std::filesystem::directory_iterator entries(NativePath(folder), error);
    // A folder that does not exist or cannot be read has nothing to delete; this is not reported.
    if (error)
        return;
    for (const auto& entry : entries) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored) && std::regex_match(entry.path().filename().string(), ownShot))
            std::filesystem::remove(entry.path(), ignored);
    }
}

// Has to run as the callback of redraw_, when the frame to be saved has been drawn. Failures are
// only counted here, since a message box during a series would interrupt it.
void ScreenshotForm::Shoot(const std::string& folder) {
    bool written = false;
    SaveScreenshot(folder.c_str(), ConfiguredWidth.load(), ConfiguredHeight.load(), &written);
    ++shots_;
    if (!written)
        ++failedShots_;
}

// Shows nothing when all shots were written. Two failures in a full rotation read as "2 of 60
// shots". The counts are cleared afterwards for the next series.
void ScreenshotForm::ReportFailures(const std::string& folder) {
    if (failedShots_ > 0)
        ShowMessage("Unable to save " + std::to_string(failedShots_) + " of " + std::to_string(shots_) + " shots in " +
                        folder + ".",
                    "Error");
    shots_ = failedShots_ = 0;
}

// Goes to the highest slice and works downwards. The file numbers start at 00000 because the
// shared counter is set back, which the watermark sees as well. An empty callback redraws the view
// without taking a shot.
void ScreenshotForm::SaveSliceSeries() {
    const std::shared_ptr<AtlasViewLink> atlas = GetAtlasViewLink();
    if (!atlas || !atlas->HasBodyArea() || !redraw_)
        return;
    const std::string folder = folderBox_->GetText();
    ScreenshotCounter.store(0);
    shots_ = failedShots_ = 0;
    redraw_({});
    atlas->GoToSlice(atlas->GetMaxSlice());
    redraw_({});
    const int32_t lowest = atlas->GetMinSlice();
    // Bounded by the slice count, so a body area whose cursor does not move cannot hang here.
    for (int32_t left = atlas->GetMaxSlice() - lowest; left > 0 && atlas->GetSliceAtCursor() != lowest; --left) {
        // The shot comes before the step down, so the first picture shows the highest slice. With
        // slices 10 down to 7, left starts at 3, the shots show 10, 9 and 8, and the loop ends
        // when the cursor reaches 7.
        redraw_([&] { Shoot(folder); });
        atlas->SliceDown();
    }
    redraw_({});
    ReportFailures(folder);
}

void ScreenshotForm::SaveRotationSeries() {
    const std::shared_ptr<AtlasViewLink> atlas = GetAtlasViewLink();
    if (!atlas || !atlas->HasBodyArea() || !redraw_)
        return;
    // The shared pointer is held for the whole series, so the settings stay alive while redraws
    // run in between.
    const std::shared_ptr<DrawSettings> settings = atlas->GetDrawSettings();
    if (!settings)
        return;
    const std::string folder = folderBox_->GetText();
    ScreenshotCounter.store(0);
    shots_ = failedShots_ = 0;
    redraw_({});
    // Steps of 6 degrees give 360 / 6 = 60 shots, from 0 to 354. 360 is left out because it would
    // repeat the view at 0; a new step size should divide 360 to keep the turn even.
    for (int32_t angle = 0; angle < 360; angle += RotationStepDegrees) {
        settings->Rotate3DHorizontalDegrees = angle;
        redraw_([&] { Shoot(folder); });
    }
    redraw_({});
    ReportFailures(folder);
}
