// HierarchyControl: the files, loading, resetting, the tumour's structures, the rows and their
// scroll position, the wheel and the saved expansion.
#include "atlas_ui/HierarchyControl.h"

#include <tinyxml.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <set>

#include "atlas/Element.h"
#include "atlas/HierarchyItem.h"
#include "atlas/ScrambledTable.h"
#include "atlas/Selection.h"
#include "atlas/TumorList.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/ProgramSwitches.h"
#include "foundation/StringHelpers.h"
#include "foundation/TaskQueue.h"
#include "gui/AutoLayout.h"
#include "gui/ClassPicture.h"
#include "gui/Font.h"
#include "gui/MessageBoxForm.h"
#include "gui/Slider.h"
#include "gui/Spacer.h"

namespace {

constexpr const char* LoadingCaption = "Hierarchy Loading...";

int32_t LineHeight() {
    const std::shared_ptr<Font> font = TextFont;
    return font ? font->lineHeight : 0;
}

// "%d" of one piece: leading blanks and line breaks skipped, a piece that does not parse is 0.
int32_t ParseRootId(const std::string& piece) {
    int value = 0;
    if (std::sscanf(piece.c_str(), "%d", &value) != 1)
        return 0;
    return value;
}

} // namespace

ClassPicture& HierarchyArrowTextures::Expanded() {
    // Created on first use and deliberately shared by pointer, so no destructor runs for it at
    // program exit.
    static ClassPicture* const picture = new ClassPicture(125);
    return *picture;
}

ClassPicture& HierarchyArrowTextures::Collapsed() {
    static ClassPicture* const picture = new ClassPicture(127);
    return *picture;
}

HierarchyControl::HierarchyControl(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                                   int32_t height)
    : SubView(parent, name, top, left, width, height, false, 0, 0) {
    HierarchyArrowTextures::Expanded().LoadIfNeeded();
    HierarchyArrowTextures::Collapsed().LoadIfNeeded();
}

HierarchyControl::~HierarchyControl() {
    // Dropped before the rows go, so a rebuild still waiting in the main queue finds the token
    // expired and leaves the control alone.
    alive_.reset();
    DeleteChildren();
    currentRoot_ = nullptr;
}

// Reads the list of root ids and then the tree they refer to. tree_ stays null on any failure, and
// LoadHierarchy tests just that, so the next call tries both files again.
bool HierarchyControl::LoadFiles() {
    const std::string listPath = AtlasTablePath("Hierarchies.dat");
    if (!FileExists(listPath)) {
        ShowMessage("Unable to load the file containing the hierarchy list.", LoadingCaption);
        return false;
    }
    const std::vector<unsigned char> bytes = ReadWholeFile(listPath);
    const std::vector<std::string> pieces = SplitString(std::string(bytes.begin(), bytes.end()), ',');
    // Entry 0 is a filler that lets body area numbers, which start at 1, index the list directly.
    // The text "12,40" becomes 0, 12, 40, and body area 2 finds root 40.
    std::vector<int32_t> ids(1, 0);
    ids.reserve(pieces.size() + 1);
    for (const std::string& piece : pieces)
        ids.push_back(ParseRootId(piece));
    rootIds_ = std::move(ids);

    const std::string treePath = AtlasTablePath("Hierarchy.tss");
    if (!FileExists(treePath)) {
        ShowMessage("Unable to load the file containing the hierarchy.", LoadingCaption);
        return false;
    }
    tree_ = HierarchyItem::BuildTree(treePath);
    if (!tree_) {
        ShowMessage("Unable to load the hierarchies.", LoadingCaption);
        return false;
    }
    return true;
}

// Picks the root for a body area and sets its state in a fixed order: Reset hides and collapses,
// the selected tumour then shows and expands its structures, and the rows are built last from the
// resulting expansion flags.
void HierarchyControl::LoadHierarchy(int32_t bodyAreaNumber) {
    if (NoInfoForm)
        return;
    if (!tree_ && !LoadFiles())
        return;
    // Number 0 stands for no body area: the files are loaded by now, but the current root and rows
    // stay as they are.
    if (bodyAreaNumber == 0)
        return;
    if (bodyAreaNumber < 1 || static_cast<size_t>(bodyAreaNumber) >= rootIds_.size()) {
        ShowMessage("Unable to load the list of body areas hierarchies.", LoadingCaption);
        return;
    }
    currentRoot_ = tree_->FindById(rootIds_[static_cast<size_t>(bodyAreaNumber)]);
    if (currentRoot_ == nullptr)
        return;
    Reset();
    ApplySelectedTumor();
    RebuildRows();
}

