/*
 * Creates structures through ITK's object factory and keeps their contours in a multimap keyed by
 * z, which gives index access its height order.
 */
#include "scans/Structure.h"

#include <iterator>

Structure::Pointer Structure::New() {
    Pointer object = itk::ObjectFactory<Self>::Create();
    if (object.IsNull())
        object = new Self;
    // A new ITK object starts at count one and the smart pointer adds another; dropping one leaves
    // the returned pointer as sole owner.
    object->UnRegister();
    return object;
}

itk::LightObject::Pointer Structure::CreateAnother() const {
    itk::LightObject::Pointer another = New().GetPointer();
    return another;
}

void Structure::AddContour(double z, PolygonPointer polygon) {
    contours_.emplace(z, std::move(polygon));
}

Structure::PolygonPointer Structure::GetContour(size_t index) const {
    if (index >= contours_.size())
        return nullptr;
    return std::next(contours_.begin(), static_cast<std::ptrdiff_t>(index))->second;
}

double Structure::GetContourZ(size_t index) const {
    if (index >= contours_.size())
        return 0.0;
    return std::next(contours_.begin(), static_cast<std::ptrdiff_t>(index))->first;
}
