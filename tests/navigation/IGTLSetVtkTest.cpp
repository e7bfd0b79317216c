/*
 * Feeds points, trajectories, scans, label maps and tracked instruments to an IGTLSet, or to the
 * free functions that make its shapes, and judges the outcome by what can be read back. Shapes are
 * checked through their bounds, mesh points and picking, volumes through their matrix and
 * histogram bins, and the calls themselves through the set's log text. Load calls act at once and
 * replace the former objects of their kind. Instruments take two steps: tracking data is handed
 * over first, and the following Update turns it into objects, asking the session which trackers
 * are enabled.
 */
#include <gtest/gtest.h>

#include <vtkFeatureEdges.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <limits>

#include "NavigationTestData.h"
#include "SceneTestData.h"
#include "TestLog.h"
#include "TestNavigationSession.h"
#include "foundation/StringHelpers.h"
#include "navigation/IGTLSet.h"
#include "render/BasicVolumeTexture.h"

using namespace navigation_test;
using testing_support::TestLog;

namespace {

// Projects p onto the line through a and b and clamps the parameter to 0..1, so a point beyond an
// end is measured to that end. The ends must differ: with a equal to b the division is 0/0, so a
// sphere has to be judged by the distance from its centre instead.
double DistanceToSegment(const glm::dvec3& p, const glm::dvec3& a, const glm::dvec3& b) {
    const glm::dvec3 ab = b - a;
    const double t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0, 1.0);
    return glm::length(p - (a + t * ab));
}

// Copies the coordinates out at once, because the pointer VTK returns may be overwritten by the
// next GetPoint call.
glm::dvec3 PointOf(vtkPolyData* mesh, vtkIdType i) {
    const double* p = mesh->GetPoint(i);
    return {p[0], p[1], p[2]};
}

// Bounds of a 24-step sphere fall short of the radius by at most 1 - cos(7.5 degrees) of it.
constexpr double Facets = 0.01;

// The midpoint of the bounds is the shape's centre only for symmetric shapes. A faceted sphere
// qualifies, as its shortfall is the same on opposite sides.
glm::dvec3 Centre(const VolumeTextureObject& object) {
    return (object.BoundsMin() + object.BoundsMax()) / 2.0;
}

void ExpectNear(const glm::dvec3& actual, const glm::dvec3& expected, double tolerance) {
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(actual[axis], expected[axis], tolerance) << "axis " << axis;
}

// The log text without the "HH:MM:SS - " stamps, oldest line first.
std::vector<std::string> LogLines(IGTLSet& set) {
    std::vector<std::string> lines;
    const std::string text = set.GetText();
    size_t start = 0;
    // A line counts only once its newline is found; text after the last newline is not returned.
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        std::string line = text.substr(start, end - start);
        // Only the first separator is cut, so a " - " inside the message itself survives. A line
        // without one is kept whole.
        const size_t stamp = line.find(" - ");
        // GetText gives the newest line first; inserting at the front turns the order round, which
        // lets tests use back() for the latest message.
        lines.insert(lines.begin(), stamp == std::string::npos ? line : line.substr(stamp + 3));
    }
    return lines;
}

// Both constructor arguments are null, so whatever these tests call on the set has to work without
// them.
std::shared_ptr<IGTLSet> MakeSet() {
    auto set = std::make_shared<IGTLSet>(nullptr, nullptr);
    set->SetLogPath("");
    return set;
}

TEST(NavigationSceneShapesTest, MarkerRadiusIsHalfTheDiameterWithinOneToHundred) {
    // The rows cover both limits and what lies past them: 2 halves to exactly 1, 200 to exactly
    // 100, while 500 would give 250 and is capped. NaN has a row of its own because it compares
    // false with both limits and would slip through a plain clamp.
    const struct {
        float diameter;
        float radius;
    } cases[] = {{0, 1}, {2, 1}, {10, 5}, {200, 100}, {500, 100}, {std::nanf(""), 1}, {-4, 1}, {199, 99.5f}};
    for (const auto& c : cases)
        EXPECT_EQ(NavigationMarkerRadius(c.diameter), c.radius) << c.diameter;
}

