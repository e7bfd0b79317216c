// The shell's side of capture and screenshots: the capture device's factory and the
// screenshot form's tool-window row.
#pragma once

// Makes the shell's capture device a CaptureRGB that draws while the root's capture overlay is
// shown; before the agreement is accepted.
void RegisterCaptureRows();
