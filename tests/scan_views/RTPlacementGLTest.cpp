// Where an imported RT study is drawn, read back from a real GL context: an axial slice of the
// set (as the slice views draw it, the set's box 0..size mapped onto the window) and its region
// objects, against the DICOM geometry of a fixture whose dose grid lies centimetres and a
// fraction of a voxel off the CT's box. A dose of the CT's frame of reference is drawn where its
// patient coordinates put it; a dose of another frame of reference stays centred on the CT's box;
// a region's outline lies on the CT voxels it was rasterised from. A dose grid finer than the CT
// leaves the CT the reference, whole on its own box.
#include <GL/glew.h>

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <glm/vec3.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "../scans/ScansTestSupport.h"
#include "BoxViewTesting.h"
#include "RTFormGLTesting.h"
#include "RtStudyTesting.h"
#include "TestAtlasView.h"
#include "foundation/TaskQueue.h"
#include "render/BasicVolumeTexture.h"
#include "render/VolumeTexture.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomStudy.h"
#include "scans/views/RTForm.h"
#include "tools/dicom_fixtures/FixtureBuilders.h"
#include "tools/dicom_fixtures/FixtureImage.h"
#include "tools/dicom_fixtures/RtStudyFixtures.h"

namespace fixtures = dicom_fixtures;

