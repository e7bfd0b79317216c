// SegmentForm ("Contouring"): the atlas view's segment list as a form docked at the left edge
// with auto-hide: the contouring switch, "Create", "Delete" and one SegmentInfo row per segment.
//
// The rows are rebuilt from the list after every addition, move and removal. The manager's
// signals only post the rebuild to MainTaskQueue, holding a liveness token of the form: a
// move's handler runs inside the reporting row's button, and rebuilding there would delete
// that row and button under it. The colour picker is bound to a record of the form, never into
// a segment, which a refill or "Delete" may free while the picker is open.
//
// Main thread. Locks: the form's row lock, then GuiTreeLock.
#pragma once

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Locks.h"
#include "gui/MinimalForm.h"

class PictureButton;
class PictureToggleButton;
class Segment;
class SegmentInfo;
class SegmentManager;
class SubView;

class SegmentForm : public MinimalForm {
  public:
    SegmentForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    // Releases the picker when it is bound to the form's record; later posted rebuilds do nothing.
    ~SegmentForm() override;

    // Finds the manager once the atlas view exists and connects to its signals; binds the
    // contouring switch; follows the open picker into its segment.
    void OnUpdate() override;
    void EventOccured(Control* sender) override;

    // Deletes the rows, adds one per segment in list order, then selects the segment (none
    // after a removal, as it has left the list).
    void RefillList(const std::shared_ptr<Segment>& segment);
    // Opens the shared picker on a copy of the segment's colour; the form's update and the
    // picker's callback copy it back while the segment lives.
    void OpenColorPicker(const std::shared_ptr<Segment>& segment);

    std::shared_ptr<SegmentManager> GetManager() const { return manager_; }
    // The rows in list order.
    std::vector<SegmentInfo*> GetRows();
    PictureToggleButton* GetActiveButton() const { return active_; }
    PictureButton* GetCreateButton() const { return create_; }
    PictureButton* GetDeleteButton() const { return delete_; }
    SubView* GetSegmentList() const { return list_; }

  private:
    void PostRefill(const std::shared_ptr<Segment>& segment);
    void CopyPickedColor();

    PictureToggleButton* active_ = nullptr;
    PictureButton* create_ = nullptr;
    PictureButton* delete_ = nullptr;
    SubView* list_ = nullptr;
    std::shared_ptr<SegmentManager> manager_;
    CriticalSection rowLock_;
    // What the picker edits, and the segment it was opened for.
    ColorRGBA pickerColor_;
    std::weak_ptr<Segment> pickerSegment_;
    // Expired by the destructor: posted rebuilds and picker callbacks of a gone form do nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    boost::signals2::scoped_connection added_;
    boost::signals2::scoped_connection moved_;
    boost::signals2::scoped_connection removed_;
};
