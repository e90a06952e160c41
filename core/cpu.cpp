// Placeholder CPU (replaced by the interpreter).
#include "core/cpu.h"
#include "core/apu.h"
#include "core/mem.h"
#include "core/ppu.h"
#include "core/sys.h"

cpu_regs cpu;
u8 ram[2048];

void cpu_power(void) { cpu = cpu_regs{}; cpu.s = 0xFD; cpu.flag_i = 1; cpu.cycles = 7; }
void cpu_reset(void) { cpu.cycles += 7; }
void cpu_take_interrupt(void) {}
void cpu_step(void) { sys.instructions++; cpu.cycles += 2; cpu_sync(); }
void cpu_sync(void) { ppu_run_to(cpu.cycles * 3); apu_run_to(cpu.cycles); }
void cpu_irq_raise(u8 source, u64) { cpu.irq_lines |= source; }
void cpu_irq_clear(u8 source) { cpu.irq_lines &= (u8)~source; }
void cpu_nmi_update(int, u64) {}
