// The shell's general forms with a GL context: the window configuration resizing the real
// window, the shader editor compiling on the driver, and an overlay picture loaded through
// the file dialog's worker and drawn by the root.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "GLTestWindow.h"
#include "ShellTestSupport.h"
#include "TestAtlasView.h"
#include "app/ConfigForm.h"
#include "app/GLDocument.h"
#include "app/Globals.h"
#include "app/OverlayImportForm.h"
#include "app/ShaderEditorForm.h"
#include "foundation/FileChooser.h"
#include "foundation/FileDialog.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "gui/Button.h"
#include "gui/DropDownBox.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "gui/MouseEventArgs.h"
#include "gui/PictureButton.h"
#include "gui/PictureControl.h"
#include "gui/TextBox.h"
#include "gui/ToggleButton.h"
#include "gui/WindowConfig.h"
#include "platform/MainWindow.h"
#include "platform/ProgramFileChooser.h"
#include "render/DrawSettings.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"

namespace {

// Waits until the condition holds; false only when a hang reached the bound.
bool WaitFor(const std::function<bool()>& condition) {
    // A steady clock, so a change of the system time cannot shorten or stretch the bound. The
    // condition is tried before the time is looked at, so one that already holds returns without
    // sleeping.
    const auto end = std::chrono::steady_clock::now() + testing_support::HangTimeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The control is made the hovered one for the length of the click, as it would be under a real
// mouse. The pointer is cleared afterwards so that it cannot outlive the control.
void Click(Control& control) {
    HoverControl.store(&control);
    MouseEventArgs click;
    control.OnLeftClick(click);
    HoverControl.store(nullptr);
}

// Answers every question with the path at once.
class AnsweringChooser : public FileChooser {
  public:
    explicit AnsweringChooser(std::string path) : path_(std::move(path)) {}
    // Ignores both the request and the stop signal, so the dialog's worker gets its answer without
    // waiting for a user.
    std::optional<std::string> Choose(const FileChooserRequest&, ChooserStop&) override { return path_; }

  private:
    std::string path_;
};

// A 24-bit BMP, the left half red and the right half blue.
std::string TwoColourBmp(int32_t width, int32_t height) {
    // BMP rows are padded to a multiple of four bytes. A width of 64 needs 192 bytes and no
    // padding, a width of 2 needs 6 and takes 8, and a width of 1 needs 3 and takes 4.
    const int32_t rowBytes = (width * 3 + 3) / 4 * 4;
    const uint32_t pixelBytes = static_cast<uint32_t>(rowBytes * height);
    std::string bmp;
    // Writes the low byte first, as the format requires on any machine. The 32-bit writer builds
    // on it and puts out the low half first.
    auto u16 = [&](uint32_t v) {
        bmp += static_cast<char>(v & 255);
        bmp += static_cast<char>((v >> 8) & 255);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    bmp += "BM";
    // The two headers take 14 + 40 = 54 bytes, so that is also where the pixels start. For 64 by
    // 32 the file size is 54 + 192 * 32 = 6198. The width lands at byte 18, which the test of the
    // texture limit relies on.
    u32(54 + pixelBytes);
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<uint32_t>(width));
    u32(static_cast<uint32_t>(height));
    u16(1);
    u16(24);
    u32(0);
    u32(pixelBytes);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The halves are split by integer division. With a width of 1 the left half is empty
            // and the single pixel is blue.
            const bool left = x < width / 2;
            bmp += static_cast<char>(left ? 0 : 255); // blue
            bmp += static_cast<char>(0);
            bmp += static_cast<char>(left ? 255 : 0); // red
        }
        bmp += std::string(static_cast<size_t>(rowBytes - width * 3), '\0');
    }
    return bmp;
}

class ShellFormsGLTest : public GLWindowTest {
  protected:
    // The working directory is saved before it is pointed at the test's own folder, where the
    // storage settings are then written. The font is made from plain metrics, so no font file has
    // to be found.
    void SetUp() override {
        ResetShellGlobals();
        OpenWindow(1022, 600);
        savedWorkingDirectory_ = WorkingDirectory;
        WorkingDirectory = folder_.Path();
        WriteStorageSettings(folder_.Path(), FreeLoopbackPort());
        TextFont = Font::FromMetrics(8, 16, 10, 8, 2);
    }
    // The chooser and the dialog's GL hooks are removed before the base class takes the window
    // down, so neither is left installed for a later test.
    void TearDown() override {
        InstallFileChooser(nullptr);
        InstallDialogGLHooks({});
        WorkingDirectory = savedWorkingDirectory_;
        ResetShellGlobals();
        GLWindowTest::TearDown();
    }
    std::string savedWorkingDirectory_;
};

