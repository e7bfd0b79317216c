// The wizard's cascade of tumour choices over a small table of records built here.
#include <gtest/gtest.h>

#include "atlas/TumorList.h"
#include "atlas_ui/TumorChoices.h"

namespace {

using Texts = std::vector<std::string>;

// One row of the table. text1 to text4 carry the tumour name, cell type, T stage and N stage, the
// values the cascade offers box by box.
std::unique_ptr<TumorRecord> Record(const std::string& name, const std::string& cell, const std::string& t,
                                    const std::string& n, int32_t bodyArea, bool male, bool female, bool lateral,
                                    bool midline, int32_t target) {
    auto record = std::make_unique<TumorRecord>();
    record->text1 = name;
    record->text2 = cell;
    record->text3 = t;
    record->text4 = n;
    record->bodyArea = bodyArea;
    // Any non-zero byte counts as on.
    record->forMale = male ? 2 : 0;
    record->forFemale = female ? 1 : 0;
    record->lateral = lateral ? 1 : 0;
    record->midline = midline ? 7 : 0;
    record->targetStructureId = target;
    // Kept apart from the target id, so a list value taken from the wrong field shows: Tongue
    // would give 201 where 101 is expected.
    record->riskStructureId = target + 100;
    return record;
}

// Row order matters: the expected lists name each text once, in the order in which the rows first
// bring it. Tongue fills two rows but is expected once, while "tongue" counts as another tumour.
std::vector<std::unique_ptr<TumorRecord>> Table() {
    std::vector<std::unique_ptr<TumorRecord>> records;
    records.push_back(Record("Tongue", "SCC", "T1", "N0", 1, true, true, true, false, 101));
    records.push_back(Record("Tongue", "SCC", "T2", "N1", 1, true, true, true, true, 101));
    records.push_back(Record("Larynx", "SCC", "T1", "N0", 1, true, true, false, true, 102));
    // The one row of area 1 closed to women, and the only source of "Adeno" there. The female case
    // loses that cell type but keeps Larynx and T2, which other rows supply.
    records.push_back(Record("Larynx", "Adeno", "T2", "N0", 1, true, false, true, true, 102));
    // The only row of area 4, so that area offers exactly one value in each box.
    records.push_back(Record("Prostate", "Adeno", "T1", "N0", 4, true, false, false, true, 104));
    records.push_back(Record("tongue", "scc", "T3", "N2", 1, true, true, true, false, 105));
    records.push_back(Record("Lip", "", "T1", "N0", 1, true, true, true, false, 106));
    records.push_back(Record("Parotid", "Acinic", "T1", "N0", 1, true, true, false, true, 107));
    return records;
}

// Keeps order and repeats, so a comparison also fails on a reordered or doubled item.
Texts TextsOf(const ChoiceBox& box) {
    Texts texts;
    for (const auto& item : box.items)
        texts.push_back(item.text);
    return texts;
}

// The selection is held as an item's text, not its value. The items may be left out: the selection
// then names a text that the incoming list lacks.
ChoiceBox Chosen(const std::string& selected, Texts items = {}) {
    ChoiceBox box;
    for (const std::string& text : items)
        box.items.push_back(ChoiceBox::Item{text, text});
    box.selected = selected;
    return box;
}

// The tumour list as the wizard holds it once a tumour was picked from it.
ChoiceBox PickedTumor(const std::string& name) {
    // The same texts in the same order as the cascade gives for area 1, so refilling the list
    // leaves the picked tumour in place.
    return Chosen(name, {"Tongue", "Larynx", "tongue", "Lip", "Parotid"});
}

TEST(TumorChoicesTest, TheCascadeFillsAndSettlesTheBoxes) {
    const auto records = Table();
    // After the input come the expected item texts of the five boxes, then the expected selections
    // of the last four.
    const struct {
        const char* name;
        WizardSex sex;
        int32_t bodyArea;
        TumorChoices in;
        Texts tumors, sides, cells, ts, ns;
        std::string side, cell, t, n;
    } cases[] = {
        {"nothing chosen offers every value of the area and sex",
         WizardSex::Male,
         1,
         {},
         {"Tongue", "Larynx", "tongue", "Lip", "Parotid"},
         {"Right", "Left", "Midline"},
         {"SCC", "Adeno", "scc", "Acinic"},
         {"T1", "T2", "T3"},
         {"N0", "N1", "N2"},
         "",
         "",
         "",
         ""},
        {"the other sex loses its records",
         WizardSex::Female,
         1,
         {},
         {"Tongue", "Larynx", "tongue", "Lip", "Parotid"},
         {"Right", "Left", "Midline"},
         {"SCC", "scc", "Acinic"},
         {"T1", "T2", "T3"},
         {"N0", "N1", "N2"},
         "",
         "",
         "",
         ""},
        {"no sex offers nothing", WizardSex::None, 1, {}, {}, {}, {"-"}, {"-"}, {"-"}, "", "-", "-", "-"},
        {"a single side is chosen, and so on down the boxes",
         WizardSex::Male,
         1,
         TumorChoices{PickedTumor("Parotid"), {}, {}, {}, {}},
         {"Tongue", "Larynx", "tongue", "Lip", "Parotid"},
         {"Midline"},
         {"Acinic"},
         {"T1"},
         {"N0"},
         "Midline",
         "Acinic",
         "T1",
         "N0"},
        {"Midline keeps only midline records",
         WizardSex::Male,
         1,
         TumorChoices{PickedTumor("Tongue"), Chosen("Midline", {"Right", "Left", "Midline"}), {}, {}, {}},
         {"Tongue", "Larynx", "tongue", "Lip", "Parotid"},
         {"Right", "Left", "Midline"},
         {"SCC"},
         {"T2"},
         {"N1"},
         "Midline",
         "SCC",
         "T2",
         "N1"},
        {"choices are compared case-sensitively",
         WizardSex::Male,
         1,
         TumorChoices{PickedTumor("tongue"), {}, {}, {}, {}},
         {"Tongue", "Larynx", "tongue", "Lip", "Parotid"},
         {"Right", "Left"},
         {"scc"},
         {"T3"},
         {"N2"},
         "",
         "scc",
         "T3",
         "N2"},
        {"an empty cell type adds no item; the empty box holds a chosen -",
         WizardSex::Male,
         1,
         TumorChoices{PickedTumor("Lip"), {}, {}, {}, {}},
         {"Tongue", "Larynx", "tongue", "Lip", "Parotid"},
         {"Right", "Left"},
         {"-"},
         {"-"},
         {"-"},
         "",
         "-",
         "-",
         "-"},
        {"without a body area nothing is settled",
         WizardSex::Male,
         -1,
         TumorChoices{Chosen("Parotid"), {}, {}, {}, {}},
         {},
         {},
         {},
         {},
         {},
         "",
         "",
         "",
         ""},
    };
    // One call settles the whole chain. Parotid has a single row, so Midline, Acinic, T1 and N0
    // follow from it. Tongue with Midline drops the lateral-only T1 row and leaves T2 and N1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TumorChoices out = ComputeTumorChoices(records, c.sex, c.bodyArea, c.in);
        EXPECT_EQ(TextsOf(out.tumor), c.tumors);
        // A lateral row brings both Right and Left, a midline row brings Midline. This box gets no
        // "-" when it is empty.
        EXPECT_EQ(TextsOf(out.side), c.sides);
        // Lip's row has T1 and N0, yet both stage boxes are expected to hold "-": the cell type
        // box settles on "-", which equals no row's cell type, so nothing is left for the boxes
        // below.
        EXPECT_EQ(TextsOf(out.cellType), c.cells);
        EXPECT_EQ(TextsOf(out.tStage), c.ts);
        EXPECT_EQ(TextsOf(out.nStage), c.ns);
        EXPECT_EQ(out.side.selected, c.side);
        // For "tongue" the side stays open between Right and Left, yet "scc" is chosen: a box
        // settles on its own single item, whether or not the box before holds a choice.
        EXPECT_EQ(out.cellType.selected, c.cell);
        EXPECT_EQ(out.tStage.selected, c.t);
        EXPECT_EQ(out.nStage.selected, c.n);
    }
}

