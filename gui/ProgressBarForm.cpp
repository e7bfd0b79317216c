/*
 * Draws and advances a progress bar that worker threads may feed. The text, total and position
 * change under the Screen lock; a worker's SetText only leaves a width behind, which OnUpdate
 * later uses to resize the parent. While total_ equals count_ the bar is indeterminate and
 * OnUpdate moves position_ as a phase; otherwise position_ is the number of steps done. FillSpans
 * turns either meaning into the ranges that DrawContent fills.
 */
#include "gui/ProgressBarForm.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>

#include "foundation/MainThread.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GuiClock.h"
#include "gui/Layouts.h"

namespace {

// The GuiClock millisecond of the last step of any moving block; -1 until the first update.
std::atomic<int64_t> lastStepTime{-1};

int32_t GuiLineHeightNow() {
    // The local shared pointer keeps the font alive while it is read. Without a font the height is
    // 0.
    const std::shared_ptr<Font> font = TextFont;
    return font ? font->lineHeight : 0;
}

void FillQuad(int32_t x0, int32_t x1, int32_t height) {
    glBegin(GL_QUADS);
    glVertex2i(x0, 0);
    glVertex2i(x0, height);
    glVertex2i(x1, height);
    glVertex2i(x1, 0);
    glEnd();
}

} // namespace

void ResetProgressStepTime() {
    lastStepTime.store(-1);
}

ProgressBarControl::ProgressBarControl(Control* parent, const std::string& name, int32_t top, int32_t left,
                                       int32_t width, int32_t height)
    : Control(parent, name, top, left, width, height) {}

ProgressBarControl::~ProgressBarControl() = default;

void ProgressBarControl::SetText(const std::string& text) {
    int32_t textWidth = 0;
    {
        ScopedLock lock(Screen);
        text_ = text;
        const std::shared_ptr<Font> font = TextFont;
        textWidth = font ? font->GetTextWidth(text) : 0;
        // Off the main thread the width is only noted. A second text before the next update
        // replaces the first one's width.
        if (!IsMainThread()) {
            pendingTextWidth_ = textWidth;
            return;
        }
        // A width still waiting belongs to an older text, so it is dropped.
        pendingTextWidth_ = -1;
    }
    // Runs after the block above has released its lock, so the parent is not arranged under it.
    WidenParent(textWidth);
}

void ProgressBarControl::WidenParent(int32_t textWidth) {
    Control* parent = GetParent();
    if (!parent || textWidth <= parent->GetWidth() - 20)
        return;
    const int32_t guiWidth = GuiSize.width;
    // A text as wide as the GUI takes what the arrangement allows at most.
    parent->SetWidth(textWidth >= guiWidth - 20 ? guiWidth - 24 : textWidth + 20);
    parent->ArrangeDefault();
    // Reads the width again after arranging instead of relying on the one asked for. The left edge
    // does not go below 0.
    if (parent->GetLeft() + parent->GetWidth() > guiWidth)
        parent->SetLeft(std::max(0, guiWidth - parent->GetWidth()));
}

void ProgressBarControl::Reset(int32_t total) {
    // One lock covers all three fields, so drawing cannot pair the new total with the old
    // position.
    ScopedLock lock(Screen);
    count_ = 0;
    total_ = total;
    // A bar used for a second job starts empty.
    position_ = 0;
}

void ProgressBarControl::Increment() {
    ScopedLock lock(Screen);
    ++position_;
}

void ProgressBarControl::OnUpdate() {
    int32_t pending = -1;
    {
        ScopedLock lock(Screen);
        // Taken and cleared under one lock: a request is applied once, and one that arrives later
        // waits for the next update.
        pending = pendingTextWidth_;
        pendingTextWidth_ = -1;
        const int64_t now = GuiClockMilliseconds();
        int64_t last = lastStepTime.load();
        // The exchange lets just one caller set the starting time; the reload picks up whichever
        // time won.
        if (last < 0) {
            lastStepTime.compare_exchange_strong(last, now);
            last = lastStepTime.load();
        }
        // A step needs more than 10 ms since the last one, and a late update still moves by one
        // only. The phase runs from 0 to 99 and then starts again at 0.
        if (total_ == count_ && now - last > 10 && lastStepTime.compare_exchange_strong(last, now))
            position_ = (position_ + 1) % 100;
    }
    if (pending >= 0)
        WidenParent(pending);
}

