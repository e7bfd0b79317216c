/*
 * Turns report entries into group headings with rows that link to structures, draws them scrolled,
 * and answers the mouse on them. A rebuild clears the headings, reads the settings, normalises the
 * entries and builds anew. Drawing and event routing walk the same list in the same order: drawing
 * moves the GL origin down, routing moves the event's y up, and both must step by the same heights
 * or clicks land on the wrong line. A change reported by a heading ends in OnChanged, which
 * measures the content, copies the report text and saves the settings.
 */
#include "atlas_ui/DiagnosticText.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "atlas/AtlasHooks.h"
#include "atlas/DataSynk.h"
#include "atlas/Element.h"
#include "atlas_ui/DiagnosticForm.h"
#include "atlas_ui/ElementLink.h"
#include "foundation/Clipboard.h"
#include "foundation/Log.h"
#include "gui/ArrowButtons.h"
#include "gui/CheckBox.h"
#include "gui/ControlClips.h"
#include "gui/Font.h"
#include "gui/Menu.h"
#include "gui/Slider.h"
#include "gui/ToggleButton.h"
#include "platform/Cursors.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"

namespace {

// The local shared_ptr keeps the font alive for the call even if TextFont is replaced meanwhile.
// Without a font the height is 0, so the arrows' sizes and the wheel step must cope with that.
int32_t LineHeight() {
    const std::shared_ptr<Font> font = TextFont;
    return font ? font->lineHeight : 0;
}

int32_t TextWidth(const std::string& text) {
    const std::shared_ptr<Font> font = TextFont;
    return font ? font->GetTextWidth(text) : 0;
}

void DrawTextAt(const std::string& text, double x, double y, const ColorRGBA& color) {
    const std::shared_ptr<Font> font = TextFont;
    if (!font)
        return;
    // The alpha comes from the theme, so the alpha of the colour passed in has no effect.
    glColor4ub(color.red, color.green, color.blue, GuiTheme.guiAlpha);
    font->DrawText(text, x, y);
}

bool ShiftHeld() {
    return (KeyState[VK_SHIFT] & 0x80) != 0;
}

// The highlight colour of the report: the theme's white.
ColorRGBA HighlightColor() {
    return ColorRGBA{GuiTheme.text.red, GuiTheme.text.green, GuiTheme.text.blue, 255};
}

// The release that ends a drag over a control counts as its click.
bool EndsDrag(const MouseEventArgs& event, bool buttonDown) {
    return !event.handled && !buttonDown;
}

} // namespace

// --- DiagnosticLink ---

DiagnosticLink::DiagnosticLink(int32_t structureId, DiagnosticHeading* heading, const std::string& text,
                               bool includedAtStart)
    : Control(heading, "DiagnosticLink", 0, 0, 0, 0), included(includedAtStart), structureId_(structureId) {
    text_ = text;
    // Id 0 means a row without a structure. Its element_ stays null, which is why every use below
    // tests it first.
    element_ = structureId != 0 ? Element::Lookup(structureId, true) : nullptr;
    // The box works on the address of included, so a row must stay where it was allocated for as
    // long as the box lives.
    check_ = new CheckBox(this, "Enabled", 0, 20, &included, false, true);
    height_ = check_->GetHeight();
    width_ = TextWidth(text) + check_->GetWidth() + 40;
}

DiagnosticLink::~DiagnosticLink() {
    delete check_;
}

// The flags and the colour are copied under ElementLock and judged after it is released.
// Highlighting wins over being shown, and the structure's own colour is used only if it is shown
// on at least one side.
ColorRGBA DiagnosticLink::RowColor() {
    bool highlighted = false;
    bool shown = false;
    ColorRGBA own;
    if (element_ != nullptr) {
        ScopedLock lock(ElementLock());
        highlighted = element_->highlighted;
        shown = element_->shownLeft || element_->shownRight;
        own = element_->color;
    }
    if (highlighted)
        return HighlightColor();
    return shown ? own : PageLinkColor;
}

void DiagnosticLink::OnUpdate() {
    check_->Update();
    // The colour is worked out here so that drawing needs neither the lock nor the element.
    color_ = RowColor();
}

