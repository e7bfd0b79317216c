// A control that shows one picture, fitted into its area with the aspect ratio kept and
// letter-boxed in the background colour. Subclasses build the picture in RebuildTexture.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Control.h"
#include "gui/Texture.h"

class Menu;
class MouseEventArgs;

class ImageViewBase : public Control {
  public:
    ImageViewBase(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~ImageViewBase() override;

    void EventOccured(Control* sender) override;
    void OnUpdate() override;
    void DrawContent() override;
    void OnLeftClick(MouseEventArgs& event) override;
    int32_t GetFixedWidth() override;
    int32_t GetFixedHeight() override;

    // Uploads the subclass's picture; called only where a GL context is current.
    virtual void RebuildTexture() = 0;

    Menu* GetContextMenu() { return contextMenu_; }
    const Texture& GetTexture() const { return texture_; }
    float GetValueMinimum() const { return valueMinimum_; }
    float GetValueMaximum() const { return valueMaximum_; }
    void SetValueRange(float minimum, float maximum) {
        valueMinimum_ = minimum;
        valueMaximum_ = maximum;
    }

  protected:
    // Moves a slice index one step for a right drag (dy < 0 forward) or a wheel (> 0 forward),
    // keeping it within [0, depth - 1].
    static void StepSlice(uint32_t& slice, uint32_t depth, const MouseEventArgs& event, bool wheel);

    Menu* contextMenu_ = nullptr;
    Texture texture_;
    std::string captionTemplate_;
    float valueMinimum_ = 0.0f;
    float valueMaximum_ = 0.0f;
};
