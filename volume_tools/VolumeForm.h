// The "Image Sets" window: the list of what the atlas view's current set holds, a slice view
// of the current volume with the "All" switch (down: every shown volume of the set), and the
// window histogram of the current volume. Created once at start-up, hidden;
// the tool bar's "Volumes" toggle shows and hides it. Its list rebuilds on its own worker,
// which goes on while the form is hidden. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Form.h"

class MultiVolumeView;
class ToggleButton;
class VolumeList;
class WindowHistogram;

class VolumeForm : public Form {
  public:
    VolumeForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    // Clears the view's volume before the view goes.
    ~VolumeForm() override;

    // The current volume to the view; the histogram only for a current scan or diffusion
    // volume; the object colour picker's record into its object.
    void OnUpdate() override;
    // The histogram applies its table; the close box hides the form.
    void EventOccured(Control* sender) override;

    VolumeList* GetList() const { return list_; }
    ToggleButton* GetAllToggle() const { return all_; }
    MultiVolumeView* GetView() const { return view_; }
    WindowHistogram* GetHistogram() const { return histogram_; }

  private:
    // Owned through the content layout.
    VolumeList* list_ = nullptr;
    ToggleButton* all_ = nullptr;
    MultiVolumeView* view_ = nullptr;
    WindowHistogram* histogram_ = nullptr;
};