void DiagnosticLink::DrawContent() {
    check_->Draw();
    DiagnosticText* view = static_cast<DiagnosticHeading*>(parent_)->GetView();
    // The first row ever drawn fixes the text column for all rows of the view: a box 20 wide gives
    // 48. The value outlives a rebuild, as nothing here sets it back to -1.
    if (view->rowTextLeft_ < 0)
        view->rowTextLeft_ = check_->GetWidth() + 28;
    DrawTextAt(text_, view->rowTextLeft_, 2, color_);
    // Leaves the origin at the top of the next row. DiagnosticHeading::DrawContent relies on this
    // and does not restore it between rows.
    glTranslatef(0.0f, static_cast<float>(height_), 0.0f);
}

// Clearing first makes this structure the only one highlighted. Both callers check element_ and
// AtlasView beforehand.
void DiagnosticLink::HighlightAlone() {
    Element::ClearHighlights(false);
    Element::Highlight(element_, true);
    if (const auto& keyFormText = GetAtlasHooks().keyFormText)
        keyFormText(Element::GetStructureName(structureId_));
}

void DiagnosticLink::OnMouseMove(MouseEventArgs& event) {
    if (event.handled || !Contains(event))
        return;
    if (element_ != nullptr && AtlasView != nullptr)
        HighlightAlone();
    SetMouseCursor(11);
    // Taking the move also keeps DiagnosticText::OnMouseMove from clearing the highlight just set.
    event.handled = true;
}

void DiagnosticLink::OnLeftClick(MouseEventArgs& event) {
    if (event.handled)
        return;
    // The box is offered a copy before the row is tried. If it takes the click, the row neither
    // highlights, navigates nor notifies its parent.
    MouseEventArgs copy = event;
    if (check_->Contains(copy)) {
        check_->OnLeftClick(copy);
        if (copy.handled) {
            event.handled = true;
            return;
        }
    }
    if (!Contains(event))
        return;
    const AtlasHooks& hooks = GetAtlasHooks();
    if (hooks.hoverText && element_ != nullptr && AtlasView != nullptr) {
        HighlightAlone();
        if (ShiftHeld()) {
            {
                ScopedLock lock(ElementLock());
                // Both sides always end up equal: a structure shown on just one side counts as
                // shown and is hidden on both, and one hidden on both is shown on both.
                const bool hidden = !element_->shownLeft && !element_->shownRight;
                element_->shownLeft = hidden;
                element_->shownRight = hidden;
            }
            VisibilityCounter.fetch_add(1);
        } else if (hooks.navigatePage) {
            hooks.navigatePage(structureId_);
        }
    }
    NotifyParent();
    event.handled = true;
}

void DiagnosticLink::OnRightClick(MouseEventArgs& event) {
    if (event.handled || !Contains(event))
        return;
    // A row without a structure opens no menu, but it still takes the click.
    if (Menu* menu = ElementContextMenu(); menu != nullptr && element_ != nullptr)
        menu->OpenAtMouse(CurrentMouseEvent, element_);
    NotifyParent();
    event.handled = true;
}

void DiagnosticLink::OnLeftDrag(MouseEventArgs& event) {
    if (EndsDrag(event, event.left))
        OnLeftClick(event);
}

void DiagnosticLink::OnRightDrag(MouseEventArgs& event) {
    if (EndsDrag(event, event.right))
        OnRightClick(event);
}

// --- DiagnosticHeading ---

DiagnosticHeading::DiagnosticHeading(DiagnosticText* view, DiagnosticGroup* group, bool onAtStart)
    : Control(view, "DiagnosticHeading", 0, 0, 0, 0), on(onAtStart), view_(view), group_(group) {
    text_ = group != nullptr ? group->title : std::string();
    toggle_ = new PictureToggleButton(this, "Enabled", 0, 10, 20, 20, 127, 125, "");
    // The toggle and the heading share the field on, so AllOn and AllOff only need to write the
    // field.
    toggle_->BindValue(&on, false);
    // The two arrows are stacked within one text line. A line height of 20 gives half = 10: Up
    // starts at 0 and Down at 11, each 10 wide and 9 high.
    const int32_t half = LineHeight() / 2;
    up_ = new UpButton(this, "Up", 0, toggle_->GetRight() + 10, half, half - 1);
    down_ = new DownButton(this, "Down", half + 1, toggle_->GetRight() + 10, half, half - 1);
    width_ = TextWidth(text_) + up_->GetWidth() + toggle_->GetWidth() + 20;
    height_ = toggle_->GetHeight();
}

