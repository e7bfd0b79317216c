/*
 * Runs the tracking page: a frame enters through TrackingDataCallback, and ReceiveTrackingData
 * passes it on in a fixed order. The rows come first, because they write distance and colour into
 * the records that the proximity worker, the scene and the cursor choice then use. History frames
 * and imported logs reach the rows through the same UpdateTracker but are not passed to the scene
 * or the cursor. Other code finds the page through TrackingPage, which is set at the end of the
 * constructor and cleared in the destructor.
 */
#include "navigation/IGTLTrackingForm.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/FileDialog.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/TaskQueue.h"
#include "gui/Button.h"
#include "gui/ControlLifetime.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Spacer.h"
#include "gui/SubView.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLSet.h"
#include "navigation/IGTLTrackerListItem.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationPages.h"
#include "navigation/NavigationRecordList.h"
#include "navigation/NavigationRowSupport.h"
#include "navigation/SessionLogLine.h"
#include "render/AtlasViewLink.h"

namespace {

constexpr int32_t StretchWidth = 2;
constexpr int32_t StretchBoth = 3;
constexpr int32_t AlignRight = 8;
constexpr int32_t TrackerType = 1;

std::string ProgramFolder() {
    return WorkingDirectory.empty() ? GetWorkingDirectory() : WorkingDirectory;
}

// Lines end at LF or CR; lines of at most one character (a CR LF pair's gap, a blank line)
// are left out.
std::vector<std::string> DescriptionLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        // The text ab CR LF cd gives "ab" at the CR, nothing at the LF because line is empty
        // again, and "cd" after the loop, where no line end follows.
        if (c == '\n' || c == '\r') {
            if (line.size() > 1)
                lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (line.size() > 1)
        lines.push_back(line);
    return lines;
}

} // namespace

bool TrackingDataLess(const NavigationTrackingData& a, const NavigationTrackingData& b) {
    // Take a Tracker at distance 5 and two other instruments at 6 and 7: neither is less than the
    // Tracker nor the Tracker less than them, yet 6 is less than 7. Equivalence is thus not
    // transitive, which std::sort and std::stable_sort require.
    return a.Type != TrackerType && a.Distance < b.Distance;
}

