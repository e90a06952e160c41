// Cartridge mappers: NROM, MMC1, MMC3/MMC6. (Placeholder: NROM windows only.)
#pragma once
#include "core/common.h"

struct mapper_state {
    u8 *prg_ptr[4];
    u8 *chr_ptr[8];
    u16 prg_bank[4];
    u16 chr_bank[8];
    u8 chr_is_ram;
};

// mapper.cpp
void mapper_init(void);
void mapper_reset(void);
void mapper_update_pointers(void);
u8 mapper_read_wram(u16 addr);
void mapper_write_wram(u16 addr, u8 value);
void mapper_write_rom(u16 addr, u8 value);
void mapper_ppu_addr(u16 addr);
u8 *mapper_chr_bank_ptr(u32 bank);
void mapper_set_mirroring(int layout);

extern mapper_state mapper;
