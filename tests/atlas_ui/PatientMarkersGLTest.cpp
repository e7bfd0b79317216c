// DICOM series with one bright marker at the patient's left, front or head, written in each
// orientation and imported into sample area 1 as the image view's "Import Volume" does: the
// marker is drawn on the side the body area's letters name (L at +x, A at -y, the head away from
// slice 1 at +z) in the axial view (the slices it shows on while stepping, and where on them), in
// the Key form's side views and in the 3-D view: left toward L, front toward A, the head on the
// head-end slices and at the top of the side views and of the 3-D view.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "atlas/AtlasSwitches.h"
#include "atlas/Element.h"
#include "atlas_ui/KeyControlAxial.h"
#include "atlas_ui/KeyControlCoronal.h"
#include "atlas_ui/KeyControlSagittal.h"
#include "gui/Projection.h"
#include "render/BasicVolumeTexture.h"
#include "render/DrawSettings.h"
#include "render/SeriesVolume.h"
#include "render/VolumeTexture.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomSeries.h"
#include "scans/views/ScanImportJobs.h"
#include "scans/views/SeriesSet.h"
#include "tests/atlas_ui/AtlasFormGLTestSupport.h"
#include "tools/dicom_fixtures/FixtureBuilders.h"

namespace {

namespace fx = dicom_fixtures;
using atlas_form_gl::Changed;
using atlas_form_gl::Difference;
using atlas_form_gl::Frame;
using atlas_form_gl::ReadFrame;
using atlas_form_gl::Size;

// Pixels the scan or a crosshair changes: a clear change, not a blend's edge.
constexpr int Changing = 60;

// A 100 mm cube of 40 x 40 pixels of 2.5 mm and 20 slices 5 mm apart, centred on a patient point
// away from the origin; the marker is a 15 mm cube 32.5 mm from the scan's centre. On these grids
// the marker's voxels lie evenly about its centre in every orientation, and its depths fall on
// the middles of the atlas's 5 mm slices.
constexpr uint16_t Pixels = 40;
constexpr uint32_t Slices = 20;
constexpr double PixelSpacing = 2.5;
constexpr double SliceGap = 5.0;
constexpr double MarkerHalf = 7.5;
constexpr double Far = 32.5;
const glm::dvec3 ScanCentre(12.0, -30.0, 55.0);

struct Marker {
    const char* name;
    // LPS, from the scan's centre.
    glm::dvec3 patient;
    // Body frame, from the body area's centre: the L letter's side is +x, the A letter's -y and
    // the head +z (slice 1 is the feet end).
    glm::dvec3 body;
    // Where it lies from the body's centre on the screen (x right, y down) in the Key form's
    // sagittal view (anterior on the left, the head at the top), its coronal view (the patient's
    // right on the left, the head at the top), the axial views (R on the left, A at the top) and
    // the 3-D view at its default camera (the head at the top); zero along a view's normal or
    // where the view's turn gives no single direction.
    glm::dvec2 sagittal, coronal, axial, threeD;
};

const Marker Markers[] = {
    {"left", {Far, 0, 0}, {Far, 0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 0}},
    {"front", {0, -Far, 0}, {0, -Far, 0}, {-1, 0}, {0, 0}, {0, -1}, {0, 0}},
    {"head", {0, 0, Far}, {0, 0, Far}, {0, -1}, {0, -1}, {0, 0}, {0, -1}},
};

// The drawn marker lies from the body centre's pixel in the direction it should, and well away.
void ExpectToward(const glm::dvec2& drawn, const glm::dvec2& centre, const glm::dvec2& direction, const char* view) {
    if (direction == glm::dvec2(0.0))
        return;
    const glm::dvec2 offset = drawn - centre;
    EXPECT_GT(glm::dot(offset, direction), 10.0) << view << ": drawn at " << drawn.x << ", " << drawn.y
                                                 << ", the body's centre at " << centre.x << ", " << centre.y;
    EXPECT_GT(glm::dot(offset, direction), 0.9 * glm::length(offset)) << view << ": along the expected direction";
}

struct Orientation {
    const char* name;
    std::array<double, 6> cosines;
};

const Orientation Orientations[] = {
    {"axial", fx::AxialOrientation},
    {"sagittal", fx::SagittalOrientation},
    {"coronal", fx::CoronalOrientation},
};

glm::dvec3 Vector(double x, double y, double z) {
    return {x, y, z};
}

std::vector<fx::FixtureImage> MarkerSeries(fx::UidSource& uids, const Orientation& orientation, const Marker& marker) {
    const auto& c = orientation.cosines;
    const glm::dvec3 row = Vector(c[0], c[1], c[2]), column = Vector(c[3], c[4], c[5]);
    const glm::dvec3 normal = glm::cross(row, column);
    const double inPlane = (Pixels / 2.0 - 0.5) * PixelSpacing;
    const glm::dvec3 first = ScanCentre - inPlane * row - inPlane * column - (Slices / 2.0 - 0.5) * SliceGap * normal;
    fx::FixtureImage base = fx::MrTemplate(uids.Next(), std::string("Marker ") + marker.name, "7");
    base.columns = Pixels;
    base.rows = Pixels;
    base.pixelSpacing = "2.5\\2.5";
    base.sliceThickness = "5";
    const fx::SeriesBuilder builder(uids, base);
    std::vector<fx::FixtureImage> images = fx::Stack(builder, Slices, {first.x, first.y, first.z}, c, SliceGap);
    const glm::dvec3 centre = ScanCentre + marker.patient;
    for (fx::FixtureImage& image : images) {
        const glm::dvec3 position = Vector((*image.position)[0], (*image.position)[1], (*image.position)[2]);
        image.pixel = [=](uint32_t x, uint32_t y, uint32_t) {
            const glm::dvec3 p = position + double(x) * PixelSpacing * row + double(y) * PixelSpacing * column;
            const glm::dvec3 d = glm::abs(p - centre);
            return std::max({d.x, d.y, d.z}) < MarkerHalf ? 1000 : 0;
        };
    }
    return images;
}

class PatientMarkersGLTest : public atlas_form_gl::AtlasFormGLTest {
  protected:
    void SetUp() override {
        AtlasFormGLTest::SetUp();
        ShowEveryStructure(false);
        Settings().Opacity2DScanLeft = Settings().Opacity2DScanRight = 1.0f;
        Settings().DrawHoverCrosshairs = false;
    }
    DrawSettings& Settings() const { return *view_->GetDrawSettings(); }

