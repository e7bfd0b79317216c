// The report form and its view driven through the real root dispatch: the report text on the
// clipboard, tabs, scrolling, clicks on headings, rows and check boxes, and the header menu.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "atlas/DiagnosticInfo.h"
#include "atlas/Element.h"
#include "atlas/ElementContextMenu.h"
#include "atlas/ScrambledTable.h"
#include "atlas_ui/DiagnosticForm.h"
#include "atlas_ui/DiagnosticText.h"
#include "foundation/Clipboard.h"
#include "foundation/Paths.h"
#include "gui/ArrowButtons.h"
#include "gui/CheckBox.h"
#include "gui/Menu.h"
#include "gui/Slider.h"
#include "gui/ToggleButton.h"
#include "tests/atlas_ui/KnowledgeTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/atlasgen/TableWriters.h"

namespace {

using namespace testing_support;

// Puts the report form under a 1280 by 1024 root and sends it moves, clicks and wheel turns at
// window positions computed from the form, its view and its headings. RecordingClipboard takes the
// place of the clipboard and keeps the texts it is given, so their number shows whether an action
// copied the report. The fixture works in a temporary folder, because header settings are read
// from and saved to files there. MakeReport() builds the report and updates the form before
// positions are used.
class RecordingClipboard : public ClipboardBackend {
  public:
    void SetText(const std::string& text) override { texts.push_back(text); }
    // Gives the latest text, or nothing as long as no text has been set.
    std::optional<std::string> GetRawText() override {
        return texts.empty() ? std::nullopt : std::optional<std::string>(texts.back());
    }
    std::vector<std::string> texts;
};

constexpr int32_t FormTop = 100;
constexpr int32_t FormLeft = 100;
// The fixture's font: heading and row lines are 20 high (toggle; textured check box 16 + 4).
constexpr int32_t Line = 20;

class DiagnosticFormTest : public KnowledgeTest {
  protected:
    void SetUp() override {
        KnowledgeTest::SetUp();
        // WorkingDirectory is global, so the old value is kept and put back in TearDown().
        previousFolder_ = WorkingDirectory;
        WorkingDirectory = folder_.Path();
        ResetHeaderSettingsForTesting();
        // Reset here and again in TearDown(), so that tables and settings loaded by another test
        // are not used in this one.
        ResetDiagnosticInfoForTesting();
        // The group table the built-in tab "All" lists; records are made by the tests.
        sample_atlas::DiagnosticInfoTables tables;
        tables.groups = {{10, "Organs at risk"}, {20, "Glands"}, {40, "Bones"}, {50, "Vessels"}};
        const sample_atlas::Bytes bytes = sample_atlas::WriteDiagnosticInfo(tables);
        // Written before a form is made, since the tab "All" takes its groups from this table.
        WriteFileBytes(AtlasTablePath("diaginfo2.tss"), std::string(bytes.begin(), bytes.end()));
        clipboard_ = std::make_shared<RecordingClipboard>();
        // The fixture keeps its own shared pointer, through which the tests read the recorded
        // texts.
        InstallClipboardBackend(clipboard_);
        root_ = std::make_unique<TestRoot>(1280, 1024);
        MakeAtlasView();
        FillRootHooks();
        // Set after FillRootHooks(), so that the recording hook is the one that remains.
        GetAtlasHooks().navigatePage = [this](int32_t id) { navigated.push_back(id); };
        organs_ = Group(10, "Organs at risk");
        glands_ = Group(20, "Glands");
    }
    void TearDown() override {
        // The form goes before the root it was built on. The capture is cleared too, so no pointer
        // to an open menu is left behind.
        form_.reset();
        SetModalCaptureControl(nullptr);
        root_.reset();
        SetElementContextMenu(nullptr);
        ResetElementContextMenuForTesting();
        InstallClipboardBackend(nullptr);
        ResetHeaderSettingsForTesting();
        ResetDiagnosticInfoForTesting();
        WorkingDirectory = previousFolder_;
        KnowledgeTest::TearDown();
    }

