/*
 * Walks one list of item pointers to hide, enable, measure, attach or release a group of controls
 * as if it were a single control. Hiding, enabling and fixed sizes reach nested layouts through
 * virtual calls, while attaching and releasing go by the kind recorded with each item. No
 * positions are computed here: Relayout hands the current bounds back to SetBounds, and Place and
 * StoreBounds are steps for an arrangement to use.
 */
#include "gui/AutoLayout.h"

#include <algorithm>

#include "gui/ControlLifetime.h"
#include "gui/Spacer.h"

namespace {

// Fixed sizes this large mean "none".
constexpr int32_t NoFixedSize = 5000000;

// The smallest fixed size of the items that have one, or 0.
template <typename Items>
int32_t SmallestFixedSize(const Items& items, int32_t (Control::*fixedSize)()) {
    // 0 stands for "none found yet", so the first usable size is taken as it is: sizes of 0, 120,
    // 5000000 and 80 give 120, then 80.
    int32_t smallest = 0;
    for (const auto& entry : items) {
        if (!entry.item)
            continue;
        // A call through a member pointer still dispatches virtually, so a nested layout answers
        // with the smallest fixed size of its own items.
        const int32_t fixed = (entry.item->*fixedSize)();
        if (fixed > 0 && fixed < NoFixedSize && (smallest == 0 || fixed < smallest))
            smallest = fixed;
    }
    return smallest;
}

} // namespace

AutoLayout::AutoLayout() : Control(nullptr, std::string(), 0, 0, 0, 0) {}

void AutoLayout::DrawContent() {
    DrawBorder(DefaultBorderColor.Rgb());
}

void AutoLayout::Hide() {
    for (const Item& entry : items_) {
        if (entry.item)
            entry.item->Hide();
    }
}

void AutoLayout::Show() {
    for (const Item& entry : items_) {
        if (entry.item)
            entry.item->Show();
    }
}

void AutoLayout::Disable() {
    for (const Item& entry : items_) {
        if (entry.item)
            entry.item->Disable();
    }
}

void AutoLayout::Enable() {
    for (const Item& entry : items_) {
        if (entry.item)
            entry.item->Enable();
    }
}

// Asks for GetWidth, not MeasureWidth, so nested layouts are not measured again. An offer of 100
// with items 80 and 130 wide gives 130; an empty list gives the 100 back.
int32_t AutoLayout::MeasureWidth(int32_t minimum) {
    int32_t widest = 0;
    for (const Item& entry : items_) {
        if (entry.item)
            widest = std::max(widest, entry.item->GetWidth());
    }
    return std::max(minimum, widest);
}

int32_t AutoLayout::MeasureHeight(int32_t minimum) {
    int32_t tallest = 0;
    for (const Item& entry : items_) {
        if (entry.item)
            tallest = std::max(tallest, entry.item->GetHeight());
    }
    return std::max(minimum, tallest);
}

int32_t AutoLayout::GetFixedWidth() {
    return SmallestFixedSize(items_, &Control::GetFixedWidth);
}

int32_t AutoLayout::GetFixedHeight() {
    return SmallestFixedSize(items_, &Control::GetFixedHeight);
}

void AutoLayout::Clear() {
    items_.clear();
}

void AutoLayout::AddControl(Control* control) {
    // A null item would be dereferenced by the next arrangement.
    if (control && control != this)
        items_.push_back(Item{control, ControlItem});
}

// The kind stored here is what permits the static_cast in AttachItems and ReleaseItemsOnce. A
// layout added through AddControl counts as a plain control there, and its own items are not
// reached.
void AutoLayout::AddLayout(AutoLayout* layout) {
    if (layout && layout != this)
        items_.push_back(Item{layout, LayoutItem});
}

void AutoLayout::AddControls(std::vector<Control*> controls) {
    for (Control* control : controls) {
        if (control)
            items_.push_back(Item{control, ControlItem});
    }
}

void AutoLayout::AttachItems() {
    for (const Item& entry : items_) {
        if (!entry.item)
            continue;
        // A nested layout only passes the call on and is not itself given to a parent. A control
        // whose parent is still null is skipped.
        if (entry.kind == LayoutItem) {
            static_cast<AutoLayout*>(entry.item)->AttachItems();
        } else if (Control* parent = entry.item->GetParent()) {
            parent->AddChild(entry.item);
        }
    }
}

// An item counts once per listing: a spacer 10 wide that is listed twice adds 20.
int32_t AutoLayout::SumWidths() {
    int32_t sum = 0;
    for (const Item& entry : items_) {
        if (entry.item)
            sum += entry.item->GetWidth();
    }
    return sum;
}

int32_t AutoLayout::SumHeights() {
    int32_t sum = 0;
    for (const Item& entry : items_) {
        if (entry.item)
            sum += entry.item->GetHeight();
    }
    return sum;
}

void AutoLayout::Relayout() {
    SetBounds(GetTop(), GetLeft(), GetWidth(), GetHeight());
}

// Only stores the flag; nothing moves before the next arrangement.
void AutoLayout::SetAlignToEnd(bool alignToEnd) {
    alignToEnd_ = alignToEnd;
}

void AutoLayout::ReleaseItems(bool deleteControls) {
    // A layout never deletes itself, even when a nested layout lists it.
    std::unordered_set<Control*> deleted{this};
    ReleaseItemsOnce(deleteControls, deleted);
}

void AutoLayout::ReleaseItemsOnce(bool deleteControls, std::unordered_set<Control*>& deleted) {
    // With the list taken away first, a layout reached a second time has nothing left to release,
    // even when nothing is deleted and the set therefore cannot stop the repeat.
    std::vector<Item> items;
    items.swap(items_);
    for (const Item& entry : items) {
        // Listed again (here or in another nested layout): already released and deleted.
        if (!entry.item || deleted.count(entry.item) != 0)
            continue;
        // The nested layout has to release its items before it is destroyed itself; afterwards the
        // pointer can no longer be used.
        if (entry.kind == LayoutItem)
            static_cast<AutoLayout*>(entry.item)->ReleaseItemsOnce(deleteControls, deleted);
        if (deleteControls && !IsSharedSpacer(entry.item)) {
            // From here on only the address is compared, as the object is gone. A control listed
            // both here and in an earlier nested layout is deleted there and skipped here.
            deleted.insert(entry.item);
            DestroyControl(entry.item);
        }
    }
}

// The control must not be null. The position is set first, so that ArrangeDefault already works
// from the new one.
void AutoLayout::Place(Control* control, int32_t top, int32_t left) {
    control->SetTop(top);
    control->SetLeft(left);
    control->ArrangeDefault();
}

// Uses the single setters because SetBounds itself starts with this call and would recurse.
void AutoLayout::StoreBounds(int32_t top, int32_t left, int32_t width, int32_t height) {
    SetTop(top);
    SetLeft(left);
    SetWidth(width);
    SetHeight(height);
}