TEST(NavigationSceneShapesTest, TrackerTypeNames) {
    // The index is the type number. Types 0 and 5 sit just outside the known range 1 to 4, so an
    // off-by-one at either end shows.
    const char* names[] = {"Unknown Tracker Type", "Tracker",       "6D Instrument",
                           "3D Instrument",        "5D Instrument", "Unknown Tracker Type"};
    for (uint32_t type = 0; type < 6; ++type)
        EXPECT_EQ(GetTrackerTypeName(type), names[type]);
    // This is the value a signed type of -1 becomes when converted to uint32_t.
    EXPECT_EQ(GetTrackerTypeName(0xFFFFFFFFu), "Unknown Tracker Type");
}

TEST(NavigationSceneShapesTest, SpherePointsLieAtTheRadiusFromTheCentre) {
    auto sphere = MakeSphereObject(2.5f, 1.0, -2.0, 3.0);
    ASSERT_TRUE(sphere);
    EXPECT_TRUE(sphere->HasGeometry());
    auto mesh = MeshOf(*sphere);
    // Without a minimum count the loop below would pass on an empty mesh, and a coarse one would
    // go unnoticed.
    ASSERT_GT(mesh->GetNumberOfPoints(), 24 * 20);
    EXPECT_EQ(mesh->GetNumberOfLines(), 0);
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        ASSERT_NEAR(glm::length(PointOf(mesh, i) - glm::dvec3(1, -2, 3)), 2.5, 1e-3) << i;
}

TEST(NavigationSceneShapesTest, CapsulePointsLieAtTheRadiusFromTheSegmentOrItsEnds) {
    const glm::dvec3 a(0, 0, 0), b(10, 5, -3);
    auto capsule = MakeTubeObject(1.5f, a.x, a.y, a.z, b.x, b.y, b.z);
    ASSERT_TRUE(capsule);
    auto mesh = MeshOf(*capsule);
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const glm::dvec3 p = PointOf(mesh, i);
        const double segment = DistanceToSegment(p, a, b);
        // Two tests are needed because the end balls also have points inside the tube. The point
        // of the ball about a that faces b lies on the axis, at distance 0 from the segment but
        // 1.5 from a.
        const bool onTube = std::abs(segment - 1.5) < 1e-3;
        const bool onEnd = std::abs(glm::length(p - a) - 1.5) < 1e-3 || std::abs(glm::length(p - b) - 1.5) < 1e-3;
        ASSERT_TRUE(onTube || onEnd) << i;
        // Either distance alone could accept a point that sticks out; this holds the whole mesh
        // within the radius of the segment.
        EXPECT_LE(segment, 1.5 + 1e-3);
    }
    // Each bound is the outermost end coordinate moved out by the radius: the lowest z is -3 - 1.5
    // = -4.5, the highest x 10 + 1.5 = 11.5.
    ExpectNear(capsule->BoundsMin(), glm::dvec3(-1.5, -1.5, -4.5), Facets);
    ExpectNear(capsule->BoundsMax(), glm::dvec3(11.5, 6.5, 1.5), Facets);
}

TEST(NavigationScenePointsTest, PointsLogTheirLinesAndReplaceTheFormerList) {
    auto set = MakeSet();
    NavigationPoint first = SamplePoint("First");
    first.Position = {1, 2, 3};
    first.Diameter = 4;
    first.RGBA = {0xFF, 0, 0, 0xFF};
    NavigationPoint second = SamplePoint("Second");
    second.Position = {-5, 0.5f, 7};
    second.Diameter = 30;
    ASSERT_TRUE(set->LoadPoints({first, second}));
    const auto lines = LogLines(*set);
    ASSERT_EQ(lines.size(), 2u);
    // The colour is logged as its four bytes in RGBA order, so {FF, 00, 00, FF} reads FF0000FF.
    EXPECT_EQ(lines[0],
              "IGTLSet::LoadPoints(315):  Point 1 location is: (1.00000, 2.00000, 3.00000) / 4.00000 FF0000FF");
    // rfind with position 0 can match only at the start, which makes it a prefix test. The colour
    // is left out because this point keeps the one SamplePoint gave it.
    EXPECT_EQ(
        lines[1].rfind("IGTLSet::LoadPoints(315):  Point 2 location is: (-5.00000, 0.50000, 7.00000) / 30.00000 ", 0),
        0u);
    auto objects = set->GetObjects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->lookupName, first.GetKey());
    EXPECT_EQ(objects[0]->displayName, "First");
    EXPECT_EQ(objects[0]->description, "Point of Interest");
    EXPECT_EQ(objects[0]->color, (std::array<uint8_t, 4>{0xFF, 0, 0, 0xFF}));
    ExpectNear(Centre(*objects[0]), glm::dvec3(1, 2, 3), 1e-3);
    // The x extent of the sphere is its diameter, and the allowance grows with it: 1% of 30 is
    // 0.3.
    EXPECT_NEAR(objects[1]->BoundsMax().x - objects[1]->BoundsMin().x, 30.0, 30 * Facets);

    NavigationPoint third = SamplePoint("Third");
    ASSERT_TRUE(set->LoadPoints({third}));
    objects = set->GetObjects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->lookupName, third.GetKey());

    // An empty list is a successful load that clears the points, not a failure that leaves the old
    // ones standing.
    ASSERT_TRUE(set->LoadPoints({}));
    EXPECT_TRUE(set->GetObjects().empty());
}

