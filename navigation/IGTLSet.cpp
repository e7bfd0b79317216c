/*
 * Turns the records of a navigation session into what the scene draws: scans become volumes, while
 * label maps, points, trajectories and tracked instruments become coloured meshes. The Load
 * methods convert and add on the caller's thread, whereas SetTrackingData merely stores a frame,
 * which the next Update turns into objects. An object carries its record's key as lookupName, and
 * the keys or records held from one load are how a later load or removal finds the old objects.
 * Voxel keys, points, trajectories and the pending frame have a lock apiece. Instruments are
 * placed from canonical meshes made once, where their length allows it.
 */
#include "navigation/IGTLSet.h"

#include <itkImage.h>
#include <vtkAppendPolyData.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkLineSource.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkStripper.h>
#include <vtkTransform.h>
#include <vtkTriangleFilter.h>
#include <vtkTubeFilter.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>
#include <glm/vec3.hpp>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "navigation/IGTLInterface.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationInterface.h"
#include "navigation/VoxelObjectCache.h"
#include "render/PatientFrame.h"
#include "render/SeriesVolume.h"
#include "render/VolumeTextureObject.h"
#include "render/VoxelImage.h"

namespace {

// Shared by the spheres and the sides of the tube, so that a capsule's tube and its round ends are
// equally fine.
constexpr int SphereResolution = 24;
// One switch for the whole process, atomic because a test may set it while another thread is in
// LoadScan.
std::atomic<bool> scanFault{false};

// Returns the source before it has run; it produces points when a filter connected to it is
// updated.
vtkSmartPointer<vtkSphereSource> SphereSource(float radius, double x, double y, double z) {
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(radius);
    sphere->SetCenter(x, y, z);
    sphere->SetThetaResolution(SphereResolution);
    sphere->SetPhiResolution(SphereResolution);
    return sphere;
}

// Triangulates (lines dropped) and strips; empty when the output has no points.
vtkSmartPointer<vtkPolyData> StripPolyData(vtkAlgorithmOutput* input) {
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(input);
    triangles->PassLinesOff();
    auto stripper = vtkSmartPointer<vtkStripper>::New();
    stripper->SetInputConnection(triangles->GetOutputPort());
    // Updating the last filter runs the whole pipeline connected above it.
    stripper->Update();
    vtkPolyData* output = stripper->GetOutput();
    if (!output || output->GetNumberOfPoints() == 0)
        return nullptr;
    // The returned smart pointer takes its own reference before the stripper goes, so the mesh
    // outlives the filters that made it.
    return output;
}

std::shared_ptr<VolumeTextureObject> StripIntoObject(vtkAlgorithmOutput* input) {
    vtkSmartPointer<vtkPolyData> output = StripPolyData(input);
    if (!output)
        return nullptr;
    return std::make_shared<VolumeTextureObject>(output.Get());
}

// The capsule before stripping: tube and end spheres, coincident points merged.
vtkSmartPointer<vtkCleanPolyData> TubePipeline(float radius, double x0, double y0, double z0, double x1, double y1,
                                               double z1) {
    // The connections hold references to the filters above them, so returning the last one keeps
    // the whole pipeline alive after the local pointers are gone.
    auto line = vtkSmartPointer<vtkLineSource>::New();
    line->SetPoint1(x0, y0, z0);
    line->SetPoint2(x1, y1, z1);
    auto tube = vtkSmartPointer<vtkTubeFilter>::New();
    tube->SetInputConnection(line->GetOutputPort());
    tube->SetRadius(radius);
    tube->SetNumberOfSides(SphereResolution);
    tube->SidesShareVerticesOn();
    // The tube's ends stay open because the two spheres of the same radius close them.
    tube->CappingOff();
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputConnection(tube->GetOutputPort());
    append->AddInputConnection(SphereSource(radius, x0, y0, z0)->GetOutputPort());
    append->AddInputConnection(SphereSource(radius, x1, y1, z1)->GetOutputPort());
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(append->GetOutputPort());
    return clean;
}

// An instrument's sphere or capsule, made once about the origin and then only placed: the
// capsule runs up the z axis over CanonicalLength, and its points past half that length (the
// far ring and far sphere) slide along z to the instrument's own length.
struct CanonicalShape {
    // The split at half this length sorts the points correctly while InstrumentRadius is below
    // 500: the near sphere reaches up to z = radius, and the far one down to 1000 - radius.
    static constexpr double CanonicalLength = 1000.0;
    vtkSmartPointer<vtkPolyData> mesh;
    // Packed x, y, z triples in the mesh's point order. The normals are either empty or as long as
    // the points.
    std::vector<float> points, normals;
    // One flag per point: 1 when it belongs to the end that slides.
    std::vector<uint8_t> far;

