// What the navigation pages and their rows share: the scene and its hand-over to the atlas
// view, the loaders' progress form and worker list, the toggles' bound state and the rows' own
// colours; the pages' heading-and-list layout, session callbacks, page pointers and toggle lists.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Locks.h"
#include "foundation/Workers.h"
#include "gui/GuiState.h"
#include "gui/GuiTheme.h"
#include "gui/SubView.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationObjectMeta.h"
#include "navigation/SessionLogLine.h"

class AtlasViewLink;
class AutoLayout;
class Control;
class ColorSelector;
class IGTLSet;
class Label;
class NavigationInterface;
class Panel;
class ProgressBarForm;
class ToggleButton;

// The navigation window's scene; empty without the window or before it made one.
std::shared_ptr<IGTLSet> NavigationScene();
// The atlas view exists, the scene exists and the view shows it.
bool AtlasViewShowsScene(const std::shared_ptr<AtlasViewLink>& link, const std::shared_ptr<IGTLSet>& scene);
// Unless the view shows the scene already: copies the shown set's inverse transform (when there
// is one) into the scene, then hands the scene to the view. Nothing without a view.
void HandSceneToAtlasView(const std::shared_ptr<IGTLSet>& scene);
// When the navigation window and the atlas view exist: the list takes input only while the view
// shows the navigation scene (also when both are empty).
void UpdateListEnabled(Control* list);
// A loader's progress form below the middle of the GUI, open, its bar reading the text.
std::shared_ptr<ProgressBarForm> OpenLoadProgressForm(const std::string& name, const std::string& text);

// Writes the toggle's bound state, honouring its inversion.
void SetToggleChecked(ToggleButton* toggle, bool checked);

// The loaders a page started: joined by the page's destructor (holding no GUI lock).
class PageWorkers {
  public:
    ~PageWorkers() { JoinAll(); }
    void Add(WorkerHandle handle);
    void JoinAll();

  private:
    CriticalSection lock_;
    std::vector<WorkerHandle> handles_;
};

// A row's own colour for its ColorSelector: the shared picker writes only here, and the row
// copies between it and its colour source (a scene object or its record) once a frame, so a
// picked colour never lands in an object a load or a rebuild freed. Main thread.
class RowColor {
  public:
    ~RowColor();
    ColorRGBA* Value() { return &value_; }
    // The first colour, before the row is listed (any thread: the picker is not asked).
    void Set(const RGBAColor& source) { value_ = ColorRGBA{source[0], source[1], source[2], source[3]}; }
    // The picker is shown bound to this colour: the source takes the colour; otherwise the
    // colour takes the source's.
    void Exchange(RGBAColor& source);
    // The picker bound to this colour.
    bool IsPicking() const;

  private:
    ColorRGBA value_{};
};

// --- Pages ---

// The panel takes the layout, attaches its items and is arranged (twice, as every page and row
// of the window is).
void SetArrangedLayout(Panel* panel, AutoLayout* layout);

// A page's heading (right-aligned, 100 wide) and its list (300 x 200 until laid out).
struct PageHeadingList {
    Label* heading = nullptr;
    SubView* list = nullptr;
};
// Makes the page's heading and list and lays them out: the heading row across the top, a gap,
// the list filling the rest.
PageHeadingList AddHeadingAndList(Panel* page, const std::string& headingName, const std::string& headingText,
                                  const std::string& listName);
// The end of a page's destructor: its rows deleted, then its layout's items released.
void ReleasePageList(Panel* page, SubView* list);

// A page's destructor clears its process-wide pointer only while it still names this page.
template <typename Page> void ForgetPage(std::atomic<Page*>& slot, Page* page) {
    slot.compare_exchange_strong(page, nullptr);
}

// A page's session callback, set with one of the session's setters (the client is made when
// missing).
template <typename Callback>
void InstallSessionCallback(void (NavigationInterface::*set)(void*, Callback), void* page, Callback callback) {
    if (const auto session = GetIGTLInterface())
        (session.get()->*set)(page, callback);
}
// Removes it, when the client exists. No callback runs once this returns (the setters take the
// session's callback lock).
template <typename Callback> void ClearSessionCallback(void (NavigationInterface::*set)(void*, Callback)) {
    if (const auto session = FindIGTLInterface())
        (session.get()->*set)(nullptr, Callback{});
}

// --- Toggle lists (points, trajectories) ---

// Under GuiTreeLock: the records of the list's rows (only those named rowName, when given) whose
// toggle is on, in row order.
template <typename Row, typename Record>
std::vector<Record> VisibleRowRecords(SubView* list, const Record& (Row::*record)() const,
                                      const char* rowName = nullptr) {
    std::vector<Record> visible;
    ScopedLock tree(GuiTreeLock);
    for (Control* child : list->GetChildren())
        if (auto* row = dynamic_cast<Row*>(child);
            row && (rowName == nullptr || row->GetName() == rowName) && row->IsVisibleChecked())
            visible.push_back((row->*record)());
    return visible;
}

// Replaces the list's rows by one row per record, logged as added (function, line 281, added +
// key); a row starts checked when a record that was visible (same) stands at its place. The
// caller holds its rows lock, which comes before GuiTreeLock.
template <typename Row, typename Record, typename Same>
void RebuildToggleRows(SubView* list, const char* rowName, const std::vector<Record>& records,
                       const std::vector<Record>& visible, Same same, const char* function, const std::string& added) {
    list->DeleteChildren();
    for (const Record& record : records) {
        LogSessionLine(function, 281, added + record.GetKey());
        auto* row = new Row(list, rowName, record);
        for (const Record& old : visible) {
            if (same(old, record)) {
                // Before the row is listed: no other thread sees it yet.
                row->SetVisibleChecked(true);
                break;
            }
        }
        list->AddControl(row);
    }
}

// --- Rows ---

// The panel's row of controls, a DoubleSpacer between neighbours, set as its arranged layout.
void SetSpacedRow(Panel* panel, const std::vector<Control*>& controls);

// Once a frame while the atlas view shows the scene: the row's colour and toggle follow the
// scene object named key (colours exchanged, toggle on while shown), or without one the
// record's colour and an unchecked toggle.
void FollowSceneObject(const std::string& key, RowColor& color, RGBAColor& recordColor, ToggleButton* toggle);
// The picked colour reaches the scene object named key now, and the record's colour follows it;
// nothing without the object.
void TakePickedColor(const std::string& key, RowColor& color, RGBAColor& recordColor);

// Starts a row's loader on a GL worker (named name), the toggle disabled and checked meanwhile.
// The load's end, posted to the main thread, clears loading and enables the toggle while alive
// (the row's token) lives. The load must not touch the row: it gets copies.
WorkerHandle StartRowLoad(const std::string& name, ToggleButton* toggle, bool& loading,
                          const std::shared_ptr<int>& alive, std::function<void()> load);
