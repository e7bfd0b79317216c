/*
 * Builds the study page of one patient and keeps it in step with the records. SetPatient stores
 * the request and starts a worker, which empties the list, connects to the patient's signal and
 * passes the studies already there to OnStudyAdded, the entry the signal uses too. A study becomes
 * a summary row and a strip, and the strip follows its series in the same way, with a thumbnail
 * for image series. Signals arrive through a guard whose owner is cleared on destruction, and
 * posted tasks check a weak pointer first, as either may come after the control is gone.
 */
#include "scans/views/VisibleStudiesForm.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>

#include <algorithm>

#include "foundation/TaskQueue.h"
#include "gui/Button.h"
#include "gui/ControlLifetime.h"
#include "gui/DisplayState.h"
#include "gui/GLWindow.h"
#include "gui/GLWorker.h"
#include "gui/GuiState.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/ProgressBarForm.h"
#include "gui/RootControl.h"
#include "gui/Spacer.h"
#include "platform/Session.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/views/ArchiveStudyForm.h"
#include "scans/views/ImagesView.h"
#include "scans/views/StudyArchival.h"
#include "scans/views/StudyImportAll.h"

namespace {

constexpr int32_t StretchBoth = StretchLayout::Vertically | StretchLayout::Horizontally;
constexpr int32_t ThumbnailSize = 256;
constexpr int32_t ThumbnailButtonSize = 16;
constexpr uint16_t PreviewPicture = 280;
constexpr uint16_t ImportPicture = 281;

// Compares the pointers, not the UIDs: two record objects for the same study count as different.
template <class T> bool IsListed(const std::vector<std::shared_ptr<T>>& shown, const std::shared_ptr<T>& record) {
    return std::find(shown.begin(), shown.end(), record) != shown.end();
}

// The match is exact, so a series with an empty modality or one such as "SR" gets no thumbnail.
bool HasThumbnail(ImportDicomSeries& series) {
    const std::string modality = series.GetTag(DCM_Modality);
    return modality == "CT" || modality == "MR" || modality == "PT";
}

// Centred on the GUI, a quarter of its width left of the middle, as the other job forms.
std::shared_ptr<ProgressBarForm> OpenStudyProgressForm() {
    auto form = MakeSharedControl<ProgressBarForm>(RootControl::Instance(), "StudyProgressBarForm", GuiSize.height / 2,
                                                   GuiSize.width / 2 - GuiSize.width / 8);
    form->Open(0);
    return form;
}

} // namespace

// --- VisibleStudiesForm ---

VisibleStudiesForm::VisibleStudiesForm(Control* parent, const std::string& name, int32_t top, int32_t left,
                                       int32_t width, int32_t height, PatientDirectories& dirs)
    : Panel(parent, name, top, left, width, height), dirs_(dirs), guard_(std::make_shared<Guard>()) {
    SetMargins(1, 1);
    SetDrawBorder(false);
    guard_->owner = this;
    // The slot captures the guard instead of the panel. Its copy keeps the lock alive, and since
    // the lock is held through the call, the destructor cannot clear the owner halfway through
    // OnStudyAdded.
    studySlot_ = [guard = guard_](std::shared_ptr<ImportDicomStudy> study) {
        ScopedLock hold(guard->lock);
        if (guard->owner)
            guard->owner->OnStudyAdded(study);
    };
    patientLabel_ = new Label(this, "LabelPatientInfo", 0, 0, 0, "", LabelAlignLeft);
    backButton_ = new Button(this, "ButtonBack", 0, 0, "Back");
    list_ = new SubView(this, "ListVisibleStudies", 0, 0, 100, 100, false, 0, 0);
    list_->SetDrawBorder(true);

    auto* backRow = new HorizontalLayout();
    backRow->AddControl(backButton_);
    auto* header = new HorizontalLayout();
    header->AddControl(patientLabel_);
    header->AddControl(DefaultSpacer());
    header->AddLayout(new AlignLayout(AlignLayout::Right, backRow));
    auto* column = new VerticalLayout();
    column->AddLayout(new StretchLayout(StretchLayout::Horizontally, header));
    column->AddControl(DefaultSpacer());
    column->AddLayout(new StretchLayout(StretchBoth, list_));
    auto* page = new VerticalLayout();
    page->AddLayout(column);
    SetLayout(page);
    page->AttachItems();
    Arrange(1, 1);
    Arrange(1, 1);
}

