// A software renderer drawing into a memory surface, for reading drawn
// pixels back in tests without a display.
#pragma once
#include <SDL.h>

struct sw_target {
    SDL_Surface *surf;
    SDL_Renderer *r;
};

// Creates a w x h ARGB8888 target cleared to the given ARGB value.
static inline sw_target sw_open(int w, int h, Uint32 clear_argb = 0)
{
    sw_target t;
    t.surf = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(t.surf, NULL, clear_argb);
    t.r = SDL_CreateSoftwareRenderer(t.surf);
    return t;
}

static inline void sw_close(sw_target &t)
{
    if (t.r) SDL_DestroyRenderer(t.r);
    if (t.surf) SDL_FreeSurface(t.surf);
    t.r = NULL;
    t.surf = NULL;
}

// ARGB value of one pixel (0 outside the surface).
static inline Uint32 sw_px(const sw_target &t, int x, int y)
{
    if (x < 0 || y < 0 || x >= t.surf->w || y >= t.surf->h) return 0;
    const Uint8 *row = (const Uint8 *)t.surf->pixels + y * t.surf->pitch;
    return ((const Uint32 *)row)[x];
}

static inline int sw_alpha(Uint32 argb) { return argb >> 24; }
static inline int sw_red(Uint32 argb) { return (argb >> 16) & 0xff; }
static inline int sw_green(Uint32 argb) { return (argb >> 8) & 0xff; }
static inline int sw_blue(Uint32 argb) { return argb & 0xff; }
