// APU channels, frame sequencer, IRQ flags and registers.
#include <algorithm>
#include <random>
#include "apu_fixture.h"

namespace {

// Published NTSC length-counter loads, indexed by bits 3-7 of $4003.
const int kLengths[32] = {10, 254, 20, 2, 40, 4, 80, 6, 160, 8, 60, 10, 14, 12, 26, 14,
                          12, 16, 24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};

struct length_channel {
    const char *name;
    u16 ctrl;      // register holding the halt bit
    u8 halt_bit;
    u16 load;      // register loading the length counter
    u8 status_bit;
};
const length_channel kChannels[4] = {
    {"pulse 1", 0x4000, 0x20, 0x4003, 0x01},
    {"pulse 2", 0x4004, 0x20, 0x4007, 0x02},
    {"triangle", 0x4008, 0x80, 0x400B, 0x04},
    {"noise", 0x400C, 0x20, 0x400F, 0x08},
};

}  // namespace

// A $4017 write of $80 clocks a half frame 3-4 cycles later: count the half
// frames a freshly loaded counter lasts.
TEST_F(ApuTest, LengthCounterLoadsThePublishedTable)
{
    for (const length_channel &ch : kChannels) {
        for (int i = 0; i < 32; i++) {
            power();
            wr(0x4015, 0x0F);
            wr(ch.ctrl, 0);
            wr(ch.load, (u8)(i << 3));
            int clocks = 0;
            while ((status() & ch.status_bit) && clocks < 300) {
                wr(0x4017, 0x80);
                run(5);
                clocks++;
            }
            EXPECT_EQ(clocks, kLengths[i]) << ch.name << " index " << i;
        }
    }
}

TEST_F(ApuTest, LengthCounterHaltDisableAndEnable)
{
    for (const length_channel &ch : kChannels) {
        power();
        wr(0x4015, 0x0F);
        // halted: no decrement
        wr(ch.ctrl, ch.halt_bit);
        wr(ch.load, 3 << 3);   // length 2
        for (int k = 0; k < 10; k++) {
            wr(0x4017, 0x80);
            run(5);
        }
        EXPECT_TRUE(status() & ch.status_bit) << ch.name;
        // clearing the enable bit zeroes the counter at once
        wr(0x4015, 0x0F & ~ch.status_bit);
        EXPECT_FALSE(status() & ch.status_bit) << ch.name;
        // and a disabled channel ignores length loads
        wr(ch.load, 1 << 3);
        EXPECT_FALSE(status() & ch.status_bit) << ch.name;
        // enabling again does not restore a count: only a load does
        wr(0x4015, 0x0F);
        EXPECT_FALSE(status() & ch.status_bit) << ch.name;
        wr(ch.load, 1 << 3);
        EXPECT_TRUE(status() & ch.status_bit) << ch.name;
    }
}

// Envelope with period V: 15 on the first quarter clock after the start,
// then one step down every V + 1 quarter clocks; at 0 it stays or loops.
TEST_F(ApuTest, EnvelopeDecayAndLoop)
{
    for (int loop = 0; loop < 2; loop++) {
        power();
        wr(0x4015, 0x01);
        wr(0x4000, (u8)((loop ? 0x20 : 0) | 0x02));   // envelope, period 2
        wr(0x4003, 0x08);
        std::vector<int> decay;
        for (int k = 1; k <= 52; k++) {
            wr(0x4017, 0x80);
            run(5);
            decay.push_back(apu.pulse1.env_decay);
        }
        EXPECT_EQ(decay[0], 15);
        EXPECT_EQ(decay[2], 15);
        EXPECT_EQ(decay[3], 14);    // clock 4
        EXPECT_EQ(decay[6], 13);    // clock 7
        EXPECT_EQ(decay[42], 1);    // clock 43
        EXPECT_EQ(decay[45], 0);    // clock 46
        EXPECT_EQ(decay[48], loop ? 15 : 0);   // clock 49
        EXPECT_EQ(decay[51], loop ? 14 : 0);
    }
}

