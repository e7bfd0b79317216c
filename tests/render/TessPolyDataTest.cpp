/*
 * Feeds tessellator primitives of different kinds to the VTK conversion and walks the resulting
 * polygon cells. The cells are checked for count, valid point ids, a flat z of 0 and a common
 * winding, because a strip must come out as separate triangles that face the same way. Lists of
 * two primitives and of none cover appending and the empty result.
 */
#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include "render/TessPolyData.h"

namespace {

TEST(TessPolyDataTest, PrimitivesBecomeWholeTrianglesByKind) {
    struct Case {
        const char* name;
        int32_t kind;
        size_t vertices;
        vtkIdType cells;
    };
    const std::vector<Case> cases = {
        {"six triangle vertices", TessTriangles, 6, 2},
        // A seventh vertex makes no cell and no id past the last point.
        {"seven triangle vertices", TessTriangles, 7, 2},
        {"strip of five", TessTriangleStrip, 5, 3},
        {"fan of five", TessTriangleFan, 5, 3},
        {"lines", 0x0001, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TessPrimitive primitive;
        primitive.kind = c.kind;
        // A strip zig-zags; the others lie on a convex arc. Every triangle has area, so the
        // triangle filter keeps it.
        for (size_t i = 0; i < c.vertices; ++i)
            if (c.kind == TessTriangleStrip)
                primitive.vertices.emplace_back(static_cast<float>(i / 2), static_cast<float>(i % 2));
            else
                primitive.vertices.emplace_back(std::cos(0.3f * i) * 10.0f, std::sin(0.3f * i) * 10.0f);
        const auto polyData = TessPrimitivesToPolyData({primitive});
        ASSERT_NE(polyData, nullptr);
        // Triangles give a third of their vertices, rounded down. Strips and fans give two fewer
        // than their vertices, so five make three.
        EXPECT_EQ(polyData->GetNumberOfPolys(), c.cells);
        vtkCellArray* polys = polyData->GetPolys();
        // GetNextCell continues from the array's own cursor, so it has to be rewound first.
        polys->InitTraversal();
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        double orientation = 0.0;
        while (polys->GetNextCell(count, ids)) {
            ASSERT_EQ(count, 3);
            double p[3][3];
            for (int k = 0; k < 3; ++k) {
                EXPECT_LT(ids[k], polyData->GetNumberOfPoints());
                polyData->GetPoint(ids[k], p[k]);
                EXPECT_EQ(p[k][2], 0.0);
            }
            // Twice the signed area, whose sign gives the winding. In strip order the first
            // triangle here gives -1 and the second +1, so the conversion has to swap two ids in
            // alternate triangles. An orientation of 0 means no triangle has been seen yet, which
            // works because none has zero area.
            const double cross = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
            // A strip's triangles all keep one winding.
            if (orientation == 0.0)
                orientation = cross;
            else
                EXPECT_GT(orientation * cross, 0.0);
        }
    }
}

TEST(TessPolyDataTest, SeveralPrimitivesAreAppendedAndNoneGiveEmptyData) {
    TessPrimitive a = MakeTrianglePrimitive({{glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(0, 1)}});
    TessPrimitive b = MakeTrianglePrimitive({{glm::vec2(5, 5), glm::vec2(6, 5), glm::vec2(5, 6)}});
    EXPECT_EQ(TessPrimitivesToPolyData({a, b})->GetNumberOfPolys(), 2);
    // No primitives still give an object, so callers need no null check for this case.
    const auto empty = TessPrimitivesToPolyData({});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetNumberOfPoints(), 0);
}

} // namespace
