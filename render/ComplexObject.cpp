/*
 * Holds a triangle-strip surface, draws it with GL and answers picking and distance queries on it.
 * SetPolyData turns input into a stripped mesh with normals, builds the locators and posts a task
 * to the GL queue; that task copies the mesh into buffers, and until it has run DrawMesh draws
 * nothing. ReplacePoints moves the points of the same mesh and posts a refill. Tasks hold weak
 * pointers to the shared record, so an object may die before they run. The record's lock guards
 * the mesh and locators, while drawing reads the atomic handles without it.
 */
#include "render/ComplexObject.h"

#include <GL/glew.h>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkImageConstantPad.h>
#include <vtkImageData.h>
#include <vtkLogger.h>
#include <vtkMarchingCubes.h>
#include <vtkMergePoints.h>
#include <vtkModifiedBSPTree.h>
#include <vtkObjectFactory.h>
#include <vtkOutputWindow.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkPolyDataReader.h>
#include <vtkPolyDataWriter.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>
#include <vtkStripper.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include "foundation/Locks.h"
#include "foundation/Log.h"
#include "foundation/TaskQueue.h"
#include "gui/ControlLifetime.h"
#include "gui/GLWindow.h"
#include "render/GLHelpers.h"

bool PrimitiveRestartFlag = false;

namespace {

// Stands between strips in the index buffer. DrawMesh does not set up primitive restart itself, so
// the GL state must already have it on with this index.
constexpr uint32_t RestartMarker = 0xFFFFFFFFu;

// VTK's complaints (a cut model file, an empty text) belong in the log, not on a console.
class LogOutputWindow : public vtkOutputWindow {
  public:
    static LogOutputWindow* New();
    vtkTypeMacro(LogOutputWindow, vtkOutputWindow);
    void DisplayText(const char* text) override { Log(std::string("VTK: ") + (text ? text : "")); }
};
vtkStandardNewMacro(LogOutputWindow);

} // namespace

// Mesh, locators, strip indices and GL handles, under one lock.
struct ComplexObject::Record {
    CriticalSection lock;
    vtkSmartPointer<vtkPolyData> mesh;
    vtkSmartPointer<vtkModifiedBSPTree> cellLocator;
    // Not a k-d tree: VTK's k-d tree answers wrongly for points outside the mesh's bounds.
    vtkSmartPointer<vtkStaticPointLocator> pointLocator;
    // Set when the points moved after the locators were built: rebuilt at the next query.
    bool locatorsStale = false;
    // A buffer update is posted and has not run yet.
    std::atomic<bool> updatePosted{false};
    std::vector<uint32_t> strips;
    std::atomic<int32_t> indexCount{0};
    // 0 means that there are no buffers to draw. MakeBuffers stores it last, after the index
    // count, so a reader that sees a name also finds the count that belongs to it.
    std::atomic<uint32_t> vertexArray{0};
    // Raised by every new mesh; the buffers remember the one they were made from.
    uint64_t meshGeneration = 0;
    uint64_t builtGeneration = 0;
    uint32_t vertexBuffer = 0, normalBuffer = 0, indexBuffer = 0;
    uint32_t contextSerial = 0;
};

