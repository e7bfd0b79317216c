/*
 * Builds a patient list in two steps: the constructor makes the label, the list and the menus,
 * then Finish lays them out and connects the panel to its directory. From then on patients reach
 * OnPatientAdded, which turns each into a row. The menus lead to ClearPatients, which hands the
 * same connection to a worker, so connection_ is in use beyond the main thread.
 */
#include "scans/views/PatientSelectionPanel.h"

#include "gui/ControlLifetime.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Menu.h"
#include "gui/ProgressBarForm.h"
#include "gui/RootControl.h"
#include "gui/Spacer.h"
#include "gui/SubView.h"
#include "scans/DirectoryJobs.h"
#include "scans/views/PatientSummary.h"

namespace {

constexpr int32_t StretchBoth = StretchLayout::Vertically | StretchLayout::Horizontally;

// The item carries the panel as an untyped target and the lambda casts it back. The panel has two
// base classes, so the pointer has to be passed as PatientSelectionPanel, not as one of its bases.
Menu* MakeClearMenu(Control* parent, PatientSelectionPanel* panel) {
    auto* menu = new Menu(parent, "ContextMenu");
    menu->AddItem("Clear Patients", panel,
                  [](void* target, void*) { static_cast<PatientSelectionPanel*>(target)->ClearPatients(); });
    return menu;
}

} // namespace

const char* PatientSelectionPanel::LabelText(DirectoryKind kind) {
    switch (kind) {
    case DirectoryKind::Disk:
        return "Please select a patient to view (loaded from a disk):";
    case DirectoryKind::Received:
        return "Please select a patient to view (loaded from PACS transfer):";
    case DirectoryKind::Archive:
        break;
    }
    // Archive leaves the switch for this return, which also covers a value outside the enum.
    return "Please select a patient to view (loaded from the archives):";
}

PatientSelectionPanel::PatientSelectionPanel(Control* parent, const std::string& name, PatientDirectories& dirs,
                                             DirectoryKind kind)
    : Panel(parent, name, 0, 0, 0, 0), dirs_(dirs), kind_(kind) {
    SetMargins(1, 1);
    progressForm_ = MakeSharedControl<ProgressBarForm>(RootControl::Instance(), "FileProgressBarForm", 0, 0);
    progressForm_->Hide();
    label_ = new Label(this, "LabelPatients", 0, 0, 0, LabelText(kind), LabelAlignLeft);
    list_ = new SubView(this, "ListPatients", 0, 0, 100, 100, false, 0, 0);
    list_->SetDrawBorder(true);
    // List and panel get a menu each; both pointers are kept because the destructor deletes them.
    listMenu_ = MakeClearMenu(list_, this);
    list_->SetContextMenu(listMenu_);
    panelMenu_ = MakeClearMenu(this, this);
    SetContextMenu(panelMenu_);
}

// A null header becomes a row with the label alone. A header passed in is used as it is, so it has
// to place label_ itself.
void PatientSelectionPanel::Finish(AutoLayout* header) {
    if (!header) {
        header = new HorizontalLayout();
        header->AddControl(label_);
    }
    auto* listRow = new HorizontalLayout();
    listRow->AddLayout(new StretchLayout(StretchBoth, list_));
    auto* page = new VerticalLayout();
    page->AddLayout(new StretchLayout(StretchLayout::Horizontally, header));
    page->AddControl(DefaultSpacer());
    page->AddLayout(new StretchLayout(StretchBoth, listRow));
    SetLayout(page);
    page->AttachItems();
    Arrange(1, 1);
    Arrange(1, 1);
    // Connected last: patients may arrive on other threads from here on, and their rows need the
    // finished list.
    connection_.Connect(dirs_, kind_, *this);
}

PatientSelectionPanel::~PatientSelectionPanel() {
    // A reset reconnects the panel: it ends first, then nothing new can reach the rows, and a
    // filing thread already inside OnPatientAdded has left it.
    JoinReset();
    connection_.DisconnectAndWait();
    if (layout_)
        layout_->ReleaseItems(true);
    // Detached first, so the panel is not left pointing at a deleted menu.
    SetContextMenu(nullptr);
    delete panelMenu_;
    delete listMenu_;
    progressForm_.reset();
}

void PatientSelectionPanel::OnPatientAdded(std::shared_ptr<ImportDicomPatient> patient) {
    if (!patient) {
        // Each row deleted gives up its reference to its patient.
        list_->DeleteChildren();
        return;
    }
    list_->AddControl(new PatientSummary(list_, "PatientSummary", std::move(patient)));
}

void PatientSelectionPanel::EventOccured(Control* sender) {
    if (sender == list_) {
        BringToFront();
        return;
    }
    if (Control* parent = GetParent())
        parent->EventOccured(sender);
}

void PatientSelectionPanel::ClearPatients() {
    SetSelectedPatient({});
    // The menu runs this under the dispatch's GuiTreeLock, which a running reset needs to delete
    // the rows: the new reset waits for it on its own worker, never here.
    reset_ = StartDirectoryReset(dirs_, kind_, connection_, *this, std::move(reset_));
}

void PatientSelectionPanel::JoinReset() {
    // One join covers a chain of resets, since the latest waits for the one before it.
    reset_.Join();
}
