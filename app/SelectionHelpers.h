// The root document's selection and navigation helpers: applying a chosen body area, target,
// sex and side to the whole program (GoToSelection), whether a body area is installed, an
// immediate redraw, opening a structure's page, and the test selection of end-to-end runs.
// Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct TumorRecord;

// Orientation: 0 right side, 1 left side, 2 both (-1: neither). The two texts are not used.
void GoToSelection(int32_t globalRiskUid, int32_t bodyAreaNumber, const std::string& unusedFirst,
                   const std::string& unusedSecond, int32_t targetSex, int32_t targetStructureUid, int32_t orientation);
// "Oculent/Tess/B<n>.zip" or "B<n>.zip.tiny" exists in the program folder.
bool IsBodyAreaAvailable(int64_t bodyAreaNumber);
// One frame now: clear, a move at the GUI centre for the root, its update and draw passes,
// beforeSwap (after the draw, before the swap: screenshot series read the frame there), swap.
void RedrawNow(std::function<void()> beforeSwap = {});
// Opens the structure's page in the page browser when it exists.
void NavigateHTMLForm(int32_t structureId);
// "<text1> <text2> T<text3> N<text4>", e.g. "Lung Left T2 N0".
std::string DescribeTumor(const TumorRecord& tumor);

// OCULENT_TEST_SELECTION = "area,sex,target,orientation[,tumour index]".
struct TestSelection {
    int32_t bodyArea = 0;
    int32_t sex = 0;
    int32_t target = 0;
    int32_t orientation = 0;
    std::optional<int32_t> tumorIndex;
};
// Empty for anything but four or five whole decimal numbers.
std::optional<TestSelection> ParseTestSelection(const std::string& text);
// With OCULENT_TEST_SELECTION set (after the tool windows are made): sets SelectedTumorIndex
// when given, hides the body-area selection form, calls GoToSelection with the tumour's risk id
// (else -1) and logs "Test selection applied". False when unset or unreadable (logged).
bool ApplyTestSelectionFromEnvironment();
