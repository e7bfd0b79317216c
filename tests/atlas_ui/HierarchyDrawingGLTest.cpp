// The hierarchy tree drawn with the real GUI font and the program's arrow pictures and read
// back; and the info panel's save dialog running beside a second dialog, each on a worker with a
// GL context of its own.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "TestSupport.h"
#include "atlas/AtlasHooks.h"
#include "atlas/Element.h"
#include "atlas/HierarchyItem.h"
#include "atlas/StructureNames.h"
#include "atlas_ui/HierarchyControl.h"
#include "atlas_ui/InfoForm.h"
#include "foundation/DialogWorkers.h"
#include "foundation/FileDialog.h"
#include "foundation/Paths.h"
#include "foundation/TaskQueue.h"
#include "gui/PictureButton.h"
#include "platform/MainWindow.h"
#include "platform/ProgramFileChooser.h"
#include "tests/gui/StandardControlsGL.h"
#include "tools/atlasgen/PackageWriters.h"

namespace {

constexpr int Size = 400;

// The control's top left in the root's GUI units, scrolled rows included.
std::array<int, 2> Origin(Control* control) {
    double left = 0, top = 0;
    for (Control* at = control; at != nullptr; at = at->GetParent()) {
        left += at->GetLeft();
        top += at->GetTop();
        if (Control* parent = at->GetParent()) {
            const ScrollShift shift = parent->ChildScrollOffset(at);
            left -= shift.x;
            top -= shift.y;
        }
    }
    return {static_cast<int>(left), static_cast<int>(top)};
}

class HierarchyDrawingGLTest : public StandardControlsGLTest {
  protected:
    void SetUp() override {
        ResetStructureNamesForTesting();
        ResetElementTableForTesting();
        OpenGuiWindow(Size, Size);
        previousFolder_ = WorkingDirectory;
        WorkingDirectory = folder_.Path();
        // Area 2: A (3) with A1 (5, has A1a 8) and A2 (6, last, has A2a 7); B (4) without children.
        sample_atlas::Bytes bytes;
        ASSERT_TRUE(sample_atlas::WriteHierarchyFile({{1, 0, 0, 0, "All"},
                                                      {2, 1, 0, 0, "Area"},
                                                      {3, 2, 0, 1, "A"},
                                                      {4, 2, 0, 2, "B"},
                                                      {5, 3, 0, 1, "A1"},
                                                      {6, 3, 0, 2, "A2"},
                                                      {7, 6, 0, 0, "A2a"},
                                                      {8, 5, 0, 0, "A1a"}},
                                                     bytes));
        testing_support::WriteFileBytes(folder_.Path() + "/Oculent/Tess/Hierarchy.tss",
                                        std::string(bytes.begin(), bytes.end()));
        testing_support::WriteFileBytes(folder_.Path() + "/Oculent/Tess/Hierarchies.dat", "2");
    }
    void TearDown() override {
        Control::SetHoverControl(nullptr);
        WorkingDirectory = previousFolder_;
        ResetStructureNamesForTesting();
        ResetElementTableForTesting();
        GetAtlasHooks() = AtlasHooks{};
        RunDrawPassTasks(true);
        StandardControlsGLTest::TearDown();
    }
    HierarchyItemControl* Row(HierarchyControl& list, const std::string& text) {
        for (Control* child : list.GetChildren())
            if (child->GetText() == text)
                return dynamic_cast<HierarchyItemControl*>(child);
        return nullptr;
    }
    // A green tree-line pixel (4, 231, 56) within one pixel of the point.
    bool GreenNear(int x, int y) const {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (IsColor(x + dx, y + dy, 4, 231, 56))
                    return true;
        return false;
    }
    int CountColour(int left, int top, int width, int height, int red, int green, int blue) const {
        int count = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                count += IsColor(x, y, red, green, blue) ? 1 : 0;
        return count;
    }
    std::vector<std::array<int, 4>> Region(int left, int top, int size) const {
        std::vector<std::array<int, 4>> pixels;
        for (int y = top; y < top + size; ++y)
            for (int x = left; x < left + size; ++x)
                pixels.push_back(Pixel(x, y));
        return pixels;
    }

