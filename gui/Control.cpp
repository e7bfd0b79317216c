/*
 * Implements the tree that GUI controls form, with positions relative to the parent and index 0 of
 * a child list as the front-most child. FindControlAt searches the tree front to back,
 * DispatchMouse routes an event to the handler for its kind, and NotifyParent sends results
 * upwards through EventOccured. The GetScreen methods convert the stored GUI units to window
 * pixels. The hover, focus and modal capture pointers are shared by the whole GUI, so the
 * destructor has to clear them before a control goes.
 */
#include "gui/Control.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/StringHelpers.h"
#include "gui/ControlLifetime.h"
#include "gui/DisplayState.h"
#include "gui/GuiClock.h"
#include "platform/Cursors.h"

namespace {

// Window pixels per GUI unit, in single precision; a zero size counts as 1.
float HorizontalScale() {
    // A window 1920 wide over a GUI 960 wide gives 2. The substitute 1 keeps the division valid
    // while a size is still zero.
    const int32_t window = ViewportSize.width == 0 ? 1 : ViewportSize.width;
    const int32_t gui = GuiSize.width == 0 ? 1 : GuiSize.width;
    return static_cast<float>(window) / static_cast<float>(gui);
}

float VerticalScale() {
    const int32_t window = ViewportSize.height == 0 ? 1 : ViewportSize.height;
    const int32_t gui = GuiSize.height == 0 ? 1 : GuiSize.height;
    return static_cast<float>(window) / static_cast<float>(gui);
}

// Towards zero, saturated: a control "as large as can be" (INT32_MAX) scales to a float just
// past the int32 range, where a plain cast is undefined.
int32_t Truncate(float value) {
    // NaN passes through clamp unchanged, and casting it to an integer is undefined.
    if (std::isnan(value))
        return 0;
    return static_cast<int32_t>(std::clamp(static_cast<double>(value),
                                           static_cast<double>(std::numeric_limits<int32_t>::min()),
                                           static_cast<double>(std::numeric_limits<int32_t>::max())));
}

} // namespace

// Only records the parent. The control joins the parent's list, and so gets drawn and clicked
// through it, when AddChild is called.
Control::Control(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height)
    : parent_(parent), name_(name), borderColor_(DefaultBorderColor), top_(top), left_(left), width_(width),
      height_(height), highlightColor_(DefaultHighlightColor) {}

Control::Control(Control* parent) : Control(parent, std::string(), 0, 0, 0, 0) {}

// The hover and focus locks are each released before the tree lock is taken, so this destructor
// does not hold two of these three at once.
Control::~Control() {
    {
        ScopedLock lock(HoverLock);
        if (HoverControl.load() == this)
            HoverControl.store(nullptr);
    }
    {
        ScopedLock lock(FocusLock);
        if (FocusedControl.load() == this)
            FocusedControl.store(nullptr);
    }
    ScopedLock lock(GuiTreeLock);
    if (ModalCaptureControl.load() == this)
        ModalCaptureControl.store(nullptr);
    // RemoveChild takes GuiTreeLock again while it is held here, so that lock has to be
    // re-entrant.
    if (parent_)
        parent_->RemoveChild(this);
    parent_ = nullptr;
    // Children still listed would otherwise keep a pointer to this freed control and call
    // RemoveChild on it when they are deleted later.
    for (Control* child : children_) {
        // The parent is compared first because a child may have been given to another parent while
        // still listed here.
        if (child && child->parent_ == this)
            child->parent_ = nullptr;
    }
    children_.clear();
}

// Empties the lists of the whole subtree without deleting a control. The children keep their
// parent pointers, so a caller about to delete this control must reset those itself, as
// DeleteChildren does.
void Control::ClearChildren() {
    if (HoverControl.load() == this)
        SetHoverControl(nullptr);
    ScopedLock lock(GuiTreeLock);
    for (size_t i = 0; i < children_.size(); ++i) {
        if (Control* child = children_[i])
            child->ClearChildren();
    }
    children_.clear();
}