    // Groups live on the heap, so pointers such as `organs_` stay valid when a test adds more
    // groups.
    DiagnosticGroup* Group(int32_t id, const std::string& title) {
        groups_.push_back(std::make_unique<DiagnosticGroup>(DiagnosticGroup{id, title}));
        return groups_.back().get();
    }
    ReportEntry Entry(int32_t id, DiagnosticGroup* group, const std::string& text, int32_t sides = 1) {
        auto record = std::make_unique<DiagnosticRecord>();
        record->flag = 0;
        record->structureId = id;
        record->groupId = group->id;
        record->group = group;
        record->text = text;
        records_.push_back(std::move(record));
        // The name built here, such as "structure 3", differs from the row text, so a test can
        // tell which of the two is shown on hovering.
        NameStructure(id, "structure " + std::to_string(id));
        return ReportEntry{id, Element::Lookup(id, true), records_.back().get(), sides, text};
    }
    void MakeForm(int32_t height = 300) {
        form_ = std::make_unique<DiagnosticForm>(root_.get(), "DiagnosticForm", FormTop, FormLeft, 400, height);
    }
    // Organs at risk: 3 rows; Glands: 2 rows.
    void MakeReport() {
        // A form the test has already made is kept, along with a position or tab file it was
        // prepared with.
        if (!form_)
            MakeForm();
        // The entries come with the organs first, although the view lists Glands first, so heading
        // 0 is the second group given here.
        form_->CreateReport({Entry(1, organs_, "a cord"), Entry(2, organs_, "b eye"), Entry(3, organs_, "c lens"),
                             Entry(4, glands_, "d parotid"), Entry(5, glands_, "e gland")});
        form_->Update();
    }
    Control* Named(const std::string& name) {
        for (Control* child : form_->GetChildren()) {
            if (child->GetName() == name)
                return child;
        }
        ADD_FAILURE() << name;
        // Returning the form instead of null lets the caller's click go ahead, so the test ends
        // with the recorded failure and not with a crash.
        return form_.get();
    }
    // A click on the menu's item row, as the root delivers it, with the menu open where it is.
    void ClickItem(Menu* menu, const std::string& text) {
        const auto& items = menu->GetItems();
        for (size_t row = 0; row < items.size(); ++row) {
            if (items[row]->GetText() != text)
                continue;
            // Aims 5 pixels into the item's row. The move comes before the click, as it would with
            // a real mouse.
            const int32_t y = menu->GetTop() + TextFont->lineHeight * int32_t(row) + 5;
            root_->Move(menu->GetLeft() + 5, y);
            root_->Click(menu->GetLeft() + 5, y);
            return;
        }
        ADD_FAILURE() << text;
    }
    DiagnosticText& View() { return *form_->GetReportView(); }
    // Looks the heading up anew at each call; a rebuild replaces the headings, so a reference kept
    // from before must not be used. An index out of range throws.
    DiagnosticHeading& Heading(size_t i) { return *View().GetHeadings().at(i); }
    // Window position of a point of the view's content (scroll offset 0).
    int32_t X(int32_t contentX) { return form_->GetLeft() + View().GetLeft() + contentX; }
    int32_t Y(int32_t contentY) { return form_->GetTop() + View().GetTop() + contentY; }
    // The content y of a heading's title line and of its rows.
    int32_t HeadingY(size_t index) {
        // Adds up the full heights of the headings above, so collapsed headings are counted with
        // their smaller height.
        int32_t y = 0;
        for (size_t i = 0; i < index; ++i)
            y += Heading(i).TotalHeight();
        return y;
    }
    // The + 1 skips the title line. Two Glands rows make that heading 4 lines or 80 pixels high,
    // so the first row of the next heading starts at 80 + 20 = 100.
    int32_t RowY(size_t heading, size_t row) { return HeadingY(heading) + Line * static_cast<int32_t>(row + 1); }
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (DiagnosticHeading* heading : View().GetHeadings())
            titles.push_back(heading->GetText());
        return titles;
    }

    TempFolder folder_;
    std::shared_ptr<RecordingClipboard> clipboard_;
    std::unique_ptr<TestRoot> root_;
    std::unique_ptr<DiagnosticForm> form_;
    std::vector<std::unique_ptr<DiagnosticGroup>> groups_;
    std::vector<std::unique_ptr<DiagnosticRecord>> records_;
    DiagnosticGroup* organs_ = nullptr;
    DiagnosticGroup* glands_ = nullptr;
    std::vector<int32_t> navigated;

  private:
    std::string previousFolder_;
};

