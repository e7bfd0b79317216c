/*
 * Builds the drawing tool window and carries its settings and files between the controls, the
 * atlas view and the remote hosts. Control events and OnUpdate push colour, line width and the two
 * switches into the current body area and its draw settings. The Save and Load buttons only start
 * a file dialog; the chosen path comes back to SaveDraw or LoadDraw on that dialog's worker. Those
 * two hand their work on the title, the drawing and the atlas to the main loop through
 * RunOnMainThread and keep the slow network transfer on the worker. The alive_ token, dropped
 * first in the destructor, turns callbacks still queued for the form into no-ops.
 */
#include "atlas_ui/DrawToolsForm.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "foundation/DialogWorkers.h"
#include "foundation/FileChooser.h"
#include "foundation/FileDialog.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "foundation/TaskQueue.h"
#include "gui/ColorExample.h"
#include "gui/ColorForm.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/MessageBoxForm.h"
#include "gui/PictureButton.h"
#include "gui/Slider.h"
#include "gui/Spacer.h"
#include "gui/ToggleButton.h"
#include "remote/FileNameMappers.h"
#include "remote/ServerInterface.h"
#include "render/DrawSettings.h"
#include "render/SaveDirectory.h"

namespace {

// Pictures: 195 and 194 the on/off states, 171 the eraser, 175 new, 173 save, 174 load.
constexpr uint16_t EnableOffPicture = 195;
constexpr uint16_t EnableOnPicture = 194;
constexpr uint16_t ErasePicture = 171;
constexpr uint16_t NewPicture = 175;
constexpr uint16_t SavePicture = 173;
constexpr uint16_t LoadPicture = 174;

const char* const WidthTip = "Change the width of any subsequent lines.";
const char* const ColorTip = "Changes the color of any subsequent lines.";

const char* const SavedText = "Your drawing has been saved.";
const char* const SavedLocallyText = "Your drawing has been saved locally; however, your drawing has failed to save "
                                     "over the network.  Contact your system administrator.";
const char* const SaveFailedText = "Your drawing has failed to save.  Contact your system administrator.";
const char* const LoadedFromNetworkText = "Your drawing was loaded successfully from the network.";
const char* const LoadedLocallyText = "Your drawing was loaded successfully from a local version.";
const char* const LoadFailedText =
    "Your drawing failed to load; the filename may be incorrect or you may not be connected to the network.  Please "
    "try again later.  If the problem persists, please contact your system administrator.";

// "Draw Files (*.draw)", "*.draw", "All Files (*.*)", "*.*", each ended by a NUL, and a final NUL.
const std::string DrawFilter("Draw Files (*.draw)\0*.draw\0All Files (*.*)\0*.*\0\0", 49);

// Null both when there is no atlas view and when the view has no body area, so callers need one
// test only. The shared pointer keeps the area alive while the caller uses it.
std::shared_ptr<BodyArea> CurrentArea() {
    return AtlasView != nullptr ? AtlasView->GetBodyArea() : nullptr;
}

std::shared_ptr<DrawSettings> CurrentSettings() {
    return AtlasView != nullptr ? AtlasView->GetDrawSettings() : nullptr;
}

// The dialog's stop as the file requests' stop query; none off a dialog worker.
ServerInterface::StopQuery DialogStopQuery() {
    // The query captures this raw pointer, so it may be used only while the dialog job that asked
    // for it is still running. SaveDraw and LoadDraw meet that by passing it straight to a
    // transfer they wait for.
    ChooserStop* stop = CurrentDialogStop();
    if (stop == nullptr)
        return {};
    return [stop] { return stop->Stopped(); };
}

} // namespace

