// On-screen messages and overlays: the one-line message box, the touch
// controls and the current achievement notice, drawn over the finished
// picture before it is presented.
#pragma once
#include <SDL.h>

// overlay.cpp
void osd(const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(1);
void draw_overlays(int full);
// One pass on renderer r at time now (ms); the notice, when have_notice,
// with its title, description and age in seconds. draw_overlays calls it.
void overlays_draw(SDL_Renderer *r, int full, double now, int have_notice, const char *title,
                   const char *text, double age);

extern char osd_text[200];
extern double osd_until;   // now_ms() until which the message shows