DiagnosticHeading::~DiagnosticHeading() {
    // The menu keeps the heading as a raw pointer, so it must let go before the heading is freed,
    // or an item chosen later would reach a deleted object.
    DiagnosticText::HeaderContextMenu()->ForgetUserData(this);
    for (DiagnosticLink* row : rows_)
        delete row;
    delete toggle_;
    delete up_;
    delete down_;
}

DiagnosticLink* DiagnosticHeading::AddRow(int32_t structureId, const std::string& text) {
    // A new row takes its inclusion from the heading. BuildHeadings passes only id and text, so
    // single check boxes do not survive a rebuild.
    auto* row = new DiagnosticLink(structureId, this, text, on);
    rows_.push_back(row);
    return row;
}

// Overwrites the rows' own choices: switching a group off and on again includes every row, even
// those unchecked before.
void DiagnosticHeading::ApplyOnState() {
    for (DiagnosticLink* row : rows_)
        row->included = on;
}

// Senders other than the toggle and the arrows fall through to the last line. The view is told
// after the move, so the text it copies and the settings it saves have the new order.
void DiagnosticHeading::EventOccured(Control* sender) {
    if (sender == toggle_)
        ApplyOnState();
    else if (sender == up_)
        view_->MoveHeadingUp(this);
    else if (sender == down_)
        view_->MoveHeadingDown(this);
    view_->EventOccured(this);
}

void DiagnosticHeading::OnUpdate() {
    toggle_->Update();
    up_->Update();
    down_->Update();
    if (on) {
        for (DiagnosticLink* row : rows_)
            row->OnUpdate();
    }
}

void DiagnosticHeading::DrawContent() {
    toggle_->Draw();
    up_->Draw();
    down_->Draw();
    if (view_->titleLeft_ < 0)
        view_->titleLeft_ = up_->GetRight() + 10;
    DrawTextAt(text_, view_->titleLeft_, 2, HighlightColor());
    glTranslatef(0.0f, static_cast<float>(height_), 0.0f);
    if (on) {
        for (DiagnosticLink* row : rows_)
            row->DrawContent();
    }
    // Leaves the empty line after the group. Route and TotalHeight count the same line.
    glTranslatef(0.0f, static_cast<float>(height_), 0.0f);
}

// The handler is a pointer to a virtual method, so the heading's and the rows' overrides run. With
// title and rows 20 high, y = 45 misses the title, becomes 25 and misses row 0, then becomes 5 and
// hits row 1. Once something handles the event, y is left where it was, so only the flag is of use
// to the caller.
void DiagnosticHeading::Route(MouseEventArgs& event, void (Control::*handler)(MouseEventArgs&)) {
    (this->*handler)(event);
    if (event.handled)
        return;
    event.y -= height_;
    if (on) {
        for (DiagnosticLink* row : rows_) {
            (row->*handler)(event);
            if (event.handled)
                return;
            event.y -= row->GetHeight();
        }
    }
    event.y -= height_;
}

// Rows are counted at the title's height, which relies on the check box being as tall as the
// toggle. With a height of 20, three rows take 100 while on and 40 while off.
int32_t DiagnosticHeading::TotalHeight() {
    return on ? (static_cast<int32_t>(rows_.size()) + 2) * height_ : 2 * height_;
}

ReportGroup DiagnosticHeading::ToReportGroup() const {
    ReportGroup group{group_, on, {}};
    // Excluded rows are passed on too, with their flag, so the group stays complete.
    for (DiagnosticLink* row : rows_)
        group.rows.push_back(ReportRow{row->GetStructureId(), row->GetText(), row->included});
    return group;
}

void DiagnosticHeading::OnMouseMove(MouseEventArgs& event) {
    if (event.handled || !Contains(event))
        return;
    SetMouseCursor(0);
    event.handled = true;
}

void DiagnosticHeading::OnLeftClick(MouseEventArgs& event) {
    if (event.handled || !Contains(event))
        return;
    SetMouseCursor(0);
    for (Control* part : {static_cast<Control*>(toggle_), static_cast<Control*>(up_), static_cast<Control*>(down_)}) {
        // Each part gets a fresh copy, and the first one to handle it ends the search.
        MouseEventArgs copy = event;
        if (part->Contains(copy))
            part->OnLeftClick(copy);
        if (copy.handled)
            break;
    }
    // Runs even if no part was hit, so any click on the title line copies the text and saves the
    // settings again.
    view_->EventOccured(this);
    event.handled = true;
}