TEST(NavigationSceneTrajectoriesTest, TypeChoosesSphereAtEntryOrTargetOrCapsule) {
    auto set = MakeSet();
    const glm::dvec3 entry(1, 2, 3), target(11, 2, 3);
    std::vector<NavigationTrajectory> trajectories;
    // Type 1 gives a sphere at the entry, 2 a sphere at the target and 3 a capsule between them.
    // All share the same ends, so only the type can account for the differences.
    for (int type : {1, 2, 3}) {
        NavigationTrajectory trajectory = SampleTrajectory("T" + std::to_string(type));
        trajectory.Type = type;
        trajectory.Entry = {1, 2, 3};
        trajectory.Target = {11, 2, 3};
        trajectory.Diameter = 4;
        trajectories.push_back(trajectory);
    }
    ASSERT_TRUE(set->LoadTrajectories(trajectories));
    auto objects = set->GetObjects();
    ASSERT_EQ(objects.size(), 3u);
    ExpectNear(Centre(*objects[0]), entry, 1e-3);
    EXPECT_NEAR(objects[0]->BoundsMax().x - objects[0]->BoundsMin().x, 4.0, 4 * Facets);
    ExpectNear(Centre(*objects[1]), target, 1e-3);
    // Diameter 4 is radius 2, so the capsule from (1, 2, 3) to (11, 2, 3) spans x from 1 - 2 = -1
    // to 11 + 2 = 13, y from 0 to 4 and z from 1 to 5.
    ExpectNear(objects[2]->BoundsMin(), glm::dvec3(-1, 0, 1), 2 * Facets);
    ExpectNear(objects[2]->BoundsMax(), glm::dvec3(13, 4, 5), 2 * Facets);
    EXPECT_EQ(objects[2]->description, "Trajectory");

    const auto lines = LogLines(*set);
    // A start and an end line per trajectory, also for the two types drawn as a single sphere.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].rfind("IGTLSet::LoadTrajectories(353):  Trajectory 1 start is: (1.00000, 2.00000, 3.00000) / "
                             "4.00000 ",
                             0),
              0u);
    EXPECT_EQ(lines[1].rfind("IGTLSet::LoadTrajectories(354):  Trajectory 1 end is: (11.00000, 2.00000, 3.00000) / "
                             "4.00000 ",
                             0),
              0u);

    // Loading the third alone drops the other two: the list is replaced, not merged by key.
    ASSERT_TRUE(set->LoadTrajectories({trajectories[2]}));
    ASSERT_EQ(set->GetObjects().size(), 1u);
    EXPECT_EQ(set->GetObjects()[0]->lookupName, trajectories[2].GetKey());
}

