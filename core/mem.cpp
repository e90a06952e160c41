// Placeholder bus (replaced by the real one).
#include "core/mem.h"

u8 mem_read_slow(u16 addr) { return addr >= 0x6000 ? mapper_read_wram(addr) : cpu.bus_latch; }
void mem_write_slow(u16 addr, u8 value) { if (addr >= 0x6000 && addr < 0x8000) mapper_write_wram(addr, value); }
u8 nes_peek(u16 addr) { return addr < 0x2000 ? ram[addr & 0x7FF] : addr >= 0x8000 ? mem_read(addr) : addr >= 0x6000 ? mapper_read_wram(addr) : 0; }