namespace {

constexpr int Window = 480; // pixels for the CT's 120 mm box: 4 px/mm
const fixtures::RtGeometry Ct{{48, 48, 16}, {2.5, 2.5, 4.0}, {-60.0, -60.0, -30.0}, fixtures::AxialOrientation};

// A dose grid of square voxels: its corner voxel's position, spacing, columns (= rows) and frames.
struct DoseGrid {
    std::array<double, 3> origin;
    double spacing;
    int columns, frames;
    size_t Voxels() const { return static_cast<size_t>(columns) * columns * frames; }
};
// 20 x 20 x 10 voxels of 3 mm, their box centre (30.8, -19.4, -0.1) 32 mm, 18 mm and 0.1 mm
// from the CT's (-1.25, -1.25, 0).
constexpr DoseGrid CoarseDose{{2.3, -47.9, -13.6}, 3.0, 20, 10};
// The dose peaks on voxel (9, 10, 5) of the coarse grid.
constexpr std::array<int, 3> PeakVoxel = {9, 10, 5};
// A 1 mm grid of more voxels than the CT, over part of its box, holding the same peak.
constexpr DoseGrid FineDose{{-20.0, -40.0, -20.0}, 1.0, 80, 50};
const char* const PlanFrame = "2.25.95.100";
const char* const OtherFrame = "2.25.95.200";

std::array<double, 3> PeakPosition() {
    const DoseGrid& g = CoarseDose;
    return {g.origin[0] + g.spacing * PeakVoxel[0], g.origin[1] + g.spacing * PeakVoxel[1],
            g.origin[2] + g.spacing * PeakVoxel[2]};
}

// Patient position -> the set's box coordinates: mm from the CT box's right, anterior and
// superior corner (the body frame runs toward the left, the back and the feet).
glm::dvec3 InCtBox(const std::array<double, 3>& p) {
    const double superior = Ct.origin[2] + (Ct.size[2] - 0.5) * Ct.spacing[2];
    return {p[0] - (Ct.origin[0] - Ct.spacing[0] / 2), p[1] - (Ct.origin[1] - Ct.spacing[1] / 2), superior - p[2]};
}

glm::dvec3 CtBoxSize() {
    return {Ct.size[0] * Ct.spacing[0], Ct.size[1] * Ct.spacing[1], Ct.size[2] * Ct.spacing[2]};
}

struct Written {
    rt_study_testing::Study study;
    std::string ct, planDose, otherDose;
};

// The CT and the plan's dose on the grid share a frame of reference; a second dose of the same
// grid names another. The dose is a 6 mm Gaussian around the peak. The region "Target" is a 12 mm
// circle around the peak on the CT slices near it.
Written WriteStudy(const std::string& folder, const DoseGrid& grid) {
    fixtures::UidSource uids(95);
    fixtures::FixtureImage base;
    base.studyInstanceUid = uids.Next();
    base.patientId = "RT0095";
    base.patientName = "FIXTURE^PLACEMENT";
    base.signedPixels = true;
    base.rescaleIntercept = "-1024";
    base.rescaleSlope = "1";
    base.seriesDescription = "Placement CT";
    base.frameOfReferenceUid = PlanFrame;
    base.pixel = [](uint32_t x, uint32_t y, uint32_t) { return static_cast<int32_t>(1000 + (x * 7 + y * 3) % 50); };
    fixtures::WriteRtCt(uids, base, Ct, folder + "/ct", 95);

    Written written;
    for (const char* frame : {PlanFrame, OtherFrame}) {
        fixtures::FixtureImage dose =
            fixtures::RtDoseTemplate(base, static_cast<uint32_t>(grid.frames), grid.spacing, "0.001");
        dose.seriesDescription = std::string("Placement dose ") + frame;
        dose.seriesNumber = frame == PlanFrame ? "2" : "3";
        dose.frameOfReferenceUid = frame;
        dose.columns = static_cast<uint16_t>(grid.columns);
        dose.rows = static_cast<uint16_t>(grid.columns);
        dose.pixelSpacing = std::to_string(grid.spacing) + "\\" + std::to_string(grid.spacing);
        dose.position = grid.origin;
        dose.pixel = [grid](uint32_t x, uint32_t y, uint32_t k) {
            const std::array<double, 3> peak = PeakPosition();
            const uint32_t at[3] = {x, y, k};
            double r2 = 0.0;
            for (int a = 0; a < 3; ++a)
                r2 += std::pow(grid.origin[a] + grid.spacing * at[a] - peak[a], 2);
            return static_cast<int32_t>(std::lround(60000.0 * std::exp(-r2 / (2.0 * 6.0 * 6.0))));
        };
        fixtures::SeriesBuilder builder(uids, dose);
        EXPECT_TRUE(fixtures::WriteDicomFile(*fixtures::MakeImageDataset(builder.Image(1)),
                                             folder + "/dose-" + dose.seriesNumber + "/RD0001.dcm"));
        (frame == PlanFrame ? written.planDose : written.otherDose) = builder.base.seriesInstanceUid + " Dose Voolume1";
    }

    fixtures::RtRoi target{1, "Target", "255\\0\\0", true, true, {}};
    const auto peak = PeakPosition();
    for (int k = 7; k <= 9; ++k)
        target.contours.push_back(fixtures::RoundContour(Ct.origin[2] + k * Ct.spacing[2], peak[0], peak[1], 12.0, 48));
    fixtures::FixtureImage structures = base;
    structures.frameOfReferenceUid.clear();
    structures.seriesDescription = "Placement structures";
    structures.seriesNumber = "9";
    structures.modality = "RTSTRUCT";
    fixtures::WriteRtStructureSet(uids, structures, {target}, folder + "/structures/RS0001.dcm");

    written.study.directory = scans_test::LoadFolder(folder);
    written.study.study = written.study.directory->FindStudy(base.studyInstanceUid);
    if (const auto ct = scans_test::FindSeriesByDescription(*written.study.directory, "Placement CT"))
        written.ct = ct->GetTag(DCM_SeriesInstanceUID);
    return written;
}

struct Lit {
    size_t count = 0;
    glm::dvec3 centroid{0.0};
    double low[2] = {1e9, 1e9}, high[2] = {-1e9, -1e9}; // in mm of the box
};

// The pixels whose brightest channel reaches the fraction of the brightest pixel's.
Lit ReadLit(double fraction) {
    std::vector<uint8_t> rgba(static_cast<size_t>(Window) * Window * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Window, Window, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    auto value = [&](size_t i) { return std::max({rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]}); };
    int brightest = 0;
    for (size_t i = 0; i < rgba.size() / 4; ++i)
        brightest = std::max<int>(brightest, value(i));
    Lit lit;
    if (brightest == 0)
        return lit;
    const double mmPerPixel = CtBoxSize().x / Window;
    for (int y = 0; y < Window; ++y) {
        for (int x = 0; x < Window; ++x) {
            if (value(static_cast<size_t>(y) * Window + x) < fraction * brightest)
                continue;
            const double at[2] = {(x + 0.5) * mmPerPixel, (y + 0.5) * mmPerPixel};
            lit.centroid += glm::dvec3(at[0], at[1], 0.0);
            ++lit.count;
            for (int a = 0; a < 2; ++a) {
                lit.low[a] = std::min(lit.low[a], at[a] - mmPerPixel / 2);
                lit.high[a] = std::max(lit.high[a], at[a] + mmPerPixel / 2);
            }
        }
    }
    lit.centroid /= static_cast<double>(lit.count);
    return lit;
}

class RTPlacementGLTest : public RTFormGLTest {
  protected:
    void SetUp() override {
        OpenWithForm(Window);
        written_ = WriteStudy(temp_ / "placement", Grid());
        ASSERT_TRUE(written_.study.study);
        form_->LoadRTFolder(written_.study.study, nullptr);
        ASSERT_FALSE(form_->IsBusy());
        RunDrawPassTasks(true);
    }

