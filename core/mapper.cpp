// Placeholder mapper: NROM windows and 8 KB RAM at $6000-$7FFF.
#include "core/mapper.h"
#include <cstring>
#include "core/cart.h"
#include "core/cpu.h"

mapper_state mapper;

void mapper_init(void)
{
    memset(&mapper, 0, sizeof mapper);
    mapper_reset();
}

void mapper_reset(void)
{
    mapper_update_pointers();
}

void mapper_update_pointers(void)
{
    u32 n8 = cart.prg_size / 8192;
    mapper.chr_is_ram = cart.chr_size == 0;
    for (int w = 0; w < 4; w++) {
        mapper.prg_bank[w] = n8 ? (u16)(w % n8) : 0;
        mapper.prg_ptr[w] = cart.prg + mapper.prg_bank[w] * 8192;
    }
    for (int i = 0; i < 8; i++) {
        mapper.chr_bank[i] = (u16)i;
        mapper.chr_ptr[i] = mapper_chr_bank_ptr(i);
    }
}

u8 mapper_read_wram(u16 addr)
{
    if (addr >= 0x6000)
        return cart.prg_ram[addr & 0x1FFF];
    return cpu.bus_latch;
}

void mapper_write_wram(u16 addr, u8 value)
{
    if (addr >= 0x6000)
        cart.prg_ram[addr & 0x1FFF] = value;
}

void mapper_write_rom(u16, u8) {}
void mapper_ppu_addr(u16) {}

u8 *mapper_chr_bank_ptr(u32 bank)
{
    if (cart.chr_size)
        return cart.chr + (bank % (cart.chr_size / 1024)) * 1024;
    return cart.chr_ram + (bank & 7) * 1024;
}

void mapper_set_mirroring(int) {}
