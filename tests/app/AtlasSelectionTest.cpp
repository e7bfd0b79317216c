// The root's selection helpers on the sample atlas, the wizard's Finish through them, the test
// selection, and the root's atlas mouse steps with real mouse records through the root document.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "ShellTestSupport.h"
#include "app/FormCreation.h"
#include "app/GLDocument.h"
#include "app/Globals.h"
#include "app/KnowledgeRows.h"
#include "app/SelectionHelpers.h"
#include "atlas/AtlasHooks.h"
#include "atlas/AtlasViewState.h"
#include "atlas/AvoidanceStructures.h"
#include "atlas/BezierColorTable.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas/DiagnosticInfo.h"
#include "atlas/Element.h"
#include "atlas/ElementContextMenu.h"
#include "atlas/HierarchyItem.h"
#include "atlas/Selection.h"
#include "atlas/StructureNames.h"
#include "atlas/TumorList.h"
#include "atlas_ui/BodyAreaSelectionForm.h"
#include "atlas_ui/HierarchyControl.h"
#include "atlas_ui/InfoForm.h"
#include "foundation/ProgramSwitches.h"
#include "foundation/TaskQueue.h"
#include "gui/DropDownBox.h"
#include "gui/Form.h"
#include "gui/GuiState.h"
#include "gui/ListBox.h"
#include "gui/PictureButton.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "platform/Cursors.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "render/SaveDirectory.h"
#include "render/VolumeTexture.h"
#include "tests/render/VolumeSetTesting.h"
#include "tools/atlasgen/SampleAtlasFixture.h"
#include "volume_tools/WindowingForm.h"

namespace {

// The atlas view with its handlers recorded; each marks the event handled, as a view does.
class RecordingSynk : public DataSynk {
  public:
    void OnMouseMove(MouseEventArgs& event) override { Record("move", event); }
    void OnLeftClick(MouseEventArgs& event) override { Record("left click", event); }
    void OnRightClick(MouseEventArgs& event) override { Record("right click", event); }
    void OnLeftDrag(MouseEventArgs& event) override { Record("left drag", event); }
    void OnRightDrag(MouseEventArgs& event) override { Record("right drag", event); }
    void OnMouseWheel(MouseEventArgs& event) override { Record("wheel", event); }

    // Matches whole entries only, so a count of "left drag" leaves out those logged as "left drag
    // end".
    size_t Count(const std::string& name) const {
        size_t n = 0;
        for (const std::string& call : calls)
            n += call == name;
        return n;
    }

    std::vector<std::string> calls;
    // Set to false, this leaves events unhandled, so a test can see what the root does with a move
    // its view did not take.
    bool handles = true;

  private:
    void Record(const char* name, MouseEventArgs& event) {
        // The release that ends a drag is told apart from the drag's own moves.
        calls.emplace_back(std::string(name) + (event.dragEnd ? " end" : ""));
        if (handles)
            event.handled = true;
    }
};

// A capture device whose state and signal are fixed at construction, so each combination needs a
// new one. Once stored in CaptureDevice it belongs to that global, and whoever exchanges it out
// must delete it.
class TestCaptureDevice : public CaptureDeviceBase {
  public:
    TestCaptureDevice(int32_t state, bool signal) : state_(state), signal_(signal) {}
    bool Initialize() override { return true; }
    int32_t CaptureState() const override { return state_; }
    bool SignalPresent() const override { return signal_; }

