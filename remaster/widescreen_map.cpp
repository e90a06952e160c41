// Overworld map decoder: screen ids from the screen table in RAM, each
// screen's row list and rows from the map bank, metatile records with the
// game's substitution of metatiles of other groups.
#include "remaster/widescreen.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/ppu.h"

// Game bytes in work RAM.
enum {
    RAM_MODE = 0x00,         // the wide map applies while <= 1
    RAM_HOLD = 0x28,         // ... and while 0
    RAM_VIEW_X = 0x32,       // u16
    RAM_VIEW_Y = 0x34,       // 0-239 within the screen row
    RAM_VIEW_SROW = 0x35,
    RAM_FORCE_SUB = 0x0B,
    RAM_FLAGS2 = 0x5B,       // bit 6: the second group is drawn unchanged too
    RAM_GROUP = 0x5D,
    RAM_GROUP2 = 0x5F,       // bits 5-7
    RAM_MAP_BANK = 0x132,
    RAM_MAP_HEADER = 0x133,
    RAM_SCREENS = 0x400,     // 16 x 16 screen ids
};

static screen_entry screen_cache[16];
static row_entry row_cache[64];

static inline int floor_div(int a, int b)
{
    int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A map-table byte at CPU address a; outside the bank's $C000-$DFFF window
// it marks the frame failed and reads 0.
static inline u8 map_byte(ow_map *m, u32 a)
{
    a &= 0xFFFF;
    if (a < 0xC000 || a > 0xDFFF) {
        m->error = 1;
        return 0;
    }
    return m->bank[a - 0xC000];
}

static inline u16 map_word(ow_map *m, u32 a)
{
    u8 lo = map_byte(m, a);
    return (u16)(lo | map_byte(m, a + 1) << 8);
}

// Row list: command bytes giving up to 16 row addresses.
static void decode_row_list(ow_map *m, u32 p, screen_entry *e)
{
    e->count = 0;
    for (int cmds = 0; cmds < 64 && e->count < 16 && !m->error; cmds++) {
        u8 t = map_byte(m, p++);
        if (t == 0)
            break;
        int n = t & 15;
        if (t < 0x20) {
            // base byte, then n byte steps of a running sum
            u32 sum = (u32)map_byte(m, p++) << 8;
            for (int i = 0; i < n && e->count < 16; i++) {
                sum = (sum + map_byte(m, p++)) & 0xFFFF;
                e->rows[e->count++] = (u16)sum;
            }
        } else if (t < 0x30) {
            u16 w = map_word(m, p);
            p += 2;
            for (int i = 0; i < n && e->count < 16; i++)
                e->rows[e->count++] = w;
        } else {
            for (int i = 0; i < n && e->count < 16; i++) {
                e->rows[e->count++] = map_word(m, p);
                p += 2;
            }
        }
    }
}

// Row: command bytes giving up to 16 metatile numbers.
static void decode_row(ow_map *m, u32 p, row_entry *e)
{
    e->count = 0;
    for (int cmds = 0; cmds < 32 && e->count < 16 && !m->error; cmds++) {
        u8 t = map_byte(m, p++);
        if (t == 0)
            break;
        if (t >= 0x80) {
            int n = (t & 7) ? (t & 7) : 8;
            for (int i = 0; i < n && e->count < 16; i++)
                e->cells[e->count++] = (t >> 3) & 15;
        } else if (t >= 0x20 && t < 0x30) {
            int n = (t & 15) ? (t & 15) : 16;
            for (int i = 0; i < n && e->count < 16; i++)
                e->cells[e->count++] = map_byte(m, p++);
        } else {
            int n = (t & 15) ? (t & 15) : 16;
            u8 v = map_byte(m, p++);
            for (int i = 0; i < n && e->count < 16; i++)
                e->cells[e->count++] = v;
        }
    }
}

int overworld_setup(ow_map *m, int *org_x, int *org_y)
{
    if (ram[RAM_MODE] > 1 || ram[RAM_HOLD] != 0 || !(ppu.line_mask[0] & 0x08))
        return 0;
    if (!cart.prg || ram[RAM_MAP_BANK] >= cart.prg_size / 8192)
        return 0;
    m->bank = cart.prg + (u32)ram[RAM_MAP_BANK] * 8192;
    m->error = 0;
    u32 h = ram[RAM_MAP_HEADER];   // at most $FF + 7: inside the bank
    m->table_a = (u16)(m->bank[h + 2] | m->bank[h + 3] << 8);
    m->table_b = (u16)(m->bank[h + 4] | m->bank[h + 5] << 8);
    m->table_c = (u16)(m->bank[h + 6] | m->bank[h + 7] << 8);
    if (ram[RAM_VIEW_Y] >= 240)
        return 0;

    int view_x = (ram[RAM_VIEW_X] | ram[RAM_VIEW_X + 1] << 8) - 128;
    int view_y = ram[RAM_VIEW_SROW] * 240 + ram[RAM_VIEW_Y] - 128;
    u32 t = ppu.scroll_t0;
    int scroll_x = (int)((((t >> 10) & 1) * 32 + (t & 31)) * 8 + ppu.fine_x0);
    int scroll_y = (int)((((t >> 5) & 31) + 30 * ((t >> 11) & 1)) * 8 + ((t >> 12) & 7));
    int dx = (scroll_x - view_x) & 511;
    if (dx >= 256)
        dx -= 512;
    int dy = (scroll_y - view_y) % 240;
    if (dy < 0)
        dy += 240;
    if (dy > 119)
        dy -= 240;
    if (dx < -32 || dx > 32 || dy < -32 || dy > 32)
        return 0;
    *org_x = view_x + dx;
    *org_y = view_y + dy;
    for (screen_entry &e : screen_cache)
        e.id = 0xFFFFFFFFu;
    for (row_entry &e : row_cache)
        e.key = 0xFFFFFFFFu;
    return 1;
}

void lookup_cell(ow_map *m, int col, int row, map_cell *out)
{
    int scol = floor_div(col, 16), cc = col - 16 * scol;
    int srow = floor_div(row, 15), rr = row - 15 * srow;
    u32 id = ram[RAM_SCREENS + (srow & 15) * 16 + (scol & 15)];
    u32 key = id * 16 + (u32)rr;
    row_entry *re = &row_cache[key & 63];
    if (re->key != key) {
        re->key = key;
        re->count = 0;
        screen_entry *se = &screen_cache[id & 15];
        if (se->id != id) {
            se->id = id;
            se->count = 0;
            decode_row_list(m, map_word(m, m->table_a + 2 * id), se);
        }
        if ((u32)rr < se->count)
            decode_row(m, se->rows[rr], re);
    }
    out->valid = 0;
    if ((u32)cc >= re->count)
        return;
    u32 p = m->table_b + 6u * re->cells[cc];
    u8 g = map_byte(m, p + 1) & 0xE0;
    int kept = g == ram[RAM_GROUP] || ((ram[RAM_FLAGS2] & 0x40) && g == (ram[RAM_GROUP2] & 0xE0));
    if (!kept) {
        int k = (map_byte(m, p + 1) >> 2) & 7;
        if (ram[RAM_FORCE_SUB] != 0 && ram[RAM_GROUP] != 0 &&
            (!(ram[RAM_FLAGS2] & 0x40) || (ram[RAM_GROUP2] & 0xE0) != 0))
            k = 0;
        p = m->table_b + 6u * map_byte(m, m->table_c + (u32)k);
    }
    out->palette = map_byte(m, p + 1) & 3;
    for (int i = 0; i < 4; i++)
        out->tiles[i] = map_byte(m, p + 2 + (u32)i);
    out->valid = m->error ? 0 : 1;
}