TEST_F(ShellFormsGLTest, ConfigFormResizesTheClientAreaWithinItsLimits) {
    Control root(nullptr, "Root", 0, 0, 1022, 600);
    ConfigForm form(&root, "ConfigForm", 150, 150, 100, 100);
    auto clientSize = [] {
        int32_t w = 0, h = 0;
        GetMainDrawableSize(w, h);
        return std::make_pair(w, h);
    };
    struct Case {
        const char* width;
        const char* height;
        std::pair<int32_t, int32_t> client;
        int32_t minimumWidth;
    };
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    EXPECT_EQ(ConfigForm::MaximumViewportSide(), std::min(dims[0], dims[1]));
    // The first case is raised to the floor of 512 on both sides. In the second the window's own
    // minimum of 910 wins over 512 in width. The third is above both limits and passes unchanged.
    const Case cases[] = {
        {"100", "100", {512, 512}, 0},
        {"100", "100", {910, 512}, 910},
        {"700", "640", {700, 640}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        // A minimum of 1 stands for no limit, and it also undoes the 910 of the case before.
        SetMainWindowMinimumSize(c.minimumWidth > 0 ? c.minimumWidth : 1, 1);
        form.WidthBox()->SetText(c.width);
        form.HeightBox()->SetText(c.height);
        form.ScaleBox()->SetText("5");
        form.EventOccured(form.ApplyButton());
        // The resize may take effect only some time after the request, so the real client size is
        // polled instead of being read once.
        EXPECT_TRUE(WaitFor([&] { return clientSize() == c.client; }))
            << clientSize().first << " x " << clientSize().second;
        // GuiSize follows the form's own floor and not the window's minimum. In the second case it
        // is 512 wide while the client area is 910.
        EXPECT_EQ(GuiSize.width, std::max(std::atoi(c.width), 512));
        EXPECT_EQ(GuiSize.height, std::max(std::atoi(c.height), 512));
        // The boxes keep what was typed even when the applied size was raised, so 100 stays 100.
        EXPECT_EQ(form.WidthBox()->GetText(), c.width);
        EXPECT_EQ(form.ScaleBox()->GetText(), "5");
    }
    SetMainWindowMinimumSize(1, 1);
    // This number does not fit in 32 bits. It must end at the smaller of the two viewport limits
    // and neither wrap round nor fall back to the floor.
    form.WidthBox()->SetText("99999999999");
    form.EventOccured(form.ApplyButton());
    EXPECT_EQ(GuiSize.width, std::min(dims[0], dims[1]));
}

class ShaderEditorGLTest : public ShellFormsGLTest {
  protected:
    // A manager with known entries replaces the global one. The order of the Add calls matters,
    // because the tests select by position: 0 is the header and 1 the full program. The settings
    // are given to the view so that a test can watch its drawing switches.
    void SetUp() override {
        ShellFormsGLTest::SetUp();
        saved_ = ShaderManagerInstance;
        ShaderManagerInstance = std::make_shared<ShaderManager>();
        Add("Common", ShaderManager::Header, "\nfloat Shade() { return 0.5; }\n", "");
        Add("Solid", ShaderManager::Full, "\n#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n",
            "\n#version 120\nvoid main() { gl_Position = ftransform(); }\n");
        ASSERT_TRUE(ShaderManagerInstance->CompileAll());
        settings_ = std::make_shared<DrawSettings>();
        view_->SetSettings(settings_);
    }
    // The programs are unregistered while this manager is still installed and the window still
    // open. Entries without a program are passed over, and the saved manager returns only after
    // that.
    void TearDown() override {
        for (const auto& entry : ShaderManagerInstance->entries)
            if (entry->program)
                UnregisterShader(entry->program);
        ShaderManagerInstance = saved_;
        ShellFormsGLTest::TearDown();
    }
    // Only appends the entry and compiles nothing, so an entry added after CompileAll has no
    // program yet.
    void Add(const std::string& name, int32_t kind, const std::string& fragment, const std::string& vertex) {
        auto entry = std::make_shared<ShaderInfo>();
        entry->name = name;
        entry->kind = kind;
        entry->fragment = fragment;
        entry->vertex = vertex;
        ShaderManagerInstance->entries.push_back(entry);
    }
    void Select(ShaderEditorForm& form, const char* value) {
        form.ShaderList()->SelectByValue(value);
        // The event is sent by hand, because the form loads the chosen entry's text in its
        // handler.
        form.EventOccured(form.ShaderList());
    }
    std::shared_ptr<ShaderManager> saved_;
    std::shared_ptr<DrawSettings> settings_;
    ScopedTestAtlasView view_;
};

TEST_F(ShaderEditorGLTest, ApplyStoresTheTextRecompilesAndReportsABrokenFullProgram) {
    Control root(nullptr, "Root", 0, 0, 1022, 600);
    ShaderEditorForm form(&root, "ShaderEditorForm", 10, 400, 600, 580);
    // The list is filled by the form's update and not by its constructor, so this has to come
    // before any selection.
    form.OnUpdate();
    ASSERT_EQ(form.ShaderList()->GetCount(), 2);

    form.EventOccured(form.ApplyButton());
    EXPECT_EQ(log_.Text().find("Shader Init Error"), std::string::npos) << "nothing selected: nothing done";

    Select(form, "1");
    EXPECT_EQ(form.Editor()->GetText(), ShaderManagerInstance->entries[1]->fragment);
    // Switching to the vertex text must release the fragment toggle, and the editor must change
    // along with it. The test then returns to the fragment, because Apply stores the text of the
    // side that is shown.
    Click(*form.VertexToggle());
    EXPECT_FALSE(form.FragmentToggle()->IsChecked());
    EXPECT_EQ(form.Editor()->GetText(), ShaderManagerInstance->entries[1]->vertex);
    Click(*form.FragmentToggle());

    // Both switches are set to opposite values in each pass and then swapped. Forcing both on or
    // both off after the recompilation would fail in either pass.
    for (bool on : {false, true}) {
        settings_->Enabled2D = on;
        settings_->Enabled3D = !on;
        form.Editor()->SetText("#version 120\nvoid main() { gl_FragColor = vec4(0.25); }\n");
        form.EventOccured(form.ApplyButton());
        EXPECT_EQ(settings_->Enabled2D, on) << "the switches survive the recompilation";
        EXPECT_EQ(settings_->Enabled3D, !on);
    }
    EXPECT_TRUE(ShaderManagerInstance->entries[1]->program->ok);
    EXPECT_NE(ShaderManagerInstance->entries[1]->fragment.find("0.25"), std::string::npos);

    form.Editor()->SetText("#version 120\nvoid main() { gl_FragColor = broken; }\n");
    form.EventOccured(form.ApplyButton());
    const std::string log = log_.Text();
    EXPECT_NE(log.find("CAPTION = Shader Init Error"), std::string::npos) << log;
    // The log writes the message's lines as one: the name, then the driver's text.
    const size_t message = log.find("MESSAGE = Solid ", log.find("CAPTION = Shader Init Error"));
    // The search starts at the caption, so text logged earlier cannot match. The quoted complaint
    // below is the driver's own wording and may read differently on another driver.
    EXPECT_NE(message, std::string::npos) << log;
    EXPECT_NE(log.find("`broken' undeclared", message), std::string::npos) << log;
    EXPECT_FALSE(ShaderManagerInstance->entries[1]->program->infoLog.empty());
}

TEST_F(ShaderEditorGLTest, AHeaderIsStoredWithoutAMessageAndTheListRefillsKeepingTheSelection) {
    Control root(nullptr, "Root", 0, 0, 1022, 600);
    ShaderEditorForm form(&root, "ShaderEditorForm", 10, 400, 600, 580);
    form.OnUpdate();
    Select(form, "0");
    // The same unknown name that breaks a full program is stored here without any message, because
    // the entry is a header.
    form.Editor()->SetText("float Shade() { return broken; }");
    form.EventOccured(form.ApplyButton());
    EXPECT_EQ(ShaderManagerInstance->entries[0]->fragment, "float Shade() { return broken; }");
    EXPECT_EQ(log_.Text().find("CAPTION = Shader Init Error"), std::string::npos);

    // The entry goes to the end of the list, so position 0 still means the same header after the
    // refill. The count rises from 2 to 3 while the selection must stay.
    Add("Later", ShaderManager::Full, "\n#version 120\nvoid main() { gl_FragColor = vec4(0.0); }\n", "");
    const auto made = MakeShader("#version 120\nvoid main() { gl_FragColor = vec4(1.0); }", "", "", {});
    form.OnUpdate();
    EXPECT_EQ(form.ShaderList()->GetCount(), 3);
    EXPECT_EQ(form.ShaderList()->GetSelectedValue(), "0");
    EXPECT_EQ(form.CurrentEntry(), ShaderManagerInstance->entries[0]);
    // This shader belongs to no entry of the manager, so the fixture's TearDown would not
    // unregister it.
    UnregisterShader(made);
}

TEST_F(ShellFormsGLTest, AnOverlayPictureChosenInTheDialogIsDrawnByTheRootAtItsRectangle) {
    testing_support::WriteFileBytes(folder_ / "two.bmp", TwoColourBmp(64, 32));
    // The program's worker contexts, this test's answer.
    InstallPlatformDialogs();
    // Installed after the platform's dialogs so that it takes the place of their chooser, while
    // their worker contexts stay in use.
    InstallFileChooser(std::make_shared<AnsweringChooser>(folder_ / "two.bmp"));
    GLDocument root;
    RootDocument = &root;
    auto* form = new OverlayImportForm(&root, "OverlayImportForm", 200, 200, 300, 300);
    form->EventOccured(form->OpenButton());
    // Also stops when the dialog is idle, so a failed load is reported at once by the next line
    // and not only after the full wait.
    ASSERT_TRUE(WaitFor([&] { return form->IsPictureLoaded() || !form->Dialog()->IsBusy(); }));
    ASSERT_TRUE(form->IsPictureLoaded()) << log_.Text();
    // The picture can be loaded while the worker is still finishing. The update comes after the
    // worker is done, so the open button is expected to be usable again.
    ASSERT_TRUE(WaitFor([&] { return !form->Dialog()->IsBusy(); }));
    form->OnUpdate();
    EXPECT_FALSE(form->OpenButton()->IsDisabled());
    const GLDocument::OverlayPicture& overlay = root.OverlayImage;
    // The root holds a pointer to the preview's own picture and not a copy. The form must
    // therefore withdraw it when it is destroyed, which the end of the test checks.
    ASSERT_EQ(overlay.texture, &form->Preview()->GetPicture());
    EXPECT_EQ(overlay.width, 64);
    EXPECT_EQ(overlay.height, 32);
    // The picture is centred in the window: (1022 - 64) / 2 = 479 across and (600 - 32) / 2 = 284
    // down.
    EXPECT_EQ(overlay.x, (1022 - 64) / 2);
    EXPECT_EQ(overlay.y, (600 - 32) / 2);

    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    root.Draw();
    // The columns 8 and 56 lie well inside the halves 0 to 31 and 32 to 63, and row 16 is the
    // middle of 32, so blending at an edge cannot disturb the samples. The third point lies 8
    // pixels left of the picture.
    const auto left = Pixel(overlay.x + 8, overlay.y + 16);
    const auto right = Pixel(overlay.x + 56, overlay.y + 16);
    const auto outside = Pixel(overlay.x - 8, overlay.y + 16);
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[2], 50);
    EXPECT_GT(right[2], 200);
    EXPECT_LT(right[0], 50);
    EXPECT_LT(outside[0] + outside[2], 30) << "nothing drawn beside the picture";
    delete form;
    EXPECT_EQ(root.OverlayImage.texture, nullptr) << "the form took its picture away with it";
    RootDocument = nullptr;
}

