// The hierarchy tree's tests: a program folder of their own holding Hierarchy.tss and
// Hierarchies.dat written with the sample atlas's writers, the fixed-advance font, and a list
// placed in a root that dispatches real mouse records.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "KnowledgeTestSupport.h"
#include "TestSupport.h"
#include "atlas/HierarchyItem.h"
#include "atlas/Selection.h"
#include "atlas_ui/HierarchyControl.h"
#include "foundation/Paths.h"
#include "foundation/ProgramSwitches.h"
#include "foundation/TaskQueue.h"
#include "tools/atlasgen/SampleAnatomy.h"

// Gives each hierarchy test a temporary program folder, a 1280 x 1024 root and, on request, a
// hierarchy list inside that root. SetUp points the global WorkingDirectory at the folder, and the
// Write methods put the tree and roots files under its Oculent/Tess path. MakeList then adds the
// list to the root, the row helpers read it through its child controls, and ClickWith sends a real
// click to the centre that CentreOf works out. MakeList has to come before any row helper, because
// they use the list without a null check. TearDown undoes the globals, so derived fixtures should
// call it last.
class HierarchyTest : public KnowledgeTest {
  protected:
    void SetUp() override {
        KnowledgeTest::SetUp();
        previousFolder_ = WorkingDirectory;
        WorkingDirectory = folder_.Path();
        TargetOrientation = -1;
        NoInfoForm = false;
        root = std::make_unique<TestRoot>(1280, 1024);
    }
    void TearDown() override {
        // The root was given a plain pointer to the list, so the list is taken out of the root
        // before it is destroyed. Queued draw-pass tasks then run while the root still exists.
        if (list) {
            root->RemoveChild(list.get());
            list.reset();
        }
        RunDrawPassTasks(false);
        root.reset();
        TargetOrientation = -1;
        WorkingDirectory = previousFolder_;
        KnowledgeTest::TearDown();
    }

    std::string TessPath(const std::string& name) const { return folder_.Path() + "/Oculent/Tess/" + name; }
    void WriteTree(const std::vector<sample_atlas::HierarchyEntry>& entries) const {
        sample_atlas::Bytes bytes;
        // A failed ASSERT returns from this helper alone: the tree file is not written, and the
        // calling test carries on.
        ASSERT_TRUE(sample_atlas::WriteHierarchyFile(entries, bytes));
        testing_support::WriteFileBytes(TessPath("Hierarchy.tss"), std::string(bytes.begin(), bytes.end()));
    }
    void WriteRoots(const std::string& text) const {
        testing_support::WriteFileBytes(TessPath("Hierarchies.dat"), text);
    }
    void WriteSample() const {
        WriteTree(sample_atlas::SampleHierarchy());
        WriteRoots(sample_atlas::WriteHierarchyRoots(sample_atlas::SampleHierarchyRoots()));
    }
    // The list at (0, 0), 400 x 300, in the root.
    HierarchyControl& MakeList(int32_t height = 300) {
        list = std::make_unique<HierarchyControl>(root.get(), "InfoList", 0, 0, 400, height);
        root->AddChild(list.get());
        return *list;
    }
    std::vector<HierarchyItemControl*> Rows() const {
        std::vector<HierarchyItemControl*> rows;
        // Children that are not hierarchy rows fail the cast and are skipped; the rows keep the
        // order of the child list.
        for (Control* child : list->GetChildren())
            if (auto* row = dynamic_cast<HierarchyItemControl*>(child))
                rows.push_back(row);
        return rows;
    }
    std::vector<std::string> RowTexts() const {
        std::vector<std::string> texts;
        for (HierarchyItemControl* row : Rows())
            texts.push_back(row->GetText());
        return texts;
    }
    HierarchyItemControl* RowOf(const std::string& text) const {
        for (HierarchyItemControl* row : Rows())
            if (row->GetText() == text)
                return row;
        return nullptr;
    }
    static Control* ChildNamed(Control* parent, const std::string& name) {
        for (Control* child : parent->GetChildren())
            if (child->GetName() == name)
                return child;
        return nullptr;
    }
    // The control's centre in the root's GUI units, scrolled rows included.
    static void CentreOf(Control* control, int32_t& x, int32_t& y) {
        double left = 0, top = 0;
        // Adds up the offsets from the control to the topmost parent and subtracts each parent's
        // scroll shift. A control at left 10, width 50, in a parent at left 100 scrolled by 30
        // gives 10 - 30 + 100 = 80, so x is 105.
        for (Control* at = control; at != nullptr; at = at->GetParent()) {
            left += at->GetLeft();
            top += at->GetTop();
            if (Control* parent = at->GetParent()) {
                const ScrollShift shift = parent->ChildScrollOffset(at);
                left -= shift.x;
                top -= shift.y;
            }
        }
        x = static_cast<int32_t>(left) + control->GetWidth() / 2;
        y = static_cast<int32_t>(top) + control->GetHeight() / 2;
    }
    // A left click with the key held (0: none).
    void ClickWith(Control* control, uint8_t key) {
        if (key)
            SetKeyDown(key, true);
        int32_t x = 0, y = 0;
        CentreOf(control, x, y);
        root->Click(x, y);
        if (key)
            SetKeyDown(key, false);
    }

    testing_support::TempFolder folder_;
    std::unique_ptr<TestRoot> root;
    std::unique_ptr<HierarchyControl> list;

  private:
    std::string previousFolder_;
};
