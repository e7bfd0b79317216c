/*
 * Opens real windows through GL::CreateGLWindow and CreateWindow, then checks the outcome in three
 * places: SDL's window state, GL queries and pixels, and the log text. FullScreen and StereoMode
 * are globals that steer the creation, so a test sets them first, directly or through OpenWindow,
 * and the fixture's TearDown resets them after deleting the context and then the window.
 * LinesInOrder reduces the log to the steps that are absent, so an empty result means the whole
 * sequence was logged in order.
 */
#include "GLTestWindow.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "platform/MainWindow.h"

namespace {

// Looks for each entry from the end of the previous match and returns those not found. A miss
// leaves the position alone, so one absent entry does not make the later ones fail. With the log
// "a c b" and the entries a, b, c, the b matches at 4 and c is returned as missing, because it
// lies before position 5.
std::vector<std::string> LinesInOrder(const std::string& log, const std::vector<std::string>& lines) {
    std::vector<std::string> missing;
    size_t at = 0;
    for (const auto& line : lines) {
        const size_t found = log.find(line, at);
        if (found == std::string::npos)
            missing.push_back(line);
        else
            at = found + line.size();
    }
    return missing;
}

TEST_F(GLWindowTest, WindowedContextHasTheAskedBuffers) {
    OpenWindow(320, 240);
    int32_t width = 0, height = 0;
    GetMainDrawableSize(width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(ConfiguredWidth.load(), 320);
    EXPECT_EQ(ConfiguredHeight.load(), 240);
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE);
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS) << "windowed is decorated";

    int major = 0, minor = 0;
    // GL_VERSION starts with "major.minor"; any vendor or profile text after it is ignored by the
    // scan.
    ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "%d.%d", &major, &minor), 2);
    // Version 2.1 gives 21 and 4.6 gives 46, so 2.1 is the oldest accepted.
    EXPECT_GE(major * 10 + minor, 21);
    GLint depth = 0, stencil = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_GE(depth, 24);
    EXPECT_EQ(stencil, 8);
    // Fixed-function drawing only exists in a compatibility context.
    glBegin(GL_QUADS);
    glEnd();
    // An error flag stays set until it is read, so this covers the depth and stencil queries above
    // as well as the empty glBegin pair.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(GL::HasCurrentContext());

    const std::string log = LogText();
    EXPECT_TRUE(LinesInOrder(log, {"Window Initialization", "Window Class Registered", "Window Positioned / Resized",
                                   "Created Window", "Requesting Device Context", "Selecting Pixel Format",
                                   "Pixel format Selected", "PFD_DOUBLEBUFFER", "Double check the format",
                                   "Pixel format locked", "Bring to forground and start GL",
                                   "CreateGLWindow Success (width=320, height=240)"})
                    .empty())
        << log;
    EXPECT_EQ(log.find("PFD_STEREO"), std::string::npos);
    EXPECT_EQ(log.find("Error: "), std::string::npos);
}

TEST_F(GLWindowTest, KillAndCreateAgainInOneProcess) {
    OpenWindow(64, 64);
    GL::ClearAndSwap();
    GL::DeleteMainContext();
    GL::KillGLWindow();
    // Context and video must both be gone, so that the second creation starts from nothing.
    EXPECT_FALSE(GL::HasCurrentContext());
    EXPECT_FALSE(IsVideoStarted());
    ASSERT_TRUE(CreateWindow("Again", 96, 80)) << LogText();
    int32_t width = 0, height = 0;
    GetMainDrawableSize(width, height);
    EXPECT_EQ(width, 96);
    EXPECT_EQ(height, 80);
    // height_ still holds 64 for this 96 x 80 window, so Pixel and IsRed would count rows from the
    // wrong height; the drawing is checked through the error flag instead.
    GL::DrawScreenQuad();
    GL::ClearAndSwap();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLWindowTest, QuadBufferedStereoThatIsNotGrantedIsDropped) {
    // Starts as false so that the true expected below can only come from the creation itself.
    FullScreen = false;
    StereoMode = 2;
    ASSERT_TRUE(CreateWindow("Stereo", 128, 96)) << LogText();
    EXPECT_TRUE(FullScreen) << "stereo forces full screen, which stays";
    EXPECT_EQ(StereoMode, 0);
    // Full screen is a borderless window at (0, 0) of the configured size.
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS);
    // SDL_GetWindowPosition returns no status; starting at -1 keeps an unwritten variable from
    // passing as 0.
    int x = -1, y = -1, width = 0, height = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 96);
    const std::string log = LogText();
    EXPECT_NE(log.find("Quad-Buffered Stereo Not Available"), std::string::npos);
    EXPECT_EQ(log.find("Quad-Buffered Stereo Enabled"), std::string::npos);
    EXPECT_EQ(log.find("PFD_STEREO"), std::string::npos);
}

TEST_F(GLWindowTest, ScreenQuadCoversTheViewport) {
    OpenWindow(64, 64);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4ub(255, 0, 0, 255);
    GL::DrawScreenQuad();
    GL::DrawScreenQuad();
    glMatrixMode(GL_MODELVIEW);
    // Opposite corners: GUI row 0 is read from GL row 63 and GUI row 63 from GL row 0. OpenWindow
    // cleared to black, so red here comes from the quad.
    EXPECT_TRUE(IsRed(0, 0));
    EXPECT_TRUE(IsRed(63, 63));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace

namespace {

TEST_F(GLWindowTest, RefusedStepsAreLoggedWithTheirReasons) {
    struct Case {
        const char* name;
        const char* display; // null keeps the test's display
        int32_t stereoMode;
        bool created;
        std::vector<std::string> lines;
    };
    // The 800 ms after attempt 5 is the first 50 ms doubled four times, so the expected messages
    // fit a wait that doubles after each failure.
    const std::vector<Case> cases = {
        // Xvfb has no quad-buffered visual: the window comes without it and says so. (Whether SDL
        // first refuses the stereo request depends on whether an earlier window in this process
        // loaded its GL library; once loaded it hands out a mono visual without complaint.)
        {"stereo visual", nullptr, 2, true, {"Window Initialization", "Quad-Buffered Stereo Not Available"}},
        // No X server there: every attempt is logged with SDL's reason before the window fails.
        {"no display",
         ":32761",
         0,
         false,
         {"Window Initialization", "SDL_Init: ", "Video start attempt 1 of 6 failed; trying again in 50 ms",
          "Video start attempt 5 of 6 failed; trying again in 800 ms", "Video start failed after 6 attempts",
          "GL::CreateGLWindow Unable to register window class"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TestLog log;
        // Declared outside the if so that the changed DISPLAY lasts through both the creation and
        // the teardown of the case.
        std::optional<testing_support::ScopedEnvironment> display;
        if (c.display)
            display.emplace("DISPLAY", c.display);
        // The stereo case leaves FullScreen true, as the stereo test above expects, so it is put
        // back before each case.
        FullScreen = false;
        StereoMode = c.stereoMode;
        EXPECT_EQ(CreateWindow("Refused", 64, 48), c.created) << log.Text();
        // Also runs after the refused creation, so both calls must cope with having no context and
        // no window.
        GL::DeleteMainContext();
        GL::KillGLWindow();
        const std::string text = log.Text();
        EXPECT_TRUE(LinesInOrder(text, c.lines).empty()) << text;
    }
}

} // namespace
