/*
 * Keeps a thumb position and a bound float in step and draws the slider from textured quads. The
 * free functions do the arithmetic between value, position, pointer and thumb. The mouse handlers
 * turn an event into a position, write the variable and then notify the parent; updates read the
 * variable back, so outside changes move the thumb. Because the notified parent may delete the
 * slider, handlers that go on afterwards test a copy of the alive flag before using a member.
 */
#include "gui/Slider.h"

#include <GL/glew.h>
#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "foundation/StringHelpers.h"
#include "gui/ClassPicture.h"
#include "gui/ControlLook.h"
#include "gui/Font.h"
#include "gui/Menu.h"
#include "gui/Projection.h"

namespace {

ClassPicture horizontalCap(120);
ClassPicture horizontalMiddle(122);
ClassPicture horizontalThumb(119);
ClassPicture verticalCap(121);
ClassPicture verticalMiddle(123);
ClassPicture verticalThumb(119);

// Share of the track per wheel event, however large the turn: 1 / 0.0625 = 16 events go from end
// to end.
constexpr float WheelStep = 0.0625f;
// The breadth of a slider across its track.
constexpr int32_t SliderBreadth = 16;

// Texture corners of a picture quad: upright has (0, 1) at the top left and (1, 0) at the
// bottom right; mirrored across swaps left and right, mirrored up-down top and bottom.
void DrawPicture(const ClassPicture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool across = false,
                 bool upDown = false) {
    const uint32_t name = picture.Get().name;
    if (name == 0)
        return;
    const float left = across ? 1.0f : 0.0f;
    const float right = across ? 0.0f : 1.0f;
    const float top = upDown ? 0.0f : 1.0f;
    const float bottom = upDown ? 1.0f : 0.0f;
    glBindTexture(GL_TEXTURE_2D, name);
    glBegin(GL_QUADS);
    glTexCoord2f(left, top);
    glVertex2i(x0, y0);
    glTexCoord2f(left, bottom);
    glVertex2i(x0, y1);
    glTexCoord2f(right, bottom);
    glVertex2i(x1, y1);
    glTexCoord2f(right, top);
    glVertex2i(x1, y0);
    glEnd();
}

void SetColor(const ThemeColor& color) {
    glColor4ub(color.red, color.green, color.blue, GuiTheme.guiAlpha);
}

// The whole text as a number, else nothing.
bool ParseNumber(const std::string& text, double& value) {
    const std::string trimmed = TrimWhitespace(text);
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    // Stops at the first character it cannot use: for "0.5x" ptr falls short of end and the text
    // is refused. "inf" and "nan" do parse, so SerializeState tests for them.
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end && !trimmed.empty();
}

} // namespace

float SliderPositionOf(float value, float minimum, float maximum) {
    // Guards against 0 / 0. The result is not limited to 0..1: in a range of 10 to 20 the value 15
    // gives 0.5, but 25 gives 1.5.
    if (minimum == maximum)
        return 0.0f;
    const float position = (value - minimum) / (maximum - minimum);
    return std::isfinite(position) ? position : 0.0f;
}

float SliderValueAt(float position, float minimum, float maximum) {
    return minimum + (maximum - minimum) * position;
}

float SliderPositionAt(double pointer, int32_t start, int32_t length, int32_t capSize) {
    const float track = static_cast<float>(length - capSize);
    if (track <= 0.0f)
        return pointer < start + length * 0.5 ? 0.0f : 1.0f;
    // Positions 0 and 1 lie half a cap inside the ends. With start 10, length 100 and cap 20 the
    // track is 80, first is 20 and last 100, so a pointer at 60 gives 40 / 80 = 0.5.
    const float first = static_cast<float>(start) + static_cast<float>(capSize) * 0.5f;
    const float last = static_cast<float>(start + length) - static_cast<float>(capSize) * 0.5f;
    const auto at = static_cast<float>(pointer);
    if (at < first)
        return 0.0f;
    if (at > last)
        return 1.0f;
    return (at - first) / track;
}