  private:
    int32_t state_;
    bool signal_;
};

// This state is global and outlasts a test, so SetUp clears what earlier tests left and TearDown
// clears what this one made. In SetUp it has to run before the root is made, because making the
// root installs a hook that the empty AtlasHooks would wipe.
void ForgetAtlasState() {
    GetAtlasHooks() = AtlasHooks{};
    DeleteAllBezierObjects();
    ResetElementContextMenuForTesting();
    ResetStructureNamesForTesting();
    ResetElementTableForTesting();
    ResetDiagnosticInfoForTesting();
    ResetAvoidanceStructuresForTesting();
    ResetBezierObjectColorsForTesting();
    TumorList().clear();
    SharedDrawSettings.reset();
    SharedCamera.reset();
    AtlasVolumeSet.reset();
}

class AtlasSelectionTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        ForgetAtlasState();
        // Outlines and tubes only: model meshes stay out of the shell's tests.
        IgnoreModels = true;
        // The sample files go into the test folder first, since the colours and the tumour list
        // are loaded further down.
        ASSERT_TRUE(sample_atlas::SampleAtlasFixture::Get().CopyTo(folder_.Path()));
        root_ = std::make_unique<GLDocument>();
        RootDocument = root_.get();
        LoadBezierObjectColors();
        LoadTumorList();
    }
    void TearDown() override {
        // The root and AtlasView hold plain pointers to the view, so both are cleared before view_
        // frees it. The main queue runs only after the root is gone, so anything queued while it
        // was being destroyed is run here too and not left for the next test.
        root_->SetFallbackControl(nullptr);
        AtlasView = nullptr;
        view_.reset();
        RootDocument = nullptr;
        root_.reset();
        MainTaskQueue().RunAll();
        // No GL context in this binary: the scene's releases of GL names never run, and left
        // queued they would keep a frame due for every later test of the main loop.
        GLTaskQueue().Discard();
        ForgetAtlasState();
        // The exchange returns the device that the last case installed, or null, and deleting null
        // does nothing.
        delete CaptureDevice.exchange(nullptr);
        ShellTest::TearDown();
    }

    // The recording atlas view as AtlasView and the root's fallback control.
    RecordingSynk& MakeView() {
        // view_ keeps ownership, while AtlasView and the root only borrow the pointer.
        view_ = std::make_unique<RecordingSynk>();
        AtlasView = view_.get();
        root_->SetFallbackControl(view_.get());
        return *view_;
    }

    // A window mouse record, queued and processed as the window procedure does.
    void Post(uint32_t message, int32_t x, int32_t y, uint32_t buttons = 0) {
        // The held buttons go into the global key state as well as the record, and before the
        // queue is processed, so both agree when the handlers run. The default of 0 suits a
        // release, after which no button is down.
        SetButtonsDown(buttons);
        root_->GetMouseInput().Enqueue(WindowMessage{message, buttons, MakePointParam(x, y)});
        root_->GetMouseInput().ProcessQueue();
    }

    std::unique_ptr<GLDocument> root_;
    std::unique_ptr<RecordingSynk> view_;
};

// GoToSelection has to give up before it writes any of its globals. They must still hold their
// starting values, -1 for the two ids and 0 for the orientation, and the log must lack even the
// first line of a normal run.
TEST_F(AtlasSelectionTest, WithoutTheAtlasViewGoToSelectionChangesNothing) {
    testing_support::TestLog log;
    GoToSelection(101, 1, "", "", 1, 1008, 2);
    EXPECT_NE(log.Text().find("Missing Synk!"), std::string::npos);
    EXPECT_EQ(log.Text().find("GlobalRiskUID="), std::string::npos);
    EXPECT_EQ(GlobalRiskUid, -1);
    EXPECT_EQ(TargetStructureUid, -1);
    EXPECT_EQ(TargetOrientation, 0);
    EXPECT_FALSE(SelectionActive);
    // Lookup with false finds an element without making one, so null shows that nothing was
    // created for the target.
    EXPECT_EQ(Element::Lookup(1008, false), nullptr);
}

