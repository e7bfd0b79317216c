// The editable text field: one line, or several lines with optional word wrap; a caret and a
// selection, keyboard editing, the clipboard, an undo history of whole texts, optional case
// folding and a character filter that forms replace (pasted text passes it as typed text does).
// PasswordBox is the one-line box that shows an asterisk per character and keeps its text off the
// clipboard, out of the history and out of saved state.
//
// A position is a gap index from 0 to the text length; the selection is the half-open range
// between caret and anchor. Every operation tolerates a caret or anchor outside the text
// (SetText, Undo and Redo can leave them there). Workers may call SetText while the main thread
// edits, so every operation on text, caret, anchor, history or lines holds the box's Screen
// lock; the clipboard and the parent are called outside it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/Control.h"

class Font;
class Slider;

// The default character filter: Latin-1 printable codes (32-126, 160-255), whatever the locale.
int IsLatin1Printable(int code);

class TextBox : public Control {
  public:
    // Non-zero accepts the character code (0-255).
    using CharacterFilter = int (*)(int);
    // The history keeps at most this many texts and this many bytes; the oldest go first.
    static constexpr size_t MaxHistoryEntries = 100;
    static constexpr size_t MaxHistoryBytes = 16u * 1024u * 1024u;

    // One line of the current GUI font high. Case mode: 0 keeps the case, 1 folds inserted and
    // set texts to lower case, 2 to upper case.
    TextBox(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, bool multiLine,
            bool wordWrap, int32_t caseMode);
    ~TextBox() override;

    // Folds the case, removes carriage returns, commits; caret and anchor at length - 1 (kept
    // as the box always did: -1 for an empty text). Any thread.
    void SetText(const std::string& text) override;
    // The whole text without a selection, else the selected characters.
    virtual std::string GetSelectedText();

    // --- Editing and caret operations (main thread), read Shift and Ctrl from KeyState ---
    virtual void Home();
    virtual void End();
    virtual void InsertTab();
    virtual void DeleteForward();
    virtual void DeleteBackward();
    virtual void InsertNewline();
    virtual void CaretUp();
    virtual void CaretDown();
    virtual void CaretLeft();
    virtual void CaretRight();
    virtual void SelectAll();
    virtual void Cut();
    virtual void Copy();
    virtual void Paste();
    virtual void Undo();
    virtual void Redo();
    virtual void InsertText(const std::string& text);

    void OnUpdate() override;
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnMouseWheel(MouseEventArgs& event) override;
    // A character code, or a virtual-key code + 256; false for a rejected character or an
    // unknown key.
    bool OnKey(int32_t code) override;
    // "Text" in an element named after the box.
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;
    int32_t MeasureHeight(int32_t minimum) override;
    int32_t GetFixedWidth() override;
    int32_t GetFixedHeight() override;

    // --- Reading the state (any thread) ---
    int32_t GetCaret();
    int32_t GetAnchor();
    void SetCaretAndAnchor(int32_t caret, int32_t anchor);
    std::vector<std::string> GetLines();
    std::vector<std::string> GetHistory();
    uint32_t GetHistoryIndex();
    int32_t GetWidestLine();
    // The line and column of a position by the display lines (multi-line rule).
    std::pair<int32_t, int32_t> LineAndColumnOf(int32_t position);
    // The position a point gives (event in the parent's coordinates), scroll offsets included.
    int32_t HitTest(const MouseEventArgs& event);
    // The scroll offsets in pixels (multi-line; 0 without sliders).
    int32_t HorizontalOffset();
    int32_t VerticalOffset();

    void SetCharacterFilter(CharacterFilter filter) { filter_ = filter; }
    void SetNotifyOnEdit(bool notify) { notifyOnEdit_ = notify; }
    void SetScrollSliders(Slider* vertical, Slider* horizontal);
    void SetTextColor(const ColorRGBA& color) { textColor_ = color; }
    bool IsMultiLine() const { return multiLine_; }
    const std::shared_ptr<Font>& GetFont() const { return font_; }

  protected:
    // Replaces the stored text (PasswordBox wipes the old storage).
    virtual void ReplaceText(std::string text);
    // The display lines of a text.
    virtual void Relayout(std::string text);
    // PasswordBox records no history.
    virtual bool KeepsHistory() const { return true; }
    // Records the text in the history (when recording) and rebuilds the display lines.
    void Commit();
    void DeleteSelection();
    // Unless Shift is down, the anchor moves to the caret.
    void AnchorFollows();
    int32_t TextLength() const { return static_cast<int32_t>(text_.size()); }
    int32_t LineStart(int32_t line) const;
    int32_t LineHeight() const;
    std::string FoldCase(const std::string& text) const;
    // What typing the text's characters one by one would insert: the filter's refusals, the
    // editing keys' codes, and tabs and line feeds on one line, dropped; the case folded.
    std::string TypedForm(const std::string& text) const;
    void MoveCaretVertically(int32_t direction);
    // Brings the parent to the front and tells it about this box.
    void RaiseAndNotifyParent();

    int32_t caret_ = 0;
    int32_t anchor_ = 0;
    bool multiLine_ = false;
    bool wordWrap_ = false;
    std::vector<std::string> lines_;
    int32_t widestLine_ = 0;
    int32_t caseMode_ = 0;
    bool autoIndent_ = true;
    bool recordHistory_ = true;
    std::vector<std::string> history_;
    size_t historyBytes_ = 0;
    uint32_t historyIndex_ = 0;
    Slider* verticalSlider_ = nullptr;
    Slider* horizontalSlider_ = nullptr;
    int32_t leftPadding_ = 4;
    int32_t rightPadding_ = 4;
    int32_t topPadding_ = 2;
    int32_t bottomPadding_ = 2;
    ColorRGBA textColor_;
    bool notifyOnEdit_ = true;
    CharacterFilter filter_ = IsLatin1Printable;
    std::shared_ptr<Font> font_;
};

// A one-line box in the fixed-pitch font showing one asterisk per character. Its text never
// reaches the clipboard, the history, the display lines or saved state, and its storage is
// zeroed when replaced and at destruction.
class PasswordBox : public TextBox {
  public:
    PasswordBox(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width);
    ~PasswordBox() override;

    void DrawContent() override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    // Deletes only: nothing reaches the clipboard.
    void Cut() override;
    void Copy() override {}
    // Saves and restores nothing.
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;
    // Where the mask starts in the box (its right end stays visible when it is wider).
    int32_t MaskLeft();

  protected:
    // The caret index a click gives on the mask (event in the parent's coordinates).
    int32_t MaskIndexAt(const MouseEventArgs& event);
    void ReplaceText(std::string text) override;
    void Relayout(std::string text) override;
    bool KeepsHistory() const override { return false; }
};
