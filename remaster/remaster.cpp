// Shade codes of every CHR tile pixel for the loaded cartridge: automatic
// bevels from each tile's pattern, then the hand-made tiles of a tile pack.
//
// Tile pack "remaster.pak", little-endian:
//   header  0 "KQRM", 4 version (1 or 2), 5-7 unused, 8 u32 record count (not 0)
//   record  0 u16 tile (bits 0-13), 2 target (0 background, 1 sprite, 2 both),
//           3 64 shade codes, row-major
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "remaster/remaster.h"
#include "core/cart.h"

u8 *ink_bg;
u8 *ink_spr;
static int ready;

enum { INK_BYTES = INK_TILES * 64 };

// Flat tiles (line art) hold 0 and one other value u, no solid 4x4 block
// of u and at most 3 separate strokes of u (8-connected).
static int tile_is_flat(const u8 v[64])
{
    int seen = 0;
    for (int i = 0; i < 64; i++)
        seen |= 1 << v[i];
    int u;
    switch (seen) {
    case 0x3: u = 1; break;
    case 0x5: u = 2; break;
    case 0x9: u = 3; break;
    default: return 0;
    }
    for (int r = 0; r <= 4; r++)
        for (int c = 0; c <= 4; c++) {
            int solid = 1;
            for (int i = 0; i < 16 && solid; i++)
                solid = v[(r + i / 4) * 8 + c + i % 4] == u;
            if (solid)
                return 0;
        }
    u8 seen_px[64] = {};
    u8 stack[64];
    int regions = 0;
    for (int start = 0; start < 64; start++) {
        if (v[start] != u || seen_px[start])
            continue;
        if (++regions > 3)
            return 0;
        int top = 0;
        stack[top++] = (u8)start;
        seen_px[start] = 1;
        while (top > 0) {
            int p = stack[--top], pr = p >> 3, pc = p & 7;
            for (int dr = -1; dr <= 1; dr++)
                for (int dc = -1; dc <= 1; dc++) {
                    int r = pr + dr, c = pc + dc;
                    if (r < 0 || r > 7 || c < 0 || c > 7)
                        continue;
                    int q = r * 8 + c;
                    if (v[q] == u && !seen_px[q]) {
                        seen_px[q] = 1;
                        stack[top++] = (u8)q;
                    }
                }
        }
    }
    return 1;
}

// The automatic codes of one 16-byte pattern: a bevel lit from the top
// left; sprite pixels next to transparent ones stay flat.
void remaster_tile_codes(const u8 *pattern, u8 *bg, u8 *spr)
{
    u8 v[64];
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++)
            v[r * 8 + c] = (u8)(((pattern[r] >> (7 - c)) & 1) | ((pattern[r + 8] >> (7 - c)) & 1) << 1);
    int shaded = !tile_is_flat(v);
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
            int u = v[r * 8 + c];
            // above, left, below, right; beyond the edge counts as equal
            int nb[4] = {r > 0 ? v[(r - 1) * 8 + c] : u, c > 0 ? v[r * 8 + c - 1] : u,
                         r < 7 ? v[(r + 1) * 8 + c] : u, c < 7 ? v[r * 8 + c + 1] : u};
            int inside[4] = {r > 0, c > 0, r < 7, c < 7};
            int equal = 0, zero_next = 0;
            for (int k = 0; k < 4; k++) {
                equal += nb[k] == u;
                zero_next |= inside[k] && nb[k] == 0;
            }
            int g = (nb[0] != u) + (nb[1] != u), in = (nb[2] != u) + (nb[3] != u);
            int step = 4;
            if (shaded && equal >= 2)
                step += (g > in) - (g < in);
            u8 code = (u8)(u | step << 2);
            bg[r * 8 + c] = code;
            spr[r * 8 + c] = u == 0 ? 0 : zero_next ? (u8)(u | 4 << 2) : code;
        }
}

// Hand-made tiles of the pack at path over the automatic codes; the number
// of records read (0 for a missing or rejected pack).
static int apply_pack(const char *path)
{
    FILE *f = nes_fopen(path, "rb");
    if (!f)
        return 0;
    u8 hdr[PAK_HEADER_SIZE];
    if (fread(hdr, 1, sizeof hdr, f) != sizeof hdr || memcmp(hdr, "KQRM", 4) != 0 ||
        (hdr[4] != 1 && hdr[4] != 2)) {
        fclose(f);
        return 0;
    }
    u32 count = (u32)hdr[8] | (u32)hdr[9] << 8 | (u32)hdr[10] << 16 | (u32)hdr[11] << 24;
    if (count == 0) {
        fclose(f);
        return 0;
    }
    int read = 0;
    u8 rec[PAK_TILE_SIZE];
    while ((u32)read < count && read < INT_MAX && fread(rec, 1, sizeof rec, f) == sizeof rec) {
        u32 tile = ((u32)rec[0] | (u32)rec[1] << 8) & 0x3FFF;
        if (rec[2] == 0 || rec[2] == 2)
            memcpy(ink_bg + tile * 64, rec + 3, 64);
        if (rec[2] == 1 || rec[2] == 2)
            memcpy(ink_spr + tile * 64, rec + 3, 64);
        read++;
    }
    fclose(f);   // opened for reading: nothing is lost if the close fails
    if (read > 0)
        printf("remaster: %d hand-made tiles from %s\n", read, path);
    return read;
}

int remaster_init(const char *pak_path)
{
    ready = 0;
    if (!cart.chr || cart.chr_size < 16)
        return -1;
    if (!ink_bg)
        ink_bg = (u8 *)malloc(INK_BYTES);
    if (!ink_spr)
        ink_spr = (u8 *)malloc(INK_BYTES);
    if (!ink_bg || !ink_spr)
        return -1;
    build_ramps();
    memset(ink_bg, 0, INK_BYTES);
    memset(ink_spr, 0, INK_BYTES);
    u32 tiles = cart.chr_size / 16;
    if (tiles > INK_TILES)
        tiles = INK_TILES;
    for (u32 t = 0; t < tiles; t++)
        remaster_tile_codes(cart.chr + t * 16, ink_bg + t * 64, ink_spr + t * 64);
    int n = pak_path ? apply_pack(pak_path) : 0;
    ready = 1;
    return n;
}

int remaster_ready(void)
{
    return ready;
}

void remaster_forget(void)
{
    ready = 0;
}
