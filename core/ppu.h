// Picture processing unit, dot by dot (NTSC: 341 dots x 262 lines), with the
// optional tile capture that records, per pixel, which CHR tile drew it.
#pragma once
#include "core/common.h"

// Sprite pixels of the loaded slots, by pixel step since the load (x + 8 at most).
enum { PPU_SPR_LINE = 264 };

struct ppu_state {
    // --- stored raw by the save state, up to and including chr_bank0 ---
    u8 ctrl;           // $2000
    u8 mask;           // $2001: 0 grey, 1 bg left 8, 2 sprites left 8, 3 bg, 4 sprites, 5-7 emphasis
    u8 status;         // $2002 bits 7 VBL, 6 sprite 0 hit, 5 overflow
    u8 oam_addr;       // $2003
    u16 v;             // current VRAM address: fine Y 12-14, nametable 10-11, coarse Y 5-9, coarse X 0-4
    u16 t;             // temporary VRAM address
    u8 fine_x;
    u8 w;              // $2005/$2006 write toggle
    u8 read_buffer;    // $2007 read buffer
    u8 io_latch;       // last value written to or read from any register
    u8 oam[256];
    u8 oam2[256];      // sprites found for the next line, 4 bytes each
    u8 palette[32];    // 6-bit entries
    u8 vram[4096];     // four 1 KB nametables
    u16 nt_offset[4];  // offset in vram of $2000/$2400/$2800/$2C00 (set by the mapper)
    s32 scanline;      // line of the next dot: 0-239 visible, 240 post, 241-260 vblank, 261 pre-render
    s32 dot;           // next dot, 0-340
    u64 dot_clock;     // dots run since power-on (CPU cycles x 3)
    u64 frame_count;
    u8 odd_frame;
    u8 frame_done;     // set at line 240 dot 0; cleared by the frame loop
    u8 vbl_suppress;   // a $2002 read just before VBL start cancels this frame's flag
    u16 bg_shift_lo, bg_shift_hi;
    u16 at_shift_lo, at_shift_hi;
    u8 nt_byte;
    u8 at_bits;
    u8 pt_lo, pt_hi;
    u8 spr_count;      // sprites loaded for the line being drawn (0-64)
    // The sprite registers keep the values loaded at dot 320; the pixels they
    // shift out are laid out in spr_line, walked by spr_step (below).
    u8 spr_lo[64], spr_hi[64];
    u8 spr_attr[64];
    u8 spr_x[64];
    u8 spr0_on_line;
    u8 next_spr_count;
    u8 next_spr0;
    u8 line_mask[240]; // $2001 at dot 1 of each visible line
    u16 scroll_t0;     // t, fine X, $2000 and the CHR bank numbers at dot 1 of line 0
    u8 fine_x0;
    u8 ctrl0;
    u16 chr_bank0[8];
    // --- end of the raw save-state span ---
    u8 frame[240][256];   // colour index 0-63, greyscale applied, emphasis not
    // Tile capture (ppu_hd_capture). HD word: bits 0-13 tile (CHR ROM offset / 16,
    // 0x3FFF when not from CHR ROM), 14-16 row, 17-19 column, 20-21 palette,
    // 22-23 pixel value, 24 h-flip, 25 v-flip, 26 behind background (sprites),
    // 27 valid, 28-29 palette snapshot. 0 = no layer at that pixel.
    u32 hd_bg[240][256];
    u32 hd_spr[240][256];
    u32 hd_fetch;         // tile word of the last background pattern fetch
    u32 hd_cur;           // tile in the high byte of the background shifters
    u32 hd_next;          // tile in their low byte
    u8 hd_shift_count;    // shifts since the last reload
    u32 spr_hd[64];       // tile word of each loaded sprite, bit 24/25 = attribute bit 6/7
    u8 spr_col[64];       // cleared at load; the column comes from the pixel step instead
    u8 pal_snap[4][32];
    u8 pal_snap_count;
    u8 pal_snap_cur;
    // Internal: sprite pixel of each step since the load, the first opaque slot's:
    // bits 0-1 value, 2-3 palette, 4 behind background, 5 sprite 0 (hit candidate),
    // 6-8 pixels of that sprite shifted out before, 9-14 slot.
    u16 spr_step;
    u16 spr_line[PPU_SPR_LINE];
    u64 spr_groups;   // bit g: an opaque pixel among steps 8g to 8g + 7
};

// ppu.cpp
void ppu_reset(void);
void ppu_run_to(u64 target);
u8 ppu_reg_read(int reg);
void ppu_reg_write(int reg, u8 value);
void ppu_oam_dma(u8 page);
void ppu_state_changed(void);
u32 ppu_hd_tile_of(u16 addr);
void ppu_plan(void);

extern ppu_state ppu;
extern u8 ppu_no_sprite_limit;   // non-zero: up to 64 sprites on a line instead of 8
extern u8 ppu_hd_capture;        // non-zero: record the HD tile words of each pixel

// Between register accesses nothing but the PPU itself changes what it
// draws, so the catch-up after an instruction can wait until the PPU could
// next do something the CPU sees: end the frame (line 240, dot 0) or raise
// the VBL flag and NMI (line 241, dot 1), or, on the MMC3 with rendering
// on, raise the scanline counter's IRQ (see ppu_plan).
// Writes that change what the PPU reads without going through its registers
// (mapper banks, OAM DMA) first bring it to the last instruction end, where
// an every-instruction catch-up would have left it.
extern u64 ppu_deadline;      // dot clock of the next such event
extern u64 ppu_sync_cycles;   // cpu.cycles at the last instruction end
extern u8 ppu_always_sync;    // tests: catch up after every instruction

static inline void ppu_sync(u64 cycles)
{
    ppu_sync_cycles = cycles;
    if (cycles * 3 > ppu_deadline)
        ppu_run_to(cycles * 3);
}

// Brings the PPU to the last instruction end (see above).
static inline void ppu_catch_up(void)
{
    ppu_run_to(ppu_sync_cycles * 3);
}