TEST_F(AtlasSelectionTest, GoToSelectionLoadsTheAreaAndShowsTheTargetBySide) {
    MakeView();
    struct Case {
        int32_t orientation;
        bool left;
        bool right;
    };
    // Orientation 0 turns on the right side only, 1 the left side only and 2 both, while -1 leaves
    // the target with both sides off.
    const Case cases[] = {{0, false, true}, {1, true, false}, {2, true, true}, {-1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        SelectedTumorIndex = 1;
        const int32_t visibility = VisibilityCounter.load();
        testing_support::TestLog log;
        // The arguments are the risk id, the body area, two texts with no effect on what is
        // checked here, the sex, the target and the orientation. The tumour is not among them: it
        // is read from SelectedTumorIndex, which is why the log must say TumorListIndex=1.
        GoToSelection(101, 1, "ignored", "ignored", 1, 1008, c.orientation);

        const std::string text = log.Text();
        size_t at = 0;
        const std::vector<std::string> lines{"GlobalRiskUID=101",
                                             "TumorModeTargetUID=1008",
                                             "TumorListIndex=1",
                                             "TumorModeDataOrientation=" + std::to_string(c.orientation),
                                             "TumorModeTargetSex=1",
                                             "BodyAreaNumber=1",
                                             "Go Button (Tumor Selected): Form Resetup"};
        // Each search starts just past the previous match, so the lines must come in this order,
        // though other log lines may stand between them.
        for (const std::string& line : lines) {
            const size_t found = text.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << " in order in:\n" << text;
            at = found + line.size();
        }
        Element* larynx = Element::Lookup(1008, false);
        ASSERT_NE(larynx, nullptr);
        EXPECT_EQ(larynx->shownLeft, c.left);
        EXPECT_EQ(larynx->shownRight, c.right);
        // The counter must rise in every case, even for -1, where the target ends with neither
        // side shown.
        EXPECT_GT(VisibilityCounter.load(), visibility);
        const auto area = view_->GetBodyArea();
        ASSERT_NE(area, nullptr);
        // The cursor's depth is turned back into a slice number, so 13 shows that the cursor was
        // moved to the target. That holds for each orientation, including -1.
        EXPECT_EQ(area->GetSliceAtDepth(area->CursorPoint.z), 13) << "the Larynx's last slice, its top";
        EXPECT_EQ(GlobalRiskUid, 101);
        EXPECT_EQ(TargetStructureUid, 1008);
        EXPECT_EQ(TargetOrientation, c.orientation);
        EXPECT_EQ(TargetSex, 1);
        EXPECT_TRUE(SelectionActive);
        EXPECT_FALSE(root_->CaptureOverlayShown.load());
    }
    // Every other structure went off: the selection starts from nothing shown.
    for (Element* element : AllElements()) {
        if (element->id != 1008) {
            EXPECT_FALSE(element->shownLeft || element->shownRight) << element->id;
        }
    }
}

TEST_F(AtlasSelectionTest, CaptureOverlayFollowsTheDevice) {
    MakeView();
    struct Case {
        bool device;
        int32_t state;
        bool signal;
        bool shown;
    };
    // Without a device the overlay stays off. State 0 shows it even with no signal, while state 1
    // shows it only when a signal is present.
    const Case cases[] = {
        {false, 0, false, false}, {true, 0, false, true}, {true, 1, false, false}, {true, 1, true, true}};
    for (const Case& c : cases) {
        // Each pass installs its own device, or none, and deletes the one from the pass before.
        // The last one is left for TearDown.
        delete CaptureDevice.exchange(c.device ? new TestCaptureDevice(c.state, c.signal) : nullptr);
        GoToSelection(-1, 1, "", "", 0, 1008, 0);
        EXPECT_EQ(root_->CaptureOverlayShown.load(), c.shown) << c.device << c.state << c.signal;
    }
}

// A newly chosen case starts without transfer-function points: the windowing form's histogram
// empties the current frame's list (and writes no alignment file); a stand-in form is skipped.
TEST_F(AtlasSelectionTest, GoToSelectionClearsTheWindowingFormsTransferFunction) {
    MakeView();
    NoBodyAreaTexture = true;
    SetSaveDirectory(folder_.Path());
    auto frame = volume_set_testing::MakeHeadlessVolume({2, 2, 2});
    frame->name = "Scan";
    // Eight values, one for each voxel of the 2 by 2 by 2 volume.
    frame->voxels = {0, 1, 2, 3, 4, 5, 6, 7};
    auto set = std::make_shared<VolumeTexture>(view_->GetCamera(), view_->GetDrawSettings());
    set->AddVolume(frame);
    view_->SetVolume(set);
    // A set handed to the view stays pending until it is adopted. No frame runs here to do that,
    // so the test adopts it before GoToSelection looks for the view's volume.
    view_->AdoptPendingVolume();
    set->SetCurrentVolumeIndex(0);
    const auto addPoint = [&] { frame->AddPreset(MakeTransferFunctionPreset(0.5f, 0.5f, {1, 2, 3, 255})); };

    // A plain Form registered under the windowing form's name. The slot is filled, but with the
    // wrong type, so the transfer function must be left alone.
    Form standIn(nullptr, "WindowForm", 0, 0, 100, 100, true);
    SetToolForm("WindowForm", &standIn);
    addPoint();
    GoToSelection(101, 1, "", "", 0, 1008, 2);
    ASSERT_EQ(view_->GetVolume(), set);
    set->SetCurrentVolumeIndex(0);
    EXPECT_EQ(frame->GetPresets().size(), 1u) << "a stand-in is skipped";
    SetToolForm("WindowForm", nullptr);
    GoToSelection(101, 1, "", "", 0, 1008, 2);
    set->SetCurrentVolumeIndex(0);
    EXPECT_EQ(frame->GetPresets().size(), 1u) << "no form: skipped";

    {
        WindowingForm windowing(nullptr, "WindowForm", 0, 0, 600, 200);
        SetToolForm("WindowForm", &windowing);
        GoToSelection(101, 1, "", "", 0, 1008, 2);
        EXPECT_TRUE(frame->GetPresets().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(frame->AlignmentPath()));
    // This gives the check above its meaning, since an empty path would also count as a file that
    // does not exist.
    EXPECT_FALSE(frame->AlignmentPath().empty());
    // The save directory is global and points into this test's folder, so it is emptied again.
    SetSaveDirectory("");
}

TEST_F(AtlasSelectionTest, BodyAreaAvailableByEitherPackage) {
    // The packages for area 77 are written by the test itself. One byte is enough for each, so
    // only the presence of a file counts, not its content.
    const std::string tess = folder_.Path() + "/Oculent/Tess/";
    struct Case {
        bool zip;
        bool tiny;
        bool available;
    };
    for (const Case c :
         {Case{false, true, true}, Case{true, false, true}, Case{true, true, true}, Case{false, false, false}}) {
        // Removing a missing file just returns false, so each case starts with neither package
        // whatever the last one wrote.
        std::filesystem::remove(tess + "B77.zip");
        std::filesystem::remove(tess + "B77.zip.tiny");
        if (c.zip)
            testing_support::WriteFileBytes(tess + "B77.zip", "x");
        if (c.tiny)
            testing_support::WriteFileBytes(tess + "B77.zip.tiny", "x");
        EXPECT_EQ(IsBodyAreaAvailable(77), c.available) << c.zip << c.tiny;
    }
    EXPECT_FALSE(IsBodyAreaAvailable(-1));
}

TEST(DescribeTumorTest, FieldsWithStagePrefixes) {
    TumorRecord tumor;
    tumor.text1 = "Lung";
    tumor.text2 = "Left";
    tumor.text3 = "2";
    tumor.text4 = "0";
    EXPECT_EQ(DescribeTumor(tumor), "Lung Left T2 N0");
    // Empty fields keep their separators and stage letters: nothing, a space, nothing, then " T"
    // and " N", which gives the two leading spaces.
    EXPECT_EQ(DescribeTumor(TumorRecord{}), "  T N");
}

TEST_F(AtlasSelectionTest, RootSendsPagesToTheBrowserSlot) {
    ASSERT_TRUE(GetAtlasHooks().navigatePage);
    // No page browser: nothing happens; a browser form without its page support: nothing either.
    GetAtlasHooks().navigatePage(1008);
    auto* browser = new Form(root_.get(), "HTMLForm", 0, 0, 100, 100, false);
    SetToolForm("HTMLForm", browser);
    // The slot now holds a plain Form, which cannot show pages, so the call must leave it hidden.
    NavigateHTMLForm(1008);
    EXPECT_TRUE(browser->IsHidden());
    // The slot is emptied before the root, the form's parent, is destroyed, so it is not left
    // pointing at the form.
    SetToolForm("HTMLForm", nullptr);
    // Destroying the root must withdraw the navigatePage hook that making it installed.
    root_.reset();
    RootDocument = nullptr;
    EXPECT_FALSE(GetAtlasHooks().navigatePage);
    // TearDown uses root_ without checking it, so the test has to leave a root in place.
    root_ = std::make_unique<GLDocument>();
}

TEST(TestSelectionParse, FourOrFiveWholeNumbers) {
    struct Case {
        const char* text;
        bool valid;
        TestSelection selection;
    };
    // The fields are body area, sex, target, orientation and an optional tumour index. Negative
    // numbers are accepted. Three or six fields, an empty field, a letter inside a number and a
    // leading space are all refused, and so is 99999999999, which does not fit in 32 bits. One bad
    // field rejects the whole text.
    const Case cases[] = {
        {"1,0,1008,2,0", true, {1, 0, 1008, 2, 0}},
        {"1,1,1008,0", true, {1, 1, 1008, 0, std::nullopt}},
        {"2,0,-5,-1,3", true, {2, 0, -5, -1, 3}},
        {"1,0,1008", false, {}},
        {"1,0,1008,2,0,9", false, {}},
        {"1,0,10x8,2", false, {}},
        {"1,,1008,2", false, {}},
        {"", false, {}},
        {" 1,0,1008,2", false, {}},
        {"1,0,1008,2,99999999999", false, {}},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseTestSelection(c.text);
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        // A refused text has no fields to compare.
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->bodyArea, c.selection.bodyArea) << c.text;
        EXPECT_EQ(parsed->sex, c.selection.sex) << c.text;
        EXPECT_EQ(parsed->target, c.selection.target) << c.text;
        EXPECT_EQ(parsed->orientation, c.selection.orientation) << c.text;
        // Both sides are optionals, so four numbers must give no index at all, which is not the
        // same as index 0.
        EXPECT_EQ(parsed->tumorIndex, c.selection.tumorIndex) << c.text;
    }
}

TEST_F(AtlasSelectionTest, TestSelectionAppliesAfterTheToolWindows) {
    ASSERT_FALSE(TumorList().empty());
    // The selection text carries no risk id. Its last field, 0, names the first tumour, and the
    // risk id expected below is taken from that record.
    const int32_t risk = TumorList()[0]->riskStructureId;
    testing_support::ScopedEnvironment selection("OCULENT_TEST_SELECTION", "1,0,1008,2,0");
    // The shell then gets the recording view where it would make a real one, and MakeView also
    // sets it as the root's fallback control.
    SetAtlasViewFactory([this]() -> Control* { return &MakeView(); });
    testing_support::TestLog log;
    // Closing the agreement with this answer makes the view and the tool windows and then applies
    // the selection, so the environment variable and the factory must be set before this call.
    root_->OnAgreementClosed(4);
    // The factory captured this test object, so it is removed before the test ends.
    SetAtlasViewFactory(nullptr);
    EXPECT_NE(log.Text().find("BodyAreaNumber=1"), std::string::npos);
    EXPECT_NE(log.Text().find("Test selection applied"), std::string::npos);
    // Compares positions in the log: the view has to be made before the selection is sent to it.
    EXPECT_LT(log.Text().find("Make Synk"), log.Text().find("GlobalRiskUID="));
    EXPECT_EQ(GlobalRiskUid, risk);
    EXPECT_EQ(SelectedTumorIndex, 0);
    EXPECT_TRUE(SelectionActive);
    // With the selection already made there is nothing to ask the user, so the wizard exists but
    // stays hidden.
    Form* wizard = FindToolForm("BodyAreaSelectionForm");
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->IsHidden());
}