std::vector<std::pair<int32_t, int32_t>> ProgressBarControl::FillSpans(bool indeterminate, int32_t position,
                                                                       int32_t total, int32_t width) {
    const auto at = [width](int64_t part, int64_t whole) {
        // Multiplies in 64 bits before dividing, so the fraction is not lost early: 1 of 3 on a
        // width of 200 gives 66.
        return static_cast<int32_t>(static_cast<int64_t>(width) * part / whole);
    };
    if (indeterminate) {
        // Past 75 the block leaves on the right and comes in again on the left: at 90 on a width
        // of 200 it fills 0 to 30 and 180 to 200.
        if (position > 75)
            return {{0, at(position - 75, 100)}, {at(position, 100), width}};
        return {{at(position, 100), at(position + 25, 100)}};
    }
    // Not clamped: a count past the total runs past the bar, as it always did.
    return {{0, total != 0 ? at(position, total) : 0}};
}

void ProgressBarControl::DrawContent() {
    const std::shared_ptr<Font> font = TextFont;
    // Held for the whole drawing, so text, position and total come from the same moment.
    ScopedLock lock(Screen);
    const int32_t lineHeight = GuiLineHeightNow();
    const int32_t width = width_;
    glColor4ub(GuiTheme.textBackground.red, GuiTheme.textBackground.green, GuiTheme.textBackground.blue, 255);
    glLineWidth(1.25f);
    glBegin(GL_LINE_STRIP);
    glVertex2i(0, 0);
    glVertex2i(0, lineHeight);
    glVertex2i(width, lineHeight);
    glVertex2i(width, 0);
    glVertex2i(0, 0);
    glEnd();
    glColor4ub(GuiTheme.text.red, GuiTheme.text.green, GuiTheme.text.blue, 255);
    // The full bar is painted first and the filled ranges go over it, so this order must stay.
    FillQuad(0, width, lineHeight);
    glColor4ub(DefaultBorderColor.red, DefaultBorderColor.green, DefaultBorderColor.blue, 255);
    for (const auto& [x0, x1] : FillSpans(total_ == count_, position_, total_, width))
        FillQuad(x0, x1, lineHeight);
    if (font) {
        // The shortened text is measured again below, so that what is really shown gets centred.
        const std::string shown = font->ElideText(width, text_);
        glColor4ub(GuiTheme.text.red, GuiTheme.text.green, GuiTheme.text.blue, 255);
        font->DrawText(shown, width / 2 - font->GetTextWidth(shown) / 2, lineHeight + 5);
    }
}

int32_t ProgressBarControl::GetPosition() {
    ScopedLock lock(Screen);
    return position_;
}

int32_t ProgressBarControl::GetTotal() {
    ScopedLock lock(Screen);
    return total_;
}

bool ProgressBarControl::IsIndeterminate() {
    ScopedLock lock(Screen);
    return total_ == count_;
}

ProgressBarForm::ProgressBarForm(Control* parent, const std::string& name, int32_t top, int32_t left)
    : Form(parent, name, top, left, 300, 2 * GuiLineHeightNow() + 50, false) {
    // Names Form's version because this class's SetText passes the text to bar_, which is still
    // null here.
    Form::SetText("Loading, Please Wait...");
    // Created without a size; the stretch layout places it when Form::Arrange runs at the end.
    bar_ = new ProgressBarControl(this, "Progress", 0, 0, 0, 0);
    AddChild(bar_);
    contentLayout_ = new VerticalLayout();
    contentLayout_->AddLayout(new StretchLayout(3, bar_));
    SetResizable(false, false, false, false);
    Form::Arrange(10, 10);
}

// The bar goes with the content layout (the Form part).
ProgressBarForm::~ProgressBarForm() = default;

void ProgressBarForm::SetText(const std::string& text) {
    bar_->SetText(text);
}

void ProgressBarForm::Open(int32_t total) {
    // Reset comes before Show, so the form does not appear with the last job's progress.
    bar_->Reset(total);
    BringToFront();
    Show();
}

void ProgressBarForm::OnUpdate() {
    BringToFront();
}
