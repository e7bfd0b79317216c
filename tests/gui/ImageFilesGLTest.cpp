// Saving a picture over a file of the same name: a save that fails leaves the file as it was,
// one that succeeds replaces it whole, and neither leaves a partial file beside it.
#include "GLTestWindow.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "gui/ImageFiles.h"
#include "gui/Texture.h"

namespace {

// These 33 bytes of text are neither a BMP nor a JPEG, so any rewrite shows. They are also shorter
// than a BMP's 54 header bytes, which suits the size comparison in GoodSaveReplacesTheFileWhole.
const std::string OldBytes = "the picture an earlier save left\n";

class ImageFilesGLTest : public GLWindowTest {
  protected:
    void SetUp() override {
        OpenWindow(64, 64);
        const unsigned char pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        ASSERT_TRUE(UploadTexture2D(texture_, pixels, 2, 2, GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA, GL_REPEAT));
    }
    void TearDown() override {
        // The texture goes first, because the base class deletes the context that holds it.
        texture_.Release();
        GLWindowTest::TearDown();
    }

    // The file a save is about to overwrite.
    std::string ExistingFile(const std::string& name) const {
        const std::string path = pictures_ + "/" + name;
        testing_support::WriteFileBytes(path, OldBytes);
        return path;
    }

    // A subfolder, because OpenWindow puts the log in folder_ itself and the tests compare the
    // complete list of files below pictures_. folder_ is a base class member, so it is already
    // constructed here.
    const std::string pictures_ = folder_ / "pictures";
    Texture texture_;
};

TEST_F(ImageFilesGLTest, FailedSaveKeepsTheFileThatWasThere) {
    const std::vector<unsigned char> grey(4 * 4, 128);
    GLuint imageless = 0;
    // This only reserves a name; as it is never bound, it has no image behind it.
    glGenTextures(1, &imageless);
    struct Case {
        const char* what;
        // Run after the window and its context are gone.
        bool withoutContext;
        std::function<bool(const std::string&)> save;
    };
    // Each JPEG case has one bad argument and otherwise stays within the 16 bytes of grey: 1 x 1
    // with 5 channels would read 5 bytes. A refusal therefore points at that argument.
    const Case cases[] = {
        {"bmp: a name no texture has", false, [&](const std::string& p) { return SaveTextureAsBmp(p, 0xBEEF); }},
        {"bmp: a texture without an image", false,
         [&](const std::string& p) { return SaveTextureAsBmp(p, imageless); }},
        {"bmp: no current context", true, [&](const std::string& p) { return SaveTextureAsBmp(p, texture_.name); }},
        {"jpeg: no pixels", false, [&](const std::string& p) { return SaveJpegFile(p, nullptr, 4, 4, 1); }},
        {"jpeg: width 0", false, [&](const std::string& p) { return SaveJpegFile(p, grey.data(), 0, 4, 1); }},
        {"jpeg: negative height", false, [&](const std::string& p) { return SaveJpegFile(p, grey.data(), 4, -4, 1); }},
        {"jpeg: 0 channels", false, [&](const std::string& p) { return SaveJpegFile(p, grey.data(), 2, 2, 0); }},
        {"jpeg: 5 channels", false, [&](const std::string& p) { return SaveJpegFile(p, grey.data(), 1, 1, 5); }},
    };
    std::vector<std::string> expected;
    // The cases that need the context run first, since it is not created again within this test.
    for (bool withoutContext : {false, true}) {
        if (withoutContext) {
            // The base version is called by name because the override would release texture_
            // first, and the case without a context still passes that texture's name to the save.
            GLWindowTest::TearDown();
            ASSERT_FALSE(GL::HasCurrentContext());
        }
        for (const Case& c : cases) {
            if (c.withoutContext != withoutContext)
                continue;
            // The count runs on across both passes, so each case gets a file of its own, from
            // picture0 to picture7.
            const std::string path = ExistingFile("picture" + std::to_string(expected.size()));
            expected.push_back(path);
            EXPECT_FALSE(c.save(path)) << c.what;
            EXPECT_EQ(testing_support::ReadFileBytes(path), OldBytes) << c.what;
        }
    }
    // The lists are compared in order, and as text picture10 would sort before picture2 if the
    // cases grew past ten.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testing_support::FilesBelow(pictures_), expected) << "nothing left beside the files";
}

TEST_F(ImageFilesGLTest, GoodSaveReplacesTheFileWhole) {
    const std::vector<unsigned char> grey(24 * 16, 128);
    const struct {
        const char* what;
        std::function<bool(const std::string&)> save;
    } cases[] = {
        {"bmp", [&](const std::string& p) { return SaveTextureAsBmp(p, texture_.name); }},
        {"jpg", [&](const std::string& p) { return SaveJpegFile(p, grey.data(), 24, 16, 1); }},
    };
    for (const auto& c : cases) {
        const std::string path = ExistingFile(std::string("old.") + c.what);
        // Saved where no file existed, this is the reference for the overwritten one. The
        // comparison relies on equal input giving identical bytes on both saves.
        const std::string fresh = pictures_ + "/fresh." + c.what;
        ASSERT_TRUE(c.save(fresh)) << c.what;
        ASSERT_TRUE(c.save(path)) << c.what;
        const std::string bytes = testing_support::ReadFileBytes(path);
        EXPECT_EQ(bytes, testing_support::ReadFileBytes(fresh)) << c.what;
        EXPECT_GT(bytes.size(), OldBytes.size()) << c.what;
    }
    EXPECT_EQ(testing_support::FilesBelow(pictures_),
              (std::vector<std::string>{pictures_ + "/fresh.bmp", pictures_ + "/fresh.jpg", pictures_ + "/old.bmp",
                                        pictures_ + "/old.jpg"}));
}

} // namespace
