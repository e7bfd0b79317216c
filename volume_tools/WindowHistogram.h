// The histogram control of the volume visualisation form: shows the histogram of the current
// frame of the atlas view's volume set and edits that frame's window limits, scan threshold and
// transfer-function points. It keeps no copy of the volume: every handler and drawing looks the
// set and frame up again. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/Control.h"
#include "gui/GuiTheme.h"
#include "render/TransferFunction.h"

class BasicVolumeTexture;
class Menu;

// A pointer position in the control's unit square: x 0 at the left edge to 1 at the right, y 0
// at the bottom to 1 at the top. The event is in the parent's coordinates, as the rectangle.
struct HistogramPoint {
    double x = 0.0;
    double y = 0.0;
};
HistogramPoint HistogramPointAt(double eventX, double eventY, int32_t left, int32_t top, int32_t width, int32_t height);

// The handle near x within the tolerance: 3 the scan threshold, 1 the window minimum, 2 the
// maximum, 0 none (and for no frame). The nearer wins, a tie keeps the earlier of threshold,
// minimum, maximum; in edit mode only the threshold counts.
int32_t FindWindowLimitAt(double x, double tolerance, BasicVolumeTexture* frame, bool editing);
// The point within the tolerances nearest in x (y does not count; a tie keeps the earlier in
// position order); empty for none or no frame.
TransferFunctionPresetPtr FindPresetAt(double x, double y, double toleranceX, double toleranceY,
                                       BasicVolumeTexture* frame);

class WindowHistogram : public Control {
  public:
    WindowHistogram(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~WindowHistogram() override;

    // Saves the alignment of the set's volumes.
    void EventOccured(Control* sender) override;
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    int32_t GetFixedHeight() override { return 100; }

    // The current frame's table rebuilt, then every volume's alignment file written; nothing
    // without a current frame.
    virtual void ApplyTransferFunction();
    // Empties the current frame's points and rebuilds its table; writes no file.
    void ClearTransferFunction(std::string text, void* userData);
    void AddRandomColorPreset(double x, double y);
    void AddPresetAt(const std::array<uint8_t, 4>& color, double x, double y);
    void OnChangeColor(std::string text, void* userData);
    void OnRemovePreset(std::string text, void* userData);
    void OnColorPicked(Control* requester, ColorRGBA* color);

    bool IsEditing() const { return editing_; }
    void SetEditing(bool editing) { editing_ = editing; }
    int32_t GetGrabbedHandle() const { return grabbed_; }
    TransferFunctionPresetPtr GetHoveredPreset() const { return hovered_; }
    TransferFunctionPresetPtr GetMenuPreset() const { return menuPreset_; }
    TransferFunctionPresetPtr GetColorPreset() const { return colorPreset_; }
    Menu* GetIdleMenu() const { return idleMenu_; }
    Menu* GetEditingMenu() const { return editingMenu_; }
    Menu* GetPresetMenu() const { return presetMenu_; }

  private:
    // The pointer in the unit square; false while the control has no size.
    bool PointAt(const MouseEventArgs& event, HistogramPoint& point);

    bool editing_ = false;
    Menu* idleMenu_ = nullptr;
    Menu* editingMenu_ = nullptr;
    Menu* presetMenu_ = nullptr;
    TransferFunctionPresetPtr hovered_;
    int32_t grabbed_ = 0;
    TransferFunctionPresetPtr menuPreset_;
    TransferFunctionPresetPtr colorPreset_;
    // What the shared picker edits: the picker binds a ColorRGBA, a point holds four bytes.
    ColorRGBA pickedColor_;
};