TEST_F(DiagnosticFormTest, AReportPutsItsTextOnTheClipboardAndShowsTheForm) {
    MakeReport();
    ASSERT_EQ(clipboard_->texts.size(), 1u);
    // Groups are in order of title, rows are indented by a tab, and the first letter of a row is
    // raised: "d parotid" becomes "D parotid". The closing line belongs to the copied text.
    EXPECT_EQ(clipboard_->texts[0], "Glands\r\n\tD parotid\r\n\tE gland\r\n"
                                    "Organs at risk\r\n\tA cord\r\n\tB eye\r\n\tC lens\r\n"
                                    "\r\n\tKnowledge Assisted Report (KAR), by Korvane");
    EXPECT_FALSE(form_->IsHidden());
    // Creating a report also brings the form to the front of the root's children.
    EXPECT_EQ(root_->GetChildren().front(), form_.get());

    form_->Hide();
    form_->CreateReport(std::vector<ReportEntry>{});
    EXPECT_EQ(clipboard_->texts.size(), 1u) << "an empty report leaves the clipboard";
    EXPECT_TRUE(View().GetHeadings().empty());
    EXPECT_FALSE(form_->IsHidden());
}

TEST_F(DiagnosticFormTest, TheFormIsKeptOnScreen) {
    struct Case {
        int32_t top, left, width, height, expectedTop, expectedLeft;
    };
    const Case cases[] = {
        {100, 100, 400, 300, 100, 100},
        {900, 1100, 400, 300, 724, 880},
        {-50, -20, 400, 300, 0, 0},
        {10, 10, 400, 2000, 0, 10},
    };
    for (const Case& c : cases) {
        int32_t top = c.top;
        int32_t left = c.left;
        // Top and left are changed in place. 900 + 300 passes 1024, so top becomes 724, and 1100 +
        // 400 passes 1280, so left becomes 880. A form higher than the screen goes to 0 and not to
        // a negative top, so its upper edge stays reachable.
        DiagnosticForm::KeepOnScreen(top, left, c.width, c.height, 1280, 1024);
        EXPECT_EQ(top, c.expectedTop) << c.top;
        EXPECT_EQ(left, c.expectedLeft) << c.left;
    }
    MakeForm();
    // Moved down before the report is made, so the report itself has to bring the form back onto
    // the screen.
    form_->SetTop(1000);
    MakeReport();
    EXPECT_EQ(form_->GetTop() + form_->GetHeight(), 1024);
}

