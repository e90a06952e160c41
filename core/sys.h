// The machine facade: power, reset, pads and the frame loop.
#pragma once
#include <cstdio>
#include "core/common.h"

struct sys_state {
    u8 pad[2];
    u8 pad_shift[2];
    u8 strobe;
    u8 native_mode;
    u64 fallback_steps;
    u64 native_calls;
    u64 instructions;
    u64 irq_clocks;
    u64 irqs_taken;
    u64 frames;
};

// sys.cpp
int nes_load(const char *path);
void nes_power(void);
void nes_reset(void);
void nes_set_pad(int port, u8 buttons);
void nes_run_frame(void);

extern sys_state sys;
extern FILE *nes_trace;   // optional trace stream; NULL (off) by default
