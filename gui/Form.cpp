// Form: construction, geometry, zones, pointer shapes and drags.
#include "gui/Form.h"

#include <algorithm>

#include "gui/ControlLifetime.h"
#include "gui/DisplayState.h"
#include "gui/GuiClock.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/ToolWindows.h"
#include "platform/Cursors.h"

namespace {

// The upper limit is tested last, so it wins if the limits ever cross: Clamp(5, 10, 8) raises 5 to
// 10 and then returns 8.
int32_t Clamp(int32_t value, int32_t low, int32_t high) {
    if (value < low)
        value = low;
    if (value > high)
        value = high;
    return value;
}

} // namespace

int32_t RoundFormWidth(int32_t width) {
    // The % operator takes the sign of the width, so a negative width has no positive remainder
    // and comes back unchanged. 101 leaves 1 and becomes 101 + 4 - 1 = 104, while 100 leaves 0 and
    // stays.
    const int32_t remainder = width % 4;
    return remainder > 0 ? width + 4 - remainder : width;
}

Form::Form(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height,
           bool hasCloseBox)
    : Control(parent, name, top, left, RoundFormWidth(width), height) {
    SetWidth(GetWidth());
    SetHeight(GetHeight());
    lastToggleTime_ = GuiClockSeconds();
    // Hidden before it is attached: a form a worker is building is never drawn or hit.
    Hide();
    // A worker's form joins its parent when first shown, after the derived constructors
    // ran: the main thread makes virtual calls on every attached child.
    if (parent && IsMainThread())
        parent->AddChild(this);
    else if (parent)
        pendingParent_ = parent;
    LoadFormFramePictures();
    if (hasCloseBox) {
        // The position comes from the width as passed, not the rounded one: 101 makes the form 104
        // wide but puts the box at 61. Arrange later lines the box up with the right margin.
        closeBox_ = new PictureButton(this, "CloseBox", 0, width - 40, 0, 0, 110, 111, "");
        closeBox_->SetToolTip("Close the report window.");
        AddChild(closeBox_);
    }
}

Form::~Form() {
    ForgetToolForm(this);
    Hide();
    // Forms are deleted and drawn on the main thread only; a worker that walks the parent's
    // list (raising a form) holds the tree lock, so RemoveChild waits for it to finish.
    if (Control* parent = GetParent())
        parent->RemoveChild(this);
    delete closeBox_;
    closeBox_ = nullptr;
    if (contentLayout_) {
        contentLayout_->ReleaseItems(true);
        delete contentLayout_;
        contentLayout_ = nullptr;
    }
    frameList_.Reset();
}

bool Form::Contains(const MouseEventArgs& event) {
    return Control::Contains(event) || ChildContains(event);
}

void Form::EventOccured(Control* sender) {
    // The null test matters on a form without a close box, where a null sender would otherwise
    // equal the null closeBox_ and hide the form.
    if (closeBox_ && sender == closeBox_)
        Hide();
}

void Form::Arrange(int32_t horizontalMargin, int32_t verticalMargin) {
    // The margins outlive the layout pass: the edge zones use them as their thickness and
    // KeepOnScreen uses them in its limits.
    horizontalMargin_ = horizontalMargin;
    verticalMargin_ = verticalMargin;
    const int32_t mx = horizontalMargin;
    const int32_t my = verticalMargin;
    if (contentLayout_) {
        auto placeLayout = [&] {
            // The floors of 0 keep a small form from handing the layout a negative size: height 30
            // with margin 10 gives 30 - (20 + 24) = -14, passed as 0.
            contentLayout_->SetBounds(my + TitleBandHeight, mx, std::max(GetWidth() - 2 * mx, 0),
                                      std::max(GetHeight() - (2 * my + TitleBandHeight), 0));
        };
        // The layout is placed at the current size before its fixed size is read, and placed again
        // below because the form's size may have changed in between. With margin 10, a form 200
        // wide and a fixed width of 250, the form asks for 270 and the second placement gives the
        // layout 250.
        placeLayout();
        // The cap may shrink a form wider than the screen allows.
        SetWidth(std::min(std::max(GetWidth(), contentLayout_->GetFixedWidth() + 2 * mx), GuiSize.width - 24));
        SetHeight(std::min(std::max(GetHeight(), contentLayout_->GetFixedHeight() + 2 * my + TitleBandHeight),
                           GuiSize.height - 24));
        placeLayout();
    }
    // This comes last, and also runs without a layout, because the box is aligned to the width the
    // form finally has.
    if (closeBox_)
        closeBox_->SetLeft(GetWidth() - mx - closeBox_->GetWidth());
}

