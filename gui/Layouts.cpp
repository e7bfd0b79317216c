/*
 * Sizes and places the children of rows, columns, equal cells, aligned or stretched content and a
 * square of four. Each SetBounds stores the bounds it works with, then positions its items: one
 * listed as a layout gets its own SetBounds call, any other goes through Place. Rows and columns
 * read an item's size back after placing it, because that call may have changed it, and finally
 * store the size their items take. Offered room thus flows down and resulting sizes flow up, so
 * the order of steps matters.
 */
#include "gui/Layouts.h"

#include <algorithm>

// --- HorizontalLayout ---

int32_t HorizontalLayout::GetWidth() {
    return SumWidths();
}

int32_t HorizontalLayout::GetFixedWidth() {
    int32_t sum = 0;
    for (const Item& entry : items_) {
        if (entry.item)
            sum += entry.item->GetFixedWidth();
    }
    return sum;
}

int32_t HorizontalLayout::GetHeight() {
    return MeasureHeight(0);
}

int32_t HorizontalLayout::GetFixedHeight() {
    int32_t largest = 0;
    for (const Item& entry : items_) {
        if (entry.item)
            largest = std::max(largest, entry.item->GetFixedHeight());
    }
    return largest;
}

void HorizontalLayout::SetBounds(int32_t top, int32_t left, int32_t width, int32_t height) {
    StoreBounds(top, left, width, height);
    // The items aligned vertically inside the row, with the left and room each was given.
    struct Offered {
        Control* item;
        int32_t left;
        int32_t room;
    };
    std::vector<Offered> aligned;
    // StretchLayout derives from AlignLayout but puts its content at the top left whatever the
    // alignment flags, so a second pass would gain it nothing; the failed cast drops items of
    // other types.
    const auto alignsVertically = [](Control* item) {
        const auto* align = dynamic_cast<AlignLayout*>(item);
        return align && !dynamic_cast<StretchLayout*>(item) &&
               (align->GetFlags() & (AlignLayout::Bottom | AlignLayout::CentreVertically)) != 0;
    };
    int32_t room = width;
    if (!alignToEnd_) {
        // Starting at 0 with a width of 100, items 30 and 20 wide land at 0 and 30 and leave 50
        // for the next.
        int32_t x = left;
        for (const Item& entry : items_) {
            if (entry.kind == LayoutItem) {
                entry.item->SetBounds(top, x, room, height);
                if (alignsVertically(entry.item))
                    aligned.push_back(Offered{entry.item, x, room});
            } else {
                Place(entry.item, top, x);
            }
            const int32_t itemWidth = entry.item->GetWidth();
            x += itemWidth;
            room -= itemWidth;
        }
    } else {
        // From the last item back: each asks for its width out of the room left, so an item
        // that takes all it is offered (a spacer) ends up at the left edge.
        for (auto entry = items_.rbegin(); entry != items_.rend(); ++entry) {
            // With 100 units and left at 0, a last item asking 30 lands at 70 and one asking 20
            // before it at 50; a spacer then asks for the remaining 50 and lands at 0.
            const int32_t asked = entry->item->MeasureWidth(room);
            if (entry->kind == LayoutItem) {
                entry->item->SetBounds(top, left + room - asked, room, height);
                if (alignsVertically(entry->item))
                    aligned.push_back(Offered{entry->item, left + room - asked, room});
            } else {
                Place(entry->item, top, left + room - asked);
            }
            room -= entry->item->GetWidth();
        }
    }
    // The row is as tall as its tallest item (its stretched items took the height offered), and
    // what is aligned vertically in the row is aligned in that height, not in the one offered:
    // a row stretched only in width is offered none, a row in a column all the column has left.
    const int32_t rowHeight = MeasureHeight(0);
    // Offered no height, a bottom-aligned item 20 high was first put at top - 20; in a row 40 high
    // this second call moves it to top + 20.
    for (const Offered& offered : aligned)
        offered.item->SetBounds(top, offered.left, offered.room, rowHeight);
    Control::SetWidth(SumWidths());
    Control::SetHeight(MeasureHeight(0));
}

// --- VerticalLayout ---

int32_t VerticalLayout::GetWidth() {
    return MeasureWidth(0);
}

int32_t VerticalLayout::GetFixedWidth() {
    int32_t largest = 0;
    for (const Item& entry : items_) {
        if (entry.item)
            largest = std::max(largest, entry.item->GetFixedWidth());
    }
    return largest;
}

int32_t VerticalLayout::GetHeight() {
    return SumHeights();
}

int32_t VerticalLayout::GetFixedHeight() {
    int32_t sum = 0;
    for (const Item& entry : items_) {
        if (entry.item)
            sum += entry.item->GetFixedHeight();
    }
    return sum;
}

