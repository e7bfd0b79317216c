/*
 * Draws a disc of hues, turns clicks on it into a marker position and converts between that marker
 * and an RGBA colour. The state is four public floats: a click writes angle and saturation, the
 * owner sets value and alpha, and GetRGBA combines them. With y running downwards the angle grows
 * clockwise on screen, while the hues are drawn anticlockwise, which is why both conversions
 * mirror the angle.
 */
#include "gui/ColorKey.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/AttribStack.h"

namespace {

constexpr double pi = std::numbers::pi;

// Cuts the fraction off, so 0.5 gives 127. The clamp comes before the cast because converting an
// out-of-range double to a byte is undefined.
uint8_t Byte(double fraction) {
    return static_cast<uint8_t>(std::clamp(fraction * 255.0, 0.0, 255.0));
}

// The rim colour at i degrees (i = 0 ... 360), before the brightness.
void RimColor(int32_t degrees, double rgb[3]) {
    // 2.125 is 255 / 120: over each third one component falls from 255 to 0 while the next rises.
    // Degree 60 gives 127.5, 127.5, 0, and at 120 the first two branches agree on 0, 255, 0.
    if (degrees <= 120) {
        rgb[0] = 255 - 2.125 * degrees, rgb[1] = 2.125 * degrees, rgb[2] = 0;
    } else if (degrees <= 240) {
        const double t = 2.125 * (degrees - 120);
        rgb[0] = 0, rgb[1] = 255 - t, rgb[2] = t;
    } else {
        const double t = 2.125 * (degrees - 240);
        rgb[0] = t, rgb[1] = 0, rgb[2] = 255 - t;
    }
}

} // namespace

// Scales the largest component to 1, then the spread to 1, so a difference of two components is a
// fraction of a 60 degree sector. For 1, 0, 0.5 the value and saturation are 1 and the hue is 60 *
// (0 - 0.5) = -30, wrapped to 330.
HsvColor RgbToHsv(double red, double green, double blue) {
    HsvColor hsv;
    hsv.value = std::max({red, green, blue});
    // Black has nothing to divide by; hue and saturation stay 0.
    if (hsv.value == 0.0)
        return hsv;
    red /= hsv.value, green /= hsv.value, blue /= hsv.value;
    hsv.saturation = std::max({red, green, blue}) - std::min({red, green, blue});
    // A grey has no spread to divide by, so its hue stays 0.
    if (hsv.saturation == 0.0)
        return hsv;
    red /= hsv.saturation, green /= hsv.saturation, blue /= hsv.saturation;
    if (red >= green && red >= blue) {
        hsv.hue = 60.0 * (green - blue);
        if (hsv.hue < 0.0)
            hsv.hue += 360.0;
    } else if (green >= blue) {
        hsv.hue = 120.0 + 60.0 * (blue - red);
    } else {
        hsv.hue = 240.0 + 60.0 * (red - green);
    }
    return hsv;
}

// Integer halves: a wheel 315 wide and high has radius 157.
ColorKey::ColorKey(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height)
    : Control(parent, name, top, left, width, height), radius_(std::min(width / 2, height / 2)) {}

ColorKey::~ColorKey() = default;

void ColorKey::SetFromRGBA(const ColorRGBA& color) {
    const HsvColor hsv = RgbToHsv(color.red / 255.0, color.green / 255.0, color.blue / 255.0);
    // Hue 0 becomes a full turn, not 0; GetRGBA's modulo brings it back.
    angle = static_cast<float>((360.0 - hsv.hue) * pi / 180.0);
    saturation = static_cast<float>(hsv.saturation);
    value = static_cast<float>(hsv.value);
    alpha = static_cast<float>(color.alpha / 255.0);
}

