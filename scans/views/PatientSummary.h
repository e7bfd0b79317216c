// One row of a patient list: the View button and the patient's study count, ID, name, sex and
// age. The row holds its patient record, so a listed patient stays alive until its row goes.
// Rows are made on the thread that filed the patient (they make no GL object) and drawn by the
// main thread.
#pragma once

#include <memory>

#include "gui/Panel.h"

class Button;
class ImportDicomPatient;
class Label;

class PatientSummary : public Panel {
  public:
    PatientSummary(Control* parent, const std::string& name, std::shared_ptr<ImportDicomPatient> patient);
    ~PatientSummary() override;

    // Highlights the five labels while this row's patient is the selected one and refreshes
    // the study count.
    void OnUpdate() override;
    // Selects the row's patient; View also opens the study page of the browser.
    void EventOccured(Control* sender) override;

    const std::shared_ptr<ImportDicomPatient>& GetPatient() const { return patient_; }
    Button* GetViewButton() const { return viewButton_; }
    // "StudyCount", "PatientID", "PatientName", "PatientSex", "PatientAge".
    Label* GetLabel(int index) const { return labels_[index]; }
    static constexpr int LabelCount = 5;

  private:
    std::shared_ptr<ImportDicomPatient> patient_;
    Button* viewButton_ = nullptr;
    Label* labels_[LabelCount] = {};
    ColorRGBA defaultTextColor_;
};
