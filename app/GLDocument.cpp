/*
 * Runs the root control of the window. Each frame it updates the atlas view, itself and its forms,
 * then draws them in layers with the watermark on top, and it passes mouse events on to the atlas
 * view. It saves and restores which forms are visible around capture mode, resets the window when
 * the user goes home, and starts and stops the storage service. When an environment variable names
 * a file, it also writes a map of the visible controls there after a frame, and the idle passes
 * refresh only the state line in it.
 */
#include "app/GLDocument.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/FormCreation.h"
#include "app/Globals.h"
#include "app/SelectionHelpers.h"
#include "atlas/AtlasHooks.h"
#include "atlas/DataSynk.h"
#include "atlas/Element.h"
#include "atlas/Selection.h"
#include "atlas/TumorList.h"
#include "atlas_ui/BodyAreaSelectionForm.h"
#include "atlas_ui/HierarchyControl.h"
#include "atlas_ui/InfoForm.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "foundation/Workers.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/Form.h"
#include "gui/GuiState.h"
#include "gui/GuiTheme.h"
#include "gui/Menu.h"
#include "gui/MessageBoxForm.h"
#include "gui/ProgressBarForm.h"
#include "gui/Projection.h"
#include "gui/Redraw.h"
#include "gui/Texture.h"
#include "gui/ToolWindows.h"
#include "platform/Cursors.h"
#include "platform/Session.h"
#include "remote/Screenshot.h"
#include "render/DrawSettings.h"
#include "render/GLHelpers.h"
#include "render/SaveDirectory.h"
#include "scans/StorageService.h"
#include "volume_tools/DTICalculator.h"

namespace {

// Counts from the first call, not from the start of the process, so only differences between two
// results mean anything. The steady clock keeps changes of the system time out of them.
int64_t ProcessMs() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// A variable that is set but empty and one that is not set both return empty text; only the flag
// tells them apart.
std::string VariableValue(const std::string& name, bool& known) {
    const char* value = std::getenv(name.c_str());
    known = value != nullptr;
    return value ? value : "";
}

void SetGuiProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is the height and top is 0, so y grows downwards as in the form coordinates. A height
    // of 0 would make both equal, which glOrtho rejects, hence the 1. The function leaves the
    // model view matrix current and reset.
    glOrtho(0, GuiSize.width, GuiSize.height == 0 ? 1 : GuiSize.height, 0, -1024, 1024);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

} // namespace

int32_t WatermarkAlpha(double seconds) {
    // Fades over the first second after a screenshot: 255 at 0, 246 at 0.25, 220 at 0.75 and 180
    // at 1. After that it drops straight to the resting 128. A negative time, which DrawWatermark
    // passes when there has been no screenshot, also gives 128.
    if (seconds >= 0.0 && seconds <= 1.0)
        return static_cast<int32_t>(255.0 * std::sqrt(0.5 * std::sqrt(1.0 - seconds) + 0.5));
    return 128;
}

std::string WatermarkText(double seconds) {
    // Uses the same range as WatermarkAlpha, so the added words vanish when the fade ends.
    if (seconds >= 0.0 && seconds <= 1.0)
        return std::string(WatermarkNotice) + " (Screenshot Captured)";
    return WatermarkNotice;
}

// Takes both %NAME% and ${NAME}. If NAME is not set, "%NAME%/x" stays as it is while "${NAME}/x"
// becomes "/x". Values are inserted without being scanned again, so a variable that refers to
// itself cannot loop.
std::string ExpandEnvironmentText(const std::string& text) {
    std::string result;
    size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '%') {
            const size_t end = text.find('%', at + 1);
            // Needs at least one character between the signs. In "%%A%" the first sign is copied
            // as text and the second then opens %A%. A sign with no partner, as in "50%", is
            // copied too.
            if (end != std::string::npos && end > at + 1) {
                bool known = false;
                const std::string value = VariableValue(text.substr(at + 1, end - at - 1), known);
                // An unknown name is copied with both of its signs and skipped as a whole, so its
                // closing sign cannot open another reference.
                result += known ? value : text.substr(at, end - at + 1);
                at = end + 1;
                continue;
            }
        } else if (c == '$' && at + 1 < text.size() && text[at + 1] == '{') {
            const size_t end = text.find('}', at + 2);
            if (end != std::string::npos) {
                bool known = false;
                result += VariableValue(text.substr(at + 2, end - at - 2), known);
                at = end + 1;
                continue;
            }
        }
        result += c;
        ++at;
    }
    return result;
}

