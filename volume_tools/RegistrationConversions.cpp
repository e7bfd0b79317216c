// Parameter arrays to matrices, the centred frames of the images, the metric and image copy.
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkMersenneTwisterRandomVariateGenerator.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <thread>

#include "gui/DisplayState.h"
#include "volume_tools/RegistrationInternals.h"

// Matrix4d is a flat row-major array, while glm indexes a matrix as [column][row], so the indices
// swap on the way in. The entry in row 0, column 3 (flat index 3, the x translation) lands in
// result[3][0], the top of glm's fourth column.
glm::dmat4 RowMajorToTextureMatrix(const Matrix4d& matrix) {
    glm::dmat4 result(1.0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result[c][r] = matrix[static_cast<size_t>(4 * r + c)];
    return result;
}

// Exact inverse of RowMajorToTextureMatrix: the same index swap read the other way, so a round
// trip returns the same sixteen numbers.
Matrix4d TextureMatrixToRowMajor(const glm::dmat4& matrix) {
    Matrix4d result{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result[static_cast<size_t>(4 * r + c)] = matrix[c][r];
    return result;
}

namespace registration {

namespace {

// The upper-left 3x3 block as a glm matrix, again with row and column swapped. The stride stays 4
// because the source rows are four wide.
glm::dmat3 LinearPart(const Matrix4d& m) {
    glm::dmat3 result(1.0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result[c][r] = m[static_cast<size_t>(4 * r + c)];
    return result;
}

glm::dvec3 TranslationPart(const Matrix4d& m) {
    return {m[3], m[7], m[11]};
}

// Starts from the identity so that the bottom row stays 0 0 0 1, which the loops don't write.
Matrix4d Compose(const glm::dmat3& linear, const glm::dvec3& offset) {
    Matrix4d result = RegistrationFrames::IdentityMatrix();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            result[static_cast<size_t>(4 * r + c)] = linear[c][r];
        result[static_cast<size_t>(4 * r + 3)] = offset[r];
    }
    return result;
}

// (A, o) with o = t + c - A c, c the centre when three fixed parameters are given.
Matrix4d AboutCentre(const glm::dmat3& linear, const glm::dvec3& translation, const Parameters& centre) {
    // With any other number of fixed parameters c stays 0, and the offset is then the plain
    // translation.
    glm::dvec3 c(0.0);
    if (centre.size() == 3)
        c = glm::dvec3(centre[0], centre[1], centre[2]);
    // Folding the centre into the offset lets the matrix be applied to points directly. For A = 2
    // I, c = (10, 0, 0) and t = 0 the offset is 10 - 20 = -10, so the centre maps to 2 * 10 - 10 =
    // 10 and stays in place.
    return Compose(linear, translation + c - linear * c);
}

} // namespace

Matrix4d RegistrationFrames::IdentityMatrix() {
    return {1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
}

// Four processors give 2 * 4 - 1 = 7 work units. hardware_concurrency may return 0 when the count
// is unknown; the formula would then give -1, which the lower bound lifts to 1.
itk::ThreadIdType MetricWorkUnits() {
    int64_t processors = ProcessorCount;
    if (processors <= 0)
        processors = static_cast<int64_t>(std::thread::hardware_concurrency());
    return static_cast<itk::ThreadIdType>(std::max<int64_t>(1, 2 * processors - 1));
}

Metric::Pointer CreateRegistrationMetric() {
    auto metric = Metric::New();
    metric->SetNumberOfHistogramBins(128);
    metric->SetNumberOfSpatialSamples(100000);
    // Setting the threshold also switches it on: fixed-image voxels darker than 0.04 are not taken
    // as samples, so the threshold depends on the intensity scale of the fixed image.
    metric->SetFixedImageSamplesIntensityThreshold(0.04f);
    metric->SetComputeGradient(true);
    itk::Statistics::MersenneTwisterRandomVariateGenerator::GetInstance()->SetSeed(SampleSeed);
    // The metric took its own sample seed when it was made; the global seed above does not reach it.
    metric->ReinitializeSeed(SampleSeed);
    metric->SetNumberOfWorkUnits(MetricWorkUnits());
    return metric;
}

void CopyImage(const FloatVolume* source, FloatVolume* target) {
    const auto region = source->GetLargestPossibleRegion();
    // The regions must be set before Allocate, which sizes the buffer from them. A start index
    // other than zero is carried over, and CentredFrameToPhysical counts on it.
    target->SetRegions(region);
    target->Allocate();
    itk::ImageRegionConstIterator<FloatVolume> from(source, region);
    itk::ImageRegionIterator<FloatVolume> to(target, region);
    // Both iterators walk the same region in the same order, so testing one for the end is enough.
    for (from.GoToBegin(), to.GoToBegin(); !from.IsAtEnd(); ++from, ++to)
        to.Set(from.Get());
    target->SetSpacing(source->GetSpacing());
    target->SetDirection(source->GetDirection());
    target->SetOrigin(source->GetOrigin());
}

Matrix4d TranslationParametersToMatrix(Parameters parameters) {
    Matrix4d matrix = RegistrationFrames::IdentityMatrix();
    // Parameters 0, 1 and 2 go to flat indices 3, 7 and 11. A shorter array leaves the remaining
    // translations at 0.
    for (unsigned i = 0; i < 3 && i < parameters.size(); ++i)
        matrix[4 * i + 3] = parameters[i];
    return matrix;
}

Matrix4d VersorParametersToMatrix(Parameters parameters, const Parameters& centre) {
    auto transform = VersorTransform::New();
    if (centre.size() == 3)
        transform->SetFixedParameters(centre);
    transform->SetParameters(parameters);
    const auto& rotation = transform->GetMatrix();
    // The offset already includes the centre (t + c - R c), unlike the transform's translation, so
    // it can go into the last column as it is.
    const auto offset = transform->GetOffset();
    Matrix4d matrix = RegistrationFrames::IdentityMatrix();
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 3; ++c)
            matrix[4 * r + c] = rotation(r, c);
        matrix[4 * r + 3] = offset[r];
    }
    return matrix;
}

Matrix4d AffineParametersToMatrix(Parameters parameters, const Parameters& centre) {
    // Nine matrix entries and three translations are read below, so a shorter array gives the
    // identity instead of a read past its end.
    if (parameters.size() < 12)
        return RegistrationFrames::IdentityMatrix();
    glm::dmat3 linear(1.0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            linear[c][r] = parameters[static_cast<unsigned>(3 * r + c)];
    return AboutCentre(linear, glm::dvec3(parameters[9], parameters[10], parameters[11]), centre);
}

Matrix4d CentredFrameToPhysical(const FloatVolume* image) {
    const auto region = image->GetLargestPossibleRegion();
    const auto& spacing = image->GetSpacing();
    const auto& origin = image->GetOrigin();
    const auto& direction = image->GetDirection();
    glm::dmat3 d(1.0);
    glm::dvec3 centre(0.0);
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 3; ++c)
            d[static_cast<int>(c)][static_cast<int>(r)] = direction(r, c);
        // The middle of the grid lies half a voxel before index + size / 2, because indices name
        // voxel centres. With index 0, size 4 and spacing 2 it is (0 + 2 - 0.5) * 2 = 3, midway
        // between voxel 1 at 2 and voxel 2 at 4.
        centre[static_cast<int>(r)] =
            (static_cast<double>(region.GetIndex(r)) + static_cast<double>(region.GetSize(r)) / 2.0 - 0.5) * spacing[r];
    }
    return Compose(d, glm::dvec3(origin[0], origin[1], origin[2]) + d * centre);
}

RegistrationFrames FramesOf(const FloatVolume* fixed, const FloatVolume* moving) {
    return {CentredFrameToPhysical(fixed), CentredFrameToPhysical(moving)};
}

Matrix4d ToCentredFrames(const Matrix4d& physical, const RegistrationFrames& frames) {
    // x -> Dm^-1 (A (Df x + kf) + o - km), grouped so that a translation between frames of the same
    // place comes out exactly as its parameters.
    const glm::dmat3 a = LinearPart(physical);
    const glm::dmat3 df = LinearPart(frames.fixedToPhysical);
    const glm::dmat3 dm = LinearPart(frames.movingToPhysical);
    const glm::dmat3 dmInverse = glm::inverse(dm);
    // The shift is kept apart from the translation so that equal frame centres cancel exactly when
    // A is the identity. With identity directions, fixed centre 10, moving centre 13 and
    // translation 5, the result is 5 + (10 - 13) = 2.
    const glm::dvec3 shift = a * TranslationPart(frames.fixedToPhysical) - TranslationPart(frames.movingToPhysical);
    return Compose(dmInverse * a * df, dmInverse * (TranslationPart(physical) + shift));
}

Matrix4d ToPhysicalLinear(const Matrix4d& centred, const RegistrationFrames& frames) {
    const glm::dmat3 df = LinearPart(frames.fixedToPhysical);
    const glm::dmat3 dm = LinearPart(frames.movingToPhysical);
    // Undoes the Dm^-1 A Df of ToCentredFrames. The translation is dropped and returned as 0, so a
    // caller must get it from elsewhere.
    return Compose(dm * LinearPart(centred) * glm::inverse(df), glm::dvec3(0.0));
}

} // namespace registration