void DiagnosticHeading::OnRightClick(MouseEventArgs& event) {
    if (event.handled || !Contains(event))
        return;
    DiagnosticText::HeaderContextMenu()->OpenAtMouse(CurrentMouseEvent, this);
    view_->EventOccured(this);
    event.handled = true;
}

void DiagnosticHeading::OnLeftDrag(MouseEventArgs& event) {
    if (EndsDrag(event, event.left))
        OnLeftClick(event);
}

void DiagnosticHeading::OnRightDrag(MouseEventArgs& event) {
    if (EndsDrag(event, event.right))
        OnRightClick(event);
}

// Switches the group, not the control's ability to react. Neither this nor Enable tells the view,
// so the caller must call OnChanged.
void DiagnosticHeading::Disable() {
    on = false;
    ApplyOnState();
}

void DiagnosticHeading::Enable() {
    on = true;
    ApplyOnState();
}

// --- DiagnosticText ---

Menu* DiagnosticText::HeaderContextMenu() {
    static Menu* const menu = [] {
        auto* made = new Menu(nullptr, "DiagnosticTextHeaderContextMenu");
        using Move = void (DiagnosticText::*)(DiagnosticHeading*);
        const std::pair<const char*, Move> items[] = {
            {"Move To Top", &DiagnosticText::MoveHeadingToTop},
            {"Move Up", &DiagnosticText::MoveHeadingUp},
            {"Move Down", &DiagnosticText::MoveHeadingDown},
            {"Move To Bottom", &DiagnosticText::MoveHeadingToBottom},
        };
        for (const auto& [text, move] : items) {
            // The move is captured by value because the items array is gone once the initialiser
            // returns. The view is taken from the heading, which lets one menu serve every view.
            made->AddItem(text, [move](std::string, void* userData) {
                auto* heading = static_cast<DiagnosticHeading*>(userData);
                if (heading != nullptr)
                    (heading->GetView()->*move)(heading);
            });
        }
        return made;
    }();
    return menu;
}

DiagnosticText::DiagnosticText(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                               int32_t height)
    : Control(parent, name, top, left, width, height) {
    HeaderContextMenu();
    Arrange(0, 0);
}

DiagnosticText::~DiagnosticText() {
    ClearHeadings();
}

void DiagnosticText::SetScrollbars(Slider* vertical, Slider* horizontal) {
    vertical_ = vertical;
    horizontal_ = horizontal;
}

void DiagnosticText::ClearHeadings() {
    std::vector<DiagnosticHeading*> headings;
    // The list is emptied before the first delete, so nothing that runs during the destructors can
    // find a dying heading in it.
    headings.swap(headings_);
    for (DiagnosticHeading* heading : headings)
        delete heading;
}

void DiagnosticText::Rebuild(std::vector<ReportEntry>& entries, std::string settingsPath) {
    ClearHeadings();
    if (!ReadHeaderSettings(settingsPath))
        ReadHeaderSettings(DefaultSettingsPath());
    NormaliseReportEntries(entries);
    BuildHeadings(entries);
}

// Appends to headings_ without clearing it, so ClearHeadings must come first, as in Rebuild.
void DiagnosticText::BuildHeadings(const std::vector<ReportEntry>& entries) {
    entries_ = entries;
    const std::vector<int32_t>* tabGroups = currentTab_ != nullptr ? &currentTab_->definition.groups : nullptr;
    for (const ReportGroup& group : BuildReportGroups(entries_, tabGroups)) {
        auto* heading = new DiagnosticHeading(this, group.group, group.on);
        for (const ReportRow& row : group.rows)
            heading->AddRow(row.id, row.text);
        headings_.push_back(heading);
    }
    Arrange(0, 0);
    // Unlike OnChanged, building copies the text without writing the settings file.
    CopyReportText();
}

std::vector<ReportGroup> DiagnosticText::ReportGroups() const {
    std::vector<ReportGroup> groups;
    for (DiagnosticHeading* heading : headings_)
        groups.push_back(heading->ToReportGroup());
    return groups;
}

std::string DiagnosticText::ReportTextOfHeadings() const {
    return ReportText(ReportGroups());
}

