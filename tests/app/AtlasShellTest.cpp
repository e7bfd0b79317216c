// The shell's atlas steps: the view made on accepting, the update and draw order around it,
// the hover label, the slice keys, the capture-mode view state and the stereo eye offsets.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <atomic>
#include <thread>
#include <vector>

#include "ShellTestSupport.h"
#include "app/AtlasShell.h"
#include "app/FormCreation.h"
#include "app/GLDocument.h"
#include "app/Globals.h"
#include "atlas/AtlasHooks.h"
#include "atlas/AtlasViewState.h"
#include "atlas/BezierObject.h"
#include "atlas/BodyArea.h"
#include "atlas/BodyAreaSlice.h"
#include "atlas/DataSynk.h"
#include "atlas/Element.h"
#include "foundation/Paths.h"
#include "foundation/ProgramSwitches.h"
#include "gui/DisplayState.h"
#include "gui/Form.h"
#include "platform/Session.h"
#include "render/DrawSettings.h"

namespace {

// Runs the shell with the real atlas view, without models or area textures. The roots are locals
// of the tests, so they are gone before TearDown deletes the view.
class AtlasShellTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        IgnoreModels = true;
        NoBodyAreaTexture = true;
        InstallAtlasView();
    }
    void TearDown() override {
        // The view is not a child of the root, so destroying the root does not free it. For a test
        // that made no view this deletes null, which does nothing.
        delete AtlasView;
        AtlasView = nullptr;
        DeleteAllBezierObjects();
        SharedDrawSettings.reset();
        SharedCamera.reset();
        AtlasVolumeSet.reset();
        ResetElementTableForTesting();
        SetAtlasViewFactory(nullptr);
        AtlasHooksOfShell() = AtlasShellHooks{};
        GetAtlasHooks() = AtlasHooks{};
        IgnoreModels = false;
        NoBodyAreaTexture = false;
        StereoSeparation = 0.0f;
        ThinClientEmulation = false;
        // The thin-client answer is cached, so a change of the switch takes effect only after the
        // cache is reset.
        ResetThinClientCache();
        ShellTest::TearDown();
    }
    // The view with settings and an area loaded from the program folder (none there: an area
    // without slices).
    DataSynk& LoadedView(int32_t area = 1) {
        // MakeAtlasView returns the existing view if there is one, so this can follow an earlier
        // call.
        MakeAtlasView();
        AtlasView->LoadScene(area);
        return *AtlasView;
    }
    // Slices 1 to 5 of 10 mm, without outlines.
    static void AddSlices(BodyArea& area) {
        area.SliceStart = 1;
        area.SliceEnd = 5;
        area.thickness = area.SliceThickness = 10.0;
        for (int32_t n = 1; n <= 5; ++n) {
            // The map leads from a slice number to its place in the list. The size is read before
            // the slice is added, so slice 1 maps to 0 and slice 5 to 4.
            area.sliceIndexMap[n] = int32_t(area.slices.size());
            area.slices.push_back(new BodyAreaSlice(&area, area.areaNumber, n));
        }
    }
};

// Records the order of the updates it sees.
class RecordingControl : public Control {
  public:
    // Keeps a reference to the caller's list, so that several controls write into one shared
    // sequence.
    RecordingControl(Control* parent, const char* name, std::vector<std::string>& order)
        : Control(parent, name, 0, 0, 10, 10), order_(order) {}
    void OnUpdate() override { order_.push_back(GetName()); }

  private:
    std::vector<std::string>& order_;
};

} // namespace

TEST_F(AtlasShellTest, AcceptMakesTheOneAtlasViewOutsideTheRootsChildren) {
    GLDocument root;
    root.CreateCoreForms();
    testing_support::TestLog log;
    root.OnAgreementClosed(4);
    EXPECT_NE(log.Text().find("Make Synk"), std::string::npos);
    ASSERT_NE(AtlasView, nullptr);
    EXPECT_EQ(root.GetFallbackControl(), AtlasView);
    // A fallback control that was also a child would be updated and freed twice, so it must not
    // appear in this list.
    for (Control* child : root.GetChildren())
        EXPECT_NE(child, AtlasView);
    // Accepting again, or asking for the view directly, must give back this same object and not a
    // second one.
    DataSynk* first = AtlasView;
    root.OnAgreementClosed(4);
    EXPECT_EQ(MakeAtlasView(), first);
    EXPECT_EQ(AtlasView, first);
}