void Control::DeleteChildren() {
    if (HoverControl.load() == this)
        SetHoverControl(nullptr);
    std::vector<Control*> doomed;
    {
        ScopedLock lock(GuiTreeLock);
        // The list is swapped out under the lock, so other threads find it empty at once, and the
        // controls are destroyed after this lock is released.
        doomed.swap(children_);
        for (Control* child : doomed) {
            if (!child)
                continue;
            // Its own list is emptied too; its children, which their owner may delete later,
            // must not keep a pointer to it.
            for (Control* grandchild : child->children_) {
                if (!grandchild)
                    continue;
                grandchild->ClearChildren();
                if (grandchild->parent_ == child)
                    grandchild->parent_ = nullptr;
            }
            child->children_.clear();
            // Detached first, so its destructor does not look for itself in this list (and a
            // deletion deferred to the main thread never reaches back to this control).
            if (child->parent_ == this)
                child->parent_ = nullptr;
        }
    }
    // A child listed twice is still deleted once.
    for (size_t i = 0; i < doomed.size(); ++i) {
        // Looks for the same pointer earlier in the list: in A, B, A the third entry finds index 0
        // and is skipped. Pointers are compared but not followed, since the earlier one may
        // already be deleted.
        Control* child = doomed[i];
        if (child && std::find(doomed.begin(), doomed.begin() + static_cast<ptrdiff_t>(i), child) ==
                         doomed.begin() + static_cast<ptrdiff_t>(i))
            DestroyControl(child);
    }
}

// Climbs to the root, so a click deep inside a form also raises the form among its siblings.
void Control::BringToFront() {
    if (!parent_)
        return;
    parent_->MoveChildToFront(this);
    parent_->BringToFront();
}

void Control::SendToBack() {
    if (!parent_)
        return;
    parent_->MoveChildToBack(this);
    parent_->SendToBack();
}

void Control::MoveChildToFront(Control* child) {
    ScopedLock lock(GuiTreeLock);
    // A child never passes a top-most sibling in front of it, but still comes ahead of the
    // others: a form raised while a message is shown is the first one seen once it is answered.
    size_t place = 0;
    // place ends up just behind the last top-most sibling seen before the child. With M top-most
    // in M, A, B, raising B gives place 1 and the order M, B, A. A child that is not listed
    // changes nothing.
    for (size_t k = 0; k < children_.size(); ++k) {
        Control* entry = children_[k];
        if (entry == child) {
            std::rotate(children_.begin() + static_cast<ptrdiff_t>(place),
                        children_.begin() + static_cast<ptrdiff_t>(k),
                        children_.begin() + static_cast<ptrdiff_t>(k) + 1);
            return;
        }
        if (entry && entry->IsTopMost())
            place = k + 1;
    }
}

void Control::MoveChildToBack(Control* child) {
    ScopedLock lock(GuiTreeLock);
    // Also guards the end() - 1 below, which is invalid for an empty list.
    if (children_.size() < 2)
        return;
    const auto last = children_.end() - 1;
    // The last entry is left out of the search, so reaching it means the child is already at the
    // back or not listed. Otherwise A, B, C with A sent back becomes B, C, A.
    const auto found = std::find(children_.begin(), last, child);
    if (found != last)
        std::rotate(found, found + 1, children_.end());
}

// The event is in the parent's coordinates; taking off this control's position gives those its
// children use. Children are asked before the control's own bounds, so one that sticks out is
// still found at this level. The first hit wins, which makes list order the stacking order.
Control* Control::FindControlAt(const MouseEventArgs& event) {
    MouseEventArgs local = event;
    local.x -= left_;
    local.y -= top_;
    for (size_t i = 0; i < children_.size(); ++i) {
        Control* child = children_[i];
        if (child && !child->IsHidden() && child->Contains(local))
            return child->FindControlAt(local);
    }
    if (!IsHidden() && Contains(event))
        return this;
    return nullptr;
}

void Control::Update() {
    // Hiding a control also stops updates for everything below it.
    if (IsHidden())
        return;
    OnUpdate();
    // By index: an update may add children to this list.
    for (size_t i = 0; i < children_.size(); ++i) {
        if (Control* child = children_[i])
            child->Update();
    }
}

