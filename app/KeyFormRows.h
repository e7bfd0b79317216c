// The shell's side of the orientation keys and the view controls: the factories of their
// tool-window rows ("KeyForm", "KeyAlignForm", "OpacityForm"), registered before the agreement
// is accepted.
#pragma once

void RegisterKeyFormRows();