    // Takes a null mesh too, and then leaves the arrays empty, which Usable reports.
    explicit CanonicalShape(vtkSmartPointer<vtkPolyData> made) : mesh(std::move(made)) {
        if (!mesh)
            return;
        const vtkIdType count = mesh->GetNumberOfPoints();
        // The capsule has none: its pieces do not all carry normals.
        vtkDataArray* n = mesh->GetPointData()->GetNormals();
        for (vtkIdType i = 0; i < count; ++i) {
            // The pointer is into storage the next call may overwrite, so the three values are
            // copied out at once.
            const double* p = mesh->GetPoint(i);
            points.insert(points.end(), {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
            far.push_back(p[2] > CanonicalLength / 2 ? 1 : 0);
            if (n) {
                const double* v = n->GetTuple3(i);
                normals.insert(normals.end(),
                               {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])});
            }
        }
    }
    bool Usable() const { return !points.empty(); }
};

// Made at the first call and shared from then on; the language makes that first initialisation
// thread-safe. A shape that came out empty stays empty, as it is not tried again.
const CanonicalShape& InstrumentSphere() {
    static const CanonicalShape shape(StripPolyData(SphereSource(IGTLSet::InstrumentRadius, 0, 0, 0)->GetOutputPort()));
    return shape;
}

const CanonicalShape& InstrumentCapsule() {
    static const CanonicalShape shape(StripPolyData(
        TubePipeline(IGTLSet::InstrumentRadius, 0, 0, 0, 0, 0, CanonicalShape::CanonicalLength)->GetOutputPort()));
    return shape;
}

// Places the canonical shape at the tip, its z axis turned onto the segment to the end (a
// sphere: moved only). Reuses the object when given one; empty when the shape cannot be made.
std::shared_ptr<VolumeTextureObject> PlaceInstrument(std::shared_ptr<VolumeTextureObject> object, bool sphere,
                                                     const glm::dvec3& tip, const glm::dvec3& end) {
    // A reused object must come from this same shape, because the new positions replace the old
    // ones point for point. ProcessNewInstruments checks the kind before it passes one in.
    const CanonicalShape& shape = sphere ? InstrumentSphere() : InstrumentCapsule();
    if (!shape.Usable())
        return nullptr;
    // The identity axes serve the sphere, whose points are then merely shifted by the tip.
    glm::dvec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double slide = 0.0;
    if (!sphere) {
        // The segment must have a length, since it is divided by it; the caller sends segments
        // shorter than MinimumPlacedLength to MakeTubeObject instead.
        const glm::dvec3 segment = end - tip;
        const double length = glm::length(segment);
        const glm::dvec3 along = segment / length;
        // The helper must not be parallel to the segment, or the cross product would vanish and
        // could not be normalised. For along = (1, 0, 0) the y axis is taken, giving axes (0, 0,
        // -1), (0, 1, 0) and (1, 0, 0), a right-handed set.
        const glm::dvec3 helper = std::abs(along.x) < 0.9 ? glm::dvec3(1, 0, 0) : glm::dvec3(0, 1, 0);
        axes[0] = glm::normalize(glm::cross(helper, along));
        axes[1] = glm::cross(along, axes[0]);
        axes[2] = along;
        // For a length of 150 the slide is -850: the far ring moves from z = 1000 to 150 and the
        // far sphere goes with it. Sliding instead of scaling keeps the radius and the round ends
        // undistorted.
        slide = length - CanonicalShape::CanonicalLength;
    }
    const size_t count = shape.far.size();
    std::vector<float> points(count * 3), normals(shape.normals.size());
    for (size_t i = 0; i < count; ++i) {
        const float* p = &shape.points[3 * i];
        const double z = p[2] + (shape.far[i] ? slide : 0.0);
        const glm::dvec3 placed = tip + axes[0] * double(p[0]) + axes[1] * double(p[1]) + axes[2] * z;
        for (int k = 0; k < 3; ++k)
            points[3 * i + k] = static_cast<float>(placed[k]);
        if (normals.empty())
            continue;
        const float* n = &shape.normals[3 * i];
        // Normals are turned but not shifted by the tip, and they keep their length because the
        // axes are orthonormal.
        const glm::dvec3 turned = axes[0] * double(n[0]) + axes[1] * double(n[1]) + axes[2] * double(n[2]);
        for (int k = 0; k < 3; ++k)
            normals[3 * i + k] = static_cast<float>(turned[k]);
    }
    // A new object takes its connectivity from the canonical mesh; its points are overwritten
    // straight away, just as for a reused one.
    if (!object)
        object = std::make_shared<VolumeTextureObject>(shape.mesh.Get());
    if (!object->ReplacePoints(points, normals))
        return nullptr;
    return object;
}

std::string PositionText(const std::array<float, 3>& position) {
    return FormatVector3f(position[0], position[1], position[2], "(%x, %y, %z)");
}

std::string ColorText(const RGBAColor& rgba) {
    return FormatColorHex(rgba[0], rgba[1], rgba[2], rgba[3]);
}

template <typename Source> void ConvertVoxels(const unsigned char* voxels, size_t count, float* destination) {
    // The record's bytes need not be aligned for Source: they are copied a block at a time.
    constexpr size_t BlockValues = 1024;
    Source values[BlockValues];
    for (size_t at = 0; at < count; at += BlockValues) {
        // The last block may be short: 2500 values go as 1024, 1024 and 452.
        const size_t size = std::min(BlockValues, count - at);
        std::memcpy(values, voxels + at * sizeof(Source), size * sizeof(Source));
        ConvertToFloat(values, size, destination + at);
    }
}

// The record's voxels hold at least what its dimensions ask.
bool VoxelsComplete(const NavigationImageBase& record) {
    // A dimension of zero or less gives -1 and fails here, before the cast to unsigned could turn
    // it into a huge number. Voxels beyond what the dimensions need are accepted.
    const int64_t bytes = NavigationVoxelBytes(record);
    return bytes > 0 && static_cast<uint64_t>(bytes) <= record.Voxels.size();
}

} // namespace

