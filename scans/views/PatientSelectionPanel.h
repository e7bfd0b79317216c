// The shape the browser's three patient lists share: a header, the list of PatientSummary rows
// and the "Clear Patients" menus, connected to one of the root document's patient directories
// as its PatientListSink. New patients arrive on the threads that file them (scans, storage
// associations, the archive reader, resets); rows are added there under the GUI tree lock.
//
// Threads: the main thread makes, clears and destroys the panel; a reset runs on an owned
// worker, joined before the panel goes.
#pragma once

#include <memory>

#include "foundation/Workers.h"
#include "gui/Panel.h"
#include "scans/PatientDirectories.h"
#include "scans/PatientListSink.h"

class AutoLayout;
class Label;
class Menu;
class ProgressBarForm;
class SubView;

class PatientSelectionPanel : public Panel, public PatientListSink {
  public:
    // The label's text per kind of list.
    static const char* LabelText(DirectoryKind kind);

    ~PatientSelectionPanel() override;

    // A row per new patient; an empty patient deletes every row. Any thread.
    void OnPatientAdded(std::shared_ptr<ImportDicomPatient> patient) override;
    // A click on the list raises the panel; every other sender goes to the parent.
    void EventOccured(Control* sender) override;
    // "Clear Patients": the selection is dropped and the list reset to a new, empty directory
    // on a worker, after the reset still running, if any. Main thread; never waits.
    void ClearPatients();
    // Waits for the running resets (tests, destruction).
    void JoinReset();

    DirectoryKind GetKind() const { return kind_; }
    SubView* GetList() const { return list_; }
    Label* GetLabel() const { return label_; }
    const std::shared_ptr<ProgressBarForm>& GetProgressForm() const { return progressForm_; }

  protected:
    PatientSelectionPanel(Control* parent, const std::string& name, PatientDirectories& dirs, DirectoryKind kind);
    // Lays the panel out with the header row (a subclass may pass its own) and connects it to
    // its directory: the last step of every panel's constructor.
    void Finish(AutoLayout* header);

    PatientDirectories& dirs_;
    const DirectoryKind kind_;
    PatientListConnection connection_;
    std::shared_ptr<ProgressBarForm> progressForm_;
    Label* label_ = nullptr;
    SubView* list_ = nullptr;
    Menu* listMenu_ = nullptr;
    Menu* panelMenu_ = nullptr;
    WorkerHandle reset_;
};