void StableSortByTrackingDataLess(std::vector<NavigationTrackingData>& frame) {
    for (size_t i = 1; i < frame.size(); ++i) {
        size_t j = i;
        // Only looks for the place; nothing moves until the rotate, so frame[i] stays the element
        // compared. With distances 1, 3, 2 and no Tracker, at i = 2 the 2 passes the 3 and stops
        // at the 1, and the rotate from j = 1 gives 1, 2, 3.
        while (j > 0 && TrackingDataLess(frame[i], frame[j - 1]))
            --j;
        if (j != i)
            std::rotate(frame.begin() + static_cast<std::ptrdiff_t>(j), frame.begin() + static_cast<std::ptrdiff_t>(i),
                        frame.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
}

IGTLTrackingForm::IGTLTrackingForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                                   int32_t height)
    : Panel(parent, name, top, left, width, height) {
    if (const auto session = FindIGTLInterface())
        session->SetTrackingDataCallback(this, &IGTLTrackingForm::TrackingDataCallback);
    dialog_ = std::make_unique<FileDialog>(this, &IGTLTrackingForm::ImportPointerHistory);

    heading_ = new Label(this, "LabelPointers", 0, 0, 100, "Pointers", LabelAlignRight);
    list_ = new SubView(this, "ListPointers", 0, 0, 300, 200, false, 0, 0);
    trackToggle_ = new ToggleButton(this, "ButtonTrack", 0, 0, "Track");
    trackToggle_->BindValue(&tracking_, false);
    loadButton_ = new Button(this, "ButtonLoadPointerHistory", 0, 0, "Load");

    auto* buttons = new HorizontalLayout();
    buttons->AddControl(loadButton_);
    buttons->AddControl(DefaultSpacer());
    buttons->AddControl(trackToggle_);
    auto* headingRow = new HorizontalLayout();
    headingRow->AddControl(heading_);
    headingRow->AddLayout(new StretchLayout(StretchWidth, new AlignLayout(AlignRight, buttons)));
    auto* page = new VerticalLayout();
    page->AddLayout(headingRow);
    page->AddControl(DefaultSpacer());
    page->AddLayout(new StretchLayout(StretchBoth, list_));
    SetLayout(page);
    page->AttachItems();
    ArrangeDefault();
    ArrangeDefault();
    // Last, so that code finding the page through TrackingPage meets one whose list and layout
    // exist.
    TrackingPage.store(this);
}

IGTLTrackingForm::~IGTLTrackingForm() {
    // First, holding no GUI lock: waits for a frame being handled, and no new one comes.
    if (const auto session = FindIGTLInterface())
        session->SetTrackingDataCallback(nullptr, nullptr);
    // Ends a running import, whose callback reaches the rows.
    dialog_.reset();
    IGTLTrackingForm* self = this;
    // Clears the pointer only while it still names this page; another page stored there since
    // keeps its place.
    TrackingPage.compare_exchange_strong(self, nullptr);
    tracking_ = false;
    // A waiting proximity worker wakes and sees the page gone.
    TrackingUpdateSemaphore().Signal();
    // The rows are the page's: the list only shows them.
    list_->ClearChildren();
    {
        ScopedLock rows(rowsLock_);
        rows_.clear();
    }
    if (layout_)
        layout_->ReleaseItems(true);
}

void IGTLTrackingForm::TrackingDataCallback(void* context, std::vector<NavigationTrackingData> frame) {
    if (context)
        static_cast<IGTLTrackingForm*>(context)->ReceiveTrackingData(std::move(frame));
}

void IGTLTrackingForm::SetTrackingData(std::vector<NavigationTrackingData> frame) {
    ScopedLock lock(dataLock_);
    frame_ = std::move(frame);
}

std::vector<NavigationTrackingData> IGTLTrackingForm::GetTrackingData() {
    ScopedLock lock(dataLock_);
    return frame_;
}

std::vector<NavigationTrackingData> IGTLTrackingForm::GetLatestTracking() {
    IGTLTrackingForm* page = TrackingPage.load();
    if (!page)
        return {};
    ScopedLock lock(page->latestLock_);
    return page->latest_;
}

std::vector<std::shared_ptr<IGTLTrackerListItem>> IGTLTrackingForm::GetRows() {
    ScopedLock rows(rowsLock_);
    return rows_;
}

void IGTLTrackingForm::UpdateTracker(NavigationTrackingData& record) {
    // Held from the search to the insertion: two threads bringing the same new instrument could
    // otherwise both find no row and add one each.
    ScopedLock rows(rowsLock_);
    for (const auto& row : rows_)
        if (row->Update(record))
            return;
    // The new row starts from the record as it is, so this record keeps the Distance and colour it
    // came with; the row measures its first distance at the instrument's next record.
    auto row = MakeSharedControl<IGTLTrackerListItem>(list_, "IGTLTrackerListItem", record);
    rows_.push_back(row);
    list_->AddControl(row.get());
}

void IGTLTrackingForm::ReceiveTrackingData(std::vector<NavigationTrackingData> frame) {
    SetTrackingData(std::move(frame));
    // A copy for the rows to write into; frame_ keeps the records as they arrived.
    std::vector<NavigationTrackingData> list = GetTrackingData();
    for (NavigationTrackingData& record : list)
        UpdateTracker(record);
    {
        // Stored before the signal, so that the woken worker finds this frame. Both latest_ and
        // the scene get the records in arrival order; only the cursor choice uses the sorted list.
        ScopedLock lock(latestLock_);
        latest_ = list;
    }
    TrackingUpdateSemaphore().Signal();
    const std::shared_ptr<IGTLSet> scene = NavigationScene();
    if (scene)
        scene->SetTrackingData(list);
    StableSortByTrackingDataLess(list);
    const auto session = FindIGTLInterface();
    if (!session || !scene)
        return;
    const std::map<std::string, bool> flags = session->GetTrackerFlags();
    for (size_t i = 0; i < list.size(); ++i) {
        const NavigationTrackingData& record = list[i];
        const auto found = flags.find(record.Name);
        if (found == flags.end() || !found->second)
            continue;
        // A lone record may move the cursor even at distance 0. In a larger frame only the record
        // sorted first can, and only if it moved: without Trackers, distances 3 and 2 let the
        // cursor follow the 2. If the first is not enabled, no other takes its place.
        if (list.size() != 1 && !(i == 0 && record.Distance > 0))
            continue;
        const std::shared_ptr<AtlasViewLink> link = GetAtlasViewLink();
        if (!link || !link->HasBodyArea())
            continue;
        // Placed as a point: a live tip arrives with w = 0, which would drop the translation.
        const std::array<double, 4> p = TransformPoint(record.Tip[0], record.Tip[1], record.Tip[2], 1.0, *scene);
        PostCursor({p[0], p[1], p[2]});
    }
}

void IGTLTrackingForm::PostCursor(const std::array<double, 3>& point) {
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(cursor_->mutex);
        // Test and store share one lock: if the task emptied the slot between them, the new point
        // would wait with no task to fetch it. When points A, B and C come before the main thread
        // runs, only A posts, and the cursor goes to C.
        post = !cursor_->point.has_value();
        cursor_->point = point;
    }
    if (!post)
        return;
    MainTaskQueue().Post([slot = cursor_] {
        std::optional<std::array<double, 3>> point;
        {
            std::lock_guard<std::mutex> lock(slot->mutex);
            point.swap(slot->point);
        }
        // Asked again here, since the view may have changed between the post and this run.
        const std::shared_ptr<AtlasViewLink> link = GetAtlasViewLink();
        if (point && link && link->HasBodyArea())
            link->SetCurrentPoint((*point)[0], (*point)[1], (*point)[2]);
    });
}

