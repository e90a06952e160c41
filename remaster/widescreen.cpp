// Widescreen picture: fills a rectangle of the wide canvas with the console
// picture where it shows the background, the decoded overworld elsewhere,
// and the game's objects outside the picture as 8x16 sprites. Without a
// wide map this frame the rectangle holds the picture on black.
#include <cstring>
#include "remaster/widescreen.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/ppu.h"

enum {
    // A 704-pixel line touches at most 45 metatile columns, so this covers the widest picture.
    MAX_COLS = 46,              // metatile columns one block may span
    OBJ_TILE_TABLE = 0x3B145,   // PRG offset of the object tile table
};

// Outputs of one call, row stride w.
struct wide_out {
    u8 *fb;
    // One PPU mask per line; bit 0 is greyscale, bit 3 background and bit 4 sprites.
    u8 *emph;
    u32 *hbg;      // null: no tile words
    // Null exactly when hbg is, so the drawing code tests hbg alone.
    u32 *hspr;
    int w, h;
};

// -1 gives -1, where division would give 0 and merge the columns on both sides of the map origin.
static inline int floor_div16(int a)
{
    return a >> 4;   // arithmetic shift floors negative values
}

// Tile number of a pattern address as the PPU's tile words give it: the
// pattern's offset in CHR ROM / 16, $3FFF when it is not in CHR ROM.
static inline u32 hd_tile(u8 *const win[8], u32 a)
{
    const u8 *p = win[(a >> 10) & 7] + (a & 0x3F0);
    // Below $40000 bytes the highest tile number is $3FFE, which keeps $3FFF free as the mark for
    // no CHR ROM tile.
    if (!cart.chr || cart.chr_size >= 0x40000 || p < cart.chr || p >= cart.chr + cart.chr_size)
        return 0x3FFF;
    return (u32)(p - cart.chr) >> 4;
}

// Takes the banks as they stand at the call, so one set of windows serves all lines of a block.
static void chr_windows(u8 *win[8])
{
    for (int i = 0; i < 8; i++)
        win[i] = mapper_chr_bank_ptr(ppu.chr_bank0[i]);
}

// Decoded map into n columns x lines of the outputs (fb, hbg at the block's
// first pixel). (bx, by) is the block's corner in picture coordinates.
static int render_block(ow_map *m, int org_x, int org_y, int bx, int by, int n, int lines,
                        const u8 *masks, u8 *fb, u32 *hbg, int stride)
{
    if (n <= 0)
        return 1;
    int c0 = floor_div16(org_x + bx), c1 = floor_div16(org_x + bx + n - 1);
    // cells has a fixed size, so a wider block is refused before anything is written.
    if (c1 - c0 + 1 > MAX_COLS)
        return 0;
    u8 *win[8];
    chr_windows(win);
    u32 base = (ppu.ctrl0 & 0x10) ? 0x1000 : 0;
    map_cell cells[MAX_COLS];
    int have_row = 0, cur_row = 0;
    for (int line = 0; line < lines; line++) {
        u8 mask = masks[line];
        // ANDing a colour with $30 keeps only its grey column; $FF leaves it unchanged.
        u8 grey = (mask & 1) ? 0x30 : 0xFF;
        u8 backdrop = ppu.palette[0] & grey;
        u8 *frow = fb + (size_t)line * stride;
        u32 *hrow = hbg ? hbg + (size_t)line * stride : nullptr;
        if (!(mask & 0x08)) {
            memset(frow, backdrop, (size_t)n);
            if (hrow)
                memset(hrow, 0, (size_t)n * sizeof *hrow);
            continue;
        }
        int map_y = org_y + by + line;
        int row = floor_div16(map_y);
        if (!have_row || row != cur_row) {
            for (int c = c0; c <= c1; c++) {
                // Cleared first, so a cell the lookup leaves untouched counts as not valid and
                // shows the backdrop.
                cells[c - c0] = map_cell{};
                lookup_cell(m, c, row, &cells[c - c0]);
            }
            if (m->error)
                return 0;
            have_row = 1;
            cur_row = row;
        }
        int half = 2 * ((map_y >> 3) & 1);
        u32 fine_y = (u32)(map_y & 7);
        for (int col = 0; col < n; col++) {
            int map_x = org_x + bx + col;
            const map_cell *cell = &cells[floor_div16(map_x) - c0];
            if (!cell->valid) {
                frow[col] = backdrop;
                if (hrow)
                    hrow[col] = 0;
                continue;
            }
            u32 tile = cell->tiles[((map_x & 15) >> 3) + half];
            // A tile takes 16 bytes: eight lines of the low bit plane, then eight of the high one.
            u32 a = base + tile * 16 + fine_y;
            u8 lo = win[a >> 10][a & 0x3FF];
            u8 hi = win[(a + 8) >> 10][(a + 8) & 0x3FF];
            int b = 7 - (map_x & 7);
            u32 v = (u32)((lo >> b) & 1) | (u32)((hi >> b) & 1) << 1;
            // Colour 0 of every palette shows the shared backdrop.
            u8 c = v ? ppu.palette[cell->palette * 4 + v] : ppu.palette[0];
            frow[col] = c & grey;
            // Tile word: bits 0-13 tile, 14-16 line, 17-19 column, 20-21 palette, 22-23 colour.
            // Bit 27 marks a filled word, so it differs from 0 even for tile 0.
            if (hrow)
                hrow[col] = hd_tile(win, a) | fine_y << 14 | (u32)(map_x & 7) << 17 |
                            (u32)cell->palette << 20 | v << 22 | 1u << 27;
        }
    }
    return 1;
}