void Form::OnMouseMove(MouseEventArgs& event) {
    if (event.handled) {
        SetMouseCursor(0);
        return;
    }
    // A move that gets this far ends any drag, so the next OnLeftDrag looks for its zone afresh.
    dragMode_ = 0;
    auto in = [&](bool (Form::*zone)(const MouseEventArgs&)) {
        return InZone(event, [&](const MouseEventArgs& e) { return (this->*zone)(e); });
    };
    int32_t cursor = 0;
    // The title band is tested first and hides the top edge on a movable form: with a margin of 10
    // the edge covers 0 to 10, inside the band's 0 to 24. The top shape then shows only when the
    // form cannot be moved. OnLeftDrag gives the band the same precedence.
    if (IsMovable() && in(&Form::IsInTitleBar))
        cursor = 9;
    else if (resizableTop_ && in(&Form::IsOnTopEdge))
        cursor = 8;
    else if (resizableLeft_ && in(&Form::IsOnLeftEdge))
        cursor = in(&Form::IsOnBottomEdge) ? 6 : 7;
    else if (resizableRight_ && in(&Form::IsOnRightEdge))
        cursor = in(&Form::IsOnBottomEdge) ? 5 : 7;
    else if (resizableBottom_ && in(&Form::IsOnBottomEdge))
        cursor = 8;
    SetMouseCursor(cursor);
    event.handled = true;
}

void Form::OnLeftClick(MouseEventArgs& event) {
    if (event.handled)
        return;
    SetFocus(nullptr);
    BringToFront();
    event.handled = true;
}

// The first event of a drag finds dragMode_ at 0, tests the zones, applies its own movement and
// records what it hit. Later events follow the recorded mode without testing zones, which lets the
// pointer outrun the edge.
void Form::OnLeftDrag(MouseEventArgs& event) {
    if (event.handled)
        return;
    BringToFront();
    const auto dx = static_cast<int32_t>(event.dx);
    const auto dy = static_cast<int32_t>(event.dy);
    if (dragMode_ == DragMove) {
        SetLeft(GetLeft() + dx);
        SetTop(GetTop() + dy);
    } else if (dragMode_ != 0) {
        // The edge bits are tested one by one because a corner drag sets two: right and bottom
        // give 4 | 8 = 12.
        if (dragMode_ & DragTop) {
            // Top and height change by opposite amounts to hold the bottom edge: top 100, height
            // 200 and dy -5 give 95 and 205, still ending at 300. Arrange then enforces the
            // content's minimum size.
            SetTop(GetTop() + dy);
            SetHeight(GetHeight() - dy);
            Arrange(10, 10);
        }
        if (dragMode_ & DragLeft) {
            SetLeft(GetLeft() + dx);
            SetWidth(GetWidth() - dx);
            Arrange(10, 10);
        }
        if (dragMode_ & DragRight) {
            SetWidth(GetWidth() + dx);
            Arrange(10, 10);
        }
        if (dragMode_ & DragBottom) {
            SetHeight(GetHeight() + dy);
            Arrange(10, 10);
        }
    } else {
        auto in = [&](bool (Form::*zone)(const MouseEventArgs&)) {
            return InZone(event, [&](const MouseEventArgs& e) { return (this->*zone)(e); });
        };
        if (IsMovable() && in(&Form::IsInTitleBar)) {
            if (movableHorizontally_)
                SetLeft(GetLeft() + dx);
            if (movableVertically_)
                SetTop(GetTop() + dy);
            dragMode_ = DragMove;
        } else {
            // The top edge mirrors the left one: position and size change inversely.
            if (resizableTop_ && in(&Form::IsOnTopEdge)) {
                SetTop(GetTop() + dy);
                SetHeight(GetHeight() - dy);
                dragMode_ |= DragTop;
                Arrange(10, 10);
            }
            if (resizableLeft_ && in(&Form::IsOnLeftEdge)) {
                SetLeft(GetLeft() + dx);
                SetWidth(GetWidth() - dx);
                dragMode_ |= DragLeft;
                Arrange(10, 10);
            }
            if (resizableRight_ && in(&Form::IsOnRightEdge)) {
                SetWidth(GetWidth() + dx);
                dragMode_ |= DragRight;
                Arrange(10, 10);
            }
            if (resizableBottom_ && in(&Form::IsOnBottomEdge)) {
                SetHeight(GetHeight() + dy);
                dragMode_ |= DragBottom;
                Arrange(10, 10);
            }
        }
    }
    KeepOnScreen();
    event.handled = true;
}