VisibleStudiesForm::~VisibleStudiesForm() {
    // No load is started from here: the running ones end first, then the signals are cut off
    // (a slot already past its connection check finds no owner) and the list goes at once.
    JoinLoads();
    {
        ScopedLock hold(guard_->lock);
        guard_->owner = nullptr;
        // Under the lock: slots post arrangements holding it.
        alive_.reset();
        studyConnection_.disconnect();
        patient_.reset();
        shownStudies_.clear();
    }
    // Rows and strips are deleted after the panel's lock is released. No slot finds an owner any
    // more, so no row can be added behind this.
    list_->DeleteChildren();
    if (layout_)
        layout_->ReleaseItems(true);
    studySlot_ = nullptr;
}

void VisibleStudiesForm::SetPatient(const std::shared_ptr<ImportDicomPatient>& patient) {
    {
        std::lock_guard hold(requestMutex_);
        // Stored before the worker starts, so the load started by this call sees this request or a
        // later one.
        requested_ = patient;
        // Handles of ended loads are dropped here, which keeps the vector from growing with each
        // patient chosen.
        loads_.erase(std::remove_if(loads_.begin(), loads_.end(), [](WorkerHandle& load) { return load.IsFinished(); }),
                     loads_.end());
    }
    // The bare this stays valid in the worker because the destructor joins the loads before it
    // takes anything down.
    WorkerHandle load = StartGLWorker("VisibleStudiesForm", [this] { LoadRequested(); });
    std::lock_guard hold(requestMutex_);
    loads_.push_back(std::move(load));
}

void VisibleStudiesForm::JoinLoads() {
    std::vector<WorkerHandle> loads;
    {
        // The handles are moved out and joined with the mutex free. LoadRequested takes the same
        // mutex, so joining while holding it would leave both threads waiting for each other.
        std::lock_guard hold(requestMutex_);
        loads.swap(loads_);
    }
    for (WorkerHandle& load : loads)
        load.Join();
}

std::shared_ptr<ImportDicomPatient> VisibleStudiesForm::GetPatient() {
    ScopedLock hold(guard_->lock);
    return patient_;
}

void VisibleStudiesForm::LoadRequested() {
    ScopedLock hold(guard_->lock);
    // Loads run in the order they take the lock; each shows the latest request, so the last
    // press decides whatever that order was.
    std::shared_ptr<ImportDicomPatient> patient;
    {
        std::lock_guard request(requestMutex_);
        patient = requested_;
    }
    // When A and then B are requested quickly, the first load may already read B; the second then
    // finds B on the page and ends here, before any progress form opens.
    if (patient == patient_)
        return;
    auto progress = OpenStudyProgressForm();
    progress->GetBar()->SetText("Resetting Study");
    OnStudyAdded({});
    // A slot of the old patient may already be waiting for the lock at this point. It runs once
    // the load is done, and OnStudyAdded turns its study away because the parent is no longer
    // patient_.
    studyConnection_.disconnect();
    patient_ = patient;
    if (patient) {
        patientLabel_->SetText(patient->GetTag(DCM_PatientID) + " - " + patient->GetTag(DCM_PatientName));
        // Connected before the existing studies are listed, so a study filed in between is not
        // missed. If it comes both through the list and the signal, OnStudyAdded drops the second
        // arrival.
        studyConnection_ = patient->StudyAdded.connect(studySlot_);
        progress->GetBar()->SetText("Loading New Study");
        for (const auto& study : patient->GetStudies()) {
            if (study)
                OnStudyAdded(study);
        }
    }
    progress->GetBar()->SetText("Done");
    progress->Hide();
    // Needed even if no study was added: the emptying call above returns before it posts an
    // arrangement.
    PostArrange();
}

void VisibleStudiesForm::OnStudyAdded(const std::shared_ptr<ImportDicomStudy>& study) {
    // The slot and the load hold this lock already when they call here, so it has to be
    // re-entrant.
    ScopedLock hold(guard_->lock);
    if (!study) {
        list_->DeleteChildren();
        shownStudies_.clear();
        return;
    }
    // A signal of a patient no longer shown, or a study the load listed already, adds nothing.
    if (!patient_ || study->GetParent() != patient_ || IsListed(shownStudies_, study))
        return;
    shownStudies_.push_back(study);
    auto* summary = new StudySummary(list_, "StudySummary", study, dirs_);
    // The constructor goes through the study's series at once, so the previews exist before the
    // strip joins the list.
    auto* strip = new StudyInfo(list_, "StudyInfo", 0, 0, 0, 0, study);
    list_->AddControl(summary);
    list_->AddControl(strip);
    {
        // The gap between studies stays out of the child list: the shared spacer has no parent.
        ScopedLock tree(GuiTreeLock);
        list_->GetContentLayout()->AddControl(QuadSpacer());
        list_->ArrangeDefault();
    }
    PostArrange();
}

