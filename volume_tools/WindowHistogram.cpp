/*
 * Draws the histogram of the atlas view's current frame and turns pointer input over it into edits
 * of that frame's window limits, threshold and transfer-function points. A mouse move picks the
 * target, storing either a limit handle in grabbed_ or a point in hovered_, and later drags,
 * clicks and menus act on that pick. Edits go straight into the frame and, apart from clearing,
 * end in ApplyTransferFunction, which rebuilds the table and saves. Picking and drawing share one
 * unit square with y upwards, so pointer positions serve directly as frame values.
 */
#include "volume_tools/WindowHistogram.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "atlas/DataSynk.h"
#include "gui/AttribStack.h"
#include "gui/ColorForm.h"
#include "gui/ControlClips.h"
#include "gui/ControlLook.h"
#include "gui/GuiState.h"
#include "gui/Menu.h"
#include "platform/Cursors.h"
#include "render/BasicVolumeTexture.h"
#include "render/ObjectColor.h"
#include "render/VolumeTexture.h"

namespace {

constexpr int32_t CursorSizeWestEast = 7;
constexpr int32_t CursorMove = 9;
constexpr int32_t CursorCross = 3;
// Pixels of the grab tolerance and half the side of a point's square.
constexpr double GrabPixels = 6.0;
constexpr double SquareHalfPixels = 3.0;

// Returns an owning reference, so the set stays alive for the rest of a caller's handler even if
// the view changes to another one meanwhile.
std::shared_ptr<VolumeTexture> CurrentSet() {
    return AtlasView != nullptr ? AtlasView->GetVolume() : nullptr;
}

std::shared_ptr<BasicVolumeTexture> CurrentFrame() {
    const auto set = CurrentSet();
    return set ? set->GetCurrentVolume() : nullptr;
}

void SetColor(uint8_t red, uint8_t green, uint8_t blue) {
    glColor4ub(red, green, blue, GuiTheme.guiAlpha);
}

// Spans the full height of the unit square, so DrawContent's translation and scaling must be
// active when it is called.
void VerticalMarker(double x) {
    glBegin(GL_LINES);
    glVertex2d(x, 0.0);
    glVertex2d(x, 1.0);
    glEnd();
}

} // namespace

// Screen y grows downwards, hence the subtraction from 1. With left 100, top 50, width 200 and
// height 100, an event at (150, 75) gives x = 50 / 200 = 0.25 and y = 1 - 25 / 100 = 0.75. Width
// and height must not be zero; PointAt checks that first.
HistogramPoint HistogramPointAt(double eventX, double eventY, int32_t left, int32_t top, int32_t width,
                                int32_t height) {
    return HistogramPoint{(eventX - left) / width, 1.0 - (eventY - top) / height};
}

int32_t FindWindowLimitAt(double x, double tolerance, BasicVolumeTexture* frame, bool editing) {
    if (frame == nullptr)
        return 0;
    int32_t result = 0;
    // Holds the value of the best handle, not its distance, and means something only once result
    // is not 0. For x 0.50 and tolerance 0.03, a threshold at 0.48 is taken first, then a minimum
    // at 0.51 replaces it, being 0.01 away instead of 0.02.
    double best = 0.0;
    const auto within = [&](double value) { return x - tolerance <= value && value <= x + tolerance; };
    const double threshold = frame->threshold;
    if (within(threshold)) {
        result = 3;
        best = threshold;
    }
    // OnMouseMove looks for a point only when this returns 0, so leaving out the window limits
    // keeps points close to them reachable while editing.
    if (editing)
        return result;
    const struct {
        double value;
        int32_t handle;
    } limits[] = {{frame->GetWindowMinimum(), 1}, {frame->GetWindowMaximum(), 2}};
    for (const auto& limit : limits) {
        if (!within(limit.value))
            continue;
        // Strictly nearer only: a tie keeps the handle found first.
        if (result == 0 || std::abs(best - x) > std::abs(limit.value - x)) {
            result = limit.handle;
            best = limit.value;
        }
    }
    return result;
}

