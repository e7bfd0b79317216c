// MinimalForm: docking, auto-hide sliding, floating and the docked mouse handling.
#include "gui/MinimalForm.h"

#include <algorithm>
#include <cstdlib>

#include "gui/CheckBox.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GuiClock.h"
#include "gui/Layouts.h"
#include "gui/Menu.h"
#include "gui/PictureButton.h"
#include "gui/Redraw.h"
#include "platform/Cursors.h"

MinimalForm::MinimalForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                         int32_t height)
    : Form(parent, name, top, left, width, height, false) {
    SetResizable(false, false, false, false);
    SetMovable(false, false);
    lastActiveTime_ = GuiClockMilliseconds();
    slideStartTime_ = lastActiveTime_;
    // The box receives the address of autoHide_, so it must not outlive the form; the destructor
    // deletes it while the members still exist. It becomes a child only when SetAutoHide docks the
    // form to an edge.
    autoHideBox_ = new CheckBox(this, "ToggleAutoHideBox", 10, 10, &autoHide_, false, false);
    autoHideBox_->SetWidth(12);
    autoHideBox_->SetHeight(12);
    contextMenu_ = new Menu(this, "MinimalFormContextMenu");
    contextMenu_->AddItem("Movable", this, &MinimalForm::MakeFloating);
    restoreBox_ = new PictureButton(this, "MinimizeBox", 0, 10, 0, 0, 114, 115, "");
    // Shown only while floating.
    restoreBox_->Hide();
    AddChild(restoreBox_);
}

MinimalForm::~MinimalForm() {
    delete autoHideBox_;
    autoHideBox_ = nullptr;
    delete restoreBox_;
    restoreBox_ = nullptr;
    delete contextMenu_;
    contextMenu_ = nullptr;
}

int32_t MinimalForm::BoxWidth() const {
    return autoHideBox_->GetWidth();
}

int32_t MinimalForm::BoxHeight() const {
    return autoHideBox_->GetHeight();
}

// Docks the form and turns auto-hide on for any edge. EdgeNone turns it off and takes the box out
// of the children, leaving the movement flags as they were.
void MinimalForm::SetAutoHide(int32_t edge, bool slidable) {
    dockingEdge_ = edge;
    autoHide_ = edge != EdgeNone;
    if (edge == EdgeNone) {
        RemoveChild(autoHideBox_);
        return;
    }
    PlaceAutoHideBox();
    if (edge == EdgeTop || edge == EdgeBottom) {
        // Sliding is allowed only along the edge: a form docked at the top or bottom may move
        // sideways but not away from its edge.
        movableHorizontally_ = slidable;
        movableVertically_ = false;
    } else if (edge == EdgeLeft || edge == EdgeRight) {
        movableVertically_ = slidable;
        movableHorizontally_ = false;
    }
    AddChild(autoHideBox_);
}

// Puts the box 2 units outside the form, on the side facing away from the edge, so it stays in
// view after retracting. A top form 200 high has its box at 202; retracted to top -197, the box
// still lies at 5 on the screen.
void MinimalForm::PlaceAutoHideBox() {
    switch (dockingEdge_) {
    case EdgeTop:
        autoHideBox_->SetTop(GetHeight() + 2);
        autoHideBox_->SetLeft(4);
        break;
    case EdgeLeft:
        autoHideBox_->SetTop(4);
        autoHideBox_->SetLeft(GetWidth() + 2);
        break;
    case EdgeBottom:
        autoHideBox_->SetTop(-BoxHeight() - 2);
        autoHideBox_->SetLeft(4);
        break;
    case EdgeRight:
        autoHideBox_->SetTop(4);
        autoHideBox_->SetLeft(-BoxWidth() - 2);
        break;
    default:
        break;
    }
}

// Changes only the coordinate across the edge, so a position chosen by sliding along it is kept.
// The bottom and right cases follow GuiSize: in a GUI 900 high, a form of height 200 goes to top
// 700.
void MinimalForm::MoveToSnappedPosition() {
    switch (dockingEdge_) {
    case EdgeTop:
        SetTop(0);
        break;
    case EdgeLeft:
        SetLeft(0);
        break;
    case EdgeBottom:
        SetTop(GuiSize.height - GetHeight());
        break;
    case EdgeRight:
        SetLeft(GuiSize.width - GetWidth());
        break;
    default:
        break;
    }
}

