// SubView: layouts, bars, rows and their locking.
#include "gui/SubView.h"

#include <algorithm>
#include <cmath>

#include "gui/ControlLifetime.h"
#include "gui/ControlLook.h"
#include "gui/Font.h"
#include "gui/Layouts.h"
#include "gui/Slider.h"
#include "gui/Spacer.h"

namespace {

constexpr int32_t StretchBoth = StretchLayout::Vertically | StretchLayout::Horizontally;

int32_t LineHeight() {
    // The shared_ptr copy keeps the font alive between the test and the read. Without a font the
    // bars are built with thickness 0.
    const std::shared_ptr<Font> font = TextFont;
    return font ? font->lineHeight : 0;
}

} // namespace

template <class T, class... Args> T* SubView::Own(Args&&... args) {
    // Each layout is recorded here for the destructor to delete. Several outer layouts list
    // content_ at once, so nesting cannot decide who deletes it.
    T* layout = new T(std::forward<Args>(args)...);
    ownedLayouts_.push_back(layout);
    return layout;
}

SubView::SubView(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height,
                 bool horizontal, int32_t verticalMargin, int32_t horizontalMargin)
    : Control(parent, name, top, left, width, height), horizontalMargin_(horizontalMargin),
      verticalMargin_(verticalMargin), horizontal_(horizontal) {
    SetClip(true);
    verticalBar_ = new Slider(this, "VerticalScrollbar", 0, 0, LineHeight(), GetHeight(), false);
    horizontalBar_ = new Slider(this, "HorizontalScrollbar", 0, 0, GetWidth(), LineHeight(), true);
    // With a range of 0 to 1 the stored value is the scroll fraction itself, which
    // HorizontalOffset and VerticalOffset turn into units.
    verticalBar_->BindValue(&verticalValue_, 0.0f, 0.0f, 1.0f);
    horizontalBar_->BindValue(&horizontalValue_, 0.0f, 0.0f, 1.0f);
    verticalBar_->SetPosition(0.0f);
    horizontalBar_->SetPosition(0.0f);
    BuildLayouts();
    Arrange(horizontalMargin_, verticalMargin_);
}

// The four outer layouts all wrap the same content_ and differ in the bars around it; Arrange
// shows one of them. The bars must exist before this runs.
void SubView::BuildLayouts() {
    if (horizontal_)
        content_ = Own<HorizontalLayout>();
    else
        content_ = Own<VerticalLayout>();

    plainOuter_ = Own<HorizontalLayout>();
    plainOuter_->AddLayout(Own<StretchLayout>(StretchBoth, content_));

    verticalBarOuter_ = Own<HorizontalLayout>();
    verticalBarOuter_->SetAlignToEnd(true);
    verticalBarOuter_->AddLayout(Own<StretchLayout>(StretchBoth, content_));
    verticalBarOuter_->AddControl(DefaultSpacer());
    verticalBarOuter_->AddLayout(Own<StretchLayout>(StretchLayout::Vertically, static_cast<Control*>(verticalBar_)));

    horizontalBarOuter_ = Own<VerticalLayout>();
    horizontalBarOuter_->SetAlignToEnd(true);
    horizontalBarOuter_->AddLayout(Own<StretchLayout>(StretchBoth, content_));
    horizontalBarOuter_->AddControl(DefaultSpacer());
    horizontalBarOuter_->AddLayout(
        Own<StretchLayout>(StretchLayout::Horizontally, static_cast<Control*>(horizontalBar_)));

    auto* contentAndBar = Own<HorizontalLayout>();
    contentAndBar->SetAlignToEnd(true);
    contentAndBar->AddLayout(Own<StretchLayout>(StretchBoth, content_));
    contentAndBar->AddLayout(Own<StretchLayout>(StretchLayout::Vertically, static_cast<Control*>(verticalBar_)));
    auto* upper = Own<VerticalLayout>();
    upper->AddLayout(Own<StretchLayout>(StretchBoth, contentAndBar));
    bothBarsOuter_ = Own<VerticalLayout>();
    bothBarsOuter_->SetAlignToEnd(true);
    bothBarsOuter_->AddLayout(upper);
    bothBarsOuter_->AddLayout(Own<StretchLayout>(StretchLayout::Horizontally, static_cast<Control*>(horizontalBar_)));
    currentOuter_ = plainOuter_;
}

