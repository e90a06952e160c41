// Remastered textures: 13-shade colour ramps of every NES colour, a shade
// code per CHR tile pixel (automatic bevels plus the hand-made tiles of an
// optional "remaster.pak"), and the per-pixel colouring of a picture.
#pragma once
#include "core/common.h"

enum {
    RAMP_SHADES = 13,
    INK_TILES = 16384,
    PAK_HEADER_SIZE = 12,
    PAK_TILE_SIZE = 67,
};

// remaster_ramps.cpp
void build_ramps(void);
int oklch_lin(double L, double C, double hue, double out[3]);
double hue_part(double p, double q, double t);

// remaster.cpp
int remaster_init(const char *pak_path);
int remaster_ready(void);
void remaster_forget(void);
void remaster_tile_codes(const u8 *pattern, u8 *bg, u8 *spr);   // one tile's 64 + 64 codes

// remaster_frame.cpp
void remaster_frame(u32 *out, int out_stride, const u8 *idx, const u32 *hbg, const u32 *hspr,
                    int stride, const u8 *emph, int w, int h);

// [set: 0 sprites, 1 background][emphasis][colour][shade], 0xFFRRGGBB
extern u32 ramp[2][8][64][RAMP_SHADES];
extern const u32 remaster_colors[64];
extern const u32 remaster_bg_colors[64];
extern u8 *ink_bg;    // INK_TILES x 64 shade codes, tile * 64 + row * 8 + column
extern u8 *ink_spr;
