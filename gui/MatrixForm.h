// A small tool window for typing a 4 x 4 matrix of floats: sixteen boxes, "Update" shows the
// values (from the bound matrix when one is bound), "Save" parses the boxes, writes the bound
// matrix and keeps a copy in a history that the drop-down "PreviousResults" brings back.
#pragma once

#include <array>
#include <vector>

#include "gui/Form.h"

class Button;
class DropDownBox;
class TextBox;

class MatrixForm : public Form {
  public:
    // With a close box; the values start as the identity. Hidden until shown.
    MatrixForm(Control* parent, const std::string& name, int32_t top, int32_t left);
    // The boxes, buttons and list go with the content layout (the Form part).
    ~MatrixForm() override;

    void EventOccured(Control* sender) override;
    // The 16 floats Update reads and Save writes (owned by the caller; null unbinds).
    void BindMatrix(float* matrix) { bound_ = matrix; }

    // The values each box shows.
    void ShowValues();
    // Every box read as a number ("abc" gives 0), the bound matrix written, a history entry kept.
    void SaveValues();
    // The history entry the item's value names (0 <= index < history size), else nothing.
    void RestoreEntry(const std::string& itemValue);

    TextBox* GetBox(int32_t index) const { return boxes_[static_cast<size_t>(index)]; }
    Button* GetUpdateButton() const { return updateButton_; }
    Button* GetSaveButton() const { return saveButton_; }
    DropDownBox* GetHistoryList() const { return historyList_; }
    const std::array<float, 16>& GetValues() const { return values_; }
    const std::vector<std::array<float, 16>>& GetHistory() const { return history_; }

  private:
    std::array<TextBox*, 16> boxes_{};
    std::array<float, 16> values_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float* bound_ = nullptr;
    Button* updateButton_ = nullptr;
    Button* saveButton_ = nullptr;
    DropDownBox* historyList_ = nullptr;
    std::vector<std::array<float, 16>> history_;
};
