// The frameless, dockable variant of Form. Docked to a screen edge it draws as a plain panel
// with a tab sticking out into the screen; with auto-hide on it slides away behind its edge a
// second after the pointer left it (3 units and the tab stay visible) and slides back when
// the pointer comes over it. Its context menu's "Movable" turns it into a floating form that
// looks and behaves like a Form, with a restore box that docks it again. Main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "gui/Form.h"

class CheckBox;
class Menu;
class PictureButton;

class MinimalForm : public Form {
  public:
    // An extended auto-hiding form starts sliding away once unused for longer than this.
    static constexpr int64_t AutoHideDelayMs = 1000;
    enum SlideState : int32_t {
        Retracted = 0,
        Retracting = 1,
        Extending = 2,
        Extended = 3,
    };
    enum Edge : int32_t {
        EdgeNone = 0,
        EdgeTop = 1,
        EdgeLeft = 2,
        EdgeBottom = 3,
        EdgeRight = 4,
    };

    // A Form without close box, neither resizable nor movable until a subclass or
    // SetAutoHide allows sliding.
    MinimalForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    // Deletes the auto-hide box, the restore box and the context menu.
    ~MinimalForm() override;

    // Docked: content and, unless retracted, the children; no clip, border or highlight.
    void Draw() override;
    // Docked: the tab belongs to the form.
    bool Contains(const MouseEventArgs& event) override;
    // The restore box docks a floating form again.
    void EventOccured(Control* sender) override;
    // Docked: keeps a settled form at its edge position; no title band, no screen cap.
    void Arrange(int32_t horizontalMargin, int32_t verticalMargin) override;
    // Activity, auto-hide and one slide step per frame; a floating form is kept on screen.
    void OnUpdate() override;
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    // Opens the context menu at the pointer (when enabled).
    void OnRightClick(MouseEventArgs& event) override;
    // On the tab (or continuing such a drag) the form slides along its edge.
    void OnLeftDrag(MouseEventArgs& event) override;

    virtual void DrawEdgeTab(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void DrawHorizontalTab();
    virtual void DrawVerticalTab();
    // The event lies on the tab, bounds inclusive (parent's coordinates); never for edge 0.
    virtual bool IsInEdgeZone(const MouseEventArgs& event);

    // Docks to the edge (0 undocks) with auto-hide on for any edge; slidable lets the form
    // move along its edge.
    void SetAutoHide(int32_t edge, bool slidable);
    // A retracted form starts sliding out.
    void Extend();
    // An extended auto-hiding form starts sliding away.
    void Retract();
    // "Movable": the docked geometry is kept, the form floats with a title band.
    void MakeFloating(std::string itemText, void* userValue);

    int32_t GetSlideState() const { return slideState_; }
    int32_t GetDockingEdge() const { return dockingEdge_; }
    int32_t GetSlideRemaining() const { return slideRemaining_; }
    int32_t GetTabLength() const { return tabLength_; }
    int32_t GetTextWidth() const { return textWidth_; }
    bool IsAutoHide() const { return autoHide_; }
    void SetAutoHideFlag(bool autoHide) { autoHide_ = autoHide; }
    bool IsFloating() const { return floating_; }
    bool IsContextMenuEnabled() const { return contextMenuEnabled_; }
    void SetContextMenuEnabled(bool enabled) { contextMenuEnabled_ = enabled; }
    CheckBox* GetAutoHideBox() const { return autoHideBox_; }
    PictureButton* GetRestoreBox() const { return restoreBox_; }
    Menu* GetMinimalContextMenu() const { return contextMenu_; }

  protected:
    // The auto-hide box's place on the tab for the docking edge.
    void PlaceAutoHideBox();
    // Settled positions: snapped to the edge (extended) or showing 3 units (retracted).
    void MoveToSnappedPosition();
    void MoveToRetractedPosition();
    // One slide step (see OnUpdate).
    void SlideStep(int64_t now);
    // Asks for the frame that takes the slide on, or for the one that ends the auto-hide delay.
    void AskForNextStep(bool renewed);
    int32_t BoxWidth() const;
    int32_t BoxHeight() const;

    std::atomic<int32_t> slideState_{Extended};
    int32_t dockingEdge_ = EdgeNone;
    int32_t slideRemaining_ = 0;
    // GuiClockMilliseconds: the last moment the form counted as in use, and when the slide
    // under way began.
    int64_t lastActiveTime_ = 0;
    int64_t slideStartTime_ = 0;
    int32_t tabLength_ = 0;
    int32_t textWidth_ = 0;
    // Owned; a child only while a docking edge is set.
    CheckBox* autoHideBox_ = nullptr;
    bool autoHide_ = false;
    bool contextMenuEnabled_ = true;
    // Owned: "MinimalFormContextMenu" with "Movable".
    Menu* contextMenu_ = nullptr;
    bool floating_ = false;
    // Owned: "MinimizeBox", shown only while floating.
    PictureButton* restoreBox_ = nullptr;
    int32_t savedLeft_ = 0;
    int32_t savedTop_ = 0;
    int32_t savedWidth_ = 0;
    int32_t savedHeight_ = 0;
    bool savedMovableVertically_ = false;
    bool savedMovableHorizontally_ = false;
};
