// 6502 CPU: registers, interrupt lines and the interpreter.
#pragma once
#include "core/common.h"

struct cpu_regs {
    u8 a;
    u8 x;
    u8 y;
    u8 s;
    u16 pc;
    u8 flag_c;
    u8 flag_z;
    u8 flag_i;
    u8 flag_d;
    u8 flag_v;
    u8 flag_n;
    u64 cycles;
    u8 nmi_pending;
    u8 nmi_line;
    u8 irq_lines;    // bit 0 MMC3, bit 1 APU frame counter, bit 2 DMC
    u8 jammed;
    u8 bus_latch;
    u8 i_prev;
    u8 i_changed;
    u8 int_pending;
    u64 nmi_cycle;
    u64 irq_cycle;
};

enum {
    IRQ_MAPPER = 1,
    IRQ_FRAME = 2,
    IRQ_DMC = 4,
};

// cpu.cpp
void cpu_power(void);
void cpu_reset(void);
void cpu_take_interrupt(void);
void cpu_step(void);
void cpu_run_frame(void);                  // instructions and interrupts until the PPU ends the frame
void cpu_sync(void);                       // catch-up of PPU and APU, then the interrupt poll
void cpu_irq_raise(u8 source, u64 now);    // now: the raiser's time in CPU cycles
void cpu_irq_clear(u8 source);
void cpu_nmi_update(int line_high, u64 dot_clock);
void cpu_spin_forget(void);                // drop the spin-loop record (a new frame, a loaded state)

extern cpu_regs cpu;
extern u8 cpu_no_spin_skip;   // tests: run every round of a spin loop
extern u64 cpu_spin_rounds;   // rounds of spin loops counted at once
extern u8 ram[2048];