TEST(NavigationSceneScanTest, VoxelsConvertByScalarType) {
    float out[2];
    const float floats[2] = {2.7f, -2.7f};
    ConvertNavigationVoxels(10, reinterpret_cast<const unsigned char*>(floats), 2, out);
    // Fractions are cut toward zero, not rounded or floored: 2.7 gives 2 and -2.7 gives -2, where
    // rounding gives 3 and -3 and flooring gives -3 for the negative one.
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], -2.0f);
    const double doubles[2] = {2.7, -2.7};
    ConvertNavigationVoxels(11, reinterpret_cast<const unsigned char*>(doubles), 2, out);
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], -2.0f);
    // The byte 200 tells the signed reading (200 - 256 = -56) from the unsigned one (200). The
    // unknown type 99 falls back to the signed reading.
    const unsigned char bytes[2] = {200, 7};
    ConvertNavigationVoxels(2, bytes, 2, out);
    EXPECT_EQ(out[0], -56.0f);
    ConvertNavigationVoxels(3, bytes, 2, out);
    EXPECT_EQ(out[0], 200.0f);
    ConvertNavigationVoxels(99, bytes, 2, out);
    EXPECT_EQ(out[0], -56.0f);
    const int16_t shorts[2] = {-1000, 1000};
    ConvertNavigationVoxels(4, reinterpret_cast<const unsigned char*>(shorts), 2, out);
    EXPECT_EQ(out[0], -1000.0f);
    // Read as signed, 65535 would come out as -1.
    const uint16_t ushorts[2] = {65535, 1};
    ConvertNavigationVoxels(5, reinterpret_cast<const unsigned char*>(ushorts), 2, out);
    EXPECT_EQ(out[0], 65535.0f);
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold, so it arrives as 16777216.
    const int32_t ints[2] = {-70000, 16777217};
    ConvertNavigationVoxels(6, reinterpret_cast<const unsigned char*>(ints), 2, out);
    EXPECT_EQ(out[0], -70000.0f);
    EXPECT_EQ(out[1], 16777216.0f);
    // Four thousand million exceeds the int32_t range, so a signed reading would turn it negative.
    const uint32_t uints[2] = {4000000000u, 0};
    ConvertNavigationVoxels(7, reinterpret_cast<const unsigned char*>(uints), 2, out);
    EXPECT_EQ(out[0], 4e9f);
}

// The voxel bytes are sized by the values and not by the dimensions, so a caller can make the two
// disagree on purpose.
std::shared_ptr<NavigationImage> FloatImage(std::vector<float> values, std::array<int32_t, 3> dimensions) {
    auto image = SampleImage("Scan", 2);
    image->ScalarType = 10;
    image->ScalarSize = 4;
    image->Dimensions = dimensions;
    image->Voxels.resize(values.size() * sizeof(float));
    std::memcpy(image->Voxels.data(), values.data(), image->Voxels.size());
    return image;
}