// One 8x16 object half with its left column at x, top line at y (picture
// coordinates); hide leaves out what the console itself showed.
static void draw_sprite(u8 *const win[8], u8 tile, u8 attr, int x, int y, int hide,
                        const wide_out *o, int x0, int y0)
{
    for (int j = 0; j < 16; j++) {
        int i = y + j - y0;
        // Sprites appear only on lines whose mask has them switched on; this reads emph, which
        // must be filled before.
        if (i < 0 || i >= o->h || !(o->emph[i] & 0x10))
            continue;
        int ry = y + j;
        // Where the console line had sprites on, columns 0-255 are left alone so the object is not
        // drawn over the copied picture.
        int row_hide = hide && ry >= 0 && ry <= 239 && (ppu.line_mask[ry] & 0x10);
        u32 a = (u32)(tile & 1) * 0x1000 + ((u32)(tile & 0xFE) + (u32)(j >> 3)) * 16 + (u32)(j & 7);
        u8 lo = win[a >> 10][a & 0x3FF];
        u8 hi = win[(a + 8) >> 10][(a + 8) & 0x3FF];
        u8 grey = (o->emph[i] & 1) ? 0x30 : 0xFF;
        u32 tnum = hd_tile(win, a);
        for (int l = 0; l < 8; l++) {
            int c = x + l - x0;
            if (c < 0 || c >= o->w)
                continue;
            if (row_hide && x + l >= 0 && x + l <= 255)
                continue;
            int b = (attr & 0x40) ? l : 7 - l;
            u32 v = (u32)((lo >> b) & 1) | (u32)((hi >> b) & 1) << 1;
            // Colour 0 is transparent, so what lies beneath stays.
            if (!v)
                continue;
            size_t off = (size_t)i * o->w + c;
            o->fb[off] = ppu.palette[16 + (attr & 3) * 4 + v] & grey;
            // The column stored is the tile's own, counted before the flip; bit 24 records the
            // flip itself.
            if (o->hbg)
                o->hspr[off] = tnum | (u32)(j & 7) << 14 | (u32)(7 - b) << 17 |
                               (u32)(attr & 3) << 20 | v << 22 | (u32)((attr >> 6) & 1) << 24 |
                               1u << 27;
        }
    }
}

// Bit 7 of an entry mirrors the object, which swaps the halves as well as flipping each one. Entry
// $85 with high $10 gives left $17, right $15 and attribute bit 6. The caller must set attr
// beforehand, as it is only added to.
static inline void table_tiles(u32 index, u8 high, u8 *left, u8 *right, u8 *attr)
{
    u8 e = cart.prg[OBJ_TILE_TABLE + index];
    u8 t = (u8)((e & 0x7F) + high);
    if (e & 0x80) {
        *left = (u8)(t + 2);
        *right = t;
        *attr |= 0x40;
    } else {
        *left = t;
        *right = (u8)(t + 2);
    }
}