TEST_F(ShellFormsGLTest, PicturesOfOnePixelAndBeyondTheTextureLimitLoadOrAreRefusedWithoutACrash) {
    const int32_t limit = GetMaxTextureSize();
    ASSERT_GT(limit, 0);
    testing_support::WriteFileBytes(folder_ / "dot.bmp", TwoColourBmp(1, 1));
    std::string huge = TwoColourBmp(2, 2);
    // The header claims a width beyond the limit; the pixels do not follow.
    const uint32_t wide = static_cast<uint32_t>(limit) + 1;
    // Overwrites the four width bytes at offset 18, low byte first. With a limit of 16384 the
    // width becomes 16385, written as 1, 64, 0, 0, while only the pixels of a 2 by 2 picture
    // follow.
    for (int i = 0; i < 4; ++i)
        huge[18 + i] = static_cast<char>((wide >> (8 * i)) & 255);
    testing_support::WriteFileBytes(folder_ / "huge.bmp", huge);
    GLDocument root;
    RootDocument = &root;
    auto* form = new OverlayImportForm(&root, "OverlayImportForm", 200, 200, 300, 300);
    // Called directly, so the loading runs without the dialog and its worker. The refused file
    // comes first, to show that the form still accepts a good one afterwards.
    form->OnFileChosen(folder_ / "huge.bmp");
    EXPECT_FALSE(form->IsPictureLoaded());
    form->OnFileChosen(folder_ / "dot.bmp");
    EXPECT_TRUE(form->IsPictureLoaded());
    form->OnUpdate();
    EXPECT_EQ(root.OverlayImage.width, 1);
    // No pixel is read back here. The draw only has to get through with a picture of a single
    // pixel.
    root.Draw();
    delete form;
    RootDocument = nullptr;
}

} // namespace
