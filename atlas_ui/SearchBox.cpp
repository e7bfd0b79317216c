// The search box's state, keys and mouse; the helpers the logic form's box shares.
#include "atlas_ui/SearchBox.h"

#include <cmath>
#include <tinyxml.h>

#include "atlas/AtlasHooks.h"
#include "atlas/Element.h"
#include "atlas/StructureNames.h"
#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "platform/Cursors.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"

namespace {

// Capacity reserved once by the constructor. UpdateMatches hands the same buffer back and forth,
// so a rebuild of up to this many matches allocates nothing for the vector.
constexpr size_t ReservedMatches = 16384;

bool ShiftHeld() {
    // The high bit of a key's state byte means that the key is down; the low bits carry other
    // state and are masked off.
    return (KeyState[VK_SHIFT] & 0x80) != 0;
}

} // namespace

SearchBoxBase::SearchBoxBase(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width)
    : TextBox(parent, name, top, left, width, false, false, 0) {
    matches_.reserve(ReservedMatches);
    topPadding_ = 4;
}

// An open list alone is not enough: selected_ is -1 until a row is picked, and it goes back to -1
// when the pointer rests on the box itself.
bool SearchBoxBase::IsTopMost() {
    return !matches_.empty() && selected_ >= 0;
}

void SearchBoxBase::OnRightClick(MouseEventArgs& event) {
    if (event.handled)
        return;
    matches_.clear();
    Unfocus();
    event.handled = true;
}

void SearchBoxBase::OnRightDrag(MouseEventArgs& event) {
    OnRightClick(event);
}

bool SearchBoxBase::SerializeState(bool save, int32_t context, TiXmlNode* node) {
    if (!node)
        return false;
    if (!TextBox::SerializeState(save, context, node))
        return false;
    // Runs the key handling on the restored text. Code 9 is neither 13 nor 27, so the branches of
    // OnKey that submit or close the list are not entered.
    if (!save)
        OnKey(9);
    return true;
}

void SearchBoxBase::UpdateMatches() {
    SearchMatchList list;
    // Lends the reserved buffer to the temporary list; FindSearchMatches clears it, which keeps
    // the capacity, and the second swap brings it back.
    list.matches.swap(matches_);
    FindSearchMatches(GetText(), SearchLimit(), TextFont.get(), list);
    matches_.swap(list.matches);
    listWidth_ = list.width;
    listHeight_ = list.height;
    ++rebuildCount_;
}

bool SearchBoxBase::Contains(const MouseEventArgs& event) {
    return Control::Contains(event) || IsListOpen();
}

void SearchBoxBase::KeepListInFront() {
    if (IsListOpen()) {
        SetFocus(this);
        BringToFront();
    }
}

void SearchBoxBase::FollowText() {
    const std::string text = GetText();
    // lastText_ is cleared first so that the comparison below sees no change. Otherwise the
    // emptied box would rebuild its matches, and since an empty needle is found at position 0 of
    // any name, the list would open again instead of staying closed.
    if (text.empty() && !lastText_.empty()) {
        lastText_.clear();
        SearchBox::ClearMatches(*this);
    }
    if (text != lastText_) {
        lastText_ = text;
        UpdateMatches();
    }
    // A rebuild can shrink the list under the selection: with row 6 selected and 3 matches left,
    // the selection becomes -1. Code that indexes matches_ still checks the range itself, because
    // the list can also change between updates.
    if (selected_ >= 0 && static_cast<size_t>(selected_) >= matches_.size())
        selected_ = -1;
}

// The list is brought forward before the text is followed, so a list that FollowText opens gets
// the focus and the front place at the next update.
void SearchBoxBase::OnUpdate() {
    KeepListInFront();
    TextBox::OnUpdate();
    FollowText();
}

int32_t SearchBoxBase::RowAt(const MouseEventArgs& event) {
    const int32_t lineHeight = TextFont ? TextFont->lineHeight : 0;
    if (lineHeight <= 0)
        return -1;
    // Counts whole lines below the box's top and takes off one for the box's own line. With top_
    // 10 and a line height of 16, y 30 gives 20 / 16, cut to 1, so row 0. The result is not
    // limited to the number of matches; callers must check it before indexing.
    return static_cast<int32_t>(std::trunc((event.y - top_) / lineHeight)) - 1;
}

void SearchBoxBase::HoverList(MouseEventArgs& event, bool over) {
    if (event.handled || !over) {
        SetMouseCursor(0);
        return;
    }
    TextBox::OnMouseMove(event);
    if (IsListOpen() && event.x >= left_ && event.x <= static_cast<double>(left_) + width_)
        selected_ = RowAt(event);
    // RowAt may have returned -1 or a row past the end, for instance over the prompt line, so the
    // range is checked before the record is read.
    if (selected_ >= 0 && static_cast<size_t>(selected_) < matches_.size()) {
        Element::ClearHighlights(false);
        Element::Highlight(Element::Lookup(matches_[static_cast<size_t>(selected_)].record->id, true), true);
    }
    event.handled = true;
}