void DiagnosticText::CopyReportText() {
    const std::string text = ReportTextOfHeadings();
    // An empty report leaves the clipboard as it was.
    if (!text.empty())
        CopyTextToClipboard(text);
}

void DiagnosticText::OnChanged() {
    Arrange(0, 0);
    CopyReportText();
    SaveHeaderSettings(ReportGroups(), CustomSettingsPath());
}

void DiagnosticText::AllOn() {
    for (DiagnosticHeading* heading : headings_)
        heading->Enable();
    // Called once after the loop, so the text is copied and the file written once, not per
    // heading.
    OnChanged();
}

void DiagnosticText::AllOff() {
    for (DiagnosticHeading* heading : headings_)
        heading->Disable();
    OnChanged();
}

// Compares pointers only and never follows them; a null or unknown heading gives -1, which the
// move methods ignore.
int32_t DiagnosticText::IndexOf(DiagnosticHeading* heading) const {
    const auto found = std::find(headings_.begin(), headings_.end(), heading);
    return found == headings_.end() ? -1 : static_cast<int32_t>(found - headings_.begin());
}

// The headings passed over keep their order: moving index 2 of A B C D gives C A B D. Like the
// other moves it reorders in place, so Forward's loop over headings_ stays valid when an arrow
// click moves a heading.
void DiagnosticText::MoveHeadingToTop(DiagnosticHeading* heading) {
    const int32_t index = IndexOf(heading);
    if (index > 0)
        std::rotate(headings_.begin(), headings_.begin() + index, headings_.begin() + index + 1);
}

void DiagnosticText::MoveHeadingUp(DiagnosticHeading* heading) {
    const int32_t index = IndexOf(heading);
    if (index > 0)
        std::swap(headings_[static_cast<size_t>(index)], headings_[static_cast<size_t>(index) - 1]);
}

void DiagnosticText::MoveHeadingDown(DiagnosticHeading* heading) {
    const int32_t index = IndexOf(heading);
    if (index >= 0 && static_cast<size_t>(index) + 1 < headings_.size())
        std::swap(headings_[static_cast<size_t>(index)], headings_[static_cast<size_t>(index) + 1]);
}

// Moving index 1 of A B C D gives A C D B. For the last heading the rotation changes nothing.
void DiagnosticText::MoveHeadingToBottom(DiagnosticHeading* heading) {
    const int32_t index = IndexOf(heading);
    if (index >= 0)
        std::rotate(headings_.begin() + index, headings_.begin() + index + 1, headings_.end());
}

Control* DiagnosticText::FindControlAt(const MouseEventArgs& event) {
    return Contains(event) ? this : nullptr;
}

void DiagnosticText::Draw() {
    if (!IsHidden())
        DrawContent();
}

bool DiagnosticText::Contains(const MouseEventArgs& event) {
    return Control::Contains(event);
}

bool DiagnosticText::ChildContains(const MouseEventArgs&) {
    return false;
}

void DiagnosticText::EventOccured(Control*) {
    OnChanged();
}

// The margins are ignored. The width is that of the widest heading, rows not counted, and the
// height is the sum of all headings. It must run again after a group is switched, since
// TotalHeight depends on that.
void DiagnosticText::Arrange(int32_t, int32_t) {
    int32_t width = 0;
    int32_t height = 0;
    for (DiagnosticHeading* heading : headings_) {
        width = std::max(width, heading->GetWidth());
        height += heading->TotalHeight();
    }
    contentWidth_ = width;
    contentHeight_ = height;
}

namespace {

// Turns the slider's fraction into pixels. Content of 1000 in a view of 400 gives 300 at 0.5 and
// 600 at 1.0, where the end of the content meets the edge of the view. Fractions below 0.01 snap
// to the start. If the content fits, the slider is also set back to 0.
int32_t ScrollOffset(Slider* slider, int32_t viewSize, int32_t contentSize) {
    if (slider == nullptr)
        return 0;
    if (viewSize < contentSize) {
        const float fraction = slider->GetPosition();
        if (fraction < 0.01f)
            return 0;
        return static_cast<int32_t>(std::floor(static_cast<double>(contentSize - viewSize) * fraction));
    }
    slider->SetPosition(0.0f);
    return 0;
}

void FollowContent(Slider* slider, int32_t viewSize, int32_t contentSize) {
    if (slider == nullptr)
        return;
    if (viewSize >= contentSize) {
        slider->Hide();
        slider->SetPosition(0.0f);
    } else {
        slider->Show();
    }
}

} // namespace

