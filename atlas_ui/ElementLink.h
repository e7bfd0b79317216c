// A line of a knowledge page that links to an atlas structure: hovering highlights the
// structure, a click opens its page in the content browser, Shift+click shows or hides it on
// both sides and a right click opens the element context menu for it.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Label.h"

struct Element;
class Menu;

// The link colour of element and address links.
inline constexpr ColorRGBA PageLinkColor{128, 128, 255, 255};

class ElementLink : public Label {
  public:
    ElementLink(Control* parent, int32_t top, int32_t left, int32_t width, const std::string& text, int32_t elementId);

    // Resolves the element record (made when missing) the first time.
    void OnUpdate() override;
    void DrawContent() override;
    // The whole rectangle, unless hidden or disabled.
    bool Contains(const MouseEventArgs& event) override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    // Passed on to the page, so the page scrolls.
    void OnMouseWheel(MouseEventArgs& event) override;

    // Highlight while hovered or highlighted, the element's colour while shown on a side,
    // otherwise the link colour.
    ColorRGBA LinkColor();
    int32_t GetElementId() const { return elementId_; }
    Element* GetElement() const { return element_; }

  private:
    // Highlights the element alone and shows its name on the key form.
    void HighlightAlone();

    Element* element_ = nullptr;
    int32_t elementId_ = 0;
};

