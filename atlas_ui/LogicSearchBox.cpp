#include "atlas_ui/LogicSearchBox.h"

#include <cmath>

#include "atlas/Element.h"
#include "atlas/StructureNames.h"
#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "platform/Cursors.h"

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

void LogicSearchBox::UpdateMatches() {
    SearchMatchList list;
    list.matches.swap(matches_);
    FindSearchMatches(GetText(), SearchLimit(), TextFont.get(), list);
    matches_.swap(list.matches);
    listWidth_ = list.width;
    listHeight_ = list.height;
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
    if (IsListOpen()) {
        SetFocus(this);
        BringToFront();
    }
    if (IsDisabled() && FocusedControl.load() == this)
        Unfocus();
    TextBox::OnUpdate();
    const std::string text = GetText();
    if (text.empty() && !lastText_.empty()) {
        lastText_.clear();
        SearchBox::ClearMatches(*this);
    }
    if (text != lastText_) {
        lastText_ = text;
        UpdateMatches();
    }
    if (selected_ >= 0 && static_cast<size_t>(selected_) >= matches_.size())
        selected_ = -1;
}

bool LogicSearchBox::Contains(const MouseEventArgs& event) {
    return Control::Contains(event) || IsListOpen();
}

int32_t LogicSearchBox::RowAt(const MouseEventArgs& event) {
    const int32_t lineHeight = TextFont ? TextFont->lineHeight : 0;
    if (lineHeight <= 0)
        return -1;
    return static_cast<int32_t>(std::trunc((event.y - top_) / lineHeight)) - 1;
}

bool LogicSearchBox::OnOpenList(const MouseEventArgs& event) {
    const double top = static_cast<double>(top_) + (TextFont ? TextFont->lineHeight : 0);
    return IsListOpen() && event.x >= left_ && event.x <= static_cast<double>(left_) + listWidth_ && event.y >= top &&
           event.y <= top + listHeight_;
}

void LogicSearchBox::OnMouseMove(MouseEventArgs& event) {
    if (event.handled || !Contains(event)) {
        SetMouseCursor(0);
        return;
    }
    TextBox::OnMouseMove(event);
    if (IsListOpen() && event.x >= left_ && event.x <= static_cast<double>(left_) + width_)
        selected_ = RowAt(event);
    if (selected_ >= 0 && static_cast<size_t>(selected_) < matches_.size()) {
        Element::ClearHighlights(false);
        Element::Highlight(Element::Lookup(matches_[static_cast<size_t>(selected_)].record->id, true), true);
    }
    event.handled = true;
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
        if (row >= 0 && static_cast<size_t>(row) < matches_.size() && row < SearchLimit()) {
            selected_ = row;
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

bool LogicSearchBox::OnKey(int32_t code) {
    if (!TextBox::OnKey(code))
        return false;
    Log("Key Pressed (" + FormatString("%ld", static_cast<long>(code)) + ", '" +
        FormatString("%c", static_cast<char>(code)) + "')");
    if ((code & 0xFF) == 13) {
        if (matches_.size() == 1)
            chosenStructure_ = matches_.front().record->id;
        TakeSelection();
        if (Control* parent = GetParent())
            parent->EventOccured(this);
    } else if ((code & 0xFF) == 27) {
        chosenStructure_ = 0;
        matches_.clear();
        Log("Key Pressed (VK_ESC)");
    }
    return true;
}