TEST_F(DiagnosticFormTest, TabsAreReadAndATabClickRebuildsFromTheDefaults) {
    MakeForm();
    // Without a tab file there is just the built-in tab.
    ASSERT_EQ(form_->GetTabs().size(), 1u);
    EXPECT_EQ(form_->GetTabs()[0]->definition.name, "All");
    form_.reset();

    // The file has to exist before the next MakeForm(), which is when the tabs are read.
    WriteFileBytes(DiagnosticTabsPath(),
                   "<Tabs><Tab Name=\"Organs\" Default=\"yes\"><Header UID=\"10\"/></Tab>"
                   "<Tab Name=\"Glands\" Tooltip=\"G\" Default=\"TRUE\"><Header UID=\"20\"/></Tab>"
                   "<Tab Name=\"Empty\"/></Tabs>");
    // The two settings files differ only in Enabled for group 20, so the state of the Glands
    // heading shows which of them was read.
    WriteFileBytes(folder_ / "CustomAoI.xml",
                   "<CustomHeaders><Header UID=\"20\" Enabled=\"0\" Order=\"0\" Text=\"Glands\"/></CustomHeaders>");
    WriteFileBytes(folder_ / "DefaultAoI.xml",
                   "<CustomHeaders><Header UID=\"20\" Enabled=\"1\" Order=\"0\" Text=\"Glands\"/></CustomHeaders>");
    MakeForm();
    const auto& tabs = form_->GetTabs();
    ASSERT_EQ(tabs.size(), 4u);
    // The built-in tab takes index 0, so index 2 is Glands, the one marked "TRUE".
    EXPECT_EQ(View().GetCurrentTab(), tabs[2].get());
    EXPECT_TRUE(tabs[2]->button->IsChecked());
    EXPECT_FALSE(tabs[1]->button->IsChecked());

    MakeReport();
    EXPECT_EQ(Titles(), std::vector<std::string>{"Glands"});
    EXPECT_FALSE(Heading(0).on) << "CustomAoI.xml read by the report";

    // Scrolled away from the start, so the last check can see that a tab click returns to the top.
    form_->GetVerticalScrollbar()->SetPosition(0.5f);
    tabs[3]->button->PerformClick();
    EXPECT_TRUE(Titles().empty()) << "an empty tab takes no group";
    tabs[0]->button->PerformClick();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Glands", "Organs at risk"}));
    EXPECT_TRUE(Heading(0).on) << "rebuilt from DefaultAoI.xml";
    for (size_t i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(tabs[i]->button->IsChecked(), i == 0) << i;
    EXPECT_EQ(form_->GetVerticalScrollbar()->GetPosition(), 0.0f);
}

TEST_F(DiagnosticFormTest, TheVerticalSliderFollowsTheContentAndTheWheelScrollsByLines) {
    // A low form, so that one row fits without scrolling but forty do not.
    MakeForm(200);
    form_->CreateReport({Entry(1, organs_, "a")});
    form_->Update();
    Slider* slider = form_->GetVerticalScrollbar();
    EXPECT_TRUE(slider->IsHidden());
    EXPECT_EQ(View().VerticalOffset(), 0);

    std::vector<ReportEntry> many;
    for (int32_t i = 0; i < 40; ++i)
        many.push_back(Entry(100 + i, organs_, "row " + std::to_string(100 + i)));
    form_->CreateReport(many);
    form_->Update();
    EXPECT_FALSE(slider->IsHidden());
    EXPECT_EQ(slider->GetPosition(), 0.0f);
    const int32_t content = View().GetContentHeight();
    // One title line, forty rows and one further line make 42 lines, or 840 pixels.
    ASSERT_EQ(content, 42 * Line);

    root_->Wheel(X(30), Y(30), -1);
    // One wheel step moves five times 16 pixels: 80 / 840 is about 0.095 of the slider.
    EXPECT_FLOAT_EQ(slider->GetPosition(), 5.0f * 16 / content);
    KeyState[VK_SHIFT] = 0x80;
    root_->Wheel(X(30), Y(30), -1);
    KeyState[VK_SHIFT] = 0;
    // With Shift a step is a single 16 pixels, which brings the sum to 96 of 840.
    EXPECT_FLOAT_EQ(slider->GetPosition(), 6.0f * 16 / content);
    // Forty steps of 80 pixels go far beyond the content, so the position must stop at 1.
    for (int i = 0; i < 40; ++i)
        root_->Wheel(X(30), Y(30), -1);
    EXPECT_EQ(slider->GetPosition(), 1.0f);
    // At position 1 the last line of the content meets the lower edge of the view, so the greatest
    // offset is the content height less the view's height.
    EXPECT_EQ(View().VerticalOffset(), content - View().GetHeight());
    for (int i = 0; i < 40; ++i)
        root_->Wheel(X(30), Y(30), 1);
    EXPECT_EQ(slider->GetPosition(), 0.0f);
    slider->SetPosition(0.005f);
    EXPECT_EQ(View().VerticalOffset(), 0) << "below 0.01 counts as 0";
}

TEST_F(DiagnosticFormTest, RowsAreHitWhereTheyAreDrawnAndLinkToTheAtlas) {
    Menu elementMenu(nullptr, "Element");
    SetElementContextMenu(&elementMenu);
    MakeReport();
    ASSERT_EQ(Titles(), (std::vector<std::string>{"Glands", "Organs at risk"}));
    DiagnosticLink* third = Heading(1).GetRows()[2];
    ASSERT_EQ(third->GetText(), "C lens");

    // Hovering over a row shows the structure's name and highlights it, before any click.
    root_->Move(X(50), Y(RowY(1, 2) + 5));
    EXPECT_EQ(keyFormText, "structure 3");
    EXPECT_TRUE(third->GetElement()->highlighted);
    root_->Click(X(50), Y(RowY(1, 2) + 5));
    EXPECT_EQ(navigated, std::vector<int32_t>{3});

    root_->RightClick(X(50), Y(RowY(1, 1) + 5));
    Menu* menu = ElementContextMenu();
    EXPECT_EQ(ModalCaptureControl.load(), menu);
    EXPECT_EQ(menu->GetUserData(), Heading(1).GetRows()[1]->GetElement());
    // The open menu captures the mouse, so it has to be released before the next presses can reach
    // the rows.
    SetModalCaptureControl(nullptr);

    // A drag that ends over a row counts as its click.
    root_->Press(X(300), Y(RowY(1, 0) + 5));
    // The press lands to the right of the short row text, and only the release is over it;
    // structure 1 must still be opened.
    root_->MoveHeld(X(50), Y(RowY(1, 0) + 5));
    root_->Release(X(50), Y(RowY(1, 0) + 5));
    EXPECT_EQ(navigated, (std::vector<int32_t>{3, 1}));
    // The menu is a local of this test and is gone by the time TearDown() runs, so it is taken out
    // here.
    SetElementContextMenu(nullptr);
}

TEST_F(DiagnosticFormTest, ShiftClickSwitchesTheStructureOnBothSides) {
    MakeReport();
    Element* element = Heading(0).GetRows()[0]->GetElement();
    // The sides start out different. The first click must bring both to off and the second both to
    // on, which switching each side separately would not give.
    element->shownLeft = true;
    element->shownRight = false;
    KeyState[VK_SHIFT] = 0x80;
    const int32_t before = VisibilityCounter.load();
    root_->Click(X(50), Y(RowY(0, 0) + 5));
    EXPECT_FALSE(element->shownLeft);
    EXPECT_FALSE(element->shownRight);
    root_->Click(X(50), Y(RowY(0, 0) + 5));
    KeyState[VK_SHIFT] = 0;
    EXPECT_TRUE(element->shownLeft);
    EXPECT_TRUE(element->shownRight);
    // Each of the two clicks counts as one visibility change, although it sets two sides.
    EXPECT_EQ(VisibilityCounter.load(), before + 2);
    // With Shift held, a click on a row must not open its page.
    EXPECT_TRUE(navigated.empty());
}

TEST_F(DiagnosticFormTest, ACheckBoxChangesOnlyItsRowAndTheTextFollowsAtTheNextNotification) {
    MakeReport();
    const size_t copies = clipboard_->texts.size();
    // 25 pixels in is the row's check box; at 50, as used for links, the click would land on the
    // text.
    root_->Click(X(25), Y(RowY(0, 1) + 5));
    EXPECT_TRUE(Heading(0).GetRows()[0]->included);
    EXPECT_FALSE(Heading(0).GetRows()[1]->included);
    EXPECT_TRUE(Heading(1).GetRows()[1]->included);
    EXPECT_EQ(clipboard_->texts.size(), copies);
    EXPECT_TRUE(navigated.empty());
    // The click changes the row's state but copies nothing. The text is put together again when
    // the view is notified, and then leaves the row out.
    View().OnChanged();
    EXPECT_EQ(clipboard_->texts.back().find("E gland"), std::string::npos);
}

TEST_F(DiagnosticFormTest, AHeadingTurnedOffCollapsesAndSavesTheSettings) {
    MakeReport();
    const int32_t before = View().GetContentHeight();
    // 15 pixels in lies the switch that turns the heading on or off.
    root_->Click(X(15), Y(HeadingY(0) + 5));
    EXPECT_FALSE(Heading(0).on);
    // Of the four lines the title and the closing line remain; the two rows no longer take up
    // space, so the content shrinks by the same 40 pixels.
    EXPECT_EQ(Heading(0).TotalHeight(), 2 * Line);
    EXPECT_EQ(View().GetContentHeight(), before - 2 * Line);
    for (DiagnosticLink* row : Heading(0).GetRows())
        EXPECT_FALSE(row->included);
    // The click writes the settings file at once, with group 20 turned off.
    EXPECT_NE(ReadFileBytes(folder_ / "CustomAoI.xml").find("UID=\"20\" Enabled=\"0\" Order=\"0\""), std::string::npos);
    EXPECT_EQ(clipboard_->texts.back().find("Glands"), std::string::npos);

    // The collapsed heading's rows are not hit: the click lands on the next heading's title.
    root_->Click(X(50), Y(HeadingY(1) + 5));
    EXPECT_TRUE(navigated.empty());
}

TEST_F(DiagnosticFormTest, UpOnTheFirstHeadingKeepsTheOrderButSaves) {
    MakeReport();
    root_->Click(X(44), Y(HeadingY(0) + 3));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Glands", "Organs at risk"}));
    // Nothing could move up, but the settings are still written.
    EXPECT_TRUE(PathExists(folder_ / "CustomAoI.xml"));
    // 44 pixels in is the Up button, here that of the second heading, so the two change places and
    // the organs are saved with order 0.
    root_->Click(X(44), Y(HeadingY(1) + 3));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Organs at risk", "Glands"}));
    EXPECT_NE(ReadFileBytes(folder_ / "CustomAoI.xml").find("UID=\"10\" Enabled=\"1\" Order=\"0\""), std::string::npos);
}

TEST_F(DiagnosticFormTest, TheHeaderMenuMovesHeadingsAndForgetsDeletedOnes) {
    DiagnosticGroup* bones = Group(40, "Bones");
    DiagnosticGroup* vessels = Group(50, "Vessels");
    MakeForm();
    form_->CreateReport({Entry(1, organs_, "a"), Entry(2, glands_, "b"), Entry(3, bones, "c"), Entry(4, vessels, "d")});
    ASSERT_EQ(Titles(), (std::vector<std::string>{"Bones", "Glands", "Organs at risk", "Vessels"}));
    Menu* menu = DiagnosticText::HeaderContextMenu();
    ASSERT_EQ(menu->GetName(), "DiagnosticTextHeaderContextMenu");
    auto choose = [&](const std::string& item, DiagnosticHeading* heading) {
        // The heading travels as the menu's user data, which is how the chosen item knows what to
        // move.
        menu->OpenAt(nullptr, 300, 300, heading);
        ClickItem(menu, item);
        SetModalCaptureControl(nullptr);
    };
    struct Case {
        const char* item;
        size_t heading;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"Move To Bottom", 0, {"Glands", "Organs at risk", "Vessels", "Bones"}},
        {"Move To Top", 2, {"Vessels", "Glands", "Organs at risk", "Bones"}},
        {"Move Down", 0, {"Glands", "Vessels", "Organs at risk", "Bones"}},
        {"Move Down", 3, {"Glands", "Vessels", "Organs at risk", "Bones"}},
        {"Move Up", 2, {"Glands", "Organs at risk", "Vessels", "Bones"}},
        {"Move Up", 0, {"Glands", "Organs at risk", "Vessels", "Bones"}},
    };
    // The cases build on each other: each starts from the order the one before has left, and the
    // index is looked up in that order. Moving the last heading down or the first one up changes
    // nothing.
    for (const Case& c : cases) {
        choose(c.item, &Heading(c.heading));
        EXPECT_EQ(Titles(), c.titles) << c.item << " " << c.heading;
    }
    // This heading has the same group as one in the view but is not in the view's list. The menu
    // must go by the heading itself, so the order stays as it was.
    DiagnosticHeading stranger(&View(), bones, true);
    choose("Move To Top", &stranger);
    EXPECT_EQ(Titles(), cases[5].titles);

    // A right click opens the menu for the heading; a rebuild while it is open leaves it
    // pointing at nothing.
    root_->RightClick(X(50), Y(HeadingY(1) + 5));
    EXPECT_EQ(ModalCaptureControl.load(), menu);
    EXPECT_EQ(menu->GetUserData(), &Heading(1));
    // The rebuild replaces the headings while the menu still refers to one of them. The user data
    // must be cleared, or the item clicked next would work on a destroyed heading.
    form_->CreateReport({Entry(5, organs_, "e")});
    EXPECT_EQ(menu->GetUserData(), nullptr);
    ClickItem(menu, "Move To Bottom");
    EXPECT_EQ(Titles(), std::vector<std::string>{"Organs at risk"});
}

