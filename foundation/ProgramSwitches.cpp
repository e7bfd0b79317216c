/*
 * Gives each switch its storage and its default of false, off.
 */
#include "foundation/ProgramSwitches.h"

bool NoBodyArea = false;
bool NoInfoForm = false;
bool NoAutoComplete = false;
bool NoBodyAreaTexture = false;
bool IgnoreModels = false;
bool SemiAutoRegistration = false;
bool ThinClientEmulation = false;