SubView::~SubView() {
    // The rows are collected from content_, so they go before the layouts; the bars go last
    // because the layouts list them.
    DeleteChildren();
    {
        ScopedLock lock(GuiTreeLock);
        // Nested layouts list each other; none deletes its items here.
        for (AutoLayout* layout : ownedLayouts_)
            layout->Clear();
    }
    // Outside the tree lock: a control's destructor takes the focus lock, which comes first.
    for (AutoLayout* layout : ownedLayouts_)
        delete layout;
    ownedLayouts_.clear();
    delete verticalBar_;
    delete horizontalBar_;
    verticalBar_ = horizontalBar_ = nullptr;
}

void SubView::ClearChildren() {
    // Before the tree lock: the hover lock is never taken under it by a worker.
    if (HoverControl.load() == this)
        SetHoverControl(nullptr);
    ScopedLock lock(GuiTreeLock);
    // The rows live on, and their parent pointers are not changed here; DeleteChildren is the call
    // that destroys them.
    content_->ReleaseItems(false);
    children_.clear();
}

void SubView::DeleteChildren() {
    if (HoverControl.load() == this)
        SetHoverControl(nullptr);
    std::vector<Control*> doomed;
    {
        ScopedLock lock(GuiTreeLock);
        // The rows leave the list now, detached, so nothing draws them meanwhile and a deletion
        // deferred to the main thread never reaches back to this view (which may be gone).
        for (Control* child : children_) {
            if (child && child->GetParent() == this)
                child->SetParent(nullptr);
        }
        children_.clear();
        // Each distinct row once, however often the layout lists it.
        for (const AutoLayout::Item& entry : content_->GetItems()) {
            Control* row = entry.item;
            // A layout of A, DefaultSpacer, B, A yields A and B; the shared spacers serve other
            // layouts too and must survive.
            if (row && !IsSharedSpacer(row) && std::find(doomed.begin(), doomed.end(), row) == doomed.end())
                doomed.push_back(row);
        }
        // Has to follow the loop above, which reads the list being released; the rows themselves
        // are destroyed below.
        content_->ReleaseItems(false);
    }
    // Deleted after the tree lock: a control's destructor takes the focus lock, which comes
    // first in the GUI's lock order. On a worker each deletion goes to the main thread.
    for (Control* row : doomed)
        DestroyControl(row);
}

Control* SubView::FindControlAt(const MouseEventArgs& event) {
    if (!IsDisabled()) {
        MouseEventArgs local = event;
        local.x -= GetLeft();
        local.y -= GetTop();
        // The bars come first and are tested before the scroll is added, since they do not move
        // with the rows.
        for (Slider* bar : {horizontalBar_, verticalBar_}) {
            if (!bar->IsHidden() && bar->Contains(local))
                return bar->FindControlAt(local);
        }
        if (!GetClip() || Control::Contains(event)) {
            // Adding the scroll turns a point in the view into row coordinates: y 30 with a scroll
            // of 100 looks for a row at 130. The first match in list order wins.
            const ScrollShift scroll = ChildScrollOffset(nullptr);
            local.x += scroll.x;
            local.y += scroll.y;
            for (size_t i = 0; i < children_.size(); ++i) {
                Control* child = children_[i];
                if (child && !child->IsHidden() && child->Contains(local))
                    return child->FindControlAt(local);
            }
        }
    }
    // A disabled view gets here too, so it can still be hit itself while its bars and rows cannot.
    if (!IsHidden() && Contains(event))
        return this;
    return nullptr;
}

