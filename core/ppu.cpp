// Placeholder PPU: keeps the dot clock and ends the frame at line 240.
#include "core/ppu.h"
#include <cstring>
#include "core/cpu.h"

ppu_state ppu;

void ppu_reset(void)
{
    memset(&ppu, 0, sizeof ppu);
}

void ppu_run_to(u64 target)
{
    while (ppu.dot_clock < target) {
        if (ppu.scanline == 240 && ppu.dot == 0)
            ppu.frame_done = 1;
        if (++ppu.dot == 341) {
            ppu.dot = 0;
            if (++ppu.scanline == 262) {
                ppu.scanline = 0;
                ppu.frame_count++;
            }
        }
        ppu.dot_clock++;
    }
}

u8 ppu_reg_read(int) { ppu_run_to(cpu.cycles * 3); return 0; }
void ppu_reg_write(int, u8) { ppu_run_to(cpu.cycles * 3); }
void ppu_oam_dma(u8) {}
