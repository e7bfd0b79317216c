/*
 * Shows and toggles one boolean, which lives in the box itself, in a caller's bool or in a
 * caller's atomic. BindValue chooses the storage, and both clicks and loading write to it through
 * SetRawFlag. A click toggles the flag, then runs the slots, then tells the parent. Drawing uses
 * either two shared pictures or a bordered square with a cross.
 */
#include "gui/CheckBox.h"

#include <GL/glew.h>
#include <tinyxml.h>

#include <algorithm>

#include "gui/ClassPicture.h"
#include "gui/Font.h"

namespace {

// One pair serves every check box. These are constructed at program start, while loading waits for
// the CheckBox constructor.
ClassPicture checkedPicture(129);
ClassPicture uncheckedPicture(131);

} // namespace

CheckBox::CheckBox(Control* parent, const std::string& name, int32_t top, int32_t left, bool* flag, bool inverted,
                   bool textured)
    : Control(parent, name, top, left, 12, 12),
      textured_(textured), textColor_{GuiTheme.text.red, GuiTheme.text.green, GuiTheme.text.blue, 255} {
    BindValue(flag, inverted);
    checkedPicture.LoadIfNeeded();
    uncheckedPicture.LoadIfNeeded();
    if (textured_) {
        // A line height of 16 gives a 20 by 20 picture, a missing font 4 by 4; an untextured box
        // keeps its 12 by 12.
        const int32_t side = std::max((TextFont ? TextFont->lineHeight : 0) + 4, 0);
        width_ = side;
        height_ = side;
    }
}

CheckBox::~CheckBox() {
    *alive_ = false;
    changed_.disconnect_all_slots();
}

const ClassPicture& CheckBox::CheckedPicture() {
    return checkedPicture;
}

const ClassPicture& CheckBox::UncheckedPicture() {
    return uncheckedPicture;
}

// Keeps the pointer, so the flag must outlive the box or be replaced by another call. Null selects
// the box's own state and drops the inversion. The atomic is cleared first because SetRawFlag
// prefers it.
void CheckBox::BindValue(bool* flag, bool inverted) {
    atomicFlag_ = nullptr;
    if (flag) {
        flag_ = flag;
        inverted_ = inverted;
    } else {
        flag_ = &ownState_;
        inverted_ = false;
    }
}

void CheckBox::BindValue(std::atomic<bool>* flag, bool inverted) {
    if (!flag) {
        // The cast picks the plain overload; a bare nullptr would fit both.
        BindValue(static_cast<bool*>(nullptr), inverted);
        return;
    }
    atomicFlag_ = flag;
    inverted_ = inverted;
}

// Writes the stored value as given, without applying inverted_.
void CheckBox::SetRawFlag(bool value) {
    if (atomicFlag_)
        atomicFlag_->store(value);
    else
        *flag_ = value;
}

// A pressed box shows the mark whatever its flag, so an unchecked one looks checked before the
// release toggles it.
bool CheckBox::LooksChecked() {
    return IsChecked() || LooksPressed(*this);
}

void CheckBox::DrawContent() {
    const int32_t width = width_;
    const int32_t height = height_;
    if (textured_) {
        const Texture& picture = LooksChecked() ? checkedPicture.Get() : uncheckedPicture.Get();
        picture.Draw(0, 0, width, height, GuiTheme.guiAlpha);
        return;
    }
    DrawBorder(DefaultBorderColor.Rgb());
    if (!LooksChecked())
        return;
    glColor4ub(GuiTheme.text.red, GuiTheme.text.green, GuiTheme.text.blue, GuiTheme.guiAlpha);
    glLineWidth(1.5f);
    glBegin(GL_LINES);
    // In a 12 by 12 box the cross runs from (3, 3) to (9, 9) and from (9, 3) to (3, 9).
    glVertex2i(3, 3);
    glVertex2i(width - 3, height - 3);
    glVertex2i(width - 3, 3);
    glVertex2i(3, height - 3);
    glEnd();
    // Back to GL's default width, or lines drawn later would come out thicker.
    glLineWidth(1.0f);
}

void CheckBox::OnLeftClick(MouseEventArgs& event) {
    if (IsDisabled() || event.handled || !IsHit(*this, event))
        return;
    SetFocus(nullptr);
    // Toggled before the signal, so the slots already find the new value.
    SetRawFlag(!RawFlag());
    const std::shared_ptr<bool> alive = alive_;
    changed_(this);
    if (*alive)
        NotifyParent();
    event.handled = true;
}

void CheckBox::OnRightClick(MouseEventArgs& event) {
    OpenContextMenuOnRightClick(*this, event);
}

void CheckBox::OnLeftDrag(MouseEventArgs& event) {
    if (!event.handled && !event.left && Contains(event))
        OnLeftClick(event);
}

void CheckBox::OnRightDrag(MouseEventArgs& event) {
    if (!event.handled && !event.right && Contains(event))
        OnRightClick(event);
}

// Saves the raw flag, not the inverted view, in an element named after the control; the name must
// therefore be a valid element name and unique under the node. Loading raises no signal.
bool CheckBox::SerializeState(bool save, int32_t, TiXmlNode* node) {
    if (!node)
        return false;
    if (save) {
        auto* element = new TiXmlElement(GetName());
        element->SetAttribute("Checked", RawFlag() ? 1 : 0);
        // The node takes ownership of the element, so it is not deleted here.
        node->LinkEndChild(element);
        return true;
    }
    if (const TiXmlElement* element = node->FirstChildElement(GetName())) {
        int checked = 0;
        // A missing or unreadable attribute leaves the flag as it was, and the result is still
        // true.
        if (element->QueryIntAttribute("Checked", &checked) == TIXML_SUCCESS)
            SetRawFlag(checked != 0);
    }
    return true;
}

// The offer is ignored: a box 12 wide that is offered 200 still answers 12.
int32_t CheckBox::MeasureWidth(int32_t) {
    return GetWidth();
}

int32_t CheckBox::GetFixedWidth() {
    return GetWidth();
}

int32_t CheckBox::MeasureHeight(int32_t) {
    return GetHeight();
}

int32_t CheckBox::GetFixedHeight() {
    return GetHeight();
}