TransferFunctionPresetPtr FindPresetAt(double x, double y, double toleranceX, double toleranceY,
                                       BasicVolumeTexture* frame) {
    if (frame == nullptr)
        return nullptr;
    TransferFunctionPresetPtr found;
    double bestDistance = 0.0;
    for (const TransferFunctionPresetPtr& preset : frame->GetPresets()) {
        if (!preset)
            continue;
        const double position = preset->position;
        const double value = preset->opacity;
        if (position < x - toleranceX || position > x + toleranceX || value < y - toleranceY || value > y + toleranceY)
            continue;
        // Only x ranks the candidates that passed the box test. At (0.50, 0.50) with tolerances
        // 0.02 and 0.06, a point at (0.49, 0.55) beats one at (0.515, 0.50), because 0.01 is less
        // than 0.015.
        const double distance = std::abs(position - x);
        if (!found || distance < bestDistance) {
            found = preset;
            bestDistance = distance;
        }
    }
    return found;
}

WindowHistogram::WindowHistogram(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                                 int32_t height)
    : Control(parent, name, top, left, width, height) {
    idleMenu_ = new Menu(this, "DisabledContextMenu");
    // This item and "Save Transfer Function" both take the address of editing_, the flag by which
    // OnRightClick chooses between the two menus.
    idleMenu_->AddItem("Edit Transfer Function", &editing_);
    idleMenu_->AddItem("Clear Transfer Function", this, &WindowHistogram::ClearTransferFunction);
    editingMenu_ = new Menu(this, "EnabledContextMenu");
    editingMenu_->AddItem("Save Transfer Function", &editing_);
    editingMenu_->AddItem("Reset Transfer Function", this, &WindowHistogram::ClearTransferFunction);
    presetMenu_ = new Menu(this, "PresetContextMenu");
    presetMenu_->AddItem("Change Color", this, &WindowHistogram::OnChangeColor);
    presetMenu_->AddItem("Remove Preset", this, &WindowHistogram::OnRemovePreset);
}

WindowHistogram::~WindowHistogram() {
    // The picker must not keep writing into this control's colour record.
    if (ColorForm* picker = SharedColorForm())
        picker->Release(&pickedColor_);
    hovered_.reset();
    menuPreset_.reset();
    colorPreset_.reset();
    // The menu items refer to this control and to editing_, so the menus are deleted while both
    // still exist.
    delete idleMenu_;
    delete editingMenu_;
    delete presetMenu_;
}

// The point is not clamped: a pointer outside the control gives values below 0 or above 1, and
// callers that store them must limit them or test for a hit.
bool WindowHistogram::PointAt(const MouseEventArgs& event, HistogramPoint& point) {
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    // Before the first layout the control has no size to normalise by.
    if (width <= 0 || height <= 0)
        return false;
    point = HistogramPointAt(event.x, event.y, GetLeft(), GetTop(), width, height);
    return std::isfinite(point.x) && std::isfinite(point.y);
}

// Takes the frame from the same set that it saves, so both steps concern one set even if the view
// switches. The table is rebuilt before the alignment is written.
void WindowHistogram::ApplyTransferFunction() {
    const auto set = CurrentSet();
    const auto frame = set ? set->GetCurrentVolume() : nullptr;
    if (!frame)
        return;
    frame->UpdateTransferFunction();
    set->SaveAlignment();
}

// With no points left, DrawContent goes back to showing the ramp between the window limits.
void WindowHistogram::ClearTransferFunction(std::string, void*) {
    if (const auto frame = CurrentFrame()) {
        frame->SetPresets({});
        frame->UpdateTransferFunction();
    }
}

void WindowHistogram::EventOccured(Control*) {
    if (const auto set = CurrentSet())
        set->SaveAlignment();
}

void WindowHistogram::AddRandomColorPreset(double x, double y) {
    AddPresetAt(RandomOpaqueColor(), x, y);
}

// x and y are unit-square values: (0.25, 0.75) places the point a quarter of the way across the
// histogram with opacity 0.75.
void WindowHistogram::AddPresetAt(const std::array<uint8_t, 4>& color, double x, double y) {
    const auto frame = CurrentFrame();
    if (!frame)
        return;
    frame->AddPreset(MakeTransferFunctionPreset(static_cast<float>(x), static_cast<float>(y), color));
    ApplyTransferFunction();
}

void WindowHistogram::OnMouseMove(MouseEventArgs& event) {
    // The parent's text (the form's title) is left alone: nothing would set it again.
    if (event.handled || !IsHit(*this, event) || AtlasView == nullptr)
        return;
    HistogramPoint point;
    if (!PointAt(event, point))
        return;
    // Both picks are dropped first, so that after a move onto empty space a drag no longer acts on
    // the previous target.
    grabbed_ = 0;
    hovered_.reset();
    if (const auto frame = CurrentFrame()) {
        // The pixel tolerance is turned into unit-square terms: 6 pixels on a control 300 wide are
        // 0.02. A limit handle takes precedence, and a point is searched for only without one.
        grabbed_ = FindWindowLimitAt(point.x, GrabPixels / GetWidth(), frame.get(), editing_);
        if (grabbed_ == 0)
            hovered_ = FindPresetAt(point.x, point.y, GrabPixels / GetWidth(), GrabPixels / GetHeight(), frame.get());
    }
    SetMouseCursor(grabbed_ != 0 ? CursorSizeWestEast : hovered_ ? CursorMove : CursorCross);
    event.handled = true;
}

