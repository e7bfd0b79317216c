/*
 * Fills the shared pair during static initialisation with two points per ramp, both ending in
 * white at opacity 0.75, so low values alone show the colour difference.
 */
#include "volume_tools/RegistrationTransferFunctions.h"

RegistrationTransferFunctionPair RegistrationTransferFunctions;

RegistrationTransferFunctionPair::RegistrationTransferFunctionPair() {
    fixed.SetPresets({MakeTransferFunctionPreset(0.0f, 0.25f, {255, 255, 0, 255}),
                      MakeTransferFunctionPreset(1.0f, 0.75f, {255, 255, 255, 255})});
    moving.SetPresets({MakeTransferFunctionPreset(0.0f, 0.25f, {0, 0, 255, 255}),
                       MakeTransferFunctionPreset(1.0f, 0.75f, {255, 255, 255, 255})});
}
