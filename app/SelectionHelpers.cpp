/*
 * Pushes a chosen case through the program: GoToSelection writes the shared target values,
 * rebuilds the atlas scene, moves to the target's slice and only then refreshes the tool windows
 * that read that state. SelectedTumorIndex is an input that callers set beforehand, as
 * ApplyTestSelectionFromEnvironment does after parsing its text. Windows are looked up by name on
 * each use, so a missing one just drops its step. RedrawNow is separate and runs a whole frame
 * inside the call.
 */
#include "app/SelectionHelpers.h"

#include <GL/glew.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/GLDocument.h"
#include "app/Globals.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas/Element.h"
#include "atlas/Selection.h"
#include "atlas/TumorList.h"
#include "atlas_ui/HTMLForm.h"
#include "atlas_ui/HierarchyControl.h"
#include "atlas_ui/InfoForm.h"
#include "atlas_ui/KeyForm.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/ProgramSwitches.h"
#include "gui/DisplayState.h"
#include "gui/Form.h"
#include "gui/GLWindow.h"
#include "gui/ToolWindows.h"
#include "platform/MainWindow.h"
#include "volume_tools/WindowHistogram.h"
#include "volume_tools/WindowingForm.h"

namespace {

// One constant serves both LogEnter and LogLeave, so the two ends of the scope carry the same
// text.
constexpr const char* FormResetupScope = "Go Button (Tumor Selected): Form Resetup";

// Accepts a number only if it uses up the whole text: "12" and "-1" pass, while "12a", " 3", "+3",
// an empty text and a value too large for 32 bits fail. On failure the result is not to be used.
bool ParseWhole(const std::string& text, int32_t& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && !text.empty();
}

} // namespace

void GoToSelection(int32_t globalRiskUid, int32_t bodyAreaNumber, const std::string&, const std::string&,
                   int32_t targetSex, int32_t targetStructureUid, int32_t orientation) {
    // Tested before the globals are written, so a call without an atlas view leaves the previous
    // selection as it was.
    DataSynk* view = AtlasView;
    if (view == nullptr) {
        Log("Missing Synk!");
        return;
    }
    GlobalRiskUid = globalRiskUid;
    TargetSex = targetSex;
    TargetStructureUid = targetStructureUid;
    TargetOrientation = orientation;
    Log("GlobalRiskUID=" + std::to_string(globalRiskUid));
    Log("TumorModeTargetUID=" + std::to_string(targetStructureUid));
    Log("TumorListIndex=" + std::to_string(SelectedTumorIndex));
    Log("TumorModeDataOrientation=" + std::to_string(orientation));
    Log("TumorModeTargetSex=" + std::to_string(targetSex));

    // The reset and the scene load come before the target's side flags, so the flags set below
    // have the last word.
    Element::ResetAll();
    view->LoadScene(bodyAreaNumber);
    DataSynk::SelectBodyArea(bodyAreaNumber);
    if (Element* target = Element::Lookup(targetStructureUid, true)) {
        // Both flags change under one lock, so other holders of it see either the old pair or the
        // new one. Orientation 2 sets both, and -1 clears both.
        ScopedLock lock(ElementLock());
        target->shownLeft = orientation == 1 || orientation == 2;
        target->shownRight = orientation == 0 || orientation == 2;
    }
    // Relaxed order makes the count itself atomic but orders no other data for its readers; the
    // flags rely on the lock above.
    VisibilityCounter.fetch_add(1, std::memory_order_relaxed);
    Log("BodyAreaNumber=" + std::to_string(view->GetBodyAreaNumber()));
    if (const auto area = view->GetBodyArea()) {
        // The middle slice is the starting point, for example 25 for slices 10 to 40; the search
        // for the target runs second so that it can replace it.
        area->GoToSlice((area->GetMaxSlice() + area->GetMinSlice()) / 2);
        area->FindSliceOfElement(targetStructureUid);
    }

    LogEnter(FormResetupScope);
    if (auto* info = dynamic_cast<InfoForm*>(FindToolForm("InfoForm"))) {
        const auto& tumors = TumorList();
        std::string title;
        // The sign is tested before the cast because -1 as size_t would be a huge index. A list
        // entry may also be null. In all these cases the title stays empty and is still set, which
        // replaces the previous case's title.
        if (SelectedTumorIndex >= 0 && static_cast<size_t>(SelectedTumorIndex) < tumors.size() &&
            tumors[static_cast<size_t>(SelectedTumorIndex)])
            title = std::string(targetSex == 0 ? "Male" : "Female") + " " +
                    DescribeTumor(*tumors[static_cast<size_t>(SelectedTumorIndex)]);
        info->SetInfoTitle(title);
        Log("InfoFormTitle='" + title + "'");
        // NoInfoForm skips just the tree; the title and the Show call still apply. Without a body
        // area the tree is given -1.
        if (!NoInfoForm)
            info->GetTree()->LoadHierarchy(view->GetBodyArea() ? view->GetBodyAreaNumber() : -1);
        info->Show();
    }
    if (auto* key = dynamic_cast<KeyForm*>(FindToolForm("KeyForm"))) {
        key->ResetDocking();
        key->Show();
        // Puts the form's lower edge on the GUI's: a GUI height of 1080 and a form height of 200
        // give a top of 880.
        key->SetTop(GuiSize.height - key->GetHeight());
    }
    if (Form* opacity = FindToolForm("OpacityForm"))
        opacity->Show();
    // A newly chosen case starts without transfer-function points.
    if (auto* windowing = dynamic_cast<WindowingForm*>(FindToolForm("WindowForm"))) {
        if (WindowHistogram* histogram = windowing->GetHistogram())
            histogram->ClearTransferFunction("", nullptr);
    }
    LogLeave(FormResetupScope);

    if (RootDocument != nullptr) {
        // The pointer is loaded once so that the null test and the calls use the same device. The
        // overlay is off without a device, and also in state 1 while no signal is present.
        const CaptureDeviceBase* device = CaptureDevice.load();
        const bool shown = device != nullptr && (device->CaptureState() != 1 || device->SignalPresent());
        RootDocument->CaptureOverlayShown.store(shown);
    }
    // Set last, once the scene and the windows have been brought up to date.
    SelectionActive = true;
}