// There is no hit test and no new pick here, so a drag that leaves the control keeps moving the
// same target, held at the edge. A pointer 30 pixels left of a control 300 wide gives -0.1, which
// is stored as 0.
void WindowHistogram::OnLeftDrag(MouseEventArgs& event) {
    HistogramPoint point;
    if (!PointAt(event, point))
        return;
    const float x = static_cast<float>(std::clamp(point.x, 0.0, 1.0));
    const float y = static_cast<float>(std::clamp(point.y, 0.0, 1.0));
    if (grabbed_ != 0 && AtlasView != nullptr) {
        const auto frame = CurrentFrame();
        if (!frame)
            return;
        if (grabbed_ == 1) {
            frame->SetWindowMinimum(x);
        } else if (grabbed_ == 2) {
            frame->SetWindowMaximum(x);
        } else if (grabbed_ == 3) {
            // The set's playback copies the threshold under this lock.
            ScopedLock lock(frame->volumeLock);
            frame->threshold = x;
        }
        ApplyTransferFunction();
        event.handled = true;
    } else if (hovered_) {
        if (!CurrentFrame())
            return;
        // hovered_ is the frame's own point, shared by pointer, so these writes move it in place
        // and the table only has to be rebuilt.
        hovered_->position = x;
        hovered_->opacity = y;
        ApplyTransferFunction();
        event.handled = true;
    } else if (!event.left) {
        // With nothing picked, a drag event whose left flag is clear counts as a click.
        // OnLeftClick repeats the hit test, so ending outside the control adds no point.
        OnLeftClick(event);
    }
}

void WindowHistogram::OnLeftClick(MouseEventArgs& event) {
    if (!editing_ || event.handled || !IsHit(*this, event))
        return;
    HistogramPoint point;
    if (!PointAt(event, point))
        return;
    // A click on an existing point adds no second one on top of it, but the event is still
    // consumed.
    if (!hovered_)
        AddRandomColorPreset(point.x, point.y);
    event.handled = true;
}

void WindowHistogram::OnRightClick(MouseEventArgs& event) {
    if (event.handled || !IsHit(*this, event))
        return;
    // Menus are placed in the window: the root's pointer, not the event in the parent's units.
    if (hovered_) {
        // The menu needs its own reference, because the next mouse move over the control replaces
        // or clears hovered_ while the menu's commands are still to come.
        menuPreset_ = hovered_;
        presetMenu_->OpenAtMouse(CurrentMouseEvent, nullptr);
    } else {
        (editing_ ? editingMenu_ : idleMenu_)->OpenAtMouse(CurrentMouseEvent, nullptr);
    }
    event.handled = true;
}

// The menu opens only on an event whose right flag is clear, the same rule that OnLeftDrag uses
// for clicks.
void WindowHistogram::OnRightDrag(MouseEventArgs& event) {
    if (!event.right)
        OnRightClick(event);
}

void WindowHistogram::OnChangeColor(std::string, void*) {
    ColorForm* picker = SharedColorForm();
    if (picker == nullptr || !menuPreset_)
        return;
    colorPreset_ = menuPreset_;
    const auto& bytes = colorPreset_->color;
    // Filled before Open, since the picker works on this record and should start from the point's
    // present colour. The point itself stays unchanged until OnColorPicked copies the result back.
    pickedColor_ = ColorRGBA{bytes[0], bytes[1], bytes[2], bytes[3]};
    picker->Open(&pickedColor_, this,
                 [this](Control* requester, ColorRGBA* color) { OnColorPicked(requester, color); });
}

// Both arguments are ignored: the result is read from pickedColor_, the record handed to the
// picker. Dropping colorPreset_ afterwards marks the colour edit as finished.
void WindowHistogram::OnColorPicked(Control*, ColorRGBA*) {
    if (colorPreset_ && menuPreset_) {
        colorPreset_->color = {pickedColor_.red, pickedColor_.green, pickedColor_.blue, pickedColor_.alpha};
        menuPreset_->color = colorPreset_->color;
    }
    colorPreset_.reset();
    ApplyTransferFunction();
}