// The count is in values, not bytes, and the destination must have room for that many floats. The
// caller must have checked that the voxels reach that far, as LoadScan does through
// VoxelsComplete.
void ConvertNavigationVoxels(int32_t scalarType, const unsigned char* voxels, size_t count, float* destination) {
    switch (scalarType) {
    case 3:
        // Single bytes have no alignment to respect, so they convert in place without the block
        // copy.
        ConvertToFloat(voxels, count, destination);
        break;
    case 4:
        ConvertVoxels<int16_t>(voxels, count, destination);
        break;
    case 5:
        ConvertVoxels<uint16_t>(voxels, count, destination);
        break;
    case 6:
        ConvertVoxels<int32_t>(voxels, count, destination);
        break;
    case 7:
        ConvertVoxels<uint32_t>(voxels, count, destination);
        break;
    case 10:
        ConvertVoxels<float>(voxels, count, destination);
        break;
    case 11:
        // Doubles are copied out one by one, again because the bytes may be unaligned, and pass
        // through TruncateVoxelValue before they are narrowed to float.
        for (size_t i = 0; i < count; ++i) {
            double value;
            std::memcpy(&value, voxels + i * sizeof(double), sizeof(double));
            destination[i] = static_cast<float>(TruncateVoxelValue(value));
        }
        break;
    default:
        // Any other type is read as signed bytes, in step with the 1 byte NavigationScalarBytes
        // gives for it.
        ConvertToFloat(reinterpret_cast<const int8_t*>(voxels), count, destination);
        break;
    }
}

// Must agree with the cases of ConvertNavigationVoxels: LoadScan multiplies voxel indices by this
// size to find where a range starts, so a type added to one switch belongs in the other as well.
int32_t NavigationScalarBytes(int32_t scalarType) {
    switch (scalarType) {
    case 4:
    case 5:
        return 2;
    case 6:
    case 7:
    case 10:
        return 4;
    case 11:
        return 8;
    default:
        return 1;
    }
}

