// The text control: a caption or a paragraph that word-wraps to the label's width (or is
// shortened to one line with "..."), aligned left, centred or right, optionally turned for a
// vertical caption. Every label shares one context menu, "LabelContextMenu", whose one item
// "Read This" speaks the label's text. Worker threads may set a label's text: the text, its
// wrapped lines, the sizes they give and the drawing of them are guarded by the label's
// Screen lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/Control.h"
#include "gui/ControlLook.h"
#include "gui/Texture.h"

class Font;
class Menu;
class TextToSpeech;

struct LabelMargins {
    int32_t left = 4;
    int32_t right = 4;
    int32_t top = 2;
    int32_t bottom = 2;
};

enum LabelAlignment : int32_t {
    LabelAlignLeft = 0,
    LabelAlignCentre = 1,
    LabelAlignRight = 2,
};

// The start of each line of the given widths: left at the left margin, centred by halves
// rounded towards zero (the margins do not shift it), right against the right margin; one
// line height apart below the top margin. Any other alignment places nothing.
std::vector<TextPlacement> PlaceLabelLines(int32_t alignment, int32_t width, const LabelMargins& margins,
                                           int32_t lineHeight, const std::vector<int32_t>& lineWidths);

class Label : public Control {
  public:
    // One line of the current GUI font high; the text is set (and measured) at once.
    Label(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, const std::string& text,
          int32_t alignment);
    ~Label() override;

    // Stores the text and, under the Screen lock, wraps or shortens it to the width and sets
    // the height (and a width of 0) from it. Any thread.
    void SetText(const std::string& text) override;
    // The text width plus the side margins (0 for a label of width 0), as the last SetText
    // measured it.
    int32_t GetMeasuredWidth();
    // The wrapped lines (empty when the text is drawn whole).
    std::vector<std::string> GetLines();
    virtual void DrawText(const ColorRGBA& color);

    // Wraps the text again for a changed width.
    void Arrange(int32_t horizontalMargin, int32_t verticalMargin) override;
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    // Opens the shared menu at the pointer for this label; also while disabled.
    void OnRightClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    // Stops the wheel: a turn over a label does not reach its form.
    void OnMouseWheel(MouseEventArgs& event) override;
    // A label keeps its size once it has one.
    int32_t MeasureWidth(int32_t minimum) override;
    int32_t MeasureHeight(int32_t minimum) override;
    int32_t GetFixedWidth() override;
    int32_t GetFixedHeight() override;

    // These change how the next SetText lays the text out.
    void SetSingleLine(bool singleLine);
    void SetMargins(const LabelMargins& margins);
    void SetAlignment(int32_t alignment);
    void SetVertical(bool vertical);
    void SetTextColor(const ColorRGBA& color);
    const ColorRGBA& GetTextColor() const { return textColor_; }
    Texture& GetPicture() { return picture_; }

  protected:
    bool singleLine_ = false;
    ColorRGBA textColor_;
    std::vector<std::string> lines_;
    LabelMargins margins_;
    int32_t measuredWidth_ = 0;
    std::shared_ptr<Font> font_;
    bool vertical_ = false;
    int32_t alignment_ = LabelAlignLeft;
    Texture picture_;
};

// The menu every label opens on a right click: one item, "Read This", which speaks the text
// of the label it was opened for. Made on first use and never destroyed.
Menu* LabelContextMenu();
// The speech object of "Read This". Made on first use and never destroyed.
TextToSpeech* LabelSpeech();
