// Small meshes for the model tests, as legacy VTK poly-data text: a closed box and an open
// square, and model files made with the sample-atlas writer.
#pragma once

#include <glm/vec3.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "atlas/Element.h"
#include "render/ComplexObject.h"

// The closed box [low, high] of 12 triangles, outward faces.
inline std::string BoxText(const glm::dvec3& low, const glm::dvec3& high) {
    std::string text = "# vtk DataFile Version 3.0\nbox\nASCII\nDATASET POLYDATA\nPOINTS 8 double\n";
    for (int i = 0; i < 8; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", (i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y,
                      (i & 4) ? high.z : low.z);
        text += line;
    }
    text += "POLYGONS 12 48\n"
            "3 0 2 1\n3 1 2 3\n"  // z low
            "3 4 5 6\n3 5 7 6\n"  // z high
            "3 0 1 4\n3 1 5 4\n"  // y low
            "3 2 6 3\n3 3 6 7\n"  // y high
            "3 0 4 2\n3 2 4 6\n"  // x low
            "3 1 3 5\n3 3 7 5\n"; // x high
    return text;
}

// The open unit square in the plane z = 0.5 over x, y in [0, 1].
inline std::string OpenQuadText() {
    return "# vtk DataFile Version 3.0\nquad\nASCII\nDATASET POLYDATA\nPOINTS 4 double\n"
           "0 0 0.5\n1 0 0.5\n1 1 0.5\n0 1 0.5\nPOLYGONS 2 8\n3 0 1 2\n3 0 2 3\n";
}

inline std::shared_ptr<ComplexObject> UnitCube() {
    return MakeComplexObject(BoxText(glm::dvec3(0.0), glm::dvec3(1.0)));
}

// An element of the table with the given models (added as the model file adds them).
inline Element* ElementWithModels(int32_t id, std::initializer_list<std::shared_ptr<ComplexObject>> models) {
    Element* element = Element::Lookup(id, true);
    for (const auto& model : models)
        Element::AddModel(element, model);
    return element;
}