// Bytes per voxel times the three dimensions: 512 x 512 x 100 voxels of type 4 need 2 x 512 x 512
// x 100 = 52,428,800 bytes. A dimension of zero or less gives -1.
int64_t NavigationVoxelBytes(const NavigationImageBase& record) {
    int64_t bytes = NavigationScalarBytes(record.ScalarType);
    for (int32_t dimension : record.Dimensions) {
        if (dimension <= 0)
            return -1;
        bytes *= dimension;
        // Past 2^40 no record holds the voxels; stopping here keeps the product from wrapping.
        if (bytes > (int64_t{1} << 40))
            return bytes;
    }
    return bytes;
}

std::string GetTrackerTypeName(uint32_t type) {
    switch (type) {
    case 1:
        return "Tracker";
    case 2:
        return "6D Instrument";
    case 3:
        return "3D Instrument";
    case 4:
        return "5D Instrument";
    default:
        return "Unknown Tracker Type";
    }
}

// Halves the diameter and keeps the radius within 1 to 100: 5 gives 2.5, 0 or a negative value
// gives 1, and 500 gives 100. NaN is tested first because both comparisons below are false for it
// and it would come out as the radius.
float NavigationMarkerRadius(float diameter) {
    if (std::isnan(diameter))
        return 1.0f;
    const float radius = diameter / 2.0f;
    if (radius <= 1.0f)
        return 1.0f;
    if (radius >= 100.0f)
        return 100.0f;
    return radius;
}

// The temporary source lives to the end of the whole expression, and the pipeline runs within it.
// Null when no mesh comes out.
std::shared_ptr<VolumeTextureObject> MakeSphereObject(float radius, double x, double y, double z) {
    return StripIntoObject(SphereSource(radius, x, y, z)->GetOutputPort());
}

std::shared_ptr<VolumeTextureObject> MakeTubeObject(float radius, double x0, double y0, double z0, double x1, double y1,
                                                    double z1) {
    return StripIntoObject(TubePipeline(radius, x0, y0, z0, x1, y1, z1)->GetOutputPort());
}

std::shared_ptr<VolumeTextureObject> ExtractVoxelSurface(std::shared_ptr<NavigationObject> object) {
    if (!object || !VoxelsComplete(*object))
        return nullptr;
    const auto& d = object->Dimensions;
    const auto& s = object->Spacing;
    int scalarType = VTK_UNSIGNED_CHAR;
    switch (object->ScalarType) {
    case 4:
        scalarType = VTK_SHORT;
        break;
    case 5:
        scalarType = VTK_UNSIGNED_SHORT;
        break;
    case 6:
    case 7:
        scalarType = VTK_INT;
        break;
    case 10:
        scalarType = VTK_FLOAT;
        break;
    case 11:
        scalarType = VTK_DOUBLE;
        break;
    default:
        break;
    }
    // An extent names its last index, so 256 voxels along an axis run from 0 to 255.
    const int extent[6] = {0, d[0] - 1, 0, d[1] - 1, 0, d[2] - 1};
    const double spacing[3] = {s[0], s[1], s[2]};
    // Read in place: the voxels stay the object's.
    auto image = vtkSmartPointer<vtkImageData>::New();
    WrapVoxels(image, scalarType, object->Voxels.data(), extent, spacing);

    auto orientation = vtkSmartPointer<vtkMatrix4x4>::New();
    // The record's matrix is stored row by row, which puts its translation at elements 3, 7 and
    // 11.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            orientation->SetElement(i, j, object->Orientation[4 * i + j]);
    // Half the volume's size along each axis, so that the matrix places its middle and not its
    // corner: 256 voxels of 0.5 give 64, and voxel 128 lands on the matrix's origin.
    const float hx = static_cast<float>(d[0]) * s[0] / 2.0f;
    const float hy = static_cast<float>(d[1]) * s[1] / 2.0f;
    const float hz = static_cast<float>(d[2]) * s[2] / 2.0f;
    // Pre-multiplied: an image point p lands at M * (p - h), then in RAS like the scene's other
    // objects: an LPS matrix's x and y turn round.
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Identity();
    if (object->Coordinates == PatientConvention::LPS)
        transform->Scale(-1.0, -1.0, 1.0);
    transform->Concatenate(orientation);
    transform->Translate(-hx, -hy, -hz);
    return std::make_shared<VolumeTextureObject>(image, transform);
}

// The default source looks the session up anew whenever it is called, so the set keeps no pointer
// to a session that may come and go.
IGTLSet::IGTLSet(const std::shared_ptr<DrawSettings>& settings, const std::shared_ptr<Camera>& camera)
    : VolumeTexture(camera, settings), sessionSource_([] { return FindIGTLInterface(); }) {
    name = "IGTLSet";
    SetLogPath(LocalLogPathBesideThreadLog("_IGTLSet.log"));
}

