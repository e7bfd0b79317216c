// The info panel without a window: its title, Clear, the buttons while a dialog is open, docking,
// revealing a structure, and the .info files it writes and reads (the sample's area 1 loaded
// without models or texture).
#include <tinyxml.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "HierarchyTestSupport.h"
#include "TestLog.h"
#include "atlas/BezierObject.h"
#include "atlas/ElementContextMenu.h"
#include "atlas_ui/InfoForm.h"
#include "foundation/FileDialog.h"
#include "gui/PictureButton.h"
#include "render/DrawSettings.h"
#include "tests/foundation/DialogChooser.h"
#include "tools/atlasgen/SampleAtlasFixture.h"

namespace {

// Checks the info panel on the sample atlas: its state as a form, the tree's expansion, and the
// .info files it saves and loads. Most tests call UseSampleArea, which loads area 1 and builds the
// panel, then change Element and HierarchyItem state directly and look at what the panel does with
// it. File tests take the direct path through SaveInfoNow and LoadInfoNow and read the logged
// message. Dialog tests press the buttons with a scripted chooser instead, where a worker gets the
// path and posts a job that RunDrawPassTasks carries out on the test's thread. The two constants
// are the HUIDs of the tree groups whose expansion is checked.
constexpr int32_t Glands = 70104, Airway = 70105;

// Waits for a condition another thread makes true; only a hang reaches the time-out.
template <class Condition> bool WaitFor(Condition condition) {
    // The condition is tested before the clock, so one that already holds returns at once. The
    // steady clock keeps the 60 second limit independent of changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class InfoFormTest : public HierarchyTest {
  protected:
    void SetUp() override {
        HierarchyTest::SetUp();
        IgnoreModels = true;
        NoBodyAreaTexture = true;
        MakeAtlasView();
    }
    void TearDown() override {
        // The panel goes before the queue is run, so a job still waiting for it finds it gone and
        // does nothing. The switches are put back afterwards because they are globals that the
        // next test would inherit.
        form.reset();
        RunDrawPassTasks(false);
        IgnoreModels = false;
        NoBodyAreaTexture = false;
        DeleteAllBezierObjects();
        ResetElementContextMenuForTesting(); // the scene set-up made it
        HierarchyTest::TearDown();
    }
    // The sample atlas copied into the test's program folder, area 1 shown, the panel made.
    void UseSampleArea() {
        // The folder is already the WorkingDirectory, set by HierarchyTest::SetUp, so the scene
        // and hierarchy loaded below come from this copy.
        ASSERT_TRUE(sample_atlas::SampleAtlasFixture::Get().CopyTo(folder_.Path()));
        AtlasView->LoadScene(1);
        form.reset(); // first: a panel's destructor empties the reveal hook
        MakeForm();
        form->GetTree()->LoadHierarchy(1);
    }
    // The assignment builds the new panel before it destroys the old one. With a panel still in
    // place, the old destructor would therefore run last and empty the hook the new panel had just
    // set.
    void MakeForm() { form = std::make_unique<InfoForm>(nullptr, "InfoForm", 45, 780, 500, 799); }
    // Saves on the calling thread, without the task queue, and returns what was logged meanwhile.
    // The log object lives for this one call, so messages from earlier saves or loads do not mix
    // in.
    std::string Saved(const std::string& path) {
        testing_support::TestLog log;
        form->SaveInfoNow(path);
        return log.Text();
    }
    std::string Loaded(const std::string& path) {
        testing_support::TestLog log;
        form->LoadInfoNow(path);
        return log.Text();
    }
    static bool Has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }
    // Needs a loaded tree, since the current root is used unchecked; call UseSampleArea first.
    HierarchyItem* Item(int32_t id) { return form->GetTree()->GetCurrentRoot()->FindById(id); }
    std::vector<std::string> RowTextsOf() const {
        std::vector<std::string> texts;
        for (Control* child : form->GetTree()->GetChildren())
            texts.push_back(child->GetText());
        return texts;
    }