TEST_F(AtlasSelectionTest, AnUnreadableTestSelectionIsLoggedAndSkipped) {
    // The view is present, so a selection that stays inactive is due to the text and not to a
    // missing view.
    MakeView();
    testing_support::ScopedEnvironment selection("OCULENT_TEST_SELECTION", "head and neck");
    testing_support::TestLog log;
    EXPECT_FALSE(ApplyTestSelectionFromEnvironment());
    EXPECT_NE(log.Text().find("OCULENT_TEST_SELECTION: expected"), std::string::npos);
    EXPECT_FALSE(SelectionActive);
}

TEST_F(AtlasSelectionTest, PreviewMouseClearsHighlightsWithoutTheCounter) {
    Element* element = Element::Lookup(1008, true);
    Element::Highlight(element, false);
    // Read after Highlight, so that only a change made by PreviewMouse would show.
    const int32_t highlights = HighlightCounter.load();
    MouseEventArgs event;
    root_->PreviewMouse(event);
    EXPECT_FALSE(element->highlighted);
    EXPECT_EQ(HighlightCounter.load(), highlights);

    // Every real record passes the preview first.
    Element::Highlight(element, false);
    const int32_t again = HighlightCounter.load();
    Post(WM_MOUSEMOVE, 10, 10);
    EXPECT_FALSE(element->highlighted);
    EXPECT_EQ(HighlightCounter.load(), again);
}