IGTLSet::~IGTLSet() = default;

void IGTLSet::InitializeVolumes() {
    VolumeTexture::InitializeVolumes();
}

// The meshes added here hold RAS coordinates, and this matrix takes them to the body's frame.
// Scans do not rely on it: LoadScan puts the conversion into the volume's own matrix.
glm::dmat4 IGTLSet::GetObjectFrame() {
    return PatientToBodyMatrix(PatientConvention::RAS);
}

void IGTLSet::Update() {
    // The flag is cleared before the frame is read. A frame that arrives during the processing
    // sets it again and is shown by the next Update; clearing it afterwards could lose that frame.
    // When several frames arrive between two updates, the last one is shown.
    if (newData_.exchange(false))
        ProcessNewInstruments();
    VolumeTexture::Update();
}

// An empty function is allowed and counts as having no session. The member has no lock, so replace
// it while no Update is running.
void IGTLSet::SetSessionSource(SessionSource source) {
    sessionSource_ = std::move(source);
}

// Stays in force for every set in the process until it is called again with false.
void IGTLSet::SetScanFaultForTesting(bool fault) {
    scanFault.store(fault);
}

// The line is a number the caller writes out, not the place of the call, so it stays the same when
// the source moves. The text reads like "IGTLSet::LoadScan(158):  Attempting to Load Image:
// nullptr".
void IGTLSet::LogLine(const char* operation, long line, const std::string& text) {
    Log(std::string(operation) + "(" + FormatString("%ld", line) + "):  " + text);
}

// Removes one object per entry, so a name listed twice takes away two objects of that name. Names
// that are not found are skipped.
void IGTLSet::RemoveObjectsByName(const std::vector<std::string>& lookupNames) {
    for (const std::string& lookupName : lookupNames)
        if (ObjectPointer found = FindObjectByName(lookupName))
            RemoveObject(found);
}

template <typename Record>
void IGTLSet::ReplaceHeld(CriticalSection& lock, std::vector<Record>& held, const std::vector<Record>& records) {
    // The keys are gathered from the old records before those are overwritten, since afterwards
    // nothing would tell which objects to remove. The lock ends with this method, so the loaders
    // build and add the new objects without it.
    ScopedLock locked(lock);
    std::vector<std::string> keys;
    for (const Record& record : held)
        keys.push_back(record.GetKey());
    RemoveObjectsByName(keys);
    held = records;
}

void IGTLSet::AddNamedObject(const std::shared_ptr<VolumeTextureObject>& object, const RGBAColor& rgba,
                             const std::string& displayName, const std::string& type, const std::string& lookupName) {
    // The fields are filled in before AddObject, so the object can be found by its lookupName as
    // soon as it is in the set. Reused instrument objects pass through here again with each frame.
    object->color = {rgba[0], rgba[1], rgba[2], rgba[3]};
    object->displayName = displayName;
    object->description = type;
    object->lookupName = lookupName;
    AddObject(object);
}