int32_t SliderThumbCentre(float position, int32_t length, int32_t capSize) {
    const int32_t track = length - capSize;
    // Tested before the cast, as converting NaN or infinity to an integer is undefined. Position
    // 0.5 with length 100 and cap 20 gives offset 40 and centre 40 + 10 + 2 = 52.
    const int32_t offset = track > 0 && std::isfinite(position) ? static_cast<int32_t>(position * track) : 0;
    return offset + capSize / 2 + 2;
}

Menu* SliderContextMenu() {
    // Never destroyed: sliders of forms that live to the end of the program point at it.
    static Menu* const menu = [] {
        auto* made = new Menu(nullptr, "SliderContextMenu");
        // The items hold no slider; each acts on the user data given when the menu is opened. The
        // cast from void* checks nothing, so that must be a Slider pointer or null.
        made->AddItem("Set Minimum", [](std::string, void* userData) {
            if (auto* slider = static_cast<Slider*>(userData))
                slider->ChooseValue(slider->GetMinimum());
        });
        made->AddItem("Set Default", [](std::string, void* userData) {
            if (auto* slider = static_cast<Slider*>(userData))
                slider->ChooseValue(slider->GetDefaultValue());
        });
        made->AddItem("Set Maximum", [](std::string, void* userData) {
            if (auto* slider = static_cast<Slider*>(userData))
                slider->ChooseValue(slider->GetMaximum());
        });
        return made;
    }();
    return menu;
}

Slider::Slider(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height,
               bool horizontal)
    : Control(parent, name, top, left, width, height), horizontal_(horizontal) {
    SetContextMenu(SliderContextMenu());
    if (horizontal_) {
        horizontalCap.LoadIfNeeded();
        horizontalMiddle.LoadIfNeeded();
        horizontalThumb.LoadIfNeeded();
    } else {
        verticalCap.LoadIfNeeded();
        verticalMiddle.LoadIfNeeded();
        verticalThumb.LoadIfNeeded();
    }
}

// Handlers still on the stack share the flag through their own shared_ptr, so they can read false
// after the member is gone.
Slider::~Slider() {
    *alive_ = false;
    // The shared menu may still be open for this slider.
    SliderContextMenu()->ForgetUserData(this);
}

const ClassPicture& Slider::EndCap() const {
    return horizontal_ ? horizontalCap : verticalCap;
}

const ClassPicture& Slider::Middle() const {
    return horizontal_ ? horizontalMiddle : verticalMiddle;
}

const ClassPicture& Slider::Thumb() const {
    return horizontal_ ? horizontalThumb : verticalThumb;
}

int32_t Slider::CapLength() const {
    return horizontal_ ? EndCap().Width() : EndCap().Height();
}

// The variable must outlive the binding, because updates read through the bare pointer. Unbinding
// with null leaves the thumb where it was.
void Slider::BindValue(float* value, float defaultValue, float minimum, float maximum) {
    bound_ = value;
    defaultValue_ = defaultValue;
    minimum_ = minimum;
    maximum_ = maximum;
    if (bound_)
        position_ = SliderPositionOf(*bound_, minimum_, maximum_);
}

void Slider::RefreshFromBoundValue() {
    if (bound_)
        position_ = SliderPositionOf(*bound_, minimum_, maximum_);
}

void Slider::WriteBoundValue() {
    // An empty range has no value for any position: the variable keeps what it holds.
    if (bound_ && minimum_ != maximum_)
        *bound_ = SliderValueAt(position_, minimum_, maximum_);
}

void Slider::ChooseValue(float value) {
    // Stores the value as given instead of deriving it from a position, so rounding in
    // SliderValueAt cannot alter it.
    if (bound_ && minimum_ != maximum_) {
        *bound_ = value;
        position_ = SliderPositionOf(*bound_, minimum_, maximum_);
    } else if (bound_) {
        position_ = 0.0f;
    }
    // Comes last, since the parent may delete the slider during this call.
    NotifyParent();
}

