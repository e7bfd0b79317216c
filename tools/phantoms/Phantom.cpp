/*
 * Describes a solid by a value function over points and samples it onto a voxel grid under an
 * affine map. SamplePhantom inverts the map once, carries each sample position back into the
 * solid's own frame and asks PhantomValue for the value there. BodyBoxCorners and FeaturePoints
 * are computed from the same shape constants, so they follow when a shape is edited. The maps
 * themselves come from RotationMap and ScaleMap and can be chained with After.
 */
#include "tools/phantoms/Phantom.h"

#include <cmath>
#include <numbers>

namespace phantoms {

namespace {

struct Ellipsoid {
    Point3 centre;
    Point3 semiAxes;
    float value;
};

// Inside the body; no two parts touch, and their centres lie off every axis and plane of
// symmetry, so every rotation of the phantom differs from it.
constexpr Ellipsoid Body{{0.0, 0.0, 0.0}, {44.0, 36.0, 26.0}, 0.3f};
constexpr Ellipsoid Inner[] = {
    {{-16.0, 8.0, 4.0}, {10.0, 8.0, 7.0}, 0.6f},
    {{14.0, -10.0, -6.0}, {7.0, 9.0, 6.0}, 0.9f},
};
constexpr Point3 SphereCentre{20.0, 14.0, 10.0};
constexpr double SphereRadius = 5.0;
constexpr Point3 CylinderCentre{-8.0, -14.0, 0.0};
// Not of unit length (about 1.06); code that measures along it must go through CylinderAxis.
constexpr Point3 CylinderDirection{0.3, 0.2, 1.0};
constexpr double CylinderRadius = 4.0;
constexpr double CylinderHalfLength = 18.0;

// Scales each offset by its semi-axis, which turns the ellipsoid into a unit sphere. The surface
// counts as inside: for Body, (44, 0, 0) gives a sum of exactly 1.
bool Inside(const Ellipsoid& e, const Point3& p) {
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double d = (p[i] - e.centre[i]) / e.semiAxes[i];
        sum += d * d;
    }
    return sum <= 1.0;
}

Point3 CylinderAxis() {
    const double length =
        std::sqrt(CylinderDirection[0] * CylinderDirection[0] + CylinderDirection[1] * CylinderDirection[1] +
                  CylinderDirection[2] * CylinderDirection[2]);
    return {CylinderDirection[0] / length, CylinderDirection[1] / length, CylinderDirection[2] / length};
}

bool InsideCylinder(const Point3& p) {
    static const Point3 axis = CylinderAxis();
    const Point3 d{p[0] - CylinderCentre[0], p[1] - CylinderCentre[1], p[2] - CylinderCentre[2]};
    const double along = d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2];
    if (std::abs(along) > CylinderHalfLength)
        return false;
    // By Pythagoras, the squared distance from the axis is the squared distance from the centre
    // less the squared part along the axis. This holds only because the axis has unit length.
    const double across = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - along * along;
    return across <= CylinderRadius * CylinderRadius;
}

} // namespace

Point3 AffineMap::Apply(const Point3& p) const {
    Point3 result{};
    for (int r = 0; r < 3; ++r)
        result[r] = linear[3 * r] * p[0] + linear[3 * r + 1] * p[1] + linear[3 * r + 2] * p[2] + offset[r];
    return result;
}

// Divides the matrix of cofactors, transposed, by the determinant, so the linear part must be
// invertible: a flattening map has determinant 0. Undoing y = Lx + o gives x = L⁻¹y - L⁻¹o, hence
// the negated offset. For a scale of 2 with offset 10, the inverse has scale 0.5 and offset -5.
AffineMap AffineMap::Inverse() const {
    const auto& m = linear;
    const double c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8], c02 = m[3] * m[7] - m[4] * m[6];
    const double determinant = m[0] * c00 + m[1] * c01 + m[2] * c02;
    AffineMap inverse;
    inverse.linear = {
        c00 / determinant, (m[2] * m[7] - m[1] * m[8]) / determinant, (m[1] * m[5] - m[2] * m[4]) / determinant,
        c01 / determinant, (m[0] * m[8] - m[2] * m[6]) / determinant, (m[2] * m[3] - m[0] * m[5]) / determinant,
        c02 / determinant, (m[1] * m[6] - m[0] * m[7]) / determinant, (m[0] * m[4] - m[1] * m[3]) / determinant};
    // Its offset keeps the default of zero, so Apply gives the matrix product alone.
    AffineMap shift;
    shift.linear = inverse.linear;
    const Point3 moved = shift.Apply(offset);
    inverse.offset = {-moved[0], -moved[1], -moved[2]};
    return inverse;
}

AffineMap AffineMap::After(const AffineMap& other) const {
    AffineMap result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result.linear[3 * r + c] = linear[3 * r] * other.linear[c] + linear[3 * r + 1] * other.linear[3 + c] +
                                       linear[3 * r + 2] * other.linear[6 + c];
    // The other map's offset passes through this whole map: A(Bx + b) + a = ABx + (Ab + a), and Ab
    // + a is what Apply returns for b.
    result.offset = Apply(other.offset);
    return result;
}

