// The texture diagnostic form on a real context: a 2-D texture through the picture, a rectangle
// texture drawn by the form, names that are no texture, and the texture outliving the form.
#include <GL/glew.h>

#include "StandardControlsGL.h"
#include "foundation/TaskQueue.h"
#include "gui/DropDownBox.h"
#include "gui/PictureControl.h"
#include "gui/TextBox.h"
#include "gui/TextureOculentForm.h"

namespace {

constexpr int Width = 400;
constexpr int Height = 600;

GLuint MakeTexture(GLenum target, int width, int height, const std::vector<unsigned char>& rgba) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(target, name);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(target, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(target, 0);
    return name;
}

class TextureOculentFormTest : public StandardControlsGLTest {
  protected:
    void SetUp() override {
        OpenGuiWindow(Width, Height);
        root = std::make_unique<TestRoot>(Width, Height);
        form = std::make_unique<TextureOculentForm>("TextureOculentForm", 0, 0);
        form->Show();
    }
    void TearDown() override {
        form.reset();
        root.reset();
        MainTaskQueue().RunAll();
        StandardControlsGLTest::TearDown();
    }
    void Frame() {
        ClearTo(0);
        root->Update();
        root->Draw();
    }
    void ChooseKind(const std::string& kind) { form->GetKindList()->SelectByValue(kind); }
    // A point of the picture's place at fractions of its width and height, in window pixels.
    std::array<int, 4> PictureAt(double fx, double fy) {
        PictureControl* picture = form->GetPicture();
        const int x = form->GetLeft() + picture->GetLeft() + static_cast<int>(fx * picture->GetWidth());
        const int y = form->GetTop() + picture->GetTop() + static_cast<int>(fy * picture->GetHeight());
        return Pixel(x, y);
    }

    std::unique_ptr<TestRoot> root;
    std::unique_ptr<TextureOculentForm> form;
};

bool Near(const std::array<int, 4>& p, int r, int g, int b) {
    return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
}

TEST_F(TextureOculentFormTest, ShowsBothKindsAndNeverTouchesNamesThatAreNoTexture) {
    // 4 x 2: the left half red, the right half blue.
    std::vector<unsigned char> twoD;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            twoD.insert(twoD.end(), {static_cast<unsigned char>(x < 2 ? 255 : 0), 0,
                                     static_cast<unsigned char>(x < 2 ? 0 : 255), 255});
    const GLuint flat = MakeTexture(GL_TEXTURE_2D, 4, 2, twoD);
    // 3 x 2 rectangle: row 0 green, row 1 red.
    std::vector<unsigned char> rect;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            rect.insert(rect.end(), {static_cast<unsigned char>(y == 1 ? 255 : 0),
                                     static_cast<unsigned char>(y == 0 ? 255 : 0), 0, 255});
    const GLuint rectangle = MakeTexture(GL_TEXTURE_RECTANGLE, 3, 2, rect);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    form->GetNameBox()->SetText(std::to_string(flat));
    Frame();
    EXPECT_EQ(form->GetPicture()->GetPicture().width, 4);
    EXPECT_EQ(form->GetPicture()->GetPicture().height, 2);
    // Fitted with its proportions: 2:1, centred vertically.
    EXPECT_TRUE(Near(PictureAt(0.2, 0.5), 255, 0, 0));
    EXPECT_TRUE(Near(PictureAt(0.8, 0.5), 0, 0, 255));

    ChooseKind("GL_TEXTURE_RECTANGLE");
    form->GetNameBox()->SetText(std::to_string(rectangle));
    Frame();
    EXPECT_TRUE(form->GetPicture()->IsHidden());
    EXPECT_TRUE(Near(PictureAt(0.5, 0.1), 255, 0, 0));
    EXPECT_TRUE(Near(PictureAt(0.5, 0.9), 0, 255, 0)); // row 0 at the bottom

    for (const char* kind : {"GL_TEXTURE_RECTANGLE", "GL_TEXTURE_2D"}) {
        SCOPED_TRACE(kind);
        ChooseKind(kind);
        form->GetNameBox()->SetText("999999");
        Frame();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_FALSE(glIsTexture(999999));
        EXPECT_FALSE(Near(PictureAt(0.5, 0.9), 0, 255, 0));
        EXPECT_FALSE(Near(PictureAt(0.2, 0.5), 255, 0, 0));
    }
    EXPECT_EQ(form->GetPicture()->GetPicture().width, 0);

    // Not a number (or out of range): the last name stays; back to 2-D the picture shows again.
    form->GetNameBox()->SetText(std::to_string(flat));
    Frame();
    for (const std::string& text :
         std::vector<std::string>{"abc", "nan", "-5", "99999999999", std::string(10000, 'x')}) {
        form->GetNameBox()->SetText(text);
        Frame();
        EXPECT_EQ(form->GetPicture()->GetPicture().name, flat) << text.substr(0, 20);
    }
    EXPECT_FALSE(form->GetPicture()->IsHidden());
    EXPECT_TRUE(Near(PictureAt(0.2, 0.5), 255, 0, 0));

    form.reset();
    EXPECT_TRUE(glIsTexture(flat));
    EXPECT_TRUE(glIsTexture(rectangle));
    glDeleteTextures(1, &flat);
    glDeleteTextures(1, &rectangle);
}

} // namespace