namespace {

void DeleteBuffers(uint32_t vertexArray, std::array<uint32_t, 3> buffers, uint32_t serial);

// Needs a current GL context and takes the record's lock itself. Two meshes set in quick
// succession post two tasks: the first to run builds from the newer mesh, and the second finds the
// generations equal and returns.
void MakeBuffers(const std::weak_ptr<ComplexObject::Record>& weak) {
    const auto record = weak.lock();
    if (!record || !GL::HasCurrentContext())
        return;
    ScopedLock lock(record->lock);
    vtkPolyData* mesh = record->mesh;
    if (!mesh || mesh->GetNumberOfPoints() == 0 || mesh->GetNumberOfStrips() == 0)
        return;
    if (record->vertexArray != 0) {
        if (record->builtGeneration == record->meshGeneration)
            return;
        // A new mesh replaced the one these buffers hold.
        DeleteBuffers(record->vertexArray.load(), {record->vertexBuffer, record->normalBuffer, record->indexBuffer},
                      record->contextSerial);
        record->vertexArray = 0;
        record->indexCount = 0;
        record->vertexBuffer = record->normalBuffer = record->indexBuffer = 0;
    }
    // Point ids are stored as 32-bit indices, and one equal to the marker would end a strip in the
    // middle.
    if (mesh->GetNumberOfPoints() >= static_cast<vtkIdType>(RestartMarker)) {
        Log("ComplexObject: too many points for 32-bit strip indices; no buffers made");
        return;
    }
    record->strips.clear();
    record->strips.reserve(16384);
    int32_t count = 0;
    vtkCellArray* strips = mesh->GetStrips();
    strips->InitTraversal();
    vtkIdType length = 0;
    const vtkIdType* ids = nullptr;
    while (strips->GetNextCell(length, ids)) {
        if (length <= 2)
            continue;
        for (vtkIdType i = 0; i < length; ++i)
            record->strips.push_back(static_cast<uint32_t>(ids[i]));
        record->strips.push_back(RestartMarker);
        count += static_cast<int32_t>(length) + 1;
    }
    if (record->strips.empty())
        return;
    // The marker after the last strip stays in the buffer but is not drawn: strips of 5 and 4 ids
    // store 6 + 5 = 11 indices, and 10 are drawn.
    --count;

    GL::ScopedAttrib attributes(GL_ALL_ATTRIB_BITS);
    GL::ScopedClientAttrib clientAttributes(GL_CLIENT_ALL_ATTRIB_BITS);
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    if (vertexArray == 0)
        return;
    // From here the vertex array object records the array pointers, the enabled arrays and the
    // index buffer, so DrawMesh has to bind nothing else.
    glBindVertexArray(vertexArray);
    std::vector<float> values;
    values.reserve(static_cast<size_t>(mesh->GetNumberOfPoints()) * 3);
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        values.insert(values.end(), {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glGenBuffers(1, &record->vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, record->vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(values.size() * sizeof(float)), values.data(),
                 GL_STATIC_DRAW);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    // Without normals the normal buffer's name stays 0, which UpdateBuffers and DeleteBuffers test
    // for.
    if (vtkDataArray* normals = mesh->GetPointData()->GetNormals()) {
        values.clear();
        for (vtkIdType i = 0; i < normals->GetNumberOfTuples(); ++i) {
            const double* n = normals->GetTuple3(i);
            values.insert(values.end(), {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])});
        }
        glEnableClientState(GL_NORMAL_ARRAY);
        glGenBuffers(1, &record->normalBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, record->normalBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(values.size() * sizeof(float)), values.data(),
                     GL_STATIC_DRAW);
        glNormalPointer(GL_FLOAT, 0, nullptr);
    }
    glGenBuffers(1, &record->indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, record->indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(record->strips.size() * sizeof(uint32_t)),
                 record->strips.data(), GL_STATIC_DRAW);
    // The vertex array must be unbound first: the index buffer binding is part of its state, and
    // unbinding that buffer while it is bound would leave it without indices.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    record->contextSerial = GL::ContextSerial();
    record->builtGeneration = record->meshGeneration;
    record->indexCount = count;
    record->vertexArray = vertexArray;
}

// Values of a three-component array as floats, n tuples.
std::vector<float> FloatTuples(vtkDataArray* array) {
    std::vector<float> values;
    const vtkIdType count = array->GetNumberOfTuples();
    values.reserve(static_cast<size_t>(count) * 3);
    for (vtkIdType i = 0; i < count; ++i) {
        // The returned pointer is to storage the array may reuse at the next call, so the values
        // are copied at once.
        const double* v = array->GetTuple3(i);
        values.insert(values.end(), {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])});
    }
    return values;
}