// Builds the matrix from the axis and angle, turning counterclockwise when the axis points at the
// viewer. The axis may have any length but zero, as it is divided by that length.
AffineMap RotationMap(const Point3& axis, double degrees, const Point3& centre, const Point3& translation) {
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const double x = axis[0] / length, y = axis[1] / length, z = axis[2] / length;
    const double angle = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    AffineMap map;
    map.linear = {t * x * x + c,     t * x * y - s * z, t * x * z + s * y, t * x * y + s * z, t * y * y + c,
                  t * y * z - s * x, t * x * z - s * y, t * y * z + s * x, t * z * z + c};
    AffineMap turn;
    turn.linear = map.linear;
    const Point3 turned = turn.Apply(centre);
    // Chosen so that the centre lands on centre + translation. Turning 90 degrees about z around
    // (10, 0, 0) takes the centre to (0, 10, 0), so without translation the offset is (10, -10,
    // 0), which brings it back.
    for (int i = 0; i < 3; ++i)
        map.offset[i] = centre[i] - turned[i] + translation[i];
    return map;
}

AffineMap ScaleMap(const Point3& scale) {
    AffineMap map;
    map.linear = {scale[0], 0.0, 0.0, 0.0, scale[1], 0.0, 0.0, 0.0, scale[2]};
    return map;
}

// The body is tested first, so a part would be cut off wherever it reached outside the body. After
// that the first match wins, which makes the order matter if shapes are ever edited to overlap.
float PhantomValue(const Point3& point) {
    if (!Inside(Body, point))
        return 0.0f;
    if (std::hypot(point[0] - SphereCentre[0], point[1] - SphereCentre[1], point[2] - SphereCentre[2]) <= SphereRadius)
        return 1.0f;
    if (InsideCylinder(point))
        return 0.5f;
    for (const Ellipsoid& part : Inner)
        if (Inside(part, point))
            return part.value;
    return Body.value;
}

std::vector<float> SamplePhantom(const PhantomGrid& grid, const AffineMap& moved) {
    // The map leads from the phantom to the grid, while the loop starts from grid positions and
    // needs the way back.
    const AffineMap back = moved.Inverse();
    const auto& n = grid.dimensions;
    const auto& s = grid.spacing;
    std::vector<float> voxels(static_cast<size_t>(n[0]) * static_cast<size_t>(n[1]) * static_cast<size_t>(n[2]));
    size_t index = 0;
    // The nesting must stay z, y, x, because index merely counts up and relies on x running
    // fastest.
    for (int32_t z = 0; z < n[2]; ++z)
        for (int32_t y = 0; y < n[1]; ++y)
            for (int32_t x = 0; x < n[0]; ++x) {
                // The voxel's centre, measured from the middle of the grid. With 64 voxels of 2
                // mm, x = 0 lies at 1 - 64 = -63 mm and x = 63 at +63 mm.
                const Point3 centre{(x + 0.5) * s[0] - n[0] * s[0] / 2.0, (y + 0.5) * s[1] - n[1] * s[1] / 2.0,
                                    (z + 0.5) * s[2] - n[2] * s[2] / 2.0};
                double sum = 0.0;
                // The three bits of k pick the sign on each axis, placing the samples a quarter
                // voxel from the centre. A voxel with four of its eight samples in the body and
                // four outside becomes 0.15, so edges are graded.
                for (int k = 0; k < 8; ++k) {
                    const Point3 sample{centre[0] + ((k & 1) ? 0.25 : -0.25) * s[0],
                                        centre[1] + ((k & 2) ? 0.25 : -0.25) * s[1],
                                        centre[2] + ((k & 4) ? 0.25 : -0.25) * s[2]};
                    sum += PhantomValue(back.Apply(sample));
                }
                voxels[index++] = static_cast<float>(sum / 8.0);
            }
    return voxels;
}

std::array<Point3, 8> BodyBoxCorners() {
    std::array<Point3, 8> corners{};
    // Bits of k choose the side on x, y and z: k = 5 gives (44, -36, 26).
    for (int k = 0; k < 8; ++k)
        corners[static_cast<size_t>(k)] = {Body.centre[0] + ((k & 1) ? 1.0 : -1.0) * Body.semiAxes[0],
                                           Body.centre[1] + ((k & 2) ? 1.0 : -1.0) * Body.semiAxes[1],
                                           Body.centre[2] + ((k & 4) ? 1.0 : -1.0) * Body.semiAxes[2]};
    return corners;
}

std::vector<Point3> FeaturePoints() {
    const Point3 axis = CylinderAxis();
    // Twelve points in a fixed order: four centres, the two cylinder ends, then the negative and
    // positive pole on x, y and z.
    std::vector<Point3> points{SphereCentre, Inner[0].centre, Inner[1].centre, CylinderCentre};
    for (double end : {-CylinderHalfLength, CylinderHalfLength})
        points.push_back(
            {CylinderCentre[0] + end * axis[0], CylinderCentre[1] + end * axis[1], CylinderCentre[2] + end * axis[2]});
    for (int i = 0; i < 3; ++i)
        for (double side : {-1.0, 1.0}) {
            Point3 pole = Body.centre;
            pole[i] += side * Body.semiAxes[i];
            points.push_back(pole);
        }
    return points;
}

} // namespace phantoms
