/*
 * Turns a pick from the structure search list into visibility on both sides. A click on a list row
 * and SubmitChoice both end in TakeSelection, which reads chosenStructure_, sets the element's
 * flags under the element lock and raises VisibilityCounter. OnUpdate keeps the list in front and
 * follows the typed text.
 */
#include "atlas_ui/LogicSearchBox.h"

#include "atlas/Element.h"
#include "atlas/StructureNames.h"
#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "gui/Font.h"
#include "gui/GuiState.h"

namespace {

constexpr int32_t DefaultBoxWidth = 200;

} // namespace

std::string LogicMoreResultsText(size_t hidden) {
    return "More Results, Refine Search... (" + FormatString("%lu", static_cast<unsigned long>(hidden)) + " more)";
}

LogicSearchBox::LogicSearchBox(Control* parent, const std::string& name)
    : SearchBoxBase(parent, name, 0, 0, DefaultBoxWidth) {
    Log("SEARCH BOX !!!");
}

void LogicSearchBox::TakeSelection() {
    if (chosenStructure_ > 0) {
        if (Element* element = Element::Lookup(chosenStructure_, true)) {
            ScopedLock lock(ElementLock());
            element->shownLeft = true;
            element->shownRight = true;
        }
        ++VisibilityCounter;
        lastText_ = GetText();
    }
    matches_.clear();
}

void LogicSearchBox::OnUpdate() {
    KeepListInFront();
    if (IsDisabled() && FocusedControl.load() == this)
        Unfocus();
    TextBox::OnUpdate();
    FollowText();
}

bool LogicSearchBox::OnOpenList(const MouseEventArgs& event) {
    // The list begins one text line below the box's top: with top_ 100, a line height of 16 and
    // listHeight_ 80, y from 116 to 196 hits it.
    const double top = static_cast<double>(top_) + (TextFont ? TextFont->lineHeight : 0);
    return IsListOpen() && event.x >= left_ && event.x <= static_cast<double>(left_) + listWidth_ && event.y >= top &&
           event.y <= top + listHeight_;
}

void LogicSearchBox::OnMouseMove(MouseEventArgs& event) {
    HoverList(event, Contains(event));
}

void LogicSearchBox::OnLeftClick(MouseEventArgs& event) {
    if (event.handled)
        return;
    if (Control::Contains(event)) {
        TextBox::OnLeftClick(event);
        BringToFront();
    } else if (Contains(event) && OnOpenList(event)) {
        Focus();
        const int32_t row = RowAt(event);
        // A row beyond the matches or the search limit picks nothing, but the click is still
        // marked handled below.
        if (row >= 0 && static_cast<size_t>(row) < matches_.size() && row < SearchLimit()) {
            selected_ = row;
            // TakeSelection reads chosenStructure_, so the match must be selected first.
            SearchBox::SelectMatch(*this);
            TakeSelection();
        }
        event.handled = true;
        BringToFront();
    }
    if (!event.handled) {
        matches_.clear();
        Unfocus();
    }
}

void LogicSearchBox::SubmitChoice() {
    TakeSelection();
}