    virtual DoseGrid Grid() const { return CoarseDose; }

    // The set's box coordinates fill the window, as the slice views map them; cleared.
    void BeginView() { BeginBoxView(CtBoxSize(), Window); }

    std::shared_ptr<BasicVolumeTexture> Volume(const std::string& name) {
        for (const auto& volume : set_->GetVolumes()) {
            if (volume && volume->name == name)
                return volume;
        }
        return nullptr;
    }

    // The axial slice of one volume at box height z, over the whole window; the pixels of at
    // least the fraction of the brightest.
    Lit DrawAxial(const std::shared_ptr<BasicVolumeTexture>& volume, double z, double fraction = 0.9) {
        BeginView();
        const glm::dvec3 size = CtBoxSize();
        set_->DrawAxialSlice({z, 1.0, 0.0, size.x, 0.0, size.y, 0.0, 0.0, size.x, size.y}, volume);
        return ReadLit(fraction);
    }

    testing_support::TempFolder temp_;
    Written written_;
};

TEST_F(RTPlacementGLTest, ADoseOfTheCtsFrameIsDrawnWhereItsPositionPutsItAndAnotherFramesStaysOnTheCtsBox) {
    ASSERT_EQ(set_->GetVolumes().size(), 3u);
    ASSERT_TRUE(set_->GetVolumes().front()->name.find("Dose") == std::string::npos) << "the CT is the reference";
    const glm::dvec3 peak = InCtBox(PeakPosition());
    // The other frame's grid keeps its box centred on the CT's: its peak voxel is drawn that far
    // from the CT box's centre as it lies from its own box's centre (its later frames toward the
    // head, upwards in the box).
    const DoseGrid& g = CoarseDose;
    const glm::dvec3 ownBox = CtBoxSize() / 2.0 + glm::dvec3((PeakVoxel[0] - (g.columns - 1) / 2.0) * g.spacing,
                                                             (PeakVoxel[1] - (g.columns - 1) / 2.0) * g.spacing,
                                                             -(PeakVoxel[2] - (g.frames - 1) / 2.0) * g.spacing);
    const struct {
        const std::string& name;
        glm::dvec3 expected;
    } cases[] = {{written_.planDose, peak}, {written_.otherDose, ownBox}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto volume = Volume(c.name);
        ASSERT_TRUE(volume);
        ASSERT_TRUE(volume->textureReady);
        const Lit lit = DrawAxial(volume, c.expected.z);
        ASSERT_GT(lit.count, 0u) << "nothing drawn";
        EXPECT_NEAR(lit.centroid.x, c.expected.x, 1.0);
        EXPECT_NEAR(lit.centroid.y, c.expected.y, 1.0);
    }
}

TEST_F(RTPlacementGLTest, ARegionsOutlineLiesOnTheCtVoxelsItWasRasterisedFrom) {
    const auto objects = set_->GetObjects();
    ASSERT_EQ(objects.size(), 1u);
    // The box of the mask's filled voxels (each spacing wide around its centre), over all slices.
    std::vector<float> mask;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ASSERT_EQ(masks_.count(0), 1u);
        mask = masks_.at(0);
    }
    int low[2] = {Ct.size[0], Ct.size[1]}, high[2] = {-1, -1};
    for (int k = 0; k < Ct.size[2]; ++k)
        for (int y = 0; y < Ct.size[1]; ++y)
            for (int x = 0; x < Ct.size[0]; ++x) {
                if (mask[(static_cast<size_t>(k) * Ct.size[1] + y) * Ct.size[0] + x] < 0.5f)
                    continue;
                const int at[2] = {x, y};
                for (int a = 0; a < 2; ++a) {
                    low[a] = std::min(low[a], at[a]);
                    high[a] = std::max(high[a], at[a]);
                }
            }
    ASSERT_GE(high[0], low[0]) << "an empty mask";

