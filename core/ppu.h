// Picture processing unit. (Placeholder: clock, frame end and register stubs.)
#pragma once
#include "core/common.h"

struct ppu_state {
    u16 nt_offset[4];   // nametable RAM offsets of $2000/$2400/$2800/$2C00 (set by the mapper)
    s32 scanline;
    s32 dot;
    u64 dot_clock;
    u64 frame_count;
    u8 frame_done;
    u8 oam[256];      // minimal: only what the $4014 copy needs
    u8 oam_addr;
    u8 frame[240][256];
};

// ppu.cpp
void ppu_reset(void);
void ppu_run_to(u64 target);
u8 ppu_reg_read(int reg);
void ppu_reg_write(int reg, u8 value);
void ppu_oam_dma(u8 page);

extern ppu_state ppu;
