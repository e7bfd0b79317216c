/*
 * Computes a diffusion phantom voxel by voxel and writes it out as MR series. A voxel's position
 * fixes its region, the region fixes its tensor and unweighted signal, and these with b and a
 * direction give the stored pixel value. DtiSeries gathers the images volume by volume and keeps
 * the pixel rule as a function that runs when the files are written. The writers at the end
 * combine volumes into complete or irregular series. UIDs and series numbers come from counters,
 * so the order of calls decides them.
 */
#include "tools/dicom_fixtures/DtiFixtures.h"

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

#include "tools/dicom_fixtures/FixtureBuilders.h"
#include "tools/dicom_fixtures/FixtureImage.h"

namespace dicom_fixtures {

namespace {

using namespace dti_set;

// Voxel centre as a fraction 0..1 of the grid along each axis.
std::array<double, 3> Fraction(const std::array<int32_t, 3>& d, int32_t x, int32_t y, int32_t z) {
    // The half voxel keeps results strictly inside 0..1 for valid indices: x = 8 of 32 gives 8.5 /
    // 32 = 0.265625.
    return {(x + 0.5) / d[0], (y + 0.5) / d[1], (z + 0.5) / d[2]};
}

struct Box {
    std::array<double, 3> low;
    std::array<double, 3> high;
    // The low edge belongs to the box and the high edge does not, so boxes that share an edge
    // value never claim the same voxel.
    bool Holds(const std::array<double, 3>& f) const {
        for (int i = 0; i < 3; ++i)
            if (f[i] < low[i] || f[i] >= high[i])
                return false;
        return true;
    }
};

// On the 32 x 32 x 12 grid: x bundle x 8..23, y 6..11; isotropic x 6..12, y 13..18; diagonal
// bundle x 17..23, y 19..24; all three on slices 3..8.
constexpr Box BundleXBox{{0.25, 0.1875, 0.25}, {0.75, 0.375, 0.75}};
constexpr Box IsotropicBox{{0.1875, 0.40625, 0.25}, {0.40625, 0.59375, 0.75}};
// Its low y, 0.59375, is the high y of the isotropic box: times 32 that is 19, so row 18 is the
// last isotropic row and row 19 the first diagonal one.
constexpr Box DiagonalBox{{0.53125, 0.59375, 0.25}, {0.75, 0.78125, 0.75}};

DtiTensor Isotropic(double d) {
    return {d, 0.0, 0.0, d, 0.0, d};
}

// 0.2e-3 across, 1.7e-3 along the unit direction e: 0.2 I + 1.5 e e'.
DtiTensor Bundle(const std::array<double, 3>& e) {
    // The vector e must have unit length, or the eigenvalue along it is no longer 0.2e-3 + 1.5e-3.
    // For e = (1, 1, 0)/sqrt 2 the result has xx = yy = 0.95e-3, xy = 0.75e-3 and zz = 0.2e-3.
    const double across = 0.2e-3;
    const double extra = 1.5e-3;
    return {across + extra * e[0] * e[0], extra * e[0] * e[1], extra * e[0] * e[2],
            across + extra * e[1] * e[1], extra * e[1] * e[2], across + extra * e[2] * e[2]};
}

struct VolumeSpec {
    DiffusionValues values;
};

// Images of one series: per volume a stack of slices, instance numbers in order.
class DtiSeries {
  public:
    // Keeps a reference to the UID source through the builder, so the source must outlive the
    // series. The series UID is drawn here, before those of the images.
    DtiSeries(UidSource& uids, const std::string& study, const std::string& description, const std::string& number,
              const std::array<int32_t, 3>& dimensions, const std::string& patientId, const std::string& patientName)
        : dimensions_(dimensions),
          builder_(uids, Template(study, description, number, dimensions, patientId, patientName)) {}

