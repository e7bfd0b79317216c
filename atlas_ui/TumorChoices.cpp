/*
 * Narrows the tumour table to the records that fit the sex, the body area and the choices made so
 * far, and gathers their distinct texts into the boxes. Refresh gathers first, then walks side,
 * cellType, tStage and nStage in that order. An automatic choice before the last box empties the
 * boxes behind it and calls Refresh again, so they refill under the narrower filter. The tumour
 * itself is never chosen automatically.
 */
#include "atlas_ui/TumorChoices.h"

#include <algorithm>

#include "atlas/TumorList.h"

void ChoiceBox::Clear() {
    items.clear();
    selected.clear();
}

// The first value wins: two records with the same text1 leave one tumour item, carrying the first
// record's targetStructureId.
void ChoiceBox::AddUnique(const std::string& text, const std::string& value) {
    if (text.empty())
        return;
    if (std::any_of(items.begin(), items.end(), [&](const Item& item) { return item.text == text; }))
        return;
    items.push_back(Item{text, value});
}

std::string ChoiceBox::SelectedValue() const {
    for (const Item& item : items) {
        if (item.text == selected)
            return item.value;
    }
    return std::string();
}

bool RecordAppliesToSex(const TumorRecord& record, WizardSex sex) {
    return (sex == WizardSex::Male && record.forMale != 0) || (sex == WizardSex::Female && record.forFemale != 0);
}

namespace {

// Must run front to back, as each box needs the one before it both chosen and enabled. With no
// tumour selected, a leftover side of "Midline" still leaves all four boxes disabled.
void ApplyEnableCascade(TumorChoices& c) {
    c.side.enabled = !c.tumor.selected.empty();
    c.cellType.enabled = !c.side.selected.empty() && c.side.enabled;
    c.tStage.enabled = !c.cellType.selected.empty() && c.cellType.enabled;
    c.nStage.enabled = !c.tStage.selected.empty() && c.tStage.enabled;
}

// Selects the only item of a shown box; whether that changed the selection. A hidden box is
// emptied by every refresh, so choosing in it would start the same refresh again without end.
bool SelectSingle(ChoiceBox& box) {
    if (!box.shown || box.items.size() != 1)
        return false;
    const std::string before = box.selected;
    box.selected = box.items.front().text;
    return box.selected != before;
}

// A record with an empty text3 gives tStage no item. The "-" added here is then a single item that
// SelectSingle picks, so the chain can go on to nStage.
void AddPlaceholderWhenEmpty(ChoiceBox& box) {
    if (box.shown && box.items.empty())
        box.items.push_back(ChoiceBox::Item{"-", "0"});
}

class Cascade {
  public:
    Cascade(const std::vector<std::unique_ptr<TumorRecord>>& records, WizardSex sex, int32_t bodyArea)
        : records_(records), sex_(sex), bodyArea_(bodyArea) {}

    void Refresh(TumorChoices& c) {
        ApplyEnableCascade(c);
        // Copied before the hidden boxes are emptied, so a hidden box's old choice still filters
        // this pass but not a nested one.
        const std::string tumor = c.tumor.selected;
        const std::string side = c.side.selected;
        const std::string cellType = c.cellType.selected;
        const std::string tStage = c.tStage.selected;
        const std::string nStage = c.nStage.selected;
        // Shown boxes keep the items they came with, and the loop below only appends to them.
        for (ChoiceBox* box : {&c.tumor, &c.side, &c.cellType, &c.tStage, &c.nStage}) {
            if (!box->shown)
                box->Clear();
        }
        for (const auto& pointer : records_) {
            if (!pointer)
                continue;
            const TumorRecord& record = *pointer;
            if (!RecordAppliesToSex(record, sex_) || record.bodyArea != bodyArea_)
                continue;
            if ((!tumor.empty() && tumor != record.text1) || (side == "Midline" && record.midline == 0) ||
                (!cellType.empty() && cellType != record.text2) || (!tStage.empty() && tStage != record.text3) ||
                (!nStage.empty() && nStage != record.text4))
                continue;
            c.tumor.AddUnique(record.text1, std::to_string(record.targetStructureId));
            if (record.lateral != 0) {
                c.side.AddUnique("Right", "Right");
                c.side.AddUnique("Left", "Left");
            }
            if (record.midline != 0)
                c.side.AddUnique("Midline", "Midline");
            c.cellType.AddUnique(record.text2, record.text2);
            c.tStage.AddUnique(record.text3, record.text3);
            c.nStage.AddUnique(record.text4, record.text4);
        }
        if (bodyArea_ < 0) {
            // Emptying a hidden box may have dropped a choice since the first call, so enablement
            // is worked out again.
            ApplyEnableCascade(c);
            return;
        }
        // If the only match has midline set and lateral 0, "Midline" is selected here and the
        // later boxes are gathered anew. Back in this pass, the choices made by the nested one
        // already stand, so SelectSingle returns false and nothing restarts.
        if (SelectSingle(c.side)) {
            c.cellType.Clear();
            c.tStage.Clear();
            c.nStage.Clear();
            Refresh(c);
        }
        AddPlaceholderWhenEmpty(c.cellType);
        if (SelectSingle(c.cellType)) {
            c.tStage.Clear();
            c.nStage.Clear();
            Refresh(c);
        }
        AddPlaceholderWhenEmpty(c.tStage);
        if (SelectSingle(c.tStage)) {
            c.nStage.Clear();
            Refresh(c);
        }
        AddPlaceholderWhenEmpty(c.nStage);
        SelectSingle(c.nStage);
    }

  private:
    const std::vector<std::unique_ptr<TumorRecord>>& records_;
    WizardSex sex_;
    int32_t bodyArea_;
};

} // namespace

TumorChoices ComputeTumorChoices(const std::vector<std::unique_ptr<TumorRecord>>& records, WizardSex sex,
                                 int32_t bodyArea, TumorChoices choices) {
    Cascade(records, sex, bodyArea).Refresh(choices);
    return choices;
}
