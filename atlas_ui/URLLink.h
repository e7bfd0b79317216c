// A line of a knowledge page that links to a web address: hovering highlights it and a click
// hands the address to the desktop (http and https only). Each address link of the run has
// its own number, which is also the id of the element record carrying its highlight.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Label.h"

struct Element;

class URLLink : public Label {
  public:
    // Takes the next link number of the run (the first link gets 1).
    URLLink(Control* parent, int32_t top, int32_t left, int32_t width, const std::string& text,
            const std::string& address);

    void OnUpdate() override;
    void DrawContent() override;
    // Only over the drawn text and the label margins, while enabled and shown.
    bool Contains(const MouseEventArgs& event) override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    void OnMouseWheel(MouseEventArgs& event) override;

    ColorRGBA LinkColor();
    int32_t GetLinkNumber() const { return linkNumber_; }
    const std::string& GetAddress() const { return address_; }

  private:
    void HighlightAlone();

    Element* element_ = nullptr;
    int32_t linkNumber_ = 0;
    std::string address_;
};