// Creates the controls first, then the dialogs, then nests the layouts: width row, colour row and
// button row inside one vertical layout. The controls are given zero positions because Arrange
// places them at the end.
DrawToolsForm::DrawToolsForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                             int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    // Sizes the slider and the square swatch to one text line; 16 stands in while no font is
    // loaded.
    const int32_t lineHeight = TextFont ? TextFont->lineHeight : 16;
    widthLabel_ = new Label(this, "LabelWidth", 0, 0, 0, "Line Width: ", LabelAlignLeft);
    widthLabel_->SetToolTip(WidthTip);
    widthSlider_ = new Slider(this, "Width", 0, 0, 100, lineHeight, true);
    // The slider writes straight into lineWidth_. The draw settings see the new width only when
    // EventOccured copies it over.
    widthSlider_->BindValue(&lineWidth_, 3.0f, 0.5f, 7.0f);
    widthSlider_->SetToolTip(WidthTip);
    colorLabel_ = new Label(this, "LabelColor", 0, 0, 0, "Color: ", LabelAlignLeft);
    colorLabel_->SetToolTip(ColorTip);
    swatch_ =
        new ColorExample(this, "CurrentColor", 0, 0, lineHeight, lineHeight, ColorRGBA{255, 255, 0, 255}, ColorTip);
    enableButton_ =
        new PictureToggleButton(this, "ButtonEnable", 0, 0, 0, 0, EnableOffPicture, EnableOnPicture, "On/Off");
    enableButton_->SetToolTip("Enables drawing in draw mode.");
    eraseButton_ = new PictureToggleButton(this, "ToggleErase", 0, 0, 0, 0, ErasePicture, ErasePicture, "Erase");
    eraseButton_->SetToolTip("Turns the eraser on/off.");
    newButton_ = new PictureButton(this, "ResetDrawn", 0, 0, 0, 0, NewPicture, NewPicture, "New");
    newButton_->SetToolTip("Resets the entire slice set of all drawn shapes.");
    saveButton_ = new PictureButton(this, "SaveDrawFileButton", 0, 0, 0, 0, SavePicture, SavePicture, "Save");
    saveButton_->SetToolTip("Saves the current draw file as the name in the box.");
    loadButton_ = new PictureButton(this, "LoadDrawFileButton", 0, 0, 0, 0, LoadPicture, LoadPicture, "Load");
    loadButton_->SetToolTip("Loads the name in the box or, if empty, displays a list of files available.");

    openDialog_ = std::make_unique<FileDialog>(this, &DrawToolsForm::LoadDraw);
    openDialog_->SetTitle("Open Draw File...");
    saveDialog_ = std::make_unique<FileDialog>(this, &DrawToolsForm::SaveDraw);
    saveDialog_->SetTitle("Save Draw File As...");
    // Both dialogs get the same filter and the same starting folder, so a drawing just saved is
    // found where the open dialog begins.
    for (FileDialog* dialog : {openDialog_.get(), saveDialog_.get()}) {
        dialog->SetFilter(DrawFilter);
        dialog->SetInitialDirectory(GetSaveDirectory());
    }

    auto* widthRow = new HorizontalLayout();
    widthRow->AddControls({widthLabel_, DefaultSpacer()});
    // The stretch around the slider takes the width left over by the label, and the outer stretch
    // around the whole row lets it follow the form's width.
    widthRow->AddLayout(new StretchLayout(StretchLayout::Horizontally, widthSlider_));
    auto* colorRow = new HorizontalLayout();
    colorRow->AddControls({colorLabel_, DefaultSpacer(), swatch_});
    auto* buttons = new HorizontalLayout();
    buttons->AddControls({enableButton_, QuadSpacer(), QuadSpacer(), eraseButton_, QuadSpacer(), QuadSpacer(),
                          newButton_, DefaultSpacer(), saveButton_, DefaultSpacer(), loadButton_});
    auto* content = new VerticalLayout();
    content->AddLayout(new StretchLayout(StretchLayout::Horizontally, widthRow));
    content->AddControl(DefaultSpacer());
    content->AddLayout(colorRow);
    content->AddControl(QuadSpacer());
    content->AddLayout(buttons);
    contentLayout_ = content;
    // The nested layouts must be complete before their items are attached, and Arrange comes last
    // because it needs the attached items.
    contentLayout_->AttachItems();
    SetText("Draw Tools");
    Arrange(10, 10);
}

// The order matters: callbacks are cut off first, then the toggles let go of the settings, then
// the workers end, and last the colour picker forgets the swatch. Members are destroyed only after
// all of that.
DrawToolsForm::~DrawToolsForm() {
    *alive_ = 0;
    // Holders of the weak pointer test only whether it has expired, so this reset is what stops
    // the queued tasks and the picker's callback from touching the form.
    alive_.reset();
    // The toggles hold plain pointers into the object that boundSettings_ keeps alive, so they are
    // unbound before that reference goes away.
    enableButton_->BindValue(nullptr, false);
    eraseButton_->BindValue(nullptr, false);
    // Their destructors end the workers, whose callbacks use this form.
    saveDialog_.reset();
    openDialog_.reset();
    // The picker was opened with the address of the swatch's colour, which ends with this form; it
    // has to give that address up here.
    if (ColorForm* picker = SharedColorForm())
        picker->Release(&swatch_->color);
}

// The test is that the first ".draw" ends exactly at the end of the path. For "a.draw" it is found
// at 1, and 1 + 5 equals the size 6, so the path stays. For "a.draw.bak" 6 is less than 10, giving
// "a.draw.bak.draw". The comparison is case sensitive.
std::string DrawToolsForm::WithDrawExtension(const std::string& path) {
    const size_t at = path.find(".draw");
    if (at == std::string::npos || at + 5 < path.size())
        return path + ".draw";
    return path;
}

// A hidden form must not claim the pointer, or it would block the controls lying under its old
// place.
bool DrawToolsForm::Contains(const MouseEventArgs& event) {
    return !IsHidden() && Form::Contains(event);
}

