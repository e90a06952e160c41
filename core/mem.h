// CPU bus: the inline fast layer for RAM and ROM, the slow layer for the rest.
#pragma once
#include "core/common.h"
#include "core/cpu.h"
#include "core/mapper.h"

// mem.cpp
u8 mem_read_slow(u16 addr);
void mem_write_slow(u16 addr, u8 value);
u8 nes_peek(u16 addr);

// Test seam: when set, sees every access of the slow layer before it is
// carried out (write 1 with the value; write 0 and value 0 for a read).
// NULL in normal running.
extern void (*mem_slow_probe)(u16 addr, int write, u8 value);
// Bus-trace hook of the lockstep tests: sees every slow-layer access with
// its value (write 1 for a write). NULL (off) by default; not saved.
extern void (*mem_trace)(u16 addr, u8 value, int write);

// $0000-$1FFF  RAM, 2 KB mirrored
// $2000-$7FFF  registers and cartridge RAM (slow layer)
// $8000-$FFFF  PRG windows
static inline u8 mem_read(u16 addr)
{
    if (addr < 0x2000)
        return ram[addr & 0x7FF];
    if (addr >= 0x8000)
        return mapper.prg_ptr[(addr >> 13) & 3][addr & 0x1FFF];
    return mem_read_slow(addr);
}

static inline void mem_write(u16 addr, u8 value)
{
    if (addr < 0x2000)
        ram[addr & 0x7FF] = value;
    else
        mem_write_slow(addr, value);
}
