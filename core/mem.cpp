// CPU bus: the slow layer behind the inline one of mem.h, the controller
// ports and the side-effect-free peek.
//
// $0000-$1FFF  RAM, 2 KB mirrored (inline)
// $2000-$3FFF  PPU registers, 8 mirrored every 8 bytes
// $4014        OAM DMA (write)
// $4015        APU status (read) / channel enables (write)
// $4016        controller port 1 (read) / strobe (write)
// $4017        controller port 2 (read) / APU frame counter (write)
// $4000-$401F  other: APU registers (write), bus latch (read)
// $4020-$7FFF  cartridge RAM through the mapper
// $8000-$FFFF  PRG windows (read inline), mapper registers (write)
#include "core/mem.h"
#include "core/apu.h"
#include "core/cart.h"
#include "core/ppu.h"
#include "core/sys.h"

// While the strobe is high the port returns the A button and does not shift;
// otherwise bit 0 comes out first and ones are shifted in from the top.
// Bit 6 is set, the bus latch is not mixed in.
static u8 pad_read(int port)
{
    if (sys.strobe)
        return (sys.pad[port] & 1) | 0x40;
    u8 v = sys.pad_shift[port];
    sys.pad_shift[port] = (u8)(v >> 1 | 0x80);
    return (v & 1) | 0x40;
}

// Both shift registers load from the pads on every write of 1 and on the
// falling edge of the strobe.
static void pad_strobe(u8 value)
{
    if ((value & 1) || sys.strobe) {
        sys.pad_shift[0] = sys.pad[0];
        sys.pad_shift[1] = sys.pad[1];
    }
    sys.strobe = value & 1;
}

void (*mem_slow_probe)(u16 addr, int write, u8 value);
void (*mem_trace)(u16 addr, u8 value, int write);

static u8 read_slow(u16 addr)
{
    if (mem_slow_probe)
        mem_slow_probe(addr, 0, 0);
    if (addr < 0x2000)
        return ram[addr & 0x7FF];
    if (addr < 0x4000)
        return ppu_reg_read(addr & 7);
    if (addr == 0x4015)
        return apu_read_status();
    if (addr == 0x4016)
        return pad_read(0);
    if (addr == 0x4017)
        return pad_read(1);
    if (addr < 0x4020)
        return cpu.bus_latch;
    if (addr < 0x8000)
        return mapper_read_wram(addr);
    return mapper.prg_ptr[(addr >> 13) & 3][addr & 0x1FFF];
}

u8 mem_read_slow(u16 addr)
{
    u8 v = read_slow(addr);
    if (mem_trace)
        mem_trace(addr, v, 0);
    return v;
}

void mem_write_slow(u16 addr, u8 value)
{
    if (mem_slow_probe)
        mem_slow_probe(addr, 1, value);
    if (mem_trace)
        mem_trace(addr, value, 1);
    if (addr < 0x2000) {
        ram[addr & 0x7FF] = value;
        return;
    }
    cpu.bus_latch = value;
    if (addr < 0x4000)
        ppu_reg_write(addr & 7, value);
    else if (addr == 0x4014)
        ppu_oam_dma(value);
    else if (addr == 0x4016)
        pad_strobe(value);
    else if (addr < 0x4020)
        apu_write(addr, value);
    else if (addr < 0x8000)
        mapper_write_wram(addr, value);
    else {
        ppu_catch_up();   // the new banks and mirroring hold from this instruction on
        mapper_write_rom(addr, value);
    }
}

// No register is read, no unit caught up, no enable or protection consulted.
// The MMC6 board has 1 KB at $7000-$7FFF, mirrored; $6000-$6FFF reads 0.
u8 nes_peek(u16 addr)
{
    if (addr < 0x2000)
        return ram[addr & 0x7FF];
    if (addr < 0x6000)
        return 0;
    if (addr < 0x8000) {
        if (cart.mapper_num == 4 && cart.mmc6)
            return addr < 0x7000 ? 0 : cart.prg_ram[addr & 0x3FF];
        return cart.prg_ram[addr & 0x1FFF];
    }
    return mapper.prg_ptr[(addr >> 13) & 3][addr & 0x1FFF];
}
