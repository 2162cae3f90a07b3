#pragma once
// What the window takes of SDL2 (opened by soname when a window is to open),
// and what the process sets up before SDL's video starts.
#ifdef PIXVU_HAVE_SDL2
#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

#include "host/base/shared_library.h"

namespace host {

#define PIXVU_SDL2_FUNCTIONS(F)                                                                                       \
    F(SDL_SetHint) F(SDL_GetError) F(SDL_InitSubSystem) F(SDL_QuitSubSystem) F(SDL_Quit)                            \
    F(SDL_GetCurrentVideoDriver) F(SDL_RegisterEvents) F(SDL_PushEvent) F(SDL_WaitEvent)                             \
    F(SDL_GetDisplayUsableBounds) F(SDL_GetDesktopDisplayMode) F(SDL_CreateWindow) F(SDL_DestroyWindow)             \
    F(SDL_HideWindow) F(SDL_SetWindowTitle) F(SDL_SetWindowSize) F(SDL_GetWindowSurface)                             \
    F(SDL_UpdateWindowSurface) F(SDL_StartTextInput) F(SDL_CreateRGBSurfaceWithFormat) F(SDL_FreeSurface)             \
    F(SDL_LockSurface) F(SDL_UnlockSurface) F(SDL_FillRect) F(SDL_MapRGB) F(SDL_UpperBlit)                          \
    F(SDL_SetWindowFullscreen) F(SDL_ShowWindow) F(SDL_WaitEventTimeout) F(SDL_GetWindowSize)                      \
    F(SDL_GetWindowWMInfo) F(SDL_GetWindowPosition) F(SDL_SetWindowPosition) F(SDL_GetDisplayBounds)

struct Sdl2 {
    static constexpr const char* soname = "libSDL2-2.0.so.0";
    PIXVU_SDL2_FUNCTIONS(PIXVU_FUNCTION_POINTER)
    void find(SharedLibrary& library) { PIXVU_SDL2_FUNCTIONS(PIXVU_FIND_FUNCTION) }
};

// Leaves the system's Compose table out of the X input method's set-up,
// unless the user chose a table of their own.
void skipTheSystemComposeTable();

}  // namespace host
#endif
