// The base of every element the GUI toolkit draws in the one GL window: a parent, ordered
// children (index 0 is the front), name, text, tool tip, a rectangle in GUI units relative to
// the parent (y downwards), visibility and enablement flags, border and highlight colours and
// an optional context menu. The tree is updated and drawn every frame and mouse events are
// routed into it by hit testing (the root, RootControl, does the routing).
//
// Ownership: child lists do not own; the owner deletes its members. Controls are deleted on
// the main thread only (DestroyControl defers a deletion from any other thread), so main
// thread readers never meet a freed control. Child lists change under GuiTreeLock.
//
// Redraws: a change made off the main thread asks for a frame by itself (gui/Redraw.h): the
// tree and Screen locks ask on release, and the flag and geometry setters ask directly.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Locks.h"
#include "gui/GuiState.h"
#include "gui/GuiTheme.h"
#include "gui/MouseEventArgs.h"
#include "gui/Redraw.h"

class Menu;
class TiXmlNode;

// How far a scrolling container has moved its rows, in GUI units (see ChildScrollOffset).
struct ScrollShift {
    double x = 0.0;
    double y = 0.0;
};

class Control : public std::enable_shared_from_this<Control> {
  public:
    // Stores the values unchanged; the parent's child list is not touched (the parent, a form
    // or layout, calls AddChild).
    Control(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    explicit Control(Control* parent);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // --- Children and order ---
    // Empties every descendant's list, then this one; nothing is deleted and the children keep
    // their parent pointer.
    virtual void ClearChildren();
    // As ClearChildren, but every child is then deleted, once (DestroyControl).
    virtual void DeleteChildren();
    // Raises this control and every ancestor to the front of its parent's list.
    virtual void BringToFront();
    virtual void SendToBack();
    // Moves the child to index 0, or directly behind the last top-most sibling before it.
    virtual void MoveChildToFront(Control* child);
    virtual void MoveChildToBack(Control* child);
    // The front-most visible descendant containing the point (event in the parent's
    // coordinates), else this control when it contains it, else null.
    virtual Control* FindControlAt(const MouseEventArgs& event);
    // OnUpdate, then the children's updates from index 0; nothing while hidden.
    virtual void Update();
    // Content, border, children (back to front), tool tip; matrix at the parent's origin.
    virtual void Draw();
    // The point (parent's coordinates) lies in the rectangle, ends included; always true for
    // always-hit controls; false when hidden or the event is already handled.
    virtual bool Contains(const MouseEventArgs& event);
    virtual bool IsTopMost();
    virtual bool ChildContains(const MouseEventArgs& event);
    virtual bool IsDescendantOf(Control* control);
    // Called for the mouse input's target before each event.
    virtual void PreviewMouse(MouseEventArgs& event);
    // Routes an event (parent's coordinates) to the handler of its kind and marks it handled.
    virtual void DispatchMouse(MouseEventArgs& event);
    // A child reports that it was used.
    virtual void EventOccured(Control* sender);
    virtual void Arrange(int32_t horizontalMargin, int32_t verticalMargin);
    virtual void ArrangeDefault();
    virtual void OnUpdate();
    // What is particular to the class, in the control's own coordinates.
    virtual void DrawContent();
    virtual void DrawBorder(const ThemeColor& color);
    virtual void DrawTexturedBackground(uint32_t texture);
    virtual void DrawBackground(const ThemeColor& color);

    // --- Mouse and key handlers (events in the parent's coordinates) ---
    virtual void OnMouseMove(MouseEventArgs& event);
    virtual void OnLeftClick(MouseEventArgs& event);
    virtual void OnRightClick(MouseEventArgs& event);
    virtual void OnMiddleClick(MouseEventArgs& event);
    virtual void OnLeftDrag(MouseEventArgs& event);
    virtual void OnRightDrag(MouseEventArgs& event);
    virtual void OnMiddleDrag(MouseEventArgs& event);
    // Bubbles to the parent until someone marks the event.
    virtual void OnMouseWheel(MouseEventArgs& event);
    // A character code, or a virtual-key code + 256, while focused; whether it was handled.
    virtual bool OnKey(int32_t code);

    // Saving: a new element named after the control, values as attributes, linked last under
    // the node. Loading: the first child element of that name. False with a null node.
    virtual bool SerializeState(bool save, int32_t context, TiXmlNode* node);

    // --- Geometry ---
    virtual int32_t GetRight();
    virtual int32_t GetBottom();
    // A left click at the centre (integer halves), every other field zero.
    virtual void PerformClick();
    // The ancestors' names, outermost first, each followed by '.'.
    virtual std::string GetParentPath();
    virtual void SetParent(Control* parent);
    virtual Control* GetParent();
    virtual void Hide();
    virtual void Show();
    virtual void Disable();
    virtual void Enable();
    virtual void SetTop(int32_t top);
    virtual void SetLeft(int32_t left);
    // Negative values become 0.
    virtual void SetWidth(int32_t width);
    virtual void SetHeight(int32_t height);
    // Window pixels (scissor boxes, viewports, the control map), scrolling ancestors included.
    virtual int32_t GetScreenLeft();
    virtual int32_t GetScreenTop();
    virtual int32_t GetScreenBottom();
    virtual int32_t GetScreenRight();
    virtual int32_t GetScreenWidth();
    virtual int32_t GetScreenHeight();
    virtual int32_t GetTop();
    virtual int32_t GetLeft();
    virtual int32_t GetWidth();
    virtual int32_t MeasureWidth(int32_t minimum);
    // 0: a layout may size the control freely; positive: the width a layout must give it.
    virtual int32_t GetFixedWidth();
    virtual int32_t GetHeight();
    virtual int32_t MeasureHeight(int32_t minimum);
    virtual int32_t GetFixedHeight();
    // SetTop, SetLeft, SetWidth, SetHeight in that order.
    virtual void SetBounds(int32_t top, int32_t left, int32_t width, int32_t height);
    virtual std::string GetFullName();
    // "(" top "x" left ", " width "x" height ")".
    virtual std::string GetBoundsText();
    // An event in the root's coordinates converted into this control's parent's coordinates,
    // every scrolling ancestor's offset included.
    virtual MouseEventArgs ToLocal(const MouseEventArgs& event);
    // A point in this control's own coordinates plus the offset is the point in the child's
    // (its rows are laid out unscrolled and drawn shifted back by it). 0 but in scrolling
    // containers.
    virtual ScrollShift ChildScrollOffset(Control* child);
    // The parent's EventOccured with this control as sender.
    virtual void NotifyParent();
    virtual void Focus();
    virtual void Unfocus();
    // Stores the text under the Screen lock.
    virtual void SetText(const std::string& text);

    // --- Non-virtual members ---
    // Under the tree lock: sets the child's parent and appends it unless listed; returns it.
    Control* AddChild(Control* child);
    // Under the tree lock: clears the child's parent and removes its first entry.
    void RemoveChild(Control* child);
    // A copy, under the Screen lock (workers change some controls' texts).
    std::string GetText();
    // A copy of the child list, under the tree lock.
    std::vector<Control*> GetChildren();

    const std::string& GetName() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    const std::string& GetToolTip() const { return toolTip_; }
    void SetToolTip(const std::string& toolTip) { toolTip_ = toolTip; }
    bool IsHidden() const { return hidden_.load(std::memory_order_relaxed); }
    // For a toggle that shows and flips the control's visibility.
    std::atomic<bool>* HiddenFlag() { return &hidden_; }
    bool IsDisabled() const { return disabled_.load(std::memory_order_relaxed); }
    bool IsAlwaysHit() const { return alwaysHit_; }
    void SetAlwaysHit(bool alwaysHit) { alwaysHit_ = alwaysHit; }
    bool GetClip() const { return clip_; }
    void SetClip(bool clip) { clip_ = clip; }
    bool GetDrawBorder() const { return drawBorder_; }
    void SetDrawBorder(bool drawBorder) { drawBorder_ = drawBorder; }
    const ColorRGBA& GetBorderColor() const { return borderColor_; }
    void SetBorderColor(const ColorRGBA& color) { borderColor_ = color; }
    const ColorRGBA& GetHighlightColor() const { return highlightColor_; }
    void SetHighlightColor(const ColorRGBA& color) { highlightColor_ = color; }
    Menu* GetContextMenu() const { return contextMenu_; }
    void SetContextMenu(Menu* menu) { contextMenu_ = menu; }

    // Makes the control the hover control and records the GuiClock second; nothing when it
    // already is (so moving over it does not restart the tool-tip delay).
    static void SetHoverControl(Control* control);
    // Makes the control the keyboard focus (null allowed), under the focus lock.
    static void SetFocus(Control* control);

    // The per-control lock of controls that workers update: taken around their text and row
    // changes and around drawing them. Its owner may take it too. A worker's release asks for
    // the frame that shows its change.
    CriticalSection Screen{RequestRedrawFromWorker};

  protected:
    // Whether the tool tip is due: it has a text and HoverDelayPassed.
    bool ToolTipDue();
    // Hovered for 2 whole GuiClock seconds with the left and right buttons up (also the delay of
    // the tool tips of list items).
    bool HoverDelayPassed();
    // Inside a ToolTipOverlay the tip waits for the overlay's end; without one it is drawn now.
    void DrawToolTip();

    Control* parent_ = nullptr;
    std::vector<Control*> children_;
    std::string name_;
    std::string text_;
    std::string toolTip_;
    bool clip_ = false;
    bool drawBorder_ = false;
    ColorRGBA borderColor_;
    // Workers resize some controls (a label's text sets its height) while the main thread
    // lays out, hit-tests and draws.
    std::atomic<int32_t> top_{0};
    std::atomic<int32_t> left_{0};
    std::atomic<int32_t> width_{0};
    std::atomic<int32_t> height_{0};
    // Workers show and hide progress forms while the main thread draws.
    std::atomic<bool> hidden_{false};
    std::atomic<bool> disabled_{false};
    bool alwaysHit_ = false;
    ColorRGBA highlightColor_;
    // Opened by a right click; not owned (classes share one menu).
    Menu* contextMenu_ = nullptr;
};

// A draw pass's tool-tip layer: the tip a control of the pass finds due is drawn when the
// outermost overlay ends, over every form the pass drew after that control, and kept inside
// the GUI canvas. The root's draw passes open one around their children; draw thread only.
class ToolTipOverlay {
  public:
    ToolTipOverlay();
    ~ToolTipOverlay();
    ToolTipOverlay(const ToolTipOverlay&) = delete;
    ToolTipOverlay& operator=(const ToolTipOverlay&) = delete;
};

// Where a tip's text of the given size starts for the pointer at (x, y): 20 units right of and
// below it, moved left so that its background (2 units beyond the text at each side) ends
// inside the canvas, and put above the pointer when there is no room below; never before the
// canvas's left or top edge.
std::pair<int32_t, int32_t> ToolTipOrigin(int32_t pointerX, int32_t pointerY, int32_t width, int32_t height);