    // Seen from above, the object's outline is the box of its voxels' squares. The CT voxel i
    // spans i x spacing .. (i + 1) x spacing of the box.
    BeginView();
    glTranslated(CtBoxSize().x / 2, CtBoxSize().y / 2, CtBoxSize().z / 2);
    set_->DrawObjects();
    const Lit lit = ReadLit(0.5);
    ASSERT_GT(lit.count, 0u) << "nothing drawn";
    const double tolerance = Ct.spacing[0] / 4;
    for (int a = 0; a < 2; ++a) {
        SCOPED_TRACE(a == 0 ? "x" : "y");
        EXPECT_NEAR(lit.low[a], low[a] * Ct.spacing[a], tolerance);
        EXPECT_NEAR(lit.high[a], (high[a] + 1) * Ct.spacing[a], tolerance);
    }
}

// A dose grid finer than its CT, and of more voxels, over part of the CT's box: the CT stays the
// reference, whole on its own box, and the dose is placed on it where its position puts it.
class RTFineDoseGLTest : public RTPlacementGLTest {
  protected:
    DoseGrid Grid() const override { return FineDose; }
};

TEST_F(RTFineDoseGLTest, TheCtStaysTheReferenceAndIsDrawnWholeWithTheDoseOnIt) {
    const size_t ctVoxels = static_cast<size_t>(Ct.size[0]) * Ct.size[1] * Ct.size[2];
    ASSERT_GT(FineDose.Voxels(), ctVoxels);
    ASSERT_FALSE(written_.ct.empty());
    ASSERT_EQ(set_->GetVolumes().size(), 3u);
    EXPECT_EQ(set_->GetVolumes().front()->name, written_.ct);
    // The CT keeps its own grid; the plan's dose lies on the CT's box (at its own spacing), the
    // other frame's dose on its own.
    const auto ct = Volume(written_.ct);
    ASSERT_TRUE(ct);
    EXPECT_EQ((std::array<int, 3>{ct->width, ct->height, ct->depth}), Ct.size);
    const glm::dvec3 fineBox(FineDose.columns * FineDose.spacing, FineDose.columns * FineDose.spacing,
                             FineDose.frames * FineDose.spacing);
    const struct {
        const std::string& name;
        glm::dvec3 box;
    } boxes[] = {{written_.ct, CtBoxSize()}, {written_.planDose, CtBoxSize()}, {written_.otherDose, fineBox}};
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.name);
        const auto volume = Volume(box.name);
        ASSERT_TRUE(volume);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(volume->size[a], box.box[a], volume->spacing[a] / 2) << "axis " << a;
    }

    // The CT's middle slice covers the whole window: no part of it was cut to the dose's box.
    ASSERT_TRUE(ct->textureReady);
    const Lit whole = DrawAxial(ct, CtBoxSize().z / 2, 0.05);
    for (int a = 0; a < 2; ++a) {
        EXPECT_NEAR(whole.low[a], 0.0, Ct.spacing[a]) << "axis " << a;
        EXPECT_NEAR(whole.high[a], CtBoxSize()[a], Ct.spacing[a]) << "axis " << a;
    }
    const glm::dvec3 peak = InCtBox(PeakPosition());
    const auto dose = Volume(written_.planDose);
    ASSERT_TRUE(dose && dose->textureReady);
    const Lit lit = DrawAxial(dose, peak.z);
    ASSERT_GT(lit.count, 0u) << "nothing drawn";
    EXPECT_NEAR(lit.centroid.x, peak.x, 1.5);
    EXPECT_NEAR(lit.centroid.y, peak.y, 1.5);
}

} // namespace