void WindowHistogram::OnRemovePreset(std::string, void*) {
    if (!menuPreset_)
        return;
    const auto frame = CurrentFrame();
    if (!frame)
        return;
    // If the picker is open for the point being removed, its binding is released first, so that a
    // later choice does not reach a point the frame no longer has.
    if (colorPreset_ == menuPreset_) {
        if (ColorForm* picker = SharedColorForm())
            picker->Release(&pickedColor_);
        colorPreset_.reset();
    }
    frame->RemovePreset(menuPreset_);
    // Otherwise the next drag would still move the removed point. menuPreset_ is cleared last
    // because the steps above compare with it.
    if (hovered_ == menuPreset_)
        hovered_.reset();
    menuPreset_.reset();
    ApplyTransferFunction();
}

void WindowHistogram::DrawContent() {
    DrawBackground(ThemeColor{204, 204, 255});
    const auto frame = CurrentFrame();
    const double width = GetWidth();
    const double height = GetHeight();
    if (frame && width > 0 && height > 0) {
        GL::PushAttrib(GL_ALL_ATTRIB_BITS);
        glPushMatrix();
        uint8_t scissor = 0;
        PushScissor(*this, scissor);
        // Maps the unit square to pixels with y upwards: on a control of 300 by 100, (0.25, 0.75)
        // lands at x 75 and y 100 - 75 = 25.
        glTranslated(0.0, height, 0.0);
        glScaled(width, -height, 1.0);
        const int32_t bins = frame->histogram.GetBinCount();
        // One bin's width in pixels, but at least 1: 512 pixels for 256 bins give 2, while 100
        // pixels stay at 1. The test on bins avoids dividing by zero for an empty histogram.
        glLineWidth(static_cast<float>(bins > 0 ? std::max(width / bins, 1.0) : 1.0));
        SetColor(0, 0, 0);
        frame->histogram.DrawCurve();
        SetColor(255, 255, 255);
        frame->histogram.Draw(frame->GetLookupTexture());
        PopScissor(scissor);
        glPopMatrix();

        // The markers follow after PopScissor, so this control's scissor does not cut the square
        // of a point at position 0, which reaches 3 pixels past the left edge.
        const TransferFunctionPresetList presets = frame->GetPresets();
        glPushMatrix();
        glTranslated(0.0, height, 0.0);
        glScaled(width, -height, 1.0);
        glLineWidth(2.0f);
        // Fewer than two points make no curve, so the window is shown as a ramp instead: limits
        // 0.2 and 0.6 give a line from (0.2, 0) to (0.6, 1).
        if (presets.size() < 2) {
            const double minimum = frame->GetWindowMinimum();
            const double maximum = frame->GetWindowMaximum();
            SetColor(0, 255, 0);
            glBegin(GL_LINES);
            glVertex2d(minimum, 0.0);
            glVertex2d(maximum, 1.0);
            glEnd();
            VerticalMarker(minimum);
            VerticalMarker(maximum);
        }
        SetColor(255, 128, 0);
        VerticalMarker(frame->threshold);
        if (presets.size() >= 2) {
            glLineWidth(1.0f);
            SetColor(0, 0, 0);
            glBegin(GL_LINE_STRIP);
            for (const auto& preset : presets)
                glVertex2d(preset->position, preset->opacity);
            glEnd();
        }
        glLineWidth(1.25f);
        // Each axis is divided by its own size so that the marker stays square on screen: at 300
        // by 100 the halves are 0.01 and 0.03, both 3 pixels.
        const double halfX = SquareHalfPixels / width;
        const double halfY = SquareHalfPixels / height;
        for (const auto& preset : presets) {
            if (preset == hovered_)
                SetColor(GuiTheme.highlight.red, GuiTheme.highlight.green, GuiTheme.highlight.blue);
            else
                SetColor(0, 0, 0);
            glBegin(GL_LINE_LOOP);
            glVertex2d(preset->position - halfX, preset->opacity - halfY);
            glVertex2d(preset->position + halfX, preset->opacity - halfY);
            glVertex2d(preset->position + halfX, preset->opacity + halfY);
            glVertex2d(preset->position - halfX, preset->opacity + halfY);
            glEnd();
        }
        glPopMatrix();
        GL::PopAttrib();
    }
    // Drawn in pixel coordinates after the matrix and attributes are restored, and also when there
    // is no frame.
    DrawBorder(borderColor_.Rgb());
}