// The root's own handlers: only free events, only while the view shows a body area, and no
// left click that ends a drag.
TEST_F(AtlasSelectionTest, RootHandsFreeEventsToTheAtlasView) {
    RecordingSynk& view = MakeView();
    using Handler = void (GLDocument::*)(MouseEventArgs&);
    struct Case {
        Handler handler;
        const char* name;
    };
    const Case handlers[] = {{&GLDocument::OnMouseMove, "move"},         {&GLDocument::OnLeftClick, "left click"},
                             {&GLDocument::OnRightClick, "right click"}, {&GLDocument::OnLeftDrag, "left drag"},
                             {&GLDocument::OnRightDrag, "right drag"},   {&GLDocument::OnMouseWheel, "wheel"}};
    // The pass without a body area has to come first, because the area stays loaded once LoadScene
    // has run.
    for (const bool bodyArea : {false, true}) {
        if (bodyArea)
            view.LoadScene(1);
        for (const Case& h : handlers) {
            for (const bool handled : {false, true}) {
                view.calls.clear();
                MouseEventArgs event;
                event.handled = handled;
                (root_.get()->*h.handler)(event);
                // Of the 24 combinations only six reach the view: one for each handler, with an
                // area loaded and the event still free. The count of exactly one also rules out a
                // handler passing the event on twice.
                EXPECT_EQ(view.Count(h.name), bodyArea && !handled ? 1u : 0u) << h.name << bodyArea << handled;
            }
        }
    }
    view.calls.clear();
    // This event is free and an area is loaded, so only its dragEnd flag can keep the click from
    // the view.
    MouseEventArgs dragEnd;
    dragEnd.dragEnd = true;
    root_->OnLeftClick(dragEnd);
    EXPECT_TRUE(view.calls.empty());

    // A move the view leaves free clears the highlights.
    view.handles = false;
    Element* element = Element::Lookup(1008, true);
    Element::Highlight(element, false);
    MouseEventArgs move;
    root_->OnMouseMove(move);
    EXPECT_FALSE(element->highlighted);
}

