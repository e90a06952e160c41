// Picture processing unit. ppu_run_to runs whole stretches of one line at a
// time: the register state ($2000, $2001, $2005) cannot change inside a call,
// so the rendering switch, clipping and fine X are read once per call, vblank
// and rendering-off lines skip to their next event, and only rendering lines
// go dot by dot.
#include "core/ppu.h"
#include <cstring>
#include "core/cart.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/mem.h"
#include "core/sys.h"

ppu_state ppu;
u8 ppu_no_sprite_limit;
u8 ppu_hd_capture;

// The sprites in range of each visible line, in OAM order, from OAM as it
// stands: rebuilt at line 0 of every frame and after OAM or the sprite
// height change, so evaluating a line needs no pass over all 64.
static u8 ppu_lines_count[240];
static u8 ppu_lines_sprite[240][64];
static int ppu_lines_height;
static bool ppu_lines_valid;

// Palette RAM index of a $3F00-$3FFF address: $10/$14/$18/$1C mirror $00/$04/$08/$0C.
static inline u32 ppu_pal_index(u32 addr)
{
    return (addr & 0x13) == 0x10 ? (addr & 0x0F) : (addr & 0x1F);
}

static inline u8 ppu_nt_read(u32 addr)
{
    return ppu.vram[(ppu.nt_offset[(addr >> 10) & 3] + (addr & 0x3FF)) & 0xFFF];
}

static inline u8 ppu_chr_read(u32 addr)
{
    return mapper.chr_ptr[(addr >> 10) & 7][addr & 0x3FF];
}

static inline void ppu_bus(u32 addr)
{
    mapper_ppu_addr((u16)addr);
}