// Only the first line of save_to.cfg counts. A missing file, an empty line or a folder that cannot
// be made ends in the default below the program folder, so the caller gets a path in each case.
std::string ResolveSaveDirectory(const std::string& programFolder) {
    std::string folder;
    std::ifstream file(programFolder + "/save_to.cfg");
    std::string line;
    if (file && std::getline(file, line)) {
        // getline stops at the line feed and leaves the carriage return of a file with Windows
        // line ends.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = TrimWhitespace(ExpandEnvironmentText(line));
        if (!line.empty()) {
            if (line.back() != '/' && line.back() != '\\')
                line += "/";
            const std::string native = NativePath(line);
            std::error_code error;
            // The result is judged by is_directory, because create_directories also returns false
            // when the folder is already there. The error code form keeps a file system failure
            // from throwing.
            std::filesystem::create_directories(native, error);
            if (std::filesystem::is_directory(native, error))
                folder = native;
        }
    }
    if (folder.empty())
        folder = programFolder + "/Oculent/Tess/SaveFiles/";
    Log("Using Default Save File Directory: '" + folder + "'");
    return folder;
}

// GuiSize and WorkingDirectory must be set before this runs, since the bounds and the save folder
// come from them.
GLDocument::GLDocument() : RootControl("Doc", 0, 0, GuiSize.width, GuiSize.height) {
    if (IsThinClient())
        WaitMode.store(true);
    SaveDirectory = ResolveSaveDirectory(WorkingDirectory);
    // The volume alignment files read the folder from below the shell.
    SetSaveDirectory(SaveDirectory);
    Element::BuildContextMenu();
    // The hook holds a pointer to this document, so the destructor has to clear it.
    GetAtlasHooks().hoverText = [this](const std::string& text) { SetHoverStructureText(text); };
    GetAtlasHooks().navigatePage = NavigateHTMLForm;
}

// The order matters: hooks that point here are cleared first, then the storage service is stopped
// and the workers are given time to finish, and only then are the forms deleted.
GLDocument::~GLDocument() {
    GetAtlasHooks().hoverText = nullptr;
    GetAtlasHooks().navigatePage = nullptr;
    StopStorage();
    JoinJobs();
    // The program keeps its root to the end; a root that goes (tests) takes its forms along.
    SetSharedMessageForm(nullptr);
    // A form's destructor may take other root children along (an image view deletes its preview
    // and properties windows): only what is still a child is deleted.
    for (Control* child : GetChildren()) {
        // The progress form belongs to its shared pointer, so deleting it here would free it
        // twice.
        if (!child || child == ProgressForm.get())
            continue;
        // The list is read again before each deletion. The search compares addresses only, so a
        // child that is already gone is never touched.
        const std::vector<Control*> now = GetChildren();
        if (std::find(now.begin(), now.end(), child) != now.end())
            delete child;
    }
    ProgressForm.reset();
    // Another document may have become the root by now; its pointer is left alone.
    if (RootDocument == this)
        RootDocument = nullptr;
}

// The filters are told to stop before the wait begins, so they do not use it up. If the wait runs
// out this is only logged, and shutdown goes on.
void GLDocument::JoinJobs() {
    // Long enough for an image volume being assembled; a job past it is left to the process end.
    constexpr int32_t JobWaitMs = 60000;
    // Running diffusion filters abort at their next progress report instead of finishing.
    DTICalculator::StopAll();
    Log("Shutdown step: JoinWorkers");
    if (!JoinWorkers(JobWaitMs))
        Log("Workers still running after " + std::to_string(JobWaitMs) + " ms");
}