    // The series imported into a new set of the atlas view; the set.
    std::shared_ptr<VolumeTexture> Import(const std::vector<fx::FixtureImage>& images) {
        const std::string folder = files_.Path() + "/" + images.front().seriesInstanceUid;
        const std::vector<std::string> paths = fx::WriteSeriesFiles(images, folder, 11);
        EXPECT_EQ(paths.size(), images.size());
        auto directory = std::make_shared<DicomDirectory>();
        for (const std::string& path : paths)
            AddDicomFileToDirectory(*directory, path);
        const auto series = directory->FindSeries(images.front().seriesInstanceUid);
        EXPECT_NE(series, nullptr);
        auto set = std::make_shared<VolumeTexture>(view_->CopyCamera(), view_->CopyDrawSettings());
        view_->SetVolume(set);
        const AddedSeriesVolume added = AddSeriesVolume(series, set, "Markers");
        EXPECT_TRUE(added.assembled);
        EXPECT_NE(added.volume, nullptr);
        view_->OnUpdate();
        view_->OnUpdate();
        return set;
    }

    glm::dvec3 BodyCentre() const { return glm::dvec3(Area().ScaleX, Area().ScaleY, Area().ScaleZ) / 2.0; }

    // Stepping through the axial view: the middle depths of the slices that show the scan.
    std::vector<double> DepthsShowingTheScan(VolumeTexture& set) {
        std::vector<double> shown;
        for (int32_t slice = Area().SliceStart; slice <= Area().SliceEnd; ++slice)
            if (Difference(Axial(set, slice, true, false), Axial(set, slice, false, false), Changing).pixels.size() >
                20u)
                shown.push_back((slice - Area().SliceStart + 0.5) * Area().thickness);
        return shown;
    }
    // The marker shows on a few neighbouring slices about its body depth.
    static void ExpectShownAbout(const std::vector<double>& shown, double depth, double thickness) {
        ASSERT_FALSE(shown.empty()) << "no slice shows the marker";
        EXPECT_LE(shown.size(), 4u);
        EXPECT_NEAR(shown.front(), depth, MarkerHalf + thickness / 2) << "the first slice showing it";
        EXPECT_NEAR(shown.back(), depth, MarkerHalf + thickness / 2) << "the last slice showing it";
        EXPECT_NEAR((shown.front() + shown.back()) / 2, depth, thickness / 2) << "its slices' middle";
    }

