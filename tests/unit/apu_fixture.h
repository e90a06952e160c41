// Shared fixture of the APU unit tests: a powered APU on its own, a cartridge
// window of PRG bytes for the DMC, and the clock driven by hand.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include "core/apu.h"
#include "core/cpu.h"
#include "core/mapper.h"

class ApuTest : public ::testing::Test {
protected:
    u8 prg[4][0x2000];
    u8 *saved_prg[4];

    void SetUp() override
    {
        memcpy(saved_prg, mapper.prg_ptr, sizeof saved_prg);
        memset(prg, 0, sizeof prg);
        for (int i = 0; i < 4; i++)
            mapper.prg_ptr[i] = prg[i];
        cpu = cpu_regs{};
        apu_write_hook = nullptr;
        apu_mute_output = 0;
        apu_mute_mask = 0;
        apu.sample_rate = 48000;
        apu_reset();
    }

    void TearDown() override
    {
        memcpy(mapper.prg_ptr, saved_prg, sizeof saved_prg);
        apu_write_hook = nullptr;
        apu_mute_output = 0;
        apu_mute_mask = 0;
    }

    // Power-on of the APU with the CPU clock back at 0.
    void power()
    {
        cpu = cpu_regs{};
        apu_reset();
    }

    // CPU byte at $8000-$FFFF as the PRG windows show it
    u8 &rom(u16 addr) { return prg[(addr >> 13) & 3][addr & 0x1FFF]; }

    void at(u64 c)
    {
        cpu.cycles = c;
        apu_run_to(c);
    }
    void run(u64 n) { at(cpu.cycles + n); }
    void wr(u16 addr, u8 v) { apu_write(addr, v); }
    u8 status() { return apu_read_status(); }

    // Average per-cycle mix over n cycles, with no output samples taken.
    double avg_mix(u64 n)
    {
        u32 rate = apu.sample_rate;
        apu.sample_rate = 0;
        apu.mix_sum = 0;
        apu.mix_count = 0;
        run(n);
        double avg = apu.mix_sum / apu.mix_count;
        apu.sample_rate = rate;
        apu.mix_sum = 0;
        apu.mix_count = 0;
        return avg;
    }
};

// The lookup-table form of the 2A03 mixer, computed here on its own.
static inline float ref_pulse(int n) { return n ? (float)(95.52 / (8128.0 / n + 100.0)) : 0.0f; }
static inline float ref_tnd(int n) { return n ? (float)(163.67 / (24329.0 / n + 100.0)) : 0.0f; }
