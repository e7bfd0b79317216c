// The slice keys of the window on the sample atlas: Up and Page Up move the axial view one slice
// toward the head, Down and Page Down toward the feet, read back from the window against the
// sample's own slices: from just below the skull's lowest slice a step up draws the skull, from
// just above the trachea's top a step down draws the trachea.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <vector>

#include "ShellTestSupport.h"
#include "app/AtlasShell.h"
#include "app/FormCreation.h"
#include "app/Globals.h"
#include "app/main/MainLoop.h"
#include "atlas/AtlasHooks.h"
#include "atlas/AtlasViewState.h"
#include "atlas/BezierColorTable.h"
#include "atlas/BezierObject.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas/DiagnosticInfo.h"
#include "atlas/Element.h"
#include "atlas/StructureNames.h"
#include "foundation/Paths.h"
#include "foundation/ProgramSwitches.h"
#include "gui/DisplayState.h"
#include "gui/Projection.h"
#include "gui/RootControl.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "render/DrawSettings.h"
#include "tests/atlas/AtlasGLWindow.h"
#include "tools/atlasgen/SampleAnatomy.h"
#include "tools/atlasgen/SampleAtlasFixture.h"

namespace {

constexpr int Size = 256;
constexpr int32_t SkullId = 1013;
constexpr int32_t TracheaId = 104;

class SliceKeysGLTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { atlas_gl::OpenSuiteWindow("Slice Keys GL Test", Size); }
    static void TearDownTestSuite() { atlas_gl::CloseSuiteWindow(); }

    // The folder and color table must be in place before the view is made and scene 1 is loaded,
    // and the update after LoadScene comes before the body area is asked for. Crosshairs are off
    // and both 2D opacities full, so that the pixels counted later come from the structure alone.
    // IgnoreModels is set after ResetShellGlobals, which clears it.
    void SetUp() override {
        ResetShellGlobals();
        ASSERT_TRUE(atlas_gl::SuiteWindowReady());
        atlas_gl::ResetFrameState(Size);
        GuiSize = PixelSize{Size, Size};
        IgnoreModels = true;
        savedWorkingDirectory_ = WorkingDirectory;
        WorkingDirectory = sample_atlas::SampleAtlasFixture::Get().ProgramFolder();
        ResetBezierObjectColorsForTesting();
        LoadBezierObjectColors();
        InstallAtlasView();
        MakeAtlasView();
        AtlasView->LoadScene(1);
        AtlasView->OnUpdate();
        ASSERT_NE(AtlasView->GetBodyArea(), nullptr);
        Settings().DrawCrosshairs = Settings().DrawHoverCrosshairs = false;
        Settings().Opacity2DBezierLeft = Settings().Opacity2DBezierRight = 1.0f;
        Settings().Enabled2D = true;
        root_ = std::make_unique<RootControl>("Doc", 0, 0, Size, Size);
    }
    // The root control goes first, then the view, then the shared tables and objects the view was
    // working with. The hooks and the view factory are emptied too, because they are globals that
    // would carry over into the next test.
    void TearDown() override {
        root_.reset();
        delete AtlasView;
        AtlasView = nullptr;
        DeleteAllBezierObjects();
        SharedDrawSettings.reset();
        SharedCamera.reset();
        AtlasVolumeSet.reset();
        ResetElementTableForTesting();
        ResetStructureNamesForTesting();
        ResetDiagnosticInfoForTesting();
        ResetBezierObjectColorsForTesting();
        SetAtlasViewFactory(nullptr);
        AtlasHooksOfShell() = AtlasShellHooks{};
        GetAtlasHooks() = AtlasHooks{};
        WorkingDirectory = savedWorkingDirectory_;
        ResetShellGlobals();
    }
    BodyArea& Area() const { return *AtlasView->GetBodyArea(); }
    DrawSettings& Settings() const { return *AtlasView->GetDrawSettings(); }

