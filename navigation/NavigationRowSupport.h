// What the navigation pages' rows share: the scene and its hand-over to the atlas view, the
// loaders' progress form and worker list, the toggles' bound state and the rows' own colours.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/Locks.h"
#include "foundation/Workers.h"
#include "gui/GuiTheme.h"
#include "navigation/NavigationObjectMeta.h"

class AtlasViewLink;
class Control;
class ColorSelector;
class IGTLSet;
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
