// One region of interest of an RT structure set: its name, display colour, owning series and its
// closed planar contours ordered by height along the patient axis.
#pragma once

#include <itkDataObject.h>
#include <itkObjectFactory.h>
#include <itkPolygonSpatialObject.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>

class Series;

class Structure : public itk::DataObject {
  public:
    using Self = Structure;
    using Superclass = itk::DataObject;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;
    using Polygon = itk::PolygonSpatialObject<3>;
    using PolygonPointer = Polygon::Pointer;

    // Asks ITK's object factory for an override first, then makes a plain Structure.
    static Pointer New();
    itk::LightObject::Pointer CreateAnother() const override;

    // Always inserts: contours of equal height keep the order they were added in.
    void AddContour(double z, PolygonPointer polygon);
    // The i-th contour in height order, walked from the first, so a full pass is quadratic in
    // the number of contours. Null and 0.0 outside the range.
    PolygonPointer GetContour(size_t index) const;
    double GetContourZ(size_t index) const;
    size_t GetNumberOfContours() const { return contours_.size(); }

    std::string Name;
    // Not counted: the series' structure list holds this structure.
    Series* Owner = nullptr;
    std::array<uint8_t, 4> Color = {255, 255, 255, 255};

  protected:
    Structure() = default;
    ~Structure() override = default;

  private:
    std::multimap<double, PolygonPointer> contours_;
};
