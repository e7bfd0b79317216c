// HierarchyItemControl with its arrow and vertical bars: building a row, its tree lines, text
// colour and the mouse.
#include <GL/glew.h>

#include "atlas/AtlasHooks.h"
#include "atlas/Element.h"
#include "atlas/HierarchyItem.h"
#include "atlas_ui/HierarchyControl.h"
#include "foundation/Log.h"
#include "gui/AttribStack.h"
#include "gui/AutoLayout.h"
#include "gui/CheckBox.h"
#include "gui/ClassPicture.h"
#include "gui/ColorForm.h"
#include "gui/Font.h"
#include "platform/Cursors.h"
#include "platform/KeyState.h"

namespace {

constexpr uint8_t ShiftKey = 16;
constexpr uint8_t ControlKey = 17;
constexpr uint8_t AltKey = 18;

// Copies the shared pointer first, so the font stays alive while it is read. Without a font the
// height is 0, and arrows and bars built then have no size.
int32_t LineHeight() {
    const std::shared_ptr<Font> font = TextFont;
    return font ? font->lineHeight : 0;
}

// Compares addresses, not ids, with the last entry of the parent's child list. An item without a
// parent is never a last child.
bool IsLastChild(const HierarchyItem& item) {
    return item.parent != nullptr && !item.parent->children.empty() && item.parent->children.back().get() == &item;
}

// The tree lines' green.
void SetLineColor() {
    // Line width and colour stay set after this call, so callers wrap it in PushAttrib and
    // PopAttrib with the line and current bits.
    glLineWidth(2.0f);
    glColor4ub(4, 231, 56, GuiTheme.guiAlpha);
}

void DrawLine(const std::array<int32_t, 4>& line) {
    glBegin(GL_LINES);
    glVertex2i(line[0], line[1]);
    glVertex2i(line[2], line[3]);
    glEnd();
}

} // namespace

// Width 200 is a placeholder: the parts are made and added first, then the row is measured and
// arranged. The order in parts_ matters, since EventOccured knows the check boxes as entries 0 and
// 1.
HierarchyItemControl::HierarchyItemControl(Control* parent, const std::string& name, HierarchyItem* item,
                                           int32_t rootDepth)
    : SubView(parent, name, 0, 0, 200, LineHeight(), true, 0, 0), item_(item) {
    SetClip(false);
    SetDrawBorder(false);
    SetText(RowText(*item));
    Element* element = item->element;
    // The boxes hold the addresses of the element's own flags, so the element must outlive the
    // row. EventOccured reads the same flags to learn the new state. Without an element they get
    // null.
    auto* left = new CheckBox(this, "LeftCheck", 0, 0, element ? &element->shownLeft : nullptr, false, true);
    auto* right = new CheckBox(this, "RightCheck", 0, 0, element ? &element->shownRight : nullptr, false, true);
    parts_ = {left, right};
    std::vector<ChildVerticalBar*> bars;
    // Walks up from the parent and stops at the level just below the root. With rootDepth 1 and an
    // item at depth 4, the ancestor at depth 3 gets a bar and the one at depth 2 does not. An
    // ancestor that is a last child gets a blank bar, because its line has already ended.
    for (HierarchyItem* ancestor = item->parent; ancestor != nullptr && ancestor->depth > rootDepth + 1;
         ancestor = ancestor->parent)
        bars.push_back(new ChildVerticalBar(this, IsLastChild(*ancestor)));
    // The walk went from the nearest ancestor outwards; reversing it puts the outermost bar first.
    bars_.assign(bars.rbegin(), bars.rend());
    parts_.insert(parts_.end(), bars_.begin(), bars_.end());
    arrow_ = new ChildArrow(this, item->depth - rootDepth, item->depth <= rootDepth + 1, IsLastChild(*item),
                            item->hasChildren, item->expanded);
    parts_.push_back(arrow_);
    for (Control* part : parts_)
        AddControl(part);
    // A first value, needed for the width below. It is taken again after ArrangeDefault, which can
    // move the arrow.
    textLeft_ = arrow_->GetLeft() + arrow_->GetWidth() + 5;
    const std::shared_ptr<Font> font = TextFont;
    // Text width plus its left edge plus 20 spare pixels: text of 80 starting at 65 gives 165.
    // Without a font the text counts as 0.
    SetWidth((font ? font->GetTextWidth(GetText()) : 0) + textLeft_ + 20);
    SetHeight(std::max(LineHeight(), GetContentLayout()->GetHeight()));
    ArrangeDefault();
    textLeft_ = arrow_->GetLeft() + arrow_->GetWidth() + 5;
}