    std::unique_ptr<InfoForm> form;
};

// Docked at the right edge, the panel can be resized at its left side alone and cannot be moved.
// Making it floating frees the other three sides, which is read after another Update.
TEST_F(InfoFormTest, TitleDockingAndEdges) {
    MakeForm();
    form->Show(); // a form updates only while shown
    form->Update();
    EXPECT_EQ(form->GetText(), "Info");
    form->SetInfoTitle("Male Larynx");
    form->Update();
    EXPECT_EQ(form->GetText(), "Info - Male Larynx");
    EXPECT_EQ(form->GetDockingEdge(), MinimalForm::EdgeRight);
    EXPECT_TRUE(form->IsAutoHide());
    EXPECT_FALSE(form->IsMovableHorizontally() || form->IsMovableVertically());
    EXPECT_TRUE(form->IsResizableLeft());
    EXPECT_FALSE(form->IsResizableRight() || form->IsResizableTop() || form->IsResizableBottom());
    form->MakeFloating("Movable", nullptr);
    form->Update();
    EXPECT_TRUE(form->IsResizableRight() && form->IsResizableTop() && form->IsResizableBottom());
    EXPECT_EQ(form->GetClearButton()->GetName(), "ButtonClear");
    EXPECT_EQ(form->GetSaveButton()->GetName(), "SaveButton");
    EXPECT_EQ(form->GetLoadButton()->GetName(), "ButtonLoad");
    EXPECT_EQ(form->GetTree()->GetName(), "InfoList");
}

TEST_F(InfoFormTest, ClearSwitchesEverythingOffWithDefaultColoursAndKeepsTheExpansion) {
    UseSampleArea();
    Element* larynx = Element::Lookup(1008, false);
    // Visibility and colour belong to the Element while the expansion belongs to the tree item.
    // Both are changed here, so that Clear has to reset the first two and leave the third.
    larynx->shownLeft = true;
    larynx->color = ColorRGBA{1, 2, 3, 255};
    Item(Glands)->expanded = true;
    form->GetClearButton()->PerformClick();
    EXPECT_FALSE(larynx->shownLeft || larynx->shownRight);
    EXPECT_EQ(larynx->color.red, larynx->defaultColor.red);
    EXPECT_TRUE(Item(Glands)->expanded);
}

TEST_F(InfoFormTest, RevealStructureExpandsExactlyThePath) {
    MakeForm();
    form->RevealStructure(1008); // before a body area: nothing
    UseSampleArea();
    form->RevealStructure(1008);
    std::set<int32_t> expanded;
    form->GetTree()->GetCurrentRoot()->CollectExpanded(expanded);
    // The way to 1008 leads through 70001 and 70105. The group 70104 must stay closed, because it
    // does not lie on that path.
    EXPECT_EQ(expanded, (std::set<int32_t>{70001, Airway}));
    ASSERT_TRUE(GetAtlasHooks().revealStructure);
    // The second structure is revealed through the global hook, as code outside the panel would do
    // it. It adds 70104 and leaves the groups opened before as they were.
    GetAtlasHooks().revealStructure(1005);
    // Emptied so that a group closed by the second reveal could not remain from the first
    // collection.
    expanded.clear();
    form->GetTree()->GetCurrentRoot()->CollectExpanded(expanded);
    EXPECT_EQ(expanded, (std::set<int32_t>{70001, Airway, Glands}));
    form.reset();
    EXPECT_FALSE(GetAtlasHooks().revealStructure);
}