TEST_F(AtlasShellTest, TheAtlasUpdatesBeforeTheFormsAndTheVisibleSetFollowsVisibility) {
    GLDocument root;
    std::vector<std::string> order;
    RecordingControl atlas(nullptr, "atlas", order);
    auto* form = new RecordingControl(&root, "form", order);
    root.AddChild(form);
    root.SetFallbackControl(&atlas);
    Element* element = Element::Lookup(7, true);
    element->shownLeft = true;
    // The flag is set directly on the element, so the counter is raised by hand to tell the root
    // that its visible set is out of date.
    ++VisibilityCounter;
    root.Update();
    EXPECT_EQ(order, (std::vector<std::string>{"atlas", "form"}));
    EXPECT_EQ(VisibleElements().count(element), 1u);
    element->shownLeft = false;
    ++VisibilityCounter;
    root.Update();
    EXPECT_EQ(VisibleElements().count(element), 0u);
    // The atlas control is a local declared after the root, so it is destroyed first. The root
    // must let go of it before that.
    root.SetFallbackControl(nullptr);
}

TEST_F(AtlasShellTest, ASpinningViewKeepsFramesComing) {
    ThinClientEmulation = true;
    ResetThinClientCache();
    GLDocument root;
    // With thin-client emulation on and nothing moving, the loop may wait. Spin has to end that
    // wait, or the picture would stand still, and the wait must return once spin is off.
    root.OnUpdate();
    EXPECT_TRUE(WaitMode.load());
    DataSynk& view = LoadedView();
    view.GetDrawSettings()->EnabledSpin = true;
    root.OnUpdate();
    EXPECT_FALSE(WaitMode.load());
    view.GetDrawSettings()->EnabledSpin = false;
    root.OnUpdate();
    EXPECT_TRUE(WaitMode.load());
}

TEST_F(AtlasShellTest, TheHoverLabelSitsOneLineRightOfAndAboveThePointer) {
    struct Row {
        bool drawName;
        const char* text;
        bool drawn;
    };
    for (const Row row : {Row{true, "Larynx", true}, Row{false, "Larynx", false}, Row{true, "", false}}) {
        // With a line height of 14 and the pointer at 100, 50, the label goes to 100 + 14 = 114
        // and 50 - 14 = 36. A label that is switched off or has no text gets no position.
        const auto at = GLDocument::HoverLabelPosition(row.drawName, row.text, 14, 100.0, 50.0);
        ASSERT_EQ(at.has_value(), row.drawn) << row.drawName << row.text;
        if (at) {
            EXPECT_EQ(at->first, 114.0);
            EXPECT_EQ(at->second, 36.0);
        }
    }
}

TEST_F(AtlasShellTest, TheRootOwnsTheHoverTextHookWhileItExists) {
    EXPECT_FALSE(GetAtlasHooks().hoverText);
    {
        GLDocument root;
        ASSERT_TRUE(GetAtlasHooks().hoverText);
        std::atomic<bool> stop{false};
        // One thread writes through the hook while the other reads. The labels are 6 and 19
        // characters long, so a read that caught a half-finished write could show up as a text
        // that is neither of them.
        std::thread worker([&stop] {
            for (int i = 0; i < 2000 && !stop.load(); ++i)
                GetAtlasHooks().hoverText(i % 2 ? "Larynx" : "Submandibular gland");
        });
        for (int i = 0; i < 2000; ++i) {
            const std::string text = root.GetHoverStructureText();
            ASSERT_TRUE(text.empty() || text == "Larynx" || text == "Submandibular gland") << text;
        }
        stop.store(true);
        // The worker must have ended before the last write, or it could overwrite "Trachea".
        worker.join();
        GetAtlasHooks().hoverText("Trachea");
        EXPECT_EQ(root.GetHoverStructureText(), "Trachea");
    }
    EXPECT_FALSE(GetAtlasHooks().hoverText);
}

TEST_F(AtlasShellTest, SliceKeysMoveTheCursorOneSliceAndDoNothingWithoutSlices) {
    AtlasShellHooks& hooks = AtlasHooksOfShell();
    hooks.sliceUp(); // no view yet
    DataSynk& empty = LoadedView(7);
    ASSERT_NE(empty.GetBodyArea(), nullptr);
    ASSERT_TRUE(empty.GetBodyArea()->slices.empty());
    const glm::dvec3 before = empty.GetBodyArea()->CursorPoint;
    hooks.sliceUp();
    hooks.sliceDown();
    EXPECT_EQ(empty.GetBodyArea()->CursorPoint, before);

    BodyArea& area = *empty.GetBodyArea();
    AddSlices(area);
    // From slice 3, one step up gives 4, and two steps down from there give 2.
    area.GoToSlice(3);
    ASSERT_EQ(area.GetSliceAtDepth(area.CursorPoint.z), 3);
    hooks.sliceUp();
    EXPECT_EQ(area.GetSliceAtDepth(area.CursorPoint.z), 4);
    hooks.sliceDown();
    hooks.sliceDown();
    EXPECT_EQ(area.GetSliceAtDepth(area.CursorPoint.z), 2);
}

