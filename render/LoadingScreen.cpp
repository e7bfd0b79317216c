/*
 * Shows progress from inside a blocking load by drawing the bar itself. SetMessage starts a phase
 * and zeroes the count, Step adds one, and both go through Redraw, which lays out, clears, draws
 * the bar and swaps. Step then runs Pump so that window records are still handled during the load.
 * Without a current GL context the drawing is skipped, while counting, logging and pumping go on.
 */
#include "render/LoadingScreen.h"

#include <GL/glew.h>

#include <algorithm>

#include "foundation/Log.h"
#include "gui/ControlLifetime.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GLWindow.h"
#include "gui/GuiTheme.h"
#include "gui/MouseInput.h"
#include "gui/Projection.h"
#include "platform/Cursors.h"
#include "platform/MainWindow.h"
#include "platform/MessagePump.h"
#include "render/GLHelpers.h"

namespace {

LoadingScreenDispatcher& Dispatcher() {
    // Allocated once and never freed, so a call made while other statics are being destroyed still
    // finds it.
    static auto* dispatcher = new LoadingScreenDispatcher;
    return *dispatcher;
}

int32_t ViewWidth() {
    return ConfiguredWidth.load(std::memory_order_relaxed);
}
int32_t ViewHeight() {
    return ConfiguredHeight.load(std::memory_order_relaxed);
}

} // namespace

void SetLoadingScreenDispatcher(LoadingScreenDispatcher dispatcher) {
    Dispatcher() = std::move(dispatcher);
}

LoadingScreen& LoadingScreen::Get() {
    static auto* screen = new LoadingScreen;
    return *screen;
}

// A first layout that ignores the font height; LayOut replaces it at the next redraw.
LoadingScreen::LoadingScreen() {
    const int32_t v = ViewWidth();
    barWidth = v / 4;
    barLeft = v / 2 - v / 8;
    barTop = ViewHeight() / 2;
}

void LoadingScreen::LayOut() {
    const int32_t v = ViewWidth();
    // A quarter of the view, centred: a width of 1920 gives a bar of 480 starting at 960 - 240 =
    // 720.
    barWidth = v / 4;
    barLeft = v / 2 - v / 8;
    const int32_t fontHeight = TextFont ? TextFont->lineHeight : 0;
    barTop = ViewHeight() / 2 - fontHeight / 2;
}

// A total of 0 or less counts as one step, which keeps the division defined, and the product is
// taken in 64 bits so it cannot overflow. A bar of 480 at step 3 of 8 fills 180.
int32_t LoadingScreen::FillWidth() const {
    const int32_t steps = total <= 0 ? 1 : total;
    const int32_t done = std::clamp(step, 0, steps);
    return static_cast<int32_t>(static_cast<int64_t>(barWidth) * done / steps);
}

void LoadingScreen::SetMessage(int32_t newTotal, const std::string& text, const std::string& detail) {
    if (!IsMainThread())
        return;
    // Headless loads (no current context) only count and log.
    const bool drawing = GL::HasCurrentContext();
    if (drawing) {
        if (StereoMode != 0)
            glViewport(0, 0, ViewportSize.width, ViewportSize.height);
        else
            glViewport(0, 0, ViewWidth(), ViewHeight());
    }
    message = showDetail_ ? text + detail : text;
    Log(message);
    // Measured once per message; DrawBar centres the text with this stored width.
    messageWidth = TextFont ? TextFont->GetTextWidth(message) : 0;
    total = newTotal == 0 ? 1 : newTotal;
    step = 0;
    active_ = true;
    if (drawing)
        Redraw();
}

void LoadingScreen::Step() {
    if (!IsMainThread())
        return;
    // May run past total when a load takes more steps than announced; DrawBar pulls it back.
    ++step;
    if (GL::HasCurrentContext())
        Redraw();
    // A step reached from a record the pump handed out must not pump again.
    if (!pumping_)
        Pump();
}

void LoadingScreen::Pump() {
    if (!Dispatcher())
        return;
    // The destructor puts the mouse target back and clears pumping_ even when the dispatcher
    // throws.
    struct Restore {
        LoadingScreen& screen;
        Control* target = nullptr;
        ~Restore() {
            if (screen.mouseInput_)
                screen.mouseInput_->SetTarget(target);
            screen.pumping_ = false;
        }
    } restore{*this};
    pumping_ = true;
    if (mouseInput_) {
        restore.target = mouseInput_->GetTarget();
        mouseInput_->SetTarget(nullptr);
    }
    WindowMessage record;
    // The count is tested before the peek, so no record is fetched that would then go
    // undispatched.
    for (int32_t i = 0; i < MaximumPumpedRecords && PeekWindowMessage(record); ++i)
        Dispatcher()(record);
}

void LoadingScreen::Redraw() {
    // Laid out on every redraw, so a window size or font changed between two steps is followed.
    LayOut();
    if (StereoMode != 0) {
        glDrawBuffer(GL_BACK);
        CurrentDrawBuffer.store(GL_BACK, std::memory_order_relaxed);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    if (StereoMode != 0)
        SetGuiOrthoProjection();
    else
        SetOrthoProjection();
    // Mode 1 draws the bar once per eye, with EyeIndex set before each pass. With TwoViewStereo a
    // view 1920 wide gives each eye 960.
    if (StereoMode == 1) {
        const int32_t eyeWidth = TwoViewStereo ? ViewWidth() / 2 : ViewWidth();
        EyeIndex.store(0, std::memory_order_relaxed);
        SetOrthoViewport(0, eyeWidth);
        DrawBar();
        EyeIndex.store(1, std::memory_order_relaxed);
        SetOrthoViewport(eyeWidth, eyeWidth);
        DrawBar();
    } else {
        DrawBar();
    }
    SwapMainWindow();
}

void LoadingScreen::DrawBar() {
    GL::ScopedAttrib attributes(GL_ALL_ATTRIB_BITS);
    glDisable(GL_TEXTURE_2D);
    SetMouseCursor(2);
    if (step > total)
        step = total;
    const int32_t fill = FillWidth();
    glColor4ub(DefaultBorderColor.red, DefaultBorderColor.green, DefaultBorderColor.blue, DefaultBorderColor.alpha);
    glBegin(GL_QUADS);
    glVertex2i(barLeft, barTop);
    glVertex2i(barLeft + fill, barTop);
    glVertex2i(barLeft + fill, barTop + barHeight);
    glVertex2i(barLeft, barTop + barHeight);
    glEnd();
    glColor4ub(255, 255, 255, 255);
    glLineWidth(1.25f);
    // The first corner is repeated to close the outline, which spans the whole barWidth whatever
    // the fill.
    glBegin(GL_LINE_STRIP);
    glVertex2i(barLeft, barTop);
    glVertex2i(barLeft, barTop + barHeight);
    glVertex2i(barLeft + barWidth, barTop + barHeight);
    glVertex2i(barLeft + barWidth, barTop);
    glVertex2i(barLeft, barTop);
    glEnd();
    if (TextFont && TextFont->IsUsable())
        TextFont->DrawText(message, barLeft + barWidth / 2 - messageWidth / 2, barTop + 2);
}