static inline u8 ppu_bit_reverse(u8 b)
{
    b = (u8)((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = (u8)((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return (u8)((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// The NMI line is PPUCTRL bit 7 AND the VBL flag; the CPU latches its rising edge.
static inline void ppu_nmi_update(u64 clock)
{
    cpu_nmi_update((ppu.ctrl & ppu.status & 0x80) != 0, clock);
}

static inline u32 ppu_at_addr(u32 v)
{
    return 0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 0x07);
}

// CHR ROM of 256 KB or more has 16384 tiles or more, so its tile numbers would
// collide with the 0x3FFF "not from CHR ROM" mark: such a cartridge is not captured.
u32 ppu_hd_tile_of(u16 addr)
{
    const u8 *host = mapper.chr_ptr[(addr >> 10) & 7] + (addr & 0x3FF);
    if (!cart.chr || cart.chr_size >= 0x40000 || host < cart.chr || host >= cart.chr + cart.chr_size)
        return 0x3FFF;
    u32 offset = (u32)(host - cart.chr);
    return (offset >> 4) | ((offset & 7) << 14);
}

u64 ppu_deadline;
u64 ppu_sync_cycles;
u8 ppu_always_sync;

void ppu_reset(void)
{
    memset(&ppu, 0, sizeof ppu);
    ppu_lines_valid = false;
    mapper_set_mirroring(cart.four_screen ? 4 : cart.mirroring == 1 ? 1 : 0);
    ppu_plan();
}

// Dot offset from `next` (line * 341 + dot) to dot 0 of the k-th rendering
// line after the current one, k >= 1; INT64_MAX past the next frame's end.
static s64 ppu_rendering_line_start(int line, s64 next, int k)
{
    s64 start;
    if (line < 240)
        start = line + k < 240 ? (s64)(line + k) * 341 : INT64_MAX;
    else if (line < 261)   // the next frame one dot early in case the odd-frame skip shortens it
        start = k == 1 ? 261 * 341 : k - 2 < 240 ? 262 * 341 - 1 + (s64)(k - 2) * 341 : INT64_MAX;
    else
        start = k - 1 < 240 ? 262 * 341 - 1 + (s64)(k - 1) * 341 : INT64_MAX;
    return start == INT64_MAX ? INT64_MAX : start - next;
}

// Whether the MMC3 counter could raise its IRQ on the current line. The CPU
// sees the counter only through the IRQ: with the IRQ off or already raised,
// or while the counter needs more clocks than the lines before a later one
// can give, the clocks can wait (every mapper write catches the PPU up
// first). Then *d is cut to the start of the first line where it could.
static bool mmc3_irq_can_rise(int line, s64 next, s64 *d)
{
    if (!mapper.irq_enable || (cpu.irq_lines & IRQ_MAPPER))
        return false;
    u32 n;   // clocks until the IRQ: a reload first, then down to 0
    if (mapper.irq_counter == 0 || mapper.irq_reload)
        n = mapper.irq_latch == 0 ? 1 : mapper.irq_latch + 1u;
    else
        n = mapper.irq_counter;
    // A line's fetches give one A12 rise after a long low with 8x8 sprites,
    // up to ten with 8x16 sprites (each sprite slot picks its table, plus the
    // background's); the current line may give one more after a long low
    // begun before this plan.
    u32 per_line = (ppu.ctrl & 0x20) ? 10 : 1;
    if (n <= per_line + 1)
        return true;
    int k = (int)((n - 2) / per_line);   // the first line whose end could bring n
    s64 wait = ppu_rendering_line_start(line, next, k);
    if (wait < *d)
        *d = wait;
    return false;
}

// The next dot the CPU must not run past without the PPU (see ppu.h).
void ppu_plan(void)
{
    if (ppu_always_sync) {
        ppu_deadline = 0;
        return;
    }
    const s64 frame_done = 240 * 341, vbl = 241 * 341 + 1;
    int line = ppu.scanline, dot = ppu.dot;
    s64 next = (s64)line * 341 + dot;
    s64 d;
    if (next <= frame_done)
        d = frame_done - next;
    else if (next <= vbl)
        d = vbl - next;
    else   // next frame; one dot early in case the odd-frame skip shortens it
        d = 262 * 341 - 1 - next + frame_done;
    if (cart.mapper_num == 4 && (ppu.mask & 0x18) && mmc3_irq_can_rise(line, next, &d)) {
        // The MMC3 counter can only be clocked by an A12 rise after ten low
        // dots: on a rendering line that happens in the sprite fetches and
        // the first tile fetches after them (dots 257-340) or, with both
        // pattern tables at $1000, at the first tile of the next line (dots
        // 0-8). Inside those windows the PPU is caught up after every
        // instruction; elsewhere the next window is the deadline. The usual
        // layout narrows the window to one dot.
        bool rendering_line = line < 240 || line == 261;
        s64 window;
        u32 layout = ppu.ctrl & 0x38;   // 8x16 sprites, background table, sprite table
        // A rise can also come at once when A12 has been low a long time,
        // as after rendering is switched on or a register access.
        bool stale = mapper.a12_low && ppu.dot_clock + 8 - mapper.a12_low_dot > 9;
        if (layout == 0x00) {
            // Every pattern fetch reads $0000-$0FFF and the nametable ones
            // $2000-$2FFF: A12 never rises while rendering.
            window = INT64_MAX;
        } else if (layout == 0x08) {
            // Background at $0000, 8x8 sprites at $1000: A12 is high only at
            // the sprite pattern fetches. After the long low of the tile
            // fetches the first of them, dot 262, can clock the counter; the
            // later ones follow a low of four dots, unless the low began
            // long before (rendering switched on in the fetches).
            if (rendering_line && dot <= 262) {
                window = (s64)line * 341 + 262;
            } else if (rendering_line && dot <= 320 && stale) {
                ppu_deadline = 0;
                return;
            } else if (line < 239) {
                window = (s64)(line + 1) * 341 + 262;
            } else if (line < 261) {
                window = 261 * 341 + 262;
            } else {
                window = 262 * 341 - 1 + 262;   // line 0, the frame maybe a dot short
            }
        } else {
            if (rendering_line && (dot <= 8 || dot >= 257 || stale)) {
                ppu_deadline = 0;
                return;
            }
            window = rendering_line ? (s64)line * 341 + 257 : 261 * 341;
        }
        if (window != INT64_MAX && window - next < d)
            d = window - next;
    }
    ppu_deadline = ppu.dot_clock + (u64)d;
}

// ---- dot 1 of a visible line -------------------------------------------------

static void ppu_pal_snapshot(int line)
{
    if (line == 0 || ppu.pal_snap_count == 0) {
        memcpy(ppu.pal_snap[0], ppu.palette, 32);
        ppu.pal_snap_count = 1;
        ppu.pal_snap_cur = 0;
        return;
    }
    for (int i = 0; i < ppu.pal_snap_count; i++) {
        if (!memcmp(ppu.pal_snap[i], ppu.palette, 32)) {
            ppu.pal_snap_cur = (u8)i;
            return;
        }
    }
    // A fifth palette overwrites the fourth: earlier lines then refer to it too.
    int n = ppu.pal_snap_count < 4 ? ppu.pal_snap_count++ : 3;
    memcpy(ppu.pal_snap[n], ppu.palette, 32);
    ppu.pal_snap_cur = (u8)n;
}

static void ppu_line_start(int line)
{
    ppu.line_mask[line] = ppu.mask;
    if (line == 0) {
        ppu.scroll_t0 = ppu.t;
        ppu.fine_x0 = ppu.fine_x;
        ppu.ctrl0 = ppu.ctrl;
        memcpy(ppu.chr_bank0, mapper.chr_bank, sizeof ppu.chr_bank0);
    }
    if (ppu_hd_capture)
        ppu_pal_snapshot(line);
}

// ---- sprites -------------------------------------------------------------------


// The sprites in range of each visible line, in OAM order (see above).
static void ppu_sprite_lines_build(int height)
{
    memset(ppu_lines_count, 0, sizeof ppu_lines_count);
    for (int i = 0; i < 64; i++) {
        int y = ppu.oam[i * 4];
        int last = y + height < 240 ? y + height : 240;
        for (int l = y; l < last; l++)
            ppu_lines_sprite[l][ppu_lines_count[l]++] = (u8)i;
    }
    ppu_lines_height = height;
    ppu_lines_valid = true;
}

static void ppu_sprite_eval(int line)
{
    int height = (ppu.ctrl & 0x20) ? 16 : 8;
    if (line == 0 || !ppu_lines_valid || ppu_lines_height != height)
        ppu_sprite_lines_build(height);
    memset(ppu.oam2, 0xFF, sizeof ppu.oam2);
    int n = ppu_lines_count[line];
    if (n > 8)
        ppu.status |= 0x20;   // overflow
    int limit = ppu_no_sprite_limit ? 64 : 8;
    int count = n < limit ? n : limit;
    for (int k = 0; k < count; k++)
        memcpy(&ppu.oam2[k * 4], &ppu.oam[ppu_lines_sprite[line][k] * 4], 4);
    ppu.next_spr0 = count && ppu_lines_sprite[line][0] == 0;
    ppu.next_spr_count = (u8)count;
}

// Pattern address of the low plane of slot `slot` for the row (line - Y);
// an empty slot fetches tile $FF row 0.
static inline u32 ppu_sprite_addr(int slot, int line)
{
    const u8 *s = &ppu.oam2[slot * 4];
    bool tall = (ppu.ctrl & 0x20) != 0;
    if (slot >= ppu.next_spr_count)
        return tall ? 0x1FE0 : ((ppu.ctrl & 0x08) ? 0x1000u : 0u) + 0xFF0;
    u32 row = (u32)(line - s[0]);
    u32 tile = s[1];
    if (tall) {
        if (s[2] & 0x80)
            row = 15 - (row & 15);
        u32 table = (tile & 1) ? 0x1000 : 0;
        tile &= 0xFE;
        if (row >= 8) {
            tile++;
            row -= 8;
        }
        return table + tile * 16 + row;
    }
    if (s[2] & 0x80)
        row = 7 - (row & 7);
    return ((ppu.ctrl & 0x08) ? 0x1000u : 0u) + tile * 16 + (row & 7);
}

static inline u8 ppu_sprite_byte(int slot, u32 addr)
{
    if (slot >= ppu.next_spr_count)
        return 0;
    u8 b = ppu_chr_read(addr);
    return (ppu.oam2[slot * 4 + 2] & 0x40) ? ppu_bit_reverse(b) : b;
}

static inline void ppu_sprite_capture(int slot, u32 addr)
{
    u8 attr = ppu.oam2[slot * 4 + 2];
    ppu.spr_hd[slot] = ppu_hd_tile_of((u16)addr) | (u32)((attr >> 6) & 1) << 24 |
                       (u32)((attr >> 7) & 1) << 25;
}

// Lays out the pixels the loaded slots will shift out: the entry of step k is the
// first slot with x <= k < x + 8 whose bit is opaque, as the per-slot down-counters
// and shifters of the hardware give it.
static void ppu_sprite_line_build(void)
{
    memset(ppu.spr_line, 0, sizeof ppu.spr_line);
    u64 groups = 0;
    int n = ppu.spr_count < 64 ? ppu.spr_count : 64;
    for (int i = n - 1; i >= 0; i--) {
        u32 x = ppu.spr_x[i];
        u8 lo = ppu.spr_lo[i], hi = ppu.spr_hi[i];
        u8 attr = ppu.spr_attr[i];
        u32 base = (u32)(attr & 3) << 2 | (u32)((attr >> 5) & 1) << 4 |
                   (u32)(i == 0 && ppu.spr0_on_line) << 5 | (u32)i << 9;
        for (u32 c = 0; c < 8; c++) {
            u32 val = (u32)((lo >> (7 - c)) & 1) | (u32)((hi >> (7 - c)) & 1) << 1;
            if (val) {
                ppu.spr_line[x + c] = (u16)(base | val | c << 6);
                groups |= 1ull << ((x + c) >> 3);
            }
        }
    }
    ppu.spr_groups = groups;
    ppu.spr_step = 0;
}

// After a save state is applied: the pixels of the loaded sprite slots are laid
// out again from the restored registers (a state is taken between frames, when
// none of them has been shifted out yet).
void ppu_state_changed(void)
{
    ppu_lines_valid = false;
    ppu_sprite_line_build();
}

// A fetch address goes on the PPU bus at the dot's clock. Only the MMC3
// (mapper 4) watches the bus; the other boards ignore it.
static inline __attribute__((always_inline)) void ppu_bus_at(u32 addr, u64 clk, bool watch)
{
    if (watch)
        mmc3_a12(addr, clk);
}

// Dot 320: the slots are loaded.
static void ppu_sprite_load_done(int line, bool cap)
{
    // Sprites past the eighth (only with ppu_no_sprite_limit) load at once,
    // without bus activity.
    for (int s = 8; s < ppu.next_spr_count; s++) {
        u32 addr = ppu_sprite_addr(s, line);
        ppu.spr_lo[s] = ppu_sprite_byte(s, addr);
        ppu.spr_hi[s] = ppu_sprite_byte(s, addr + 8);
        ppu.spr_attr[s] = ppu.oam2[s * 4 + 2];
        ppu.spr_x[s] = ppu.oam2[s * 4 + 3];
        ppu.spr_col[s] = 0;
        if (cap)
            ppu_sprite_capture(s, addr);
    }
    ppu.spr_count = ppu.next_spr_count;
    ppu.spr0_on_line = ppu.next_spr0;
    if (ppu.spr_count)
        ppu_sprite_line_build();
    else
        ppu.spr_step = 0;
}

// Sprite fetch dot (257-320) of a rendering line.
static inline void ppu_sprite_fetch(int line, int d, u64 clk, bool cap, bool watch)
{
    int slot = (d - 257) >> 3;
    switch ((d - 257) & 7) {
    case 1:
        ppu_bus_at(0x2000 | (ppu.v & 0x0FFF), clk, watch);
        break;
    case 3:
        ppu_bus_at(ppu_at_addr(ppu.v), clk, watch);
        break;
    case 5: {
        u32 addr = ppu_sprite_addr(slot, line);
        ppu_bus_at(addr, clk, watch);
        ppu.spr_lo[slot] = ppu_sprite_byte(slot, addr);
        ppu.spr_col[slot] = 0;
        if (cap)
            ppu_sprite_capture(slot, addr);
        break;
    }
    case 7: {
        u32 addr = ppu_sprite_addr(slot, line) + 8;
        ppu_bus_at(addr, clk, watch);
        ppu.spr_hi[slot] = ppu_sprite_byte(slot, addr);
        ppu.spr_attr[slot] = ppu.oam2[slot * 4 + 2];
        ppu.spr_x[slot] = ppu.oam2[slot * 4 + 3];
        break;
    }
    default:
        break;
    }
    if (d == 320)
        ppu_sprite_load_done(line, cap);
}

// Dots 258-264 of slot `slot` (clk the clock of its first fetch, dot 258 +
// 8 x slot): the four fetches of ppu_sprite_fetch, on their dots.
static inline __attribute__((always_inline)) void ppu_sprite_slot(int line, int slot, u64 clk,
                                                                  bool cap, bool watch)
{
    ppu_bus_at(0x2000 | (ppu.v & 0x0FFF), clk, watch);
    ppu_bus_at(ppu_at_addr(ppu.v), clk + 2, watch);
    u32 addr = ppu_sprite_addr(slot, line);
    ppu_bus_at(addr, clk + 4, watch);
    ppu_bus_at(addr + 8, clk + 6, watch);
    if (slot < ppu.next_spr_count) {
        u8 attr = ppu.oam2[slot * 4 + 2];
        u8 lo = ppu_chr_read(addr), hi = ppu_chr_read(addr + 8);
        if (attr & 0x40) {
            lo = ppu_bit_reverse(lo);
            hi = ppu_bit_reverse(hi);
        }
        ppu.spr_lo[slot] = lo;
        ppu.spr_hi[slot] = hi;
    } else {
        ppu.spr_lo[slot] = 0;
        ppu.spr_hi[slot] = 0;
    }
    ppu.spr_col[slot] = 0;
    if (cap)
        ppu_sprite_capture(slot, addr);
    ppu.spr_attr[slot] = ppu.oam2[slot * 4 + 2];
    ppu.spr_x[slot] = ppu.oam2[slot * 4 + 3];
    if (slot == 7)
        ppu_sprite_load_done(line, cap);
}

// ---- background ------------------------------------------------------------------

// The background pipeline of one span, held in locals and written back when the
// span ends: the mapper's bus hook never touches it, so it stays in registers.
struct ppu_bg_pipe {
    u32 lo, hi, alo, ahi;   // pattern and attribute shifters
    u32 v;
    u32 nt, at, plo, phi;
    u32 shifts;             // hd_shift_count
    u32 fetch, cur, next;   // hd_fetch, hd_cur, hd_next
};

static inline __attribute__((always_inline)) void ppu_pipe_load(ppu_bg_pipe &p)
{
    p.lo = ppu.bg_shift_lo;
    p.hi = ppu.bg_shift_hi;
    p.alo = ppu.at_shift_lo;
    p.ahi = ppu.at_shift_hi;
    p.v = ppu.v;
    p.nt = ppu.nt_byte;
    p.at = ppu.at_bits;
    p.plo = ppu.pt_lo;
    p.phi = ppu.pt_hi;
    p.shifts = ppu.hd_shift_count;
    p.fetch = ppu.hd_fetch;
    p.cur = ppu.hd_cur;
    p.next = ppu.hd_next;
}

static inline __attribute__((always_inline)) void ppu_pipe_store(const ppu_bg_pipe &p)
{
    ppu.bg_shift_lo = (u16)p.lo;
    ppu.bg_shift_hi = (u16)p.hi;
    ppu.at_shift_lo = (u16)p.alo;
    ppu.at_shift_hi = (u16)p.ahi;
    ppu.v = (u16)p.v;
    ppu.nt_byte = (u8)p.nt;
    ppu.at_bits = (u8)p.at;
    ppu.pt_lo = (u8)p.plo;
    ppu.pt_hi = (u8)p.phi;
    ppu.hd_shift_count = (u8)p.shifts;
    ppu.hd_fetch = p.fetch;
    ppu.hd_cur = p.cur;
    ppu.hd_next = p.next;
}

static inline u32 ppu_step_x(u32 v)
{
    return (v & 0x1F) == 31 ? (v & ~0x1Fu) ^ 0x400 : v + 1;
}

static inline u32 ppu_step_y(u32 v)
{
    if ((v & 0x7000) != 0x7000)
        return v + 0x1000;
    v &= ~0x7000u;
    u32 y = (v >> 5) & 31;
    if (y == 29) {
        y = 0;
        v ^= 0x800;   // next nametable down
    } else if (y == 31) {
        y = 0;        // attribute rows: wraps without switching
    } else {
        y++;
    }
    return (v & ~0x3E0u) | y << 5;
}

// Fetch step and shift of one of dots 1-256 and 321-336.
static inline __attribute__((always_inline)) void ppu_bg_step(ppu_bg_pipe &p, int d, u64 clk,
                                                              bool cap, bool watch)
{
    switch (d & 7) {
    case 2: {
        u32 addr = 0x2000 | (p.v & 0x0FFF);
        ppu_bus_at(addr, clk, watch);
        p.nt = ppu_nt_read(addr);
        break;
    }
    case 4: {
        u32 addr = ppu_at_addr(p.v);
        ppu_bus_at(addr, clk, watch);
        u32 b = ppu_nt_read(addr);
        b >>= (p.v >> 4) & 4;   // coarse Y bit 1
        b >>= p.v & 2;          // coarse X bit 1
        p.at = b & 3;
        break;
    }
    case 6: {
        u32 addr = (ppu.ctrl & 0x10) * 0x100u + p.nt * 16 + (p.v >> 12);
        ppu_bus_at(addr, clk, watch);
        p.plo = ppu_chr_read(addr);
        if (cap)
            p.fetch = ppu_hd_tile_of((u16)addr);
        break;
    }
    case 0: {
        u32 addr = (ppu.ctrl & 0x10) * 0x100u + p.nt * 16 + (p.v >> 12) + 8;
        ppu_bus_at(addr, clk, watch);
        p.phi = ppu_chr_read(addr);
        if (d == 256)
            p.v = ppu_step_y(p.v);
        p.v = ppu_step_x(p.v);
        break;
    }
    default:
        break;
    }
    p.lo <<= 1;
    p.hi <<= 1;
    p.alo <<= 1;
    p.ahi <<= 1;
    p.shifts++;
    if ((d & 7) == 0) {
        p.lo = (p.lo & 0xFF00) | p.plo;
        p.hi = (p.hi & 0xFF00) | p.phi;
        p.alo = (p.alo & 0xFF00) | (0u - (p.at & 1)) >> 24;
        p.ahi = (p.ahi & 0xFF00) | (0u - ((p.at >> 1) & 1)) >> 24;
        p.cur = p.next;
        p.next = p.fetch;
        p.shifts = 0;
    }
}

// ---- pixels ------------------------------------------------------------------------

struct ppu_view {   // what $2001 and $2005 give for the whole of one ppu_run_to call
    u32 bg, bg_left;    // 3 where the background shows (x >= 8, x < 8), else 0
    u32 spr, spr_left;  // 0xFFFF where sprites show, else 0
    u8 grey;            // 0x30 with greyscale, else 0x3F
    u8 bit;             // 15 - fine X
    bool sprites;       // slots loaded for this line
    u32 hit;            // sprite 0 hit seen in this span
};

// One pixel from the shifters as they stand (bg pixel i of a tile: shift i).
static inline __attribute__((always_inline)) void ppu_pixel(ppu_view &pv, const ppu_bg_pipe &p,
                                                            u32 shift, u32 &step, int line,
                                                            int x, bool cap)
{
    u32 bit = pv.bit - shift;
    u32 bgp = (((p.lo >> bit) & 1) | ((p.hi >> bit) & 1) << 1) & (x >= 8 ? pv.bg : pv.bg_left);
    u32 bgpal = ((p.alo >> bit) & 1) | ((p.ahi >> bit) & 1) << 1;
    u32 e = 0;
    if (pv.sprites) {
        if (step < PPU_SPR_LINE)   // past the last sprite pixel all stay clear
            e = ppu.spr_line[step++];
        e &= x >= 8 ? pv.spr : pv.spr_left;
    }
    u32 sp = e & 3;
    u32 bg_on = 0u - (bgp != 0);
    // the sprite shows when opaque and in front or over a clear background
    u32 spr_on = 0u - (sp != 0 && (bgp == 0 || !(e & 0x10)));
    u32 index = (spr_on & (16 + (e & 0x0F))) | (~spr_on & bg_on & (bgpal * 4 + bgp));
    pv.hit |= (u32)(sp != 0) & (e >> 5) & (u32)(bgp != 0) & (u32)(x != 255);   // sprite 0 hit
    ppu.frame[line][x] = ppu.palette[index] & pv.grey;
    if (cap) {
        u32 snap = (u32)ppu.pal_snap_cur << 28 | 1u << 27;
        u32 bw = 0;
        if (x >= 8 ? pv.bg : pv.bg_left) {
            u32 k = ppu.fine_x + p.shifts + shift;
            u32 tw = k < 8 ? p.cur : p.next;
            bw = (tw & 0x1FFFF) | (k & 7) << 17 | bgpal << 20 | bgp << 22 | snap;
        }
        u32 sw = 0;
        if (sp) {
            u32 slot = (e >> 9) & 63, c = (e >> 6) & 7;
            u32 hd = ppu.spr_hd[slot];
            u32 col = (hd & (1u << 24)) ? 7 - c : c;
            sw = (hd & 0x1FFFF) | col << 17 | ((e >> 2) & 3) << 20 | sp << 22 | (hd & 0x3000000) |
                 ((e >> 4) & 1) << 26 | snap;
        }
        ppu.hd_bg[line][x] = bw;
        ppu.hd_spr[line][x] = sw;
    }
}

// Bit 7 - i of a byte moved to bit 4i: four planes spread and or-ed give the
// eight 4-bit palette indices of a tile, leftmost in the lowest nibble.
struct ppu_nibble_table {
    u32 v[256];
    constexpr ppu_nibble_table() : v()
    {
        for (int b = 0; b < 256; b++)
            for (int i = 0; i < 8; i++)
                v[b] |= (u32)((b >> (7 - i)) & 1) << (4 * i);
    }
};
static constexpr ppu_nibble_table ppu_nibble;

// The colours of two neighbouring background pixels by their two indices
// (first in the low nibble): entries 0, 4, 8 and 12 show the backdrop.
// Rebuilt when the background palette or greyscale changes.
static u8 ppu_bg_pair[256][2];
static u8 ppu_bg_pair_key[17] = {0xFF};   // palette $00-$0F and the grey mask it was built for

static void ppu_bg_pairs_update(u8 grey)
{
    if (ppu_bg_pair_key[16] == grey && !memcmp(ppu_bg_pair_key, ppu.palette, 16))
        return;
    memcpy(ppu_bg_pair_key, ppu.palette, 16);
    ppu_bg_pair_key[16] = grey;
    u8 col[16];
    for (int i = 0; i < 16; i++)
        col[i] = ppu.palette[(i & 3) ? i : 0] & grey;
    for (int i = 0; i < 256; i++) {
        ppu_bg_pair[i][0] = col[i & 15];
        ppu_bg_pair[i][1] = col[i >> 4];
    }
}

// The 4-bit background indices (palette x 4 + pixel) of the eight pixels the
// shifters give next, leftmost in the lowest nibble.
static inline __attribute__((always_inline)) u32 ppu_tile_indices(const ppu_view &pv,
                                                                  const ppu_bg_pipe &p)
{
    u32 s = pv.bit - 7u;   // pixel i reads bit (15 - fine X - i) of the shifters
    return ppu_nibble.v[(p.lo >> s) & 0xFF] | ppu_nibble.v[(p.hi >> s) & 0xFF] << 1 |
           ppu_nibble.v[(p.alo >> s) & 0xFF] << 2 | ppu_nibble.v[(p.ahi >> s) & 0xFF] << 3;
}


// The palette and pixel fields of a background tile word, by 4-bit index.
struct ppu_word_bits_table {
    u32 v[16];
    constexpr ppu_word_bits_table() : v()
    {
        for (u32 b = 0; b < 16; b++)
            v[b] = (b >> 2) << 20 | (b & 3) << 22;
    }
};
static constexpr ppu_word_bits_table ppu_bg_word_bits;

// Pixels x0..x0 + 7 from their background indices and the sprite pixels of
// steps step..step + 7: the colours, priority and sprite 0 hit of ppu_pixel,
// and with the capture its tile words. Eight pixels with no sprite pixel
// among them go through the pair table. With the capture, lo and hi are the
// tile words the pixels are counted in: pixel i is column k0 + i of lo while
// that is below 8, then of hi.
static inline __attribute__((always_inline)) void ppu_draw8(ppu_view &pv, u32 &step, int line,
                                                            int x0, u32 idx, bool cap,
                                                            u32 lo = 0, u32 hi = 0, u32 k0 = 0)
{
    bool shown = x0 >= 8 ? pv.bg : pv.bg_left;
    if (!shown)
        idx = 0;   // hidden: the backdrop
    u8 *out = &ppu.frame[line][x0];
    u32 snap = (u32)ppu.pal_snap_cur << 28 | 1u << 27;
    // steps step..step + 7 fall in the group of step and maybe the next
    if (!pv.sprites || step >= PPU_SPR_LINE ||
        !((ppu.spr_groups >> (step >> 3)) & ((step & 7) ? 3 : 1))) {
        memcpy(out, ppu_bg_pair[idx & 0xFF], 2);
        memcpy(out + 2, ppu_bg_pair[(idx >> 8) & 0xFF], 2);
        memcpy(out + 4, ppu_bg_pair[(idx >> 16) & 0xFF], 2);
        memcpy(out + 6, ppu_bg_pair[idx >> 24], 2);
        if (pv.sprites)
            step = step + 8 < PPU_SPR_LINE ? step + 8 : (u32)PPU_SPR_LINE;
        if (!cap)
            return;
        memset(&ppu.hd_spr[line][x0], 0, 8 * sizeof(u32));
        u32 *bw = &ppu.hd_bg[line][x0];
        if (!shown) {
            memset(bw, 0, 8 * sizeof(u32));
            return;
        }
        u32 wlo = (lo & 0x1FFFF) | snap, whi = (hi & 0x1FFFF) | snap;
#pragma GCC unroll 8
        for (u32 i = 0; i < 8; i++) {
            u32 k = k0 + i;
            bw[i] = (k < 8 ? wlo : whi) | (k & 7) << 17 | ppu_bg_word_bits.v[(idx >> (4 * i)) & 15];
        }
        return;
    }
    u32 smask = x0 >= 8 ? pv.spr : pv.spr_left;
    for (u32 i = 0; i < 8; i++) {
        u32 b = (idx >> (4 * i)) & 15;
        u32 bgp = b & 3;
        u32 e = 0;
        if (step < PPU_SPR_LINE)   // past the last sprite pixel all stay clear
            e = ppu.spr_line[step++];
        e &= smask;
        u32 sp = e & 3;
        u32 bg_on = 0u - (bgp != 0);
        u32 spr_on = 0u - (sp != 0 && (bgp == 0 || !(e & 0x10)));
        u32 index = (spr_on & (16 + (e & 0x0F))) | (~spr_on & bg_on & b);
        pv.hit |= (u32)(sp != 0) & (e >> 5) & (u32)(bgp != 0) & (u32)(x0 + (int)i != 255);
        out[i] = ppu.palette[index] & pv.grey;
        if (!cap)
            continue;
        u32 bw = 0;
        if (shown) {
            u32 k = k0 + i;
            bw = ((k < 8 ? lo : hi) & 0x1FFFF) | (k & 7) << 17 | ppu_bg_word_bits.v[b] | snap;
        }
        u32 sw = 0;
        if (sp) {
            u32 slot = (e >> 9) & 63, c = (e >> 6) & 7;
            u32 hd = ppu.spr_hd[slot];
            u32 col = (hd & (1u << 24)) ? 7 - c : c;
            sw = (hd & 0x1FFFF) | col << 17 | ((e >> 2) & 3) << 20 | sp << 22 |
                 (hd & 0x3000000) | ((e >> 4) & 1) << 26 | snap;
        }
        ppu.hd_bg[line][x0 + i] = bw;
        ppu.hd_spr[line][x0 + i] = sw;
    }
}

// Dots d..d+7 of a tile (d = 8k + 1): its eight pixels come from the shifters
// as they stand at the first dot, the fetches and the reload follow.
static inline __attribute__((always_inline)) void ppu_tile(ppu_view &pv, ppu_bg_pipe &p,
                                                           u32 &step, int line, int d, u64 clk,
                                                           bool visible, bool cap, bool watch)
{
    if (visible) {
        if (!cap)
            ppu_draw8(pv, step, line, d - 1, ppu_tile_indices(pv, p), false);
        else
            for (u32 i = 0; i < 8; i++)
                ppu_pixel(pv, p, i, step, line, d - 1 + (int)i, cap);
    }
    u32 nt_addr = 0x2000 | (p.v & 0x0FFF);
    ppu_bus_at(nt_addr, clk + 1, watch);
    p.nt = ppu_nt_read(nt_addr);
    u32 at_addr = ppu_at_addr(p.v);
    ppu_bus_at(at_addr, clk + 3, watch);
    u32 b = ppu_nt_read(at_addr);
    b >>= (p.v >> 4) & 4;
    b >>= p.v & 2;
    p.at = b & 3;
    u32 addr = (ppu.ctrl & 0x10) * 0x100u + p.nt * 16 + (p.v >> 12);
    ppu_bus_at(addr, clk + 5, watch);
    p.plo = ppu_chr_read(addr);
    if (cap)
        p.fetch = ppu_hd_tile_of((u16)addr);
    ppu_bus_at(addr + 8, clk + 7, watch);
    p.phi = ppu_chr_read(addr + 8);
    if (d + 7 == 256)
        p.v = ppu_step_y(p.v);
    p.v = ppu_step_x(p.v);
    p.lo = (p.lo << 8 & 0xFF00) | p.plo;
    p.hi = (p.hi << 8 & 0xFF00) | p.phi;
    p.alo = (p.alo << 8 & 0xFF00) | (0u - (p.at & 1)) >> 24;
    p.ahi = (p.ahi << 8 & 0xFF00) | (0u - ((p.at >> 1) & 1)) >> 24;
    p.cur = p.next;
    p.next = p.fetch;
    p.shifts = 0;
}

// Dots 1-256 of a visible line in one go: the 32 tile
// fetches into a row of 4-bit indices after the two tiles already in the
// shifters, then the pixels from that row at fine X. The bus sees the
// fetches on their dots, and the pipeline ends as 32 ppu_tile calls leave it.
static inline __attribute__((always_inline)) void ppu_line(ppu_view &pv, ppu_bg_pipe &p,
                                                           u32 &step, int line, u64 clk,
                                                           bool cap, bool watch)
{
    u32 row[34];
    u32 words[34];   // with the capture: the tile word of each tile of the row
    if (cap) {
        words[0] = p.cur;
        words[1] = p.next;
    }
    row[0] = ppu_nibble.v[(p.lo >> 8) & 0xFF] | ppu_nibble.v[(p.hi >> 8) & 0xFF] << 1 |
             ppu_nibble.v[(p.alo >> 8) & 0xFF] << 2 | ppu_nibble.v[(p.ahi >> 8) & 0xFF] << 3;
    row[1] = ppu_nibble.v[p.lo & 0xFF] | ppu_nibble.v[p.hi & 0xFF] << 1 |
             ppu_nibble.v[p.alo & 0xFF] << 2 | ppu_nibble.v[p.ahi & 0xFF] << 3;
    u32 v = p.v, table = (ppu.ctrl & 0x10) * 0x100u;
    u32 nt = p.nt, at = p.at, plo = p.plo, phi = p.phi;
    u32 at_prev = 0, plo_prev = 0, phi_prev = 0;
    for (int k = 0; k < 32; k++, clk += 8) {
        at_prev = at;
        plo_prev = plo;
        phi_prev = phi;
        u32 nt_addr = 0x2000 | (v & 0x0FFF);
        ppu_bus_at(nt_addr, clk + 1, watch);
        nt = ppu_nt_read(nt_addr);
        u32 at_addr = ppu_at_addr(v);
        ppu_bus_at(at_addr, clk + 3, watch);
        u32 b = ppu_nt_read(at_addr);
        b >>= (v >> 4) & 4;   // coarse Y bit 1
        b >>= v & 2;          // coarse X bit 1
        at = b & 3;
        u32 addr = table + nt * 16 + (v >> 12);
        ppu_bus_at(addr, clk + 5, watch);
        plo = ppu_chr_read(addr);
        ppu_bus_at(addr + 8, clk + 7, watch);
        phi = ppu_chr_read(addr + 8);
        if (k == 31)
            v = ppu_step_y(v);
        v = ppu_step_x(v);
        row[k + 2] = ppu_nibble.v[plo] | ppu_nibble.v[phi] << 1 | at * 0x44444444u;
        if (cap)
            words[k + 2] = ppu_hd_tile_of((u16)addr);
    }
    u32 fine = 15u - pv.bit;
    for (int g = 0; g < 32; g++) {
        u64 pair = (u64)row[g + 1] << 32 | row[g];
        u32 idx = (u32)(pair >> (4 * fine));   // fine X pixels into the row
        if (!cap)
            ppu_draw8(pv, step, line, 8 * g, idx, false);
        else
            // the shifts the pipeline made before the line count for the first
            // tile's columns, as in ppu_pixel
            ppu_draw8(pv, step, line, 8 * g, idx, true, words[g], words[g + 1],
                      fine + (g == 0 ? p.shifts : 0));
    }
    p.v = v;
    p.nt = nt;
    p.at = at;
    p.plo = plo;
    p.phi = phi;
    p.lo = plo_prev << 8 | plo;
    p.hi = phi_prev << 8 | phi;
    p.alo = ((0u - (at_prev & 1)) & 0xFF00) | (0u - (at & 1)) >> 24;
    p.ahi = ((0u - ((at_prev >> 1) & 1)) & 0xFF00) | (0u - ((at >> 1) & 1)) >> 24;
    p.shifts = 0;
    if (cap) {
        p.cur = words[32];
        p.next = p.fetch = words[33];
    } else {
        p.cur = p.next = p.fetch;
    }
}

// ---- lines ---------------------------------------------------------------------------

// Dots [d, end) of a rendering line (0-239, or 261 when !visible).
static inline __attribute__((always_inline)) void ppu_render_span(ppu_view &pv, int line, int d,
                                                                  int end, bool visible, bool cap,
                                                                  bool watch)
{
    u64 clk = ppu.dot_clock;   // clock of dot d
    if (d == 0) {              // idle dot
        d = 1;
        clk++;
    }
    if (d < end && d <= 256) {
        if (visible && d == 1)
            ppu_line_start(line);
        ppu_bg_pipe p;
        ppu_pipe_load(p);
        u32 step = ppu.spr_step;
        pv.sprites = ppu.spr_count != 0;
        pv.hit = 0;
        int stop = end < 257 ? end : 257;
        if (visible && d == 1 && stop == 257) {
            ppu_line(pv, p, step, line, clk, cap, watch);
            d = 257;
            clk += 256;
        }
        while (d < stop) {
            if ((d & 7) == 1 && d + 8 <= stop) {
                ppu_tile(pv, p, step, line, d, clk, visible, cap, watch);
                d += 8;
                clk += 8;
            } else {
                if (visible)
                    ppu_pixel(pv, p, 0, step, line, d - 1, cap);
                ppu_bg_step(p, d, clk, cap, watch);
                d++;
                clk++;
            }
        }
        ppu_pipe_store(p);
        ppu.spr_step = (u16)step;
        ppu.status |= (u8)(pv.hit << 6);
    }
    if (d < end && d <= 320) {
        int stop = end < 321 ? end : 321;
        if (d == 257) {
            ppu.v = (u16)((ppu.v & 0xFBE0) | (ppu.t & 0x041F));
            if (visible) {
                ppu_sprite_eval(line);
            } else {
                memset(ppu.oam2, 0xFF, sizeof ppu.oam2);
                ppu.next_spr_count = 0;
                ppu.next_spr0 = 0;
            }
            d++;
            clk++;
        }
        if (d < stop)
            ppu.oam_addr = 0;   // held at 0 through dots 258-320
        for (; d < stop; d++, clk++) {
            if (visible && ((d - 257) & 7) == 1 && d + 7 <= stop) {
                // a whole slot from its first fetch on: the four fetches at once
                ppu_sprite_slot(line, (d - 257) >> 3, clk, cap, watch);
                d += 6;
                clk += 6;
                continue;
            }
            if (!visible && d >= 280 && d <= 304)
                ppu.v = (u16)((ppu.v & 0x841F) | (ppu.t & 0x7BE0));
            if ((d - 257) & 1)   // the fetches are on the odd steps
                ppu_sprite_fetch(line, d, clk, cap, watch);
        }
    }
    if (d < end && d <= 336) {
        ppu_bg_pipe p;
        ppu_pipe_load(p);
        int stop = end < 337 ? end : 337;
        u32 step = 0;
        while (d < stop) {
            if ((d & 7) == 1 && d + 8 <= stop) {
                ppu_tile(pv, p, step, line, d, clk, false, cap, watch);
                d += 8;
                clk += 8;
            } else {
                ppu_bg_step(p, d, clk, cap, watch);
                d++;
                clk++;
            }
        }
        ppu_pipe_store(p);
    }
    for (; d < end; d++, clk++)
        if (d == 338 || d == 340)
            ppu_bus_at(0x2000 | (ppu.v & 0x0FFF), clk, watch);
    ppu.dot_clock = clk;
}

// Dots [d, end) of a visible line with rendering off: the backdrop.
static void ppu_blank_span(const ppu_view &pv, int line, int d, int end, bool cap)
{
    int first = d < 1 ? 1 : d, last = end < 257 ? end : 257;
    if (first < last) {
        if (first == 1)
            ppu_line_start(line);
        u32 addr = ppu.v & 0x3FFF;
        u8 c = addr >= 0x3F00 ? ppu.palette[ppu_pal_index(addr)] : ppu.palette[0];
        memset(&ppu.frame[line][first - 1], c & pv.grey, (size_t)(last - first));
        if (cap) {
            memset(&ppu.hd_bg[line][first - 1], 0, (size_t)(last - first) * 4);
            memset(&ppu.hd_spr[line][first - 1], 0, (size_t)(last - first) * 4);
        }
    }
    ppu.dot_clock += (u64)(end - d);
}

static inline __attribute__((always_inline)) void ppu_run_lines(u64 target, bool render,
                                                                bool cap, bool watch)
{
    ppu_view pv;
    pv.bg = (ppu.mask & 0x08) ? 3 : 0;
    pv.bg_left = (ppu.mask & 0x0A) == 0x0A ? 3 : 0;
    pv.spr = (ppu.mask & 0x10) ? 0xFFFF : 0;
    pv.spr_left = (ppu.mask & 0x14) == 0x14 ? 0xFFFF : 0;
    pv.sprites = false;
    pv.hit = 0;
    pv.grey = (ppu.mask & 1) ? 0x30 : 0x3F;
    pv.bit = (u8)(15 - (ppu.fine_x & 7));
    if (render)
        ppu_bg_pairs_update(pv.grey);

    while (ppu.dot_clock < target) {
        int line = ppu.scanline, d = ppu.dot;
        // odd frames with rendering on skip the pre-render line's last dot
        int len = (line == 261 && render && ppu.odd_frame) ? 340 : 341;
        u64 left = target - ppu.dot_clock;
        int end = left < (u64)(len - d) ? d + (int)left : len;

        if (line < 240) {
            if (render)
                ppu_render_span(pv, line, d, end, true, cap, watch);
            else
                ppu_blank_span(pv, line, d, end, cap);
        } else if (line == 261) {
            if (d <= 1 && end > 1) {
                ppu.status &= 0x1F;
                cpu_nmi_update(0, ppu.dot_clock + (u64)(1 - d));
            }
            if (render)
                ppu_render_span(pv, line, d, end, false, cap, watch);
            else
                ppu.dot_clock += (u64)(end - d);
        } else {
            if (line == 240 && d == 0)
                ppu.frame_done = 1;
            if (line == 241 && d <= 1 && end > 1) {
                if (ppu.vbl_suppress) {
                    ppu.vbl_suppress = 0;
                } else {
                    ppu.status |= 0x80;
                    ppu_nmi_update(ppu.dot_clock + (u64)(1 - d) - 1);
                }
            }
            ppu.dot_clock += (u64)(end - d);
        }

        if (end < len) {
            ppu.dot = end;
        } else {
            ppu.dot = 0;
            if (line == 261) {
                ppu.scanline = 0;
                ppu.frame_count++;
                ppu.odd_frame = len == 341 ? ppu.odd_frame ^ 1 : 0;
            } else {
                ppu.scanline = line + 1;
            }
        }
    }
}

void ppu_run_to(u64 target)
{
    if (ppu.dot_clock >= target)
        return;
    bool render = (ppu.mask & 0x18) != 0;
    bool watch = cart.mapper_num == 4;
    // four copies of the loop, each with its switches fixed
    if (!ppu_hd_capture) {
        if (!watch)
            ppu_run_lines(target, render, false, false);
        else
            ppu_run_lines(target, render, false, true);
    } else {
        if (!watch)
            ppu_run_lines(target, render, true, false);
        else
            ppu_run_lines(target, render, true, true);
    }
    ppu_plan();
}

// ---- registers -----------------------------------------------------------------------

// After a $2007 access: during rendering v steps like the fetch pipeline, else by 1 or 32.
static void ppu_advance_v(void)
{
    if ((ppu.mask & 0x18) && (ppu.scanline < 240 || ppu.scanline == 261)) {
        ppu.v = (u16)ppu_step_y(ppu_step_x(ppu.v));
    } else {
        ppu.v = (u16)((ppu.v + ((ppu.ctrl & 0x04) ? 32 : 1)) & 0x7FFF);
    }
    ppu_bus(ppu.v & 0x3FFF);
}

static void ppu_trace(u8 reg, u8 value)
{
    fprintf(nes_trace, "frame %llu sl %d dot %d: $%04X = $%02X\n",
            (unsigned long long)ppu.frame_count, ppu.scanline, ppu.dot, 0x2000 + reg, value);
}

u8 ppu_reg_read(int reg)
{
    ppu_run_to(cpu.cycles * 3);
    u8 r;
    switch (reg & 7) {
    case 2:
        r = (u8)((ppu.status & 0xE0) | (ppu.io_latch & 0x1F));
        if (ppu.scanline == 241) {
            if (ppu.dot == 1)
                ppu.vbl_suppress = 1;     // read just before VBL start: no flag, no NMI
            else if (ppu.dot == 2 || ppu.dot == 3)
                cpu.nmi_pending = 0;      // 0 or 1 dot after: flag seen, NMI cancelled
        }
        ppu.status &= 0x7F;
        ppu.w = 0;
        cpu_nmi_update(0, ppu.dot_clock);
        break;
    case 4:
        r = ppu.oam[ppu.oam_addr];
        if ((ppu.oam_addr & 3) == 2)
            r &= 0xE3;   // unused attribute bits read 0
        break;
    case 7: {
        u32 addr = ppu.v & 0x3FFF;
        if (addr >= 0x3F00) {
            r = ppu.palette[ppu_pal_index(addr)];
            if (ppu.mask & 1)
                r &= 0x30;
            ppu.read_buffer = ppu.vram[(ppu.nt_offset[3] + (addr & 0x3FF)) & 0xFFF];
        } else {
            r = ppu.read_buffer;
            ppu.read_buffer = addr >= 0x2000 ? ppu_nt_read(addr) : ppu_chr_read(addr);
        }
        ppu_advance_v();
        break;
    }
    default:
        r = ppu.io_latch;
        break;
    }
    ppu.io_latch = r;
    ppu_plan();   // a $2007 access puts an address on the PPU bus
    return r;
}

void ppu_reg_write(int reg, u8 value)
{
    ppu_run_to(cpu.cycles * 3);
    ppu.io_latch = value;
    switch (reg & 7) {
    case 0:
        if (nes_trace && value != ppu.ctrl)
            ppu_trace(0, value);
        ppu.ctrl = value;
        ppu.t = (u16)((ppu.t & ~0x0C00) | (value & 3) << 10);
        ppu_nmi_update(ppu.dot_clock);
        break;
    case 1:
        if (nes_trace && value != ppu.mask)
            ppu_trace(1, value);
        ppu.mask = value;
        break;
    case 3:
        ppu.oam_addr = value;
        break;
    case 4:
        ppu.oam[ppu.oam_addr++] = value;
        ppu_lines_valid = false;
        break;
    case 5:
        if (!ppu.w) {
            ppu.fine_x = value & 7;
            ppu.t = (u16)((ppu.t & ~0x001F) | value >> 3);
            ppu.w = 1;
        } else {
            ppu.t = (u16)((ppu.t & ~0x73E0) | (value & 7) << 12 | (value >> 3) << 5);
            ppu.w = 0;
        }
        break;
    case 6:
        if (!ppu.w) {
            ppu.t = (u16)((value & 0x3F) << 8 | (ppu.t & 0xFF));
            ppu.w = 1;
        } else {
            ppu.t = (u16)((ppu.t & 0xFF00) | value);
            ppu.v = ppu.t;
            ppu.w = 0;
            ppu_bus(ppu.v & 0x3FFF);
        }
        break;
    case 7: {
        u32 addr = ppu.v & 0x3FFF;
        if (addr >= 0x3F00)
            ppu.palette[ppu_pal_index(addr)] = value & 0x3F;
        else if (addr >= 0x2000)
            ppu.vram[(ppu.nt_offset[(addr >> 10) & 3] + (addr & 0x3FF)) & 0xFFF] = value;
        else if (mapper.chr_is_ram)
            mapper.chr_ptr[addr >> 10][addr & 0x3FF] = value;
        ppu_advance_v();
        break;
    }
    default:   // $2002: only the latch
        break;
    }
    ppu_plan();   // $2000 and $2001 move the next event
}

// $4014: 256 bytes from page p through the CPU bus, then 513 cycles from an
// even count, 514 from an odd one. The PPU catches up afterwards.
void ppu_oam_dma(u8 page)
{
    ppu_catch_up();   // sprite evaluation up to here read the old OAM
    u16 base = (u16)(page << 8);
    for (int i = 0; i < 256; i++)
        ppu.oam[(u8)(ppu.oam_addr + i)] = mem_read((u16)(base + i));
    ppu_lines_valid = false;
    cpu.cycles = ((cpu.cycles + 1) & ~(u64)1) + 513;
}