TEST_F(InfoFormTest, ButtonsAreDisabledWhileTheirDialogIsOpen) {
    auto chooser = std::make_shared<ScriptedChooser>();
    // The chooser does not answer, which keeps the save dialog open for as long as the test looks
    // at the buttons.
    chooser->Hang();
    ScopedChooser installed(chooser);
    MakeForm();
    form->GetSaveButton()->PerformClick();
    // The request reaches the chooser from another thread, so the test waits for it before it
    // reads the dialog's state.
    ASSERT_TRUE(WaitFor([&] { return chooser->Requests().size() == 1u; }));
    ASSERT_TRUE(form->GetSaveDialog().IsBusy());
    form->Show();
    form->Update();
    // Each button follows its own dialog: an open save dialog leaves Load usable.
    EXPECT_TRUE(form->GetSaveButton()->IsDisabled());
    EXPECT_FALSE(form->GetLoadButton()->IsDisabled());
    const auto requests = chooser->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Save Info Panel As...");
    ASSERT_FALSE(requests[0].filters.empty());
    EXPECT_EQ(requests[0].filters[0], (std::pair<std::string, std::string>{"Info Files (*.info)", "*.info"}));
    form.reset(); // ends the open dialog
}

TEST_F(InfoFormTest, TheExtensionRule) {
    // The ending alone decides. "a.info" stays as it is, while "notes.info.old" has .info in the
    // middle and still gets another one; a near miss such as "x.inf" is extended, not corrected.
    const std::pair<std::string, std::string> cases[] = {
        {"a", "a.info"}, {"a.info", "a.info"}, {"notes.info.old", "notes.info.old.info"}, {"x.inf", "x.inf.info"}};
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(InfoForm::WithInfoExtension(path), expected);
}

TEST_F(InfoFormTest, SavingIntoAMissingFolderAndLoadingBack) {
    UseSampleArea();
    // Neither the folders nor an extension are there yet: saving has to create "work/new folder"
    // and write notes.info.
    const std::string path = folder_.Path() + "/work/new folder/notes";
    Element* larynx = Element::Lookup(1008, false);
    larynx->shownLeft = true;
    larynx->color = ColorRGBA{10, 20, 30, 255};
    Element::Lookup(1005, false)->shownRight = true;
    AtlasView->GetDrawSettings()->Zoom2D = 2.5f;
    for (int32_t id : {Glands, Airway})
        Item(id)->expanded = true;
    // The rows are controls built from the expanded flags, so they must be rebuilt before their
    // texts can serve as the expected list.
    form->GetTree()->RebuildRows();
    const std::vector<std::string> rows = RowTextsOf();

    const std::string saveLog = Saved(path);
    EXPECT_TRUE(Has(saveLog, "MESSAGE = Your work has been saved. (" + path + ".info)")) << saveLog;
    EXPECT_TRUE(Has(saveLog, "CAPTION = Save Notification"));
    TiXmlDocument document;
    ASSERT_TRUE(document.LoadFile((path + ".info").c_str()));
    TiXmlElement* root = document.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(root->Value()), "Document");
    EXPECT_EQ(std::string(root->Attribute("CreationDateTime")).size(), 15u);
    EXPECT_NE(root->FirstChildElement("Synk"), nullptr);
    EXPECT_NE(root->FirstChildElement("HierarchyItems"), nullptr);

    // Takes the saved state away again: structures off, tree reset, zoom back from 2.5 to 1.0.
    // Without this the checks after the load would pass even if loading did nothing.
    form->GetClearButton()->PerformClick();
    form->GetTree()->Reset();
    form->GetTree()->RebuildRows();
    AtlasView->GetDrawSettings()->Zoom2D = 1.0f;
    const int32_t before = VisibilityCounter.load();
    const std::string loadLog = Loaded(path + ".info");
    EXPECT_TRUE(Has(loadLog, "MESSAGE = Your work was loaded successfully. (" + path + ".info)")) << loadLog;
    EXPECT_TRUE(Has(loadLog, "CAPTION = Load Notification"));
    EXPECT_GT(VisibilityCounter.load(), before);
    EXPECT_TRUE(larynx->shownLeft);
    // The side that was off when saved must stay off, so the two sides are stored separately.
    EXPECT_FALSE(larynx->shownRight);
    EXPECT_EQ(larynx->color.green, 20);
    EXPECT_TRUE(Element::Lookup(1005, false)->shownRight);
    EXPECT_FLOAT_EQ(AtlasView->GetDrawSettings()->Zoom2D, 2.5f);
    EXPECT_EQ(RowTextsOf(), rows);
}