void VisibleStudiesForm::EventOccured(Control* sender) {
    if (Control* parent = GetParent())
        parent->EventOccured(sender);
}

void VisibleStudiesForm::PostArrange() {
    // The check and the use both happen on the main thread, where the panel is also destroyed, so
    // it cannot disappear between them.
    MainTaskQueue().Post([this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.lock())
            return;
        if (Control* parent = GetParent())
            parent->ArrangeDefault();
        Arrange(0, 0);
    });
}

// --- StudySummary ---

VisibleStudiesForm::StudySummary::StudySummary(Control* parent, const std::string& name,
                                               std::shared_ptr<ImportDicomStudy> study, PatientDirectories& dirs)
    : Panel(parent, name, 0, 0, 0, 0), study_(std::move(study)), dirs_(dirs) {
    SetMargins(1, 1);
    // A row without a study gets empty texts instead of reading through a null pointer.
    const auto tag = [this](const DcmTagKey& key) { return study_ ? study_->GetTag(key) : std::string(); };
    // The order fixes the indices of labels_: OnUpdate writes the series count into labels_[0], so
    // that entry has to stay first. Its "0" stands until the first update.
    const std::pair<const char*, std::string> texts[LabelCount] = {
        {"SeriesCount", "0"},
        {"StudyDate", tag(DCM_StudyDate) + " " + tag(DCM_StudyTime)},
        {"StudyDescription", tag(DCM_StudyDescription)}};
    auto* row = new HorizontalLayout();
    for (int i = 0; i < LabelCount; ++i) {
        labels_[i] = new Label(this, texts[i].first, 0, 0, 0, texts[i].second, LabelAlignLeft);
        row->AddControl(labels_[i]);
        row->AddControl(DefaultSpacer());
    }
    importAllButton_ = new Button(this, "ButtonImportAll", 0, 0, "Import All");
    archiveButton_ = new Button(this, "ButtonSaveStudy", 0, 0, "Archive");
    row->AddControl(importAllButton_);
    const auto archive = dirs.Get(DirectoryKind::Archive);
    // Decided once, when the row is built. Without an archive directory or a study there is
    // nothing to look up, and a full client offers the button.
    archiveOffered_ = !IsThinClient() && (!archive || !study_ || !archive->FindStudy(tag(DCM_StudyInstanceUID)));
    if (archiveOffered_) {
        row->AddControl(DefaultSpacer());
        row->AddControl(archiveButton_);
    }
    SetLayout(row);
    row->AttachItems();
    Arrange(1, 1);
    Arrange(1, 1);
}

VisibleStudiesForm::StudySummary::~StudySummary() {
    alive_.reset();
    if (layout_)
        layout_->ReleaseItems(true);
    // A button left out of the row's layout is not reached by the release above, so it is deleted
    // by hand.
    if (!archiveOffered_)
        delete archiveButton_;
}

void VisibleStudiesForm::StudySummary::OnUpdate() {
    const std::string count = std::to_string(study_ ? study_->GetSeriesCount() : 0);
    // The label is touched only when the count has changed, so the usual update costs one
    // comparison.
    if (labels_[0]->GetText() != count)
        labels_[0]->SetText(count);
}

void VisibleStudiesForm::StudySummary::EventOccured(Control* sender) {
    ScopedLock hold(Screen);
    if (sender == importAllButton_) {
        OnImportAllPressed();
    } else if (sender == archiveButton_) {
        OnArchivePressed();
    } else if (Control* parent = GetParent()) {
        parent->EventOccured(this);
    }
}

void VisibleStudiesForm::StudySummary::OnImportAllPressed() {
    // Disabled from the press (on this thread) until the job's last step, so two presses in one
    // frame start one job. The job enables it from its worker, where the row may be gone: the
    // enabling runs on the main thread, which is where rows are deleted.
    if (!study_ || importAllButton_->IsDisabled())
        return;
    // The call with false comes straight from StartImportAllSeries on this thread, while the row
    // surely exists, so it may use the button directly. The call with true can come from the
    // worker and therefore goes through the queue and the liveness check.
    StartImportAllSeries(study_, [button = importAllButton_, alive = GetLiveness()](bool enabled) {
        if (!enabled) {
            button->Disable();
            return;
        }
        MainTaskQueue().Post([button, alive] {
            if (alive.lock())
                button->Enable();
        });
    });
}

