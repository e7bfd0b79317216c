// The browser's study page: for one patient, a summary row per study followed by a strip of
// series thumbnails. The list follows the patient record live: studies and series filed later
// (storage associations, folder scans, the archive reader) appear through the records' signals.
//
// Threads: SetPatient only starts a load on a GL worker; the load holds the panel's lock for its
// whole run. Lock order: the panel's lock, then a strip's lock, then GuiTreeLock, then record
// locks. The main thread takes the panel's lock only in the destructor, after the load ended
// and holding no GUI lock, to cut off signals still in flight.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "foundation/Locks.h"
#include "foundation/Workers.h"
#include "gui/Panel.h"
#include "gui/SubView.h"
#include "scans/PatientDirectories.h"

class Button;
class ImagesView;
class ImportDicomPatient;
class ImportDicomSeries;
class ImportDicomStudy;
class Label;
class PictureButton;

class VisibleStudiesForm : public Panel {
  public:
    class StudySummary;
    class StudyInfo;
    class SeriesPreview;

    VisibleStudiesForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                       int32_t height, PatientDirectories& dirs);
    // Disconnects, waits for a running load and empties the list on this thread.
    ~VisibleStudiesForm() override;

    // Loads the patient's studies (none: empties the list) on a worker and returns at once.
    // Quick calls load one after another; the last call decides the page. Main thread.
    void SetPatient(const std::shared_ptr<ImportDicomPatient>& patient);
    // A study of the current patient gets its row and strip; an empty study empties the list.
    // Any thread (the patient's signal, the load).
    void OnStudyAdded(const std::shared_ptr<ImportDicomStudy>& study);
    // Every event goes on to the parent (the browser reacts to "ButtonBack").
    void EventOccured(Control* sender) override;
    // Waits for the loads started so far (tests, destruction).
    void JoinLoads();

    std::shared_ptr<ImportDicomPatient> GetPatient();
    Label* GetPatientLabel() const { return patientLabel_; }
    Button* GetBackButton() const { return backButton_; }
    SubView* GetList() const { return list_; }

  private:
    // What the signals reach: it outlives the panel while a slot may still be running.
    struct Guard {
        CriticalSection lock;
        VisibleStudiesForm* owner = nullptr;
    };

    void LoadRequested();
    // Re-arranges the parent and the panel on the main thread. Under the panel's lock.
    void PostArrange();

    PatientDirectories& dirs_;
    std::shared_ptr<Guard> guard_;
    std::shared_ptr<ImportDicomPatient> patient_;                 // under the panel's lock
    std::vector<std::shared_ptr<ImportDicomStudy>> shownStudies_; // under the panel's lock
    std::function<void(std::shared_ptr<ImportDicomStudy>)> studySlot_;
    Label* patientLabel_ = nullptr;
    Button* backButton_ = nullptr;
    SubView* list_ = nullptr;
    boost::signals2::scoped_connection studyConnection_;

    // The patient the last SetPatient asked for, and the loads started.
    std::mutex requestMutex_;
    std::shared_ptr<ImportDicomPatient> requested_;
    std::vector<WorkerHandle> loads_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// One study: its series count, date and time, description, "Import All" and, unless the study is
// archived already or the session is a thin client, "Archive".
class VisibleStudiesForm::StudySummary : public Panel {
  public:
    StudySummary(Control* parent, const std::string& name, std::shared_ptr<ImportDicomStudy> study,
                 PatientDirectories& dirs);
    ~StudySummary() override;

    // "SeriesCount" follows the study's series list.
    void OnUpdate() override;
    // Under the row's Screen lock: the two buttons start their jobs; any other sender goes to
    // the parent with the row as sender.
    void EventOccured(Control* sender) override;

    const std::shared_ptr<ImportDicomStudy>& GetStudy() const { return study_; }
    Button* GetImportAllButton() const { return importAllButton_; }
    Button* GetArchiveButton() const { return archiveButton_; }
    // Whether "Archive" was placed in the row (it is always made).
    bool IsArchiveOffered() const { return archiveOffered_; }
    // "SeriesCount", "StudyDate", "StudyDescription".
    Label* GetLabel(int index) const { return labels_[index]; }
    static constexpr int LabelCount = 3;
    // Expires when the row is destroyed; jobs check it before touching the row.
    std::weak_ptr<int> GetLiveness() const { return alive_; }

  private:
    void OnImportAllPressed();
    void OnArchivePressed();

    std::shared_ptr<ImportDicomStudy> study_;
    PatientDirectories& dirs_;
    Label* labels_[LabelCount] = {};
    Button* importAllButton_ = nullptr;
    Button* archiveButton_ = nullptr;
    bool archiveOffered_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The thumbnails of one study's image series (CT, MR, PT), left to right, following the study.
class VisibleStudiesForm::StudyInfo : public SubView {
  public:
    StudyInfo(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height,
              std::shared_ptr<ImportDicomStudy> study);
    ~StudyInfo() override;

    // Shows the study's series and follows it; an empty study empties the strip.
    void SetStudy(const std::shared_ptr<ImportDicomStudy>& study);
    // A thumbnail for an image series of the current study; an empty series empties the strip.
    // Any thread.
    void OnSeriesAdded(const std::shared_ptr<ImportDicomSeries>& series);
    // Takes the size of its row of thumbnails instead of scrolling.
    void Arrange(int32_t horizontalMargin, int32_t verticalMargin) override;

    std::shared_ptr<ImportDicomStudy> GetStudy();

  private:
    struct Guard {
        CriticalSection lock;
        StudyInfo* owner = nullptr;
    };

    std::shared_ptr<Guard> guard_;
    std::shared_ptr<ImportDicomStudy> study_;                     // under the strip's lock
    std::vector<std::shared_ptr<ImportDicomSeries>> shownSeries_; // under the strip's lock
    std::function<void(std::shared_ptr<ImportDicomSeries>)> seriesSlot_;
    boost::signals2::scoped_connection seriesConnection_;
};

// One thumbnail: a 256 x 256 image view of the series with a preview and an import button in
// its bottom right corner.
class VisibleStudiesForm::SeriesPreview : public Panel {
  public:
    // With a current GL context the buttons are made at once; otherwise at the main thread's
    // next draw pass (the picture buttons load textures).
    SeriesPreview(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height,
                  const std::shared_ptr<ImportDicomSeries>& series);
    ~SeriesPreview() override;

    // Makes the two buttons and adds them and the view as children, the view behind them: a
    // click on a button reaches it from the moment it is a child, on whichever thread it is made.
    void CreateButtons();
    // The buttons sit in the view's bottom right corner.
    void Arrange(int32_t horizontalMargin, int32_t verticalMargin) override;
    // A click on the view raises it within the panel no further than behind the buttons.
    void MoveChildToFront(Control* child) override;
    // "ButtonPreview" opens the view's preview form, "ButtonImport" runs its "Import Volume".
    void EventOccured(Control* sender) override;

    ImagesView* GetImagesView() const { return view_; }
    PictureButton* GetPreviewButton() const { return previewButton_; }
    PictureButton* GetImportButton() const { return importButton_; }

  private:
    ImagesView* view_ = nullptr;
    PictureButton* previewButton_ = nullptr;
    PictureButton* importButton_ = nullptr;
    // Reset in the destructor; a posted CreateButtons holds it weakly.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