// Refills the vertex and normal buffers from moved points; makes them when they are not yet made.
void UpdateBuffers(const std::weak_ptr<ComplexObject::Record>& weak) {
    const auto record = weak.lock();
    if (!record)
        return;
    // Cleared before the points are read: a ReplacePoints that comes later posts a new update
    // instead of counting on this one. It is cleared without a context too, so that later moves
    // can still post.
    record->updatePosted = false;
    if (!GL::HasCurrentContext())
        return;
    if (record->vertexArray.load() == 0) {
        // Called before the lock is taken here, since MakeBuffers takes it itself; it uploads the
        // moved points along with the rest.
        MakeBuffers(weak);
        return;
    }
    ScopedLock lock(record->lock);
    vtkPolyData* mesh = record->mesh;
    if (!mesh || record->contextSerial != GL::ContextSerial())
        return;
    // The caller's buffer binding is put back at the end. The vertex array needs no change, as its
    // pointers name the same buffers and offsets.
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    const std::vector<float> points = FloatTuples(mesh->GetPoints()->GetData());
    glBindBuffer(GL_ARRAY_BUFFER, record->vertexBuffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(points.size() * sizeof(float)), points.data());
    vtkDataArray* normals = mesh->GetPointData()->GetNormals();
    if (normals && record->normalBuffer != 0) {
        const std::vector<float> values = FloatTuples(normals);
        glBindBuffer(GL_ARRAY_BUFFER, record->normalBuffer);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(values.size() * sizeof(float)), values.data());
    }
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(bound));
}

void DeleteBuffers(uint32_t vertexArray, std::array<uint32_t, 3> buffers, uint32_t serial) {
    // Names of an earlier main context went with it.
    if (serial != GL::ContextSerial())
        return;
    glDeleteVertexArrays(1, &vertexArray);
    for (uint32_t buffer : buffers)
        if (buffer != 0)
            glDeleteBuffers(1, &buffer);
}

// u = 4096 * unit(n x e), e the coordinate axis least aligned with n (the first on ties), so
// that no normal gives a degenerate quad.
void DrawCapQuad(const ClipPlane& plane) {
    const glm::dvec3 n(plane.equation[0], plane.equation[1], plane.equation[2]);
    const double lengthSquared = glm::dot(n, n);
    // A zero normal defines no plane, and the division by its squared length below would fail.
    if (lengthSquared == 0.0)
        return;
    int axis = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(n[i]) < std::fabs(n[axis]))
            axis = i;
    glm::dvec3 e(0.0);
    e[axis] = 1.0;
    const glm::dvec3 u = 4096.0 * glm::normalize(glm::cross(n, e));
    const glm::dvec3 v = glm::cross(glm::normalize(n), u);
    // The plane's point nearest the origin, for a normal of any length: (0, 0, 2, -6) gives 6 *
    // (0, 0, 2) / 4 = (0, 0, 3). The quad reaches 4096 units from it along u and v.
    const glm::dvec3 p0 = -plane.equation[3] * n / lengthSquared;
    GL::ScopedMatrix matrix;
    glTranslated(plane.translation.x, plane.translation.y, plane.translation.z);
    glBegin(GL_QUADS);
    for (const glm::dvec3& corner : {p0 - u - v, p0 + u - v, p0 + u + v, p0 - u + v})
        glVertex3d(corner.x, corner.y, corner.z);
    glEnd();
}

// Calls edge(lower id, higher id) for every edge of the polygons and strip triangles in mesh
// order. Edges of one point (repeated ids) and ids outside the points are no edges.
template <typename Edge> void ForEachEdge(vtkPolyData* polyData, vtkIdType pointCount, Edge edge) {
    const auto add = [&](vtkIdType a, vtkIdType b) {
        if (a == b || a < 0 || b < 0 || a >= pointCount || b >= pointCount)
            return;
        edge(std::min(a, b), std::max(a, b));
    };
    vtkIdType length = 0;
    const vtkIdType* ids = nullptr;
    vtkCellArray* polys = polyData->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(length, ids);) {
        if (length < 3)
            continue;
        for (vtkIdType i = 0; i + 1 < length; ++i)
            add(ids[i], ids[i + 1]);
        add(ids[length - 1], ids[0]);
    }
    vtkCellArray* strips = polyData->GetStrips();
    for (strips->InitTraversal(); strips->GetNextCell(length, ids);) {
        // A strip of n ids holds n - 2 triangles. Ids 0, 1, 2, 3 give the triangles 0 1 2 and 1 2
        // 3, so edge 1-2 is reported twice and the other four once. The alternating winding does
        // not matter, because an edge is passed with its lower id first.
        for (vtkIdType i = 0; i + 2 < length; ++i) {
            const vtkIdType a = ids[i], b = ids[i + 1], c = ids[i + 2];
            // Triangles that repeat an id have no area; their edges would falsify the counts.
            if (a == b || b == c || a == c)
                continue;
            add(a, b);
            add(b, c);
            add(a, c);
        }
    }
}