bool SubView::Contains(const MouseEventArgs& event) {
    if (Control::Contains(event))
        return true;
    // Clipped rows are drawn only inside the view's own rectangle.
    if (GetClip())
        return false;
    // Without clipping, rows that stick out of the rectangle count as part of the view.
    MouseEventArgs scrolled = event;
    const ScrollShift scroll = ChildScrollOffset(nullptr);
    scrolled.x += scroll.x;
    scrolled.y += scroll.y;
    return ChildContains(scrolled);
}

ScrollShift SubView::ChildScrollOffset(Control* child) {
    if (child && (child == verticalBar_ || child == horizontalBar_))
        return ScrollShift{};
    return ScrollShift{HorizontalOffset(), VerticalOffset()};
}

void SubView::EventOccured(Control* sender) {
    if (Control* parent = GetParent()) {
        // Passed on twice, first for the control that changed and then for the view, so the parent
        // can react to either sender.
        parent->EventOccured(sender);
        parent->EventOccured(this);
    }
}

float SubView::Fraction(const Slider& bar, float value) {
    return SliderPositionOf(value, bar.GetMinimum(), bar.GetMaximum());
}

float SubView::HorizontalOffset() {
    ScopedLock lock(GuiTreeLock);
    if (horizontalBar_->IsHidden())
        return 0.0f;
    float fraction = Fraction(*horizontalBar_, horizontalValue_);
    // Below one hundredth the view snaps to the start. At fraction 0.5, content 500 wide in a view
    // of 300 with a visible vertical bar of 16 scrolls by floor(0.5 x 216) = 108; the bar's width
    // is added because it takes that much room from the rows.
    if (fraction < 0.01f)
        fraction = 0.0f;
    const int32_t barWidth = verticalBar_->IsHidden() ? 0 : verticalBar_->GetWidth();
    return std::floor(fraction * static_cast<float>(barWidth + content_->GetWidth() - GetWidth()));
}

float SubView::VerticalOffset() {
    ScopedLock lock(GuiTreeLock);
    if (verticalBar_->IsHidden())
        return 0.0f;
    const float fraction = Fraction(*verticalBar_, verticalValue_);
    // The horizontal bar's height counts even while it is hidden, as lists have always
    // scrolled.
    return std::floor(fraction * static_cast<float>(horizontalBar_->GetHeight() + content_->GetHeight() - GetHeight()));
}

void SubView::ResetBar(Slider& bar, float& value) {
    // Both must change: the bar's next update would otherwise set its position back from the old
    // value.
    value = 0.0f;
    bar.SetPosition(0.0f);
}