// The game's objects, from the record at $03F0 down to $0300 (on top).
static void draw_objects(int org_x, int org_y, const wide_out *o, int x0, int y0)
{
    u8 *win[8];
    chr_windows(win);
    u32 base = (ram[0x23] & 0x10) ? 8 : 0;
    int view_x = ram[0x32] | ram[0x33] << 8;
    int view_y = ram[0x35] * 240 + ram[0x34];
    for (int r = 15; r >= 0; r--) {
        const u8 *rec = &ram[0x300 + r * 16];
        u8 flags = rec[0];
        // A record is drawn only with bit 7 set and bit 5 clear.
        if ((flags & 0xA0) != 0x80)
            continue;
        int player = flags & 1;
        int x, y;
        // The player's position comes from its own variables, not from the record.
        if (player) {
            x = ram[0x75] | ram[0x76] << 8;
            y = ram[0x78] * 240 + ram[0x77];
        } else {
            u8 g = rec[1] & 0xE0;
            if (!(g == ram[0x5D] || (ram[0x5B] & 0x02) ||
                  (g == (ram[0x5F] & 0xE0) && (ram[0x5B] & 0x80))))
                continue;
            x = rec[0xC] | rec[0xD] << 8;
            y = rec[0xF] * 240 + rec[0xE];
        }
        int rel_x = x - view_x, rel_y = y - view_y;
        // Objects within this 264 by 224 area around the view position are skipped unless flag bit
        // 6 is set.
        if (rel_x >= -128 && rel_x <= 135 && rel_y >= -116 && rel_y <= 107 && !(flags & 0x40))
            continue;
        int sx = x - org_x, sy = y - org_y;
        // The object covers sx-8 to sx+7 and sy-12 to sy+3. This test only saves work, since
        // draw_sprite clips each pixel again.
        if (x0 > sx + 7 || x0 + o->w < sx - 7 || y0 > sy + 3 || sy - 12 >= y0 + o->h)
            continue;
        u8 attr = rec[1] & 3, left, right;
        u8 pf = ram[0x79];
        if (player && pf != 0) {
            if (ram[0x7A] != 0) {
                left = pf;
                right = (u8)(pf + 2);
                if (ram[0x7A] & 0x80) {
                    left = (u8)(pf + 2);
                    right = pf;
                    attr |= 0x40;
                }
            } else {
                // The low three bits pick the table entry and the rest is added to its tile: $2B
                // uses entry 3 plus $28.
                table_tiles(pf & 7, pf & 0xF8, &left, &right, &attr);
            }
        } else if (player || (flags & 0x02)) {
            u8 f = rec[2];
            if (f != 0) {
                left = f;
                right = (u8)(f + 2);
            } else {
                table_tiles(base, 0, &left, &right, &attr);
            }
        } else {
            u8 f = rec[2];
            table_tiles(base + (f & 7), f & 0xF8, &left, &right, &attr);
        }
        // Hiding is decided per half. At sx = 4 the left half starts at -4 and is drawn whole,
        // while the right half, inside the picture, is left out.
        int inside = sy >= 13 && sy <= 235 && sx >= 0 && sx <= 263;
        draw_sprite(win, left, attr, sx - 8, sy - 12, inside && sx > 7, o, x0, y0);
        draw_sprite(win, right, attr, sx, sy - 12, inside && sx <= 255, o, x0, y0);
    }
}

// The middle of output line i from the console's line yy.
static void copy_middle(const wide_out *o, int i, int yy, int mid_start, int mid_end, int x0)
{
    // The rectangle may miss the picture altogether; the offset and length below hold only for a
    // non-empty span.
    if (mid_end <= mid_start)
        return;
    size_t off = (size_t)i * o->w + (mid_start - x0);
    size_t n = (size_t)(mid_end - mid_start);
    memcpy(o->fb + off, &ppu.frame[yy][mid_start], n);
    if (o->hbg) {
        memcpy(o->hbg + off, &ppu.hd_bg[yy][mid_start], n * sizeof(u32));
        memcpy(o->hspr + off, &ppu.hd_spr[yy][mid_start], n * sizeof(u32));
    }
}

static void clear_words(const wide_out *o)
{
    if (!o->hbg)
        return;
    size_t n = (size_t)o->w * o->h;
    memset(o->hbg, 0, n * sizeof(u32));
    memset(o->hspr, 0, n * sizeof(u32));
}

// The console picture on black: colour $0F and mask 0 outside it.
static void plain_picture(const wide_out *o, int x0, int y0, int mid_start, int mid_end)
{
    // Rewrites every pixel and mask, so it can also replace a partly drawn wide picture.
    for (int i = 0; i < o->h; i++) {
        int yy = y0 + i;
        memset(o->fb + (size_t)i * o->w, 0x0F, (size_t)o->w);
        o->emph[i] = 0;
        if (yy >= 0 && yy <= 239) {
            o->emph[i] = ppu.line_mask[yy];
            copy_middle(o, i, yy, mid_start, mid_end, x0);
        }
    }
}

// Lines outside 0-239 count as not showing the background, so the map fills them across the full
// width.
static inline int line_shows_bg(int yy)
{
    return yy >= 0 && yy <= 239 && (ppu.line_mask[yy] & 0x08);
}

