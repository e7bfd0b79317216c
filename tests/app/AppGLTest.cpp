/*
 * Runs the application's frame, key and drawing code against a real GL window and judges it by the
 * pixels read back, the screenshot files written and the calls recorded. The fixture points the
 * working directory at a test folder and fixes the clock and the foreground answer, so that runs
 * do not depend on the desktop. GL returns rows bottom first while GUI coordinates count from the
 * top, hence the 599 - y in the pixel lookups. Several tests put addresses of local objects into
 * globals and clear them before those objects go.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "GLTestWindow.h"
#include "ShellTestSupport.h"
#include "app/EULAForm.h"
#include "app/GLDocument.h"
#include "app/Globals.h"
#include "app/SelectionHelpers.h"
#include "app/main/Application.h"
#include "app/main/MainLoop.h"
#include "atlas/DataSynk.h"
#include "foundation/Paths.h"
#include "foundation/ProgramSwitches.h"
#include "foundation/StringHelpers.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "gui/Menu.h"
#include "gui/Projection.h"
#include "gui/RootControl.h"
#include "gui/Slider.h"
#include "platform/KeyState.h"
#include "platform/Session.h"
#include "remote/Screenshot.h"
#include "render/DrawSettings.h"
#include "render/LoadingScreen.h"

namespace {

namespace fs = std::filesystem;

// Tightly packed pixels, three bytes each, top row first; the size stays 0 by 0 when the file
// cannot be opened.
struct Decoded {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<unsigned char> rgb;
};

Decoded DecodeJpeg(const std::string& path) {
    Decoded image;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return image;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Must come between reading the header, which sets the default output format, and starting the
    // decompression, which fixes it. The three bytes per pixel below depend on it.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image.width = static_cast<int32_t>(info.output_width);
    image.height = static_cast<int32_t>(info.output_height);
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    // The library advances output_scanline with each row read, so the target row is worked out
    // anew on every pass.
    while (info.output_scanline < info.output_height) {
        unsigned char* row = image.rgb.data() + static_cast<size_t>(info.output_scanline) * image.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return image;
}

std::vector<std::string> Screenshots(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Only names that begin with the prefix count, so the settings file that SetUp writes to
        // the same folder is not taken for a shot. The order of the result is whatever the
        // directory iteration gives.
        if (name.rfind("Screen ", 0) == 0)
            names.push_back(name);
    }
    return names;
}

// Clears to red above `band` rows from the top and black below, like a frame.
class BandRoot : public RootControl {
  public:
    BandRoot() : RootControl("Doc", 0, 0, 1022, 600) {}
    void Draw() override {
        ++draws;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        // The scissor box counts from the bottom, so starting at 592 with a height of 8 covers the
        // top eight rows of the picture.
        glScissor(0, 600 - 8, 1022, 8);
        glClearColor(1, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    int32_t draws = 0;
};

class AppGLTest : public GLWindowTest {
  protected:
    void SetUp() override {
        // Globals are reset on both sides of a test, so neither an earlier test's state nor this
        // one's leaks into the next.
        ResetShellGlobals();
        OpenWindow(1022, 600);
        // Saved before it is overwritten; TearDown puts it back.
        savedWorkingDirectory_ = WorkingDirectory;
        WorkingDirectory = folder_.Path();
        WriteStorageSettings(folder_.Path(), FreeLoopbackPort());
        SetMainLoopClock([] { return int64_t{0}; });
        SetForegroundQuery([] { return false; });
    }
    void TearDown() override {
        SetMainLoopClock(nullptr);
        SetForegroundQuery(nullptr);
        WorkingDirectory = savedWorkingDirectory_;
        ResetShellGlobals();
        GLWindowTest::TearDown();
    }
    std::string savedWorkingDirectory_;
};

TEST_F(AppGLTest, ScreenshotIsTheBackBufferTopDownInAWidthOfFour) {
    BandRoot root;
    root.Draw();
    // Read before the call, because the file name carries the counter's old value while the return
    // value is the new one.
    const int32_t before = ScreenshotCounter.load();
    EXPECT_EQ(SaveScreenshot(folder_.Path().c_str(), 1022, 600), before + 1);
    const auto names = Screenshots(folder_.Path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(Screen \d{8} \d{6} \d{5}\.jpg)"))) << names[0];
    // The second argument is how many digits are lacking: a counter of 7 lacks 5 - 1 = 4, one of
    // 123 lacks 2.
    EXPECT_NE(
        names[0].find(PadWithZeros(std::to_string(before), 5 - static_cast<int32_t>(std::to_string(before).size()))),
        std::string::npos);
    const Decoded image = DecodeJpeg(folder_ / names[0]);
    // The 1022 columns are rounded up to the next multiple of four, 1024; the height stays as it
    // was.
    ASSERT_EQ(image.width, 1024);
    ASSERT_EQ(image.height, 600);
    auto at = [&](int32_t x, int32_t y) { return &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3]; };
    // Row 2 lies inside the eight-row band. The limits are loose because JPEG does not keep
    // colours exactly; finding red here rather than at the bottom shows that the rows were flipped
    // from GL's order.
    EXPECT_GT(at(500, 2)[0], 200) << "the band lies in the top rows";
    EXPECT_LT(at(500, 2)[1], 60);
    EXPECT_LT(at(500, 300)[0], 60);

    // Neither folder level exists, so the file cannot be opened. The counter must still rise, and
    // the folders must not be created as a side effect.
    const std::string unwritable = folder_ / "missing/deeper";
    const int32_t counter = ScreenshotCounter.load();
    EXPECT_EQ(SaveScreenshot(unwritable.c_str(), 1022, 600), counter + 1) << "raised even on failure";
    EXPECT_FALSE(fs::exists(unwritable));
}

TEST_F(AppGLTest, PrintScreenSavesOneShotPerPressAndNoneForThinClients) {
    BandRoot root;
    SetKeyDown(VK_SNAPSHOT, true);
    RefreshKeyState();
    // The key stays down for all ten frames, yet only the first may save a shot.
    for (int frame = 0; frame < 10; ++frame)
        RenderFrame();
    EXPECT_EQ(root.draws, 10);
    EXPECT_EQ(Screenshots(folder_.Path()).size(), 1u);
    SetKeyDown(VK_SNAPSHOT, false);
    RefreshKeyState();
    // This frame sees the key up, which is what makes the next key-down count as a new press.
    RenderFrame();
    SetKeyDown(VK_SNAPSHOT, true);
    RefreshKeyState();
    RenderFrame();
    RenderFrame();
    EXPECT_EQ(Screenshots(folder_.Path()).size(), 2u);

    // The key is released and a frame drawn first; otherwise a key still held would explain the
    // absent third shot, and not the thin client setting.
    SetKeyDown(VK_SNAPSHOT, false);
    RefreshKeyState();
    RenderFrame();
    ThinClientEmulation = true;
    // The cached answer has to be dropped after the flag changes, so that the next query sees the
    // new value.
    ResetThinClientCache();
    SetKeyDown(VK_SNAPSHOT, true);
    RefreshKeyState();
    RenderFrame();
    EXPECT_EQ(Screenshots(folder_.Path()).size(), 2u);
}

// Under load the press and the release of a quick key stroke are translated in one batch, so
// the snapshot taken at each record never shows the key down: the key-down record counts.
TEST_F(AppGLTest, APrintScreenPressedAndReleasedBetweenFramesStillSavesOneShot) {
    BandRoot root;
    WindowProc(WindowMessage{WM_KEYDOWN, VK_SNAPSHOT, 0});
    // In a key message, bit 30 says that the key was down before and bit 31 that it is being
    // released; a release carries both.
    WindowProc(WindowMessage{WM_KEYUP, VK_SNAPSHOT, (1u << 30) | (1u << 31)});
    RenderFrame();
    // A second frame shows that the recorded press is used up by the first and does not save
    // again.
    RenderFrame();
    EXPECT_EQ(Screenshots(folder_.Path()).size(), 1u);
    // An auto-repeated key-down is no new press.
    WindowProc(WindowMessage{WM_KEYDOWN, VK_SNAPSHOT, 1u << 30});
    RenderFrame();
    EXPECT_EQ(Screenshots(folder_.Path()).size(), 1u);
    // Bit 30 is clear here, so this is a fresh press, although no release came after the repeated
    // one.
    WindowProc(WindowMessage{WM_KEYDOWN, VK_SNAPSHOT, 0});
    RenderFrame();
    EXPECT_EQ(Screenshots(folder_.Path()).size(), 2u);
}

TEST_F(AppGLTest, WhileLoadingNoKeyReachesAControlButCloseStillEnds) {
    BandRoot root;
    struct Keys : Control {
        using Control::Control;
        bool OnKey(int32_t code) override {
            codes.push_back(code);
            return true;
        }
        std::vector<int32_t> codes;
    };
    auto* keys = new Keys(&root, "Keys", 0, 0, 10, 10);
    root.AddChild(keys);
    Control::SetFocus(keys);
    int32_t slices = 0;
    // Counts the atlas command bound to the same key, so the test sees both routes a key can take:
    // to the focused control and to the atlas.
    AtlasHooksOfShell().sliceUp = [&slices] { ++slices; };
    TextFont = Font::FromMetrics(8, 16, 10, 8, 2);
    LoadingScreen::Get().SetMessage(3, "Loading", "");
    ASSERT_TRUE(LoadingScreen::Get().IsActive());
    SetKeyDown(VK_PRIOR, true);
    WindowProc(WindowMessage{WM_KEYDOWN, VK_PRIOR, 0});
    WindowProc(WindowMessage{WM_CHAR, 'a', 0});
    EXPECT_TRUE(keys->codes.empty());
    EXPECT_EQ(slices, 0);
    // Closing the window must work even while the loading screen holds back the keys.
    WindowProc(WindowMessage{WM_CLOSE, 0, 0});
    EXPECT_FALSE(RunningFlag.load());
    LoadingScreen::Get().Hide();
    WindowProc(WindowMessage{WM_KEYDOWN, VK_PRIOR, 0});
    // Exactly one code: the key and the character sent during loading were dropped, not kept for
    // later delivery.
    EXPECT_EQ(keys->codes, std::vector<int32_t>{289});
    EXPECT_EQ(slices, 1);
    // The hook refers to a local counter, so it is removed before that goes out of scope.
    AtlasHooksOfShell().sliceUp = nullptr;
    SetKeyDown(VK_PRIOR, false);
    delete keys;
}

// The window's pixels (RGBA), bottom row first.
std::vector<uint32_t> ReadFrame(int32_t width, int32_t height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

TEST_F(AppGLTest, ScrolledAgreementMovesUpByTheOffsetAndStaysInItsControl) {
    TextFont.reset();
    ASSERT_TRUE(LoadFonts());
    RootControl root("Doc", 0, 0, 1022, 600);
    auto* form = new EULAForm(&root, "EULAForm", 100, 100, 500, 400);
    // Far more lines than the control can show, so there is something to scroll.
    std::string text;
    for (int line = 0; line < 120; ++line)
        text += "Line " + std::to_string(line) + " of the agreement\n";
    form->ShowWith(nullptr, nullptr, text);
    EULAControl* control = form->GetTextControl();
    auto frame = [&] {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        root.Draw();
        return ReadFrame(1022, 600);
    };
    const std::vector<uint32_t> top = frame();
    form->GetScrollBar()->SetPosition(0.05f);
    const int32_t offset = control->ScrollOffset();
    // The offset must be large enough to be a real move, yet under half the height, so that much
    // of the text is visible in both frames.
    ASSERT_GT(offset, 40);
    ASSERT_LT(offset, control->GetHeight() / 2);
    const std::vector<uint32_t> scrolled = frame();

    // GUI rows from the top; the frame's rows from the bottom.
    auto at = [](const std::vector<uint32_t>& pixels, int32_t x, int32_t y) {
        return pixels[static_cast<size_t>(599 - y) * 1022 + x];
    };
    const int32_t left = form->GetLeft() + control->GetLeft();
    const int32_t textTop = form->GetTop() + control->GetTop();
    const int32_t width = control->GetWidth();
    const int32_t height = control->GetHeight();
    size_t compared = 0, inked = 0;
    // Row y after scrolling must equal row y + offset before it. With a height of 300 and an
    // offset of 50, rows 2 to 247 are compared with rows 52 to 297; the rows below show text that
    // the first frame did not contain. The margin of two pixels leaves out the edges.
    for (int32_t y = textTop + 2; y < textTop + height - offset - 2; ++y) {
        for (int32_t x = left + 2; x < left + width - 2; ++x) {
            ++compared;
            // Counts pixels unlike the one at the control's centre. Two blank frames would pass
            // the comparison as well, so the test also needs proof that something was drawn.
            inked += at(scrolled, x, y) != at(scrolled, left + width / 2, textTop + height / 2) ? 1 : 0;
            ASSERT_EQ(at(scrolled, x, y), at(top, x, y + offset)) << x << "," << y;
        }
    }
    EXPECT_GT(compared, 10000u);
    EXPECT_GT(inked, 100u) << "text was drawn";
    // Above and below the control the frame is the same: no line was drawn outside it.
    for (int32_t y : {form->GetTop() + Form::TitleBandHeight + 1, textTop - 2, textTop + height + 2})
        for (int32_t x = left; x < left + width; ++x)
            ASSERT_EQ(at(scrolled, x, y), at(top, x, y)) << x << "," << y;
}

TEST_F(AppGLTest, AnOpenMenuAndTheWatermarkLieOverTheForms) {
    TextFont.reset();
    ASSERT_TRUE(LoadFonts());
    GLDocument root;
    // The form fills the window, so anything seen to change later must have been drawn above it.
    auto* form = new Form(&root, "Cover", 0, 0, 1022, 600, false);
    form->Show();
    auto frame = [&] {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        root.Draw();
        return ReadFrame(1022, 600);
    };
    // Counts the pixels that differ within a rectangle given in GUI coordinates, which must lie
    // inside the window.
    auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t left, int32_t top,
                        int32_t width, int32_t height) {
        size_t count = 0;
        for (int32_t y = top; y < top + height; ++y)
            for (int32_t x = left; x < left + width; ++x)
                count += a[static_cast<size_t>(599 - y) * 1022 + x] != b[static_cast<size_t>(599 - y) * 1022 + x];
        return count;
    };
    const std::vector<uint32_t> plain = frame();
    Menu menu(nullptr, "Menu");
    menu.AddItem("An item of the menu", Menu::TextAction());
    menu.OpenAt(form, 200, 200, nullptr);
    const std::vector<uint32_t> withMenu = frame();
    // Its text and border show over the form (beneath the form nothing would change).
    EXPECT_GT(differing(plain, withMenu, 200, 200, menu.GetWidth(), menu.GetHeight()), 300u);
    SetModalCaptureControl(nullptr);

    // A shot changes the watermark's alpha and text; the change shows through the form.
    const std::vector<uint32_t> before = frame();
    ScreenshotCounter.fetch_add(1);
    const std::vector<uint32_t> after = frame();
    // The rectangle is the bottom left corner, 300 columns by the last 45 rows.
    EXPECT_GT(differing(before, after, 0, 600 - 45, 300, 45), 50u);
}

// Paints the whole frame red, standing in for the atlas view.
class RedAtlas : public Control {
  public:
    RedAtlas() : Control(nullptr) {}
    void DrawContent() override {
        ++draws;
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    int32_t draws = 0;
};

// The window's pixel at GUI coordinates (rows from the top).
uint32_t PixelAt(const std::vector<uint32_t>& pixels, int32_t x, int32_t y) {
    // GUI row 0 is the last row in the buffer, 599; valid only for frames of 1022 by 600.
    return pixels[static_cast<size_t>(599 - y) * 1022 + x];
}

constexpr uint32_t Red = 0xff0000ffu; // RGBA bytes read as a little-endian word

TEST_F(AppGLTest, FormsCoverTheAtlasWithoutStereoAndLieUnderItWithStereo) {
    TextFont.reset();
    ASSERT_TRUE(LoadFonts());
    RedAtlas atlas;
    GLDocument root;
    root.SetFallbackControl(&atlas);
    auto* form = new Form(&root, "Cover", 100, 200, 300, 200, false);
    form->Show();
    auto frame = [&] {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        root.Draw();
        return ReadFrame(1022, 600);
    };
    struct Row {
        float separation;
        bool formShows;
    };
    // Zero and negative separations both count as no stereo; only the positive one puts the atlas
    // over the form.
    for (const Row row : {Row{0.0f, true}, Row{-1.0f, true}, Row{0.5f, false}}) {
        StereoSeparation = row.separation;
        const int32_t before = atlas.draws;
        const std::vector<uint32_t> pixels = frame();
        EXPECT_EQ(atlas.draws, before + 1) << row.separation;
        EXPECT_EQ(PixelAt(pixels, 50, 50), Red) << "outside the form";
        // Samples every fourth pixel, starting ten inside the form's edges: 45 rows by 70 columns
        // make 3150 points, so more than 3000 means nearly all of them are covered.
        size_t covered = 0;
        for (int32_t y = 110; y < 290; y += 4)
            for (int32_t x = 210; x < 490; x += 4)
                covered += PixelAt(pixels, x, y) != Red ? 1 : 0;
        if (row.formShows)
            EXPECT_GT(covered, 3000u) << row.separation;
        else
            EXPECT_EQ(covered, 0u) << row.separation;
    }
    // The separation is a global, so it goes back to 0 for the tests that follow.
    StereoSeparation = 0.0f;
    root.SetFallbackControl(nullptr);
}

// The label's background spans [x - 2, x + width + 2) by one line from its corner.
TEST_F(AppGLTest, TheHoverLabelIsDrawnOneLineRightOfAndAboveThePointerOnlyWithNameAndText) {
    TextFont.reset();
    ASSERT_TRUE(LoadFonts());
    ASSERT_TRUE(TextFont && TextFont->IsUsable());
    GLDocument root;
    IgnoreModels = true;
    NoBodyAreaTexture = true;
    DataSynk view;
    AtlasView = &view;
    view.LoadScene(1);
    ASSERT_NE(view.GetDrawSettings(), nullptr);
    DrawSettings& settings = *view.GetDrawSettings();
    CurrentMouseEvent.x = 300;
    CurrentMouseEvent.y = 200;
    auto frame = [&] {
        // Blue, unlike the theme's text background.
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // DrawContent is called directly here, so the test sets up the GUI projection and a clean
        // matrix itself.
        SetGuiOrthoProjection();
        glLoadIdentity();
        root.DrawContent();
        return ReadFrame(1022, 600);
    };
    // Taken before any hover text is set; the later frames are compared with it to find the label.
    const std::vector<uint32_t> blank = frame();
    struct Row {
        bool drawName;
        const char* text;
        bool drawn;
    };
    for (const Row row : {Row{true, "Larynx", true}, Row{false, "Larynx", false}, Row{true, "", false}}) {
        settings.DrawName = row.drawName;
        root.SetHoverStructureText(row.text);
        const std::vector<uint32_t> pixels = frame();
        // The box starts inside out, so the first differing pixel sets all four sides, and with no
        // difference right stays at -1.
        int32_t left = 1022, right = -1, top = 600, bottom = -1;
        for (int32_t y = 0; y < 600; ++y)
            for (int32_t x = 0; x < 1022; ++x)
                if (PixelAt(pixels, x, y) != PixelAt(blank, x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (!row.drawn) {
            EXPECT_EQ(right, -1) << row.drawName << " '" << row.text << "'";
            continue;
        }
        const int32_t line = TextFont->lineHeight;
        const int32_t width = TextFont->GetTextWidth(row.text);
        // Columns within a pixel: the window's surface may be wider than the GUI it scales.
        EXPECT_NEAR(left, 300 + line - 2, 1);
        // The last column is one short of the open end. With a line height of 16 and a text 50
        // wide, the label spans columns 314 to 367.
        EXPECT_NEAR(right, 300 + line + width + 2 - 1, 1);
        // The label ends just above the pointer: with a line height of 16 it fills rows 184 to
        // 199.
        EXPECT_EQ(top, 200 - line);
        EXPECT_EQ(bottom, 200 - 1);
    }
    // The view is a local object, so the global pointer to it is cleared before it is destroyed.
    AtlasView = nullptr;
    IgnoreModels = false;
    NoBodyAreaTexture = false;
}

} // namespace

// The root as RedrawNow drives it, with the moves it is given recorded.
class MoveRecordingRoot : public GLDocument {
  public:
    void OnMouseMove(MouseEventArgs& event) override {
        moves.push_back(event);
        // Passed on after recording, so the document still reacts to the move as usual.
        GLDocument::OnMouseMove(event);
    }
    std::vector<MouseEventArgs> moves;
};

TEST_F(AppGLTest, RedrawNowDrawsOneFrameAndShootsBeforeTheSwap) {
    TextFont.reset();
    ASSERT_TRUE(LoadFonts());
    RedAtlas atlas;
    MoveRecordingRoot root;
    RootDocument = &root;
    root.SetFallbackControl(&atlas);
    glClearColor(0, 0, 0, 0);
    int32_t shots = 0;
    int32_t drawsAtShot = -1;
    std::vector<uint32_t> shot;
    // The callback reads the back buffer, whose contents are undefined once the buffers are
    // swapped; it therefore has to run after the draw and before the swap.
    RedrawNow([&] {
        ++shots;
        drawsAtShot = atlas.draws;
        shot = ReadFrame(1022, 600);
    });
    EXPECT_EQ(atlas.draws, 1);
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(drawsAtShot, 1) << "after the draw";
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(PixelAt(shot, 50, 50), Red) << "the read-back sees the frame";
    // RedrawNow hands the root a single move of its own, at the middle of the GUI and with no
    // horizontal travel.
    ASSERT_EQ(root.moves.size(), 1u);
    EXPECT_EQ(root.moves[0].x, GuiSize.width / 2);
    EXPECT_EQ(root.moves[0].y, GuiSize.height / 2);
    EXPECT_EQ(root.moves[0].kind, MouseMoveOrPress);
    EXPECT_EQ(root.moves[0].dx, 0.0);

    RedrawNow(); // without a shot
    EXPECT_EQ(atlas.draws, 2);
    root.SetFallbackControl(nullptr);
    RootDocument = nullptr;
}