    // One frame of the atlas's axial view at the slice, with the scan and the crosshair as asked.
    Frame Axial(VolumeTexture& set, int32_t slice, bool scan, bool crosshair) {
        const auto volume = set.GetFirstVolume();
        scan ? set.ShowVolume(volume) : set.HideVolume(volume);
        Settings().DrawCrosshairs = crosshair;
        Settings().Enabled2D = true;
        Area().GoToSlice(slice);
        view_->OnUpdate();
        StartFrame();
        Area().Draw2D();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return ReadFrame();
    }

    Frame Key(Control& key, VolumeTexture& set, bool scan, bool crosshair) {
        const auto volume = set.GetFirstVolume();
        scan ? set.ShowVolume(volume) : set.HideVolume(volume);
        Settings().DrawCrosshairs = crosshair;
        StartFrame();
        key.Update();
        key.Draw();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return ReadFrame();
    }

    // One frame of the 3-D view with the scan at that opacity (its volume's hidden flag is not
    // read there).
    Frame ThreeD(float scanOpacity) {
        Settings().DrawCrosshairs = false;
        Settings().Opacity3DScan = scanOpacity;
        IgnoreModels = true;
        return ThreeDFrame();
    }

    // A body point's window pixel (GUI x, y: y down) through the matrices the 3-D view's last
    // frame drew the scan with (the body's corner at the origin).
    glm::dvec2 Project3D(const glm::dvec3& point) const {
        const BodyArea& area = Area();
        const glm::dvec4 clip = area.savedProjection3D * area.savedModelview3D * glm::dvec4(point, 1.0);
        const glm::dvec2 ndc(clip.x / clip.w, clip.y / clip.w);
        const auto& v = area.savedViewport3D;
        return {v[0] + (ndc.x + 1.0) * 0.5 * v[2], Size - (v[1] + (ndc.y + 1.0) * 0.5 * v[3])};
    }