// Deletes the parts while the row's own members still exist.
HierarchyItemControl::~HierarchyItemControl() {
    DeleteChildren();
}

std::string HierarchyItemControl::RowText(const HierarchyItem& item) {
    if (item.structureId != 0) {
        std::string name = Element::GetStructureName(item.structureId);
        if (!name.empty())
            return name;
    }
    return item.name;
}

ColorRGBA HierarchyItemControl::TextColor(const HierarchyItem& item, bool hovered) {
    const ThemeColor& link = GuiTheme.highlight;
    const ThemeColor& white = GuiTheme.text;
    // Held to the end, so the highlight, the two flags and the colour are read under one lock.
    ScopedLock lock(ElementLock());
    const Element* element = item.element;
    if (hovered || (element != nullptr && element->highlighted))
        return ColorRGBA{link.red, link.green, link.blue, 255};
    if (element != nullptr && (element->shownLeft || element->shownRight)) {
        const ColorRGBA color = element->color;
        // Matches opaque black only; black with another alpha is returned as it is. DrawContent
        // takes just red, green and blue from the result and uses the theme's alpha.
        if (color.red == 0 && color.green == 0 && color.blue == 0 && color.alpha == 255)
            return ColorRGBA{128, 128, 128, 255};
        return color;
    }
    return ColorRGBA{white.red, white.green, white.blue, 255};
}