// Does nothing while a service is running. A failure is logged and leaves the pointer empty, so
// the program goes on without storage and a later call tries again.
void GLDocument::StartStorage() {
    if (storageService_)
        return;
    try {
        storageService_ = StartStorageService(directories_, WorkingDirectory);
    } catch (const std::exception& error) {
        Log(std::string("Storage service not started: ") + error.what());
        storageService_.reset();
    }
}

void GLDocument::StopStorage() {
    if (!storageService_)
        return;
    try {
        StopStorageService(storageService_);
    } catch (const std::exception& error) {
        Log(std::string("Storage service not stopped: ") + error.what());
    }
    // Reached after a failed stop as well, so a service is not stopped twice.
    storageService_.reset();
}

// The root runs before its children, so the wait mode and the capture button are settled when the
// forms update.
void GLDocument::Update() {
    if (Control* atlas = GetFallbackControl())
        atlas->OnUpdate();
    OnUpdate();
    UpdateChildren();
}

void GLDocument::OnUpdate() {
    Element::UpdateVisibleSet();
    // A thin client waits unless the capture overlay is shown; otherwise waiting is off. The atlas
    // hook at the end may still switch waiting off, so it has to stay after this choice.
    if (IsThinClient())
        WaitMode.store(!CaptureOverlayShown.load());
    else
        WaitMode.store(false);
    // The overlay needs a capture device.
    if (Form* toolBar = FindToolForm("SearchForm")) {
        for (Control* child : toolBar->GetChildren()) {
            if (child && child->GetName() == "CaptureButton")
                CaptureDevice.load() ? child->Enable() : child->Disable();
        }
    }
    const AtlasShellHooks& atlas = AtlasHooksOfShell();
    if (atlas.continuousDrawing && atlas.continuousDrawing())
        WaitMode.store(false);
}

// Layers from the back: capture picture, overlay image, atlas, forms, hover label, open menu,
// watermark. With a stereo separation above 0 the atlas is drawn after the forms and the menu
// instead. The two tests on the separation exclude each other, so the atlas is drawn at most once
// a frame.
void GLDocument::Draw() {
    RunDeferredTasks();
    if (!IsThinClient() && CaptureOverlayShown.load()) {
        if (CaptureDeviceBase* device = CaptureDevice.load()) {
            SetOrthoProjection();
            glPushMatrix();
            device->Draw();
            glPopMatrix();
        }
    }
    if (OverlayImage.texture) {
        SetGuiOrthoProjection();
        glLoadIdentity();
        OverlayImage.texture->Draw(OverlayImage.x, OverlayImage.y, OverlayImage.width, OverlayImage.height, 255);
    }
    Control* atlas = GetFallbackControl();
    if (atlas && StereoSeparation <= 0.0f) {
        SetOrthoProjection();
        atlas->DrawContent();
    }
    glPushMatrix();
    GL::PushAttrib(GL_ALL_ATTRIB_BITS);
    SetGuiProjection();
    glColor4ub(255, 255, 255, InitialOpacity);
    {
        // The block ends the overlay's life while the GUI projection and the saved attributes are
        // still in force.
        ToolTipOverlay toolTips;
        // Children come before the root's own content, so the hover label and an open menu lie
        // over the forms.
        DrawChildren();
        DrawContent();
    }
    GL::PopAttrib();
    glPopMatrix();
    if (atlas && StereoSeparation > 0.0f) {
        SetOrthoProjection();
        atlas->DrawContent();
    }
    DrawWatermark();
}

void GLDocument::DrawContent() {
    GL::ScopedMatrix matrix;
    glLoadIdentity();
    DrawHoverLabel();
    // An open menu lies over everything.
    DrawModalCapture();
}