void DrawToolsForm::DispatchMouse(MouseEventArgs& event) {
    if (!IsHidden())
        Form::DispatchMouse(event);
}

// Keeps the form in step with an atlas that can change under it: without a body area it hides,
// otherwise it passes on the colour, follows a replaced settings object and refreshes the file
// buttons.
void DrawToolsForm::OnUpdate() {
    if (AtlasView == nullptr)
        return;
    const std::shared_ptr<BodyArea> area = CurrentArea();
    if (!area) {
        Hide();
        return;
    }
    // Pushed on each update, so a newly chosen body area takes over the swatch's colour without
    // any event from the user.
    area->SetDrawColor(swatch_->color);
    // Binding happens only when the settings object is a different one. While no settings are
    // available the old binding stays valid, because boundSettings_ still owns what the toggles
    // point at.
    if (const std::shared_ptr<DrawSettings> settings = CurrentSettings(); settings && settings != boundSettings_) {
        enableButton_->BindValue(&settings->DrawModeEnabled, false);
        eraseButton_->BindValue(&settings->DrawModeErase, false);
        // Assigned after both toggles have moved to the new object: this may drop the last
        // reference to the old one, which they pointed into until then.
        boundSettings_ = settings;
    }
    // One running dialog blocks both buttons, so a save and a load cannot be started side by side.
    // This is also where the buttons come back after EventOccured has disabled them.
    const bool busy = saveDialog_->IsBusy() || openDialog_->IsBusy();
    for (PictureButton* button : {saveButton_, loadButton_})
        busy ? button->Disable() : button->Enable();
}

// Events from the two toggles need no branch here, since they are bound to the settings directly;
// they fall through to the base form together with senders such as the close box.
void DrawToolsForm::EventOccured(Control* sender) {
    if (sender == nullptr)
        return;
    if (sender == swatch_) {
        if (ColorForm* picker = SharedColorForm()) {
            // The picker can stay open longer than this form lives, so its callback checks the
            // token before using the captured form pointer.
            std::weak_ptr<int> alive = alive_;
            picker->Open(&swatch_->color, this, [this, alive](Control*, ColorRGBA* color) {
                if (alive.lock())
                    ColorPicked(color);
            });
        }
    } else if (sender == widthSlider_) {
        if (const std::shared_ptr<DrawSettings> settings = CurrentSettings())
            settings->DrawModeLineWidth = lineWidth_;
    } else if (sender == saveButton_ || sender == loadButton_) {
        const bool save = sender == saveButton_;
        const std::string scope = save ? "DrawToolsForm Save Draw File" : "DrawToolsForm Load Draw File";
        LogEnter(scope);
        FileDialog& dialog = save ? *saveDialog_ : *openDialog_;
        if (!dialog.IsBusy()) {
            // The call only starts the dialog; the result arrives later in SaveDraw or LoadDraw on
            // the worker. Disabling both buttons right away closes the gap until the next OnUpdate
            // sees the dialog as busy.
            save ? FileDialog::ShowSaveAsync(&dialog) : FileDialog::ShowOpenAsync(&dialog);
            saveButton_->Disable();
            loadButton_->Disable();
        }
        LogLeave(scope);
    } else if (sender == newButton_) {
        LogEnter("DrawToolsForm Reset Drawn File");
        // Saving and loading put the file's name in the title; an emptied drawing belongs to no
        // file, so the plain title returns.
        SetText("Draw Tools");
        if (const std::shared_ptr<BodyArea> area = CurrentArea())
            area->ResetDrawn();
        LogLeave("DrawToolsForm Reset Drawn File");
    } else {
        Form::EventOccured(sender);
    }
}

// A null colour changes nothing. The area is looked up again here because it may have changed
// since the picker was opened.
void DrawToolsForm::ColorPicked(ColorRGBA* color) {
    if (color == nullptr)
        return;
    const std::string scope =
        "DrawToolsForm Color Picked (Color=" + FormatColorHex(color->red, color->green, color->blue, color->alpha) +
        ")";
    LogEnter(scope);
    if (const std::shared_ptr<BodyArea> area = CurrentArea())
        area->SetDrawColor(*color);
    LogLeave(scope);
}