    testing_support::TempFolder folder_;
    std::string previousFolder_;
};

TEST_F(HierarchyDrawingGLTest, TreeLinesPicturesBarsAndTextColours) {
    TestRoot root(Size, Size);
    HierarchyControl list(&root, "InfoList", 0, 0, Size, Size);
    root.AddChild(&list);
    list.LoadHierarchy(1);
    ASSERT_NE(list.GetCurrentRoot(), nullptr);
    list.GetCurrentRoot()->SetExpandedAll(true);
    list.GetCurrentRoot()->FindById(6)->expanded = false;
    list.RebuildRows();
    ClearTo(0);
    root.Draw();

    const int lh = TextFont->lineHeight;
    const int d = lh / 2;
    // A1: not the last child; connector over the whole height, horizontal line at the middle.
    HierarchyItemControl* a1 = Row(list, "A1");
    ASSERT_NE(a1, nullptr);
    auto arrow = Origin(a1->GetArrow());
    const int h = a1->GetArrow()->GetHeight(), w = a1->GetArrow()->GetWidth(), m = h / 2;
    EXPECT_TRUE(GreenNear(arrow[0] + d, arrow[1] + 1));
    EXPECT_TRUE(GreenNear(arrow[0] + d, arrow[1] + h - 2));
    EXPECT_TRUE(GreenNear(arrow[0] + w / 2, arrow[1] + m));
    // A1 is expanded: the line down to its children.
    EXPECT_TRUE(GreenNear(arrow[0] + w - d, arrow[1] + h - 2));
    // A2: the last child, connector to the middle only; collapsed, no line down.
    HierarchyItemControl* a2 = Row(list, "A2");
    auto arrow2 = Origin(a2->GetArrow());
    EXPECT_TRUE(GreenNear(arrow2[0] + d, arrow2[1] + 2));
    EXPECT_FALSE(GreenNear(arrow2[0] + d, arrow2[1] + h - 1));
    // The pictures: expanded (A1) and collapsed (A2) differ, and both draw.
    const auto s1 = a1->GetArrow()->PictureSquare(), s2 = a2->GetArrow()->PictureSquare();
    const auto expanded = Region(arrow[0] + s1[0], arrow[1] + s1[1], s1[2]);
    const auto collapsed = Region(arrow2[0] + s2[0], arrow2[1] + s2[1], s2[2]);
    EXPECT_NE(expanded, collapsed);
    const auto lit = [](const std::vector<std::array<int, 4>>& region) {
        return std::count_if(region.begin(), region.end(), [](const auto& p) { return p[0] + p[1] + p[2] > 150; });
    };
    EXPECT_GT(lit(expanded), 10);
    EXPECT_GT(lit(collapsed), 10);
    // B: top level without children, nothing green in its arrow.
    HierarchyItemControl* b = Row(list, "B");
    auto arrowB = Origin(b->GetArrow());
    EXPECT_EQ(CountColour(arrowB[0], arrowB[1], b->GetArrow()->GetWidth(), h, 4, 231, 56), 0);
    // A1a: one vertical bar for A1, which is not a last child.
    HierarchyItemControl* a1a = Row(list, "A1a");
    ASSERT_EQ(a1a->GetBars().size(), 1u);
    auto bar = Origin(a1a->GetBars()[0]);
    EXPECT_TRUE(GreenNear(bar[0] + a1a->GetBars()[0]->GetWidth() / 2, bar[1] + h / 2));

    // Hovered: the link colour; a black structure shown is drawn grey.
    Element* aElement = list.GetCurrentRoot()->FindById(3)->element;
    aElement->color = ColorRGBA{0, 0, 0, 255};
    aElement->shownLeft = true;
    Control::SetHoverControl(b);
    ClearTo(0);
    root.Draw();
    HierarchyItemControl* a = Row(list, "A");
    const auto rowB = Origin(b), rowA = Origin(a);
    EXPECT_GT(CountColour(rowB[0] + b->GetTextLeft(), rowB[1], b->GetWidth() - b->GetTextLeft(), b->GetHeight(), 128,
                          128, 255),
              3);
    EXPECT_GT(CountColour(rowA[0] + a->GetTextLeft(), rowA[1], a->GetWidth() - a->GetTextLeft(), a->GetHeight(), 128,
                          128, 128),
              3);
    EXPECT_EQ(CountColour(rowA[0] + a->GetTextLeft(), rowA[1], a->GetWidth() - a->GetTextLeft(), a->GetHeight(), 255,
                          255, 255),
              0);
    root.RemoveChild(&list);
}

// Holds every dialog until two are open, then answers each with its own path.
class TwoAtOnce : public FileChooser {
  public:
    std::optional<std::string> Choose(const FileChooserRequest& request, ChooserStop&) override {
        std::unique_lock<std::mutex> lock(mutex_);
        contexts_.push_back(HasCurrentGLContext());
        threads_.insert(std::this_thread::get_id());
        changed_.notify_all();
        if (!changed_.wait_for(lock, std::chrono::minutes(5), [this] { return contexts_.size() >= 2; }))
            return std::nullopt;
        return "/tmp/" + std::to_string(request.title.size());
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> contexts_;
    std::set<std::thread::id> threads_;
};

TEST_F(HierarchyDrawingGLTest, ThePanelsSaveDialogAndASecondDialogRunAtOnceEachWithItsContext) {
    InstallPlatformDialogs();
    auto chooser = std::make_shared<TwoAtOnce>();
    InstallFileChooser(chooser);
    {
        InfoForm panel(nullptr, "InfoForm", 0, 0, 300, 300);
        std::mutex mutex;
        std::condition_variable called;
        bool otherCalled = false;
        bool otherHadContext = false;
        FileDialog other([&](std::string) {
            std::lock_guard<std::mutex> lock(mutex);
            otherCalled = true;
            otherHadContext = HasCurrentGLContext();
            called.notify_all();
        });
        panel.GetSaveButton()->PerformClick();
        FileDialog::ShowSaveAsync(&other, nullptr);
        {
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(called.wait_for(lock, std::chrono::minutes(5), [&] { return otherCalled; }));
        }
        EXPECT_TRUE(otherHadContext);
        // The panel's callback posted its job: it arrives once its dialog is no longer busy.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while ((panel.GetSaveDialog().IsBusy() || !panel.GetSaveDialog().IsChosen()) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(panel.GetSaveDialog().IsChosen());
        EXPECT_GT(MainTaskQueue().Size(), 0u);
        StopDialogWorkers(-1);
        std::lock_guard<std::mutex> lock(chooser->mutex_);
        EXPECT_EQ(chooser->contexts_, (std::vector<bool>{true, true}));
        EXPECT_EQ(chooser->threads_.size(), 2u);
        EXPECT_EQ(chooser->threads_.count(std::this_thread::get_id()), 0u);
    }
    RunDrawPassTasks(true); // the panel is gone: its job does nothing
    InstallFileChooser(nullptr);
    InstallDialogGLHooks({});
}

} // namespace
