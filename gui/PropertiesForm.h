// A resizable window holding one PropertiesGrid and its two scroll bars; its owner adds rows and
// then fits the window to them (the image views list DICOM attributes this way).
#pragma once

#include "gui/Form.h"

class PropertiesGrid;
class Slider;

class PropertiesForm : public Form {
  public:
    // Under the root control, with a close box, 750 x 400, all four edges resizable.
    PropertiesForm(const std::string& name, int32_t top, int32_t left);
    // The grid and both scroll bars go with the content layout (the Form part).
    ~PropertiesForm() override;

    void AddRow(const std::string& name, const std::string& value);
    // Sizes the form to the rows (never beyond the GUI), shows and raises it.
    void FitAndShow();

    PropertiesGrid* GetGrid() const { return grid_; }
    Slider* GetVerticalScrollBar() const { return vertical_; }
    Slider* GetHorizontalScrollBar() const { return horizontal_; }

  private:
    PropertiesGrid* grid_ = nullptr;
    Slider* vertical_ = nullptr;
    Slider* horizontal_ = nullptr;
};