// Leaves a strip of 3 units in view. With a height of 200, a top form goes to -197; a bottom form
// in a GUI 900 high goes to 897.
void MinimalForm::MoveToRetractedPosition() {
    switch (dockingEdge_) {
    case EdgeTop:
        SetTop(3 - GetHeight());
        break;
    case EdgeLeft:
        SetLeft(3 - GetWidth());
        break;
    case EdgeBottom:
        SetTop(GuiSize.height - 3);
        break;
    case EdgeRight:
        SetLeft(GuiSize.width - 3);
        break;
    default:
        break;
    }
}

// Starts the slide out and sets its signed distance: a top form 200 high has +197 to go, a bottom
// form -197. Calls in any state but Retracted are ignored, so a running slide is not restarted.
void MinimalForm::Extend() {
    if (slideState_ != Retracted)
        return;
    slideStartTime_ = GuiClockMilliseconds();
    slideState_ = Extending;
    switch (dockingEdge_) {
    case EdgeTop:
        slideRemaining_ = GetHeight() - 3;
        break;
    case EdgeLeft:
        slideRemaining_ = GetWidth() - 3;
        break;
    case EdgeBottom:
        slideRemaining_ = 3 - GetHeight();
        break;
    case EdgeRight:
        slideRemaining_ = 3 - GetWidth();
        break;
    default:
        slideRemaining_ = 0;
        break;
    }
    // The state is already Extending, so Arrange lays out the content without snapping the form to
    // either end.
    Arrange(10, 10);
    BringToFront();
}

// The mirror of Extend, with opposite signs. It checks autoHide_ itself, so OnUpdate may call it
// for a form that is not meant to hide.
void MinimalForm::Retract() {
    if (slideState_ != Extended || !autoHide_)
        return;
    slideStartTime_ = GuiClockMilliseconds();
    slideState_ = Retracting;
    switch (dockingEdge_) {
    case EdgeTop:
        slideRemaining_ = 3 - GetHeight();
        break;
    case EdgeLeft:
        slideRemaining_ = 3 - GetWidth();
        break;
    case EdgeBottom:
        slideRemaining_ = GetHeight() - 3;
        break;
    case EdgeRight:
        slideRemaining_ = GetWidth() - 3;
        break;
    default:
        slideRemaining_ = 0;
        break;
    }
}

// Remembers the docked geometry before changing it, so that the restore button can bring it back.
// A height of 200 is saved as 200, although the form floats at 220.
void MinimalForm::MakeFloating(std::string, void*) {
    savedLeft_ = GetLeft();
    savedTop_ = GetTop();
    savedWidth_ = GetWidth();
    savedHeight_ = GetHeight();
    savedMovableVertically_ = movableVertically_;
    savedMovableHorizontally_ = movableHorizontally_;
    // Room for the title band.
    SetHeight(GetHeight() + 20);
    floating_ = true;
    movableVertically_ = true;
    movableHorizontally_ = true;
    Arrange(10, 10);
}

void MinimalForm::EventOccured(Control* sender) {
    if (sender && sender == restoreBox_) {
        SetLeft(savedLeft_);
        SetTop(savedTop_);
        SetWidth(savedWidth_);
        SetHeight(savedHeight_);
        movableVertically_ = savedMovableVertically_;
        movableHorizontally_ = savedMovableHorizontally_;
        // The form returns with auto-hide off, so it stays out until that is switched on again.
        // Setting the state to Extended also drops a slide that was under way when floating began.
        autoHide_ = false;
        floating_ = false;
        slideState_ = Extended;
        Arrange(10, 10);
        return;
    }
    Form::EventOccured(sender);
}

void MinimalForm::Arrange(int32_t horizontalMargin, int32_t verticalMargin) {
    if (floating_) {
        Form::Arrange(10, 10);
        return;
    }
    // Only the two resting states snap. During a slide the position belongs to SlideStep, and
    // snapping here would make the form jump.
    if (autoHide_) {
        if (slideState_ == Retracted)
            MoveToRetractedPosition();
        else if (slideState_ == Extended)
            MoveToSnappedPosition();
        PlaceAutoHideBox();
    }
    horizontalMargin_ = horizontalMargin;
    verticalMargin_ = verticalMargin;
    if (!contentLayout_)
        return;
    const int32_t mx = horizontalMargin;
    const int32_t my = verticalMargin;
    // Runs twice: the first pass comes before the fixed size is read, the second hands out the
    // grown size. With width 100, margin 10 and content fixed at 150, the layout first gets 80,
    // the form grows to 170, and the second pass gives 150. The form never shrinks here.
    auto placeLayout = [&] {
        contentLayout_->SetBounds(my, mx, std::max(GetWidth() - 2 * mx, 0), std::max(GetHeight() - 2 * my, 0));
    };
    placeLayout();
    SetWidth(std::max(GetWidth(), contentLayout_->GetFixedWidth() + 2 * mx));
    SetHeight(std::max(GetHeight(), contentLayout_->GetFixedHeight() + 2 * my));
    placeLayout();
}

