/*
 * Creates Series objects through ITK's factory and hands each over with one reference, the
 * caller's.
 */
#include "scans/Series.h"

Series::Pointer Series::New() {
    Pointer object = itk::ObjectFactory<Self>::Create();
    if (object.IsNull())
        object = new Self;
    // The object starts with a count of one and the smart pointer adds another; without this it
    // would never be freed.
    object->UnRegister();
    return object;
}

itk::LightObject::Pointer Series::CreateAnother() const {
    itk::LightObject::Pointer another = New().GetPointer();
    return another;
}