// The lock covers writing here and copying in GetHoverStructureText, so a reader never sees half
// of a changed text.
void GLDocument::SetHoverStructureText(const std::string& text) {
    ScopedLock lock(hoverLock_);
    hoverStructureText_ = text;
}

std::string GLDocument::GetHoverStructureText() const {
    ScopedLock lock(hoverLock_);
    return hoverStructureText_;
}

std::optional<std::pair<double, double>> GLDocument::HoverLabelPosition(bool drawName, const std::string& text,
                                                                        int32_t lineHeight, double pointerX,
                                                                        double pointerY) {
    // No position means no label. Otherwise it sits one line height right of and above the
    // pointer: with a line height of 20 the pointer at 100, 200 puts it at 120, 180.
    if (!drawName || text.empty())
        return std::nullopt;
    return std::make_pair(pointerX + lineHeight, pointerY - lineHeight);
}

void GLDocument::DrawHoverLabel() {
    const auto settings = AtlasView != nullptr ? AtlasView->GetDrawSettings() : nullptr;
    if (settings == nullptr || TextFont == nullptr || !TextFont->IsUsable())
        return;
    const std::string text = GetHoverStructureText();
    const auto at =
        HoverLabelPosition(settings->DrawName, text, TextFont->lineHeight, CurrentMouseEvent.x, CurrentMouseEvent.y);
    if (!at)
        return;
    const ThemeColor& highlight = GuiTheme.highlight;
    glColor4ub(highlight.red, highlight.green, highlight.blue, InitialOpacity);
    TextFont->DrawTextOnBackground(text, at->first, at->second);
}

// Sets up its own projection because the one used for the forms may have been replaced by the
// stereo atlas pass.
void GLDocument::DrawWatermark() {
    glPushMatrix();
    GL::PushAttrib(GL_ALL_ATTRIB_BITS);
    SetGuiProjection();
    const int32_t counter = ScreenshotCounter.load();
    // The counter is compared with the last one seen, so a new screenshot restarts the fade at 0.
    // Several taken between two frames restart it once.
    if (counter != lastScreenshotCounter_) {
        lastScreenshotCounter_ = counter;
        lastScreenshotMs_ = ProcessMs();
    }
    const double seconds = lastScreenshotMs_ < 0 ? -1.0 : static_cast<double>(ProcessMs() - lastScreenshotMs_) / 1000.0;
    const ThemeColor& grey = GuiTheme.watermark;
    glColor4ub(grey.red, grey.green, grey.blue, static_cast<uint8_t>(WatermarkAlpha(seconds)));
    if (TextFont && TextFont->IsUsable())
        TextFont->DrawText(WatermarkText(seconds), 5, GuiSize.height - 25);
    GL::PopAttrib();
    glPopMatrix();
}

// The arguments are not used; the layout follows GuiSize. The tool bar is arranged first because
// its resulting height sets the square of KeyAlignForm. Without a tool bar its height counts as 0,
// and the square starts at 10.
void GLDocument::Arrange(int32_t, int32_t) {
    Form* toolBar = FindToolForm("SearchForm");
    if (toolBar) {
        toolBar->SetWidth(GuiSize.width);
        toolBar->Arrange(10, 10);
    }
    if (Form* info = FindToolForm("InfoForm"))
        info->Arrange(10, 10);
    if (Form* keyAlign = FindToolForm("KeyAlignForm")) {
        const int32_t toolBarHeight = toolBar ? toolBar->GetHeight() : 0;
        const int32_t side = GuiSize.height - toolBarHeight - 50;
        keyAlign->SetBounds(toolBarHeight + 10, (GuiSize.width - side) / 2, side, side);
        keyAlign->Arrange(10, 10);
    }
}

namespace {

// The atlas view when it shows a body area and the event is still free.
DataSynk* AtlasViewFor(const MouseEventArgs& event) {
    DataSynk* view = AtlasView;
    if (view == nullptr || view->GetBodyArea() == nullptr || event.handled)
        return nullptr;
    return view;
}

} // namespace