void MinimalForm::OnUpdate() {
    if (floating_) {
        restoreBox_->Show();
        autoHideBox_->Hide();
    } else {
        restoreBox_->Hide();
        autoHideBox_->Show();
    }
    if (floating_) {
        // Keeps at least 50 units within reach. In a GUI 900 high the top stays within 0 to 850,
        // and a form 300 wide may go left to -250.
        SetTop(std::max(std::min(GetTop(), GuiSize.height - 50), 0));
        SetLeft(std::min(std::max(GetLeft(), 50 - GetWidth()), GuiSize.width - 50));
        return;
    }
    if (autoHide_)
        PlaceAutoHideBox();
    const int64_t now = GuiClockMilliseconds();
    // Read once, so the null test and the ancestry test below see the same control.
    Control* const hover = HoverControl.load();
    bool renewed = false;
    // The auto-hide delay runs only while the form is fully out and the pointer rests on a control
    // outside it. Anything else, including no hover control, starts the delay afresh.
    if (slideState_ != Extended || !hover || hover->IsDescendantOf(this)) {
        lastActiveTime_ = now;
        renewed = true;
    }
    // Switching auto-hide off while the form is retracted brings it out again.
    if (slideState_ == Retracted && !autoHide_)
        Extend();
    else if (!renewed && now - lastActiveTime_ > AutoHideDelayMs)
        Retract();

    // The state is read after Extend or Retract may have changed it. A resting form is snapped on
    // every update, so it follows a change of the GUI size.
    switch (slideState_.load()) {
    case Extended:
        MoveToSnappedPosition();
        break;
    case Retracted:
        MoveToRetractedPosition();
        break;
    default:
        SlideStep(now);
        break;
    }
    AskForNextStep(renewed);
    const std::shared_ptr<Font> font = TextFont;
    textWidth_ = font ? font->GetTextWidth(GetText()) : 0;
    // The length of the tab beside the form, which IsInEdgeZone tests: a text 80 wide and a box of
    // 12 give 121.
    tabLength_ = textWidth_ + BoxWidth() + 29;
}

void MinimalForm::AskForNextStep(bool renewed) {
    // Frames come for input only a short while; a slide or an auto-hide delay begun without
    // input (a form shown by a task) or outlasting that while would stop until the next input.
    const int32_t state = slideState_.load();
    // The timed redraw below lies one millisecond past the delay, because OnUpdate retracts only
    // when more than AutoHideDelayMs has passed.
    if (state == Retracting || state == Extending)
        RequestRedraw();
    else if (state == Extended && autoHide_ && !renewed)
        RequestRedrawAt(lastActiveTime_ + AutoHideDelayMs + 1);
}

void MinimalForm::SlideStep(int64_t now) {
    // The caller reads now before Extend or Retract stamps the start time, so the difference can
    // be slightly negative in the frame that begins a slide.
    const int64_t elapsed = std::max<int64_t>(now - slideStartTime_, 0);
    // With 197 left and 16 ms elapsed the step is 16, halved to 9, leaving 188. With 100 left
    // after 300 ms it is 51, leaving 49. Steps of 1 or 2 are taken whole, so the remainder reaches
    // exactly 0.
    int32_t step = static_cast<int32_t>(std::min<int64_t>(std::abs(slideRemaining_), elapsed));
    if (step > 0) {
        // Slow at first (limited by the time elapsed), then about half the rest per frame.
        if (step > 2)
            step = step / 2 + 1;
        if (slideRemaining_ < 0)
            step = -step;
        if (dockingEdge_ == EdgeTop || dockingEdge_ == EdgeBottom)
            SetTop(GetTop() + step);
        else if (dockingEdge_ == EdgeLeft || dockingEdge_ == EdgeRight)
            SetLeft(GetLeft() + step);
        slideRemaining_ -= step;
    }
    // A slide with nothing left to cover (also one of an undocked form) ends here rather
    // than waiting for a step that never comes.
    if (slideRemaining_ == 0)
        slideState_ = slideState_ == Retracting ? Retracted : Extended;
}