    // The key pressed and let go, as the window's records bring it.
    static void Press(uint32_t key) {
        // The key table is set before each message, so code that asks for the key's state while
        // handling the message sees the same state as the message reports.
        SetKeyDown(key, true);
        WindowProc(WindowMessage{WM_KEYDOWN, key, 0});
        SetKeyDown(key, false);
        // In a Windows key-up message bit 30 says the key was down before and bit 31 that it is
        // being released; both are set for a normal release.
        WindowProc(WindowMessage{WM_KEYUP, key, (1u << 30) | (1u << 31)});
    }
    // The window's pixels with only the structure shown (0: none).
    std::vector<unsigned char> Axial(int32_t shown) {
        // The comparison is evaluated first and its result goes to both sides, so one element at
        // most is shown per id. With 0 the picture is the background that PixelsOf subtracts.
        for (Element* element : AllElements())
            element->shownLeft = element->shownRight = element->id == shown;
        // The flags were written straight into the elements, so the counter is raised by hand to
        // mark the change before the view updates.
        ++VisibilityCounter;
        AtlasView->OnUpdate();
        glViewport(0, 0, Size, Size);
        SetGuiOrthoProjection();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        Area().Draw2D();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // Pixels the structure adds to the axial view at the cursor's slice.
    size_t PixelsOf(int32_t id) {
        // Both pictures are taken at the same cursor slice and differ only in the structure's
        // visibility, so whatever else the view draws cancels out.
        const std::vector<unsigned char> plain = Axial(0);
        const std::vector<unsigned char> shown = Axial(id);
        size_t changed = 0;
        for (size_t i = 0; i < plain.size(); i += 4) {
            int delta = 0;
            for (size_t c = 0; c < 3; ++c)
                delta += std::abs(int(shown[i + c]) - int(plain[i + c]));
            // The red, green and blue differences are added up, and a pixel counts from a sum of
            // 31. Differences of 10, 10 and 10 give 30 and are ignored as noise, while 11, 10 and
            // 10 count.
            changed += delta > 30 ? 1 : 0;
        }
        return changed;
    }
    // Derived from the cursor's depth, so it shows where the keys really moved the cursor and not
    // merely which slice was asked for.
    int32_t Slice() const { return Area().GetSliceAtDepth(Area().CursorPoint.z); }

    std::string savedWorkingDirectory_;
    std::unique_ptr<RootControl> root_;
};

TEST_F(SliceKeysGLTest, UpAndPageUpStepTowardTheHeadDownAndPageDownTowardTheFeet) {
    // Takes the structure's first range in area 1, the scene SetUp loads; without one it returns a
    // default range.
    const auto rangeOf = [](int32_t id) {
        for (const sample_atlas::SliceRange& range : sample_atlas::FindSampleStructure(id)->ranges)
            if (range.area == 1)
                return range;
        return sample_atlas::SliceRange{};
    };
    const int32_t skullLowest = rangeOf(SkullId).first;
    const int32_t tracheaTop = rangeOf(TracheaId).last;
    // The test goes as low as skullLowest - 2 and as high as tracheaTop + 2. These checks keep
    // both inside the area, so a step is not swallowed by the end of the slice range.
    ASSERT_GT(skullLowest, Area().GetMinSlice() + 1);
    ASSERT_LT(tracheaTop + 2, Area().GetMaxSlice());
    const struct {
        const char* keys;
        uint32_t up, down;
    } pairs[] = {{"Up and Down", VK_UP, VK_DOWN}, {"Page Up and Page Down", VK_PRIOR, VK_NEXT}};
    for (const auto& keys : pairs) {
        SCOPED_TRACE(keys.keys);
        Area().GoToSlice(skullLowest - 1);
        // An empty picture before the key is pressed proves that the pixels found afterwards come
        // from the step.
        ASSERT_EQ(PixelsOf(SkullId), 0u) << "no skull below its lowest slice";
        Press(keys.up);
        EXPECT_EQ(Slice(), skullLowest);
        EXPECT_GT(PixelsOf(SkullId), 100u) << "a step up draws the skull";
        // With the skull's lowest slice called L, the cursor starts at L - 1, one step up reaches
        // L, and two steps down end at L - 2. A key that moved by more than one slice, or in the
        // wrong direction, would miss one of these values.
        Press(keys.down);
        Press(keys.down);
        EXPECT_EQ(Slice(), skullLowest - 2);
        EXPECT_EQ(PixelsOf(SkullId), 0u) << "steps down draw none";

        // The mirror case at the upper end: from T + 1 one step down reaches the trachea's top
        // slice T, and two steps up end at T + 2.
        Area().GoToSlice(tracheaTop + 1);
        ASSERT_EQ(PixelsOf(TracheaId), 0u) << "no trachea above its top";
        Press(keys.down);
        EXPECT_EQ(Slice(), tracheaTop);
        EXPECT_GT(PixelsOf(TracheaId), 20u) << "a step down draws the trachea";
        Press(keys.up);
        Press(keys.up);
        EXPECT_EQ(Slice(), tracheaTop + 2);
        EXPECT_EQ(PixelsOf(TracheaId), 0u) << "steps up draw none";
    }
}

} // namespace