int32_t DiagnosticText::HorizontalOffset() {
    return ScrollOffset(horizontal_, GetWidth(), contentWidth_);
}

int32_t DiagnosticText::VerticalOffset() {
    return ScrollOffset(vertical_, GetHeight(), contentHeight_);
}

void DiagnosticText::OnUpdate() {
    for (DiagnosticHeading* heading : headings_)
        heading->OnUpdate();
    FollowContent(vertical_, GetHeight(), contentHeight_);
    FollowContent(horizontal_, GetWidth(), contentWidth_);
}

void DiagnosticText::DrawContent() {
    glPushMatrix();
    glTranslatef(static_cast<float>(left_), static_cast<float>(top_), 0.0f);
    // Drawn before the scroll offset is applied, so the border stays put while the content moves
    // beneath the scissor.
    DrawBorder(borderColor_.Rgb());
    uint8_t guard = 0;
    PushScissor(*this, guard);
    glTranslatef(static_cast<float>(-HorizontalOffset()), static_cast<float>(-VerticalOffset()), 0.0f);
    for (DiagnosticHeading* heading : headings_)
        heading->DrawContent();
    PopScissor(guard);
    // Also undoes the downward shifts the headings left on the matrix.
    glPopMatrix();
}

void DiagnosticText::Forward(MouseEventArgs& event, void (Control::*handler)(MouseEventArgs&)) {
    // The caller's coordinates stay untouched; only the flag is copied back. With the view's top
    // at 100 and an offset of 300, y = 120 becomes 320. These must be the offsets DrawContent
    // uses.
    MouseEventArgs copy = event;
    copy.y += VerticalOffset() - GetTop();
    copy.x += HorizontalOffset() - GetLeft();
    for (DiagnosticHeading* heading : headings_) {
        heading->Route(copy, handler);
        if (copy.handled)
            break;
    }
    event.handled = copy.handled;
}

void DiagnosticText::OnMouseMove(MouseEventArgs& event) {
    if (event.handled || !Contains(event))
        return;
    SetMouseCursor(0);
    Forward(event, &Control::OnMouseMove);
    // The pointer is over neither a title nor a row, so no structure should stay highlighted.
    if (!event.handled)
        Element::ClearHighlights(false);
}

void DiagnosticText::OnLeftClick(MouseEventArgs& event) {
    if (event.handled || !Contains(event))
        return;
    BringToFront();
    SetMouseCursor(0);
    // A click on an empty part still brings the view to the front but stays unhandled.
    Forward(event, &Control::OnLeftClick);
}

void DiagnosticText::OnRightClick(MouseEventArgs& event) {
    if (event.handled || !Contains(event))
        return;
    BringToFront();
    SetMouseCursor(0);
    Forward(event, &Control::OnRightClick);
}

void DiagnosticText::OnLeftDrag(MouseEventArgs& event) {
    if (EndsDrag(event, event.left))
        OnLeftClick(event);
}

void DiagnosticText::OnRightDrag(MouseEventArgs& event) {
    if (EndsDrag(event, event.right))
        OnRightClick(event);
}

void DiagnosticText::OnMouseWheel(MouseEventArgs& event) {
    if (event.handled || vertical_ == nullptr)
        return;
    event.handled = true;
    // Guards the division below; the event has been taken by then.
    if (contentHeight_ <= 0)
        return;
    const float direction = event.wheel > 0 ? -1.0f : 1.0f;
    const float step = ShiftHeld() ? 1.0f : 5.0f;
    // One step scrolls by a share of the content. With a line height of 20 and content of 1000,
    // the position changes by 0.1, or by 0.02 with Shift; in a view of 400 that is about 60 or 12
    // pixels.
    const float change = static_cast<float>(LineHeight()) / static_cast<float>(contentHeight_) * step * direction;
    vertical_->SetPosition(std::clamp(vertical_->GetPosition() + change, 0.0f, 1.0f));
    vertical_->NotifyParent();
}

// No state is read or written; the result only says whether a node was given.
bool DiagnosticText::SerializeState(bool, int32_t, TiXmlNode* node) {
    if (node == nullptr)
        return false;
    Log("DiagnosticText Save Load");
    return true;
}