TEST_F(AtlasShellTest, CaptureModeRestoresTheViewsEnabledFlags) {
    GLDocument root;
    new Form(&root, "CaptureModeForm", 0, 0, 40, 40, false);
    DrawSettings& settings = *LoadedView().GetDrawSettings();
    settings.Enabled2D = true;
    settings.Enabled3D = true;
    root.EnterCaptureMode();
    EXPECT_FALSE(settings.Enabled3D);
    // A change made during capture must not survive it: leaving puts back the values found on
    // entering.
    settings.Enabled2D = false;
    root.LeaveCaptureMode();
    EXPECT_TRUE(settings.Enabled2D);
    EXPECT_TRUE(settings.Enabled3D);

    // The second round enters with 3D off. It shows that the flags are saved anew on each entry
    // and that leaving does not simply turn everything on.
    settings.Enabled3D = false;
    root.EnterCaptureMode();
    settings.Enabled3D = true;
    root.LeaveCaptureMode();
    EXPECT_FALSE(settings.Enabled3D);
}

TEST_F(AtlasShellTest, StereoEyesAreOffsetAndRestored) {
    struct Eye {
        int32_t index;
        double x3D;
        double x2D;
    };
    // Collects what each eye sees while it is being drawn, since the offsets are gone again once
    // DrawStereoEyes returns.
    const auto drawBoth = [](std::shared_ptr<DrawSettings>& targets) {
        std::vector<Eye> eyes;
        DrawStereoEyes(targets, [&](int32_t eye) {
            eyes.push_back({EyeIndex.load(), targets->TranslateX3D, targets->TranslateX2D});
            EXPECT_EQ(eye, EyeIndex.load());
        });
        return eyes;
    };
    StereoSeparation = 0.5f;
    ConfiguredWidth = 1280;
    // Starts out empty, and DrawStereoEyes fills it in, which is why it can be read after the
    // first call.
    std::shared_ptr<DrawSettings> targets;
    {
        // No atlas view: the operation's own record.
        auto eyes = drawBoth(targets);
        ASSERT_EQ(eyes.size(), 2u);
        EXPECT_EQ(eyes[0].index, 0);
        EXPECT_EQ(eyes[1].index, 1);
        // The defaults' translations, restored afterwards.
        const double x3D = targets->TranslateX3D;
        const double x2D = targets->TranslateX2D;
        // Eye 0 moves by plus the separation and eye 1 by minus it. With no body area to scale by,
        // the 3D offset is the plain 0.5.
        EXPECT_DOUBLE_EQ(eyes[0].x3D, x3D + 0.5);
        EXPECT_DOUBLE_EQ(eyes[1].x3D, x3D - 0.5);
        EXPECT_DOUBLE_EQ(eyes[0].x2D, x2D + 16.0);
        EXPECT_DOUBLE_EQ(eyes[1].x2D, x2D - 16.0);
        EXPECT_EQ(EyeIndex.load(), 0);
    }
    DataSynk& view = LoadedView(7);
    view.GetBodyArea()->ScaleX = 30.0;
    view.GetBodyArea()->ScaleY = 40.0;
    view.GetBodyArea()->ScaleZ = 0.0;
    DrawSettings& settings = *view.GetDrawSettings();
    settings.TranslateX3D = 3.0;
    settings.TranslateX2D = 7.0;
    settings.ReverseEyes = true;
    // The length of (30, 40, 0) is 50, and a tenth of it is 5, so the 3D offset grows to 0.5 * 5 =
    // 2.5. ReverseEyes swaps the signs, which puts eye 0 at 0.5 and eye 1 at 5.5. The 2D offset
    // stays 16 whatever the area's size, giving -9 and 23.
    const double extent = 5.0; // |(30, 40, 0)| / 10
    auto eyes = drawBoth(targets);
    EXPECT_EQ(targets.get(), &settings) << "shares the view's settings";
    ASSERT_EQ(eyes.size(), 2u);
    EXPECT_NEAR(eyes[0].x3D, 3.0 - 0.5 * extent, 1e-9);
    EXPECT_NEAR(eyes[1].x3D, 3.0 + 0.5 * extent, 1e-9);
    EXPECT_DOUBLE_EQ(eyes[0].x2D, 7.0 - 16.0);
    EXPECT_DOUBLE_EQ(eyes[1].x2D, 7.0 + 16.0);
    // The offsets are applied to the view's own settings, so without this restoring they would add
    // up from frame to frame.
    EXPECT_EQ(settings.TranslateX3D, 3.0);
    EXPECT_EQ(settings.TranslateX2D, 7.0);
}