// Channel outputs seen through the mix: a 50 % pulse at volume 15 averages
// half of the pulse table's entry 15; a muted pulse averages 0.
TEST_F(ApuTest, PulseMuteRules)
{
    struct mute_case {
        int channel;   // 0 pulse 1, 1 pulse 2
        u16 period;
        u8 sweep;      // $4001/$4005 value
        bool sounds;
    };
    const mute_case cases[] = {
        {0, 0x3FF, 0x00, true},    // target 0x7FE
        {0, 0x400, 0x00, false},   // target 0x800: silent with the sweep off
        {1, 0x400, 0x00, false},
        {0, 0x400, 0x07, true},    // shift 7: target 0x408
        {0, 0x008, 0x00, true},
        {0, 0x007, 0x00, false},   // period below 8
        {1, 0x007, 0x00, false},
        {0, 0x400, 0x08, true},    // negate, shift 0: target -1 never mutes
        {1, 0x400, 0x08, true},    // target 0
        {0, 0x700, 0x81, false},   // add shift 1: 0xA80
        {0, 0x500, 0x0A, true},    // negate shift 2
    };
    for (const mute_case &c : cases) {
        power();
        u16 base = c.channel ? 0x4004 : 0x4000;
        wr(0x4015, 0x03);
        wr(base + 0, 0xB0 | 15);   // duty 2, halt, constant volume 15
        wr(base + 1, c.sweep);
        wr(base + 2, c.period & 0xFF);
        wr(base + 3, (u8)(0x08 | (c.period >> 8)));
        // whole sequences only, and no half-frame clock (the sweep stays put)
        u64 span = 16u * (c.period + 1);
        u64 n = span * (12000 / span + 1);
        double avg = avg_mix(n);
        double expected = c.sounds ? 0.5 * ref_pulse(15) + ref_tnd(7 * 3) : ref_tnd(7 * 3);
        EXPECT_NEAR(avg, expected, 1e-6) << "channel " << c.channel << " period " << c.period
                                         << " sweep " << (int)c.sweep;
    }
}

// The sweep unit on half-frame clocks: additive sweeps climb until the
// target would pass 0x7FF; pulse 1 negates with an extra -1.
TEST_F(ApuTest, SweepUpdates)
{
    struct sweep_case {
        int channel;
        u16 period;
        u8 sweep;
        std::vector<u16> periods;   // after each half-frame clock
    };
    const sweep_case cases[] = {
        {0, 0x100, 0x81, {0x180, 0x240, 0x360, 0x510, 0x798, 0x798, 0x798}},
        {1, 0x100, 0x81, {0x180, 0x240, 0x360, 0x510, 0x798, 0x798, 0x798}},
        {0, 0x200, 0x89, {0x0FF, 0x07F, 0x03F, 0x01F, 0x00F, 0x007, 0x007}},
        {1, 0x200, 0x89, {0x100, 0x080, 0x040, 0x020, 0x010, 0x008, 0x004}},
        // divider period 1: every other clock
        {0, 0x100, 0x91, {0x180, 0x180, 0x240, 0x240, 0x360}},
        // sweep disabled, or shift 0: no change
        {0, 0x100, 0x01, {0x100, 0x100}},
        {0, 0x100, 0x80, {0x100, 0x100}},
    };
    for (const sweep_case &c : cases) {
        power();
        u16 base = c.channel ? 0x4004 : 0x4000;
        wr(0x4015, 0x03);
        wr(base + 0, 0x30);
        wr(base + 2, c.period & 0xFF);
        wr(base + 3, (u8)(0x08 | (c.period >> 8)));
        wr(base + 1, c.sweep);
        const apu_pulse &p = c.channel ? apu.pulse2 : apu.pulse1;
        for (size_t k = 0; k < c.periods.size(); k++) {
            wr(0x4017, 0x80);
            run(5);
            EXPECT_EQ(p.period, c.periods[k]) << "channel " << c.channel << " sweep "
                                              << (int)c.sweep << " clock " << k + 1;
        }
    }
}