int32_t Slider::ThumbCentre() {
    return horizontal_ ? SliderThumbCentre(position_, width_, EndCap().Width())
                       : SliderThumbCentre(position_, height_, EndCap().Height());
}

void Slider::OnUpdate() {
    RefreshFromBoundValue();
}

void Slider::DrawContent() {
    glPushMatrix();
    EnableTexturing();
    SetColor(GuiTheme.text);
    const int32_t width = width_;
    const int32_t height = height_;
    const Texture& cap = EndCap().Get();
    const Texture& middle = Middle().Get();
    const Texture& thumb = Thumb().Get();
    const int32_t centre = ThumbCentre();
    if (horizontal_) {
        // The caps keep their own size and the middle stretches between them: width 200 with caps
        // of 16 puts it from 16 to 184. The far cap is the same picture mirrored, and the thumb
        // comes last to lie on top.
        DrawPicture(EndCap(), 0, 0, cap.width, cap.height);
        DrawPicture(Middle(), cap.width, 0, width - cap.width, middle.height, true);
        DrawPicture(EndCap(), width - cap.width, 0, width, cap.height, true);
        SetColor(IsDisabled() ? GuiTheme.disabledText : GuiTheme.text);
        DrawPicture(Thumb(), centre - thumb.width / 2, 0, centre + thumb.width / 2, thumb.height);
    } else {
        DrawPicture(EndCap(), 0, 0, cap.width, cap.height);
        DrawPicture(Middle(), 0, cap.height, middle.width, height - cap.height, true);
        DrawPicture(EndCap(), 0, height - cap.height, cap.width, height, false, true);
        SetColor(IsDisabled() ? GuiTheme.disabledText : GuiTheme.text);
        DrawPicture(Thumb(), 0, centre - thumb.height / 2, thumb.width, centre + thumb.height / 2);
    }
    ReleaseTexturing();
    DrawValueTip();
    glPopMatrix();
}

void Slider::DrawValueTip() {
    if (HoverControl.load() != this || !CurrentMouseEvent.left || !TextFont)
        return;
    const float shown = bound_ ? *bound_ : position_;
    glPushMatrix();
    // CurrentMouseEvent is in the window's GUI units, so the slider's own translation has to be
    // dropped before drawing beside the pointer.
    glLoadIdentity();
    SetColor(GuiTheme.text);
    TextFont->DrawTextOnBackground(ToString(static_cast<double>(shown)), CurrentMouseEvent.x + 20,
                                   CurrentMouseEvent.y + 20);
    glPopMatrix();
}

void Slider::OnLeftClick(MouseEventArgs& event) {
    const std::shared_ptr<bool> alive = alive_;
    if (!IsDisabled() && !event.handled && IsHit(*this, event)) {
        SetFocus(nullptr);
        // The event is in the parent's coordinates, as the slider's own rectangle.
        position_ = horizontal_ ? SliderPositionAt(event.x, left_, width_, EndCap().Width())
                                : SliderPositionAt(event.y, top_, height_, EndCap().Height());
        // Written before the parent is told, so a parent that reads the variable in response finds
        // the new value.
        WriteBoundValue();
        NotifyParent();
        event.handled = true;
    }
    if (*alive)
        BringToFront();
}

void Slider::OnLeftDrag(MouseEventArgs& event) {
    // OnLeftClick's own copy ends with that call, and the slider may be gone by then, so this
    // method needs one too.
    const std::shared_ptr<bool> alive = alive_;
    OnLeftClick(event);
    if (*alive)
        BringToFront();
}

void Slider::OnRightClick(MouseEventArgs& event) {
    if (event.handled || GuiTheme.guiAlpha == 0)
        return;
    if (Menu* menu = GetContextMenu()) {
        menu->OpenAtPointer(this, CurrentMouseEvent, this);
        NotifyParent();
    }
    event.handled = true;
}

