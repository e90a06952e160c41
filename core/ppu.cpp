// Placeholder PPU: keeps the dot clock and ends the frame at line 240.
#include "core/ppu.h"
#include <cstring>
#include "core/cpu.h"
#include "core/mem.h"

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
// $4014: the 256 bytes of page `page` through the bus, into OAM from
// oam_addr on (oam_addr unchanged), all at the moment of the write. Then the
// CPU stalls 513 cycles from an even count, 514 from an odd one; the PPU
// catches up afterwards.
void ppu_oam_dma(u8 page)
{
    for (int i = 0; i < 256; i++)
        ppu.oam[(u8)(ppu.oam_addr + i)] = mem_read((u16)(page << 8 | i));
    cpu.cycles = ((cpu.cycles + 1) & ~(u64)1) + 513;
}