TEST_F(ApuTest, SameNegatedSweepEndsOnePeriodApart)
{
    struct neg_case {
        u16 period;
        u8 shift;
        u16 pulse1;   // after one update; pulse 2 ends one higher
    };
    const neg_case cases[] = {{0x355, 3, 0x2EA}, {0x100, 1, 0x07F}, {0x7FF, 7, 0x7EF}, {0x009, 1, 0x004}};
    for (const neg_case &c : cases) {
        power();
        wr(0x4015, 0x03);
        for (u16 base : {0x4000, 0x4004}) {
            wr(base + 0, 0x30);
            wr(base + 2, c.period & 0xFF);
            wr(base + 3, (u8)(0x08 | (c.period >> 8)));
            wr(base + 1, (u8)(0x88 | c.shift));   // on, negate
        }
        wr(0x4017, 0x80);
        run(5);
        EXPECT_EQ(apu.pulse1.period, c.pulse1) << "period " << c.period;
        EXPECT_EQ(apu.pulse2.period, c.pulse1 + 1) << "period " << c.period;
    }
}

TEST_F(ApuTest, TriangleOutput)
{
    // power-on: period 0 outputs 7, the others 0
    EXPECT_NEAR(avg_mix(1000), ref_tnd(21), 1e-7);
    wr(0x400A, 0x01);
    EXPECT_NEAR(avg_mix(1000), ref_tnd(21), 1e-7);
    // period 2 with no length: the sequencer holds step 0, value 15
    wr(0x400A, 0x02);
    EXPECT_NEAR(avg_mix(1000), ref_tnd(45), 1e-7);
    // running: 32 steps of period + 1 cycles average 7.5
    wr(0x4015, 0x04);
    wr(0x4008, 0xFF);        // control set: linear counter reloads forever
    wr(0x400A, 0x3F);
    wr(0x400B, 0x08);
    wr(0x4017, 0x80);        // a quarter clock loads the linear counter
    run(5);
    double avg = avg_mix(32 * 64 * 4);
    double expected = 0;
    for (int v = 0; v < 16; v++)
        expected += 2.0 * ref_tnd(3 * v);
    EXPECT_NEAR(avg, expected / 32, 1e-6);
}

// The noise shift register: 32,767 steps in long mode, 93 in short mode,
// from the power-on value 1.
TEST_F(ApuTest, NoiseSequenceLengths)
{
    for (int mode = 0; mode < 2; mode++) {
        power();
        wr(0x400E, (u8)(mode << 7));   // period 4
        u16 prev = apu.noise.lfsr;
        int steps = 0;
        for (int c = 0; c < 4 * 40000 && steps < 40000; c++) {
            run(1);
            if (apu.noise.lfsr != prev) {
                steps++;
                prev = apu.noise.lfsr;
                if (prev == 1)
                    break;
            }
        }
        EXPECT_EQ(steps, mode ? 93 : 32767) << "mode " << mode;
    }
}

// A silent noise channel is moved on in bulk over long runs: its shift
// register and timer must end where a cycle-by-cycle model of the hardware
// (timer reload at 0, feedback bit 0 XOR bit 1, or bit 6 in short mode, into
// bit 14) puts them, for every period and both modes.
TEST_F(ApuTest, NoiseRegisterAfterLongSilentRuns)
{
    const u16 periods[16] = {4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068};
    std::mt19937 rng(7);
    for (int mode = 0; mode < 2; mode++) {
        for (int idx = 0; idx < 16; idx++) {
            power();
            wr(0x400E, (u8)(mode << 7 | idx));   // length 0: the channel is silent
            u32 lfsr = apu.noise.lfsr, timer = apu.noise.timer;
            for (int span = 0; span < 40; span++) {
                u32 len = 1 + rng() % 3000;
                for (u32 c = 0; c < len; c++) {
                    if (timer) {
                        timer--;
                        continue;
                    }
                    timer = periods[idx] - 1u;
                    u32 fb = (lfsr ^ (lfsr >> (mode ? 6 : 1))) & 1;
                    lfsr = lfsr >> 1 | fb << 14;
                }
                run(len);
                ASSERT_EQ(apu.noise.lfsr, lfsr) << "mode " << mode << " period " << periods[idx] << " span " << span;
                ASSERT_EQ(apu.noise.timer, timer) << "mode " << mode << " period " << periods[idx] << " span " << span;
            }
        }
    }
}

