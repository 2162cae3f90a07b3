/* sdl_window: a bare SDL2 window drawn in one colour as pixvu's window draws
 * (software framebuffer, no Compose table, resizable), the floor under
 * pixvu's window.
 *
 *   sdl_window WIDTH HEIGHT once   draws once and ends (its memory)
 *   sdl_window WIDTH HEIGHT wait   redraws when exposed until closed (its
 *                                  first picture, for first_picture)
 */
#include <SDL.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const int wait = strcmp(argv[3], "wait") == 0;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("sdl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, atoi(argv[1]),
                                          atoi(argv[2]), SDL_WINDOW_RESIZABLE);
    if (!window) return 1;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, 0x30, 0x80, 0xC0));
    SDL_UpdateWindowSurface(window);
    SDL_Event event;
    if (wait) {
        while (SDL_WaitEvent(&event) && event.type != SDL_QUIT)
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
                SDL_UpdateWindowSurface(window);
    } else {
        while (SDL_PollEvent(&event)) {}
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
