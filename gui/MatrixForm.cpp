/*
 * Builds a form of sixteen text boxes over a button row and moves a 4 x 4 matrix between the
 * boxes, a value array, an optional bound matrix and a history. Button and list events arrive in
 * EventOccured, which picks the direction of the copy. Typed text reaches the value array through
 * SaveValues alone, so until then Update or a restored entry overwrites it.
 */
#include "gui/MatrixForm.h"

#include <algorithm>
#include <cmath>

#include "foundation/StringHelpers.h"
#include "gui/Button.h"
#include "gui/DropDownBox.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/Spacer.h"
#include "gui/TextBox.h"

MatrixForm::MatrixForm(Control* parent, const std::string& name, int32_t top, int32_t left)
    : Form(parent, name, top, left, 400, 200, true) {
    contentLayout_ = new VerticalLayout();
    for (int32_t row = 0; row < 4; ++row) {
        auto* rowLayout = new HorizontalLayout();
        for (int32_t column = 0; column < 4; ++column) {
            // Boxes are numbered row by row: row 2, column 3 is index 11.
            const int32_t index = 4 * row + column;
            auto* box = new TextBox(this, "Boxes[" + std::to_string(index) + "]", 0, 0, 75, false, false, 0);
            boxes_[static_cast<size_t>(index)] = box;
            AddChild(box);
            if (column > 0)
                rowLayout->AddControl(DefaultSpacer());
            rowLayout->AddControl(box);
        }
        contentLayout_->AddLayout(rowLayout);
        contentLayout_->AddControl(DefaultSpacer());
    }
    historyList_ = new DropDownBox(this, "PreviousResults", 0, 0, 200);
    updateButton_ = new Button(this, "ButtonUpdate", 0, 0, "Update");
    saveButton_ = new Button(this, "ButtonSave", 0, 0, "Save");
    auto* buttonRow = new HorizontalLayout();
    // The element type is spelled out because the three pointers have different types. The order
    // here is the order from left to right.
    for (Control* control : std::initializer_list<Control*>{historyList_, updateButton_, saveButton_}) {
        AddChild(control);
        if (control != historyList_)
            buttonRow->AddControl(DefaultSpacer());
        buttonRow->AddControl(control);
    }
    contentLayout_->AddLayout(buttonRow);
    SetResizable(false, false, false, false);
    // Comes last, when the layout holds all its items and can be measured.
    Form::Arrange(10, 10);
}

MatrixForm::~MatrixForm() = default;

void MatrixForm::ShowValues() {
    // Showing rounds to five decimals, and a later save reads that text back: 0.1234567 becomes
    // 0.12346.
    for (size_t i = 0; i < boxes_.size(); ++i)
        boxes_[i]->SetText(FormatString("%1.5f", static_cast<double>(values_[i])));
}

void MatrixForm::SaveValues() {
    for (size_t i = 0; i < boxes_.size(); ++i) {
        const std::string text = boxes_[i]->GetText();
        values_[i] = IsNumber(text) ? ToFloat(text) : 0.0f;
    }
    if (bound_)
        std::copy(values_.begin(), values_.end(), bound_);
    history_.push_back(values_);
    // The list names each entry by its index, which the restore path reads back.
    const size_t index = history_.size() - 1;
    // The first save is listed as "Result 1" with the value "0".
    historyList_->AddItem(DropDownItem("Result " + std::to_string(index + 1), std::to_string(index)));
    historyList_->SetSelectedIndex(historyList_->GetCount() - 1);
}

void MatrixForm::RestoreEntry(const std::string& itemValue) {
    if (!IsInteger(itemValue))
        return;
    const long long index = std::strtoll(itemValue.c_str(), nullptr, 10);
    // Text too large for the type is clamped by strtoll to its limit, so it fails this range check
    // as well.
    if (index < 0 || index >= static_cast<long long>(history_.size()))
        return;
    // The bound matrix keeps its contents until the next save.
    values_ = history_[static_cast<size_t>(index)];
    ShowValues();
}

void MatrixForm::EventOccured(Control* sender) {
    if (sender == updateButton_) {
        // Copies 16 floats, so the bound array must have at least that many. With nothing bound,
        // the last stored values are shown again.
        if (bound_)
            std::copy(bound_, bound_ + 16, values_.begin());
        ShowValues();
    } else if (sender == saveButton_) {
        SaveValues();
    } else if (sender == historyList_) {
        // The null test keeps a null sender from matching a missing close box.
        RestoreEntry(historyList_->GetSelectedValue());
    } else if (sender && sender == static_cast<Control*>(GetCloseBox())) {
        Form::EventOccured(sender);
    }
}