// Frame sequencer: the first quarter and half clocks after a $4017 write.
TEST_F(ApuTest, FrameSequencerStepTiming)
{
    struct seq_case {
        u8 value;
        u64 write_at;
        u64 quarter;   // cycles from the write to the first quarter clock
        u64 half;      // and to the first half clock
    };
    const seq_case cases[] = {
        {0x00, 1000, 4 + 7457, 4 + 14913},
        {0x00, 1001, 3 + 7457, 3 + 14913},
        {0x80, 1000, 4, 4},
        {0x80, 1001, 3, 3},
        {0x40, 1000, 4 + 7457, 4 + 14913},
        {0xC0, 1001, 3, 3},
    };
    for (const seq_case &c : cases) {
        power();
        wr(0x4015, 0x09);
        wr(0x4000, 0x00);
        wr(0x4003, 0x18);   // pulse 1 length 2
        at(c.write_at);
        wr(0x4017, c.value);
        wr(0x400F, 0x00);   // noise envelope start, cleared by a quarter clock
        u64 quarter = 0, half = 0;
        for (u64 t = c.write_at + 1; t < c.write_at + 20000 && !(quarter && half); t++) {
            at(t);
            if (!quarter && !apu.noise.env_start)
                quarter = t - c.write_at;
            if (!half && apu.pulse1.length != 2)
                half = t - c.write_at;
        }
        EXPECT_EQ(quarter, c.quarter) << "value " << (int)c.value << " at " << c.write_at;
        EXPECT_EQ(half, c.half) << "value " << (int)c.value << " at " << c.write_at;
    }
}

// Half clocks over two whole sequences in each mode.
TEST_F(ApuTest, FrameSequencerPeriods)
{
    for (u8 mode : {0x00, 0x80}) {
        power();
        wr(0x4015, 0x01);
        wr(0x4000, 0x00);
        wr(0x4003, 0x08);   // length 254
        at(1000);
        wr(0x4017, mode);
        std::vector<u64> halves;
        u8 len = apu.pulse1.length;
        for (u64 t = 1001; t < 1001 + 2 * 37282 + 10; t++) {
            at(t);
            if (apu.pulse1.length != len) {
                halves.push_back(t - 1000);
                len = apu.pulse1.length;
            }
        }
        std::vector<u64> expected;
        if (mode)   // 5-step: the write's own clock, then 14913 and 37281 of each 37282
            expected = {4, 4 + 14913, 4 + 37281, 4 + 37282 + 14913, 4 + 37282 + 37281};
        else
            expected = {4 + 14913, 4 + 29829, 4 + 29830 + 14913, 4 + 29830 + 29829};
        EXPECT_EQ(halves, expected) << "mode " << (int)mode;
    }
}