int widescreen_render_hd(u8 *fb, u8 *emph, u32 *hbg, u32 *hspr, int x, int y, int w, int h)
{
    if (!fb || !emph || w <= 0 || h <= 0)
        return 0;
    // Tile words need both arrays; if only one is given, neither is written.
    wide_out o = {fb, emph, hbg && hspr ? hbg : nullptr, hbg && hspr ? hspr : nullptr, w, h};
    int x0 = x - WIDE_PIC_X, y0 = y - WIDE_PIC_Y;
    // Clips the picture's columns to the rectangle. x0 = -224 and w = 704 give a middle of 0 to
    // 256; x0 = 300 leaves it empty and the right part starts at 300.
    int mid_start = x0 + w < (x0 > 0 ? x0 : 0) ? x0 + w : (x0 > 0 ? x0 : 0);
    int mid_end = x0 + w < 256 ? x0 + w : 256;
    int right_start = mid_end > mid_start ? mid_end : mid_start;
    clear_words(&o);

    ow_map m;
    int org_x = 0, org_y = 0;
    // A return of 0 means no wide view, but the outputs still hold a complete picture.
    if (!overworld_setup(&m, &org_x, &org_y)) {
        plain_picture(&o, x0, y0, mid_start, mid_end);
        return 0;
    }

    // Each line carries the mask of the nearest line at or above it that
    // shows the background.
    u8 mk = ppu.line_mask[0];
    // Lines above the rectangle are scanned too, so a line gets the same mask however the canvas
    // is divided into calls.
    for (int k = 0; k < (y0 < 240 ? y0 : 240); k++)
        if (ppu.line_mask[k] & 0x08)
            mk = ppu.line_mask[k];
    for (int i = 0; i < h; i++) {
        if (line_shows_bg(y0 + i))
            mk = ppu.line_mask[y0 + i];
        emph[i] = mk;
    }

    // Lines are handled in runs that agree on showing the background, since each kind is filled
    // differently.
    for (int i0 = 0; i0 < h;) {
        int flag = line_shows_bg(y0 + i0);
        int i1 = i0 + 1;
        while (i1 < h && line_shows_bg(y0 + i1) == flag)
            i1++;
        int lines = i1 - i0;
        u8 *frow = fb + (size_t)i0 * w;
        u32 *hrow = o.hbg ? o.hbg + (size_t)i0 * w : nullptr;
        int ok = 1;
        // The map fills only the sides here, and the console's own pixels go between them.
        if (flag) {
            int nl = mid_start - x0, rs = right_start - x0;
            if (nl > 0)
                ok = render_block(&m, org_x, org_y, x0, y0 + i0, nl, lines, emph + i0, frow, hrow, w);
            if (ok && x0 + w > right_start)
                ok = render_block(&m, org_x, org_y, right_start, y0 + i0, x0 + w - right_start, lines,
                                  emph + i0, frow + rs, hrow ? hrow + rs : nullptr, w);
            if (ok)
                for (int i = i0; i < i1; i++)
                    copy_middle(&o, i, y0 + i, mid_start, mid_end, x0);
        } else {
            ok = render_block(&m, org_x, org_y, x0, y0 + i0, w, lines, emph + i0, frow, hrow, w);
        }
        // Earlier runs may already be drawn, so a failed lookup replaces the whole rectangle
        // rather than leaving a mixture.
        if (!ok) {
            clear_words(&o);
            plain_picture(&o, x0, y0, mid_start, mid_end);
            return 0;
        }
        i0 = i1;
    }

    // draw_sprite knows only 8x16 sprites, hence the size bit, and the PRG size check keeps the
    // tile table reads in range. Objects come last to lie over the map.
    if ((ppu.ctrl0 & 0x20) && (ram[0x2A] & 0x7F) == 0 && cart.prg && cart.prg_size >= 0x3C000)
        draw_objects(org_x, org_y, &o, x0, y0);
    return 1;
}

int widescreen_render(u8 *fb, u8 *emph, int x, int y, int w, int h)
{
    return widescreen_render_hd(fb, emph, nullptr, nullptr, x, y, w, h);
}

int widescreen_visible_width(int height, double pixel_aspect, double display_aspect)
{
    // Adding 0.5 rounds to nearest: height 240 with pixels 8:7 on a 16:9 display gives 373. The
    // limits are applied before the conversion, so the int cannot overflow.
    double v = height * display_aspect / pixel_aspect + 0.5;
    if (!(v >= 256.0))   // also NaN
        return 256;
    if (v >= 704.0)
        return 704;
    return (int)v;
}
