// The shared message form as the shell makes it, with the program's font and pictures: every
// button a question shows has its whole picture and, below it, its caption drawn; the control
// map gives each button a rectangle inside the form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "GLTestWindow.h"
#include "ShellTestSupport.h"
#include "app/GLDocument.h"
#include "app/main/Application.h"
#include "gui/Font.h"
#include "gui/GuiTheme.h"
#include "gui/MessageBoxForm.h"
#include "gui/PictureButton.h"

namespace {

constexpr int32_t Width = 1022;
constexpr int32_t Height = 600;

struct Rect {
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool Inside(const Rect& outer) const {
        return left >= outer.left && top >= outer.top && left + width <= outer.left + outer.width &&
               top + height <= outer.top + outer.height;
    }
};

// Full name -> rectangle, from the map the program writes after a frame.
std::map<std::string, Rect> ReadControlMap(const std::string& path) {
    std::map<std::string, Rect> rects;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        Rect rect;
        if (fields >> name >> rect.left >> rect.top >> rect.width >> rect.height)
            rects[name] = rect;
    }
    return rects;
}

class MessageBoxGLTest : public GLWindowTest {
  protected:
    void SetUp() override {
        ResetShellGlobals();
        OpenWindow(Width, Height);
        TextFont.reset();
        ASSERT_TRUE(LoadFonts());
    }
    void TearDown() override {
        ResetShellGlobals();
        GLWindowTest::TearDown();
    }

    // Pixels within the rectangle (window coordinates from the top) nearer the caption's colour
    // than the face's: the caption's strokes, antialiased edges included.
    int CountCaptionPixels(const Rect& rect, const ColorRGBA& color) const {
        int count = 0;
        for (int32_t y = rect.top; y < rect.top + rect.height; ++y) {
            for (int32_t x = rect.left; x < rect.left + rect.width; ++x) {
                const auto p = Pixel(x, y);
                count += std::abs(p[0] - color.red) <= 64 && std::abs(p[1] - color.green) <= 64 &&
                         std::abs(p[2] - color.blue) <= 64;
            }
        }
        return count;
    }
};

TEST_F(MessageBoxGLTest, EveryShownButtonHasItsWholePictureAndItsCaptionBelowIt) {
    const std::string mapPath = folder_ / "controls.map";
    testing_support::ScopedEnvironment map("OCULENT_CONTROL_MAP", mapPath.c_str());
    GLDocument root;
    // Placed as the shell's form table places it.
    auto* box = new MessageBoxForm(&root, "MessageBox", Height / 4, Width / 4, Width / 2, Height / 2);
    SetSharedMessageForm(box);
    const struct {
        int32_t mask;
        const char* text;
        std::vector<int32_t> buttons;
    } questions[] = {
        {(1 << MessageBoxYes) | (1 << MessageBoxNo), "Are you sure you want to quit?", {MessageBoxYes, MessageBoxNo}},
        {(1 << MessageBoxYes) | (1 << MessageBoxCancel), "Save the changes?", {MessageBoxYes, MessageBoxCancel}},
        {1 << MessageBoxOk, "Done.", {MessageBoxOk}},
        {(1 << MessageBoxAccept) | (1 << MessageBoxDecline), "Agree?", {MessageBoxAccept, MessageBoxDecline}},
    };
    for (const auto& question : questions) {
        SCOPED_TRACE(question.text);
        ShowMessageBox(question.mask, question.text, nullptr, "Question");
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        root.Draw();
        root.OnFramePresented(1);
        const std::map<std::string, Rect> rects = ReadControlMap(mapPath);
        const auto form = rects.find(box->GetFullName());
        ASSERT_NE(form, rects.end());
        int shown = 0;
        for (int32_t number = 0; number < 6; ++number) {
            PictureButton* button = box->GetButton(number);
            const auto found = rects.find(button->GetFullName());
            const bool expected =
                std::find(question.buttons.begin(), question.buttons.end(), number) != question.buttons.end();
            ASSERT_EQ(found != rects.end(), expected) << button->GetName();
            if (!expected)
                continue;
            ++shown;
            SCOPED_TRACE(button->GetText());
            const Rect rect = found->second;
            EXPECT_TRUE(rect.Inside(form->second))
                << rect.left << "," << rect.top << " " << rect.width << "x" << rect.height;
            // The picture is drawn at its own size from the top padding: it fits whole, and
            // the caption's line lies below it, inside the button.
            const Texture& picture = button->GetRestPicture();
            const Paddings& paddings = button->GetPaddings();
            ASSERT_GT(picture.height, 0);
            EXPECT_GE(rect.width, picture.width);
            const int32_t pictureBottom = paddings.top + picture.height;
            EXPECT_LE(pictureBottom + TextFont->lineHeight, rect.height - paddings.bottom);
            const Rect caption{rect.left, rect.top + pictureBottom, rect.width, rect.height - pictureBottom};
            EXPECT_GT(CountCaptionPixels(caption, button->GetTextColor()), 8) << "caption pixels under the picture";
        }
        EXPECT_EQ(shown, static_cast<int>(question.buttons.size()));
    }
}

} // namespace