// Real records: a click on no form reaches the atlas view; a drag begun on a form stays there.
TEST_F(AtlasSelectionTest, UnclaimedClickReachesTheAtlasAndDragsStayWithTheirControl) {
    RecordingSynk& view = MakeView();
    view.LoadScene(1);
    // The form covers 100 to 300 in both directions, so the points 150 and 160 used below lie on
    // it, while 600 and 700 lie outside.
    auto* form = new Form(root_.get(), "F", 100, 100, 200, 200, false);
    form->Show();

    Post(WM_LBUTTONDOWN, 600, 600, MK_LBUTTON);
    Post(WM_LBUTTONUP, 600, 600);
    EXPECT_EQ(view.Count("left click"), 1u);

    view.calls.clear();
    // The press lands on the form, which then owns the drag and keeps receiving moves even at 700,
    // 700, outside its bounds. The release at that point finds no form and falls through to the
    // view, marked as the end of a drag so that it is not taken for a click.
    Post(WM_LBUTTONDOWN, 150, 150, MK_LBUTTON);
    Post(WM_MOUSEMOVE, 160, 160, MK_LBUTTON);
    Post(WM_MOUSEMOVE, 700, 700, MK_LBUTTON);
    Post(WM_LBUTTONUP, 700, 700);
    // The moves went to the form; only the release is hit-tested (and ends the drag).
    EXPECT_EQ(view.Count("left drag"), 0u);
    EXPECT_EQ(view.Count("left click"), 0u);
    EXPECT_EQ(view.Count("left drag end"), 1u);
}

// The wizard as the shell makes it, on the sample atlas: its Finish goes through the root's
// GoToSelection to the atlas view.
class WizardFinishTest : public AtlasSelectionTest {
  protected:
    void SetUp() override {
        AtlasSelectionTest::SetUp();
        RegisterKnowledgeRows();
        SetAtlasViewFactory([this]() -> Control* { return &MakeView(); });
        root_->OnAgreementClosed(4);
        SetAtlasViewFactory(nullptr);
        // The cast gives null both for an empty slot and for a form of another type, so the next
        // check catches either.
        wizard_ = dynamic_cast<BodyAreaSelectionForm*>(FindToolForm("BodyAreaSelectionForm"));
        ASSERT_NE(wizard_, nullptr);
        ASSERT_FALSE(wizard_->IsHidden());
    }
    void TearDown() override {
        // The tool form slots, the cursor and the hover control are global, so they are reset here
        // before the base TearDown destroys the root.
        UnregisterToolForm("BodyAreaSelectionForm");
        UnregisterToolForm("HTMLForm");
        UnregisterToolForm("InfoForm");
        UnregisterToolForm("LogicForm");
        SetMouseCursor(0);
        Control::SetHoverControl(nullptr);
        AtlasSelectionTest::TearDown();
    }

    // Male and Head and Neck, as a user would choose them.
    void ToTumorStep() {
        // Each click moves the wizard on by itself: the sex leads to step 1 and the body area to
        // step 2. A failed ASSERT in here leaves only this helper, and the calling test carries
        // on.
        wizard_->GetMaleButton()->PerformClick();
        ASSERT_EQ(wizard_->GetCurrentStep(), 1);
        // Index 1 in the button list stands for body area 1, as the last check of this helper
        // confirms.
        PictureToggleButton* headNeck = wizard_->GetBodyAreaButtons()[1];
        ASSERT_FALSE(headNeck->IsDisabled()) << "the sample atlas holds body area 1";
        headNeck->PerformClick();
        ASSERT_EQ(wizard_->GetCurrentStep(), 2);
        ASSERT_EQ(wizard_->GetBodyAreaNumber(), 1);
    }
    // Selecting the text changes the box, and EventOccured then tells the wizard about it. The
    // final check makes sure that the wizard's reaction did not replace the choice.
    void Choose(DropDownBox* box, const std::string& text) {
        box->SelectByText(text);
        wizard_->EventOccured(box);
        ASSERT_EQ(box->GetSelectedText(), text);
    }
    // Finish pressed while hovered under a busy cursor.
    void PressFinish() {
        // Hover and cursor start from values that Finish has to undo. Without them the checks for
        // no hover control and cursor 0 could pass even if Finish did nothing about either.
        Control::SetHoverControl(wizard_->GetFinishButton());
        SetMouseCursor(11);
        wizard_->GetFinishButton()->PerformClick();
        EXPECT_TRUE(wizard_->IsHidden());
        EXPECT_EQ(HoverControl.load(), nullptr);
        EXPECT_EQ(GetMouseCursorIndex(), 0);
        const auto area = view_->GetBodyArea();
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->areaNumber, 1);
    }

    BodyAreaSelectionForm* wizard_ = nullptr;
};