ColorRGBA ColorKey::GetRGBA() const {
    // Works in whole degrees. The angle may come from atan2 (-pi to pi) or SetFromRGBA (0 to 2
    // pi), and the modulo folds both into 0 to 359: -90 degrees gives 810 % 360 = 90.
    const int64_t degrees = static_cast<int64_t>(static_cast<double>(angle) * 180.0 / pi);
    const int64_t hue = ((720 - degrees) % 360 + 360) % 360;
    // The sector is an integer division, f the real remainder: an integer f gives six hues only.
    const int64_t sector = (hue / 60) % 6;
    const double f = static_cast<double>(hue) / 60.0 - static_cast<double>(sector);
    const double s = saturation, v = value;
    // Example: hue 90 at full saturation and value has sector 1 and f 0.5, so p is 0 and q is 0.5,
    // giving the bytes 127, 255, 0.
    const double p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
    double rgb[3];
    switch (sector) {
    case 0:
        rgb[0] = v, rgb[1] = t, rgb[2] = p;
        break;
    case 1:
        rgb[0] = q, rgb[1] = v, rgb[2] = p;
        break;
    case 2:
        rgb[0] = p, rgb[1] = v, rgb[2] = t;
        break;
    case 3:
        rgb[0] = p, rgb[1] = q, rgb[2] = v;
        break;
    case 4:
        rgb[0] = t, rgb[1] = p, rgb[2] = v;
        break;
    default:
        rgb[0] = v, rgb[1] = p, rgb[2] = q;
        break;
    }
    return ColorRGBA{Byte(rgb[0]), Byte(rgb[1]), Byte(rgb[2]), Byte(alpha)};
}

void ColorKey::DrawContent() {
    const double r = radius_;
    DrawBorder(DefaultBorderColor.Rgb());
    glPushMatrix();
    // Covers the colour, shade model, blending and line width changed below; it has to stay paired
    // with PopAttrib.
    GL::PushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_COLOR_BUFFER_BIT | GL_LINE_BIT);
    const ThemeColor text = GuiTheme.text;
    glColor4ub(text.red, text.green, text.blue, 255);
    glBegin(GL_TRIANGLE_FAN);
    glVertex2d(r, r);
    for (int32_t i = 0; i <= 360; ++i)
        glVertex2d(r + r * std::cos(i * pi / 180.0), r - r * std::sin(i * pi / 180.0));
    glEnd();

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glShadeModel(GL_SMOOTH);
    const double brightness = std::clamp(static_cast<double>(value), 0.0, 1.0);
    for (int32_t fan = 0; fan < 3; ++fan) {
        glBegin(GL_TRIANGLE_FAN);
        glColor4ub(static_cast<uint8_t>(text.red * brightness), static_cast<uint8_t>(text.green * brightness),
                   static_cast<uint8_t>(text.blue * brightness), 255);
        glVertex2d(r, r);
        // Both end degrees are included, so neighbouring fans share an edge and leave no gap.
        for (int32_t i = 120 * fan; i <= 120 * (fan + 1); ++i) {
            double rgb[3];
            RimColor(i, rgb);
            glColor4d(rgb[0] * brightness / 255.0, rgb[1] * brightness / 255.0, rgb[2] * brightness / 255.0, 1.0);
            glVertex2d(r + r * std::cos(i * pi / 180.0), r - r * std::sin(i * pi / 180.0));
        }
        glEnd();
    }

    glLineWidth(0.5f);
    glColor4ub(text.red, text.green, text.blue, 255);
    const double x = r + r * saturation * std::cos(angle);
    const double y = r + r * saturation * std::sin(angle);
    glBegin(GL_LINES);
    glVertex2d(x - 4, y);
    glVertex2d(x + 4, y);
    glVertex2d(x, y - 4);
    glVertex2d(x, y + 4);
    glEnd();
    GL::PopAttrib();
    glPopMatrix();
}

void ColorKey::OnLeftClick(MouseEventArgs& event) {
    if (event.handled)
        return;
    const double r = radius_;
    // The event is in the parent's coordinates, so the wheel's position is taken off first. With
    // radius 157, a point 78.5 right of the centre gives angle 0 and saturation 0.5.
    const double dx = event.x - GetLeft() - r;
    const double dy = event.y - GetTop() - r;
    angle = static_cast<float>(std::atan2(dy, dx));
    const double distance = std::clamp(std::sqrt(dx * dx + dy * dy), 0.0, r);
    // A wheel under 2 units has no radius to divide by: grey.
    saturation = r > 0 ? static_cast<float>(distance / r) : 0.0f;
    NotifyParent();
    event.handled = true;
}

// Each drag event moves the marker, so the colour follows the pointer; past the rim only the angle
// still changes.
void ColorKey::OnLeftDrag(MouseEventArgs& event) {
    OnLeftClick(event);
}