// 4-step mode: the flag is set at counts 29,828, 29,829 and 29,830; a $4015
// read clears it, and the next of those cycles sets it again.
TEST_F(ApuTest, FrameIrqFlag)
{
    at(1000);
    wr(0x4017, 0x00);    // restart 4 cycles later
    u64 base = 1004;
    at(base + 29827);
    EXPECT_EQ(apu.frame_irq, 0);
    EXPECT_FALSE(cpu.irq_lines & IRQ_FRAME);
    at(base + 29828);
    EXPECT_EQ(apu.frame_irq, 1);
    EXPECT_TRUE(cpu.irq_lines & IRQ_FRAME);
    // stamped with the APU clock of the cycle that raised it (counted from 0)
    EXPECT_EQ(cpu.irq_cycle, base + 29828 - 1);
    EXPECT_EQ(status() & 0x40, 0x40);
    EXPECT_EQ(apu.frame_irq, 0);
    EXPECT_FALSE(cpu.irq_lines & IRQ_FRAME);
    EXPECT_EQ(status() & 0x40, 0);
    run(1);
    EXPECT_EQ(status() & 0x40, 0x40);
    run(1);
    EXPECT_EQ(status() & 0x40, 0x40);
    run(1);
    EXPECT_EQ(status() & 0x40, 0);
    // not read: it stays set until the next frame and beyond
    at(base + 29830 + 29827);
    EXPECT_EQ(apu.frame_irq, 0);
    at(base + 29830 + 29828);
    EXPECT_EQ(apu.frame_irq, 1);
    at(base + 29830 + 29830 + 20000);
    EXPECT_EQ(apu.frame_irq, 1);
    EXPECT_TRUE(cpu.irq_lines & IRQ_FRAME);
    // inhibit clears it at once and keeps it clear
    wr(0x4017, 0x40);
    EXPECT_EQ(apu.frame_irq, 0);
    EXPECT_FALSE(cpu.irq_lines & IRQ_FRAME);
    run(3 * 29830);
    EXPECT_EQ(status() & 0x40, 0);
    // 5-step mode never sets it (written away from the old mode's IRQ counts)
    run(1000);
    wr(0x4017, 0x80);
    run(3 * 37282);
    EXPECT_EQ(status() & 0x40, 0);
    EXPECT_FALSE(cpu.irq_lines & IRQ_FRAME);
}

TEST_F(ApuTest, PowerOnStartsInFourStepModeWithIrqEnabled)
{
    // the output rate survives a reset, 48,000 standing in for none
    apu.sample_rate = 0;
    apu_reset();
    EXPECT_EQ(apu.sample_rate, 48000u);
    apu_set_sample_rate(44100);
    apu_reset();
    EXPECT_EQ(apu.sample_rate, 44100u);
    apu_set_sample_rate(48000);
    power();
    at(29827);
    EXPECT_EQ(apu.frame_irq, 0);
    at(29828);
    EXPECT_EQ(apu.frame_irq, 1);
    EXPECT_EQ(status() & 0x1F, 0);   // all channels off
}

// Each DMC rate index: the level moves by 2 once every rate cycles.
TEST_F(ApuTest, DmcRates)
{
    const int rates[16] = {428, 380, 340, 320, 286, 254, 226, 214,
                           190, 160, 142, 128, 106, 84, 72, 54};
    memset(prg, 0xFF, sizeof prg);   // all ones: the level climbs
    for (int i = 0; i < 16; i++) {
        power();
        wr(0x4011, 0);
        wr(0x4010, (u8)i);
        wr(0x4012, 0);
        wr(0x4013, 1);
        wr(0x4015, 0x10);
        std::vector<u64> changes;
        u8 level = apu.dmc.level;
        for (int c = 0; c < 14 * 428 && changes.size() < 3; c++) {
            run(1);
            if (apu.dmc.level != level) {
                changes.push_back(cpu.cycles);
                EXPECT_EQ(apu.dmc.level, level + 2);
                level = apu.dmc.level;
            }
        }
        ASSERT_EQ(changes.size(), 3u) << "index " << i;
        EXPECT_EQ(changes[1] - changes[0], (u64)rates[i]) << "index " << i;
        EXPECT_EQ(changes[2] - changes[1], (u64)rates[i]) << "index " << i;
    }
}

TEST_F(ApuTest, DmcLevelLimits)
{
    memset(prg, 0xFF, sizeof prg);
    wr(0x4011, 124);
    wr(0x4010, 0x4F);   // loop, fastest
    wr(0x4012, 0x00);   // $C000
    wr(0x4013, 0x00);   // one byte, over and over
    wr(0x4015, 0x10);
    run(40 * 54);
    EXPECT_EQ(apu.dmc.level, 126);   // +2 only while at most 125
    memset(prg, 0x00, sizeof prg);
    wr(0x4011, 3);
    run(60 * 54);
    EXPECT_EQ(apu.dmc.level, 1);     // -2 only while at least 2
}