void VisibleStudiesForm::StudySummary::OnArchivePressed() {
    if (IsThinClient() || !study_)
        return;
    const std::shared_ptr<ImportDicomPatient> patient = study_->GetParent();
    // Left before the hiding below, so a study without a patient keeps its button.
    if (!patient)
        return;
    // Hidden for good, whether or not the user confirms.
    archiveButton_->Hide();
    ArchiveStudyForm* form = GetArchiveStudyForm();
    if (!form)
        return;
    // The answer holds the study, not the row: a Back or another patient may delete the row
    // while the form is open.
    form->Open(patient->GetTag(DCM_PatientID),
               [study = study_, dirs = &dirs_](std::string patientId, std::string description) {
                   // dirs was taken as the address of the object that dirs_ refers to, not of
                   // anything inside the row, so it holds after the row is deleted.
                   StartStudyArchival(study, std::move(patientId), std::move(description), *dirs);
               });
}

// --- StudyInfo ---

VisibleStudiesForm::StudyInfo::StudyInfo(Control* parent, const std::string& name, int32_t top, int32_t left,
                                         int32_t width, int32_t height, std::shared_ptr<ImportDicomStudy> study)
    : SubView(parent, name, top, left, width, height, true, 0, 0), guard_(std::make_shared<Guard>()) {
    SetClip(false);
    SetDrawBorder(false);
    guard_->owner = this;
    seriesSlot_ = [guard = guard_](std::shared_ptr<ImportDicomSeries> series) {
        ScopedLock hold(guard->lock);
        if (guard->owner)
            guard->owner->OnSeriesAdded(series);
    };
    // Comes last because connecting may bring a signal at once from another thread, and the slot
    // needs the guard's owner to be set by then.
    SetStudy(study);
}

VisibleStudiesForm::StudyInfo::~StudyInfo() {
    // Main thread, holding no GUI lock: a filing thread inside OnSeriesAdded finishes first.
    ScopedLock hold(guard_->lock);
    guard_->owner = nullptr;
    seriesConnection_.disconnect();
    study_.reset();
    shownSeries_.clear();
}

std::shared_ptr<ImportDicomStudy> VisibleStudiesForm::StudyInfo::GetStudy() {
    ScopedLock hold(guard_->lock);
    return study_;
}

void VisibleStudiesForm::StudyInfo::SetStudy(const std::shared_ptr<ImportDicomStudy>& study) {
    ScopedLock hold(guard_->lock);
    // study_ starts out null, so a strip built without a study returns here and stays empty.
    if (study == study_)
        return;
    // Has to run before study_ is replaced: OnSeriesAdded ignores each call while study_ is null,
    // the emptying one included, so with a null study the old thumbnails would stay.
    OnSeriesAdded({});
    seriesConnection_.disconnect();
    study_ = study;
    if (study) {
        // The same order as for the patient: connect first, then list, and let the check for
        // listed series drop what arrives twice.
        seriesConnection_ = study->SeriesAdded.connect(seriesSlot_);
        for (const auto& series : study->GetSeries()) {
            if (series)
                OnSeriesAdded(series);
        }
    }
    if (Control* parent = GetParent())
        parent->ArrangeDefault();
    Arrange(0, 0);
}

void VisibleStudiesForm::StudyInfo::OnSeriesAdded(const std::shared_ptr<ImportDicomSeries>& series) {
    ScopedLock hold(guard_->lock);
    if (!study_)
        return;
    if (!series) {
        DeleteChildren();
        shownSeries_.clear();
        return;
    }
    if (series->GetParent() != study_ || IsListed(shownSeries_, series))
        return;
    // Noted before the modality check, so a series without a thumbnail is also recognised when it
    // arrives again.
    shownSeries_.push_back(series);
    if (!HasThumbnail(*series))
        return;
    AddControl(new SeriesPreview(this, "SeriesPreview", 0, 0, 0, 0, series));
    if (Control* parent = GetParent())
        parent->ArrangeDefault();
    Arrange(0, 0);
}

