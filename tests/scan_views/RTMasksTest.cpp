// The RT form's region masks in a real GL context: every slice of every region against a fill
// computed here from the fixture's own contour table (a point-in-polygon test of each voxel
// centre, no GL), the mesh objects made from them, the threads the build runs on, and a frame
// buffer that cannot be made.
#include <GL/glew.h>

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "../scans/ScansTestSupport.h"
#include "RTFormGLTesting.h"
#include "RtStudyTesting.h"
#include "TestAtlasView.h"
#include "foundation/TaskQueue.h"
#include "gui/GuiTheme.h"
#include "platform/WorkerGLContext.h"
#include "render/VolumeTexture.h"
#include "render/VolumeTextureObject.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/views/RTForm.h"
#include "tools/dicom_fixtures/FixtureImage.h"
#include "tools/dicom_fixtures/FixtureSets.h"
#include "tools/dicom_fixtures/RtStudyFixtures.h"

namespace fixtures = dicom_fixtures;

namespace {

using rt_study_testing::LoadStudy;
using rt_study_testing::Study;

const fixtures::RtStudy& FixtureStudy(const std::string& folder) {
    for (const auto& study : fixtures::RtStudies()) {
        if (study.folder == folder)
            return study;
    }
    throw std::runtime_error("no fixture study " + folder);
}

struct Point2 {
    double x, y;
};

// Even-odd crossing test; no voxel centre lies on a fixture edge.
bool Inside(const std::vector<Point2>& polygon, double x, double y) {
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

struct ExpectedRegion {
    std::string name;
    std::vector<float> mask;
};

// Region index in the series -> its fill: contours go to the last listed ROI of their number.
std::map<size_t, ExpectedRegion> ExpectedMasks(const fixtures::RtStudy& study) {
    const auto& g = study.ct;
    const std::array<double, 3> r = {g.orientation[0], g.orientation[1], g.orientation[2]};
    const std::array<double, 3> c = {g.orientation[3], g.orientation[4], g.orientation[5]};
    const std::array<double, 3> n = {r[1] * c[2] - r[2] * c[1], r[2] * c[0] - r[0] * c[2], r[0] * c[1] - r[1] * c[0]};
    auto dot = [&](const std::array<double, 3>& axis, const std::array<double, 3>& p) {
        return axis[0] * (p[0] - g.origin[0]) + axis[1] * (p[1] - g.origin[1]) + axis[2] * (p[2] - g.origin[2]);
    };
    std::vector<const fixtures::RtRoi*> listed;
    for (const auto& roi : study.rois) {
        if (roi.listed)
            listed.push_back(&roi);
    }
    const size_t w = g.size[0], h = g.size[1], d = g.size[2];
    std::map<size_t, ExpectedRegion> expected;
    for (const auto& roi : study.rois) {
        if (!roi.contoured)
            continue;
        size_t index = listed.size();
        for (size_t i = 0; i < listed.size(); ++i) {
            if (listed[i]->number == roi.number)
                index = i;
        }
        if (index == listed.size())
            continue;
        for (const auto& contour : roi.contours) {
            if (contour.type != "CLOSED_PLANAR")
                continue;
            std::vector<Point2> polygon;
            for (const auto& p : contour.points)
                polygon.push_back({dot(r, p), dot(c, p)});
            const double height = dot(n, contour.points.front());
            ExpectedRegion& region = expected[index];
            region.name = listed[index]->name;
            region.mask.resize(w * h * d, 0.0f);
            for (size_t k = 0; k < d; ++k) {
                if (std::fabs(height - k * g.spacing[2]) >= g.spacing[2] / 2)
                    continue;
                for (size_t j = 0; j < h; ++j) {
                    for (size_t i = 0; i < w; ++i) {
                        if (Inside(polygon, i * g.spacing[0], j * g.spacing[1]))
                            region.mask[(k * h + j) * w + i] = 1.0f;
                    }
                }
            }
        }
    }
    return expected;
}

fixtures::RtContour Outline(double z, const std::vector<std::array<double, 2>>& corners) {
    fixtures::RtContour contour;
    for (const auto& corner : corners)
        contour.points.push_back({corner[0], corner[1], z});
    return contour;
}

fixtures::RtContour Rectangle(double z, double x0, double x1, double y0, double y1) {
    return Outline(z, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// A CT of 48 x 40 x 12 voxels whose regions reach past every face of the image, with holes given
// as inner contours, several contours on one slice and slices left out between contoured ones.
// Vertices lie a quarter voxel off the voxel centres.
const fixtures::RtStudy& EdgeStudy() {
    static const fixtures::RtStudy study = [] {
        fixtures::RtStudy edges{
            "edges", {{48, 40, 12}, {1.0, 1.0, 2.0}, {-24.0, -20.0, 0.0}, fixtures::AxialOrientation}, {}};
        fixtures::RtRoi across{1, "Across", "0\\255\\0", true, true, {}};
        for (int k : {0, 1, 5, 11})
            across.contours.push_back(Rectangle(k * 2.0, -30.25, 30.25, -25.25, 25.25));
        fixtures::RtRoi holed{2, "Holed", "255\\0\\0", true, true, {}};
        for (int k : {2, 3, 5, 6, 7}) {
            holed.contours.push_back(Rectangle(k * 2.0, -20.25, 10.25, -12.25, 15.25));
            holed.contours.push_back(Rectangle(k * 2.0, -10.25, 0.25, -4.25, 5.25));
            holed.contours.push_back(Outline(k * 2.0, {{14.25, -18.25}, {21.75, -10.25}, {12.75, -6.25}}));
        }
        fixtures::RtRoi corner{3, "Corner", "0\\0\\255", true, true, {}};
        for (int k : {9, 10, 11})
            corner.contours.push_back(Outline(k * 2.0, {{-40.25, 30.25}, {-10.25, 30.25}, {-40.25, 5.75}}));
        edges.rois = {across, holed, corner};
        return edges;
    }();
    return study;
}

// Writes the study's CT and structure set below the folder and loads it.
Study WriteAndLoad(const fixtures::RtStudy& rt, const std::string& folder) {
    fixtures::UidSource uids(91);
    fixtures::FixtureImage base;
    base.studyInstanceUid = uids.Next();
    base.patientId = "RT0091";
    base.patientName = "FIXTURE^EDGES";
    base.seriesDescription = fixtures::series::RtStudyCt;
    base.seriesNumber = "1";
    fixtures::WriteRtCt(uids, base, rt.ct, folder + "/ct", 91);
    base.seriesDescription = "Edges structures";
    base.seriesNumber = "2";
    base.modality = "RTSTRUCT";
    fixtures::WriteRtStructureSet(uids, base, rt.rois, folder + "/structures/RS0001.dcm");
    Study loaded;
    loaded.directory = scans_test::LoadFolder(folder);
    loaded.study = loaded.directory->FindStudy(base.studyInstanceUid);
    return loaded;
}

// Index of one edge between neighbouring voxel centres: its lower voxel and its axis.
using VoxelEdge = std::array<int, 4>;

// The voxel-centre edges the surface of a fill crosses: one voxel inside, its neighbour outside,
// where the voxels past the image's faces count as outside.
std::set<VoxelEdge> CrossedEdges(const std::vector<float>& fill, const fixtures::RtGeometry& g) {
    auto inside = [&](int x, int y, int z) {
        if (x < 0 || y < 0 || z < 0 || x >= g.size[0] || y >= g.size[1] || z >= g.size[2])
            return false;
        return fill[(static_cast<size_t>(z) * g.size[1] + y) * g.size[0] + x] > 0.5f;
    };
    std::set<VoxelEdge> edges;
    for (int z = -1; z < g.size[2]; ++z)
        for (int y = -1; y < g.size[1]; ++y)
            for (int x = -1; x < g.size[0]; ++x)
                for (int a = 0; a < 3; ++a) {
                    const int next[3] = {x + (a == 0), y + (a == 1), z + (a == 2)};
                    if (inside(x, y, z) != inside(next[0], next[1], next[2]))
                        edges.insert({x, y, z, a});
                }
    return edges;
}

// Each mesh point of the object, moved back from the volume's centred and turned frame into voxel
// indices, must lie on a crossed edge of the fill, at the surface's level 0.49 from the outside
// centre; and every crossed edge must hold a point. A mask or an object placed a fraction of a
// voxel off, or a voxel wrongly filled or left out, fails here.
void ExpectSurfaceOnFill(ComplexObject& object, const std::vector<float>& fill, const fixtures::RtGeometry& g) {
    auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
    reader->ReadFromInputStringOn();
    reader->SetInputString(object.WritePolyDataToString());
    reader->Update();
    vtkPoints* points = reader->GetOutput() ? reader->GetOutput()->GetPoints() : nullptr;
    ASSERT_TRUE(points && points->GetNumberOfPoints() > 0);
    const double* o = g.orientation.data();
    // Columns: the row direction, the column direction, the normal.
    const double direction[3][3] = {{o[0], o[3], o[1] * o[5] - o[2] * o[4]},
                                    {o[1], o[4], o[2] * o[3] - o[0] * o[5]},
                                    {o[2], o[5], o[0] * o[4] - o[1] * o[3]}};
    const std::set<VoxelEdge> crossed = CrossedEdges(fill, g);
    std::set<VoxelEdge> found;
    size_t misplaced = 0;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        double u[3];
        int axis = -1;
        int lower[3];
        bool onEdge = true;
        for (int a = 0; a < 3; ++a) {
            // The body frame is the patient's LPS: its depth runs with the patient's +z.
            const double turnedBack = direction[0][a] * p[0] + direction[1][a] * p[1] + direction[2][a] * p[2];
            u[a] = turnedBack / g.spacing[a] + g.size[a] / 2.0 - 0.5;
            lower[a] = static_cast<int>(std::floor(u[a] + 0.01));
            if (std::fabs(u[a] - lower[a]) > 0.01) {
                onEdge = onEdge && axis < 0;
                axis = a;
            }
        }
        if (!onEdge || axis < 0) {
            ++misplaced;
            continue;
        }
        const VoxelEdge edge{lower[0], lower[1], lower[2], axis};
        const int upper[3] = {lower[0] + (axis == 0), lower[1] + (axis == 1), lower[2] + (axis == 2)};
        auto filled = [&](const int* at) {
            return at[0] >= 0 && at[1] >= 0 && at[2] >= 0 && at[0] < g.size[0] && at[1] < g.size[1] &&
                   at[2] < g.size[2] &&
                   fill[(static_cast<size_t>(at[2]) * g.size[1] + at[1]) * g.size[0] + at[0]] > 0.5f;
        };
        const double level = filled(lower) ? 0.51 : 0.49;
        if (!crossed.count(edge) || filled(lower) == filled(upper) || std::fabs(u[axis] - lower[axis] - level) > 0.01) {
            ++misplaced;
            continue;
        }
        found.insert(edge);
    }
    EXPECT_EQ(misplaced, 0u) << "of " << points->GetNumberOfPoints() << " points";
    EXPECT_EQ(found.size(), crossed.size()) << "crossed edges without a point";
}

class RTMasksTest : public RTFormGLTest {
  protected:
    void SetUp() override { OpenWithForm(64); }

    // Every slice of every region equals the fill; no other region has a mask.
    void ExpectMasks(const std::string& folder) {
        SCOPED_TRACE(folder);
        ExpectMasks(FixtureStudy(folder));
    }
    void ExpectMasks(const fixtures::RtStudy& study) {
        const auto expected = ExpectedMasks(study);
        std::lock_guard<std::mutex> lock(mutex_);
        ASSERT_EQ(masks_.size(), expected.size());
        const size_t slice = static_cast<size_t>(study.ct.size[0]) * study.ct.size[1];
        for (const auto& [index, region] : expected) {
            ASSERT_EQ(masks_.count(index), 1u) << region.name;
            const std::vector<float>& mask = masks_.at(index);
            ASSERT_EQ(mask.size(), region.mask.size());
            for (int k = 0; k < study.ct.size[2]; ++k) {
                size_t differ = 0, filled = 0;
                for (size_t v = k * slice; v < (k + 1) * slice; ++v) {
                    differ += mask[v] != region.mask[v] ? 1 : 0;
                    filled += region.mask[v] > 0.5f ? 1 : 0;
                }
                EXPECT_EQ(differ, 0u) << region.name << " slice " << k << " (" << filled << " voxels inside)";
            }
        }
    }
};

TEST_F(RTMasksTest, MasksOfEveryVariantEqualTheFill) {
    for (const char* folder : {"study", "spacing", "prone"}) {
        const Study study = LoadStudy(folder);
        ASSERT_TRUE(study.study) << folder;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            masks_.clear();
        }
        form_->LoadRTFolder(study.study, nullptr);
        EXPECT_FALSE(form_->IsBusy()) << folder;
        ExpectMasks(folder);
    }
}

// Each object lies on the voxel centres the volume draws: its surface is half a voxel outside the
// filled voxels' centres, so its bounds lie within three quarters of a voxel of them. An object
// half a voxel low has its low bound a voxel off and its high bound on the centres.
TEST_F(RTMasksTest, RegionsBecomeNamedColouredObjectsOnTheVolumesVoxelCentres) {
    const Study study = LoadStudy("study");
    form_->LoadRTFolder(study.study, nullptr);
    const auto objects = set_->GetObjects();
    const struct {
        const char* name;
        std::array<uint8_t, 4> colour;
    } expected[] = {{"Ring", {0, 255, 0, 255}},   {"Triangle", {255, 255, 255, 255}}, {"Edges", {0, 0, 255, 255}},
                    {"Short", {10, 20, 30, 255}}, {"After", {255, 255, 0, 255}},      {"Square", {255, 0, 0, 255}}};
    ASSERT_EQ(objects.size(), std::size(expected));
    const auto fills = ExpectedMasks(FixtureStudy("study"));
    const auto& g = FixtureStudy("study").ct;
    size_t i = 0;
    for (const auto& [index, region] : fills) {
        SCOPED_TRACE(region.name);
        const auto& object = objects[i];
        EXPECT_EQ(object->displayName, expected[i].name);
        EXPECT_EQ(object->color, expected[i].colour);
        EXPECT_EQ(object->description, "Region of Interest");
        // The filled voxels' centres, moved so the volume's centre is the origin.
        std::array<double, 3> low = {1e9, 1e9, 1e9}, high = {-1e9, -1e9, -1e9};
        for (int k = 0; k < g.size[2]; ++k)
            for (int y = 0; y < g.size[1]; ++y)
                for (int x = 0; x < g.size[0]; ++x) {
                    if (region.mask[(static_cast<size_t>(k) * g.size[1] + y) * g.size[0] + x] < 0.5f)
                        continue;
                    const int at[3] = {x, y, k};
                    for (int a = 0; a < 3; ++a) {
                        const double mm = (at[a] + 0.5) * g.spacing[a] - g.size[a] * g.spacing[a] / 2;
                        low[a] = std::min(low[a], mm);
                        high[a] = std::max(high[a], mm);
                    }
                }
        // The study is axial: the body's depth runs with the slices' rising z, toward the head.
        ASSERT_EQ(g.orientation, fixtures::AxialOrientation);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(object->BoundsMin()[a], low[a], 0.75 * g.spacing[a]) << "axis " << a;
            EXPECT_NEAR(object->BoundsMax()[a], high[a], 0.75 * g.spacing[a]) << "axis " << a;
        }
        ++i;
    }
    EXPECT_EQ(set_->GetVolumes().size(), 4u);
    EXPECT_EQ(set_->GetCurrentVolume(), set_->GetVolumes().back());
}

TEST_F(RTMasksTest, TheBuildRunsOnAWorkerWithAContextElseOnTheMainThread) {
    const Study study = LoadStudy("study");
    std::thread::id workerId;
    std::thread worker([&] {
        WorkerGLContext context;
        ASSERT_TRUE(context) << context.Error();
        workerId = std::this_thread::get_id();
        form_->LoadRTFolder(study.study, nullptr);
    });
    worker.join();
    EXPECT_FALSE(form_->IsBusy());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ASSERT_FALSE(threads_.empty());
        for (const auto& id : threads_)
            EXPECT_EQ(id, workerId);
        threads_.clear();
    }
    EXPECT_EQ(set_->GetObjects().size(), 6u);