    testing_support::TempFolder files_;
};

TEST_F(PatientMarkersGLTest, EachMarkerIsDrawnOnTheSideItsLetterNamesInEveryView) {
    ASSERT_EQ(Area().bodyTransform, glm::dmat4(1.0)) << "sample area 1 draws its scan in the body frame";
    const double thickness = Area().thickness;
    fx::UidSource uids(80);
    constexpr atlas_form_gl::Rect Big{56, 56, 400, 400};
    KeyControlAxial axial(nullptr, "KeyAxial", Big.top, Big.left, Big.width, Big.height);
    KeyControlSagittal sagittal(nullptr, "KeySagittal", Big.top, Big.left, Big.width, Big.height);
    KeyControlCoronal coronal(nullptr, "KeyCoronal", Big.top, Big.left, Big.width, Big.height);
    for (const Orientation& orientation : Orientations)
        for (const Marker& marker : Markers) {
            SCOPED_TRACE(std::string(orientation.name) + " series, marker at the patient's " + marker.name);
            const auto set = Import(MarkerSeries(uids, orientation, marker));
            ASSERT_NE(set->GetFirstVolume(), nullptr);
            // As loading a body area does: the scan keeps its placement.
            set->ResetTransform();
            const glm::dvec3 where = BodyCentre() + marker.body;
            Area().CursorPoint = where;

            // Stepping through the axial view: the marker shows about its body depth, and there
            // under the crosshair at its body point.
            const std::vector<double> shown = DepthsShowingTheScan(*set);
            ExpectShownAbout(shown, where.z, thickness);
            if (marker.body.z > 0.0 && !shown.empty()) {
                EXPECT_GT(shown.front(), Area().ScaleZ / 2) << "the head marker shows on the head end's slices";
            }
            const int32_t slice = Area().SliceStart + int32_t(std::floor(where.z / thickness));
            const Frame plain = Axial(*set, slice, false, false);
            const Changed scan = Difference(Axial(*set, slice, true, false), plain, Changing);
            const Changed crosshair = Difference(Axial(*set, slice, false, true), plain, Changing);
            ASSERT_GT(crosshair.pixels.size(), 20u);
            EXPECT_NEAR(scan.Centre().x, crosshair.Centre().x, 1.5) << "axial view";
            EXPECT_NEAR(scan.Centre().y, crosshair.Centre().y, 1.5) << "axial view";
            if (marker.axial != glm::dvec2(0.0)) {
                // The body's centre on the same slice.
                Area().CursorPoint = glm::dvec3(BodyCentre().x, BodyCentre().y, where.z);
                const Changed centre = Difference(Axial(*set, slice, false, true), plain, Changing);
                ExpectToward(scan.Centre(), centre.Centre(), marker.axial, "axial view");
                Area().CursorPoint = where;
            }

            // The Key form's views cut through the cursor point: the marker under its crosshair,
            // and off the body centre's crosshair (in the same cut) the way the view's sides name.
            const struct {
                Control* key;
                glm::dvec2 direction;
            } keys[] = {{&sagittal, marker.sagittal}, {&coronal, marker.coronal}, {&axial, marker.axial}};
            for (const auto& [key, direction] : keys) {
                SCOPED_TRACE(key->GetName());
                Area().CursorPoint = where;
                const Frame keyPlain = Key(*key, *set, false, false);
                const Changed keyScan = Difference(Key(*key, *set, true, false), keyPlain, Changing);
                const Changed keyCrosshair = Difference(Key(*key, *set, false, true), keyPlain, Changing);
                ASSERT_GT(keyCrosshair.pixels.size(), 20u);
                ASSERT_GT(keyScan.pixels.size(), 4u);
                EXPECT_NEAR(keyScan.Centre().x, keyCrosshair.Centre().x, 2.5);
                EXPECT_NEAR(keyScan.Centre().y, keyCrosshair.Centre().y, 2.5);
                if (direction != glm::dvec2(0.0)) {
                    Area().CursorPoint = BodyCentre();
                    const Changed centre = Difference(Key(*key, *set, false, true), keyPlain, Changing);
                    ASSERT_GT(centre.pixels.size(), 20u);
                    ExpectToward(keyScan.Centre(), centre.Centre(), direction, key->GetName().c_str());
                    Area().CursorPoint = where;
                }
            }

            // The 3-D view: the marker's pixels centre on its body point's projection.
            const Changed drawn = Difference(ThreeD(1.0f), ThreeD(0.0f), Changing);
            ASSERT_GT(drawn.pixels.size(), 20u);
            const glm::dvec2 projected = Project3D(where);
            // The view sees the body's length: the marker's mirror across the middle depth lies
            // well away from it.
            const glm::dvec3 mirror(where.x, where.y, Area().ScaleZ - where.z);
            if (std::abs(marker.body.z) > 0.0) {
                EXPECT_GT(glm::length(Project3D(mirror) - projected), 10.0);
            }
            EXPECT_NEAR(drawn.Centre().x, projected.x, 2.5) << "3-D view";
            EXPECT_NEAR(drawn.Centre().y, projected.y, 2.5) << "3-D view";
            ExpectToward(drawn.Centre(), Project3D(BodyCentre()), marker.threeD, "3-D view");
            view_->SetVolume(nullptr);
        }
}

// The body area's own series (SeriesSet, keyed by its UID) puts the head marker on the head
// end's slices, away from slice 1, imported from the DICOM files and read again from a cache file
// written with the voxels in the order every cache holds them (rising slice location).
TEST_F(PatientMarkersGLTest, TheAreasSeriesAndItsCachePutTheHeadOnTheHeadEndsSlices) {
    fx::UidSource uids(81);
    const std::vector<fx::FixtureImage> images = MarkerSeries(uids, Orientations[0], Markers[2]);
    const std::string uid = images.front().seriesInstanceUid;
    const std::string folder = files_.Path() + "/area-series";
    ASSERT_EQ(fx::WriteSeriesFiles(images, folder, 5).size(), images.size());
    const glm::dvec3 where = BodyCentre() + Markers[2].body;
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "from the cache" : "from the DICOM files");
        if (cached) {
            ASSERT_TRUE(BasicVolumeTexture::SaveVolumeFile(SeriesSet::FolderCachePath(folder, uid),
                                                           view_->GetVolume()->GetFirstVolume()));
            // Only the cache is left to read.
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().extension() == ".dcm")
                    std::filesystem::remove(entry.path());
        }
        ASSERT_TRUE(view_->SetUpSeriesVolume(folder, uid));
        view_->OnUpdate();
        const auto set = view_->GetVolume();
        ASSERT_NE(set, nullptr);
        set->ResetTransform();
        view_->OnUpdate();
        Area().CursorPoint = where;
        const std::vector<double> shown = DepthsShowingTheScan(*set);
        ExpectShownAbout(shown, where.z, Area().thickness);
        ASSERT_FALSE(shown.empty());
        EXPECT_GT(shown.front(), Area().ScaleZ / 2) << "on the head end's slices";
    }
}

} // namespace