TEST(TumorChoicesTest, ListValuesAreTargetIdsAndThePlaceholderIsZero) {
    const auto records = Table();
    const TumorChoices out =
        ComputeTumorChoices(records, WizardSex::Male, 1, TumorChoices{PickedTumor("Lip"), {}, {}, {}, {}});
    const TumorChoices fresh = ComputeTumorChoices(records, WizardSex::Male, 1, {});
    ASSERT_FALSE(fresh.tumor.items.empty());
    // Both Tongue rows have target 101, so the single Tongue item carries that id as its value.
    EXPECT_EQ(fresh.tumor.items.front().value, "101");
    ASSERT_EQ(out.cellType.items.size(), 1u);
    EXPECT_EQ(out.cellType.items.front().value, "0");
    // The selected text is "-", and the lookup returns the value of the item with that text.
    EXPECT_EQ(out.cellType.SelectedValue(), "0");
}

TEST(TumorChoicesTest, EachBoxIsEnabledOnlyOnceTheOneBeforeHoldsAChoice) {
    const auto records = Table();
    // Area 1 offers a man several values in every box, so none is settled and none of the four
    // later boxes opens.
    const TumorChoices none = ComputeTumorChoices(records, WizardSex::Male, 1, {});
    EXPECT_FALSE(none.side.enabled);
    EXPECT_FALSE(none.cellType.enabled);
    EXPECT_FALSE(none.tStage.enabled);
    EXPECT_FALSE(none.nStage.enabled);
    // Tongue has lateral and midline rows, which leaves three sides to choose from. The side box
    // opens, but with no side chosen the cell type stays disabled.
    const TumorChoices tumor =
        ComputeTumorChoices(records, WizardSex::Male, 1, TumorChoices{Chosen("Tongue"), {}, {}, {}, {}});
    EXPECT_TRUE(tumor.side.enabled);
    EXPECT_FALSE(tumor.cellType.enabled);
    // Each box of Parotid's single row is settled within this call, and these choices enable the
    // boxes after them.
    const TumorChoices settled =
        ComputeTumorChoices(records, WizardSex::Male, 1, TumorChoices{Chosen("Parotid"), {}, {}, {}, {}});
    EXPECT_TRUE(settled.side.enabled);
    EXPECT_TRUE(settled.cellType.enabled);
    EXPECT_TRUE(settled.tStage.enabled);
    EXPECT_TRUE(settled.nStage.enabled);
}

// The tumour page is hidden on the first two steps: its boxes are emptied and refilled, and
// a single value is not chosen there (choosing would empty and refill without end).
TEST(TumorChoicesTest, HiddenBoxesAreRefilledButNotSettled) {
    const auto records = Table();
    TumorChoices in;
    // The stale item must be gone afterwards, which tells a refilled box from one left untouched.
    for (ChoiceBox* box : {&in.tumor, &in.side, &in.cellType, &in.tStage, &in.nStage}) {
        *box = Chosen("", {"Stale"});
        box->shown = false;
    }
    // With one value per box in area 4, shown boxes would be settled at once. The empty selections
    // below therefore come from the hidden state alone.
    const TumorChoices out = ComputeTumorChoices(records, WizardSex::Male, 4, in);
    EXPECT_EQ(TextsOf(out.tumor), (Texts{"Prostate"}));
    EXPECT_EQ(TextsOf(out.side), (Texts{"Midline"}));
    EXPECT_EQ(TextsOf(out.cellType), (Texts{"Adeno"}));
    EXPECT_EQ(out.side.selected, "");
    EXPECT_EQ(out.cellType.selected, "");
}

} // namespace
