// HierarchyControl ("InfoList" in the info panel): the structure hierarchy of the current body
// area as an indented, expandable list of rows, each switching its structure and everything
// below it on or off per side. It reads "Hierarchies.dat" (the root item id of each body area)
// and "Hierarchy.tss" (the whole tree) once, and keeps the tree for the rest of the run.
//
// Main thread. A row's own click never deletes the row while its handler runs: the rebuild it
// asks for is posted to MainTaskQueue under the list's liveness token.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/SubView.h"

class ClassPicture;
class HierarchyItem;

// The expanded (125) and collapsed (127) arrow pictures; loaded by the first list made with a
// GL context current.
struct HierarchyArrowTextures {
    static ClassPicture& Expanded();
    static ClassPicture& Collapsed();
};

class HierarchyControl : public SubView {
  public:
    HierarchyControl(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                     int32_t height);
    ~HierarchyControl() override;

    // Reads the two files while the tree is not loaded (a failure shows its message and the next
    // call retries); 0 stops there. Otherwise chooses the area's root item, resets, applies the
    // selected tumour and rebuilds the rows. Nothing with "--no-infoform".
    void LoadHierarchy(int32_t bodyAreaNumber);
    // Every structure at or below the current root off on both sides, everything collapsed but
    // the current root. Nothing without a current root.
    void Reset();
    // The rows again from the tree, keeping the scrolled pixel offset where it still fits.
    void RebuildRows();

    // The list rebuilds (posted) on a row's notification; its own scroll bars go on as usual.
    void EventOccured(Control* sender) override;
    void OnMouseWheel(MouseEventArgs& event) override;
    // "HierarchyItems" with one "Item" (attribute "HUID") per expanded item at or below the
    // current root.
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;

    HierarchyItem* GetTree() const { return tree_.get(); }
    HierarchyItem* GetCurrentRoot() const { return currentRoot_; }
    // Slot k holds the root item id of body area k; slot 0 holds nothing.
    const std::vector<int32_t>& GetRootIds() const { return rootIds_; }

    // The scroll fraction that keeps the pixel offset: floor(v (H - h)) / (H' - h') clamped to
    // 0..1 when H' > h', else 0.
    static float KeptScrollFraction(float v, int32_t contentHeight, int32_t viewHeight, int32_t newContentHeight,
                                    int32_t newViewHeight);

  private:
    bool LoadFiles();
    void ApplySelectedTumor();
    void AddItemRows(HierarchyItem* item);

    std::vector<int32_t> rootIds_;
    std::unique_ptr<HierarchyItem> tree_;
    HierarchyItem* currentRoot_ = nullptr;
    // Reset in the destructor; posted rebuilds hold it weakly.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// One row: "LeftCheck", "RightCheck", the tree lines of the ancestors, the arrow, and the
// structure's name in its colour.
class HierarchyItemControl : public SubView {
  public:
    class ChildArrow;
    class ChildVerticalBar;

    HierarchyItemControl(Control* parent, const std::string& name, HierarchyItem* item, int32_t rootDepth);
    ~HierarchyItemControl() override;

    // A check box copies its side to the items below; any other child toggles the expansion.
    void EventOccured(Control* sender) override;
    void DrawContent() override;
    // Highlights the subtree, clears the root's pointer label, sets the key-form text.
    void OnMouseMove(MouseEventArgs& event) override;
    // Alt: colour picker; Shift: the subtree on or off; Ctrl: the structure's page; none: toggle.
    void OnLeftClick(MouseEventArgs& event) override;
    // The element context menu, inside a log scope.
    void OnRightClick(MouseEventArgs& event) override;
    // The release that ends a drag counts as a click.
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    // Flips the item's expansion and tells the list.
    virtual void ToggleExpanded();

    HierarchyItem* GetItem() const { return item_; }
    int32_t GetTextLeft() const { return textLeft_; }
    ChildArrow* GetArrow() const { return arrow_; }
    const std::vector<ChildVerticalBar*>& GetBars() const { return bars_; }

    // The row text: the structure's name, or the item's own when it has no structure or name.
    static std::string RowText(const HierarchyItem& item);
    // The text colour: link colour while hovered or highlighted, else the structure's colour
    // while shown (black drawn grey), else white.
    static ColorRGBA TextColor(const HierarchyItem& item, bool hovered);

  private:
    HierarchyItem* item_ = nullptr;
    ChildArrow* arrow_ = nullptr;
    std::vector<ChildVerticalBar*> bars_;
    std::vector<Control*> parts_;
    int32_t textLeft_ = 0;
};

// The expand arrow with the connector lines; hands its mouse events to its row.
class HierarchyItemControl::ChildArrow : public Control {
  public:
    ChildArrow(HierarchyItemControl* row, int32_t levelOffset, bool topLevel, bool lastChild, bool hasChildren,
               bool expanded);
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    void OnMouseWheel(MouseEventArgs& event) override;
    int32_t GetFixedWidth() override { return GetWidth(); }
    int32_t GetFixedHeight() override { return GetHeight(); }

    // Lines in the control's coordinates, (x0, y0, x1, y1), in drawing order.
    std::vector<std::array<int32_t, 4>> Lines();
    // The picture's square (x, y, size), size 0 without children.
    std::array<int32_t, 3> PictureSquare();

    int32_t levelOffset;
    bool topLevel;
    bool lastChild;
    bool hasChildren;
    bool expanded;
};

// One ancestor's vertical tree line (none when blank); hands its mouse events to its row.
class HierarchyItemControl::ChildVerticalBar : public Control {
  public:
    ChildVerticalBar(HierarchyItemControl* row, bool blank);
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    void OnMouseWheel(MouseEventArgs& event) override;
    int32_t GetFixedWidth() override { return GetWidth(); }
    int32_t GetFixedHeight() override { return GetHeight(); }

    bool blank;
};
