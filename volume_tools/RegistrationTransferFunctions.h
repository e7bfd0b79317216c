// Manual registration's two transfer functions, shared by its views: the fixed volume is seen
// through a yellow ramp, the moving one through a blue ramp (4096 entries from two points each;
// a point's value is the table's opacity there). Made at load, before any GL context exists, so
// the tables themselves are built on the GL thread by UpdateLookupTable.
#pragma once

#include "render/TransferFunction.h"

struct RegistrationTransferFunctionPair {
    RegistrationTransferFunctionPair();

    UseTransferFunction fixed;
    UseTransferFunction moving;
};

extern RegistrationTransferFunctionPair RegistrationTransferFunctions;