    void AddVolume(const DiffusionValues& values) {
        const std::array<int32_t, 3> d = dimensions_;
        // Centres the grid on zero: 32 columns at 2 mm start at -31 and end at +31, 12 slices run
        // from -11 to +11.
        const std::array<double, 3> origin{-(d[0] - 1) * Spacing / 2.0, -(d[1] - 1) * Spacing / 2.0,
                                           -(d[2] - 1) * Spacing / 2.0};
        std::vector<FixtureImage> stack =
            Stack(builder_, static_cast<uint32_t>(d[2]), origin, AxialOrientation, Spacing);
        const std::array<double, 3> direction{values.x, values.y, values.z};
        for (size_t k = 0; k < stack.size(); ++k) {
            const auto slice = static_cast<int32_t>(k);
            // Stack numbers every volume from 1 again, so the number is replaced by one that runs
            // on through the series: with 12 slices the second volume starts at 13.
            stack[k].instanceNumber = std::to_string(images_.size() + 1);
            // Captures copies, not this or references, because the function is called at writing
            // time, when the loop variables are gone and the image may have been copied out of the
            // series.
            stack[k].pixel = [d, slice, values, direction](uint32_t x, uint32_t y, uint32_t) {
                return DtiPhantomSignal(d, static_cast<int32_t>(x), static_cast<int32_t>(y), slice, values.b,
                                        direction);
            };
            stack[k].customise = [values](DcmDataset& dataset) { PutStandardDiffusion(dataset, values); };
            images_.push_back(stack[k]);
        }
    }
    void AddVolumes(const std::vector<std::array<double, 3>>& directions, double b) {
        for (const auto& g : directions)
            AddVolume({b, g[0], g[1], g[2]});
    }

    std::vector<FixtureImage>& Images() { return images_; }

  private:
    // Static because it runs while the members are still being initialised. The spacing and
    // thickness texts have to agree with Spacing, which places the slices.
    static FixtureImage Template(const std::string& study, const std::string& description, const std::string& number,
                                 const std::array<int32_t, 3>& d, const std::string& patientId,
                                 const std::string& patientName) {
        FixtureImage image = MrTemplate(study, description, number);
        image.patientId = patientId;
        image.patientName = patientName;
        image.studyDescription = "DTI fixtures";
        image.columns = static_cast<uint16_t>(d[0]);
        image.rows = static_cast<uint16_t>(d[1]);
        image.pixelSpacing = "2\\2";
        image.sliceThickness = "2";
        image.imageType = "ORIGINAL\\PRIMARY\\DIFFUSION";
        return image;
    }