void GLDocument::PreviewMouse(MouseEventArgs&) {
    Element::ClearHighlights(false);
}

// The move goes to the atlas view first, and highlights are cleared only if the view leaves it
// unhandled. The cursor is reset on both paths.
void GLDocument::OnMouseMove(MouseEventArgs& event) {
    if (DataSynk* view = AtlasViewFor(event)) {
        view->OnMouseMove(event);
        if (!event.handled)
            Element::ClearHighlights(false);
    }
    SetMouseCursor(0);
}

void GLDocument::OnLeftClick(MouseEventArgs& event) {
    // Letting go of the button after a drag also arrives as a click and must not select anything.
    if (event.dragEnd)
        return;
    if (DataSynk* view = AtlasViewFor(event))
        view->OnLeftClick(event);
}

void GLDocument::OnRightClick(MouseEventArgs& event) {
    if (DataSynk* view = AtlasViewFor(event))
        view->OnRightClick(event);
}

void GLDocument::OnLeftDrag(MouseEventArgs& event) {
    if (DataSynk* view = AtlasViewFor(event))
        view->OnLeftDrag(event);
}

void GLDocument::OnRightDrag(MouseEventArgs& event) {
    if (DataSynk* view = AtlasViewFor(event))
        view->OnRightDrag(event);
}

void GLDocument::OnMouseWheel(MouseEventArgs& event) {
    if (DataSynk* view = AtlasViewFor(event))
        view->OnMouseWheel(event);
}

bool GLDocument::SerializeState(bool, int32_t, TiXmlNode*) {
    return true;
}

// Hides the direct children of the root without recording what was visible, so a caller that wants
// it back calls SaveViewState first.
void GLDocument::HideAllForms() {
    for (Control* child : GetChildren()) {
        if (child)
            child->Hide();
    }
}

// Pushes one map for each call, so saves can be nested. For forms true means hidden, but for
// Enabled2D and Enabled3D it means on. The key is the control's name, so children with the same
// name share one entry and the last one wins.
void GLDocument::SaveViewState() {
    std::map<std::string, bool> state;
    for (Control* child : GetChildren()) {
        if (child)
            state[child->GetName()] = child->IsHidden();
    }
    if (const auto settings = AtlasView != nullptr ? AtlasView->GetDrawSettings() : nullptr) {
        state["Enabled2D"] = settings->Enabled2D;
        state["Enabled3D"] = settings->Enabled3D;
    }
    savedViewStates_.push_back(std::move(state));
}

void GLDocument::RestoreViewState() {
    if (savedViewStates_.empty())
        return;
    // Copied before the pop, which destroys the entry on the stack.
    const std::map<std::string, bool> state = savedViewStates_.back();
    savedViewStates_.pop_back();
    for (Control* child : GetChildren()) {
        if (!child)
            continue;
        // A form made while the state was saved is not in it and becomes visible.
        const auto entry = state.find(child->GetName());
        if (entry != state.end() && entry->second)
            child->Hide();
        else
            child->Show();
    }
    if (const auto settings = AtlasView != nullptr ? AtlasView->GetDrawSettings() : nullptr) {
        // A flag that was not saved reads as false. A state saved while there was no atlas view
        // therefore turns both drawing modes off when it is restored.
        const auto flag = [&state](const char* name) {
            const auto entry = state.find(name);
            return entry != state.end() && entry->second;
        };
        settings->Enabled2D = flag("Enabled2D");
        settings->Enabled3D = flag("Enabled3D");
    }
}

// Saving has to come first: after hiding, the saved state would show everything as hidden. Turning
// 3D off also comes after the save, so leaving capture mode brings the old setting back. Each
// entry pushes one state and needs one LeaveCaptureMode to take it off.
void GLDocument::EnterCaptureMode() {
    Log("Entering Capture Mode");
    SaveViewState();
    HideAllForms();
    if (Form* captureMode = FindToolForm("CaptureModeForm"))
        captureMode->Show();
    if (const auto settings = AtlasView != nullptr ? AtlasView->GetDrawSettings() : nullptr)
        settings->Enabled3D = false;
}