void Form::KeepOnScreen() {
    // The right limit uses the vertical margin, as forms have always been kept.
    if (movableHorizontally_)
        SetLeft(Clamp(GetLeft(), horizontalMargin_ - GetWidth(), GuiSize.width - verticalMargin_));
    // Half of the 24-unit title band can leave the top, and at the lowest position 12 units of it
    // still show.
    if (movableVertically_)
        SetTop(Clamp(GetTop(), -12, GuiSize.height - 12));
}

void Form::AttachToPendingParent() {
    // The exchange takes and clears the pointer in one atomic step, so when two threads show the
    // form at once only one of them adds it to the parent.
    if (Control* parent = pendingParent_.exchange(nullptr))
        parent->AddChild(this);
}

void Form::Show() {
    // Joining comes first, while the form is still hidden, so that BringToFront acts on a form
    // already among its parent's children.
    AttachToPendingParent();
    Control::Show();
    BringToFront();
}

bool Form::IsInTitleBar(const MouseEventArgs& event) {
    // Only y is tested. For a form at top 100 the band holds for y between 100 and 124, both ends
    // excluded.
    const double y = event.y - GetTop();
    return y > 0 && y < TitleBandHeight;
}

bool Form::IsOnTopEdge(const MouseEventArgs& event) {
    const double y = event.y - GetTop();
    return y > 0 && y < verticalMargin_;
}

bool Form::IsOnLeftEdge(const MouseEventArgs& event) {
    const double x = event.x - GetLeft();
    return x > 0 && x < horizontalMargin_;
}

bool Form::IsOnRightEdge(const MouseEventArgs& event) {
    const double x = event.x - GetLeft();
    // With left 50, width 200 and margin 10 this accepts event x between 240 and 250, both
    // excluded.
    return x > GetWidth() - horizontalMargin_ && x < GetWidth();
}

bool Form::IsOnBottomEdge(const MouseEventArgs& event) {
    const double y = event.y - GetTop();
    return y > GetHeight() - verticalMargin_ && y < GetHeight();
}

void Form::SetText(const std::string& text) {
    Control::SetText(text);
}

void Form::ToggleVisible() {
    lastToggleTime_ = GuiClockSeconds();
    if (IsHidden()) {
        AttachToPendingParent();
        // The qualified call bypasses any Show override in a subclass; the steps around it repeat
        // Form::Show.
        Control::Show();
        BringToFront();
    } else {
        Hide();
    }
    // Whether shown or hidden: a form lost off the screen comes back.
    if (GetTop() < 0 || GetTop() + 10 >= GuiSize.height)
        SetTop(0);
    // The centre decides, so a form hanging partly off the side is left alone. On a GUI 1024 wide,
    // a form 200 wide at left 900 has its centre at 1000 and stays; at 950 the centre is 1050 and
    // left becomes 0.
    const int32_t centre = GetLeft() + GetWidth() / 2;
    if (centre < 0 || centre > GuiSize.width)
        SetLeft(0);
}

void Form::SetContent(Control* control) {
    // An existing layout is emptied and reused. A null control therefore leaves an empty layout
    // and sets no new size from content.
    if (contentLayout_)
        contentLayout_->ReleaseItems(true);
    else
        contentLayout_ = new VerticalLayout();
    if (control) {
        contentLayout_->AddControl(control);
        control->SetParent(this);
        contentLayout_->AttachItems();
        // The 20 covers two margins of 10 but not the title band, which Arrange adds: a control
        // 100 high asks for 120 here, and for 144 in Arrange if the layout's fixed height is also
        // 100.
        SetWidth(control->GetWidth() + 20);
        SetHeight(control->GetHeight() + 20);
    }
    OnUpdate();
    Arrange(10, 10);
    // The second pass reads the layout's fixed size again after the first has placed it at the new
    // form size, so needs that changed with the bounds are met as well.
    Arrange(10, 10);
    OnUpdate();
}

void Form::SetResizable(bool left, bool right, bool top, bool bottom) {
    resizableLeft_ = left;
    resizableRight_ = right;
    resizableTop_ = top;
    resizableBottom_ = bottom;
}

void Form::SetMovable(bool horizontally, bool vertically) {
    // With both false, no new title-band drag starts, KeepOnScreen leaves the position alone, and
    // the top edge becomes reachable for resizing if allowed.
    movableHorizontally_ = horizontally;
    movableVertically_ = vertically;
}