TEST(NavigationSceneScanTest, ScanBecomesAVolumePlacedByTheOrientationRowsInItsHeadersFrameWithTheHeadUp) {
    // The matrix's rows are patient axes: RAS turns the two in-plane ones round into the body
    // frame (right toward R, anterior toward A) and keeps the length (the head away from slice
    // 1); LPS is the body frame.
    const struct {
        PatientConvention coordinates;
        std::array<float, 4> rowSigns;
    } cases[] = {{PatientConvention::RAS, {-1, -1, 1, 1}}, {PatientConvention::LPS, {1, 1, 1, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coordinates == PatientConvention::RAS ? "RAS" : "LPS");
        auto set = MakeSet();
        auto image = FloatImage({2.7f, -2.7f}, {2, 1, 1});
        image->Coordinates = c.coordinates;
        // Sixteen different values, so a transposed matrix or two swapped cells cannot pass
        // unnoticed.
        for (int k = 0; k < 16; ++k)
            image->Orientation[k] = static_cast<float>(k + 1);
        ASSERT_TRUE(set->LoadScan(image));
        ASSERT_EQ(set->GetVolumes().size(), 1u);
        auto volume = set->GetVolumes()[0];
        EXPECT_EQ(volume->name, "Scan");
        // The float volume's bins follow its value range: 4 after truncation (5.4 without) gives 4000.
        EXPECT_EQ(volume->histogramBins, 4000);
        // glm indexes by column first while Orientation is stored row by row, hence the crossed
        // indices. Row 0, column 3 holds Orientation[3] = 4, which RAS turns into -4 and LPS
        // leaves at 4.
        const glm::dmat4 matrix = volume->GetVolumeMatrix();
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(matrix[column][row], c.rowSigns[size_t(row)] * image->Orientation[4 * row + column])
                    << row << "," << column;
        EXPECT_EQ(LogLines(*set).back(), "IGTLSet::LoadScan(162):  Attempting to Load: " + image->GetKey());
    }
}

TEST(NavigationSceneScanTest, ThreeComponentsConvertOnlyTheVoxelCount) {
    auto set = MakeSet();
    auto image = SampleImage("Colour", 6);
    image->ScalarType = 3;
    image->ScalarSize = 1;
    image->Components = 3;
    image->Dimensions = {2, 1, 1};
    image->Voxels = {10, 20, 30, 40, 50, 60};
    ASSERT_TRUE(set->LoadScan(image));
    ASSERT_EQ(set->GetVolumes().size(), 1u);
    // Values 10 and 20 only: a range of 10 gives 10000 bins (50 with all six would give 50000).
    EXPECT_EQ(set->GetVolumes()[0]->histogramBins, 10000);
}

TEST(NavigationSceneScanTest, ShortOrEmptyScansAndImageLibraryFaultsAddNothing) {
    auto set = MakeSet();
    // A null scan is refused but still logged.
    EXPECT_FALSE(set->LoadScan(nullptr));
    EXPECT_EQ(LogLines(*set).back(), "IGTLSet::LoadScan(158):  Attempting to Load Image: nullptr");

    auto shortImage = FloatImage({1, 2, 3, 4}, {2, 2, 1});
    // One byte short: 15 of the 16 that four floats need.
    shortImage->Voxels.pop_back();
    // The product alone would not reveal all of these: {2, -1, -1} multiplies to a plausible 2,
    // and 65536 cubed is 2^48, which wraps to 0 in 32 bits and would then seem to need no voxel
    // data.
    const std::array<int32_t, 3> badDimensions[] = {{0, 2, 2}, {-1, 2, 2}, {2, -1, -1}, {65536, 65536, 65536}};
    {
        TestLog log;
        EXPECT_FALSE(set->LoadScan(shortImage));
        EXPECT_NE(log.Text().find("Image dropped (short voxel data): Scan"), std::string::npos);
    }
    for (const auto& dimensions : badDimensions) {
        auto image = FloatImage({1, 2, 3, 4}, {2, 2, 1});
        image->Dimensions = dimensions;
        EXPECT_FALSE(set->LoadScan(image));
    }
    {
        TestLog log;
        // The switch is static and so outlives this set; it has to be turned off again or later
        // loads would fail too. The check in between is an EXPECT because a failed ASSERT would
        // leave the test before the reset.
        IGTLSet::SetScanFaultForTesting(true);
        EXPECT_FALSE(set->LoadScan(FloatImage({1, 2}, {2, 1, 1})));
        IGTLSet::SetScanFaultForTesting(false);
        const std::string text = log.Text();
        // The function name and the message are looked for separately, which leaves open what the
        // log puts between the brackets.
        EXPECT_NE(text.find("): Injected image fault"), std::string::npos) << text;
        EXPECT_NE(text.find("IGTLSet::LoadScan("), std::string::npos) << text;
    }
    EXPECT_TRUE(set->GetVolumes().empty());
}

TEST(NavigationSceneSurfaceTest, BallSurfaceIsCentredAndPlacedByTheOrientationInRas) {
    // A label map whose header says LPS is turned to RAS, where the scene keeps its objects: its
    // x and y run the other way.
    const struct {
        PatientConvention coordinates;
        glm::dvec3 toRas;
    } cases[] = {{PatientConvention::RAS, {1, 1, 1}}, {PatientConvention::LPS, {-1, -1, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coordinates == PatientConvention::RAS ? "RAS" : "LPS");
        // Ball at voxel (10, 14, 9) of a 32^3 label, spacing (1, 1, 2).
        auto object = BallLabelObject("Ball", {32, 32, 32}, {10, 14, 9}, 5, {1, 1, 2});
        object->Coordinates = c.coordinates;
        // A quarter turn about z and a translation.
        object->Orientation = {0, -1, 0, 5, 1, 0, 0, -7, 0, 0, 1, 20, 0, 0, 0, 1};
        auto surface = ExtractVoxelSurface(object);
        ASSERT_TRUE(surface);
        EXPECT_TRUE(surface->HasGeometry());
        // The label's own middle becomes the origin before the orientation applies. The ball
        // centre (10, 14, 18) less (16, 16, 32) is (-6, -2, -14), which the matrix takes to (7,
        // -13, 6); for LPS the expected centre is (-7, 13, 6).
        const glm::dvec3 centre(10 * 1, 14 * 1, 9 * 2), half(16, 16, 32);
        const glm::dvec3 p = centre - half;
        const glm::dvec3 expected(-p.y + 5, p.x - 7, p.z + 20);
        ExpectNear(Centre(*surface), c.toRas * expected, 1.0);
        // Extent along z: 11 voxels of 2.
        EXPECT_NEAR(surface->BoundsMax().z - surface->BoundsMin().z, 22.0, 2.0);
    }
}

TEST(NavigationSceneSurfaceTest, LabelTouchingTheBorderGivesAClosedSurface) {
    // The ball's centre lies on the x = 0 face, so the label is cut off there. A surface drawn
    // only inside the voxel grid would stay open along that face.
    auto object = BallLabelObject("Edge", {16, 16, 16}, {0, 8, 8}, 6);
    auto surface = ExtractVoxelSurface(object);
    ASSERT_TRUE(surface);
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(MeshOf(*surface));
    // Only edges with one triangle, or with more than two, are let through; sharp and ordinary
    // edges are switched off. A closed surface therefore yields no lines at all.
    edges->BoundaryEdgesOn();
    edges->NonManifoldEdgesOn();
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    EXPECT_EQ(edges->GetOutput()->GetNumberOfLines(), 0);
    EXPECT_LT(surface->BoundsMin().x, -8.0 + 1e-6); // reaches the padded border
}

TEST(NavigationSceneSurfaceTest, ShortOrMissingLabelsGiveNoSurface) {
    EXPECT_FALSE(ExtractVoxelSurface(nullptr));
    auto object = BallLabelObject("Short", {8, 8, 8}, {4, 4, 4}, 2);
    object->Voxels.pop_back();
    EXPECT_FALSE(ExtractVoxelSurface(object));
    object->Dimensions = {-1, 8, 8};
    EXPECT_FALSE(ExtractVoxelSurface(object));
    auto set = MakeSet();
    EXPECT_FALSE(set->LoadVoxelObject(nullptr));
    EXPECT_EQ(LogLines(*set).back(), "IGTLSet::LoadVoxelObject(245):  Attempting to Load Voxel Object: nullptr");
}

// Runs tracking frames through a set whose session can be withdrawn in mid-test. Pointer and
// Reference start enabled, Off is known but disabled, and other names are unknown to the session
// unless a test adds them.
class NavigationSceneInstrumentsTest : public testing::Test {
  protected:
    void SetUp() override {
        // Reads sessionPresent_ when called, not when installed, so a test can take the session
        // away and give it back by setting the flag.
        set_->SetSessionSource([this] { return sessionPresent_ ? session_ : nullptr; });
        session_->SetTrackerEnabled("Pointer", true);
        session_->SetTrackerEnabled("Reference", true);
        session_->SetTrackerEnabled("Off", false);
    }

    // The zero direction and identity matrix are the neutral start: type 2 then takes its
    // direction from the matrix, and type 3 has none and becomes a sphere.
    static NavigationTrackingData Instrument(const std::string& name, int32_t type, std::array<float, 4> tip) {
        NavigationTrackingData record = SampleTracking(name, 0);
        record.Type = type;
        record.Tip = tip;
        record.Direction = {0, 0, 0, 0};
        record.Matrix = IdentityMatrix4f();
        return record;
    }

    // SetTrackingData only hands the frame over; the objects change in Update, so the two belong
    // together in this order.
    void Frame(std::vector<NavigationTrackingData> frame) {
        set_->SetTrackingData(std::move(frame));
        set_->Update();
    }

    std::shared_ptr<VolumeTextureObject> Find(const NavigationTrackingData& record) {
        return set_->FindObjectByName(record.GetKey());
    }

    std::shared_ptr<IGTLSet> set_ = MakeSet();
    std::shared_ptr<TestNavigationSession> session_ = std::make_shared<TestNavigationSession>();
    bool sessionPresent_ = true;
};

TEST_F(NavigationSceneInstrumentsTest, ThreeDInstrumentWithoutDirectionIsASphereAtItsTip) {
    auto probe = Instrument("Reference", 3, {4, 5, 6, 1});
    Frame({probe});
    auto object = Find(probe);
    ASSERT_TRUE(object);
    ExpectNear(Centre(*object), glm::dvec3(4, 5, 6), 1e-3);
    // The record carries no size; the sphere has radius 1, hence an extent of 2.
    EXPECT_NEAR(object->BoundsMax().x - object->BoundsMin().x, 2.0, 2 * Facets);
    EXPECT_EQ(object->description, "3D Instrument");
    EXPECT_EQ(object->displayName, "Reference");
}

TEST_F(NavigationSceneInstrumentsTest, SixDInstrumentPointsDownItsMatrixZ) {
    auto pointer = Instrument("Pointer", 2, {1, 2, 3, 1});
    Frame({pointer});
    auto object = Find(pointer);
    ASSERT_TRUE(object);
    // The shape runs 75 from the tip against the matrix's z axis, with radius 1 around it: z goes
    // from 3 - 75 - 1 = -73 up to 3 + 1 = 4.
    ExpectNear(object->BoundsMin(), glm::dvec3(0, 1, 3 - 75 - 1), Facets);
    ExpectNear(object->BoundsMax(), glm::dvec3(2, 3, 4), Facets);
    EXPECT_EQ(object->description, "6D Instrument");

    // A given direction wins over the matrix.
    pointer.Direction = {1, 0, 0, 0};
    Frame({pointer});
    object = Find(pointer);
    ASSERT_TRUE(object);
    EXPECT_NEAR(object->BoundsMax().x, 1 + 75 + 1, Facets);
    EXPECT_EQ(set_->GetObjects().size(), 1u);
}

TEST_F(NavigationSceneInstrumentsTest, FlagsAreReadAtEveryFrame) {
    auto pointer = Instrument("Pointer", 2, {0, 0, 0, 1});
    auto off = Instrument("Off", 3, {0, 0, 0, 1});
    auto unknown = Instrument("Unknown", 3, {0, 0, 0, 1});
    Frame({pointer, off, unknown});
    EXPECT_TRUE(Find(pointer));
    EXPECT_FALSE(Find(off));
    EXPECT_FALSE(Find(unknown));

    // The same records are sent again, so only the changed flags can swap which instrument is
    // shown.
    session_->SetTrackerEnabled("Pointer", false);
    session_->SetTrackerEnabled("Off", true);
    Frame({pointer, off, unknown});
    EXPECT_FALSE(Find(pointer));
    EXPECT_TRUE(Find(off));
    EXPECT_EQ(set_->GetObjects().size(), 1u);
}

TEST_F(NavigationSceneInstrumentsTest, OnlyNewFramesRebuildAndNoSessionRemovesTheInstruments) {
    auto pointer = Instrument("Pointer", 3, {0, 0, 0, 1});
    Frame({pointer});
    auto first = Find(pointer);
    ASSERT_TRUE(first);
    // Update without new tracking data leaves the instrument and its object as they were.
    set_->Update();
    EXPECT_EQ(Find(pointer), first);

    sessionPresent_ = false;
    // This frame is used up while there is no session: it removes the instruments, and the
    // session's return alone does not bring them back. That takes the next frame.
    Frame({pointer});
    EXPECT_TRUE(set_->GetObjects().empty());
    sessionPresent_ = true;
    set_->Update();
    EXPECT_TRUE(set_->GetObjects().empty());
    Frame({pointer});
    EXPECT_TRUE(Find(pointer));
}

// Frames move one instrument about: while its shape kind stays, the same object follows each
// pose, with the geometry, bounds and picking a freshly made shape of that pose would have.
TEST_F(NavigationSceneInstrumentsTest, AMovingInstrumentKeepsItsObjectAndTakesEachPose) {
    const struct {
        std::array<float, 4> tip;
        std::array<float, 4> direction;
        // False on the first pose, where nothing came before, and wherever the kind changes
        // between capsule and sphere. The second sphere in a row keeps its object.
        bool sameObject;
    } poses[] = {
        {{1, 2, 3, 1}, {0, 0, -1, 0}, false},      {{-7, 4, 0, 1}, {0.4f, 0, 0, 0}, true},
        {{0, 0, 0, 1}, {0.6f, -0.8f, 0, 0}, true}, {{5, 5, 5, 1}, {0.99f, 0.1f, 0.02f, 0}, true},
        {{2, -3, 9, 1}, {0, 1.5f, 0.5f, 0}, true}, {{4, 4, 4, 4}, {4, 4, 4, 4}, false}, // a sphere
        {{-4, 1, 2, 1}, {-4, 1, 2, 1}, true},      {{0, 0, 0, 1}, {0, 0, 1, 0}, false},
    };
    auto pointer = Instrument("Pointer", 3, {0, 0, 0, 1});
    // Holding the former object keeps it alive, so a newly made one cannot reuse its address and
    // pass for the same.
    std::shared_ptr<VolumeTextureObject> previous;
    for (const auto& pose : poses) {
        SCOPED_TRACE(FormatVector4d("(%x, %y, %z, %w)", pose.direction[0], pose.direction[1], pose.direction[2],
                                    pose.direction[3]));
        pointer.Tip = pose.tip;
        pointer.Direction = pose.direction;
        Frame({pointer});
        auto object = Find(pointer);
        ASSERT_TRUE(object);
        EXPECT_EQ(object == previous, pose.sameObject);
        EXPECT_EQ(set_->GetObjects().size(), 1u);
        previous = object;

        const glm::dvec3 a(pose.tip[0], pose.tip[1], pose.tip[2]);
        const bool sphere = pose.tip == pose.direction;
        // The direction is not normalised, so its length scales the shape: (0.4, 0, 0) gives a
        // capsule 30 long, (0, 1.5, 0.5) one of about 118.6.
        const glm::dvec3 b =
            sphere ? a : a + 75.0 * glm::dvec3(pose.direction[0], pose.direction[1], pose.direction[2]);
        auto fresh =
            sphere ? MakeSphereObject(1.0f, a.x, a.y, a.z) : MakeTubeObject(1.0f, a.x, a.y, a.z, b.x, b.y, b.z);
        ASSERT_TRUE(fresh);
        // Twice the facet allowance, since both shapes are faceted and each may fall short of the
        // true radius by its own amount.
        ExpectNear(object->BoundsMin(), fresh->BoundsMin(), 2 * Facets);
        ExpectNear(object->BoundsMax(), fresh->BoundsMax(), 2 * Facets);
        auto mesh = MeshOf(*object);
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            const glm::dvec3 p = PointOf(mesh, i);
            // For a sphere a and b coincide and this distance has no usable value, so onEnd
            // decides there.
            const bool onTube = std::abs(DistanceToSegment(p, a, b) - 1.0) < 1e-3;
            const bool onEnd = std::abs(glm::length(p - a) - 1.0) < 1e-3 || std::abs(glm::length(p - b) - 1.0) < 1e-3;
            ASSERT_TRUE(onTube || onEnd) << i;
        }

        // Picking follows the move: a line across the middle of the shape hits its surface.
        const glm::dvec3 middle = (a + b) / 2.0;
        // The line must cross the shape, not run along it: x serves for a sphere or a capsule with
        // no extent in x, z for the others, which run mostly or wholly in the xy plane. Five units
        // to each side start and end well outside radius 1.
        const glm::dvec3 across = sphere || std::abs(b.x - a.x) < 1e-9 ? glm::dvec3(5, 0, 0) : glm::dvec3(0, 0, 5);
        glm::dvec3 hit;
        // A miss has to stop the test here, because hit is not initialised and is read next.
        ASSERT_TRUE(object->IntersectWithLine(middle + across, middle - across, hit));
        EXPECT_NEAR(sphere ? glm::length(hit - a) : DistanceToSegment(hit, a, b), 1.0, 2 * Facets);
    }
}

TEST_F(NavigationSceneInstrumentsTest, InstrumentLineReadsBackAsThePointerHistory) {
    auto pointer = Instrument("Pointer", 2, {1.5f, -2.25f, 3, 1});
    // Quarters are exact in binary and short in decimal, so the values can survive the trip
    // through text and be compared with plain equality below.
    for (int k = 0; k < 16; ++k)
        pointer.Matrix[k] = static_cast<float>(k) / 4.0f;
    Frame({pointer});
    const std::string line = LogLines(*set_).back();
    const std::string prefix = "IGTLSet::ProcessNewInstruments(610):  Instrument Name(Pointer), Type(2), Tip(1.50000, "
                               "-2.25000, 3.00000, 1.00000), Direction(";
    // The prefix stops before the direction's values, so those are not pinned here.
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    NavigationTrackingData parsed;
    // The whole log line goes in, function name included, so the parser has to find the fields
    // behind that lead.
    ASSERT_TRUE(parsed.ParseDescription(line));
    EXPECT_EQ(parsed.Name, "Pointer");
    EXPECT_EQ(parsed.Type, 2);
    EXPECT_EQ(parsed.Tip, pointer.Tip);
    EXPECT_EQ(parsed.Matrix, pointer.Matrix);
}

} // namespace
