/*
 * Lays a VTK data array of the requested scalar type over the caller's buffer, without copying it,
 * and makes it the image's point scalars.
 */
#include "render/VoxelImage.h"

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>

void WrapVoxels(vtkImageData* image, int scalarType, void* voxels, const int extent[6], const double spacing[3]) {
    image->SetExtent(extent[0], extent[1], extent[2], extent[3], extent[4], extent[5]);
    image->SetSpacing(spacing[0], spacing[1], spacing[2]);
    image->SetOrigin(0.0, 0.0, 0.0);
    vtkSmartPointer<vtkDataArray> scalars = vtk::TakeSmartPointer(vtkDataArray::CreateDataArray(scalarType));
    scalars->SetNumberOfComponents(1);
    // The import filter's name for its scalars.
    scalars->SetName("scalars");
    // Extents include both ends, so 0 to 9 is 10 voxels. Each factor is widened before
    // multiplying, which keeps the product out of int arithmetic.
    const vtkIdType count = static_cast<vtkIdType>(extent[1] - extent[0] + 1) *
                            static_cast<vtkIdType>(extent[3] - extent[2] + 1) *
                            static_cast<vtkIdType>(extent[5] - extent[4] + 1);
    // 1: the memory stays the caller's.
    scalars->SetVoidArray(voxels, count, 1);
    image->GetPointData()->SetScalars(scalars);
}