// Sets the visibility of the structures listed for the selected tumour, then opens the branches
// leading to shown items. It changes nothing without an orientation or with a selection outside
// the list. It needs currentRoot_ to be set, which LoadHierarchy ensures before calling.
void HierarchyControl::ApplySelectedTumor() {
    const int32_t orientation = TargetOrientation;
    const auto& tumors = TumorList();
    if (orientation == -1 || SelectedTumorIndex < 0 || static_cast<size_t>(SelectedTumorIndex) >= tumors.size() ||
        !tumors[static_cast<size_t>(SelectedTumorIndex)])
        return;
    for (const TumorStructure& entry : tumors[static_cast<size_t>(SelectedTumorIndex)]->structures) {
        Element* element = Element::Lookup(entry.structureId, true);
        if (element == nullptr)
            continue;
        if (orientation < 0 || orientation > 2)
            continue;
        {
            ScopedLock lock(ElementLock());
            // The orientation maps the entry's two sides to left and right. With firstSide 1 and
            // secondSide 0, orientation 0 shows the left only, 1 shows the right only, and 2 shows
            // both, since there either side is enough.
            if (orientation == 0) {
                element->shownLeft = entry.firstSide != 0;
                element->shownRight = entry.secondSide != 0;
            } else if (orientation == 1) {
                element->shownLeft = entry.secondSide != 0;
                element->shownRight = entry.firstSide != 0;
            } else {
                element->shownLeft = element->shownRight = entry.firstSide != 0 || entry.secondSide != 0;
            }
        }
        VisibilityCounter.fetch_add(1, std::memory_order_relaxed);
    }
    bool anyShown = false;
    // ExpandTo stands before the "or" on purpose: with the operands swapped, the first child that
    // reports true would keep the remaining ones from being expanded.
    for (auto it = currentRoot_->children.rbegin(); it != currentRoot_->children.rend(); ++it)
        anyShown = (*it)->ExpandTo(-1) || anyShown;
    if (anyShown)
        currentRoot_->expanded = true;
}

// Returns the current tree to its starting state: elements hidden, everything collapsed, then
// opened again down to the root's own depth. It does not touch the rows, so the caller has to
// rebuild them.
void HierarchyControl::Reset() {
    if (currentRoot_ == nullptr)
        return;
    if (Element* element = currentRoot_->element) {
        {
            // The lock covers the two flags only; the counter is atomic and is raised afterwards.
            ScopedLock lock(ElementLock());
            element->shownLeft = element->shownRight = false;
        }
        VisibilityCounter.fetch_add(1, std::memory_order_relaxed);
    }
    for (auto it = currentRoot_->children.rbegin(); it != currentRoot_->children.rend(); ++it)
        (*it)->SetVisibility(true, true, false, false);
    currentRoot_->SetExpandedAll(false);
    currentRoot_->ExpandToDepth(currentRoot_->depth);
}

// Keeps the same pixel offset at the top when the content height changes. With v 0.5, content 1000
// and view 200 the offset is 400; if the content grows to 1200, the result is 400 / 1000 = 0.4.
// Content that fits the view gives 0, which also avoids dividing by zero. If the old content was
// shorter than its view, the offset is not positive and the clamp gives 0.
float HierarchyControl::KeptScrollFraction(float v, int32_t contentHeight, int32_t viewHeight, int32_t newContentHeight,
                                           int32_t newViewHeight) {
    if (newContentHeight <= newViewHeight)
        return 0.0f;
    const float offset = std::floor(v * static_cast<float>(contentHeight - viewHeight));
    return std::clamp(offset / static_cast<float>(newContentHeight - newViewHeight), 0.0f, 1.0f);
}

// Throws all rows away and builds them anew from the items' expanded flags, then restores the
// scroll position. It deletes row controls, so it must not run from inside a row's own event;
// EventOccured posts it for that reason.
void HierarchyControl::RebuildRows() {
    Slider* vertical = GetVerticalScrollbar();
    Slider* horizontal = GetHorizontalScrollbar();
    // Positions and heights are read before the rows are deleted, because the old content height
    // is needed to turn the fraction back into an offset.
    const float v = vertical->RefreshedPosition();
    const float across = horizontal->RefreshedPosition();
    const int32_t contentHeight = GetContentLayout()->GetHeight();
    const int32_t viewHeight = GetHeight();

    DeleteChildren();
    if (currentRoot_ != nullptr) {
        // The root gets no row of its own, so the user could not open it again; collapsed, it
        // would leave the list empty.
        currentRoot_->expanded = true;
        AddItemRows(currentRoot_);
        ArrangeDefault();
    }

    // The heights are asked for again here, after the new rows have been arranged. The horizontal
    // bar simply keeps its fraction, limited to 0 to 1.
    const float kept = KeptScrollFraction(v, contentHeight, viewHeight, GetContentLayout()->GetHeight(), GetHeight());
    vertical->MoveTo(kept);
    horizontal->MoveTo(std::clamp(across, 0.0f, 1.0f));
    // Moving the bars is followed by the same handling as a user's scroll event, which goes to the
    // base class because other events in this class cause another rebuild.
    SubView::EventOccured(vertical);
    SubView::EventOccured(horizontal);
}

