// The one concrete mesh object: VTK poly data (or the surface of a label image) turned into
// triangle strips with normals, kept for picking and export, and drawn from a vertex array
// object, whole, with a matrix, clipped, or with solid caps where clip planes cut it.
// Made on any thread; its buffers are made on the main thread by a task it posts.
#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/ClipPlanes.h"
#include "render/RenderObject.h"

class vtkImageData;
class vtkPolyData;
class vtkTransform;

// Set and cleared by the object passes around their drawing (main thread): restart index
// 0xFFFFFFFF is enabled while it is true.
extern bool PrimitiveRestartFlag;

class ComplexObject : public RenderObject {
  public:
    ComplexObject();
    // Legacy VTK poly data text.
    explicit ComplexObject(const std::string& legacyPolyData);
    explicit ComplexObject(vtkPolyData* polyData);
    // The iso-surface of a 0/1 label image, optionally transformed; drawn without caps.
    ComplexObject(vtkImageData* labels, vtkTransform* transform);
    ~ComplexObject() override;
    ComplexObject(const ComplexObject&) = delete;
    ComplexObject& operator=(const ComplexObject&) = delete;

    void Draw2D() override {}
    void Draw3D() override;
    virtual void SetPolyData(vtkPolyData* polyData, bool skipOpenTest);
    virtual void SetImageData(vtkImageData* labels, vtkTransform* transform);
    virtual bool HasGeometry();
    // Moves the mesh's points and normals in place, 3 values each per point, in the mesh's own
    // point order (the strips stay): the bounds follow at once, the picking locators at their
    // next query and the GL buffers in a posted step. False, changing nothing, when the counts
    // do not match the mesh.
    bool ReplacePoints(const std::vector<float>& points, const std::vector<float>& normals);
    // Matrices are 16 doubles in GL column order; colours four RGBA bytes.
    virtual void DrawCappedWithMatrix(const uint8_t* rgba, ClipPlaneSet& planes, const double* matrix);
    virtual void DrawCapped(const uint8_t* rgba, ClipPlaneSet& planes);
    virtual void DrawWithMatrix(const uint8_t* rgba, const double* matrix);
    virtual void DrawMesh(const uint8_t* rgba);
    virtual void DrawClipped(const uint8_t* rgba, ClipPlaneSet& planes, const double* matrix);

    // The first hit of the segment a-b with the mesh (tolerance 0.001).
    bool IntersectWithLine(const glm::dvec3& a, const glm::dvec3& b, glm::dvec3& hit);
    // The distance from the point to the nearest mesh point within the radius, under the
    // object's lock; false without a point locator or with no point that near.
    bool ClosestPointDistance(const glm::dvec3& point, double radius, double& distance);
    // The mesh as binary legacy VTK text.
    std::string WritePolyDataToString();

    bool IsOpen() const { return open_; }
    bool HasNoCaps() const { return noCaps_; }
    // For a label image's surface read back from text: it is cut as when built from the labels.
    void MarkNoCaps() { noCaps_ = true; }
    glm::dvec3 BoundsMin() const { return boundsMin_; }
    glm::dvec3 BoundsMax() const { return boundsMax_; }
    // The vertex array object, 0 until the posted GL step made it.
    uint32_t VertexArray() const;
    int32_t IndexCount() const;

    struct Record;

  private:
    // Under the record's lock: rebuilds the picking locators after the points moved.
    void RefreshLocators();
    void DrawCapPasses(const uint8_t* rgba, ClipPlaneSet& planes, const double* matrix);
    void MeshPass(const uint8_t* rgba, const double* matrix);

    // Shared with the posted GL step, which holds it weakly: a step whose object is gone does
    // nothing.
    std::shared_ptr<Record> record_;
    bool open_ = false;
    bool noCaps_ = false;
    glm::dvec3 boundsMin_{1e299};
    glm::dvec3 boundsMax_{-1e299};
};

// A shared object from legacy VTK text; null when the text gives no geometry.
std::shared_ptr<ComplexObject> MakeComplexObject(const std::string& legacyPolyData);
// VTK's set-up, once per process: its factory list made, and its warnings and errors routed into
// the log instead of a console. Called before threads make their first VTK objects.
void SetUpVtk();
// True when some edge belongs to one polygon or strip triangle only: the surface is not closed.
bool HasBoundaryEdge(vtkPolyData* polyData);