void GLDocument::LeaveCaptureMode() {
    Log("Resuming Normal Mode");
    RestoreViewState();
}

// Button 1 goes home, 2 is logged as a cancel and other values do nothing. Going home hides
// everything first and then shows only the body area selection and the tool bar.
void GLDocument::OnGoHomeAnswer(int32_t button) {
    if (button == 2) {
        Log("User Canceled Going Home");
        return;
    }
    if (button != 1)
        return;
    Log("User Selected To Go Home");
    HideAllForms();
    if (auto* info = dynamic_cast<InfoForm*>(FindToolForm("InfoForm"))) {
        if (HierarchyControl* tree = info->GetTree())
            tree->Reset();
        info->SetInfoTitle("");
    }
    if (Form* selection = FindToolForm("BodyAreaSelectionForm")) {
        selection->Show();
        if (auto* wizard = dynamic_cast<BodyAreaSelectionForm*>(selection))
            wizard->Restart();
    }
    if (Form* toolBar = FindToolForm("SearchForm"))
        toolBar->Show();
    if (Form* areas = FindToolForm("AreaOfInterestForm"))
        areas->Hide();
    if (AtlasView != nullptr)
        DataSynk::SelectBodyArea(-1);
    // Hidden once more after the calls above, so these three end up hidden even if one of those
    // calls showed them.
    for (const char* name : {"RTForm", "WindowForm", "DrillForm"}) {
        if (Form* form = FindToolForm(name))
            form->Hide();
    }
    SelectedTumorIndex = 0;
    TargetOrientation = -1;
    SelectionActive = false;
}

namespace {

// Read once and kept, so setting the variable later has no effect. An empty value counts as not
// set. WriteMapFile relies on this check, because it builds a string from the variable without
// testing for null.
bool ControlMapWanted() {
    static const bool wanted = [] {
        const char* path = std::getenv("OCULENT_CONTROL_MAP");
        return path && *path;
    }();
    return wanted;
}

} // namespace

void GLDocument::OnFramePresented(int64_t frames) {
    if (!ControlMapWanted())
        return;
    // Just drawn: whether more is to come is judged when the loop next waits.
    loopLine_ = "frames " + std::to_string(frames) + " busy\n";
    WriteControlMap();
}

// Waits for the first map, since before that there is nothing to write below the state line. Idle
// needs both no busy worker and no redraw pending. The file is written only when the line changes,
// for example from "frames 12 busy" to "frames 12 idle", so repeated idle passes leave the disk
// alone.
void GLDocument::OnLoopIdle(int64_t frames) {
    if (!ControlMapWanted() || !controlMapWritten_)
        return;
    // A GL worker asks for its last frame just before its job counts as returned, so the pass
    // after that frame may still see it busy; the next idle pass sees it done.
    const bool settled = BusyWorkerCount() == 0 && !RedrawMomentPending();
    loopLine_ = "frames " + std::to_string(frames) + (settled ? " idle\n" : " busy\n");
    if (loopLine_ != writtenLoopLine_)
        WriteMapFile();
}

