// TextBox's text model: relayout, history, the editing operations and the key table.
#include "gui/TextBox.h"

#include <algorithm>
#include <tinyxml.h>

#include "foundation/Clipboard.h"
#include "foundation/StringHelpers.h"
#include "gui/Font.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"

namespace {

// The high bit of a KeyState entry marks a key held down; the other bits do not matter here.
bool ShiftDown() {
    return (KeyState[VK_SHIFT] & 0x80) != 0;
}

bool CtrlDown() {
    return (KeyState[VK_CONTROL] & 0x80) != 0;
}

// ASCII letters and digits only, whatever the locale. Accented Latin-1 letters, which the default
// filter accepts, therefore count as word breaks for Ctrl+Left and Ctrl+Right.
bool IsWordCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

int IsLatin1Printable(int code) {
    return (code >= 32 && code <= 126) || (code >= 160 && code <= 255);
}

// The box keeps its own reference to the font current at construction. Without a font the height
// is 0, and the code that measures text falls back to counting characters or to 0.
TextBox::TextBox(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, bool multiLine,
                 bool wordWrap, int32_t caseMode)
    : Control(parent, name, top, left, width, TextFont ? TextFont->lineHeight : 0), multiLine_(multiLine),
      wordWrap_(wordWrap), caseMode_(caseMode), font_(TextFont) {
    textColor_ = ColorRGBA{GuiTheme.text.red, GuiTheme.text.green, GuiTheme.text.blue, 255};
    history_.reserve(MaxHistoryEntries);
    // Leaves one display line before any text is set. The history stays empty until the first
    // Commit. A virtual call made here runs TextBox's own version even while a derived box is
    // being built.
    Relayout(std::string());
}

TextBox::~TextBox() = default;

int32_t TextBox::LineHeight() const {
    return font_ ? font_->lineHeight : 0;
}

std::string TextBox::FoldCase(const std::string& text) const {
    if (caseMode_ == 1)
        return ToLower(text);
    if (caseMode_ == 2)
        return ToUpper(text);
    return text;
}

// The edits in this file all change text_ through this call, so an override sees each replacement.
// It neither records history nor rebuilds lines_; the caller follows it with Commit or Relayout.
void TextBox::ReplaceText(std::string text) {
    text_ = std::move(text);
}

// Rebuilds lines_ from the text without touching text_, caret or anchor. Positions are turned into
// lines by adding up line sizes, so the display lines must stay character for character in step
// with text_.
void TextBox::Relayout(std::string text) {
    lines_.clear();
    text = FoldCase(RemoveAll("\r", text));
    if (multiLine_ && wordWrap_) {
        if (font_)
            font_->WrapText(lines_, text, width_ - rightPadding_ - leftPadding_);
        else
            lines_.push_back(text);
    } else if (multiLine_) {
        // Each line gets its break back so that the sizes add up to text positions. The last line
        // gets one too: "ab\ncd" becomes "ab\n" and "cd\n", 6 characters for a text of 5, which is
        // why callers cap results at TextLength().
        for (std::string& line : SplitString(text, '\n'))
            lines_.push_back(line + "\n");
    } else {
        // One space for one line feed keeps the length, so positions still match; text_ itself
        // keeps its line feeds.
        std::replace(text.begin(), text.end(), '\n', ' ');
        lines_.push_back(text);
    }
    // At least one line exists from here on, even for an empty text.
    if (lines_.empty())
        lines_.emplace_back();
    if (multiLine_)
        widestLine_ = font_ ? font_->GetMaxLineWidth(lines_) : 0;
}

// Ends an edit: records text_ if it differs from the current history entry, then lays it out. An
// unchanged text adds no entry, so nested or repeated calls do no harm. Callers already hold
// Screen, so that lock has to be re-entrant.
void TextBox::Commit() {
    ScopedLock lock(Screen);
    if (recordHistory_) {
        if (history_.empty() || (historyIndex_ < history_.size() && text_ != history_[historyIndex_])) {
            // A new text after an undo drops the entries that could have been redone. With {a, b,
            // c} at index 0, committing "d" takes off the bytes of b and c and leaves {a, d} at
            // index 1.
            for (size_t i = historyIndex_ + 1; i < history_.size(); ++i)
                historyBytes_ -= history_[i].size();
            // On an empty history this resize would add a blank entry at index 0.
            if (!history_.empty())
                history_.resize(historyIndex_ + 1);
            history_.push_back(text_);
            historyBytes_ += text_.size();
            historyIndex_ = static_cast<uint32_t>(history_.size() - 1);
            // Capped: the oldest texts go, never the one shown.
            while (history_.size() > 1 && (history_.size() > MaxHistoryEntries || historyBytes_ > MaxHistoryBytes)) {
                // The byte count and the index move with the erased front entry, so the index
                // still names the newest text. A single text above the byte limit is kept, as the
                // loop stops at one entry.
                historyBytes_ -= history_.front().size();
                history_.erase(history_.begin());
                --historyIndex_;
            }
        }
    }
    // Both branches lay out the same characters, because the entry at the index equals text_ by
    // now.
    if (recordHistory_ && historyIndex_ < history_.size())
        Relayout(history_[historyIndex_]);
    else
        Relayout(text_);
}

// The text is cleaned before it is stored, so the history holds the folded form without carriage
// returns. As it goes through Commit, a set text can be undone like a typed one.
void TextBox::SetText(const std::string& text) {
    ScopedLock lock(Screen);
    ReplaceText(RemoveAll("\r", FoldCase(text)));
    Commit();
    caret_ = anchor_ = TextLength() - 1;
}

std::string TextBox::GetSelectedText() {
    ScopedLock lock(Screen);
    if (caret_ == anchor_)
        return text_;
    const int32_t length = TextLength();
    // Clamping both ends makes a caret of -1 or one past the text harmless: if both lie beyond the
    // same end, the range is empty and substr starts at the length at most.
    const int32_t start = std::clamp(std::min(caret_, anchor_), 0, length);
    const int32_t end = std::clamp(std::max(caret_, anchor_), 0, length);
    return text_.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

// Removes the selected range and puts caret and anchor at its start, whichever way it was
// selected: "abcdef" with caret 4 and anchor 1 becomes "aef" with both at 1. It does not commit,
// so the caller can add its own change to the same history entry.
void TextBox::DeleteSelection() {
    ScopedLock lock(Screen);
    if (caret_ == anchor_)
        return;
    const int32_t length = TextLength();
    const int32_t start = std::clamp(std::min(caret_, anchor_), 0, length);
    const int32_t end = std::clamp(std::max(caret_, anchor_), 0, length);
    ReplaceText(text_.substr(0, static_cast<size_t>(start)) + text_.substr(static_cast<size_t>(end)));
    caret_ = anchor_ = start;
}

// Called after a caret move: with Shift held the anchor stays behind, and the gap between the two
// becomes the selection.
void TextBox::AnchorFollows() {
    if (!ShiftDown())
        anchor_ = caret_;
}

std::pair<int32_t, int32_t> TextBox::LineAndColumnOf(int32_t position) {
    ScopedLock lock(Screen);
    int32_t column = position;
    int32_t line = 0;
    for (const std::string& text : lines_) {
        const auto length = static_cast<int32_t>(text.size());
        if (length < column) {
            ++line;
            column -= length;
        } else if (length > column) {
            break;
        } else {
            // At the end of the line: a line ended by white space hands the position on.
            if (text.empty() || !IsWhiteSpace(text.back()))
                break;
            ++line;
            column = 0;
        }
    }
    return {line, column};
}

// Inverse of the line lookup: the sum of the sizes of the lines before this one. A line number
// past the end gives the size of all lines, which can exceed TextLength() by the added last break.
int32_t TextBox::LineStart(int32_t line) const {
    int32_t start = 0;
    for (int32_t i = 0; i < line && i < static_cast<int32_t>(lines_.size()); ++i)
        start += static_cast<int32_t>(lines_[static_cast<size_t>(i)].size());
    return start;
}

// With word wrap the key goes to the start of the whole text, as it does on one line; only
// unwrapped lines have a start of their own.
void TextBox::Home() {
    ScopedLock lock(Screen);
    if (CtrlDown() || !multiLine_ || wordWrap_)
        caret_ = 0;
    else
        caret_ = LineStart(LineAndColumnOf(caret_).first);
    AnchorFollows();
}

// On unwrapped lines the caret stops before the line's break. In "ab\ncd", caret 0 goes to 3 - 1 =
// 2, and caret 4 goes to 6 - 1 = 5, the text length.
void TextBox::End() {
    ScopedLock lock(Screen);
    if (CtrlDown() || !multiLine_ || wordWrap_)
        caret_ = TextLength();
    else
        caret_ = std::min(LineStart(LineAndColumnOf(caret_).first + 1) - 1, TextLength());
    AnchorFollows();
}

void TextBox::InsertTab() {
    ScopedLock lock(Screen);
    if (!multiLine_) {
        // A one-line box takes no tab; the key only drops the selection.
        anchor_ = caret_;
        Commit();
        return;
    }
    const int32_t caretLine = LineAndColumnOf(caret_).first;
    const int32_t anchorLine = LineAndColumnOf(anchor_).first;
    const bool shift = ShiftDown();
    // Within one line a selection is replaced rather than indented; indenting whole lines needs a
    // selection that spans several.
    if (caretLine == anchorLine) {
        DeleteSelection();
        const int32_t length = TextLength();
        if (shift) {
            if (caret_ > 0 && caret_ < length && text_[static_cast<size_t>(caret_ - 1)] == '\t') {
                ReplaceText(EraseChar(text_, caret_ - 1));
                --caret_;
            }
        } else {
            const int32_t at = std::clamp(caret_, 0, length);
            ReplaceText(::InsertText(text_, at, "\t"));
            caret_ = at + 1;
        }
        anchor_ = caret_;
        Commit();
        return;
    }
    const int32_t first = std::min(caretLine, anchorLine);
    // The line lookup can return one past the last line, so the upper end is capped before lines_
    // is indexed.
    const int32_t last = std::min(std::max(caretLine, anchorLine), static_cast<int32_t>(lines_.size()) - 1);
    // Within the text, so that shifting them by the lines cannot overflow.
    int32_t low = std::clamp(std::min(caret_, anchor_), 0, TextLength());
    int32_t high = std::clamp(std::max(caret_, anchor_), 0, TextLength());
    // Remembered so that the selection keeps its direction once both ends have been moved.
    const bool caretIsHigh = caret_ >= anchor_;
    if (shift) {
        bool firstLost = false;
        bool lastLost = false;
        for (int32_t line = first; line <= last; ++line) {
            std::string& display = lines_[static_cast<size_t>(line)];
            if (display.empty() || !IsWhiteSpace(display.front()))
                continue;
            const int32_t start = LineStart(line);
            if (start < TextLength())
                ReplaceText(EraseChar(text_, start));
            // The display line shrinks along with the text because LineStart adds up these sizes
            // for the next line; the real relayout comes only with Commit.
            display.erase(0, 1);
            firstLost = firstLost || line == first;
            lastLost = lastLost || line == last;
        }
        if (firstLost)
            low = std::max(0, low - 1);
        if (lastLost && high > last - first)
            high -= last - first + 1;
    } else {
        // Puts a tab before each selected line, in text_ and lines_ alike, so that the next
        // LineStart is right. The low end moves by the one tab before it, the high end by one per
        // line: "a\nb" selected from 0 to 3 becomes "\ta\n\tb" selected from 1 to 5.
        for (int32_t line = first; line <= last; ++line) {
            ReplaceText(::InsertText(text_, std::min(LineStart(line), TextLength()), "\t"));
            lines_[static_cast<size_t>(line)].insert(0, "\t");
        }
        low += 1;
        high += last - first + 1;
    }
    caret_ = caretIsHigh ? high : low;
    anchor_ = caretIsHigh ? low : high;
    Commit();
}

void TextBox::DeleteForward() {
    ScopedLock lock(Screen);
    if (caret_ != anchor_)
        DeleteSelection();
    else if (caret_ >= 0 && caret_ < TextLength())
        ReplaceText(EraseChar(text_, caret_));
    anchor_ = caret_;
    Commit();
}

void TextBox::DeleteBackward() {
    ScopedLock lock(Screen);
    if (caret_ != anchor_) {
        DeleteSelection();
    } else if (caret_ > 0) {
        // A caret left beyond the text, for instance by an undo, only steps back; there is no
        // character before it to erase.
        if (caret_ <= TextLength())
            ReplaceText(EraseChar(text_, caret_ - 1));
        --caret_;
    }
    if (text_.empty())
        caret_ = 0;
    anchor_ = caret_;
    Commit();
}

void TextBox::InsertNewline() {
    ScopedLock lock(Screen);
    DeleteSelection();
    // This commits, so lines_ already contains the new break when the caret's line is looked up
    // below.
    InsertText("\n");
    if (multiLine_) {
        const auto line = static_cast<size_t>(LineAndColumnOf(caret_).first);
        if (autoIndent_ && line < lines_.size() && !lines_[line].empty()) {
            const std::string& display = lines_[line];
            const auto tabs = static_cast<int32_t>(
                std::find_if(display.begin(), display.end(), [](char c) { return c != '\t'; }) - display.begin());
            const int32_t at = std::clamp(caret_, 0, TextLength());
            ReplaceText(::InsertText(text_, at, std::string(static_cast<size_t>(tabs), '\t')));
            caret_ = at + tabs;
        }
    }
    anchor_ = caret_;
    Commit();
}

// Keeps the caret's pixel position rather than its column, as letters differ in width: the width
// up to the caret in the current line is turned into a character index in the target line. Moves
// beyond the first or last line do nothing.
void TextBox::MoveCaretVertically(int32_t direction) {
    ScopedLock lock(Screen);
    if (text_.empty()) {
        caret_ = 0;
        return;
    }
    if (!multiLine_)
        return;
    const auto [line, column] = LineAndColumnOf(caret_);
    const int32_t target = line + direction;
    const auto count = static_cast<int32_t>(lines_.size());
    if (target < 0 || target >= count || line < 0)
        return;
    // The caret's line may be one past the last; moving up from there is allowed and measures an
    // empty string.
    const std::string current = line < count ? lines_[static_cast<size_t>(line)] : std::string();
    const std::string& above = lines_[static_cast<size_t>(target)];
    const int32_t x = font_ ? font_->GetPrefixWidth(current, column) : column;
    int32_t index = font_ ? font_->GetCharIndexAt(x, above) : x;
    // Keeps the caret before the target line's break: in "ab\n" the index is at most 2. An empty
    // line gives 0.
    index = std::max(0, std::min(index, static_cast<int32_t>(above.size()) - 1));
    caret_ = LineStart(target) + index;
    AnchorFollows();
}

void TextBox::CaretUp() {
    MoveCaretVertically(-1);
}

void TextBox::CaretDown() {
    MoveCaretVertically(1);
}

// With Ctrl the caret goes to the nearest non-word character on its left, or to 0. In "foo bar" it
// goes from 7 to 3, then to 0.
void TextBox::CaretLeft() {
    ScopedLock lock(Screen);
    if (text_.empty()) {
        caret_ = 0;
        return;
    }
    if (caret_ > 0) {
        if (CtrlDown()) {
            int32_t at = 0;
            for (int32_t i = std::min(caret_, TextLength()) - 1; i >= 0; --i) {
                if (!IsWordCharacter(text_[static_cast<size_t>(i)])) {
                    at = i;
                    break;
                }
            }
            caret_ = at;
        } else {
            --caret_;
        }
    }
    AnchorFollows();
}

void TextBox::CaretRight() {
    ScopedLock lock(Screen);
    if (text_.empty()) {
        caret_ = 0;
        return;
    }
    const int32_t length = TextLength();
    if (caret_ < length) {
        if (CtrlDown()) {
            int32_t at = length;
            // Starts one past the caret, so a caret standing on a separator still moves on: in
            // "foo bar" from 0 to 3, then to 7.
            for (int32_t i = std::max(caret_ + 1, 0); i < length; ++i) {
                if (!IsWordCharacter(text_[static_cast<size_t>(i)])) {
                    at = i;
                    break;
                }
            }
            caret_ = at;
        } else {
            ++caret_;
        }
    }
    AnchorFollows();
}

void TextBox::SelectAll() {
    ScopedLock lock(Screen);
    anchor_ = 0;
    caret_ = TextLength();
}

void TextBox::Cut() {
    std::string taken;
    {
        ScopedLock lock(Screen);
        taken = GetSelectedText();
        DeleteForward();
        Commit();
    }
    CopyTextToClipboard(taken);
}

void TextBox::Copy() {
    CopyTextToClipboard(GetSelectedText());
}

std::string TextBox::TypedForm(const std::string& text) const {
    std::string typed;
    typed.reserve(text.size());
    // Read as unsigned, so that characters above 127 reach the filter as 128-255 and not as
    // negative numbers.
    for (const unsigned char code : text) {
        switch (code) {
        case '\t':
        case '\n':
            // Tab and Enter insert themselves only with several lines.
            if (multiLine_)
                typed.push_back(static_cast<char>(code));
            continue;
        // These codes mirror the editing keys in OnKey; a key added there belongs here too.
        // Dropping 13 turns a pasted "a\r\nb" into "a\nb" with several lines, and into "ab" on one
        // line.
        case 1:
        case 3:
        case 8:
        case 13:
        case 22:
        case 24:
        case 25:
        case 26:
        case 27:
            // Editing keys: typed, they act and insert nothing.
            continue;
        default:
            break;
        }
        if (filter_ && !filter_(code))
            continue;
        typed.push_back(static_cast<char>(code));
    }
    return FoldCase(typed);
}

void TextBox::Paste() {
    // Read before the lock is taken, as the clipboard is not to be called under it.
    const std::string pasted = PasteTextFromClipboard();
    ScopedLock lock(Screen);
    autoIndent_ = false;
    recordHistory_ = false;
    DeleteSelection();
    if (caret_ < 0)
        caret_ = 0;
    // The caret stays before the pasted text, as the box always did.
    ReplaceText(::InsertText(text_, std::min(caret_, TextLength()), TypedForm(pasted)));
    autoIndent_ = true;
    // Asks KeepsHistory instead of setting true, so that a paste does not switch recording on for
    // a box that keeps none. The Commit after it records removal and insertion as one step.
    recordHistory_ = KeepsHistory();
    Commit();
}

// Moves the index back and shows that entry; later entries stay for Redo until a different text is
// committed. The caret is not moved, so it may end up beyond a shorter text.
void TextBox::Undo() {
    ScopedLock lock(Screen);
    if (historyIndex_ == 0)
        return;
    --historyIndex_;
    if (historyIndex_ < history_.size()) {
        ReplaceText(history_[historyIndex_]);
        Relayout(text_);
    }
}

void TextBox::Redo() {
    ScopedLock lock(Screen);
    if (static_cast<size_t>(historyIndex_) + 1 >= history_.size())
        return;
    ++historyIndex_;
    ReplaceText(history_[historyIndex_]);
    Relayout(text_);
}

// Replaces the selection with the text and puts the caret after it. The character filter is not
// applied here: OnKey and TypedForm do that before text reaches the box.
void TextBox::InsertText(const std::string& text) {
    ScopedLock lock(Screen);
    DeleteSelection();
    const int32_t at = std::clamp(caret_, 0, TextLength());
    const std::string folded = FoldCase(text);
    // The leading :: picks the free string helper; without it the name would mean this method.
    ReplaceText(::InsertText(text_, at, folded));
    caret_ = at + static_cast<int32_t>(folded.size());
    anchor_ = caret_;
    Commit();
}

// Character codes and virtual keys share one number range, kept apart by the 256: 35 is the
// character '#', while 35 + 256 is the End key. Control codes are matched before the filter is
// asked, so a filter cannot disable them.
bool TextBox::OnKey(int32_t code) {
    BringToFront();
    bool notify = false;
    switch (code) {
    case 1:
        SelectAll();
        break;
    case 3:
        Copy();
        break;
    case 8:
        DeleteBackward();
        notify = true;
        break;
    case 9:
        InsertTab();
        break;
    case 10:
    case 13:
        // On one line Enter inserts nothing but still notifies the parent.
        if (multiLine_)
            InsertNewline();
        notify = true;
        break;
    case 22:
        Paste();
        break;
    case 24:
        Cut();
        break;
    case 25:
        Redo();
        break;
    case 26:
        Undo();
        break;
    // Escape counts as handled, though it changes nothing.
    case 27:
        break;
    case 35 + 256:
        End();
        break;
    case 36 + 256:
        Home();
        break;
    case 37 + 256:
        CaretLeft();
        break;
    case 38 + 256:
        CaretUp();
        break;
    case 39 + 256:
        CaretRight();
        break;
    case 40 + 256:
        CaretDown();
        break;
    case 46 + 256:
        DeleteForward();
        notify = true;
        break;
    default:
        if (code < 0 || code > 255)
            return false;
        if (filter_ && !filter_(code))
            return false;
        InsertText(std::string(1, static_cast<char>(code)));
        notify = true;
        break;
    }
    // Outside the Screen lock: the parent may re-lay its form.
    if (notify && notifyOnEdit_)
        NotifyParent();
    return true;
}

bool TextBox::SerializeState(bool save, int32_t, TiXmlNode* node) {
    if (!node)
        return false;
    if (save) {
        auto* element = new TiXmlElement(GetName());
        element->SetAttribute("Text", GetText());
        // The node takes ownership of the element, so it is not deleted here.
        node->LinkEndChild(element);
        return true;
    }
    const TiXmlElement* element = node->FirstChildElement(GetName());
    const char* text = element ? element->Attribute("Text") : nullptr;
    // A missing element or attribute empties the box instead of leaving its old text.
    SetText(text ? text : "");
    return true;
}

// Several lines take the height offered; a one-line box keeps its own.
int32_t TextBox::MeasureHeight(int32_t minimum) {
    return multiLine_ ? minimum : height_.load();
}

int32_t TextBox::GetFixedWidth() {
    return width_;
}

int32_t TextBox::GetFixedHeight() {
    return LineHeight();
}

int32_t TextBox::GetCaret() {
    ScopedLock lock(Screen);
    return caret_;
}

int32_t TextBox::GetAnchor() {
    ScopedLock lock(Screen);
    return anchor_;
}

// Stored as given, without clamping; the editing operations cope with values outside the text.
void TextBox::SetCaretAndAnchor(int32_t caret, int32_t anchor) {
    ScopedLock lock(Screen);
    caret_ = caret;
    anchor_ = anchor;
}

// Returns a copy made under the lock, so the caller can walk it while another thread sets a new
// text.
std::vector<std::string> TextBox::GetLines() {
    ScopedLock lock(Screen);
    return lines_;
}

std::vector<std::string> TextBox::GetHistory() {
    ScopedLock lock(Screen);
    return history_;
}

uint32_t TextBox::GetHistoryIndex() {
    ScopedLock lock(Screen);
    return historyIndex_;
}

// Measured only for several lines; a one-line box keeps the initial 0.
int32_t TextBox::GetWidestLine() {
    ScopedLock lock(Screen);
    return widestLine_;
}

// Plain pointers: the box does not delete the sliders, so they have to outlive its use of them.
void TextBox::SetScrollSliders(Slider* vertical, Slider* horizontal) {
    verticalSlider_ = vertical;
    horizontalSlider_ = horizontal;
}