// Walks the tree depth first, so a row is followed directly by the rows of its open branch.
// Children of a collapsed item get no controls at all.
void HierarchyControl::AddItemRows(HierarchyItem* item) {
    const int32_t rootDepth = currentRoot_->depth;
    if (item != currentRoot_) {
        auto* row = new HierarchyItemControl(this, "HierarchyItemControl", item, rootDepth);
        // Held for one row at a time and released before the recursion; the layout and the child
        // list change together under it.
        ScopedLock lock(GuiTreeLock);
        GetContentLayout()->AddControl(row);
        AddChild(row);
    }
    if (item->expanded) {
        for (auto& child : item->children)
            AddItemRows(child.get());
    }
    // Coming after the recursion, the gap follows the whole branch. With a root depth of 1, items
    // of depth 2 get one after their last descendant, the root gets one at the very end, and
    // deeper items get none.
    if (item->depth <= rootDepth + 1) {
        // The shared spacer goes into the layout only: it is no row.
        ScopedLock lock(GuiTreeLock);
        GetContentLayout()->AddControl(DefaultSpacer());
    }
}

// Scrollbar events only move the view. Any other sender is taken as a change in the tree that
// needs new rows.
void HierarchyControl::EventOccured(Control* sender) {
    if (sender == GetVerticalScrollbar() || sender == GetHorizontalScrollbar()) {
        SubView::EventOccured(sender);
        return;
    }
    // The sender may be a row whose click is still running: it goes at the next draw pass.
    std::weak_ptr<int> alive = alive_;
    MainTaskQueue().Post([this, alive] {
        if (alive.lock())
            RebuildRows();
    });
}

// The event is consumed even when there is nothing to scroll, so the wheel does not pass on from
// this list to something else.
void HierarchyControl::OnMouseWheel(MouseEventArgs& event) {
    if (event.handled)
        return;
    event.handled = true;
    const int32_t contentHeight = GetContentLayout()->GetHeight();
    if (contentHeight <= 0 || event.wheel == 0.0)
        return;
    Slider* bar = GetVerticalScrollbar();
    // A step is two and a half text lines as a fraction of the content. With a line height of 16
    // and a content height of 800 this is 40 / 800 = 0.05. A positive wheel value moves towards
    // the top.
    const float step = 2.5f * static_cast<float>(LineHeight()) / static_cast<float>(contentHeight);
    const float position = bar->RefreshedPosition() + (event.wheel > 0 ? -step : step);
    bar->MoveTo(std::clamp(position, 0.0f, 1.0f));
    SubView::EventOccured(bar);
}

// Stores only the ids of expanded items. Loading succeeds without doing anything when the element
// is absent or no root is current, so a state saved without it leaves the tree as it is.
bool HierarchyControl::SerializeState(bool save, int32_t, TiXmlNode* node) {
    if (node == nullptr)
        return false;
    if (save) {
        auto* items = new TiXmlElement("HierarchyItems");
        node->LinkEndChild(items);
        if (currentRoot_ != nullptr) {
            // The set writes an id once, in ascending order, however often it is collected.
            // Without a current root the empty element is still written.
            std::set<int32_t> expanded;
            currentRoot_->CollectExpanded(expanded);
            for (int32_t id : expanded) {
                auto* item = new TiXmlElement("Item");
                item->SetAttribute("HUID", id);
                items->LinkEndChild(item);
            }
        }
        return true;
    }
    TiXmlElement* items = node->FirstChildElement("HierarchyItems");
    if (items == nullptr || currentRoot_ == nullptr)
        return true;
    std::set<int32_t> expanded;
    for (TiXmlElement* item = items->FirstChildElement("Item"); item != nullptr;
         item = item->NextSiblingElement("Item")) {
        const char* text = item->Attribute("HUID");
        long long wide = 0;
        int value = 0;
        if (text != nullptr && std::sscanf(text, "%lld", &wide) == 1)
            std::sscanf(text, "%d", &value);
        expanded.insert(value);
    }
    // The rows are built from the expansion flags, so they are rebuilt only after the flags have
    // been restored.
    currentRoot_->RestoreExpanded(expanded);
    RebuildRows();
    return true;
}
