/*
 * Builds a key control by handing the base class the sagittal cut; nothing is added.
 */
#include "atlas_ui/KeyControlSagittal.h"

KeyControlSagittal::KeyControlSagittal(Control* parent, const std::string& name, int32_t top, int32_t left,
                                       int32_t width, int32_t height)
    : KeyControlBase(parent, name, top, left, width, height, KeyCut::Sagittal) {}