TEST_F(WizardFinishTest, BodyAreaOnlyLoadsTheAreaWithoutATumour) {
    // A leftover index from an earlier choice. Finishing without a tumour must replace it with -1,
    // or the old tumour would appear to be selected still.
    SelectedTumorIndex = 3;
    ToTumorStep();
    testing_support::TestLog log;
    PressFinish();
    const std::string text = log.Text();
    EXPECT_NE(text.find("Go Button (Only Body Area) (BodyArea=1)"), std::string::npos) << text;
    EXPECT_NE(text.find("BodyAreaNumber=1"), std::string::npos) << text;
    // This line belongs to the path with a tumour, so its absence shows that the other path was
    // taken.
    EXPECT_EQ(text.find("TumorListSize="), std::string::npos) << text;
    EXPECT_EQ(SelectedTumorIndex, -1);
    EXPECT_EQ(TargetStructureUid, -1);
}

TEST_F(WizardFinishTest, ATumourShowsItsTargetByItsSide) {
    struct Case {
        const char* tumor;
        const char* side; // empty: the only side, chosen by the wizard
        const char* tStage;
        int32_t risk, target, orientation, index;
        // These are the element's own flags, and they run crosswise to the wizard's words: Left
        // becomes orientation 0, which sets shownRight, and Right becomes orientation 1, which
        // sets shownLeft. This agrees with the table in the GoToSelection test.
        bool left, right;
    };
    // Sample records: 0 and 1 the midline larynx (T2, T3), 2 the lateral parotid gland.
    const Case cases[] = {
        {"Larynx", "", "3", 101, 1008, 2, 1, true, true},
        {"Parotid gland", "Left", "", 1010, 1005, 0, 2, false, true},
        {"Parotid gland", "Right", "", 1010, 1005, 1, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tumor) + " " + c.side);
        // The previous pass ended with Finish, which hid the wizard and left its choices behind,
        // so it is restarted and shown again.
        wizard_->Restart();
        wizard_->Show();
        ToTumorStep();
        Choose(wizard_->GetTumorList(), c.tumor);
        if (*c.side)
            Choose(wizard_->GetSideBox(), c.side);
        // Only the larynx needs a stage here: T3 picks record 1 over record 0, which is T2. The
        // wizard is expected to fill in whatever box is left.
        if (*c.tStage)
            Choose(wizard_->GetTBox(), c.tStage);
        ASSERT_FALSE(wizard_->GetNBox()->GetSelectedText().empty()) << "every box chosen";
        testing_support::TestLog log;
        PressFinish();

        const std::string text = log.Text();
        size_t at = 0;
        // The elements of a braced list in a loop must share one type, so the two fixed texts are
        // wrapped in std::string. The sex is 0 because ToTumorStep presses Male.
        for (const std::string& line :
             {"TumorListSize=" + std::to_string(TumorList().size()), "GlobalRiskUID=" + std::to_string(c.risk),
              "TumorModeTargetUID=" + std::to_string(c.target), "TumorListIndex=" + std::to_string(c.index),
              "TumorModeDataOrientation=" + std::to_string(c.orientation), std::string("TumorModeTargetSex=0"),
              std::string("BodyAreaNumber=1")}) {
            const size_t found = text.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << " in order in:\n" << text;
            at = found + line.size();
        }
        EXPECT_EQ(SelectedTumorIndex, c.index);
        EXPECT_EQ(TargetStructureUid, c.target);
        EXPECT_EQ(TargetOrientation, c.orientation);
        Element* target = Element::Lookup(c.target, false);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->shownLeft, c.left);
        EXPECT_EQ(target->shownRight, c.right);
        EXPECT_TRUE(SelectionActive);
    }
}