void SubView::Arrange(int32_t, int32_t) {
    // AddControl, MoveItemUp and MoveItemDown already hold this lock when they get here, so it has
    // to let the same thread in again.
    ScopedLock lock(GuiTreeLock);
    AutoLayout* chosen = plainOuter_;
    if (!children_.empty()) {
        // Measured against the full view, without the room a bar will take: content 295 wide in
        // 300 asks for no horizontal bar even when the vertical one appears.
        const bool needHorizontal = content_->GetWidth() > GetWidth();
        const bool needVertical = content_->GetHeight() > GetHeight();
        if (needHorizontal && needVertical)
            chosen = bothBarsOuter_;
        else if (needVertical)
            chosen = verticalBarOuter_;
        else if (needHorizontal)
            chosen = horizontalBarOuter_;
    }
    // All are hidden before one is shown, because they share content_ and the bars; hiding another
    // afterwards could hide what the chosen one needs.
    for (AutoLayout* outer : {plainOuter_, verticalBarOuter_, horizontalBarOuter_, bothBarsOuter_})
        outer->Hide();
    chosen->Show();
    currentOuter_ = chosen;
    // A bar that is no longer needed goes back to 0, so the view starts unscrolled when the bar
    // returns.
    if (verticalBar_->IsHidden())
        ResetBar(*verticalBar_, verticalValue_);
    if (horizontalBar_->IsHidden())
        ResetBar(*horizontalBar_, horizontalValue_);

    if (equalRowSize_ && !children_.empty()) {
        // The size across the list: the height of a horizontal one, the width of a vertical one.
        // Arranging a row may change what it was given, hence two passes; a null last row keeps
        // the first size.
        int32_t size = horizontal_ ? content_->GetHeight() : content_->GetWidth();
        for (int pass = 0; pass < 2; ++pass) {
            for (Control* child : children_) {
                if (!child)
                    continue;
                horizontal_ ? child->SetHeight(size) : child->SetWidth(size);
                child->ArrangeDefault();
            }
            // The second pass gives every row what the last one took.
            Control* last = children_.back();
            if (last)
                size = horizontal_ ? last->GetHeight() : last->GetWidth();
        }
    }

    // The margin comes off both sides without going negative: 100 wide with a margin of 60 gives
    // 0.
    const int32_t width = std::max(GetWidth() - 2 * horizontalMargin_, 0);
    const int32_t height = std::max(GetHeight() - 2 * verticalMargin_, 0);
    currentOuter_->SetBounds(verticalMargin_, horizontalMargin_, width, height);
    content_->SetBounds(verticalMargin_, horizontalMargin_, width, height);
    verticalBar_->SetTop(0);
    horizontalBar_->SetLeft(0);
}

void SubView::ArrangeDefault() {
    Arrange(horizontalMargin_, verticalMargin_);
}

void SubView::Rearrange() {
    ArrangeDefault();
}

void SubView::OnLeftClick(MouseEventArgs&) {
    BringToFront();
    EventOccured(this);
}

void SubView::OnRightClick(MouseEventArgs& event) {
    RaiseAndOpenContextMenu(*this, event);
}

void SubView::UpdateScrolled() {
    if (IsHidden())
        return;
    OnUpdate();
    ScopedLock lock(GuiTreeLock);
    verticalBar_->Update();
    horizontalBar_->Update();
    // Goes by index and reads the size again each time, so a row added or removed during an update
    // does not leave an invalid iterator.
    for (size_t i = 0; i < children_.size(); ++i) {
        if (Control* child = children_[i])
            child->Update();
    }
}

void SubView::MoveItemUp(Control* control) {
    ScopedLock lock(GuiTreeLock);
    if (children_.size() >= 2) {
        const auto found = std::find(children_.begin(), children_.end(), control);
        // The first row, or a control not in the list, stays where it is; the view is arranged
        // again all the same.
        if (found != children_.end() && found != children_.begin())
            std::iter_swap(found, found - 1);
    }
    Rearrange();
}

void SubView::MoveItemDown(Control* control) {
    ScopedLock lock(GuiTreeLock);
    if (children_.size() >= 2) {
        const auto found = std::find(children_.begin(), children_.end(), control);
        // The end test must come first, as stepping past the end iterator is undefined.
        if (found != children_.end() && found + 1 != children_.end())
            std::iter_swap(found, found + 1);
    }
    Rearrange();
}

void SubView::AddControl(Control* control) {
    if (!control)
        return;
    // One lock spans all the steps, so no other thread holding it finds the row in the layout but
    // not among the children. Arranging follows because a new row may call for a scroll bar.
    ScopedLock lock(GuiTreeLock);
    content_->AddControl(control);
    AddChild(control);
    ArrangeDefault();
}

void SubView::SetNameOrder() {
    ScopedLock lock(ownLock_);
    // A plain string comparison: "Zeta" sorts before "alpha", and neither row may be null. This
    // only stores the rule; no row moves here.
    rowOrder_ = [](Control* a, Control* b) { return a->GetName() < b->GetName(); };
}

SubView::RowOrder SubView::GetRowOrder() {
    // Returned by value, so the caller can use the rule without holding ownLock_.
    ScopedLock lock(ownLock_);
    return rowOrder_;
}
