// Handles shared between the files of the platform layer; never included above it.
#pragma once

#include <SDL2/SDL.h>

SDL_Window* MainSdlWindow();
// SDL's X display and the main GLX context, for worker contexts; null when absent.
void* MainX11Display();
void* MainGLXContext();
// Called by StopVideo/DestroyMainWindow before SDL objects go away.
void FreeMouseCursors();