bool IGTLSet::LoadScan(std::shared_ptr<NavigationImage> image) {
    if (!image) {
        LogLine("IGTLSet::LoadScan", 158, "Attempting to Load Image: nullptr");
        return false;
    }
    LogLine("IGTLSet::LoadScan", 162, "Attempting to Load: " + image->GetKey());
    if (!VoxelsComplete(*image)) {
        ::Log("Image dropped (short voxel data): " + image->Meta.Name);
        return false;
    }
    try {
        using ImageType = itk::Image<float, 3>;
        auto volumeImage = ImageType::New();
        ImageType::SizeType size;
        ImageType::PointType origin;
        ImageType::SpacingType spacing;
        for (unsigned axis = 0; axis < 3; ++axis) {
            size[axis] = static_cast<ImageType::SizeValueType>(image->Dimensions[axis]);
            origin[axis] = image->Origin[axis];
            spacing[axis] = image->Spacing[axis];
        }
        // The image keeps the toolkit's checks of the geometry (a spacing of 0 fails here, as it
        // always did); its buffer is never made: the voxels convert straight into the volume.
        volumeImage->SetRegions(ImageType::RegionType(size));
        volumeImage->SetOrigin(origin);
        volumeImage->SetSpacing(spacing);
        if (scanFault.load())
            throw itk::ExceptionObject(__FILE__, __LINE__, "Injected image fault", "IGTLSet::LoadScan");
        double volumeSpacing[3], volumeOrigin[3], direction[3][3];
        uint64_t extent[3];
        // No direction was set on the image, so the identity is read back here; the scan's
        // rotation comes from the record's matrix further down. The buffered region is known
        // although no buffer was allocated, because SetRegions sets it.
        for (unsigned i = 0; i < 3; ++i) {
            volumeSpacing[i] = volumeImage->GetSpacing()[i];
            volumeOrigin[i] = volumeImage->GetOrigin()[i];
            extent[i] = volumeImage->GetBufferedRegion().GetSize()[i];
            for (unsigned j = 0; j < 3; ++j)
                direction[i][j] = volumeImage->GetDirection()(i, j);
        }
        const int32_t scalarType = image->ScalarType;
        const unsigned char* raw = image->Voxels.data();
        const size_t scalarBytes = static_cast<size_t>(NavigationScalarBytes(scalarType));
        auto volume = std::make_shared<SeriesVolume>();
        // Truncation through a whole number never gives -0, and whole numbers convert without it.
        const bool read = volume->SetFloatValues(
            image->Meta.Name, volumeSpacing, volumeOrigin, direction, extent,
            [=](size_t first, size_t last, float* out) {
                // The range is in voxels and excludes last: for 2-byte voxels, 1000 to 1500 starts
                // at byte 2000 and converts 500 values.
                ConvertNavigationVoxels(scalarType, raw + first * scalarBytes, last - first, out);
            },
            false);
        if (read) {
            const Matrix4f transposed = TransposeMatrix4f(image->Orientation);
            glm::dmat4 matrix(1.0);
            // The library indexes a matrix by column and then row. The x translation, element 3 of
            // the record's row order, is element 12 once transposed and lands in matrix[3][0].
            for (int k = 0; k < 16; ++k)
                matrix[k / 4][k % 4] = transposed[k]; // column by column
            // The matrix is in the patient frame its header names; the set draws in the body's. It
            // is the image's placement: a reset of the set's transforms keeps it.
            const glm::dmat4 placed = PatientToBodyMatrix(image->Coordinates) * matrix;
            volume->SetPlacementMatrix(glm::inverse(placed));
            volume->SetVolumeMatrix(placed);
            AddVolume(volume);
        }
        return true;
    } catch (const itk::ExceptionObject& error) {
        ::Log(std::string(error.GetLocation()) + "(" + FormatString("%u", error.GetLine()) +
              "): " + error.GetDescription());
    } catch (...) {
        ::Log("Unknown exception 2");
    }
    // Reached after an exception, which has been logged. The volume is added as the last step, so
    // a failure before that leaves the set as it was.
    return false;
}

bool IGTLSet::LoadVoxelObject(std::shared_ptr<NavigationObject> object) {
    if (!object) {
        LogLine("IGTLSet::LoadVoxelObject", 245, "Attempting to Load Voxel Object: nullptr");
        return false;
    }
    LogLine("IGTLSet::LoadVoxelObject", 249, "Attempting to Load Voxel Object: " + object->GetKey());
    const std::string lookupName = object->Meta.GetKey();
    // An object already in the set counts as loaded, which spares both the cache and the
    // extraction.
    if (FindObjectByName(lookupName))
        return true;
    // The record number stays in the cache's name: a label map sent anew under the same name is a
    // new record, never to be served the old mesh.
    const std::string path = VoxelObjectCachePath(lookupName);
    const NavigationObjectMeta& meta = object->Meta;
    // The cache is asked before the voxels are checked, so a record with short voxel data still
    // loads when its mesh is cached.
    if (auto cached = ReadVoxelObjectCache(path)) {
        AddVoxelMesh(cached, meta);
        return true;
    }
    if (!VoxelsComplete(*object)) {
        ::Log("Image dropped (short voxel data): " + meta.Name);
        return false;
    }
    if (auto extracted = ExtractVoxelSurface(object)) {
        // The mesh joins the set first, so that writing the cache file does not delay it.
        AddVoxelMesh(extracted, meta);
        WriteVoxelObjectCache(path, extracted);
    }
    return true;
}

