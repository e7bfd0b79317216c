#include "scans/ReferenceBox.h"

#include <itkIdentityTransform.h>
#include <itkImage.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Vector3 = std::array<double, 3>;

struct Grid {
    Vector3 origin{};
    Vector3 spacing{};
    std::array<size_t, 3> size{};
    // Column c is the patient direction of index axis c.
    std::array<Vector3, 3> axes{};
};

Grid GridOf(const FloatVolume& image) {
    Grid grid;
    const auto size = image.GetLargestPossibleRegion().GetSize();
    for (unsigned c = 0; c < 3; ++c) {
        grid.origin[c] = image.GetOrigin()[c];
        grid.spacing[c] = image.GetSpacing()[c];
        grid.size[c] = static_cast<size_t>(size[c]);
        for (unsigned r = 0; r < 3; ++r)
            grid.axes[c][r] = image.GetDirection()[r][c];
    }
    return grid;
}

// The centre of the voxels' extent: the middle of the first and last voxel centres.
Vector3 BoxCentre(const Grid& grid) {
    Vector3 centre = grid.origin;
    for (int c = 0; c < 3; ++c) {
        const double along = grid.spacing[c] * (static_cast<double>(grid.size[c]) - 1.0) / 2.0;
        for (int r = 0; r < 3; ++r)
            centre[r] += grid.axes[c][r] * along;
    }
    return centre;
}

double Dot(const Vector3& a, const Vector3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// ITK's linear interpolation inside the volume's box closed at both faces. ITK's own test takes
// [-0.5, size - 0.5) in index, which keeps a point on the box's first face but drops one on its
// last: which face of a dose grid is drawn would hang on the order its file lists the voxels in.
// Points on a face come out of the index arithmetic a rounding off it, hence the margin.
class BoxInterpolator : public itk::LinearInterpolateImageFunction<FloatVolume, double> {
  public:
    using Self = BoxInterpolator;
    using Superclass = itk::LinearInterpolateImageFunction<FloatVolume, double>;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);

    using Superclass::IsInsideBuffer;
    bool IsInsideBuffer(const ContinuousIndexType& index) const override {
        for (unsigned a = 0; a < 3; ++a) {
            if (!(index[a] >= m_StartContinuousIndex[a] - FaceMargin &&
                  index[a] <= m_EndContinuousIndex[a] + FaceMargin))
                return false;
        }
        return true;
    }

  private:
    // Of a voxel: far below any distance in a patient's coordinates, far above a rounding.
    static constexpr double FaceMargin = 1e-9;
};

} // namespace

bool SharesReferenceBox(const FloatVolume& volume, const FloatVolume& reference) {
    const Grid a = GridOf(volume), b = GridOf(reference);
    const Vector3 ca = BoxCentre(a), cb = BoxCentre(b);
    for (int r = 0; r < 3; ++r) {
        if (std::fabs(ca[r] - cb[r]) > 1e-3)
            return false;
        for (int c = 0; c < 3; ++c) {
            if (std::fabs(a.axes[c][r] - b.axes[c][r]) > 1e-6)
                return false;
        }
    }
    return true;
}

FloatVolumePointer ResampleOntoReferenceBox(const FloatVolume& volume, const FloatVolume& reference,
                                            size_t maximumVoxels) {
    const Grid in = GridOf(volume), ref = GridOf(reference);
    Grid out;
    out.axes = ref.axes;
    size_t count = 1;
    for (int a = 0; a < 3; ++a) {
        // The volume's axis nearest to this axis of the reference gives the spacing.
        int nearest = 0;
        for (int b = 1; b < 3; ++b) {
            if (std::fabs(Dot(in.axes[b], ref.axes[a])) > std::fabs(Dot(in.axes[nearest], ref.axes[a])))
                nearest = b;
        }
        out.spacing[a] = in.spacing[nearest];
        const double extent = ref.spacing[a] * static_cast<double>(ref.size[a]);
        out.size[a] = static_cast<size_t>(std::max(1.0, std::round(extent / out.spacing[a])));
        if (out.size[a] > maximumVoxels / count)
            return {};
        count *= out.size[a];
    }
    // Centred on the reference's box: the first voxel centre half the grid's span before it.
    out.origin = BoxCentre(ref);
    for (int a = 0; a < 3; ++a) {
        const double half = out.spacing[a] * (static_cast<double>(out.size[a]) - 1.0) / 2.0;
        for (int r = 0; r < 3; ++r)
            out.origin[r] -= out.axes[a][r] * half;
    }

    FloatVolume::SizeType size;
    FloatVolume::SpacingType spacing;
    FloatVolume::PointType origin;
    FloatVolume::DirectionType direction;
    for (unsigned a = 0; a < 3; ++a) {
        size[a] = out.size[a];
        spacing[a] = out.spacing[a];
        origin[a] = out.origin[a];
        for (unsigned r = 0; r < 3; ++r)
            direction[r][a] = out.axes[a][r];
    }

    // The filter gets its own image object on the volume's voxels: its pipeline sets the requested
    // region of its input, which the caller's volume keeps as it is.
    auto input = FloatVolume::New();
    input->Graft(&volume);
    auto resample = itk::ResampleImageFilter<FloatVolume, FloatVolume>::New();
    resample->SetInput(input);
    resample->SetTransform(itk::IdentityTransform<double, 3>::New());
    resample->SetInterpolator(BoxInterpolator::New());
    resample->SetDefaultPixelValue(0.0f);
    resample->SetSize(size);
    resample->SetOutputSpacing(spacing);
    resample->SetOutputOrigin(origin);
    resample->SetOutputDirection(direction);
    resample->Update();
    FloatVolumePointer image = resample->GetOutput();
    image->DisconnectPipeline();
    return image;
}
