// The "dti" set: a diffusion phantom of known tensors written as diffusion-weighted MR series
// (standard diffusion tags, SeriesDescription containing "DTI"), the variants the diffusion
// import must refuse or trim, and the larger "bench-dti" set.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dicom_fixtures {

namespace dti_set {
constexpr const char* PatientName = "FIXTURE^DTI";
constexpr const char* Phantom = "DTI phantom";                // folder dti/phantom: B0 + 6 directions
constexpr const char* PhantomSeven = "dti/phantom-seven";     // the same series (same UIDs) + a 7th direction
constexpr const char* Phantom30 = "DTI phantom 30";           // folder dti/phantom-30
constexpr const char* FiveDirections = "DTI five directions"; // folder dti/five-directions
constexpr const char* ShortGroup = "DTI short group";         // folder dti/short-group: one image missing
constexpr const char* TwoShells = "DTI two shells";           // folder dti/two-shells: b 1000 and 2000
constexpr const char* RepeatedB0 = "DTI repeated B0";         // folder dti/repeated-b0: two B0 per slice
constexpr const char* NoB0 = "DTI no B0";                     // folder dti/no-b0
constexpr const char* TraceVolume = "DTI trace volume";       // folder dti/trace-volume: +12 at b 1000, no direction
constexpr const char* Bench = "DTI benchmark";                // set "bench-dti", folder bench-dti
constexpr std::array<int32_t, 3> Dimensions{32, 32, 12};
constexpr std::array<int32_t, 3> BenchDimensions{128, 128, 40};
constexpr double Spacing = 2.0; // mm, in-plane and between slices
constexpr double S0 = 2000.0;
constexpr double BValue = 1000.0;
} // namespace dti_set

enum class DtiRegion { Background, Head, Isotropic, BundleX, BundleDiagonal };

// Symmetric tensor in mm2/s: xx, xy, xz, yy, yz, zz.
using DtiTensor = std::array<double, 6>;

// The phantom on a grid of these dimensions (x fastest; the region boxes scale with the grid):
// a head ellipsoid (tensor 1.0e-3 isotropic), an isotropic box (0.8e-3), a bundle along x
// (eigenvalues 1.7, 0.2, 0.2 e-3) and one along (1, 1, 0)/sqrt 2; background 0 everywhere.
DtiRegion DtiPhantomRegion(const std::array<int32_t, 3>& dimensions, int32_t x, int32_t y, int32_t z);
DtiTensor DtiPhantomTensor(const std::array<int32_t, 3>& dimensions, int32_t x, int32_t y, int32_t z);
// S0 inside the head, 0 outside.
double DtiPhantomS0(const std::array<int32_t, 3>& dimensions, int32_t x, int32_t y, int32_t z);
// S = S0 exp(-b g'Dg), rounded; the direction need not be unit (zero: S0 exp(-b trace/3)).
int32_t DtiPhantomSignal(const std::array<int32_t, 3>& dimensions, int32_t x, int32_t y, int32_t z, double b,
                         const std::array<double, 3>& direction);

// The six standard directions, and n directions spread over a half sphere (deterministic).
std::vector<std::array<double, 3>> DtiStandardDirections();
std::vector<std::array<double, 3>> DtiSpreadDirections(uint32_t count);
// The seventh direction of dti/phantom-seven.
constexpr std::array<double, 3> DtiSeventhDirection{0.0, 0.6, -0.8};

void WriteDtiSet(const std::string& folder);
void WriteDtiBenchSet(const std::string& folder);
// One series of the phantom (B0 + six directions) into the folder, as the sample scans hold it.
void WriteDtiSampleSeries(const std::string& folder, const std::string& patientId, const std::string& patientName);

} // namespace dicom_fixtures