TEST_F(InfoFormTest, DamagedFilesGiveTheirMessages) {
    UseSampleArea();
    const std::string dir = folder_.Path() + "/files/";
    // 100,000 opening tags without a closing one. A parser that calls itself for each level would
    // go that deep, so the loader has to refuse the file with a message before the stack runs out.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    // A saved file with 10,000 more items.
    Saved(dir + "base.info");
    TiXmlDocument base;
    ASSERT_TRUE(base.LoadFile((dir + "base.info").c_str()));
    TiXmlElement* items = base.RootElement()->FirstChildElement("HierarchyItems");
    for (int i = 0; i < 10000; ++i) {
        // LinkEndChild hands the item over to the document, which deletes it, so the plain new
        // needs no delete here.
        auto* item = new TiXmlElement("Item");
        // The ids run from 70000 to 79999, so they take in 70001, 70104 and 70105, which the
        // sample tree really has.
        item->SetAttribute("HUID", 70000 + i);
        items->LinkEndChild(item);
    }
    TiXmlPrinter printer;
    base.Accept(&printer);
    const std::string manyItems = printer.Str();
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // The number in the message tells the stage that failed: 1 for a file that is empty or
    // missing, 2 for text that does not parse, 3 for a document without its Synk element. The
    // success text is the start of the full message, which goes on with the path; Has accepts a
    // part.
    const Case cases[] = {
        {"empty.info", "", "Your work failed to open (1)."},
        {"text.info", "this is not XML <<<", "Your file failed to open (2)."},
        {"deep.info", deep, "Your file failed to open (2)."},
        {"nosynk.info", "<?xml version=\"1.0\" ?><Document><HierarchyItems/></Document>",
         "Your work failed to load (3)."},
        {"items.info", manyItems, "Your work was loaded successfully."},
    };
    // One panel loads all the files in turn, so the last case also shows that four failed loads do
    // not stop a good one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::WriteFileBytes(dir + c.name, c.bytes);
        const std::string log = Loaded(dir + c.name);
        EXPECT_TRUE(Has(log, std::string("MESSAGE = ") + c.message)) << log;
    }
    EXPECT_TRUE(Has(Loaded(dir + "missing.info"), "MESSAGE = Your work failed to open (1)."));
}

TEST_F(InfoFormTest, ADocumentWithoutHierarchyItemsRestoresTheAtlasAndLeavesTheTreeReset) {
    UseSampleArea();
    const std::string path = folder_.Path() + "/a.info";
    Element::Lookup(1008, false)->shownRight = true;
    Saved(path);
    TiXmlDocument document;
    ASSERT_TRUE(document.LoadFile(path.c_str()));
    document.RootElement()->RemoveChild(document.RootElement()->FirstChildElement("HierarchyItems"));
    ASSERT_TRUE(document.SaveFile(path.c_str()));
    // Opened after the save and kept open by Clear, so the load itself must be what closes it.
    // Clear also hides the larynx, which means that the shownRight found below comes from the
    // file.
    Item(Glands)->expanded = true;
    form->GetClearButton()->PerformClick();
    EXPECT_TRUE(Has(Loaded(path), "MESSAGE = Your work was loaded successfully."));
    EXPECT_TRUE(Element::Lookup(1008, false)->shownRight);
    std::set<int32_t> expanded;
    form->GetTree()->GetCurrentRoot()->CollectExpanded(expanded);
    // The tree is reset even though the document has no items to fill it from; 70001 alone remains
    // open.
    EXPECT_EQ(expanded, (std::set<int32_t>{70001}));
}

