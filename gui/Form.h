// The GUI's tool window: a Control with a textured frame, a 24-unit title band showing its
// text, an optional close box and margins along its edges. Dragging the title band moves it,
// dragging an edge the form allows resizes it, and the pointer shape tells which. Its content
// is one VerticalLayout placed inside the margins below the title band, and the form grows to
// what the content needs, never beyond the screen. Visibility, position and title are saved
// as XML attributes.
//
// Threads: a form may be built on a worker (it stays hidden until shown, so it is never drawn
// or hit half-built); Show, Hide, ToggleVisible and BringToFront may be called from workers,
// as they touch only the atomic flag and geometry and reorder under GuiTreeLock. Re-laying a
// shown form (Arrange, SetContent) stays on the main thread: workers post it to
// MainTaskQueue. Shared-owned forms are made with MakeSharedControl.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "gui/Control.h"
#include "gui/DisplayList.h"

class ClassPicture;
class PictureButton;
class VerticalLayout;

// The frame pictures every form shares: 117 top corners, 116 title band, 134 bottom corners,
// 132 body fill, 133 frame lines. Each loads at the first call with a current context, in the
// order 132, 133, 134, 116, 117; one that fails stays empty (and is tried again later).
void LoadFormFramePictures();
// One of the five above; any other number gives the body fill.
const ClassPicture& FormFramePicture(uint16_t resource);

// A width with a positive remainder is rounded up to the next multiple of 4.
int32_t RoundFormWidth(int32_t width);

class Form : public Control {
  public:
    enum DragMode : int32_t {
        DragMove = 1,
        DragLeft = 2,
        DragRight = 4,
        DragBottom = 8,
        DragSlide = 16, // MinimalForm
        DragTop = 32,
    };
    static constexpr int32_t TitleBandHeight = 24;

    // Attaches itself to the parent hidden (forms are shown by their owners). With a close
    // box: "CloseBox" (pictures 110 and 111) at left = the given width - 40.
    Form(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height,
         bool hasCloseBox);
    // Deletes the close box and the content layout with every control it holds.
    ~Form() override;

    // Own rectangle or any child's, so a child sticking out still gets its events.
    bool Contains(const MouseEventArgs& event) override;
    // The close box hides the form.
    void EventOccured(Control* sender) override;
    // Places the content layout inside the margins below the title band and grows to its
    // needs, capped at the GUI size less 24 (which may shrink the form); moves the close box.
    void Arrange(int32_t horizontalMargin, int32_t verticalMargin) override;
    void DrawContent() override;
    // The pointer shape of the zone under the pointer (or under the previous event).
    void OnMouseMove(MouseEventArgs& event) override;
    // Clears the focus and raises the form.
    void OnLeftClick(MouseEventArgs& event) override;
    // Moves (title band) or resizes (edges the form allows); a drag once begun continues
    // wherever the pointer goes, until the next plain move.
    void OnLeftDrag(MouseEventArgs& event) override;
    // "<name>Base" with "Hidden", "Modal", "Top", "Left" and "Text".
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;
    // Clears hidden and raises the form. Any thread.
    void Show() override;

    // Zones, the event in the parent's coordinates, all bounds strict.
    virtual bool IsInTitleBar(const MouseEventArgs& event);
    virtual bool IsOnTopEdge(const MouseEventArgs& event);
    virtual bool IsOnLeftEdge(const MouseEventArgs& event);
    virtual bool IsOnRightEdge(const MouseEventArgs& event);
    virtual bool IsOnBottomEdge(const MouseEventArgs& event);
    // The title.
    void SetText(const std::string& text) override;
    // Shows or hides the form and brings a lost one back onto the screen. Any thread.
    virtual void ToggleVisible();

    // Makes the control the only content (deleting any earlier content), sizes the form to it
    // plus 20 and grows it to the layout's needs. Main thread.
    void SetContent(Control* control);

    int32_t GetDragMode() const { return dragMode_; }
    int64_t GetLastToggleTime() const { return lastToggleTime_.load(); }
    VerticalLayout* GetContentLayout() const { return contentLayout_; }
    PictureButton* GetCloseBox() const { return closeBox_; }
    int32_t GetHorizontalMargin() const { return horizontalMargin_; }
    int32_t GetVerticalMargin() const { return verticalMargin_; }
    bool IsModal() const { return modal_; }
    void SetModal(bool modal) { modal_ = modal; }
    void SetResizable(bool left, bool right, bool top, bool bottom);
    bool IsResizableLeft() const { return resizableLeft_; }
    bool IsResizableRight() const { return resizableRight_; }
    bool IsResizableTop() const { return resizableTop_; }
    bool IsResizableBottom() const { return resizableBottom_; }
    void SetMovable(bool horizontally, bool vertically);
    bool IsMovableHorizontally() const { return movableHorizontally_; }
    bool IsMovableVertically() const { return movableVertically_; }
    const glDisplayList<int>& GetFrameList() const { return frameList_; }

  protected:
    // Whether a zone test holds for the event or, failing that, for the root's previous
    // event in this form's parent coordinates (a fast first drag movement that already left
    // the zone still counts).
    template <class Test> bool InZone(const MouseEventArgs& event, Test test) {
        return test(event) || test(ToLocal(PreviousMouseEvent));
    }
    bool IsMovable() const { return movableHorizontally_ || movableVertically_; }
    // Step 5 of a drag: keeps a movable form reachable on the screen.
    void KeepOnScreen();
    // The frame's ten quads, recorded into the frame list when its size changed.
    void DrawFrame();
    // Joins the parent a worker built this form for; nothing once attached.
    void AttachToPendingParent();

    int32_t dragMode_ = 0;
    std::atomic<int64_t> lastToggleTime_{0};
    // Owned, with the controls it holds; null until SetContent or a subclass makes one.
    VerticalLayout* contentLayout_ = nullptr;
    int32_t horizontalMargin_ = 10;
    int32_t verticalMargin_ = 10;
    bool resizableLeft_ = false;
    bool resizableRight_ = false;
    bool resizableTop_ = false;
    bool resizableBottom_ = false;
    bool movableHorizontally_ = true;
    bool movableVertically_ = true;
    bool modal_ = false;
    // Set while a form built on a worker waits for its first showing to join its parent.
    std::atomic<Control*> pendingParent_{nullptr};
    // Owned.
    PictureButton* closeBox_ = nullptr;
    glDisplayList<int> frameList_;
    // The size the frame list was recorded for: plain copies of the atomic width and height,
    // which the list watches by address.
    std::array<int, 2> frameSize_{0, 0};
};