// Whether some point's list of higher neighbours holds one id exactly once.
template <typename Id> bool HasEdgeUsedOnce(vtkPolyData* polyData, vtkIdType pointCount) {
    // Edges bucketed by their lower id: one pass over the cells counts each bucket, a second
    // places the higher ids.
    std::vector<size_t> start(static_cast<size_t>(pointCount) + 1, 0);
    // Counts are stored one place up so that the running sum turns them into bucket starts. Edges
    // 0-1, 0-2 and 1-2 over three points count as 0, 2, 1, 0 and sum to 0, 2, 3, 3: bucket 0 is
    // entries 0 and 1, bucket 1 is entry 2, bucket 2 is empty.
    ForEachEdge(polyData, pointCount, [&](vtkIdType low, vtkIdType) { ++start[static_cast<size_t>(low) + 1]; });
    for (size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<Id> others(start.back());
    // The write position of each bucket; a copy, because the starts are needed again when the
    // buckets are read.
    std::vector<size_t> next(start.begin(), start.end() - 1);
    ForEachEdge(polyData, pointCount, [&](vtkIdType low, vtkIdType high) {
        others[next[static_cast<size_t>(low)]++] = static_cast<Id>(high);
    });
    for (size_t point = 0; point + 1 < start.size(); ++point) {
        Id* first = others.data() + start[point];
        Id* last = others.data() + start[point + 1];
        // A surface point has a handful of higher neighbours.
        if (last - first <= 16) {
            for (Id* i = first + 1; i < last; ++i)
                for (Id* j = i; j > first && *(j - 1) > *j; --j)
                    std::swap(*(j - 1), *j);
        } else {
            std::sort(first, last);
        }
        for (Id* run = first; run != last;) {
            Id* end = run + 1;
            while (end != last && *end == *run)
                ++end;
            // After sorting, equal ids stand together and the run length is the number of
            // triangles or polygons on that edge. Neighbours 5, 5, 7 give runs of 2 and 1, so the
            // edge to 7 is open. Three or more uses do not count as open.
            if (end - run == 1)
                return true;
            run = end;
        }
    }
    return false;
}

} // namespace

bool HasBoundaryEdge(vtkPolyData* polyData) {
    if (!polyData)
        return false;
    const vtkIdType pointCount = polyData->GetNumberOfPoints();
    if (pointCount <= 0)
        return false;
    // A boundary edge is one that a single polygon or strip triangle uses.
    if (static_cast<uint64_t>(pointCount) <= std::numeric_limits<uint32_t>::max())
        return HasEdgeUsedOnce<uint32_t>(polyData, pointCount);
    // Larger ids need the full type; the 32-bit form above keeps the neighbour list smaller when
    // vtkIdType has 64 bits.
    return HasEdgeUsedOnce<vtkIdType>(polyData, pointCount);
}

// May be called from several threads: one runs the setup, and the others wait until it is
// finished, so none goes on to use VTK half set up.
void SetUpVtk() {
    static std::once_flag once;
    std::call_once(once, [] {
        // VTK makes its factory list when it first needs it, unguarded: workers meeting that
        // moment together would each make one.
        vtkObjectFactory::GetRegisteredFactories();
        vtkSmartPointer<LogOutputWindow> window = vtkSmartPointer<LogOutputWindow>::New();
        vtkOutputWindow::SetInstance(window);
        // VTK's own logger would print the same complaints to stderr as well.
        vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
    });
}

// The constructors below delegate here, so VTK is set up and the record exists before they use
// either.
ComplexObject::ComplexObject() : record_(std::make_shared<Record>()) {
    SetUpVtk();
}

ComplexObject::ComplexObject(const std::string& legacyPolyData) : ComplexObject() {
    auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
    reader->ReadFromInputStringOn();
    reader->SetInputString(legacyPolyData);
    reader->Update();
    // An unreadable text that yields no points leaves the object without a mesh, which
    // MakeComplexObject reports as null.
    SetPolyData(reader->GetOutput(), false);
}

ComplexObject::ComplexObject(vtkPolyData* polyData) : ComplexObject() {
    if (polyData)
        SetPolyData(polyData, false);
}

