// Audio processing unit. (Placeholder: clock and register stubs.)
#pragma once
#include "core/common.h"

struct apu_state {
    u64 apu_clock;
    u8 last_4017;
    u32 sample_rate;
};

// apu.cpp
void apu_reset(void);
void apu_run_to(u64 cycle);
void apu_write(u16 addr, u8 value);
u8 apu_read_status(void);

extern apu_state apu;