bool Control::Contains(const MouseEventArgs& event) {
    // Comes before the other tests, so such a control takes the point even when hidden or when the
    // event is already handled.
    if (alwaysHit_)
        return true;
    if (IsHidden() || event.handled)
        return false;
    // Both edges count: left 10 and width 20 take 10 to 30, so touching controls share an edge and
    // the front one gets it. The sum is made in double because a position plus an INT32_MAX size
    // would overflow an integer.
    return event.y >= static_cast<double>(top_) && event.y <= static_cast<double>(top_) + height_ &&
           event.x >= static_cast<double>(left_) && event.x <= static_cast<double>(left_) + width_;
}

bool Control::IsTopMost() {
    return false;
}

// For containers that take only the points over their children, such as CheckBoxGroup.
bool Control::ChildContains(const MouseEventArgs& event) {
    MouseEventArgs local = event;
    local.x -= left_;
    local.y -= top_;
    for (size_t i = 0; i < children_.size(); ++i) {
        if (children_[i] && children_[i]->Contains(local))
            return true;
    }
    return false;
}

// Looks at ancestors only, so a control does not count as its own descendant.
bool Control::IsDescendantOf(Control* control) {
    if (!parent_)
        return false;
    if (parent_ == control)
        return true;
    return parent_->IsDescendantOf(control);
}

void Control::PreviewMouse(MouseEventArgs&) {}

void Control::DispatchMouse(MouseEventArgs& event) {
    // The hovered control counts as hit wherever the pointer is, so it still gets events after the
    // pointer has left its bounds.
    const bool hit = HoverControl.load() == this || Contains(event);
    if (!IsDisabled() && !IsHidden() && hit) {
        switch (event.kind) {
        case MouseMoveOrPress:
            OnMouseMove(event);
            break;
        case MouseLeftClick:
        case MouseRightClick:
        case MouseMiddleClick:
            // The release that ends a drag arrives as a click kind with dragEnd set. It raises the
            // control like a click but goes to the drag handler, which may choose to treat it as
            // one.
            BringToFront();
            if (event.kind == MouseLeftClick)
                event.dragEnd ? OnLeftDrag(event) : OnLeftClick(event);
            else if (event.kind == MouseRightClick)
                event.dragEnd ? OnRightDrag(event) : OnRightClick(event);
            else
                event.dragEnd ? OnMiddleDrag(event) : OnMiddleClick(event);
            break;
        case MouseLeftDrag:
            OnLeftDrag(event);
            break;
        case MouseRightDrag:
            OnRightDrag(event);
            break;
        case MouseMiddleDrag:
            OnMiddleDrag(event);
            break;
        case MouseWheel:
            OnMouseWheel(event);
            break;
        default:
            break;
        }
        // Set whatever the handler did, so controls asked later do not react to the same event.
        // The base wheel handler relies on this, as it does not set the flag itself.
        event.handled = true;
        return;
    }
    // A disabled control still opens its context menu.
    if (IsDisabled() && contextMenu_ && hit) {
        if (event.kind == MouseRightClick)
            OnRightClick(event);
        else if (event.kind == MouseRightDrag)
            OnRightDrag(event);
    }
}

void Control::EventOccured(Control*) {}

void Control::Arrange(int32_t, int32_t) {}

void Control::ArrangeDefault() {
    Arrange(10, 10);
}

void Control::OnUpdate() {}

void Control::DrawContent() {}

void Control::OnMouseMove(MouseEventArgs& event) {
    if (!IsDisabled() && !event.handled && (HoverControl.load() == this || Contains(event))) {
        SetMouseCursor(0);
        event.handled = true;
    }
}

void Control::OnLeftClick(MouseEventArgs& event) {
    event.handled = true;
    // A click on a control that keeps this default takes the focus away from whichever control had
    // it.
    SetFocus(nullptr);
}

void Control::OnRightClick(MouseEventArgs& event) {
    event.handled = true;
}

void Control::OnMiddleClick(MouseEventArgs& event) {
    event.handled = true;
}

void Control::OnLeftDrag(MouseEventArgs& event) {
    event.handled = true;
}

void Control::OnRightDrag(MouseEventArgs& event) {
    event.handled = true;
}

void Control::OnMiddleDrag(MouseEventArgs& event) {
    event.handled = true;
}

// Climbs until an override takes the event. The coordinates are passed on unchanged, so they still
// refer to the control where the climb began.
void Control::OnMouseWheel(MouseEventArgs& event) {
    if (!event.handled && parent_)
        parent_->OnMouseWheel(event);
}