    std::thread plain([&] { form_->LoadRTFolder(study.study, nullptr); });
    plain.join();
    EXPECT_TRUE(form_->IsBusy());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        EXPECT_TRUE(threads_.empty()) << "nothing built before the draw pass";
    }
    RunDrawPassTasks(true);
    EXPECT_FALSE(form_->IsBusy());
    std::lock_guard<std::mutex> lock(mutex_);
    ASSERT_FALSE(threads_.empty());
    for (const auto& id : threads_)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(set_->GetObjects().size(), 12u);
}

// Holes given as inner contours and several contours on one slice ("study", the edge study),
// regions past every face of the image (the edge study), turned ("prone") and unequal
// ("spacing") geometries: the masks equal the fill, and every object is the surface of its fill
// on the voxel centres the volume draws, closed past the image's faces.
TEST_F(RTMasksTest, EachObjectIsTheSurfaceOfItsFillOnTheVolumesVoxelCentres) {
    testing_support::TempFolder temp;
    struct Case {
        const fixtures::RtStudy* rt;
        Study study;
    } cases[] = {{&FixtureStudy("study"), LoadStudy("study")},
                 {&FixtureStudy("prone"), LoadStudy("prone")},
                 {&FixtureStudy("spacing"), LoadStudy("spacing")},
                 {&EdgeStudy(), WriteAndLoad(EdgeStudy(), temp / "edges")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rt->folder);
        ASSERT_TRUE(c.study.study);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            masks_.clear();
        }
        const size_t before = set_->GetObjects().size();
        form_->LoadRTFolder(c.study.study, nullptr);
        ASSERT_FALSE(form_->IsBusy());
        ExpectMasks(*c.rt);
        const auto objects = set_->GetObjects();
        size_t next = before;
        for (const auto& [index, region] : ExpectedMasks(*c.rt)) {
            SCOPED_TRACE(region.name);
            if (std::none_of(region.mask.begin(), region.mask.end(), [](float v) { return v > 0.5f; }))
                continue;
            ASSERT_LT(next, objects.size());
            ExpectSurfaceOnFill(*objects[next++], region.mask, c.rt->ct);
        }
        EXPECT_EQ(next, objects.size());
    }
}

