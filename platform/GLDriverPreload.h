// The GL libraries that the first window loads (the GL dispatch library, Mesa's GLX vendor
// library and its DRI driver with LLVM), loaded ahead on a worker thread while SDL opens its X
// connection. Platform layer only; never included above it.
#pragma once

// Starts the loads once per process; later calls do nothing.
void StartGLDriverPreload();
// Keeps SDL's D-Bus library mapped to the process's end, as the loads ahead keep the GL ones;
// called before SDL's first subsystem starts. Nothing happens where there is no D-Bus library.
void KeepDBusLibraryLoaded();
// Waits for the loads, then drops this side's references: what the window's own loads took
// keeps them. Does nothing when no loads were started or they were already finished.
void FinishGLDriverPreload();
