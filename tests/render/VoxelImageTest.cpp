/*
 * Checks that wrapping a caller's voxel buffer as a VTK image gives the same image as VTK's import
 * filter, and the same surface. For each scalar type and box, a ball of labels is written to a
 * byte buffer, both images are laid over that one buffer, and their geometry, scalars and data
 * addresses are compared. Each image then goes through the surface maker with the same transform,
 * and the resulting texts must be equal.
 */
#include <gtest/gtest.h>

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkImageImport.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/VolumeTextureObject.h"
#include "render/VoxelImage.h"

namespace {

// A ball of label voxels (1 inside, 0 outside) in a box whose extent need not start at 0, in the
// bytes of `scalarType`.
std::vector<unsigned char> BallVoxels(int scalarType, const int extent[6]) {
    // Extents include both ends, so 4..15 is 12 voxels.
    const int nx = extent[1] - extent[0] + 1, ny = extent[3] - extent[2] + 1, nz = extent[5] - extent[4] + 1;
    // The VTK array converts each double to the scalar type, which spares a branch per type.
    // CreateDataArray returns an owned reference, and TakeSmartPointer takes it over without
    // adding another.
    vtkSmartPointer<vtkDataArray> values = vtk::TakeSmartPointer(vtkDataArray::CreateDataArray(scalarType));
    values->SetNumberOfTuples(static_cast<vtkIdType>(nx) * ny * nz);
    // Runs with x fastest, then y, then z, the order in which VTK images store their points.
    vtkIdType index = 0;
    for (int z = 0; z < nz; ++z) {
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x, ++index) {
                // Distances are in voxels from the middle of the box, which lies between two
                // voxels for an even count: 5.5 for 12.
                const double dx = x - (nx - 1) / 2.0, dy = y - (ny - 1) / 2.0, dz = z - (nz - 1) / 2.0;
                // The radius is about 0.55 of the x count, so the ball reaches the box's x sides
                // while the corners stay outside. For 12 x 10 x 8 the limit is 43.2; the middle of
                // an x side gives at most 30.75 and a corner 62.75.
                values->SetTuple1(index, dx * dx + dy * dy + dz * dz <= 0.3 * nx * nx ? 1.0 : 0.0);
            }
        }
    }
    const size_t bytes = static_cast<size_t>(index) * static_cast<size_t>(values->GetDataTypeSize());
    std::vector<unsigned char> voxels(bytes);
    // Copied out because the array and its memory are freed on return.
    std::memcpy(voxels.data(), values->GetVoidPointer(0), bytes);
    return voxels;
}

// The image the surface makers made through VTK's import filter, read in place.
vtkSmartPointer<vtkImageData> Imported(int scalarType, void* voxels, const int extent[6], const double spacing[3]) {
    // The 1 passed with the pointer tells VTK not to free the voxels: they stay the caller's and
    // must outlive the image.
    vtkNew<vtkImageImport> import;
    import->SetDataScalarType(scalarType);
    import->SetNumberOfScalarComponents(1);
    import->SetWholeExtent(const_cast<int*>(extent));
    import->SetDataExtentToWholeExtent();
    import->SetDataSpacing(spacing[0], spacing[1], spacing[2]);
    import->SetDataOrigin(0, 0, 0);
    import->SetImportVoidPointer(voxels, 1);
    import->Update();
    // The returned smart pointer takes its own reference, so the image survives the filter, which
    // is destroyed here.
    return import->GetOutput();
}

// Gives the surface as text, so two surfaces can be compared with ==, or an empty string if the
// object has no geometry.
std::string Surface(vtkImageData* image) {
    vtkNew<vtkTransform> transform;
    transform->Translate(-3.0, 1.5, 2.0);
    VolumeTextureObject object(image, transform);
    return object.HasGeometry() ? object.WritePolyDataToString() : std::string();
}

TEST(VoxelImageTest, WrappedVoxelsGiveTheImportFiltersImageAndSurface) {
    struct Case {
        int scalarType;
        int extent[6];
        double spacing[3];
    };
    const Case cases[] = {
        {VTK_UNSIGNED_CHAR, {0, 11, 0, 9, 0, 7}, {1.0, 1.0, 1.0}},
        {VTK_SHORT, {0, 9, 0, 9, 0, 9}, {0.5, 0.75, 2.0}},
        {VTK_UNSIGNED_SHORT, {0, 7, 0, 12, 0, 5}, {1.25, 1.25, 3.0}},
        {VTK_INT, {0, 8, 0, 8, 0, 8}, {0.9765625, 0.9765625, 2.5}},
        {VTK_DOUBLE, {0, 10, 0, 6, 0, 9}, {2.0, 1.0, 0.5}},
        // The RT form's boxes start inside the image.
        {VTK_FLOAT, {4, 15, 7, 16, 2, 9}, {0.8, 0.8, 2.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scalarType);
        // Declared before both images, so it is destroyed after them; they point into this buffer
        // and hold no copy.
        std::vector<unsigned char> voxels = BallVoxels(c.scalarType, c.extent);
        vtkSmartPointer<vtkImageData> imported = Imported(c.scalarType, voxels.data(), c.extent, c.spacing);
        vtkNew<vtkImageData> wrapped;
        WrapVoxels(wrapped, c.scalarType, voxels.data(), c.extent, c.spacing);

        int importedExtent[6], wrappedExtent[6];
        imported->GetExtent(importedExtent);
        wrapped->GetExtent(wrappedExtent);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(wrappedExtent[i], importedExtent[i]);
        for (int i = 0; i < 3; ++i) {
            // Compared exactly, since both sides should carry the given spacing through without
            // arithmetic.
            EXPECT_EQ(wrapped->GetSpacing()[i], imported->GetSpacing()[i]);
            EXPECT_EQ(wrapped->GetOrigin()[i], imported->GetOrigin()[i]);
        }
        vtkDataArray* importedScalars = imported->GetPointData()->GetScalars();
        vtkDataArray* wrappedScalars = wrapped->GetPointData()->GetScalars();
        // Stops this test before the null pointer would be used below.
        ASSERT_NE(wrappedScalars, nullptr);
        EXPECT_EQ(wrappedScalars->GetDataType(), importedScalars->GetDataType());
        EXPECT_STREQ(wrappedScalars->GetClassName(), importedScalars->GetClassName());
        EXPECT_EQ(wrappedScalars->GetNumberOfComponents(), 1);
        EXPECT_EQ(wrappedScalars->GetNumberOfTuples(), importedScalars->GetNumberOfTuples());
        // EXPECT_STREQ also accepts two null names as equal, so arrays without a name pass.
        EXPECT_STREQ(wrappedScalars->GetName(), importedScalars->GetName());
        EXPECT_EQ(wrapped->GetScalarType(), imported->GetScalarType());
        // Both read the caller's voxels in place.
        EXPECT_EQ(wrappedScalars->GetVoidPointer(0), voxels.data());
        EXPECT_EQ(importedScalars->GetVoidPointer(0), voxels.data());

        const std::string surface = Surface(wrapped);
        // Needed because two failed surfaces would both be empty strings and compare as equal.
        EXPECT_FALSE(surface.empty());
        EXPECT_EQ(surface, Surface(imported));
    }
}

} // namespace