TEST_F(RTMasksTest, AThemeTextColourLeavesTheMasksUnchanged) {
    const Study study = LoadStudy("study");
    const auto saved = GuiTheme.text;
    GuiTheme.text = {0, 255, 0};
    form_->LoadRTFolder(study.study, nullptr);
    GuiTheme.text = saved;
    ExpectMasks("study");
}

TEST_F(RTMasksTest, AReferenceWiderThanATextureLeavesTheGLStateAndAcceptsTheNextImport) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    ASSERT_LT(maxSize, 65535);
    auto directory = std::make_shared<DicomDirectory>();
    fixtures::FixtureImage image;
    image.studyInstanceUid = "2.25.93.1";
    image.seriesInstanceUid = "2.25.93.2";
    image.sopInstanceUid = "2.25.93.3";
    image.columns = static_cast<uint16_t>(maxSize + 1);
    image.rows = 2;
    image.orientation = fixtures::AxialOrientation;
    image.position = {0.0, 0.0, 0.0};
    directory->AddFile(std::shared_ptr<DcmDataset>(fixtures::MakeImageDataset(image).release()));
    auto wide = directory->FindStudy("2.25.93.1");
    ASSERT_TRUE(wide);

    GLint viewport[4] = {}, modelDepth = 0, projectionDepth = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelDepth);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
    form_->LoadRTFolder(wide, nullptr);
    EXPECT_FALSE(form_->IsBusy());
    EXPECT_TRUE(set_->GetObjects().empty());
    GLint framebuffer = -1, after[4] = {}, modelAfter = 0, projectionAfter = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, after);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelAfter);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionAfter);
    EXPECT_EQ(framebuffer, 0);
    EXPECT_EQ(std::vector<GLint>(after, after + 4), std::vector<GLint>(viewport, viewport + 4));
    EXPECT_EQ(modelAfter, modelDepth);
    EXPECT_EQ(projectionAfter, projectionDepth);
    EXPECT_NE(LogText().find("CheckFramebufferStatus"), std::string::npos) << LogText();

    const Study study = LoadStudy("study");
    form_->LoadRTFolder(study.study, nullptr);
    EXPECT_EQ(set_->GetObjects().size(), 6u) << "the next import is accepted";
}

} // namespace
