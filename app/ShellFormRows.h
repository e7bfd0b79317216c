// The shell's general forms joined to the rows the form creation places: window
// configuration, shader editor, load-file picker, overlay picture, connection status and the
// capture forms, the 3-D view form and the draw tools.
#pragma once

// Registers their factories; before the agreement is accepted.
void RegisterShellFormRows();
