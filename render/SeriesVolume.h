// The volume made from one ITK image (8-bit, 16-bit signed or unsigned, or float), with the
// atlas structures drawn together with it. SetImage runs before the volume is shared (often on
// a loading worker); the voxels are kept after Prepare.
#pragma once

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Locks.h"
#include "render/BasicVolumeTexture.h"
#include "render/ItkImages.h"
#include "render/SeriesVolumeFloatFill.h"

struct Element;

class SeriesVolume : public BasicVolumeTexture {
  public:
    SeriesVolume();

    std::string GetTypeName() const override { return "SeriesVolume"; }
    // Each: false and no change for an empty image; the image is released before return.
    // Float values outside 0..1, or spanning less than 0.5, are rescaled to 0..1 (in the image
    // itself when inPlace).
    virtual bool SetImage(std::string name, FloatVolumePointer image, bool inPlace);
    virtual bool SetImage(std::string name, UShortVolumePointer image);
    virtual bool SetImage(std::string name, ShortVolumePointer image);
    virtual bool SetImage(std::string name, ByteVolumePointer image);
    // What SetImage(name, image, inPlace) makes of a float image of this geometry whose count
    // (size[0] x size[1] x size[2]) values read gives, without the image: the same voxels,
    // values and identity. negativeZeros: whether read may give -0.
    bool SetFloatValues(std::string name, const double* spacing, const double* origin, const double direction[3][3],
                        const uint64_t* size, const FloatValueReader& read, bool negativeZeros);
    virtual void DrawElements(int32_t value, const glm::dmat4& matrix);
    virtual void DrawElementsCentered();
    virtual void AddElement(Element* element);
    // Removes every entry with the same structure id.
    virtual void RemoveElement(Element* element);
    virtual void ClearElements();

    std::vector<Element*> GetElements();

    // Spacing, dimensions, texture matrix and origin of an ITK image's geometry; the direction is
    // patient LPS, and the texture matrix places it in the body frame (head away from slice 1).
    void SetGeometry(const double* spacing, const double* origin, const double direction[3][3], const uint64_t* size);
    // Value range, formats, bins, threshold and window of one pixel kind.
    void SetValues(double minimum, double maximum, uint32_t format, int32_t internal, int32_t bins, float threshold,
                   float windowMinimum, float windowMaximum);

  private:
    void DrawElementPass(bool centred, int32_t value, const glm::dmat4& matrix);

    CriticalSection elementLock_;
    std::vector<Element*> elements_;
};

// Histogram bins of a float image from its value range r: r < 51.2 -> r x 1000, r < 512 ->
// r x 100, else r.
int32_t FloatHistogramBins(double range);

// The value rule of float images, shared by series volumes and series sets: an image whose
// values leave 0..1 or span less than 0.5 is rescaled to 0..1 (in the image itself when
// inPlace, else the pointer is replaced by the rescaled copy). Gives the raw minimum and maximum.
struct FloatImageRange {
    double minimum = 0.0;
    double maximum = 0.0;
    double range = 0.0;
};
FloatImageRange NormalizeFloatImage(FloatVolumePointer& image, bool inPlace);
// Whether NormalizeFloatImage rescales an image of that raw minimum and maximum.
bool IsFloatRangeRescaled(double minimum, double maximum);
// Formats, bins from the range, threshold 0.01 and window 0..1 of a normalised float volume
// whose value range is recorded as minimum..maximum.
void SetNormalizedFloatValues(BasicVolumeTexture& volume, const FloatImageRange& range, double valueMinimum,
                              double valueMaximum);