void VerticalLayout::SetBounds(int32_t top, int32_t left, int32_t width, int32_t height) {
    StoreBounds(top, left, width, height);
    int32_t room = height;
    if (!alignToEnd_) {
        int32_t y = top;
        for (const Item& entry : items_) {
            if (entry.kind == LayoutItem)
                entry.item->SetBounds(y, left, width, room);
            else
                Place(entry.item, y, left);
            const int32_t itemHeight = entry.item->GetHeight();
            y += itemHeight;
            room -= itemHeight;
        }
    } else {
        // Fills the column from its end: in 200 units a last item asking 50 starts at top + 150
        // and leaves 150 for those before it.
        for (auto entry = items_.rbegin(); entry != items_.rend(); ++entry) {
            const int32_t asked = entry->item->MeasureHeight(room);
            if (entry->kind == LayoutItem)
                entry->item->SetBounds(top + room - asked, left, width, room);
            else
                Place(entry->item, top + room - asked, left);
            room -= entry->item->GetHeight();
        }
    }
    Control::SetWidth(MeasureWidth(0));
    Control::SetHeight(SumHeights());
}

// --- EqualSizedLayout ---

void EqualSizedLayout::SetBounds(int32_t top, int32_t left, int32_t width, int32_t height) {
    StoreBounds(top, left, width, height);
    if (items_.empty())
        return;
    const auto count = static_cast<int32_t>(items_.size());
    // The stored size is never negative (SetWidth and SetHeight clamp it).
    const int32_t cellWidth = (flags_ & SideBySide) ? GetWidth() / count : GetWidth();
    // Division drops the remainder: three cells stacked in 100 units are 33 high each, and 1 unit
    // stays free at the bottom.
    const int32_t cellHeight = (flags_ & Stacked) ? GetHeight() / count : GetHeight();
    for (const Item& entry : items_) {
        if (entry.kind == LayoutItem) {
            entry.item->SetBounds(top, left, cellWidth, cellHeight);
        } else {
            entry.item->SetWidth(cellWidth);
            entry.item->SetHeight(cellHeight);
            Place(entry.item, top, left);
        }
        // top and left double as the running position; with neither flag set, all the items share
        // one cell.
        if (flags_ & Stacked)
            top += cellHeight;
        if (flags_ & SideBySide)
            left += cellWidth;
    }
}

// --- AlignLayout ---

AlignLayout::AlignLayout(int32_t flags, AutoLayout* layout) : flags_(flags) {
    AlignLayout::AddLayout(layout);
}

// The first entry is the content, since both Add methods clear the list before adding. Null means
// there is none, and the size methods then answer 0.
Control* AlignLayout::Content() const {
    return items_.empty() ? nullptr : items_.front().item;
}

int32_t AlignLayout::GetWidth() {
    Control* content = Content();
    return content ? content->GetWidth() : 0;
}

int32_t AlignLayout::MeasureWidth(int32_t minimum) {
    Control* content = Content();
    return content ? content->MeasureWidth(minimum) : 0;
}

int32_t AlignLayout::GetFixedWidth() {
    Control* content = Content();
    return content ? content->GetFixedWidth() : 0;
}

int32_t AlignLayout::GetHeight() {
    Control* content = Content();
    return content ? content->GetHeight() : 0;
}

int32_t AlignLayout::MeasureHeight(int32_t minimum) {
    Control* content = Content();
    return content ? content->MeasureHeight(minimum) : 0;
}

int32_t AlignLayout::GetFixedHeight() {
    Control* content = Content();
    return content ? content->GetFixedHeight() : 0;
}

void AlignLayout::SetBounds(int32_t top, int32_t left, int32_t width, int32_t height) {
    StoreBounds(top, left, width, height);
    Control* content = Content();
    if (!content)
        return;
    // For top 10, an offered height of 100 and content 30 high, Bottom gives 80 and
    // CentreVertically 10 + 35 = 45. Bottom wins when both flags are set, as Right does across.
    int32_t y = top;
    if (flags_ & Bottom)
        y = top + height - content->GetHeight();
    else if (flags_ & CentreVertically)
        y = top + (height - content->GetHeight()) / 2;
    int32_t x = left;
    if (flags_ & Right)
        x = left + width - content->GetWidth();
    else if (flags_ & CentreHorizontally)
        x = left + (width - content->GetWidth()) / 2;
    if (items_.front().kind == LayoutItem)
        content->SetBounds(y, x, width, height);
    else
        Place(content, y, x);
    // Shrinks from the offered bounds to the content's size, so the stored size matches what
    // GetWidth and GetHeight report.
    Control::SetWidth(content->GetWidth());
    Control::SetHeight(content->GetHeight());
}