// Tells the boxes from the other parts by pointer. A null sender matches neither box and so
// toggles the row.
void HierarchyItemControl::EventOccured(Control* sender) {
    Element* element = item_->element;
    const bool leftBox = sender != nullptr && sender == parts_[0];
    const bool rightBox = sender != nullptr && sender == parts_[1];
    if ((leftBox || rightBox) && element != nullptr) {
        bool left = false;
        bool right = false;
        {
            // The flags are copied out, and the lock is released before SetVisibility runs.
            ScopedLock lock(ElementLock());
            left = element->shownLeft;
            right = element->shownRight;
        }
        // The first two arguments choose the side and the last two give its state. Ticking the
        // left box passes true, false, true and the right flag, so the right side is left alone.
        item_->SetVisibility(leftBox, rightBox, left, right);
        VisibilityCounter.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // A box on a row without an element must stop here, or its click would fall through and toggle
    // the expansion.
    if (leftBox || rightBox)
        return;
    ToggleExpanded();
}

// The flag changes before the list is told, so the rebuild reads the new value. The arrow keeps
// its own copy from construction and shows the change once the row is made anew.
void HierarchyItemControl::ToggleExpanded() {
    item_->expanded = !item_->expanded;
    if (Control* list = GetParent())
        list->EventOccured(this);
}

void HierarchyItemControl::DrawContent() {
    const std::shared_ptr<Font> font = TextFont;
    if (!font || !font->IsUsable())
        return;
    // Loaded once, so both tests see the same control. A pointer over a check box, bar or arrow
    // also counts as hovering the row.
    Control* hover = HoverControl.load();
    const bool hovered = hover == this || (hover != nullptr && hover->IsDescendantOf(this));
    const ColorRGBA color = TextColor(*item_, hovered);
    glColor4ub(color.red, color.green, color.blue, GuiTheme.guiAlpha);
    // Dividing by 2.0 keeps the half pixel: height 25 with a line of 20 starts at 2.5.
    font->DrawText(GetText(), textLeft_, (GetHeight() - font->lineHeight) / 2.0);
}

void HierarchyItemControl::OnMouseMove(MouseEventArgs& event) {
    if (event.handled)
        return;
    item_->HighlightAll();
    const AtlasHooks& hooks = GetAtlasHooks();
    if (hooks.hoverText)
        hooks.hoverText("");
    if (hooks.keyFormText)
        hooks.keyFormText(GetText());
    SetMouseCursor(0);
    event.handled = true;
}

// Modifiers are tested in the order Alt, Shift, Ctrl, so Alt with Shift opens the picker. The
// event is marked handled even where nothing follows, as with a plain click on an item without
// children.
void HierarchyItemControl::OnLeftClick(MouseEventArgs& event) {
    if (event.handled)
        return;
    event.handled = true;
    Element* element = item_->element;
    if (IsKeyDown(AltKey)) {
        if (ColorForm* picker = SharedColorForm(); picker != nullptr && element != nullptr) {
            // The callback keeps the id instead of the element pointer and looks the element up
            // again when a colour arrives. A null element or colour changes nothing.
            const int32_t id = element->id;
            picker->Open(&element->color, nullptr, [id](Control*, ColorRGBA* color) {
                if (Element* chosen = Element::Lookup(id, false); chosen != nullptr && color != nullptr)
                    chosen->color = *color;
            });
        }
    } else if (IsKeyDown(ShiftKey)) {
        // One visible side is enough to count as shown: left on and right off turns both off, and
        // the next Shift click turns both on.
        bool shown = false;
        if (element != nullptr) {
            ScopedLock lock(ElementLock());
            shown = element->shownLeft || element->shownRight;
        }
        item_->SetVisibility(true, true, !shown, !shown);
    } else if (IsKeyDown(ControlKey)) {
        if (item_->structureId != 0) {
            Log("Info Item: Info Item Clicked - URL=" + std::to_string(item_->structureId));
            if (const AtlasHooks& hooks = GetAtlasHooks(); hooks.navigatePage)
                hooks.navigatePage(item_->structureId);
        }
    } else if (item_->hasChildren) {
        ToggleExpanded();
    }
}

void HierarchyItemControl::OnRightClick(MouseEventArgs& event) {
    if (event.handled)
        return;
    event.handled = true;
    // Without a menu nothing is logged, but the event stays handled.
    if (ElementContextMenu() == nullptr)
        return;
    const std::string scope = "Info Item: Info Item Right Clicked (Text=" + GetText() + ")";
    LogEnter(scope);
    // An item with structure id 0 is looked up by its own id.
    OpenElementContextMenu(Element::Lookup(item_->structureId != 0 ? item_->structureId : item_->id, true));
    LogLeave(scope);
}

void HierarchyItemControl::OnLeftDrag(MouseEventArgs& event) {
    // A button still held means the drag goes on, so only the release reaches the click handler.
    if (!event.handled && !event.left)
        OnLeftClick(event);
}

void HierarchyItemControl::OnRightDrag(MouseEventArgs& event) {
    if (!event.handled && !event.right)
        OnRightClick(event);
}

// --- ChildArrow ---

HierarchyItemControl::ChildArrow::ChildArrow(HierarchyItemControl* row, int32_t levelOffset_, bool topLevel_,
                                             bool lastChild_, bool hasChildren_, bool expanded_)
    : Control(row, "ChildArrow", 0, 0, topLevel_ ? LineHeight() : 2 * LineHeight(), LineHeight()),
      levelOffset(levelOffset_), topLevel(topLevel_), lastChild(lastChild_), hasChildren(hasChildren_),
      expanded(expanded_) {}

// With line height and row height 20 and width 40, d and m are 10. The stem runs from (10,0) to
// (10,20), or to (10,10) for a last child, and the branch from (10,10) to (30,10). An expanded
// item adds a drop from (30,10) to (30,20), towards its children's stems. A top-level arrow is 20
// wide and has the drop alone, at x 10.
std::vector<std::array<int32_t, 4>> HierarchyItemControl::ChildArrow::Lines() {
    const int32_t d = LineHeight() / 2;
    const int32_t height = GetHeight();
    const int32_t w = GetWidth();
    const int32_t m = height / 2;
    std::vector<std::array<int32_t, 4>> lines;
    if (!topLevel) {
        lines.push_back({d, 0, d, lastChild ? m : height});
        lines.push_back({d, m, w - d, m});
    }
    if (hasChildren && expanded)
        lines.push_back({w - d, m, w - d, height});
    return lines;
}

std::array<int32_t, 3> HierarchyItemControl::ChildArrow::PictureSquare() {
    if (!hasChildren)
        return {0, 0, 0};
    const int32_t lineHeight = LineHeight();
    // Never below 16, and both cases meet there: line height 19 or 20 gives 16, and 24 gives 20.
    // In a row 20 high and 40 wide, size 16 lands at x 23, y 2.
    const int32_t size = lineHeight < 20 ? 16 : lineHeight - 4;
    const int32_t height = GetHeight();
    const int32_t w = GetWidth();
    return {w - size - 1, (height - size) / 2, size};
}

void HierarchyItemControl::ChildArrow::DrawContent() {
    GL::PushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    // Texturing is off so the lines take the plain colour, and blending makes the theme's alpha
    // count. The picture is drawn last, over the lines.
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    SetLineColor();
    for (const auto& line : Lines())
        DrawLine(line);
    const auto square = PictureSquare();
    if (square[2] > 0) {
        const ClassPicture& picture =
            expanded ? HierarchyArrowTextures::Expanded() : HierarchyArrowTextures::Collapsed();
        // White replaces the line green, which would otherwise tint the picture.
        glColor4ub(255, 255, 255, GuiTheme.guiAlpha);
        picture.Get().Draw(square[0], square[1], square[2], square[2], GuiTheme.guiAlpha);
    }
    GL::PopAttrib();
}

// The event is passed by reference, so the row's handled mark reaches whoever called the arrow.
void HierarchyItemControl::ChildArrow::OnMouseMove(MouseEventArgs& event) {
    if (Control* row = GetParent())
        row->OnMouseMove(event);
}

void HierarchyItemControl::ChildArrow::OnLeftClick(MouseEventArgs& event) {
    if (Control* row = GetParent())
        row->OnLeftClick(event);
}

void HierarchyItemControl::ChildArrow::OnRightClick(MouseEventArgs& event) {
    if (Control* row = GetParent())
        row->OnRightClick(event);
}

// The row class has no wheel override, so its inherited handling runs.
void HierarchyItemControl::ChildArrow::OnMouseWheel(MouseEventArgs& event) {
    if (Control* row = GetParent())
        row->OnMouseWheel(event);
}

// --- ChildVerticalBar ---

HierarchyItemControl::ChildVerticalBar::ChildVerticalBar(HierarchyItemControl* row, bool blank_)
    : Control(row, "ChildVerticalBar", 0, 0, LineHeight(), LineHeight()), blank(blank_) {}

void HierarchyItemControl::ChildVerticalBar::DrawContent() {
    // A blank bar draws nothing but keeps its width, so the parts to its right stay in their
    // columns.
    if (blank)
        return;
    GL::PushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    SetLineColor();
    // Half of one line height, the same offset as the stem in the arrow's Lines.
    const int32_t x = GetWidth() / 2;
    DrawLine({x, 0, x, GetHeight()});
    GL::PopAttrib();
}

void HierarchyItemControl::ChildVerticalBar::OnMouseMove(MouseEventArgs& event) {
    if (Control* row = GetParent())
        row->OnMouseMove(event);
}

void HierarchyItemControl::ChildVerticalBar::OnLeftClick(MouseEventArgs& event) {
    if (Control* row = GetParent())
        row->OnLeftClick(event);
}

void HierarchyItemControl::ChildVerticalBar::OnRightClick(MouseEventArgs& event) {
    if (Control* row = GetParent())
        row->OnRightClick(event);
}

void HierarchyItemControl::ChildVerticalBar::OnMouseWheel(MouseEventArgs& event) {
    if (Control* row = GetParent())
        row->OnMouseWheel(event);
}