namespace {

// An open menu's own left and top are window GUI units whatever its parent, and its rows are in
// no child list: the menu and each row, named "<menu>.<row name>", in window pixels.
void WriteMenuRows(std::ostringstream& controls, Menu* menu) {
    // Converts GUI units to window pixels: 100 with a window 2880 wide and a GUI 1920 wide gives
    // 150, and fractions are cut off. A size of 0 counts as 1, which avoids dividing by zero.
    const auto scaled = [](int32_t value, int32_t window, int32_t gui) {
        return static_cast<int32_t>(static_cast<float>(value) * static_cast<float>(window == 0 ? 1 : window) /
                                    static_cast<float>(gui == 0 ? 1 : gui));
    };
    const auto write = [&](const std::string& name, int32_t left, int32_t top, int32_t width, int32_t height) {
        controls << name << ' ' << scaled(left, ViewportSize.width, GuiSize.width) << ' '
                 << scaled(top, ViewportSize.height, GuiSize.height) << ' '
                 << scaled(width, ViewportSize.width, GuiSize.width) << ' '
                 << scaled(height, ViewportSize.height, GuiSize.height) << '\n';
    };
    const std::string name = menu->GetFullName();
    write(name, menu->GetLeft(), menu->GetTop(), menu->GetWidth(), menu->GetHeight());
    // One line per row from the menu's top, as the menu picks them.
    const int32_t line = TextFont ? TextFont->lineHeight : 0;
    int32_t top = menu->GetTop();
    // The items' own positions are not used. With the menu's top at 40 and a line height of 20 the
    // rows start at 40, 60 and 80.
    for (Menu* item : menu->GetItems()) {
        write(name + "." + item->GetName(), menu->GetLeft(), top, menu->GetWidth(), line);
        top += line;
    }
}

} // namespace

// Walks the controls with a stack instead of recursion. The last entry is taken first, so siblings
// are listed from last to first, and an open menu put at the front comes out after the forms.
void GLDocument::WriteControlMap() {
    std::ostringstream controls;
    // The control under the pointer as the frame saw it: what a docked form's auto-hide judged.
    Control* const hover = HoverControl.load();
    controls << "hover " << (hover ? hover->GetFullName() : std::string("-")) << '\n';
    std::vector<Control*> pending = GetChildren();
    // An open menu is in no child list; it is listed after the forms.
    if (Control* capture = ModalCaptureControl.load())
        pending.insert(pending.begin(), capture);
    std::set<Control*> listed;
    // Depth first in child order: every visible control under a visible parent.
    while (!pending.empty()) {
        Control* control = pending.back();
        pending.pop_back();
        // Children are pushed only after this test, so a hidden control takes its whole branch out
        // of the map. The set keeps a control that is reached twice, such as a menu that is also a
        // child, from being listed twice.
        if (!control || control->IsHidden() || !listed.insert(control).second)
            continue;
        if (auto* menu = dynamic_cast<Menu*>(control)) {
            WriteMenuRows(controls, menu);
            continue;
        }
        // Screen tops count from the window's bottom (GL); the map counts from its top.
        controls << control->GetFullName() << ' ' << control->GetScreenLeft() << ' '
                 << ViewportSize.height - control->GetScreenTop() << ' ' << control->GetScreenWidth() << ' '
                 << control->GetScreenHeight() << '\n';
        for (Control* child : control->GetChildren())
            pending.push_back(child);
    }
    const std::string map = controls.str();
    // The write is skipped only if both the map and the state line are unchanged.
    if (controlMapWritten_ && map == lastControlMap_ && loopLine_ == writtenLoopLine_)
        return;
    // Taken until a first write has succeeded, then kept for the rest of the run. The seconds are
    // widened to 64 bits before multiplying: 5 s and 250000000 ns give 5250000000.
    if (!controlMapWritten_) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        firstFrameStamp_ =
            "first-frame " + std::to_string(static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec) + "\n";
    }
    lastControlMap_ = map;
    WriteMapFile();
}

// Writes the stamp, the state line and the map to a temporary file and renames it over the real
// one, so a reader never finds a half written map. A failed stream returns early and leaves the
// written flag and line as they were.
void GLDocument::WriteMapFile() {
    const std::string path = std::getenv("OCULENT_CONTROL_MAP");
    const std::string temporary = path + ".tmp";
    {
        // The inner block closes the stream, which flushes its buffer, before the file is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << firstFrameStamp_ << loopLine_ << lastControlMap_;
        if (!out)
            return;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    controlMapWritten_ = true;
    writtenLoopLine_ = loopLine_;
}