// Start and abandonment are decided under one mutex, so exactly one of them wins. If the task
// starts first, the worker waits for its end; if the worker gives up first, the queued task
// returns without running. A true result means the wait ended normally: when the form was gone by
// then, the task was skipped and its results keep their initial values.
bool DrawToolsForm::RunOnMainThread(std::function<void()> task) {
    ChooserStop* stop = CurrentDialogStop();
    if (stop == nullptr) {
        // Not a dialog worker (a direct call on the main thread): nothing to hand over.
        task();
        return true;
    }
    struct Handover {
        std::mutex mutex;
        std::condition_variable done;
        bool started = false;
        bool finished = false;
        bool abandoned = false;
    };
    // Shared between the worker and the queued closure, because after an abandonment the worker's
    // frame is gone while the closure still has to read the abandoned flag.
    auto handover = std::make_shared<Handover>();
    std::weak_ptr<int> alive = alive_;
    MainTaskQueue().Post([handover, alive, task = std::move(task)] {
        {
            std::lock_guard lock(handover->mutex);
            if (handover->abandoned)
                return;
            // Set before the lock is released and the task runs. From here on the worker may no
            // longer give up, since the task may hold references to its local variables.
            handover->started = true;
        }
        if (alive.lock())
            task();
        std::lock_guard lock(handover->mutex);
        // Reached even when the task was skipped for a dead form, otherwise the worker would go on
        // waiting. Changing the flag under the mutex keeps the wake-up from slipping between the
        // worker's test and its wait.
        handover->finished = true;
        handover->done.notify_all();
    });
    std::unique_lock lock(handover->mutex);
    while (!handover->finished) {
        // Shutdown stops the dialog workers after the main loop ended: the task would never run.
        // A task already running uses this frame's variables, so it is waited for.
        if (stop->Stopped() && !handover->started) {
            handover->abandoned = true;
            Log("Draw file job abandoned: the dialog was stopped");
            return false;
        }
        // Only the finished task notifies this condition; the dialog's stop does not. The 20 ms
        // limit makes the loop look at the stop regularly, and the loop also absorbs spurious
        // wake-ups.
        handover->done.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

// Runs in two stages: the local save on the main thread, then the transfer on the worker. The
// local file comes first, so a failed transfer still leaves the drawing on disk.
void DrawToolsForm::SaveDraw(std::string path) {
    if (path.empty())
        return;
    path = WithDrawExtension(path);
    bool saved = false;
    ServerInterface* client = nullptr;
    // Capturing saved and client by reference is allowed because RunOnMainThread does not return
    // while the task is running, and an abandoned task never touches them.
    const bool ran = RunOnMainThread([this, path, &saved, &client] {
        SetText("Draw Tools: " + GetFileNamePart(path));
        // A folder that cannot be created is not reported on its own; the save that follows then
        // decides the outcome. A bare file name has no folder part and skips this step.
        std::error_code ignored;
        if (const std::string folder = GetDirectoryPart(path); !folder.empty())
            std::filesystem::create_directories(NativePath(folder), ignored);
        Log("Saving: " + path);
        if (const std::shared_ptr<BodyArea> area = CurrentArea())
            saved = area->SaveDrawn(path);
        client = ServerInterfaceInstance;
    });
    if (!ran)
        return;
    // Also taken when there was no body area to save from, because saved is then still false.
    if (!saved) {
        ShowMessage(SaveFailedText, SaveCaption);
        return;
    }
    if (client == nullptr)
        return;
    // Having no connected host and a transfer that fails or is stopped give the same result: the
    // message that the drawing was saved locally only.
    const bool sent = client->AnyConnected() && client->SendFile(path, DialogStopQuery());
    ShowMessage(sent ? SavedText : SavedLocallyText, SaveCaption);
}

// Runs in three stages: title and server pointer on the main thread, the download on the worker,
// then reading the drawing on the main thread again. An abandoned first stage ends the job before
// any transfer.
void DrawToolsForm::LoadDraw(std::string path) {
    if (path.empty())
        return;
    ServerInterface* client = nullptr;
    if (!RunOnMainThread([this, path, &client] {
            SetText("Draw Tools: " + GetFileNamePart(path));
            Log("Loading: " + path);
            client = ServerInterfaceInstance;
        }))
        return;
    if (client == nullptr)
        return;
    // Asked for under the name a save sends it by; the hosts' copy lands in the save folder.
    const bool fromNetwork =
        client->AnyConnected() && client->GetFile(MapTessFilePath(path, "", UserFolderName), DialogStopQuery());
    // A failed download does not end the load: whatever file is at the path is tried, and
    // fromNetwork only picks the wording of the success message. The result is not needed, as
    // nothing follows.
    RunOnMainThread([path, fromNetwork] {
        const std::shared_ptr<BodyArea> area = CurrentArea();
        // An empty file counts as missing, so a zero-length file is reported as a failed load
        // instead of being handed to the area. A missing body area ends in the same message.
        if (FileExists(path) && GetFileLength(path) > 0 && area) {
            Log("File Exists");
            area->LoadDrawn(path);
            ShowMessage(fromNetwork ? LoadedFromNetworkText : LoadedLocallyText, LoadCaption);
        } else {
            Log("File Doesn't Exist");
            ShowMessage(LoadFailedText, LoadCaption);
        }
    });
}
