// The body-area selection wizard driven by programmatic clicks: its steps, the body areas it
// offers by package, its resets, the tumour page, and both kinds of Finish.
#include <cmath>
#include <set>

#include "KnowledgeTestSupport.h"
#include "TestLog.h"
#include "atlas_ui/BodyAreaSelectionForm.h"
#include "gui/Button.h"
#include "gui/DropDownBox.h"
#include "gui/GuiState.h"
#include "gui/ListBox.h"
#include "gui/PictureButton.h"
#include "gui/ToggleButton.h"
#include "platform/Cursors.h"

namespace {

// Drives the body-area wizard through its own buttons and boxes and checks the step number,
// captions, colours, enabled states and the values handed over by Finish. The fixture gives the
// wizard two callbacks: one answers from the `available` set, the other appends to `goCalls`. A
// test goes through sex, body area and tumour in that order, because an earlier choice fills or
// unlocks the later page. Tests that change `available` call Make() again, so the new wizard sees
// the changed set from its construction on.
struct GoCall {
    int32_t bodyArea, sex, target, orientation, risk;
    // Member-wise equality lets whole vectors of calls be compared, so a missing, doubled or
    // reordered call fails as well as a wrong value.
    bool operator==(const GoCall&) const = default;
};

// Builds one table row. The tests read `text1` back from the tumour list, `text2` from the cell
// type box and `text4` from the N box; T1 and N0 are the same in every record, so they never tell
// two records apart.
std::unique_ptr<TumorRecord> Record(const std::string& name, const std::string& cell, int32_t bodyArea, bool male,
                                    bool female, bool lateral, bool midline, int32_t target) {
    auto record = std::make_unique<TumorRecord>();
    record->text1 = name;
    record->text2 = cell;
    record->text3 = "T1";
    record->text4 = "N0";
    record->bodyArea = bodyArea;
    record->forMale = male ? 1 : 0;
    record->forFemale = female ? 1 : 0;
    record->lateral = lateral ? 1 : 0;
    record->midline = midline ? 1 : 0;
    record->targetStructureId = target;
    // The risk id is derived from the target, so 101 gives 1101. The two can then not be mixed up
    // unnoticed in the arguments of a recorded call.
    record->riskStructureId = target + 1000;
    return record;
}

// Compares the alpha channel too, so a colour with the right red, green and blue but another
// opacity counts as different.
bool SameRgb(const ColorRGBA& a, const ColorRGBA& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

class BodyAreaSelectionFormTest : public KnowledgeTest {
  protected:
    void SetUp() override {
        KnowledgeTest::SetUp();
        // Packages 3 and 7 are left out on purpose; the table of cases further down brings them
        // in. The set is filled before Make() so that it already holds its values if the wizard
        // asks during construction.
        available = {1, 2, 4, 5, 6};
        Make();
    }
    void TearDown() override {
        // The wizard goes first, while everything the base fixture set up is still in place.
        wizard.reset();
        KnowledgeTest::TearDown();
    }
    void Make() {
        // Without this reset, make_unique would build the second wizard before the assignment
        // destroyed the first, and two would exist for a moment.
        wizard.reset();
        BodyAreaSelectionCalls calls;
        calls.goToSelection = [this](int32_t area, int32_t sex, int32_t target, int32_t orientation, int32_t risk) {
            // The braces fill GoCall by position, so the order here must stay that of its members:
            // area, sex, target, orientation, risk.
            goCalls.push_back(GoCall{area, sex, target, orientation, risk});
        };
        // The set is looked up at the time of the call, not copied, so the wizard sees its present
        // contents.
        calls.isBodyAreaAvailable = [this](int32_t area) { return available.count(area) != 0; };
        wizard = std::make_unique<BodyAreaSelectionForm>(nullptr, "BodyAreaSelectionForm", 0, 0, 500, 200, calls);
        // The constructor read the (absent) table file; the test's records replace it.
        auto& list = TumorList();
        // Must come after the constructor. The positions of the five records matter: the Finish
        // test expects 0, 1 and 2 as selected index and a logged list size of 5, so new records
        // belong at the end and change that size.
        list.clear();
        // Two records share the name Tongue and the target 101 but differ in cell type, so only
        // the cell type can decide between index 0 and index 1.
        list.push_back(Record("Tongue", "SCC", 1, true, true, true, false, 101));
        list.push_back(Record("Tongue", "Adeno", 1, true, true, true, true, 101));
        // Parotid is midline only and has a single cell type, which is why picking it leaves
        // nothing else to choose.
        list.push_back(Record("Parotid", "Acinic", 1, true, true, false, true, 107));
        // Area 4 holds a record for men only and area 6 one for women only, matching the areas the
        // wizard gives to the male and female pelvis.
        list.push_back(Record("Prostate", "Adeno", 4, true, false, false, true, 104));
        list.push_back(Record("Cervix", "SCC", 6, false, true, false, true, 106));
    }
    // The index is a position in the button row, 0 to 4, as named by the enum below, and not a
    // package number. A negative index would turn into a huge size_t, so callers must rule out -1
    // first.
    PictureToggleButton* Area(int index) { return wizard->GetBodyAreaButtons()[static_cast<size_t>(index)]; }
    // Gives one flag per button in button order, true for enabled, so one comparison covers the
    // whole row and a failure prints the full pattern.
    std::vector<bool> AreasEnabled() {
        std::vector<bool> enabled;
        for (PictureToggleButton* button : wizard->GetBodyAreaButtons())
            enabled.push_back(!button->IsDisabled());
        return enabled;
    }
    // Keeps the box's own order, so comparisons check the order and the number of items as well as
    // their texts.
    static std::vector<std::string> TextsOf(DropDownBox* box) {
        std::vector<std::string> texts;
        for (const DropDownItem& item : box->GetItems())
            texts.push_back(item.text);
        return texts;
    }
    // Male (or Female), then the body-area button: the wizard is on step 2.
    void ToTumorStep(bool male, int areaIndex) {
        (male ? wizard->GetMaleButton() : wizard->GetFemaleButton())->PerformClick();
        // The button has to be enabled for the chosen sex and packages; a click on a disabled one
        // leaves the wizard on step 1.
        Area(areaIndex)->PerformClick();
        // A failing ASSERT returns from this helper only, and the calling test runs on.
        ASSERT_EQ(wizard->GetCurrentStep(), 2);
    }
    void PickTumor(const std::string& name) {
        wizard->GetTumorList()->SelectByText(name);
        // The wizard is handed the event by hand, after the selection has been made, so that its
        // handler finds the new tumour and can set the side, cell type, T and N boxes.
        wizard->EventOccured(wizard->GetTumorList());
    }

    // The package numbers the wizard is told are available.
    std::set<int32_t> available;
    std::vector<GoCall> goCalls;
    // Declared after the set and the call list, so it is also destroyed before them; its callbacks
    // reach both through the fixture.
    std::unique_ptr<BodyAreaSelectionForm> wizard;
};

// Positions in the button row. They differ from the area numbers: Brain is position 0 but chooses
// area 5 or 7, and Pelvis is position 4 but chooses area 4 or 6.
enum { Brain, HeadNeck, Chest, Abdomen, Pelvis };

TEST_F(BodyAreaSelectionFormTest, ItStartsOnTheSexStepWithNothingChosen) {
    EXPECT_EQ(wizard->GetText(), "Body Area Selection");
    EXPECT_EQ(wizard->GetCurrentStep(), 0);
    // -1 stands for no body area chosen.
    EXPECT_EQ(wizard->GetBodyAreaNumber(), -1);
    EXPECT_TRUE(wizard->GetNextButton()->IsDisabled());
    EXPECT_TRUE(wizard->GetBackButton()->IsDisabled());
    EXPECT_TRUE(wizard->GetFinishButton()->IsDisabled());
    EXPECT_TRUE(wizard->GetRestartButton()->IsDisabled());
    // Reset is the exception among the navigation buttons: it is enabled from the first step on.
    EXPECT_FALSE(wizard->GetResetButton()->IsDisabled());
    EXPECT_EQ(wizard->GetSexLine()->GetText(), "  ~ Choose Sex");
    EXPECT_TRUE(SameRgb(wizard->GetSexLine()->GetTextColor(), StepLineCurrent));
    EXPECT_FALSE(wizard->GetMaleButton()->IsHidden());
    // Controls of later steps exist from the start and are only hidden, so their getters can be
    // used on any step.
    EXPECT_TRUE(Area(Brain)->IsHidden());
    EXPECT_TRUE(wizard->GetTumorList()->IsHidden());
    EXPECT_TRUE(wizard->IsResizableLeft() == false && wizard->IsResizableBottom() == false);
}

TEST_F(BodyAreaSelectionFormTest, ChoosingASexGoesOnToTheBodyAreaStep) {
    wizard->GetMaleButton()->PerformClick();
    // The click on the sex alone moves the wizard on; Next is not needed.
    EXPECT_EQ(wizard->GetCurrentStep(), 1);
    EXPECT_EQ(wizard->GetSexLine()->GetText(), "  ~ Male");
    EXPECT_TRUE(SameRgb(wizard->GetSexLine()->GetTextColor(), StepLineDone));
    EXPECT_TRUE(SameRgb(wizard->GetBodyAreaLine()->GetTextColor(), StepLineCurrent));
    // With one step done, one current and one still to come, this is the state in which all three
    // line colours can be told apart.
    EXPECT_TRUE(SameRgb(wizard->GetTumorLine()->GetTextColor(), StepLineLater));
    EXPECT_FALSE(Area(HeadNeck)->IsHidden());
    EXPECT_TRUE(wizard->GetMaleButton()->IsHidden());
    EXPECT_TRUE(wizard->GetNextButton()->IsDisabled());
    // Finish needs at least a body area, so it stays disabled here and is enabled once step 2 is
    // reached.
    EXPECT_TRUE(wizard->GetFinishButton()->IsDisabled());
    EXPECT_FALSE(wizard->GetBackButton()->IsDisabled());
}

TEST_F(BodyAreaSelectionFormTest, TheBodyAreasOfferedFollowThePackagesAndTheSex) {
    const struct {
        const char* name;
        std::set<int32_t> packages;
        bool male;
        std::vector<bool> enabled; // Brain, Head and Neck, Chest, Abdomen, Pelvis
        // -1 marks a case in which no button may be enabled, so there is nothing to click and no
        // area to expect.
        int areaIndex;
        int32_t area;
    } cases[] = {
        {"only package 7: Brain chooses 7", {7}, true, {true, false, false, false, false}, Brain, 7},
        {"packages 5 and 7: Brain chooses 5", {5, 7}, true, {true, false, false, false, false}, Brain, 5},
        {"male abdomen is 4", {4, 6}, true, {false, false, false, true, true}, Abdomen, 4},
        {"male pelvis is 4", {4}, true, {false, false, false, true, true}, Pelvis, 4},
        {"female pelvis is 6", {4, 6}, false, {false, false, false, true, true}, Pelvis, 6},
        {"female without her package", {4}, false, {false, false, false, false, false}, -1, -1},
        {"male without his package", {6}, true, {false, false, false, false, false}, -1, -1},
        {"chest by package 2 only", {2, 3}, true, {false, false, true, false, false}, Chest, 2},
        {"package 3 alone offers nothing", {3}, true, {false, false, false, false, false}, -1, -1},
        {"head and neck", {1}, false, {false, true, false, false, false}, HeadNeck, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        available = c.packages;
        // A new wizard for each case, so no sex or area chosen in the case before is carried over.
        Make();
        (c.male ? wizard->GetMaleButton() : wizard->GetFemaleButton())->PerformClick();
        ASSERT_EQ(wizard->GetCurrentStep(), 1);
        // The whole row is compared. With packages {4, 6} a man and a woman get the same pattern,
        // Abdomen and Pelvis, and only the click below shows the difference.
        EXPECT_EQ(AreasEnabled(), c.enabled);
        if (c.areaIndex < 0)
            continue;
        Area(c.areaIndex)->PerformClick();
        // Which area a button chooses depends on the packages and the sex: Brain gives 5 when 5
        // and 7 are both there but 7 when it is alone, and with {4, 6} Pelvis gives 4 for a man
        // and 6 for a woman.
        EXPECT_EQ(wizard->GetBodyAreaNumber(), c.area);
        EXPECT_EQ(wizard->GetCurrentStep(), 2);
    }
}

TEST_F(BodyAreaSelectionFormTest, WithoutAnyPackageStepOneOffersNothing) {
    available.clear();
    Make();
    wizard->GetFemaleButton()->PerformClick();
    EXPECT_EQ(wizard->GetCurrentStep(), 1);
    EXPECT_EQ(AreasEnabled(), std::vector<bool>(5, false));
    // PerformClick() respects the disabled state, so the wizard must not move on.
    Area(Brain)->PerformClick();
    EXPECT_EQ(wizard->GetCurrentStep(), 1);
    EXPECT_TRUE(wizard->GetNextButton()->IsDisabled());
    EXPECT_TRUE(wizard->GetFinishButton()->IsDisabled());
}

TEST_F(BodyAreaSelectionFormTest, ChoosingABodyAreaFillsTheTumourPage) {
    ToTumorStep(true, HeadNeck);
    EXPECT_EQ(wizard->GetBodyAreaLine()->GetText(), "  ~ Head/Neck");
    EXPECT_TRUE(SameRgb(wizard->GetTumorLine()->GetTextColor(), StepLineCurrent));
    // Tongue appears once although two records carry the name, and the names keep the order of the
    // records. Prostate and Cervix belong to other areas.
    EXPECT_EQ(TextsOf(wizard->GetTumorList()), (std::vector<std::string>{"Tongue", "Parotid"}));
    EXPECT_TRUE(wizard->GetNextButton()->IsDisabled());
    // Finish is open before a tumour is picked, because a body area alone is enough to go on.
    EXPECT_FALSE(wizard->GetFinishButton()->IsDisabled());
    for (DropDownBox* box : {wizard->GetSideBox(), wizard->GetCellTypeBox(), wizard->GetTBox(), wizard->GetNBox()})
        EXPECT_TRUE(box->IsDisabled());
    PickTumor("Parotid");
    // Nobody touched the boxes: Parotid has one side, one cell type and one N stage, and such
    // single options are selected on their own.
    EXPECT_EQ(wizard->GetSideBox()->GetSelectedText(), "Midline");
    EXPECT_EQ(wizard->GetCellTypeBox()->GetSelectedText(), "Acinic");
    EXPECT_EQ(wizard->GetNBox()->GetSelectedText(), "N0");
    EXPECT_FALSE(wizard->GetNBox()->IsDisabled());
}

// The tumour step's captions and boxes stand beside the tumour list, each column centred on
// it (the "Tumor Information" button below the list does not count).
TEST_F(BodyAreaSelectionFormTest, TheTumourStepCentresItsCaptionsAndBoxesOnTheList) {
    ToTumorStep(true, HeadNeck);
    ListBox* list = wizard->GetTumorList();
    // Dividing by 2.0 keeps half pixels: a list at 10 with height 25 has its centre at 22.5.
    const double listCentre = list->GetTop() + list->GetHeight() / 2.0;
    // Takes the middle between the top of the first control and the bottom of the last. Tops of 40
    // and 100 with a last height of 20 give (40 + 100 + 20) / 2 = 80.
    const auto columnCentre = [](Control* first, Control* last) {
        return (first->GetTop() + last->GetTop() + last->GetHeight()) / 2.0;
    };
    Control* captions[2] = {nullptr, nullptr};
    // The captions are found by name among the wizard's direct children, so renaming them or
    // moving them into another container breaks this search.
    for (Control* child : wizard->GetChildren()) {
        if (child->GetName() == "LabelLeftRight")
            captions[0] = child;
        else if (child->GetName() == "LabelN")
            captions[1] = child;
    }
    // Stops the test here when a caption was not found, since both pointers are dereferenced
    // below.
    ASSERT_TRUE(captions[0] && captions[1]);
    // Two pixels of tolerance leave room for controls placed at whole pixels.
    EXPECT_LE(std::abs(columnCentre(captions[0], captions[1]) - listCentre), 2.0)
        << "captions from " << captions[0]->GetTop() << ", list " << list->GetTop() << " to "
        << list->GetTop() + list->GetHeight();
    EXPECT_LE(std::abs(columnCentre(wizard->GetSideBox(), wizard->GetNBox()) - listCentre), 2.0)
        << "boxes from " << wizard->GetSideBox()->GetTop() << ", list " << list->GetTop() << " to "
        << list->GetTop() + list->GetHeight();
    EXPECT_EQ(captions[0]->GetTop(), wizard->GetSideBox()->GetTop()) << "each caption level with its box";
}

TEST_F(BodyAreaSelectionFormTest, BackKeepsTheTumourChoicesAndAnotherAreaReplacesThem) {
    ToTumorStep(true, HeadNeck);
    PickTumor("Parotid");
    wizard->GetBackButton()->PerformClick();
    EXPECT_EQ(wizard->GetCurrentStep(), 1);
    // Back only changes the step; the tumour page keeps its choices although it is no longer the
    // current one.
    EXPECT_EQ(wizard->GetTumorList()->GetSelectedText(), "Parotid");
    EXPECT_EQ(wizard->GetSideBox()->GetSelectedText(), "Midline");
    Area(Abdomen)->PerformClick();
    EXPECT_EQ(wizard->GetCurrentStep(), 2);
    EXPECT_EQ(wizard->GetBodyAreaNumber(), 4);
    EXPECT_EQ(TextsOf(wizard->GetTumorList()), (std::vector<std::string>{"Prostate"}));
    // The old choice must go with the old list, since Parotid does not exist in area 4.
    EXPECT_EQ(wizard->GetTumorList()->GetSelectedText(), "");
    // Prostate, the one record of area 4, is not lateral, so neither Left nor Right may be left
    // over from the head and neck records.
    EXPECT_EQ(TextsOf(wizard->GetSideBox()), (std::vector<std::string>{"Midline"}));
}

TEST_F(BodyAreaSelectionFormTest, ResetClearsTheCurrentStepAndTheLaterOnes) {
    ToTumorStep(true, HeadNeck);
    PickTumor("Parotid");
    // On step 2 Reset clears the tumour choices alone. Sex and body area belong to earlier steps
    // and stay checked, so the list keeps its entries.
    wizard->GetResetButton()->PerformClick();
    EXPECT_EQ(wizard->GetCurrentStep(), 2);
    EXPECT_EQ(wizard->GetTumorList()->GetSelectedText(), "");
    EXPECT_EQ(wizard->GetSideBox()->GetSelectedText(), "");
    EXPECT_TRUE(wizard->GetMaleButton()->IsChecked());
    EXPECT_TRUE(Area(HeadNeck)->IsChecked());
    EXPECT_EQ(TextsOf(wizard->GetTumorList()), (std::vector<std::string>{"Tongue", "Parotid"}));

    wizard->GetBackButton()->PerformClick();
    wizard->GetBackButton()->PerformClick();
    ASSERT_EQ(wizard->GetCurrentStep(), 0);
    // The same button on step 0 reaches further: the sex, the body area and the tumour list all
    // belong to this step or a later one.
    wizard->GetResetButton()->PerformClick();
    EXPECT_FALSE(wizard->GetMaleButton()->IsChecked());
    EXPECT_FALSE(Area(HeadNeck)->IsChecked());
    EXPECT_TRUE(wizard->GetNextButton()->IsDisabled());
    // The list is filled from the chosen body area, so without one it has to be empty.
    EXPECT_TRUE(TextsOf(wizard->GetTumorList()).empty());
}

TEST_F(BodyAreaSelectionFormTest, RestartGoesBackToTheSexStepWithNothingChosen) {
    // For a woman Pelvis is area 6, the area of the Cervix record.
    ToTumorStep(false, Pelvis);
    PickTumor("Cervix");
    // Unlike Reset, which keeps the current step, Restart also returns to step 0.
    wizard->GetRestartButton()->PerformClick();
    EXPECT_EQ(wizard->GetCurrentStep(), 0);
    EXPECT_FALSE(wizard->GetMaleButton()->IsChecked());
    EXPECT_FALSE(wizard->GetFemaleButton()->IsChecked());
    for (PictureButton* button :
         {wizard->GetBackButton(), wizard->GetRestartButton(), wizard->GetNextButton(), wizard->GetFinishButton()})
        EXPECT_TRUE(button->IsDisabled()) << button->GetName();
    EXPECT_TRUE(SameRgb(wizard->GetSexLine()->GetTextColor(), StepLineCurrent));
    EXPECT_EQ(wizard->GetSexLine()->GetText(), "  ~ Choose Sex");
    EXPECT_EQ(wizard->GetBodyAreaLine()->GetText(), "  ~ Choose Body Area");
}

TEST_F(BodyAreaSelectionFormTest, TheCloseBoxChangesNothing) {
    wizard->Show();
    wizard->GetMaleButton()->PerformClick();
    // The event goes straight to the wizard's handler, which must neither hide the form nor change
    // the step.
    wizard->EventOccured(wizard->GetCloseBox());
    EXPECT_FALSE(wizard->IsHidden());
    EXPECT_EQ(wizard->GetCurrentStep(), 1);
}

TEST_F(BodyAreaSelectionFormTest, TumorInformationOpensThePageOfTheChosenTumour) {
    std::vector<int32_t> navigated;
    // The lambda refers to a local vector, so this hook may only be called while the test is
    // running.
    GetAtlasHooks().navigatePage = [&](int32_t id) { navigated.push_back(id); };
    ToTumorStep(true, HeadNeck);
    testing_support::TestLog log;
    wizard->GetTumorInformationButton()->PerformClick();
    EXPECT_NE(log.Text().find("Please select a tumor before requesting lookup information for it."), std::string::npos);
    EXPECT_NE(log.Text().find("Tumor Selection Error"), std::string::npos);
    // Without a tumour the request ends in the logged message and opens no page.
    EXPECT_TRUE(navigated.empty());
    PickTumor("Parotid");
    wizard->GetTumorInformationButton()->PerformClick();
    // 107 is the target structure of the Parotid record, so the page is opened by that id.
    EXPECT_EQ(navigated, (std::vector<int32_t>{107}));
}

TEST_F(BodyAreaSelectionFormTest, FinishWithTheBodyAreaOnly) {
    testing_support::TestLog log;
    wizard->Show();
    // Any value other than -1 would do; it shows that Finish itself clears the index.
    SelectedTumorIndex = 3;
    wizard->GetFemaleButton()->PerformClick();
    Area(HeadNeck)->PerformClick();
    // Hover control and cursor are set away from their idle values, so the checks below can see
    // that Finish resets both.
    Control::SetHoverControl(wizard->GetFinishButton());
    SetMouseCursor(11);
    wizard->GetFinishButton()->PerformClick();
    // Area 1, then sex 1 for female (a man gives 0), then -1 for target, orientation and risk
    // because no tumour was chosen.
    EXPECT_EQ(goCalls, (std::vector<GoCall>{{1, 1, -1, -1, -1}}));
    EXPECT_EQ(SelectedTumorIndex, -1);
    EXPECT_TRUE(wizard->IsHidden());
    EXPECT_EQ(HoverControl.load(), nullptr);
    EXPECT_EQ(GetMouseCursorIndex(), 0);
    const std::string text = log.Text();
    EXPECT_NE(text.find("Go Button (Only Body Area)"), std::string::npos);
    EXPECT_NE(text.find("Go Button (Only Body Area) (BodyArea=1)"), std::string::npos);
}

TEST_F(BodyAreaSelectionFormTest, FinishWithATumourPassesTheMatchingRecord) {
    const struct {
        const char* name;
        const char* tumor;
        const char* side;
        const char* cell;
        GoCall expected;
        int32_t index;
    } cases[] = {
        {"left is orientation 0", "Tongue", "Left", "SCC", {1, 0, 101, 0, 1101}, 0},
        {"right is orientation 1", "Tongue", "Right", "Adeno", {1, 0, 101, 1, 1101}, 1},
        {"midline is orientation 2", "Parotid", "", "", {1, 0, 107, 2, 1107}, 2},
        {"a box without a choice matches no record", "Tongue", "Left", "", {1, 0, 1, 0, -1}, 9},
        {"no side chosen", "Tongue", "", "", {1, 0, 1, -1, -1}, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        goCalls.clear();
        // 9 lies outside the five records. It is replaced when a record matches and stays when
        // none does, which tells the two outcomes apart.
        SelectedTumorIndex = 9;
        testing_support::TestLog log;
        ToTumorStep(true, HeadNeck);
        PickTumor(c.tumor);
        // A case that names no side leaves the box as the tumour pick set it. Parotid needs no
        // pick here, since its only side is already selected.
        if (*c.side) {
            wizard->GetSideBox()->SelectByText(c.side);
            wizard->EventOccured(wizard->GetSideBox());
        }
        if (*c.cell) {
            wizard->GetCellTypeBox()->SelectByText(c.cell);
            wizard->EventOccured(wizard->GetCellTypeBox());
        }
        wizard->GetFinishButton()->PerformClick();
        // Tongue, Right and Adeno lead to record 1, giving target 101, orientation 1 and risk
        // 1101. With the cell type still open no record matches: the call is made all the same,
        // with target 1 and risk -1, and orientation keeps the chosen side or is -1.
        EXPECT_EQ(goCalls, (std::vector<GoCall>{c.expected}));
        EXPECT_EQ(SelectedTumorIndex, c.index);
        EXPECT_NE(log.Text().find("TumorListSize=5"), std::string::npos);
        EXPECT_NE(log.Text().find("Go Button (Tumor Selected)"), std::string::npos);
    }
}

} // namespace
