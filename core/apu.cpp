// Placeholder APU: keeps its clock.
#include "core/apu.h"
#include "core/cpu.h"

apu_state apu;

void apu_reset(void)
{
    u32 rate = apu.sample_rate ? apu.sample_rate : 48000;
    apu = apu_state{};
    apu.sample_rate = rate;
}

void apu_run_to(u64 cycle)
{
    if (apu.apu_clock < cycle)
        apu.apu_clock = cycle;
}

void apu_write(u16 addr, u8 value)
{
    apu_run_to(cpu.cycles);
    if (addr == 0x4017)
        apu.last_4017 = value;
}

u8 apu_read_status(void) { apu_run_to(cpu.cycles); return 0; }