    std::array<int32_t, 3> dimensions_;
    SeriesBuilder builder_;
    std::vector<FixtureImage> images_;
};

const DiffusionValues B0Values{0.0, 0.0, 0.0, 0.0};

void Write(const std::vector<FixtureImage>& images, const std::string& folder, uint32_t seed) {
    // An empty list means a file could not be written; a series without images would give the same
    // result and throw too.
    if (WriteSeriesFiles(images, folder, seed).empty())
        throw std::runtime_error("cannot write " + folder);
}

} // namespace

DtiRegion DtiPhantomRegion(const std::array<int32_t, 3>& dimensions, int32_t x, int32_t y, int32_t z) {
    const std::array<double, 3> f = Fraction(dimensions, x, y, z);
    // The divisors are the half axes as fractions of the grid: 14 columns, 14.5 rows and 4.8
    // slices at 32 x 32 x 12.
    const double ex = (f[0] - 0.5) / 0.4375;
    const double ey = (f[1] - 0.5) / 0.453125;
    const double ez = (f[2] - 0.5) / 0.4;
    // Comes before the boxes, so the ellipsoid clips them. At 32 x 32 x 12 the outermost corner of
    // the x bundle gives about 0.99 and stays; at 128 x 128 x 40 it gives about 1.13 and becomes
    // background.
    if (ex * ex + ey * ey + ez * ez > 1.0)
        return DtiRegion::Background;
    if (BundleXBox.Holds(f))
        return DtiRegion::BundleX;
    if (IsotropicBox.Holds(f))
        return DtiRegion::Isotropic;
    if (DiagonalBox.Holds(f))
        return DtiRegion::BundleDiagonal;
    return DtiRegion::Head;
}

DtiTensor DtiPhantomTensor(const std::array<int32_t, 3>& dimensions, int32_t x, int32_t y, int32_t z) {
    switch (DtiPhantomRegion(dimensions, x, y, z)) {
    case DtiRegion::Background:
        return {};
    case DtiRegion::Head:
        return Isotropic(1.0e-3);
    case DtiRegion::Isotropic:
        return Isotropic(0.8e-3);
    case DtiRegion::BundleX:
        return Bundle({1.0, 0.0, 0.0});
    case DtiRegion::BundleDiagonal:
        return Bundle({std::sqrt(0.5), std::sqrt(0.5), 0.0});
    }
    return {};
}

double DtiPhantomS0(const std::array<int32_t, 3>& dimensions, int32_t x, int32_t y, int32_t z) {
    return DtiPhantomRegion(dimensions, x, y, z) == DtiRegion::Background ? 0.0 : S0;
}

int32_t DtiPhantomSignal(const std::array<int32_t, 3>& dimensions, int32_t x, int32_t y, int32_t z, double b,
                         const std::array<double, 3>& direction) {
    const double s0 = DtiPhantomS0(dimensions, x, y, z);
    // The exact comparison holds because DtiPhantomS0 returns either the literal 0.0 or S0.
    if (s0 == 0.0)
        return 0;
    const DtiTensor t = DtiPhantomTensor(dimensions, x, y, z);
    const double n2 = direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2];
    // Mean diffusivity, kept when there is no direction. In the x bundle it is 0.7e-3, so b = 1000
    // gives 2000 exp(-0.7) = 993. With b = 0 the exponent vanishes and the value is S0 whatever q
    // is.
    double q = (t[0] + t[3] + t[5]) / 3.0;
    if (n2 > 0.0) {
        const std::array<double, 3> g{direction[0] / std::sqrt(n2), direction[1] / std::sqrt(n2),
                                      direction[2] / std::sqrt(n2)};
        // The tensor stores each off-diagonal element once, so those terms count twice. In the x
        // bundle at b = 1000, a gradient along x gives 2000 exp(-1.7) = 365 and one along y 2000
        // exp(-0.2) = 1637.
        q = t[0] * g[0] * g[0] + t[3] * g[1] * g[1] + t[5] * g[2] * g[2] +
            2.0 * (t[1] * g[0] * g[1] + t[2] * g[0] * g[2] + t[4] * g[1] * g[2]);
    }
    return static_cast<int32_t>(std::lround(s0 * std::exp(-b * q)));
}

std::vector<std::array<double, 3>> DtiStandardDirections() {
    const double h = std::sqrt(0.5);
    return {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, {h, h, 0.0}, {h, 0.0, h}, {0.0, h, h}};
}

std::vector<std::array<double, 3>> DtiSpreadDirections(uint32_t count) {
    // A golden-angle spiral over the upper half sphere.
    std::vector<std::array<double, 3>> directions;
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (uint32_t i = 0; i < count; ++i) {
        // Steps z evenly through the middle of count bands, from 0.98333 down to 0.016667 for
        // count 30. As z stays above zero, no two directions are opposite, which would measure the
        // same diffusion twice. A count of 0 skips the loop.
        const double z = 1.0 - (i + 0.5) / count;
        const double r = std::sqrt(1.0 - z * z);
        const double phi = golden * i;
        // Six decimals, as a scanner writes them.
        auto round6 = [](double v) { return std::round(v * 1e6) / 1e6; };
        // Rounding leaves the length slightly off 1; DtiPhantomSignal normalises the direction, so
        // the signal does not suffer.
        directions.push_back({round6(r * std::cos(phi)), round6(r * std::sin(phi)), round6(z)});
    }
    return directions;
}

