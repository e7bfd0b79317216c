// The cascade of tumour choices of the body-area selection wizard as a plain function: from the
// tumour table, the chosen sex and body area and what the tumour list and the four boxes hold
// now, what they hold next (items, selection, enablement). The wizard fills its controls from
// the result; tests call it without a window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TumorRecord;

// One list or drop-down box as the cascade sees it.
struct ChoiceBox {
    struct Item {
        std::string text;
        std::string value;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> items;
    // The selected item's text; empty for no choice.
    std::string selected;
    // Its page is shown.
    bool shown = true;
    bool enabled = true;

    void Clear();
    // Not when an item of the same text exists, and never an empty text.
    void AddUnique(const std::string& text, const std::string& value);
    // The selected item's value; empty for none.
    std::string SelectedValue() const;
};

struct TumorChoices {
    ChoiceBox tumor;
    ChoiceBox side;
    ChoiceBox cellType;
    ChoiceBox tStage;
    ChoiceBox nStage;
};

enum class WizardSex {
    None,
    Male,
    Female,
};

// Whether the record applies to the sex (its flag is non-zero).
bool RecordAppliesToSex(const TumorRecord& record, WizardSex sex);

// One refresh of the tumour choices, with the automatic choices it triggers: a box left with a
// single item selects it, and a changed selection empties the boxes after it and refreshes
// again, so the recursion ends at the last box.
TumorChoices ComputeTumorChoices(const std::vector<std::unique_ptr<TumorRecord>>& records, WizardSex sex,
                                 int32_t bodyArea, TumorChoices choices);