void Slider::OnRightDrag(MouseEventArgs& event) {
    const std::shared_ptr<bool> alive = alive_;
    if (!event.right)
        OnRightClick(event);
    if (*alive)
        BringToFront();
}

void Slider::OnMouseWheel(MouseEventArgs& event) {
    const std::shared_ptr<bool> alive = alive_;
    if (!IsDisabled() && !event.handled && IsHit(*this, event)) {
        if (!horizontal_) {
            // The step starts from the variable's current value, which may have changed since the
            // last update. A positive wheel moves towards the top: 0.5 becomes 0.4375, and 0.03
            // stops at 0.
            RefreshFromBoundValue();
            position_ = std::clamp(position_ + (event.wheel > 0 ? -WheelStep : WheelStep), 0.0f, 1.0f);
            WriteBoundValue();
            NotifyParent();
            if (!*alive)
                return;
        }
        WriteBoundValue();
        event.handled = true;
    }
    if (*alive)
        BringToFront();
}

bool Slider::SerializeState(bool save, int32_t, TiXmlNode* node) {
    if (!node)
        return false;
    if (save) {
        // The position is saved, not the value: 0.5 from a range of 0 to 10 comes back as 50 if
        // the range is 0 to 100 by then.
        RefreshFromBoundValue();
        // Named after the slider, so names must be unique within the node, where loading takes the
        // first match. The node owns the element once it is linked.
        auto* element = new TiXmlElement(GetName());
        element->SetAttribute("Position", ToString(static_cast<double>(position_)));
        node->LinkEndChild(element);
        return true;
    }
    if (const TiXmlElement* element = node->FirstChildElement(GetName())) {
        double restored = 0.0;
        const char* text = element->Attribute("Position");
        // A damaged state file must not put "nan", "inf" or a huge number into the variable.
        if (text && ParseNumber(text, restored) && std::isfinite(restored))
            position_ = static_cast<float>(std::clamp(restored, 0.0, 1.0));
    }
    // Runs even when no position was found; the variable then gets the value of the position the
    // slider already has.
    WriteBoundValue();
    return true;
}

int32_t Slider::MeasureWidth(int32_t minimum) {
    return horizontal_ ? minimum : SliderBreadth;
}

int32_t Slider::GetFixedWidth() {
    // Along the track the pictures decide: the unstretched middle plus a cap at each end.
    return horizontal_ ? Middle().Width() + 2 * EndCap().Width() : SliderBreadth;
}

int32_t Slider::MeasureHeight(int32_t minimum) {
    return horizontal_ ? SliderBreadth : minimum;
}

int32_t Slider::GetFixedHeight() {
    return horizontal_ ? SliderBreadth : Middle().Height() + 2 * EndCap().Height();
}

void IncrementalSlider::DrawContent() {
    const int32_t centre = ThumbCentre();
    // Drawn before the base class enables texturing, so the bar is plain colour and the thumb then
    // lies over it.
    SetColor(IsDisabled() ? GuiTheme.disabledBackground : GuiTheme.text);
    glBegin(GL_QUADS);
    if (horizontal_) {
        // Half a cap in is where a pointer gives position 0. The bar is 4 units thick: a height of
        // 16 fills 6 to 10.
        const int32_t start = EndCap().Width() / 2;
        const int32_t middle = height_ / 2;
        glVertex2i(start, middle - 2);
        glVertex2i(start, middle + 2);
        glVertex2i(centre, middle + 2);
        glVertex2i(centre, middle - 2);
    } else {
        const int32_t start = EndCap().Height() / 2;
        const int32_t middle = width_ / 2;
        glVertex2i(middle - 2, start);
        glVertex2i(middle - 2, centre);
        glVertex2i(middle + 2, centre);
        glVertex2i(middle + 2, start);
    }
    glEnd();
    Slider::DrawContent();
}
