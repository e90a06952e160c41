// Cartridge mappers: NROM (0), MMC1 (1), MMC3 and MMC6 (4); any other number
// gets a fixed layout. The record is stored raw in the save state: keep the
// field order.
#pragma once
#include "core/common.h"

struct mapper_state {
    u8 bank_select;      // MMC3 $8000: bits 0-2 register, 6 PRG mode, 7 CHR inversion; MMC6 bit 5 RAM on
    u8 mmc3_regs[8];     // R0-R7
    u8 mmc3_mirroring;   // $A000 bit 0: 0 vertical, 1 horizontal
    u8 ram_protect;      // $A001
    u8 irq_latch;        // $C000
    u8 irq_counter;
    u8 irq_reload;       // set by $C001
    u8 irq_enable;       // $E001 sets, $E000 clears
    u8 irq_flag;         // counter raised its IRQ; $E000 clears
    u8 a12_low;          // A12 seen low since the last rise
    u64 a12_low_dot;     // PPU dot clock of the first low access
    u8 mmc1_shift;
    u8 mmc1_count;       // bits received, 0-4
    u8 mmc1_control;     // bits 0-1 mirroring, 2-3 PRG mode, 4 CHR mode
    u8 mmc1_chr0;
    u8 mmc1_chr1;
    u8 mmc1_prg;         // bits 0-3 bank, bit 4 RAM disable
    u8 *prg_ptr[4];      // 8 KB bank shown at $8000, $A000, $C000, $E000
    u8 *chr_ptr[8];      // 1 KB bank shown in each pattern window
    u16 prg_bank[4];     // bank numbers, reduced modulo the 8 KB bank count
    u16 chr_bank[8];     // 1 KB bank numbers as the registers give them
    u8 chr_is_ram;
};

// Nametable layouts for mapper_set_mirroring.
enum {
    MIRROR_HORIZONTAL = 0,
    MIRROR_VERTICAL = 1,
    MIRROR_SINGLE_LOWER = 2,
    MIRROR_SINGLE_UPPER = 3,
    MIRROR_FOUR_SCREEN = 4,
};

// mapper.cpp
void mapper_init(void);
void mapper_reset(void);
void mapper_update_pointers(void);
u8 mapper_read_wram(u16 addr);
void mapper_write_wram(u16 addr, u8 value);
void mapper_write_rom(u16 addr, u8 value);
void mapper_ppu_addr(u16 addr);
void mmc3_clock_counter(u64 dot_clock);
u8 *mapper_chr_bank_ptr(u32 bank);
void mapper_set_mirroring(int layout);

extern mapper_state mapper;

// The MMC3's watch on an address the PPU drives at dot clock `clock`: the
// counter clocks on a rise of A12 after A12 has been low for at least 10
// dots, which filters the sprite-fetch toggling within a line down to one
// clock per line.
static inline void mmc3_a12(u32 addr, u64 clock)
{
    if (!(addr & 0x1000)) {
        if (!mapper.a12_low) {
            mapper.a12_low = 1;
            mapper.a12_low_dot = clock;
        }
        return;
    }
    if (!mapper.a12_low)
        return;
    mapper.a12_low = 0;
    // A stamp later than the clock (one taken on another time base) never
    // counts as a long low period.
    if (clock > mapper.a12_low_dot && clock - mapper.a12_low_dot > 9)
        mmc3_clock_counter(clock);
}
