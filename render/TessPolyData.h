// Tessellated primitives as VTK poly data. Only for files that already use VTK.
#pragma once

#include <vtkSmartPointer.h>

#include <vector>

#include "render/Tessellation.h"

class vtkPolyData;

// Whole triangles of each primitive by its kind (strips keep their winding, fans and polygons
// fan out from the first vertex, other kinds give none), appended and passed through a
// triangle filter; an empty list gives empty poly data.
vtkSmartPointer<vtkPolyData> TessPrimitivesToPolyData(const std::vector<TessPrimitive>& primitives);