void IGTLSet::AddVoxelMesh(const std::shared_ptr<VolumeTextureObject>& mesh, const NavigationObjectMeta& meta) {
    const std::string lookupName = meta.GetKey();
    // One lock spans adding the object and noting its key, so a removal on another thread sees
    // both or neither.
    ScopedLock lock(voxelLock_);
    AddNamedObject(mesh, meta.RGBA, meta.Name, "Voxel Object", lookupName);
    voxelKeys_.push_back(lookupName);
}

void IGTLSet::RemoveVoxelObject(const std::string& metaKey) {
    ScopedLock lock(voxelLock_);
    // Two loads of one object at once add it twice.
    const size_t count = std::erase(voxelKeys_, metaKey);
    // The name is repeated once per key erased, so two added copies are both removed. With no key
    // erased the list is empty, and an object of another kind under that name is left alone.
    RemoveObjectsByName(std::vector<std::string>(count, metaKey));
}

// Takes away label maps, points and trajectories; scans and instruments are not touched here. The
// voxel lock is released before the other two are taken, so no two of these locks are held
// together, and loading an empty list removes the old objects without adding new ones.
void IGTLSet::RemoveSessionObjects() {
    {
        ScopedLock lock(voxelLock_);
        ++sessionCount_;
        RemoveObjectsByName(voxelKeys_);
        voxelKeys_.clear();
    }
    LoadPoints({});
    LoadTrajectories({});
}

bool IGTLSet::LoadPoints(std::vector<NavigationPoint> points) {
    // The new points are held before any sphere exists. If one cannot be made, the spheres already
    // added stay in the set, and the next load still knows their keys and removes them.
    ReplaceHeld(pointsLock_, points_, points);
    unsigned long number = 0;
    for (const NavigationPoint& point : points) {
        ++number;
        LogLine("IGTLSet::LoadPoints", 315,
                "Point " + FormatString("%lu", number) + " location is: " + PositionText(point.Position) + " / " +
                    FormatString("%1.5f", point.Diameter) + " " + ColorText(point.RGBA));
        const auto& p = point.Position;
        auto sphere = MakeSphereObject(NavigationMarkerRadius(point.Diameter), p[0], p[1], p[2]);
        if (!sphere)
            return false;
        AddNamedObject(sphere, point.RGBA, point.Name, "Point of Interest", point.GetKey());
    }
    return true;
}

bool IGTLSet::LoadTrajectories(std::vector<NavigationTrajectory> trajectories) {
    ReplaceHeld(trajectoriesLock_, trajectories_, trajectories);
    unsigned long number = 0;
    for (const NavigationTrajectory& trajectory : trajectories) {
        ++number;
        const std::string size = " / " + FormatString("%1.5f", trajectory.Diameter) + " " + ColorText(trajectory.RGBA);
        const std::string n = FormatString("%lu", number);
        LogLine("IGTLSet::LoadTrajectories", 353,
                "Trajectory " + n + " start is: " + PositionText(trajectory.Entry) + size);
        LogLine("IGTLSet::LoadTrajectories", 354,
                "Trajectory " + n + " end is: " + PositionText(trajectory.Target) + size);
        const float radius = NavigationMarkerRadius(trajectory.Diameter);
        const auto& e = trajectory.Entry;
        const auto& t = trajectory.Target;
        std::shared_ptr<VolumeTextureObject> shape;
        // Types 1 and 2 mark a single end with a sphere, the entry or the target; any other value
        // draws the capsule between the two.
        if (trajectory.Type == 1)
            shape = MakeSphereObject(radius, e[0], e[1], e[2]);
        else if (trajectory.Type == 2)
            shape = MakeSphereObject(radius, t[0], t[1], t[2]);
        else
            shape = MakeTubeObject(radius, e[0], e[1], e[2], t[0], t[1], t[2]);
        if (!shape)
            return false;
        AddNamedObject(shape, trajectory.RGBA, trajectory.Name, "Trajectory", trajectory.GetKey());
    }
    return true;
}

// Replaces a frame that has not been shown yet, so frames do not queue up. The flag is raised
// after the frame is stored, so an Update that sees it finds this frame or a newer one.
bool IGTLSet::SetTrackingData(std::vector<NavigationTrackingData> frame) {
    ScopedLock lock(trackingLock_);
    pendingFrame_ = std::move(frame);
    newData_.store(true);
    return true;
}

// Returns a copy, so the caller works on it without holding up the thread that delivers frames.
std::vector<NavigationTrackingData> IGTLSet::GetTrackingData() {
    ScopedLock lock(trackingLock_);
    return pendingFrame_;
}