bool MinimalForm::Contains(const MouseEventArgs& event) {
    if (floating_)
        return Form::Contains(event);
    // The box and the tab lie outside the form's own rectangle, so they are tested separately;
    // otherwise a retracted form could be reached only through its 3-unit strip.
    return Control::Contains(event) || ChildContains(event) || IsInEdgeZone(event);
}

// Tests the tab strip along the side facing away from the edge: tabLength_ long and 4 units deeper
// than the box, limits included. For a top form at 0, 200 high with a box of 12, that is y from
// 200 to 216.
bool MinimalForm::IsInEdgeZone(const MouseEventArgs& event) {
    const double x = event.x;
    const double y = event.y;
    const double top = GetTop();
    const double left = GetLeft();
    const double width = GetWidth();
    const double height = GetHeight();
    const double tab = tabLength_;
    const double boxWidth = BoxWidth() + 4;
    const double boxHeight = BoxHeight() + 4;
    auto within = [](double value, double low, double high) { return value >= low && value <= high; };
    switch (dockingEdge_) {
    case EdgeTop:
        return within(y, top + height, top + height + boxHeight) && within(x, left, left + tab);
    case EdgeLeft:
        return within(y, top, top + tab) && within(x, left + width, left + width + boxWidth);
    case EdgeBottom:
        return within(y, top - boxHeight, top) && within(x, left, left + tab);
    case EdgeRight:
        return within(y, top, top + tab) && within(x, left - boxWidth, left);
    default:
        return false;
    }
}

void MinimalForm::OnMouseMove(MouseEventArgs& event) {
    if (floating_) {
        Form::OnMouseMove(event);
        return;
    }
    // A retracting form finishes retracting before it can come back.
    if (!event.handled && Contains(event) && slideState_ == Retracting) {
        dragMode_ = 0;
        event.handled = true;
        return;
    }
    SetMouseCursor(0);
    // The root also hands the hover control it leaves the move: only a move over the form or its
    // tab brings a retracted form back, not the pointer leaving one it rested on.
    if (Contains(event))
        Extend();
}

void MinimalForm::OnLeftClick(MouseEventArgs& event) {
    if (floating_) {
        Form::OnLeftClick(event);
        return;
    }
    // The whole tab acts as the switch, not just the box. The form does not move here: OnUpdate
    // sees the new value and extends it at once or retracts it after the delay.
    if (!event.handled && IsInEdgeZone(event))
        autoHide_ = !autoHide_;
    if (!event.handled) {
        SetFocus(nullptr);
        BringToFront();
        event.handled = true;
    }
}

void MinimalForm::OnRightClick(MouseEventArgs& event) {
    if (floating_) {
        // The menu is withheld while floating: choosing "Movable" again would overwrite the saved
        // docked geometry and add another 20 to the height.
        event.handled = true;
        return;
    }
    if (contextMenuEnabled_ && contextMenu_ && !event.handled && Contains(event)) {
        // The menu opens in window GUI coordinates, so it is given CurrentMouseEvent instead of
        // the event handed to this form.
        contextMenu_->OpenAtPointer(this, CurrentMouseEvent, nullptr);
        event.handled = true;
    }
}

void MinimalForm::OnLeftDrag(MouseEventArgs& event) {
    if (floating_) {
        Form::OnLeftDrag(event);
        return;
    }
    if (event.handled)
        return;
    BringToFront();
    // A drag that began on the tab stays a slide through DragSlide, even when the pointer leaves
    // the tab. One that began elsewhere goes to the Form part.
    if ((dragMode_ & DragSlide) || (dragMode_ == 0 && IsInEdgeZone(event))) {
        const auto dx = static_cast<int32_t>(event.dx);
        const auto dy = static_cast<int32_t>(event.dy);
        // Only movement along the docked edge is applied. The casts above cut fractions towards
        // zero, so a dx of 1.9 moves the form by 1.
        if (movableHorizontally_ && (dockingEdge_ == EdgeTop || dockingEdge_ == EdgeBottom))
            SetLeft(GetLeft() + dx);
        if (movableVertically_ && (dockingEdge_ == EdgeLeft || dockingEdge_ == EdgeRight))
            SetTop(GetTop() + dy);
        dragMode_ = DragSlide;
    } else {
        Form::OnLeftDrag(event);
    }
    if (IsMovable())
        KeepOnScreen();
    event.handled = true;
}