ComplexObject::ComplexObject(vtkImageData* labels, vtkTransform* transform) : ComplexObject() {
    // SetImageData skips the open-edge test, so open_ says nothing about this surface; this flag
    // sends DrawCapPasses down the branch that clips without caps.
    noCaps_ = true;
    if (labels)
        SetImageData(labels, transform);
}

ComplexObject::~ComplexObject() {
    const uint32_t vertexArray = record_->vertexArray.load();
    if (vertexArray == 0)
        return;
    // The names are copied out because the record may be gone when the posted task runs. The
    // serial goes with them, so that DeleteBuffers can tell whether they still belong to the
    // current context.
    const std::array<uint32_t, 3> buffers{record_->vertexBuffer, record_->normalBuffer, record_->indexBuffer};
    const uint32_t serial = record_->contextSerial;
    // Vertex array objects belong to the main context alone.
    if (IsMainThread() && GL::HasCurrentContext())
        DeleteBuffers(vertexArray, buffers, serial);
    else
        GLTaskQueue().Post([vertexArray, buffers, serial] { DeleteBuffers(vertexArray, buffers, serial); });
}

void ComplexObject::Draw3D() {
    DrawMesh(color.data());
}

void ComplexObject::SetPolyData(vtkPolyData* polyData, bool skipOpenTest) {
    if (!polyData)
        return;
    // An empty input leaves the previous mesh, bounds and buffers in place.
    if (polyData->GetNumberOfPoints() == 0)
        return;
    ScopedLock lock(record_->lock);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    // Input that already has strips is taken as it is, without computing normals.
    if (polyData->GetNumberOfStrips() > 0) {
        mesh->DeepCopy(polyData);
    } else {
        // Normals before stripping: the normals filter breaks strips back into triangles.
        auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
        triangles->SetInputData(polyData);
        triangles->Update();
        auto stripper = vtkSmartPointer<vtkStripper>::New();
        vtkDataArray* normals = polyData->GetPointData()->GetNormals();
        if (normals && normals->GetNumberOfTuples() > 0) {
            stripper->SetInputConnection(triangles->GetOutputPort());
        } else {
            // This filter splits points along sharp edges by default, so the mesh can have more
            // points than the input. ReplacePoints must be given the count of the mesh.
            auto withNormals = vtkSmartPointer<vtkPolyDataNormals>::New();
            withNormals->SetInputConnection(triangles->GetOutputPort());
            withNormals->ComputePointNormalsOn();
            stripper->SetInputConnection(withNormals->GetOutputPort());
        }
        stripper->Update();
        mesh->DeepCopy(stripper->GetOutput());
    }
    record_->mesh = mesh;
    // Tells MakeBuffers that buffers already made hold an older mesh and must be replaced.
    ++record_->meshGeneration;
    double bounds[6];
    mesh->GetBounds(bounds);
    boundsMin_ = {bounds[0], bounds[2], bounds[4]};
    boundsMax_ = {bounds[1], bounds[3], bounds[5]};
    record_->cellLocator = vtkSmartPointer<vtkModifiedBSPTree>::New();
    record_->cellLocator->SetDataSet(mesh);
    record_->cellLocator->BuildLocator();
    record_->pointLocator = vtkSmartPointer<vtkStaticPointLocator>::New();
    record_->pointLocator->SetDataSet(mesh);
    record_->pointLocator->BuildLocator();
    // Tests the input and not the stripped mesh: points split by the normals filter would make the
    // sharp edges of a closed surface look open.
    if (!skipOpenTest)
        open_ = HasBoundaryEdge(polyData);
    std::weak_ptr<Record> weak = record_;
    // GL objects need the context, which the calling thread may not have, so the upload goes
    // through the queue.
    GLTaskQueue().Post([weak] { MakeBuffers(weak); });
}