void WriteDtiSet(const std::string& folder) {
    // One source and one study UID serve all series below. A series inserted between them shifts
    // the UIDs and series numbers of those that follow.
    UidSource uids(50);
    const std::string study = uids.Next();
    const std::string id = "DTI0001";
    const std::vector<std::array<double, 3>> six = DtiStandardDirections();
    uint32_t number = 1;
    auto series = [&](const char* description) {
        return DtiSeries(uids, study, description, std::to_string(number++), Dimensions, id, PatientName);
    };
    {
        DtiSeries phantom = series(Phantom);
        phantom.AddVolume(B0Values);
        phantom.AddVolumes(six, BValue);
        // Copied before the seventh direction is added: this list keeps 7 x 12 = 84 images, while
        // the series grows to 96 whose first 84 have the same UIDs and instance numbers.
        const std::vector<FixtureImage> six_images = phantom.Images();
        phantom.AddVolume({BValue, DtiSeventhDirection[0], DtiSeventhDirection[1], DtiSeventhDirection[2]});
        Write(six_images, folder + "/dti/phantom", 1401);
        Write(phantom.Images(), folder + "/" + PhantomSeven, 1401);
    }
    {
        DtiSeries s = series(Phantom30);
        s.AddVolume(B0Values);
        s.AddVolumes(DtiSpreadDirections(30), BValue);
        Write(s.Images(), folder + "/dti/phantom-30", 1402);
    }
    {
        DtiSeries s = series(FiveDirections);
        s.AddVolume(B0Values);
        // Leaves out (0, h, h). A symmetric tensor has six unknowns, so five directions cannot
        // determine it.
        s.AddVolumes({six.begin(), six.begin() + 5}, BValue);
        Write(s.Images(), folder + "/dti/five-directions", 1403);
    }
    {
        DtiSeries s = series(ShortGroup);
        s.AddVolume(B0Values);
        s.AddVolumes(six, BValue);
        // The middle slice of the third direction is missing.
        std::vector<FixtureImage>& images = s.Images();
        // Volume 0 is the B0, so the third direction is volume 3 and the index is 3 * 12 + 6 = 42.
        // The other images keep their numbers, which leaves a gap at instance 43.
        images.erase(images.begin() + 3 * Dimensions[2] + Dimensions[2] / 2);
        Write(images, folder + "/dti/short-group", 1404);
    }
    {
        DtiSeries s = series(TwoShells);
        s.AddVolume(B0Values);
        s.AddVolumes(six, BValue);
        // Repeats the same six directions, so the two shells differ in b alone.
        s.AddVolumes(six, 2.0 * BValue);
        Write(s.Images(), folder + "/dti/two-shells", 1405);
    }
    {
        DtiSeries s = series(RepeatedB0);
        s.AddVolume(B0Values);
        // Same positions and pixels as the first B0, but with its own UIDs and instance numbers 13
        // to 24.
        s.AddVolume(B0Values);
        s.AddVolumes(six, BValue);
        Write(s.Images(), folder + "/dti/repeated-b0", 1406);
    }
    {
        DtiSeries s = series(NoB0);
        s.AddVolumes(six, BValue);
        Write(s.Images(), folder + "/dti/no-b0", 1407);
    }
    {
        DtiSeries s = series(TraceVolume);
        s.AddVolume(B0Values);
        s.AddVolumes(six, BValue);
        // The zero vector is still written to the gradient tag, and the pixels fall back to the
        // mean diffusivity.
        s.AddVolume({BValue, 0.0, 0.0, 0.0});
        Write(s.Images(), folder + "/dti/trace-volume", 1408);
    }
}

void WriteDtiBenchSet(const std::string& folder) {
    UidSource uids(51);
    // The study UID is drawn before the constructor draws the series UID. The series holds 31
    // volumes of 40 slices, 1240 files.
    DtiSeries s(uids, uids.Next(), Bench, "1", BenchDimensions, "DTIBENCH1", "BENCH^DTI");
    s.AddVolume(B0Values);
    s.AddVolumes(DtiSpreadDirections(30), BValue);
    Write(s.Images(), folder + "/bench-dti", 1501);
}

// Writes its 84 files straight into the folder, without a subfolder. The UIDs and file names do
// not depend on the patient, so each call produces the same ones.
void WriteDtiSampleSeries(const std::string& folder, const std::string& patientId, const std::string& patientName) {
    UidSource uids(52);
    DtiSeries s(uids, uids.Next(), Phantom, "1", Dimensions, patientId, patientName);
    s.AddVolume(B0Values);
    s.AddVolumes(DtiStandardDirections(), BValue);
    Write(s.Images(), folder, 1601);
}

} // namespace dicom_fixtures
