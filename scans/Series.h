// The result of importing one RT study: the reference image that fixes the study's geometry and
// the regions of interest of its structure sets, in the order they were read.
#pragma once

#include <itkDataObject.h>
#include <itkImage.h>
#include <itkObjectFactory.h>

#include <vector>

#include "scans/Structure.h"

class Series : public itk::DataObject {
  public:
    using Self = Series;
    using Superclass = itk::DataObject;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;
    using ImageType = itk::Image<float, 3>;

    // Asks ITK's object factory for an override first, then makes a plain Series.
    static Pointer New();
    itk::LightObject::Pointer CreateAnother() const override;

    // std::out_of_range outside the structure list.
    Structure::Pointer GetStructure(size_t index) const { return Structures.at(index); }
    size_t GetNumberOfStructures() const { return Structures.size(); }

    // Replaced by the import with its largest loaded volume.
    ImageType::Pointer ReferenceImage = ImageType::New();
    std::vector<Structure::Pointer> Structures;

  protected:
    Series() = default;
    ~Series() override = default;
};