void ComplexObject::SetImageData(vtkImageData* labels, vtkTransform* transform) {
    if (!labels)
        return;
    // Keeps the surface alive after the filters are gone. The lock below is given up before
    // SetPolyData, which takes it again.
    vtkSmartPointer<vtkPolyData> surface;
    {
        ScopedLock lock(record_->lock);
        int extent[6];
        labels->GetExtent(extent);
        auto pad = vtkSmartPointer<vtkImageConstantPad>::New();
        pad->SetInputData(labels);
        pad->SetConstant(0);
        // One voxel of 0 on each side, so 0..9 becomes -1..10. Without it a label touching the
        // edge of the image would get a surface with a hole there.
        pad->SetOutputWholeExtent(extent[0] - 1, extent[1] + 1, extent[2] - 1, extent[3] + 1, extent[4] - 1,
                                  extent[5] + 1);
        auto cubes = vtkSmartPointer<vtkMarchingCubes>::New();
        cubes->SetInputConnection(pad->GetOutputPort());
        cubes->ComputeNormalsOn();
        cubes->ComputeGradientsOff();
        cubes->ComputeScalarsOff();
        // With a count of one VTK takes the start of the range, so there is a single contour at
        // 0.49, about midway between background 0 and label 1.
        cubes->GenerateValues(1, 0.49, 0.51);
        // The default merge locator spreads a few hundred thousand surface points over cubic
        // buckets sized for a filled volume, so each bucket of the surface holds dozens of points
        // to compare; buckets two voxels wide keep that to a few. A point's id is still its
        // first insertion, so the surface is the same.
        auto merge = vtkSmartPointer<vtkMergePoints>::New();
        merge->AutomaticOff();
        // The padded size halved: 0..99 has 102 voxels with its margin and gets 51 buckets. The
        // lower limit of 1 keeps the locator valid.
        int divisions[3];
        for (int a = 0; a < 3; ++a)
            divisions[a] = std::max((extent[2 * a + 1] - extent[2 * a] + 3) / 2, 1);
        constexpr double MaxBuckets = 1 << 22;
        const double buckets = static_cast<double>(divisions[0]) * divisions[1] * divisions[2];
        if (buckets > MaxBuckets) {
            // Shrinks the three axes by one factor so that the product meets the limit of 4194304:
            // 201 buckets a side are 8120601, the factor is about 0.802, and 161 a side remain,
            // 4173281 in all.
            const double shrink = std::cbrt(MaxBuckets / buckets);
            for (int& count : divisions)
                count = std::max(static_cast<int>(count * shrink), 1);
        }
        merge->SetDivisions(divisions);
        cubes->SetLocator(merge);
        if (transform) {
            auto transformed = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
            transformed->SetInputConnection(cubes->GetOutputPort());
            transformed->SetTransform(transform);
            transformed->Update();
            surface = transformed->GetOutput();
        } else {
            cubes->Update();
            surface = cubes->GetOutput();
        }
    }
    SetPolyData(surface, true);
}

bool ComplexObject::ReplacePoints(const std::vector<float>& points, const std::vector<float>& normals) {
    {
        ScopedLock lock(record_->lock);
        vtkPolyData* mesh = record_->mesh;
        if (!mesh)
            return false;
        vtkDataArray* meshNormals = mesh->GetPointData()->GetNormals();
        const size_t count = static_cast<size_t>(mesh->GetNumberOfPoints());
        // Both arrays must fit the mesh exactly, three floats a point, with empty normals for a
        // mesh that has none; otherwise nothing is changed. The strips stay as they are, so the
        // new points must come in the mesh's own order.
        if (points.size() != count * 3 || normals.size() != (meshNormals ? count * 3 : 0))
            return false;
        vtkDataArray* meshPoints = mesh->GetPoints()->GetData();
        glm::dvec3 low(1e299), high(-1e299);
        for (size_t i = 0; i < count; ++i) {
            const double p[3] = {points[3 * i], points[3 * i + 1], points[3 * i + 2]};
            meshPoints->SetTuple(static_cast<vtkIdType>(i), p);
            low = glm::min(low, glm::dvec3(p[0], p[1], p[2]));
            high = glm::max(high, glm::dvec3(p[0], p[1], p[2]));
        }
        // SetTuple does not mark the array as changed; without these calls VTK could go on using
        // bounds computed from the old points.
        meshPoints->Modified();
        mesh->GetPoints()->Modified();
        if (meshNormals) {
            for (size_t i = 0; i < count; ++i) {
                const double n[3] = {normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]};
                meshNormals->SetTuple(static_cast<vtkIdType>(i), n);
            }
            meshNormals->Modified();
        }
        mesh->Modified();
        // The rebuild waits for the next query, so a run of moves without queries costs none.
        record_->locatorsStale = true;
        boundsMin_ = low;
        boundsMax_ = high;
    }
    // At most one refill waits at a time. It reads the points when it runs, so several moves
    // before then are covered by the same task.
    if (!record_->updatePosted.exchange(true)) {
        std::weak_ptr<Record> weak = record_;
        GLTaskQueue().Post([weak] { UpdateBuffers(weak); });
    }
    return true;
}