bool Control::OnKey(int32_t) {
    return true;
}

// The base has no state of its own and just reports whether there was a node.
bool Control::SerializeState(bool, int32_t, TiXmlNode* node) {
    return node != nullptr;
}

int32_t Control::GetRight() {
    return left_ + width_;
}

int32_t Control::GetBottom() {
    return top_ + height_;
}

// Goes straight to the handler, so DispatchMouse's disabled and hidden tests and the raising are
// skipped. The point is the centre in the parent's coordinates: left 10 and width 75 give x 47.
void Control::PerformClick() {
    MouseEventArgs event;
    event.x = left_ + width_ / 2;
    event.y = top_ + height_ / 2;
    OnLeftClick(event);
}

// Names run from the root down, each followed by a dot: a control in b, itself in the root a, gets
// "a.b.". A root gets an empty path.
std::string Control::GetParentPath() {
    if (!parent_)
        return std::string();
    return parent_->GetParentPath() + parent_->name_ + ".";
}

// Changes the pointer alone; AddChild and RemoveChild keep the parent's list in step with it.
void Control::SetParent(Control* parent) {
    parent_ = parent;
}

Control* Control::GetParent() {
    return parent_;
}

void Control::Hide() {
    // Relaxed order is enough, because no other data is published along with the flag.
    hidden_.store(true, std::memory_order_relaxed);
    RequestRedrawFromWorker();
}

void Control::Show() {
    hidden_.store(false, std::memory_order_relaxed);
    RequestRedrawFromWorker();
}

void Control::Disable() {
    disabled_.store(true, std::memory_order_relaxed);
    RequestRedrawFromWorker();
}

void Control::Enable() {
    disabled_.store(false, std::memory_order_relaxed);
    RequestRedrawFromWorker();
}

void Control::SetTop(int32_t top) {
    top_ = top;
    RequestRedrawFromWorker();
}

void Control::SetLeft(int32_t left) {
    left_ = left;
    RequestRedrawFromWorker();
}

void Control::SetWidth(int32_t width) {
    // A negative size is stored as 0; the constructor, in contrast, takes sizes as given.
    width_ = std::max(width, 0);
    RequestRedrawFromWorker();
}

void Control::SetHeight(int32_t height) {
    height_ = std::max(height, 0);
    RequestRedrawFromWorker();
}

// Adds up positions to the root in GUI units and scales the sum once, so rounding does not build
// up per level. Left 10 in a parent at 50 that is scrolled by 5 gives 55, or 110 pixels at scale
// 2.
int32_t Control::GetScreenLeft() {
    int32_t absolute = 0;
    for (Control* c = this; c; c = c->GetParent()) {
        absolute += c->GetLeft();
        // Rows of a scrolled view are drawn shifted back by its offset.
        if (Control* parent = c->GetParent())
            absolute -= static_cast<int32_t>(parent->ChildScrollOffset(c).x);
    }
    int32_t left = Truncate(HorizontalScale() * static_cast<float>(absolute));
    // The right eye of side-by-side stereo draws into the window's right half.
    if (StereoMode == 1 && EyeIndex.load(std::memory_order_relaxed) == 1)
        left += ViewportSize.width;
    return left;
}

int32_t Control::GetScreenTop() {
    int32_t absolute = 0;
    for (Control* c = this; c; c = c->GetParent()) {
        absolute += c->GetTop();
        if (Control* parent = c->GetParent())
            absolute -= static_cast<int32_t>(parent->ChildScrollOffset(c).y);
    }
    // Counted from the bottom of the window, as OpenGL does, so the top is the larger number: 55
    // units down at scale 2 in a window 1080 high gives 970.
    return ViewportSize.height - Truncate(VerticalScale() * static_cast<float>(absolute));
}

int32_t Control::GetScreenBottom() {
    return GetScreenTop() - GetScreenHeight();
}

int32_t Control::GetScreenRight() {
    return GetScreenLeft() + GetScreenWidth();
}

int32_t Control::GetScreenWidth() {
    return Truncate(HorizontalScale() * static_cast<float>(width_));
}

