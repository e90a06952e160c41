// The bitmap font: 96 glyphs of 5 by 7 pixels (codes 32..127) in one
// texture, drawn at whole-number scales with nearest-neighbour sampling.
#pragma once
#include <SDL.h>

// font.cpp
void font_init(SDL_Renderer *r);
void font_quit(void);
int font_width(const char *text, int scale);
void font_draw(SDL_Renderer *r, int x, int y, int scale, Uint32 colour, int shadow,
               const char *text);

// Colour words: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