void AlignLayout::AddControl(Control* control) {
    // As its own content the layout would call itself without end in GetWidth and the like.
    if (control == this)
        return;
    // New content replaces the old, which is dropped from the list but not destroyed here.
    items_.clear();
    AutoLayout::AddControl(control);
}

void AlignLayout::AddLayout(AutoLayout* layout) {
    if (layout == this)
        return;
    items_.clear();
    AutoLayout::AddLayout(layout);
}

// --- StretchLayout ---

StretchLayout::StretchLayout(int32_t flags, AutoLayout* layout) : AlignLayout(flags, layout) {}

StretchLayout::StretchLayout(int32_t flags, Control* control) : AlignLayout(flags, nullptr) {
    StretchLayout::AddControl(control);
}

int32_t StretchLayout::MeasureWidth(int32_t minimum) {
    // Claims all that is offered: in a row filled from its end, MeasureWidth(70) answers 70 and
    // leaves no space to its left. Without content it falls to the base, which answers 0.
    return (flags_ & Horizontally) && Content() ? minimum : AlignLayout::MeasureWidth(minimum);
}

int32_t StretchLayout::MeasureHeight(int32_t minimum) {
    return (flags_ & Vertically) && Content() ? minimum : AlignLayout::MeasureHeight(minimum);
}

void StretchLayout::SetBounds(int32_t top, int32_t left, int32_t width, int32_t height) {
    StoreBounds(top, left, width, height);
    Control* content = Content();
    if (!content)
        return;
    // An axis that is not stretched is offered as 0 to a nested layout, whereas a plain control
    // keeps its own size on that axis.
    const int32_t stretchedWidth = (flags_ & Horizontally) ? width : 0;
    const int32_t stretchedHeight = (flags_ & Vertically) ? height : 0;
    if (items_.front().kind == LayoutItem) {
        content->SetBounds(top, left, stretchedWidth, stretchedHeight);
    } else {
        if (flags_ & Horizontally)
            content->SetWidth(stretchedWidth);
        if (flags_ & Vertically)
            content->SetHeight(stretchedHeight);
        Place(content, top, left);
    }
    if (flags_ & Horizontally)
        Control::SetWidth(SumWidths());
    if (flags_ & Vertically)
        Control::SetHeight(SumHeights());
}

// --- QuadLayout ---

QuadLayout::QuadLayout(Control* topRight, Control* bottomLeft, Control* bottomRight)
    : topRight_(topRight), bottomLeft_(bottomLeft), bottomRight_(bottomRight) {
    // Listed as they are, the empty top-left quadrant included.
    for (Control* quadrant : {topLeft_, topRight_, bottomLeft_, bottomRight_})
        items_.push_back(Item{quadrant, ControlItem});
}

// The wider of the two rows decides, each row adding up its two quadrants.
int32_t QuadLayout::GetWidth() {
    return std::max(WidthOf(topLeft_) + WidthOf(topRight_), WidthOf(bottomLeft_) + WidthOf(bottomRight_));
}

// Takes whatever width it is offered; SetBounds later cuts the area to a square.
int32_t QuadLayout::MeasureWidth(int32_t minimum) {
    return minimum;
}

int32_t QuadLayout::GetFixedWidth() {
    return 120;
}

int32_t QuadLayout::GetHeight() {
    return std::max(HeightOf(topLeft_) + HeightOf(bottomLeft_), HeightOf(topRight_) + HeightOf(bottomRight_));
}

int32_t QuadLayout::MeasureHeight(int32_t minimum) {
    return minimum;
}

int32_t QuadLayout::GetFixedHeight() {
    return 120;
}

void QuadLayout::SetBounds(int32_t top, int32_t left, int32_t width, int32_t height) {
    // The shorter side makes the square: 300 x 200 becomes 200 x 200, leaving 100 units unused at
    // the right.
    const int32_t side = std::min(width, height);
    StoreBounds(top, left, side, side);
    // An odd side loses a unit: 201 gives quadrants of 100 and a free strip of 1 at the right and
    // bottom.
    const int32_t half = side / 2;
    const struct {
        Control* quadrant;
        int32_t top;
        int32_t left;
    } cells[] = {{topLeft_, top, left},
                 {topRight_, top, left + half},
                 {bottomLeft_, top + half, left},
                 {bottomRight_, top + half, left + half}};
    for (const auto& cell : cells) {
        // An empty quadrant keeps its cell free; the others do not move into it.
        if (!cell.quadrant)
            continue;
        cell.quadrant->SetWidth(half);
        cell.quadrant->SetHeight(half);
        Place(cell.quadrant, cell.top, cell.left);
    }
}