int32_t Control::GetScreenHeight() {
    return Truncate(VerticalScale() * static_cast<float>(height_));
}

int32_t Control::GetTop() {
    return top_;
}

int32_t Control::GetLeft() {
    return left_;
}

int32_t Control::GetWidth() {
    return width_;
}

int32_t Control::MeasureWidth(int32_t minimum) {
    // The explicit load gives std::max two values of the same type, which it needs to deduce its
    // argument.
    return std::max(width_.load(), minimum);
}

int32_t Control::GetFixedWidth() {
    return 0;
}

int32_t Control::GetHeight() {
    return height_;
}

int32_t Control::MeasureHeight(int32_t minimum) {
    return std::max(height_.load(), minimum);
}

int32_t Control::GetFixedHeight() {
    return 0;
}

// The order is top before left, as in the constructors. Going through the setters brings their
// limit on negative sizes.
void Control::SetBounds(int32_t top, int32_t left, int32_t width, int32_t height) {
    SetTop(top);
    SetLeft(left);
    SetWidth(width);
    SetHeight(height);
}

std::string Control::GetFullName() {
    return GetParentPath() + name_;
}

std::string Control::GetBoundsText() {
    // Atomics cannot go through a variable argument list, hence the loads. Top comes before left
    // in the text.
    return FormatString("(%dx%d, %dx%d)", top_.load(), left_.load(), width_.load(), height_.load());
}

// Turns a point in root coordinates into those this control's own position is measured in, undoing
// the sum in GetScreenLeft. For a parent at left 50 scrolled by 5, x 55 becomes 10. The shifts are
// plain sums, so climbing from the leaf gives the same result as descending from the root.
MouseEventArgs Control::ToLocal(const MouseEventArgs& event) {
    if (!parent_)
        return event;
    MouseEventArgs local = event;
    const ScrollShift scroll = parent_->ChildScrollOffset(this);
    local.x += scroll.x - parent_->GetLeft();
    local.y += scroll.y - parent_->GetTop();
    return parent_->ToLocal(local);
}

// No scrolling by default; a scrolled view has to override this so that ToLocal and the GetScreen
// methods agree with what it draws.
ScrollShift Control::ChildScrollOffset(Control*) {
    return ScrollShift{};
}

void Control::NotifyParent() {
    if (parent_)
        parent_->EventOccured(this);
}

void Control::Focus() {
    SetFocus(this);
}

void Control::Unfocus() {
    SetFocus(nullptr);
}

void Control::SetText(const std::string& text) {
    ScopedLock lock(Screen);
    text_ = text;
}

// A new child goes to the end of the list, behind its siblings, and one already listed keeps its
// place. The previous parent's list is not touched, so a control that moves must be removed there
// first.
Control* Control::AddChild(Control* child) {
    if (!child)
        return child;
    ScopedLock lock(GuiTreeLock);
    child->SetParent(this);
    if (std::find(children_.begin(), children_.end(), child) == children_.end())
        children_.push_back(child);
    return child;
}

void Control::RemoveChild(Control* child) {
    if (!child)
        return;
    ScopedLock lock(GuiTreeLock);
    // The parent is reset even if the child was not listed here. The child is not deleted.
    child->SetParent(nullptr);
    const auto found = std::find(children_.begin(), children_.end(), child);
    if (found != children_.end())
        children_.erase(found);
}

std::string Control::GetText() {
    // Returns a copy made under the lock that SetText takes, so the caller never sees a
    // half-written string.
    ScopedLock lock(Screen);
    return text_;
}

// A copy, so the caller can go through it without the lock while the list changes. It does not
// keep the controls alive.
std::vector<Control*> Control::GetChildren() {
    ScopedLock lock(GuiTreeLock);
    return children_;
}

void Control::SetHoverControl(Control* control) {
    // Staying on the same control keeps the time at which the hover began.
    if (HoverControl.load() == control)
        return;
    ScopedLock lock(HoverLock);
    // The time is stored before the control, so a reader that sees the new control does not pair
    // it with the old time.
    HoverTime.store(GuiClockSeconds());
    HoverControl.store(control);
}

void Control::SetFocus(Control* control) {
    ScopedLock lock(FocusLock);
    if (FocusedControl.load() != control)
        FocusedControl.store(control);
}
