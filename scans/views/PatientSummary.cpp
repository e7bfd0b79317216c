/*
 * Builds a row once from the patient's tags and afterwards keeps just the highlight and the study
 * count current. Rows do not call each other: a click writes the shared selection, and each row
 * compares its own patient with it in OnUpdate.
 */
#include "scans/views/PatientSummary.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>

#include "gui/Button.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Spacer.h"
#include "scans/ImportDicomPatient.h"
#include "scans/PatientDirectories.h"
#include "scans/views/PACSPreviewForm.h"

PatientSummary::PatientSummary(Control* parent, const std::string& name, std::shared_ptr<ImportDicomPatient> patient)
    : Panel(parent, name, 0, 0, 0, 0), patient_(std::move(patient)) {
    SetMargins(1, 1);
    viewButton_ = new Button(this, "ButtonView", 0, 0, "View");
    // A row without a patient gets empty texts instead of a null access.
    const auto tag = [this](const DcmTagKey& key) { return patient_ ? patient_->GetTag(key) : std::string(); };
    // The order fixes the label indices: the study count has to stay first, because OnUpdate
    // rewrites labels_[0].
    const std::pair<const char*, std::string> texts[LabelCount] = {{"StudyCount", "0"},
                                                                   {"PatientID", tag(DCM_PatientID)},
                                                                   {"PatientName", tag(DCM_PatientName)},
                                                                   {"PatientSex", tag(DCM_PatientSex)},
                                                                   {"PatientAge", tag(DCM_PatientAge)}};
    auto* row = new HorizontalLayout();
    row->AddControl(viewButton_);
    row->AddControl(QuadSpacer());
    for (int i = 0; i < LabelCount; ++i) {
        labels_[i] = new Label(this, texts[i].first, 0, 0, 0, texts[i].second, LabelAlignLeft);
        if (i > 0)
            row->AddControl(DefaultSpacer());
        row->AddControl(labels_[i]);
    }
    // Read before a highlight can be set; OnUpdate restores this one colour on all the labels.
    defaultTextColor_ = labels_[0]->GetTextColor();
    SetLayout(row);
    row->AttachItems();
    Arrange(1, 1);
    Arrange(1, 1);
}

PatientSummary::~PatientSummary() {
    if (layout_)
        layout_->ReleaseItems(true);
}

void PatientSummary::OnUpdate() {
    // Without the null check, a row with no patient would match an empty selection and light up.
    const bool selected = patient_ && GetSelectedPatient() == patient_;
    for (Label* label : labels_)
        label->SetTextColor(selected ? label->GetHighlightColor() : defaultTextColor_);
    const size_t studies = patient_ ? patient_->GetStudyCount() : 0;
    const std::string count = std::to_string(studies);
    // The text is set only when the number changes, so an unchanged count costs a comparison.
    if (labels_[0]->GetText() != count)
        labels_[0]->SetText(count);
}

void PatientSummary::EventOccured(Control* sender) {
    // Any sender selects, and the selection is in place before the study page opens. With no
    // browser made, View does no more than select.
    SetSelectedPatient(patient_);
    if (sender == viewButton_ && GetPACSPreviewForm())
        PACSPreviewForm::ShowPatient(patient_);
}