// The info panel as the shell makes it: Go titles it, loads the area's branch and shows it; going
// home resets it.
class InfoPanelShellTest : public WizardFinishTest {
  protected:
    // Looked up afresh on each call. The result is null when the slot is empty or holds a form of
    // another type.
    InfoForm* Panel() { return dynamic_cast<InfoForm*>(FindToolForm("InfoForm")); }
};

TEST_F(InfoPanelShellTest, GoTitlesLoadsAndShowsThePanel) {
    ASSERT_NE(Panel(), nullptr);
    struct Case {
        int32_t tumorIndex;
        int32_t sex;
        std::string title;
    };
    // The title joins the sex with the record at SelectedTumorIndex, so index 1 with sex 1 gives
    // "Female ... T3 N1". Indexes 99 and -1 match no record: the title is then empty, but the
    // area's branch is still loaded and the panel shown.
    const Case cases[] = {{0, 0, "Male Larynx Squamous cell carcinoma T2 N0"},
                          {1, 1, "Female Larynx Squamous cell carcinoma T3 N1"},
                          {99, 0, ""},
                          {-1, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tumorIndex);
        // Hidden first, so that its being visible at the end is the work of GoToSelection.
        Panel()->Hide();
        SelectedTumorIndex = c.tumorIndex;
        testing_support::TestLog log;
        GoToSelection(101, 1, "", "", c.sex, 1008, 2);
        EXPECT_NE(log.Text().find("InfoFormTitle='" + c.title + "'"), std::string::npos) << log.Text();
        EXPECT_EQ(Panel()->GetInfoTitle(), c.title);
        ASSERT_NE(Panel()->GetTree()->GetCurrentRoot(), nullptr);
        EXPECT_EQ(Panel()->GetTree()->GetCurrentRoot()->id, 70001);
        EXPECT_FALSE(Panel()->IsHidden());
    }
    // The larynx tumour's structures are on, and their groups open.
    SelectedTumorIndex = 0;
    // The last case left index -1, so the first tumour is chosen again before looking at what it
    // turns on.
    GoToSelection(101, 1, "", "", 0, 1008, 2);
    EXPECT_TRUE(Panel()->GetTree()->GetCurrentRoot()->FindById(70105)->expanded);
    EXPECT_TRUE(Element::Lookup(104, false)->shownLeft && Element::Lookup(104, false)->shownRight);
}

TEST_F(InfoPanelShellTest, WithoutABodyAreaOrWithNoInfoForm) {
    {
        testing_support::TestLog log;
        GoToSelection(101, 9, "", "", 0, 1008, 2); // no package: no body area
        EXPECT_NE(log.Text().find("MESSAGE = Unable to load the list of body areas hierarchies."), std::string::npos)
            << log.Text();
    }
    NoInfoForm = true;
    GoToSelection(101, 1, "", "", 0, 1008, 2);
    // The switch is global, so it is put back as soon as the call it was meant for is done.
    NoInfoForm = false;
    // Neither call gave the tree a root: the first had no body area to load, and the second ran
    // with the switch set.
    EXPECT_EQ(Panel()->GetTree()->GetCurrentRoot(), nullptr);
    EXPECT_FALSE(Panel()->IsHidden());
}

TEST_F(InfoPanelShellTest, GoingHomeResetsTheTreeEmptiesTheTitleAndUnloadsTheArea) {
    SelectedTumorIndex = 0;
    GoToSelection(101, 1, "", "", 0, 1008, 2);
    ASSERT_NE(view_->GetBodyArea(), nullptr);
    HierarchyItem* root = Panel()->GetTree()->GetCurrentRoot();
    ASSERT_NE(root, nullptr);
    // One more group is opened by hand, so that the reset has something to close. Afterwards only
    // the root item, 70001, may be expanded.
    root->FindById(70104)->expanded = true;
    root_->OnGoHomeAnswer(1);
    EXPECT_EQ(Panel()->GetInfoTitle(), "");
    std::set<int32_t> expanded;
    // The same root item is used as before going home: the reset changes its state but does not
    // replace it.
    root->CollectExpanded(expanded);
    EXPECT_EQ(expanded, (std::set<int32_t>{70001}));
    EXPECT_FALSE(Element::Lookup(104, false)->shownLeft || Element::Lookup(104, false)->shownRight);
    EXPECT_EQ(view_->GetBodyArea(), nullptr);
    // Going home empties the title but keeps the chosen tumour index.
    EXPECT_EQ(SelectedTumorIndex, 0);
}

} // namespace
