// The widened overworld picture: the game's map decoded from its own data
// around the console picture on a 704 x 336 canvas (picture at 224, 48).
#pragma once
#include "core/common.h"

// Decoder context of one frame: the map bank and its three tables.
struct ow_map {
    const u8 *bank;   // the 8 KB map bank in the PRG image, read as if at $C000
    u16 table_a;      // row-list address of each screen id
    u16 table_b;      // 6-byte metatile records
    u16 table_c;      // substitute metatile of each substitute index
    u32 error;        // a read fell outside $C000-$DFFF this frame
};

struct screen_entry {
    u32 id;           // all ones = empty
    u32 count;
    u16 rows[16];
};

struct row_entry {
    u32 key;          // screen id * 16 + row within the screen; all ones = empty
    u32 count;
    u8 cells[16];
};

struct map_cell {
    u8 tiles[4];      // top-left, top-right, bottom-left, bottom-right
    u8 palette;
    u8 valid;
};

enum {
    WIDE_W = 704,
    WIDE_H = 336,
    WIDE_PIC_X = 224,
    WIDE_PIC_Y = 48,
};

// widescreen_map.cpp
int overworld_setup(ow_map *m, int *org_x, int *org_y);
void lookup_cell(ow_map *m, int col, int row, map_cell *out);

// widescreen.cpp
int widescreen_visible_width(int height, double pixel_aspect, double display_aspect);
int widescreen_render_hd(u8 *fb, u8 *emph, u32 *hbg, u32 *hspr, int x, int y, int w, int h);
int widescreen_render(u8 *fb, u8 *emph, int x, int y, int w, int h);