// A sample at $FFC0 of 65 bytes runs past $FFFF into $8000; its end sets
// the DMC IRQ when enabled and no loop is set.
TEST_F(ApuTest, DmcWrapAndEndIrq)
{
    rom(0x8000) = 0xA5;
    wr(0x4010, 0x8F);   // IRQ, no loop, rate 54
    wr(0x4012, 0xFF);   // $FFC0
    wr(0x4013, 0x04);   // 65 bytes
    wr(0x4015, 0x10);
    EXPECT_EQ(status() & 0x10, 0x10);
    bool wrapped = false;
    for (int c = 0; c < 70 * 8 * 54 && !apu.dmc.dmc_irq; c++) {
        run(1);
        if (apu.dmc.cur_addr == 0x8000)
            wrapped = true;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(apu.dmc.dmc_irq, 1);
    EXPECT_EQ(apu.dmc.sample_buffer, 0xA5);
    EXPECT_EQ(apu.dmc.cur_addr, 0x8001);
    EXPECT_TRUE(cpu.irq_lines & IRQ_DMC);
    u8 s = status();
    EXPECT_EQ(s & 0x90, 0x80);   // IRQ set, sample done
    // the status read leaves the DMC flag alone; $4015 and $4010 writes clear it
    EXPECT_EQ(status() & 0x80, 0x80);
    wr(0x4015, 0x00);
    EXPECT_EQ(status() & 0x80, 0);
    EXPECT_FALSE(cpu.irq_lines & IRQ_DMC);
}

TEST_F(ApuTest, DmcIrqClearedByDisablingIt)
{
    wr(0x4010, 0x8F);
    wr(0x4013, 0x01);   // 17 bytes
    wr(0x4015, 0x10);
    run(17 * 8 * 54 + 1000);
    ASSERT_EQ(apu.dmc.dmc_irq, 1);
    wr(0x4010, 0x0F);
    EXPECT_EQ(apu.dmc.dmc_irq, 0);
    EXPECT_FALSE(cpu.irq_lines & IRQ_DMC);
}

TEST_F(ApuTest, DmcLoopRestartsWithoutIrq)
{
    wr(0x4010, 0xCF);   // IRQ enabled, loop
    wr(0x4013, 0x01);   // 17 bytes
    wr(0x4015, 0x10);
    run(17 * 8 * 54 * 3);
    EXPECT_EQ(apu.dmc.dmc_irq, 0);
    EXPECT_EQ(status() & 0x90, 0x10);
    // clearing the loop bit lets the sample end
    wr(0x4010, 0x0F);
    run(17 * 8 * 54 * 2);
    EXPECT_EQ(status() & 0x10, 0);
}

TEST_F(ApuTest, DmcRestartOnlyWhenIdle)
{
    wr(0x4012, 0x10);   // $C400
    wr(0x4013, 0x02);   // 33 bytes
    wr(0x4015, 0x10);
    EXPECT_EQ(apu.dmc.remaining, 32);   // one byte fetched at once
    EXPECT_EQ(apu.dmc.cur_addr, 0xC401);
    run(100);
    u16 rem = apu.dmc.remaining;
    wr(0x4015, 0x10);   // already playing: nothing restarts
    EXPECT_EQ(apu.dmc.remaining, rem);
    wr(0x4015, 0x00);
    EXPECT_EQ(status() & 0x10, 0);
}

// The console reset: channels off, the sequencer restarted in the mode last
// written, and no frame IRQ left over that no line asserts.
TEST_F(ApuTest, ConsoleResetKeepsModeAndClearsFrameIrq)
{
    for (u8 mode : {0x00, 0x80}) {
        power();
        at(100);
        wr(0x4017, 0x00);
        at(40000);   // frame IRQ set, not read
        ASSERT_EQ(apu.frame_irq, 1);
        wr(0x4015, 0x0F);
        wr(0x4003, 0x08);
        wr(0x4017, mode);   // inhibit clear: the flag stays
        run(10);
        ASSERT_EQ(apu.frame_irq, 1);
        apu_console_reset();
        cpu.irq_lines = 0;   // as the CPU's reset does
        EXPECT_EQ(status(), 0);
        EXPECT_EQ(apu.last_4017, mode);
        run(10);
        EXPECT_EQ(apu.five_step, mode >> 7);
    }
}

// apu_sync runs the APU only when it could raise an IRQ or fetch: driven by
// random register traffic, it must leave the CPU's lines, the fetched bytes,
// the status reads and the samples exactly as a run after every step does.
TEST_F(ApuTest, LazySyncMatchesRunningEveryStep)
{
    struct trace {
        std::vector<u64> lines;   // irq_lines, irq_cycle and status reads per step
        std::vector<s16> samples;
        std::vector<u64> end;     // record fields after the final catch-up
        int frame_irqs = 0, dmc_irqs = 0;
    };
    auto scenario = [this](bool lazy) {
        trace tr;
        power();
        apu_flush_samples();
        std::mt19937 rng(20261231);
        const u16 regs[] = {0x4000, 0x4002, 0x4003, 0x4008, 0x400A, 0x400B, 0x400C, 0x400E,
                            0x400F, 0x4010, 0x4011, 0x4012, 0x4013, 0x4015};
        for (int step = 0; step < 60000; step++) {
            // the bytes under the DMC change at every step: a fetch made at
            // another step would read another value
            memset(&rom(0xC000), (u8)(step * 37), 0x200);
            cpu.cycles += 1 + rng() % 7;
            if (lazy)
                apu_sync(cpu.cycles);
            else
                apu_run_to(cpu.cycles);
            // the CPU's poll sees the lines at the end of every instruction
            tr.lines.push_back(cpu.irq_lines);
            tr.frame_irqs += (cpu.irq_lines & IRQ_FRAME) != 0;
            tr.dmc_irqs += (cpu.irq_lines & IRQ_DMC) != 0;
            if (cpu.irq_lines)
                tr.lines.push_back(cpu.irq_cycle);
            u32 r = rng() % 100;
            if (step == 30000 || step == 38000 || step == 52000) {
                // 5-step, 4-step again, inhibited
                wr(0x4017, step == 30000 ? 0x80 : step == 38000 ? 0x00 : 0x40);
            } else if (r < 3) {
                u16 a = regs[rng() % 14];
                u8 v = (u8)rng();
                if (a == 0x4010)
                    v = (u8)(v | 0x0C);        // fast rates, often with the IRQ
                if (a == 0x4012)
                    v &= 0x03;                 // samples within $C000-$C1FF
                if (a == 0x4013)
                    v &= 0x03;                 // short samples
                if (a == 0x4015)
                    v |= 0x10;
                wr(a, v);
            } else if (r < 5) {
                tr.lines.push_back(1000 + status());
            } else if (r < 6) {
                cpu.irq_lines = 0;             // as taking the interrupt leaves them
            }
        }
        apu_run_to(cpu.cycles);
        s16 buf[4096];
        int got;
        while ((got = apu_read_samples(buf, 4096)) > 0)
            tr.samples.insert(tr.samples.end(), buf, buf + got);
        tr.end = {apu.apu_clock, apu.dmc.cur_addr, apu.dmc.remaining, apu.dmc.sample_buffer,
                  apu.dmc.level, apu.noise.lfsr, apu.seq_count, apu.frame_irq, apu.samples_out,
                  apu.dmc.timer, apu.dmc.dmc_shift, apu.dmc.dmc_bits, apu.noise.timer,
                  apu.pulse1.timer, apu.pulse1.seq_step, apu.triangle.timer, apu.triangle.seq_step};
        return tr;
    };
    trace eager = scenario(false), lazy = scenario(true);
    ASSERT_EQ(eager.lines.size(), lazy.lines.size());
    for (size_t i = 0; i < eager.lines.size(); i++)
        ASSERT_EQ(eager.lines[i], lazy.lines[i]) << "entry " << i;
    EXPECT_EQ(eager.samples, lazy.samples);
    EXPECT_EQ(eager.end, lazy.end);
    // the traffic did make IRQs of both kinds and fetches
    EXPECT_GT(eager.dmc_irqs, 100);
    EXPECT_GT(eager.frame_irqs, 20);
}