void IGTLSet::ProcessNewInstruments() {
    const std::vector<NavigationTrackingData> frame = GetTrackingData();
    std::vector<std::string> shownKeys;
    // The last shown frame may name instruments that were hidden; their keys match no object and
    // are skipped. Removed objects that instrumentShapes_ still owns stay alive and can be placed
    // again below.
    for (const NavigationTrackingData& shown : shownInstruments_)
        shownKeys.push_back(shown.GetKey());
    RemoveObjectsByName(shownKeys);

    // Asked after the removal, so instruments disappear from the scene when there is no session.
    const std::shared_ptr<NavigationInterface> session = sessionSource_ ? sessionSource_() : nullptr;
    if (!session)
        return;
    const std::map<std::string, bool> flags = session->GetTrackerFlags();
    std::map<std::string, InstrumentShape> placed;
    for (const NavigationTrackingData& record : frame) {
        // An instrument is shown when its name has a flag and the flag is true; a name without an
        // entry stays hidden.
        const auto flag = flags.find(record.Name);
        if (flag == flags.end() || !flag->second)
            continue;
        std::array<double, 4> tip;
        std::array<double, 4> direction;
        for (int i = 0; i < 4; ++i) {
            tip[i] = record.Tip[i];
            direction[i] = record.Direction[i];
        }
        const bool noDirection = record.Direction == std::array<float, 4>{0, 0, 0, 0};
        // These types take the axis from their matrix when no direction was sent; the identity
        // matrix gives (0, 0, -1, 0).
        if (noDirection && (record.Type == 2 || record.Type == 4)) {
            // The matrix times (0, 0, -1, 0): the negated third column, in single precision.
            for (int i = 0; i < 4; ++i)
                direction[i] = static_cast<double>(-record.Matrix[4 * i + 2]);
        } else if (noDirection) {
            // A direction equal to the tip is the mark for a sphere, tested below, so the other
            // types without a direction are drawn as balls.
            direction = tip;
        }
        LogLine("IGTLSet::ProcessNewInstruments", 610,
                "Instrument Name(" + record.Name + "), Type(" + FormatString("%ld", static_cast<long>(record.Type)) +
                    "), Tip" + FormatVector4d("(%x, %y, %z, %w)", tip[0], tip[1], tip[2], tip[3]) + ", Direction" +
                    FormatVector4d("(%x, %y, %z, %w)", direction[0], direction[1], direction[2], direction[3]) +
                    ", Transformation" + FormatMatrix4f(", ", false, record.Matrix));
        const glm::dvec3 at(tip[0], tip[1], tip[2]);
        // The direction is not normalised here, so the drawn length is InstrumentLength times the
        // direction's own length. A sphere ignores this end.
        const glm::dvec3 end = at + InstrumentLength * glm::dvec3(direction[0], direction[1], direction[2]);
        const bool sphere = tip == direction;
        const std::string key = record.GetKey();
        std::shared_ptr<VolumeTextureObject> shape;
        if (!sphere && glm::length(end - at) < MinimumPlacedLength) {
            // Too short to turn an axis onto: made whole.
            shape = MakeTubeObject(InstrumentRadius, at.x, at.y, at.z, end.x, end.y, end.z);
        } else {
            // The previous frame's object of this instrument moves when its shape kind is the
            // same; a key met twice in one frame gets an object of its own.
            std::shared_ptr<VolumeTextureObject> reused;
            const auto cached = instrumentShapes_.find(key);
            if (cached != instrumentShapes_.end() && cached->second.sphere == sphere && !placed.count(key))
                reused = cached->second.object;
            shape = PlaceInstrument(reused, sphere, at, end);
            // A tube made whole above is not recorded here, so the next frame does not try to
            // reuse a mesh whose points differ from the canonical ones.
            if (shape)
                placed[key] = {sphere, shape};
        }
        if (!shape) {
            instrumentShapes_ = std::move(placed);
            return;
        }
        AddNamedObject(shape, record.RGBA, record.Name, GetTrackerTypeName(static_cast<uint32_t>(record.Type)), key);
    }
    // Holds the shapes of this frame alone, so those of instruments that were absent or hidden are
    // released.
    instrumentShapes_ = std::move(placed);
    // Kept so that the next call knows which objects to remove.
    shownInstruments_ = frame;
}