TEST_F(InfoFormTest, AFailedWriteLeavesTheOldFileWhole) {
    UseSampleArea();
    const std::string path = folder_.Path() + "/locked/a.info";
    testing_support::WriteFileBytes(path, "old contents");
    // The temporary file's place is taken by a folder, so the write fails (also for root).
    std::filesystem::create_directories(path + ".part");
    // The new contents go to the .part file before the target is touched, so a failure at that
    // step leaves the old file readable in full.
    const std::string log = Saved(path);
    EXPECT_TRUE(Has(log, "MESSAGE = Your file has failed to save (3).  Contact your system administrator.")) << log;
    EXPECT_EQ(testing_support::ReadFileBytes(path), "old contents");
}

TEST_F(InfoFormTest, TheDialogCallbacksOnlyPostTheirJobs) {
    auto chooser = std::make_shared<ScriptedChooser>();
    const std::string path = folder_.Path() + "/posted";
    chooser->Answer(path);
    ScopedChooser installed(chooser);
    UseSampleArea();
    form->GetSaveButton()->PerformClick();
    // Waits until the path is chosen and the worker has finished. A file written by the worker
    // would exist by then, so its absence proves that the job is still in the queue.
    ASSERT_TRUE(WaitFor([&] { return form->GetSaveDialog().IsChosen() && !form->GetSaveDialog().IsBusy(); }));
    EXPECT_FALSE(std::filesystem::exists(path + ".info")) << "written by the worker";
    RunDrawPassTasks(false);
    EXPECT_TRUE(std::filesystem::exists(path + ".info"));

    // A job posted for a panel that is gone does nothing.
    form->SaveInfo(folder_.Path() + "/late");
    // SaveInfo has only queued the job. The panel is destroyed before the queue runs, so the job
    // must notice that instead of using the freed panel.
    form.reset();
    RunDrawPassTasks(false);
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "/late.info"));
}

} // namespace

namespace {

TEST_F(InfoFormTest, DialogJobsFromWorkersChangeNothingUntilTheMainThreadRunsThem) {
    UseSampleArea();
    // Saved before the larynx is switched on, so loading this file too early could show up as
    // shownLeft going off.
    const std::string saved = folder_.Path() + "/before.info";
    Saved(saved);
    const std::string target = folder_.Path() + "/during";
    auto chooser = std::make_shared<ScriptedChooser>();
    ScopedChooser installed(chooser);
    Element* larynx = Element::Lookup(1008, false);
    larynx->shownLeft = true;
    form->Show();
    for (int round = 0; round < 3; ++round) {
        // The answers are used up in order, the save path first and the load path second. That is
        // why Load is pressed only after the save request has arrived: in round 2 the waits are
        // for 5 and then 6 requests.
        chooser->Answer(target);
        chooser->Answer(saved);
        form->Update(); // the buttons come back once their dialogs are idle
        form->GetSaveButton()->PerformClick();
        ASSERT_TRUE(WaitFor([&] { return chooser->Requests().size() == static_cast<size_t>(2 * round + 1); }));
        form->GetLoadButton()->PerformClick();
        // Keeps the main thread reading the dialogs' state while the workers may still be changing
        // it.
        for (int pass = 0; pass < 1000; ++pass)
            form->Update();
        ASSERT_TRUE(WaitFor([&] {
            return !form->GetSaveDialog().IsBusy() && !form->GetOpenDialog().IsBusy() &&
                   chooser->Requests().size() == static_cast<size_t>(2 * round + 2);
        })) << form->GetSaveDialog().IsBusy()
            << form->GetOpenDialog().IsBusy() << chooser->Requests().size();
        EXPECT_FALSE(std::filesystem::exists(target + ".info")) << round;
        EXPECT_TRUE(larynx->shownLeft) << "the load waits for the main thread";
        RunDrawPassTasks(false);
        EXPECT_TRUE(std::filesystem::exists(target + ".info"));
        // Both results are undone, so the next round's checks again start without the file and
        // with the larynx shown.
        std::filesystem::remove(target + ".info");
        larynx->shownLeft = true;
    }
}

} // namespace