bool SearchBoxBase::OnKey(int32_t code) {
    if (!TextBox::OnKey(code))
        return false;
    Log("Key Pressed (" + FormatString("%ld", static_cast<long>(code)) + ", '" +
        FormatString("%c", static_cast<char>(code)) + "')");
    // Only the low byte is compared, so bits above it do not hide Return or Escape.
    if ((code & 0xFF) == 13) {
        // Must come before SubmitChoice, which clears the matches in this box's version. With
        // several matches chosenStructure_ keeps what an earlier selection left in it.
        if (matches_.size() == 1)
            chosenStructure_ = matches_.front().record->id;
        SubmitChoice();
        if (Control* parent = GetParent())
            parent->EventOccured(this);
    } else if ((code & 0xFF) == 27) {
        chosenStructure_ = 0;
        matches_.clear();
        Log("Key Pressed (VK_ESC)");
    }
    return true;
}

SearchBox::SearchBox(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width)
    : SearchBoxBase(parent, name, top, left, width) {
    Log("SEARCH BOX !!!");
}

void SearchBox::SelectMatch(SearchBoxBase& box) {
    if (box.selected_ < 0 || static_cast<size_t>(box.selected_) >= box.matches_.size())
        return;
    // The record belongs to the name table, not to the match, so the pointer stays valid when
    // matches_ is cleared below.
    const StructureNameRecord* record = box.matches_[static_cast<size_t>(box.selected_)].record;
    box.SetText(TrimWhitespace(record->name));
    box.chosenStructure_ = record->id;
    Element::ClearHighlights(false);
    Element::Highlight(record->element, true);
    box.matches_.clear();
}

void SearchBox::ClearMatches(SearchBoxBase& box) {
    box.SetText(std::string());
    box.chosenStructure_ = 0;
    box.matches_.clear();
    box.Focus();
}

void SearchBox::SubmitSearch(SearchBoxBase& box) {
    const AtlasHooks& hooks = GetAtlasHooks();
    // An id above 0 leads to a page, anything else to a report built from the typed text. A hook
    // that is not set is skipped, and the list closes all the same.
    if (box.chosenStructure_ > 0) {
        const std::string scope = "Enter Key Hit - Navigating to URL";
        LogEnter(scope);
        if (hooks.navigatePage)
            hooks.navigatePage(box.chosenStructure_);
        // SelectMatch may just have replaced the text. Remembering it here makes FollowText see no
        // change, so the list does not open again over the page.
        box.lastText_ = box.GetText();
        LogLeave(scope);
    } else {
        const SearchReport report = BuildSearchReport(box.GetText());
        if (hooks.showPageText)
            hooks.showPageText(report.title, report.body);
    }
    box.matches_.clear();
}

bool SearchBox::ListContains(const MouseEventArgs& event) {
    if (Control::Contains(event))
        return true;
    const double top = static_cast<double>(top_) + height_;
    const double left = left_;
    // The list starts at the box's lower edge: with top_ 10, height_ 20 and listHeight_ 56 it
    // covers y 30 to 86.
    return event.y >= top && event.y <= top + listHeight_ && event.x >= left && event.x <= left + listWidth_;
}

void SearchBox::OnMouseMove(MouseEventArgs& event) {
    HoverList(event, ListContains(event));
}

// Contains is true everywhere while the list is open, so clicks far from the box arrive here too.
// The box is tested first, then the list with Shift, then the plain list; what remains is a click
// elsewhere, which acts like Escape.
void SearchBox::OnLeftClick(MouseEventArgs& event) {
    if (event.handled)
        return;
    const int32_t row = RowAt(event);
    // matches_ can hold more entries than are drawn. With 25 rows shown out of 40, row 25 is the
    // prompt line and must not pick the hidden match of that index.
    const bool usable = row >= 0 && static_cast<size_t>(row) < matches_.size() && row < SearchLimit();
    if (Control::Contains(event)) {
        TextBox::OnLeftClick(event);
        if (Control* parent = GetParent())
            parent->BringToFront();
        if (!event.handled) {
            matches_.clear();
            Unfocus();
        }
    } else if (ListContains(event) && ShiftHeld()) {
        Focus();
        if (usable) {
            const StructureNameRecord* record = matches_[static_cast<size_t>(row)].record;
            Element* element = record->element ? record->element : Element::Lookup(record->id, true);
            if (element) {
                ScopedLock lock(ElementLock());
                // Both sides are switched together: a structure shown on one side only is hidden
                // on both, and one hidden on both is shown on both.
                const bool show = !element->shownLeft && !element->shownRight;
                element->shownLeft = show;
                element->shownRight = show;
            }
            ++VisibilityCounter;
        }
        event.handled = true;
    } else if (ListContains(event)) {
        Focus();
        if (usable) {
            // SelectMatch reads the row from selected_, and SubmitSearch then reads the id it
            // chose, so these three steps depend on their order.
            selected_ = row;
            SelectMatch(*this);
            SubmitSearch(*this);
        }
        event.handled = true;
        if (Control* parent = GetParent())
            parent->BringToFront();
    } else {
        OnKey(27);
    }
}

void SearchBox::SubmitChoice() {
    SubmitSearch(*this);
}
