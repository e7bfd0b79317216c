// A VTK image laid over voxels its caller keeps: the label-surface makers read their voxels in
// place through it, as VTK's import filter would, without the image I/O library that filter
// lives in (and that the program's start would otherwise map).
#pragma once

class vtkImageData;

// Gives `image` the extent (x0, x1, y0, y1, z0, z1), the spacing, the origin (0, 0, 0) and one
// component of VTK scalar type `scalarType` (VTK_FLOAT, ...) read from `voxels`, which must hold
// the extent's voxels x fastest and outlive the image's use; VTK never frees them.
void WrapVoxels(vtkImageData* image, int scalarType, void* voxels, const int extent[6], const double spacing[3]);