TEST_F(DiagnosticFormTest, AllOffAndAllOnSwitchEveryHeadingAndDefaultsReread) {
    MakeReport();
    Named("AllOff")->PerformClick();
    EXPECT_FALSE(Heading(0).on);
    EXPECT_FALSE(Heading(1).on);
    // With the headings off there is no text, and an empty report does not overwrite the
    // clipboard.
    EXPECT_EQ(clipboard_->texts.size(), 1u) << "nothing left to copy";
    EXPECT_NE(ReadFileBytes(folder_ / "CustomAoI.xml").find("Enabled=\"0\""), std::string::npos);
    Named("AllOn")->PerformClick();
    EXPECT_TRUE(Heading(1).GetRows()[2]->included);
    // One copy is added for the button as a whole and not one for each heading.
    EXPECT_EQ(clipboard_->texts.size(), 2u);

    WriteFileBytes(folder_ / "DefaultAoI.xml",
                   "<CustomHeaders><Header UID=\"10\" Enabled=\"0\" Order=\"0\" Text=\"Organs\"/></CustomHeaders>");
    Named("LoadDefaults")->PerformClick();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Glands", "Organs at risk"}));
    // Group 10 is turned off by the file just written, which shows that the button reads it again
    // and does not use earlier settings. Group 20 is not in the file, yet its heading is still
    // listed.
    EXPECT_FALSE(Heading(1).on);
}

} // namespace