void IGTLTrackingForm::LoadHistoryRows() {
    IGTLTrackingForm* page = TrackingPage.load();
    const auto session = FindIGTLInterface();
    if (!page || !session)
        return;
    // In index order, so each row ends with the tip of its last record and the distance from the
    // one before. The rows write into a copied frame, not into the session's history.
    for (uint32_t i = 0; i < session->GetTrackingFrameCount(); ++i) {
        std::vector<NavigationTrackingData> frame = session->GetTrackingFrame(i);
        for (NavigationTrackingData& record : frame)
            page->UpdateTracker(record);
    }
}

void IGTLTrackingForm::ImportPointerHistory(std::string path) {
    if (path.find(".log") == std::string::npos)
        return;
    std::ifstream file(NativePath(path), std::ios::binary);
    if (!file)
        return;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();
    std::vector<NavigationTrackingData> records;
    for (const std::string& line : DescriptionLines(text)) {
        NavigationTrackingData record;
        if (!record.ParseDescription(line))
            continue;
        // Kept before UpdateTracker changes the record, so the saved list holds what the log gave
        // and not the rows' distances and colours.
        records.push_back(record);
        UpdateTracker(record);
    }
    NavigationRecordList<NavigationTrackingData> list;
    list.Append(records);
    const std::string folder = ProgramFolder() + "/Images";
    // With an error code this call reports failure without a filesystem exception; a folder that
    // could not be made shows up as the failed write below.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string target = folder + "/" + GetFileName(NormalizePath(path)) + ".TrackingData.ihst";
    if (!list.WriteToFile(target))
        LogSessionLine("IGTLTrackingForm::ImportPointerHistory", __LINE__, "Unable To Save Pointer History: " + target);
}

void IGTLTrackingForm::EventOccured(Control* sender) {
    const auto session = FindIGTLInterface();
    if (!session)
        return;
    if (sender == trackToggle_) {
        if (tracking_) {
            session->StartTracking();
            LogSessionLine(*session, "IGTLTrackingForm::EventOccured", 267, "Started Tracking");
        } else {
            session->StopTracking();
            LogSessionLine(*session, "IGTLTrackingForm::EventOccured", 272, "Stopped Tracking");
        }
        return;
    }
    if (sender == loadButton_ && dialog_ && !dialog_->IsBusy()) {
        // The dialog takes no owner window here.
        FileDialog::ShowOpenAsync(dialog_.get());
        // Stays disabled until OnUpdate finds the dialog no longer busy.
        loadButton_->Disable();
    }
}

void IGTLTrackingForm::OnUpdate() {
    if (dialog_) {
        if (dialog_->IsBusy())
            loadButton_->Disable();
        else
            loadButton_->Enable();
    }
    UpdateListEnabled(list_);
}