void VisibleStudiesForm::StudyInfo::Arrange(int32_t horizontalMargin, int32_t verticalMargin) {
    ScopedLock tree(GuiTreeLock);
    AutoLayout* content = GetContentLayout();
    const auto fit = [&] {
        SetWidth(content->GetWidth());
        SetHeight(content->GetHeight());
    };
    // The strip takes the content's size before and after the base class arranges it. Once a
    // thumbnail has been added, the first size may still be the old one; arranging can change the
    // content, and the second fit picks that up.
    fit();
    SubView::Arrange(horizontalMargin, verticalMargin);
    fit();
}

// --- SeriesPreview ---

VisibleStudiesForm::SeriesPreview::SeriesPreview(Control* parent, const std::string& name, int32_t top, int32_t left,
                                                 int32_t width, int32_t height,
                                                 const std::shared_ptr<ImportDicomSeries>& series)
    : Panel(parent, name, top, left, width, height) {
    SetMargins(1, 1);
    SetDrawBorder(false);
    view_ = new ImagesView(this, "ImagesView", 0, 0, ThumbnailSize, ThumbnailSize, true);
    // The view is placed by the layout now; it becomes a child with the buttons.
    auto* row = new HorizontalLayout();
    row->AddControl(view_);
    SetLayout(row);
    if (GL::HasCurrentContext()) {
        CreateButtons();
    } else {
        // Sizes the panel from the view alone; Arrange leaves out the button part until both
        // buttons exist.
        Arrange(0, 0);
        MainTaskQueue().Post([this, alive = std::weak_ptr<int>(alive_)] {
            if (alive.lock())
                CreateButtons();
        });
    }
    // Last: the view's rebuild arranges this panel, on the main thread when it is posted, so the
    // panel is whole before the rebuild can run.
    view_->SetSeries(series);
}

VisibleStudiesForm::SeriesPreview::~SeriesPreview() {
    alive_.reset();
    // The layout lets go of its items first, so it does not hold the view when that is deleted
    // below.
    if (layout_)
        layout_->Clear();
    // Both buttons are still null if the posted CreateButtons never ran; deleting a null pointer
    // does nothing.
    delete importButton_;
    delete previewButton_;
    delete view_;
}

void VisibleStudiesForm::SeriesPreview::CreateButtons() {
    // A second call changes nothing, so the buttons are made and added once.
    if (previewButton_)
        return;
    // Built into locals before the lock is taken: an Arrange running meanwhile still finds null
    // members and leaves the buttons alone.
    auto* preview = new PictureButton(this, "ButtonPreview", 0, 0, ThumbnailButtonSize, ThumbnailButtonSize,
                                      PreviewPicture, PreviewPicture, "");
    auto* import = new PictureButton(this, "ButtonImport", 0, 0, ThumbnailButtonSize, ThumbnailButtonSize,
                                     ImportPicture, ImportPicture, "");
    // A filing thread may be arranging the strip (and so this preview) meanwhile.
    ScopedLock tree(GuiTreeLock);
    previewButton_ = preview;
    importButton_ = import;
    // The first child is the one in front, for drawing and for hit tests alike.
    AddChild(previewButton_);
    AddChild(importButton_);
    AddChild(view_);
    Arrange(0, 0);
}

void VisibleStudiesForm::SeriesPreview::Arrange(int32_t horizontalMargin, int32_t verticalMargin) {
    Panel::Arrange(horizontalMargin, verticalMargin);
    if (!view_ || !previewButton_ || !importButton_)
        return;
    // With the 256 x 256 view at 0, 0 and buttons of 16 x 16, the import button lands at left 240,
    // top 240 and the preview button beside it at left 224, top 240.
    const int32_t right = view_->GetLeft() + view_->GetWidth();
    const int32_t bottom = view_->GetTop() + view_->GetHeight();
    importButton_->SetLeft(right - importButton_->GetWidth());
    importButton_->SetTop(bottom - importButton_->GetHeight());
    previewButton_->SetLeft(importButton_->GetLeft() - previewButton_->GetWidth());
    previewButton_->SetTop(bottom - previewButton_->GetHeight());
}

void VisibleStudiesForm::SeriesPreview::MoveChildToFront(Control* child) {
    // Once the buttons exist the view lies behind them for good (a click raises what it hits).
    if (child == view_ && previewButton_)
        return;
    Panel::MoveChildToFront(child);
}

void VisibleStudiesForm::SeriesPreview::EventOccured(Control* sender) {
    // Events from any other sender, the view included, end here and are not passed on to the
    // strip.
    if (sender == previewButton_)
        view_->OpenPreview();
    else if (sender == importButton_)
        view_->ImportVolume();
}