bool ComplexObject::HasGeometry() {
    ScopedLock lock(record_->lock);
    return record_->mesh && record_->mesh->GetNumberOfStrips() > 0;
}

uint32_t ComplexObject::VertexArray() const {
    return record_->vertexArray.load();
}

int32_t ComplexObject::IndexCount() const {
    return record_->indexCount.load();
}

// Must run in the context that made the buffers, since vertex array objects are not shared between
// contexts. The colour is set even when there is nothing to draw yet.
void ComplexObject::DrawMesh(const uint8_t* rgba) {
    glColor4ubv(rgba);
    const uint32_t vertexArray = record_->vertexArray.load();
    if (vertexArray == 0)
        return;
    glBindVertexArray(vertexArray);
    glDrawElements(GL_TRIANGLE_STRIP, record_->indexCount.load(), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}

void ComplexObject::DrawWithMatrix(const uint8_t* rgba, const double* matrix) {
    // Chosen before the scope below, so that the modelview stack is the one being pushed.
    glMatrixMode(GL_MODELVIEW);
    GL::ScopedMatrix pushed;
    glMultMatrixd(matrix);
    DrawMesh(rgba);
}

void ComplexObject::DrawClipped(const uint8_t* rgba, ClipPlaneSet& planes, const double* matrix) {
    glMatrixMode(GL_MODELVIEW);
    GL::ScopedMatrix pushed;
    GL::ScopedAttrib saved(GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The planes are set before the object's matrix is multiplied in, so they lie in the caller's
    // space and do not move with the object.
    EnableClipPlanes(planes);
    glMultMatrixd(matrix);
    DrawMesh(rgba);
    DisableClipPlanes(planes);
}

// One mesh pass, multiplied by the matrix when there is one.
void ComplexObject::MeshPass(const uint8_t* rgba, const double* matrix) {
    if (!matrix) {
        DrawMesh(rgba);
        return;
    }
    // The matrix lasts for this pass alone, so the planes and cap quads that DrawCapPasses sets
    // between passes stay in the caller's space.
    glMatrixMode(GL_MODELVIEW);
    GL::ScopedMatrix pushed;
    glMultMatrixd(matrix);
    DrawMesh(rgba);
}

void ComplexObject::DrawCapped(const uint8_t* rgba, ClipPlaneSet& planes) {
    if (planes.empty()) {
        DrawMesh(rgba);
        return;
    }
    DrawCapPasses(rgba, planes, nullptr);
}

void ComplexObject::DrawCappedWithMatrix(const uint8_t* rgba, ClipPlaneSet& planes, const double* matrix) {
    if (planes.empty()) {
        DrawWithMatrix(rgba, matrix);
        return;
    }
    DrawCapPasses(rgba, planes, matrix);
}

void ComplexObject::DrawCapPasses(const uint8_t* rgba, ClipPlaneSet& planes, const double* matrix) {
    glMatrixMode(GL_MODELVIEW);
    if (open_ || noCaps_) {
        // Caps need a closed surface: draw it clipped only.
        GL::ScopedAttrib saved(GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        EnableClipPlanes(planes);
        MeshPass(rgba, matrix);
        DisableClipPlanes(planes);
        return;
    }
    GL::ScopedAttrib saved(GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A clear value in the middle of an 8-bit stencil leaves room to count both ways, and the
    // wrapping operations lose nothing at the ends.
    glClearStencil(127);
    {
        GL::ScopedMatrix pushed;
        GL::ScopedAttrib polygon(GL_POLYGON_BIT | GL_COLOR_BUFFER_BIT);
        glEnable(GL_STENCIL_TEST);
        for (size_t i = 0; i < planes.size(); ++i) {
            // Count front and back faces behind the plane: inside the closed surface the
            // count differs from the cleared value, and there the cap is drawn.
            glClear(GL_STENCIL_BUFFER_BIT);
            EnableClipPlane(static_cast<int32_t>(i), planes[i]);
            glDepthMask(GL_FALSE);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            // Where the plane cuts away the front face and leaves the back one, the count is 127 -
            // 1 = 126 and the cap shows. Where both faces remain it returns to 127, and where both
            // are gone it was not touched. A surface with unpaired faces would get false caps.
            glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
            glStencilFuncSeparate(GL_FRONT, GL_ALWAYS, 0, ~0u);
            glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
            glStencilFuncSeparate(GL_BACK, GL_ALWAYS, 0, ~0u);
            MeshPass(rgba, matrix);
            // Turned off before the cap is drawn, because the quad lies exactly in this plane and
            // rounding could clip it.
            glDisable(GL_CLIP_PLANE0 + static_cast<GLenum>(i));
            planes[i].number = -1;
            glDepthMask(GL_TRUE);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            glStencilFunc(GL_NOTEQUAL, 127, ~0u);
            glColor4ubv(rgba);
            DrawCapQuad(planes[i]);
        }
        glDisable(GL_STENCIL_TEST);
    }
    glEnable(GL_DEPTH_TEST);
    // Now the planes apply together, so what remains of the surface is the part on the kept side
    // of them all.
    EnableClipPlanes(planes);
    MeshPass(rgba, matrix);
    DisableClipPlanes(planes);
    glDisable(GL_DEPTH_TEST);
}

// The caller must hold the record's lock, as the two query methods do. The locators are replaced
// by new ones built from the moved mesh.
void ComplexObject::RefreshLocators() {
    if (!record_->locatorsStale)
        return;
    record_->locatorsStale = false;
    record_->cellLocator = vtkSmartPointer<vtkModifiedBSPTree>::New();
    record_->cellLocator->SetDataSet(record_->mesh);
    record_->cellLocator->BuildLocator();
    record_->pointLocator = vtkSmartPointer<vtkStaticPointLocator>::New();
    record_->pointLocator->SetDataSet(record_->mesh);
    record_->pointLocator->BuildLocator();
}

// Tests the segment from a to b, with nothing found beyond b. The points are in the mesh's own
// coordinates, before any matrix given for drawing. hit is left alone when the result is false.
bool ComplexObject::IntersectWithLine(const glm::dvec3& a, const glm::dvec3& b, glm::dvec3& hit) {
    ScopedLock lock(record_->lock);
    RefreshLocators();
    if (!record_->cellLocator)
        return false;
    double p0[3] = {a.x, a.y, a.z}, p1[3] = {b.x, b.y, b.z}, x[3] = {}, pcoords[3] = {}, t = 0.0;
    int subId = 0;
    if (record_->cellLocator->IntersectWithLine(p0, p1, 0.001, t, x, pcoords, subId) == 0)
        return false;
    hit = {x[0], x[1], x[2]};
    return true;
}

// Measures to the nearest mesh point, not to the surface: 1 above the middle of a triangle whose
// corners are 5 away from that middle, the result is sqrt(26), about 5.1. distance is left alone
// when no point lies within the radius.
bool ComplexObject::ClosestPointDistance(const glm::dvec3& point, double radius, double& distance) {
    ScopedLock lock(record_->lock);
    RefreshLocators();
    if (!record_->pointLocator)
        return false;
    double x[3] = {point.x, point.y, point.z};
    double squared = 0.0;
    if (record_->pointLocator->FindClosestPointWithinRadius(radius, x, squared) < 0)
        return false;
    distance = std::sqrt(squared);
    return true;
}

// Writes the stripped mesh with its current points, including those moved by ReplacePoints. The
// text is binary and may hold zero bytes, so it must be kept as a string with its length. Without
// a mesh the result is empty.
std::string ComplexObject::WritePolyDataToString() {
    ScopedLock lock(record_->lock);
    if (!record_->mesh)
        return {};
    auto writer = vtkSmartPointer<vtkPolyDataWriter>::New();
    writer->SetInputData(record_->mesh);
    writer->SetFileTypeToBinary();
    writer->WriteToOutputStringOn();
    writer->Write();
    return writer->GetOutputStdString();
}

std::shared_ptr<ComplexObject> MakeComplexObject(const std::string& legacyPolyData) {
    auto object = std::make_shared<ComplexObject>(legacyPolyData);
    // Points alone are not enough: an input that leaves no strips cannot be drawn and gives null
    // as well.
    if (!object->HasGeometry())
        return nullptr;
    return object;
}