bool IsBodyAreaAvailable(int64_t bodyAreaNumber) {
    const std::string package = WorkingDirectory + "/Oculent/Tess/B" + std::to_string(bodyAreaNumber) + ".zip";
    return FileExists(package) || FileExists(package + ".tiny");
}

void RedrawNow(std::function<void()> beforeSwap) {
    GLDocument* root = RootDocument;
    if (root == nullptr)
        return;
    // Without a current context the clear and the swap are left out, but the move, the update, the
    // draw and the callback still run.
    const bool drawing = GL::HasCurrentContext();
    if (drawing)
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    MouseEventArgs centre;
    centre.x = GuiSize.width / 2;
    centre.y = GuiSize.height / 2;
    centre.kind = MouseMoveOrPress;
    root->OnMouseMove(centre);
    root->Update();
    root->Draw();
    // Calling an empty std::function throws, and empty is the default argument.
    if (beforeSwap)
        beforeSwap();
    if (drawing)
        SwapMainWindow();
    // Blocks the calling thread, so a series of 100 redraws spends at least a second here.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void NavigateHTMLForm(int32_t structureId) {
    if (auto* browser = dynamic_cast<HTMLForm*>(FindToolForm("HTMLForm")))
        browser->Navigate(structureId);
}

std::string DescribeTumor(const TumorRecord& tumor) {
    return tumor.text1 + " " + tumor.text2 + " T" + tumor.text3 + " N" + tumor.text4;
}

std::optional<TestSelection> ParseTestSelection(const std::string& text) {
    std::vector<int32_t> values;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(',', start);
        int32_t value = 0;
        // Empty pieces fail too, so a trailing comma as in "3,1,120,2," rejects the whole text.
        if (!ParseWhole(text.substr(start, end == std::string::npos ? std::string::npos : end - start), value))
            return std::nullopt;
        values.push_back(value);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (values.size() != 4 && values.size() != 5)
        return std::nullopt;
    // The order of the text is fixed: "3,1,120,2,0" gives area 3, sex 1, target 120, orientation 2
    // and tumour index 0. With four values the index stays unset, which differs from index 0.
    TestSelection selection{values[0], values[1], values[2], values[3], std::nullopt};
    if (values.size() == 5)
        selection.tumorIndex = values[4];
    return selection;
}

bool ApplyTestSelectionFromEnvironment() {
    const char* value = std::getenv("OCULENT_TEST_SELECTION");
    if (value == nullptr)
        return false;
    const std::optional<TestSelection> selection = ParseTestSelection(value);
    if (!selection) {
        Log("OCULENT_TEST_SELECTION: expected area,sex,target,orientation[,tumour index]");
        return false;
    }
    // Stays -1 when no index is given or the index finds no tumour. A given index is stored in
    // SelectedTumorIndex even then; without one, the earlier value remains.
    int32_t risk = -1;
    if (selection->tumorIndex) {
        SelectedTumorIndex = *selection->tumorIndex;
        const auto& tumors = TumorList();
        if (SelectedTumorIndex >= 0 && size_t(SelectedTumorIndex) < tumors.size() && tumors[size_t(SelectedTumorIndex)])
            risk = tumors[size_t(SelectedTumorIndex)]->riskStructureId;
    }
    // As the wizard's Go would: the selection form leaves the atlas free.
    if (Form* wizard = FindToolForm("BodyAreaSelectionForm"))
        wizard->Hide();
    GoToSelection(risk, selection->bodyArea, "", "", selection->sex, selection->target, selection->orientation);
    Log("Test selection applied");
    return true;
}
