// APU output stage: mixing tables, resampler, filters, sample ring, the
// muted mix and the register-write hook.
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>
#include "apu_fixture.h"

namespace {

const double kPi = 3.14159265358979323846;
const u64 kCpuHz = 1789773;

class ApuMixTest : public ApuTest {
protected:
    // Runs n cycles and returns the samples they produced.
    std::vector<s16> samples(u64 n)
    {
        std::vector<s16> out;
        s16 buf[4096];
        while (n) {
            u64 step = n < 40000 ? n : 40000;
            run(step);
            n -= step;
            int got;
            while ((got = apu_read_samples(buf, 4096)) > 0)
                out.insert(out.end(), buf, buf + got);
        }
        return out;
    }

    // Runs until the cycle that completes an output sample, so that a write
    // made now starts a fresh sample.
    void to_sample_boundary()
    {
        u64 n = apu.samples_out;
        while (apu.samples_out == n)
            run(1);
        apu_flush_samples();
    }

    void pulse_tone(u16 base, u16 period, u8 duty)
    {
        wr(base + 0, (u8)((duty << 6) | 0x30 | 15));   // halt, constant volume 15
        wr(base + 1, 0x00);
        wr(base + 2, period & 0xFF);
        wr(base + 3, (u8)(0x08 | (period >> 8)));
    }

    void triangle_tone(u16 period)
    {
        wr(0x4008, 0xFF);   // control: the linear counter reloads forever
        wr(0x400A, period & 0xFF);
        wr(0x400B, (u8)(0x08 | (period >> 8)));
    }
};

// Amplitude of the component at freq Hz in a block of samples.
double tone_amplitude(const std::vector<s16> &x, size_t from, size_t n, double freq, double rate)
{
    std::complex<double> acc = 0;
    for (size_t i = 0; i < n; i++)
        acc += (double)x[from + i] * std::polar(1.0, -2.0 * kPi * freq * (double)i / rate);
    return 2.0 * std::abs(acc) / (double)n;
}

}  // namespace

TEST_F(ApuMixTest, MixingTables)
{
    // float values of the lookup-table formulas, computed with python3
    EXPECT_EQ(pulse_table[0], 0.0f);
    EXPECT_EQ(pulse_table[1], (float)0.01160913985222578);
    EXPECT_EQ(pulse_table[15], (float)0.14881595969200134);
    EXPECT_EQ(pulse_table[30], (float)0.25751256942749023);
    EXPECT_EQ(tnd_table[0], 0.0f);
    EXPECT_EQ(tnd_table[1], (float)0.006699823774397373);
    EXPECT_EQ(tnd_table[21], (float)0.1300491839647293);
    EXPECT_EQ(tnd_table[100], (float)0.4767689108848572);
    EXPECT_EQ(tnd_table[202], (float)0.7424675822257996);
    // the tables follow the 2A03's nonlinear mixer formulas within a few %
    for (int n = 1; n <= 30; n++)
        EXPECT_NEAR(pulse_table[n], 95.88 / (8128.0 / n + 100.0), 0.004 * pulse_table[n]) << n;
    for (int t = 1; t <= 15; t++)
        EXPECT_NEAR(tnd_table[3 * t], 159.79 / (1.0 / (t / 8227.0) + 100.0), 0.05 * tnd_table[3 * t]) << t;
    for (int n = 1; n <= 15; n++)
        EXPECT_NEAR(tnd_table[2 * n], 159.79 / (1.0 / (n / 12241.0) + 100.0), 0.05 * tnd_table[2 * n]) << n;
    for (int d = 1; d <= 127; d++)
        EXPECT_NEAR(tnd_table[d], 159.79 / (1.0 / (d / 22638.0) + 100.0), 0.05 * tnd_table[d]) << d;
}

TEST_F(ApuMixTest, ResamplerRate)
{
    // one second of cycles gives sample_rate samples, also when the rate is
    // rewritten directly
    for (u32 rate : {48000u, 44100u, 47000u}) {
        power();
        apu.sample_rate = rate;
        EXPECT_EQ(samples(kCpuHz).size(), rate) << rate;
        EXPECT_EQ(apu.samples_out, rate) << rate;
    }
    // an NTSC frame (29,780.5 cycles) makes 798 or 799 samples at 48 kHz
    power();
    apu_set_sample_rate(48000);
    u64 total = 0;
    for (int f = 0; f < 120; f++) {
        u64 n = samples(f & 1 ? 29781 : 29780).size();
        EXPECT_TRUE(n == 798 || n == 799) << "frame " << f << ": " << n;
        total += n;
    }
    EXPECT_NEAR((double)total, 120 * 29780.5 * 48000 / kCpuHz, 1.0);
}

// A square wave of 1,789,773 / (16 x 254) Hz comes out at that frequency.
TEST_F(ApuMixTest, PulseToneFrequency)
{
    wr(0x4015, 0x01);
    pulse_tone(0x4000, 253, 2);
    std::vector<s16> x = samples(kCpuHz + kCpuHz / 10);
    int rising = 0;
    for (size_t i = 4800 + 1; i < x.size(); i++)
        if (x[i - 1] < 0 && x[i] >= 0)
            rising++;
    double seconds = (double)(x.size() - 4801) / 48000.0;
    double expected = 1789773.0 / (16.0 * 254.0);
    EXPECT_NEAR(rising / seconds, expected, 0.01 * expected);
}

TEST_F(ApuMixTest, SilenceSettlesToZero)
{
    // power-on: the triangle's constant 7 is a DC step that the high-pass
    // filters remove
    std::vector<s16> x = samples(kCpuHz / 2);
    EXPECT_GT(x[0], 1000);
    for (size_t i = x.size() - 2000; i < x.size(); i++)
        ASSERT_EQ(x[i], 0) << i;
}

// The step response of the two high-pass filters in series (90 Hz and
// 440 Hz): h (b e^-bt - a e^-at) / (b - a), a = 2 pi 90, b = 2 pi 440; the
// first sample shows the 14 kHz low-pass, dt / (RC + dt) of the step.
TEST_F(ApuMixTest, FilterStepResponse)
{
    samples(kCpuHz / 4);   // settle
    to_sample_boundary();
    wr(0x4011, 127);
    std::vector<s16> x = samples(kCpuHz / 10);
    double h = (ref_tnd(21 + 127) - ref_tnd(21)) * 32767.0 * 1.4;
    double dt = 1.0 / 48000.0;
    double rc14k = 0.000011368210220849668;
    EXPECT_NEAR(x[0], h * dt / (rc14k + dt), 2.0);
    double a = 2 * kPi * 90, b = 2 * kPi * 440;
    for (int n : {12, 24, 48, 96, 240, 480}) {
        double t = n * dt;
        double expected = h * (b * exp(-b * t) - a * exp(-a * t)) / (b - a);
        EXPECT_NEAR(x[n], expected, 0.035 * h) << "sample " << n;
    }
    for (size_t i = x.size() - 100; i < x.size(); i++)
        ASSERT_EQ(x[i], 0) << i;
}

// The 14 kHz low-pass: a triangle tone of 18.6 kHz keeps well under the
// amplitude of one of 1 kHz (the per-sample average alone would leave 0.8).
TEST_F(ApuMixTest, LowPassAttenuatesNearNyquist)
{
    double amp[2];
    const u16 periods[2] = {55, 2};
    for (int k = 0; k < 2; k++) {
        power();
        wr(0x4015, 0x04);
        triangle_tone(periods[k]);
        wr(0x4017, 0x80);   // a quarter clock loads the linear counter
        std::vector<s16> x = samples(kCpuHz / 2);
        double freq = 1789773.0 / (32.0 * (periods[k] + 1));
        amp[k] = tone_amplitude(x, 4800, 12000, freq, 48000.0);
    }
    EXPECT_GT(amp[0], 1000.0);
    double ratio = amp[1] / amp[0];
    EXPECT_GT(ratio, 0.3);
    EXPECT_LT(ratio, 0.55);
}

// A full-scale step clamps to the int16 range in both directions (at 4 kHz
// the low-pass passes 96 % of a step in its first sample).
TEST_F(ApuMixTest, FullScaleClamps)
{
    apu_set_sample_rate(4000);
    samples(kCpuHz / 4);
    to_sample_boundary();
    // all up at once: pulses 15 + 15 (duty 3 starts with 6 high steps of
    // 4,096 cycles; negate keeps period 0x7FF audible), triangle 15, DMC 127
    wr(0x4015, 0x07);
    pulse_tone(0x4000, 0x7FF, 3);
    pulse_tone(0x4004, 0x7FF, 3);
    wr(0x4001, 0x08);
    wr(0x4005, 0x08);
    wr(0x4008, 0x00);
    wr(0x400A, 0xFF);
    wr(0x400B, 0x03);
    wr(0x4011, 127);
    std::vector<s16> up = samples(5 * 4096);
    EXPECT_EQ(up[0], 32767);
    // and all down again while the pulses are still high
    to_sample_boundary();
    wr(0x4015, 0x00);
    wr(0x400A, 0x00);
    wr(0x400B, 0x00);
    wr(0x4011, 0);
    std::vector<s16> down = samples(4096);
    EXPECT_EQ(down[0], -32768);
}

TEST_F(ApuMixTest, RingFullDropsNewestSample)
{
    apu_flush_samples();
    while (apu_samples_available() < 65535)
        run(1000);
    // at most 27 samples per 1000 cycles: back off to exactly 65,535
    ASSERT_EQ(apu_samples_available(), 65535);
    u64 out = apu.samples_out;
    u32 w = apu.ring_w;
    s16 last = apu_ring[(w - 1) & 0xFFFF];
    run(2000);
    EXPECT_EQ(apu_samples_available(), 65535);
    EXPECT_EQ(apu.ring_w, w);
    EXPECT_EQ(apu_ring[(w - 1) & 0xFFFF], last);
    EXPECT_GT(apu.samples_out, out + 50);
    // reading more than is queued returns the queue and empties it
    std::vector<s16> buf(70000);
    EXPECT_EQ(apu_read_samples(buf.data(), 70000), 65535);
    EXPECT_EQ(apu_samples_available(), 0);
    EXPECT_EQ(apu_read_samples(buf.data(), 10), 0);
}

TEST_F(ApuMixTest, RingReadsInOrderAcrossTheWrap)
{
    apu.ring_r = 65530;
    apu.ring_w = 4;
    for (int i = 0; i < 10; i++)
        apu_ring[(65530 + i) & 0xFFFF] = (s16)(100 + i);
    EXPECT_EQ(apu_samples_available(), 10);
    s16 buf[16] = {};
    EXPECT_EQ(apu_read_samples(buf, 0), 0);
    EXPECT_EQ(apu_read_samples(buf, 3), 3);
    EXPECT_EQ(apu_read_samples(buf + 3, 16), 7);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(buf[i], 100 + i) << i;
    EXPECT_EQ(apu.ring_r, 4u);
    // flush drops what is queued
    run(10000);
    EXPECT_GT(apu_samples_available(), 0);
    apu_flush_samples();
    EXPECT_EQ(apu_samples_available(), 0);
}

// Each bit of the mute mask removes its channel's tone from the muted mix
// and no other.
TEST_F(ApuMixTest, MuteMaskSilencesOnlyItsChannel)
{
    const double f1 = 1789773.0 / (16.0 * 200), f2 = 1789773.0 / (16.0 * 120),
                 f3 = 1789773.0 / (32.0 * 80);
    struct mute_case {
        u8 mask;
        bool p1, p2, tri;
    };
    const mute_case cases[] = {
        {0x00, true, true, true}, {0x01, false, true, true}, {0x02, true, false, true},
        {0x04, true, true, false}, {0x08, true, true, true}, {0x07, false, false, false},
    };
    for (const mute_case &c : cases) {
        power();
        apu_mute_output = 1;
        apu_mute_mask = c.mask;
        wr(0x4015, 0x0F);
        pulse_tone(0x4000, 199, 2);
        pulse_tone(0x4004, 119, 2);
        triangle_tone(79);
        wr(0x4017, 0x80);
        std::vector<s16> x = samples(kCpuHz / 2);
        double a1 = tone_amplitude(x, 4800, 14400, f1, 48000.0);
        double a2 = tone_amplitude(x, 4800, 14400, f2, 48000.0);
        double a3 = tone_amplitude(x, 4800, 14400, f3, 48000.0);
        EXPECT_EQ(a1 > 500, c.p1) << "mask " << (int)c.mask << ": " << a1;
        EXPECT_EQ(a2 > 500, c.p2) << "mask " << (int)c.mask << ": " << a2;
        EXPECT_EQ(a3 > 500, c.tri) << "mask " << (int)c.mask << ": " << a3;
    }
}

// With every channel but the DMC masked, a playing pulse is gone from the
// output and a DMC step still comes through.
TEST_F(ApuMixTest, MutedMixKeepsTheDmc)
{
    apu_mute_output = 1;
    apu_mute_mask = 0x0F;
    wr(0x4015, 0x01);
    pulse_tone(0x4000, 253, 2);
    std::vector<s16> x = samples(kCpuHz / 4);
    for (size_t i = x.size() - 2000; i < x.size(); i++)
        ASSERT_EQ(x[i], 0) << i;
    wr(0x4011, 127);
    x = samples(kCpuHz / 100);
    EXPECT_GT(*std::max_element(x.begin(), x.end()), 5000);
}

// Leaving the muted mix continues the full chain where an unmuted run
// would be: the full filters never stopped.
TEST_F(ApuMixTest, UnmutingNeedsNoFilterRestart)
{
    std::vector<s16> runs[2];
    for (int muted = 0; muted < 2; muted++) {
        power();
        wr(0x4015, 0x05);
        pulse_tone(0x4000, 253, 2);
        triangle_tone(100);
        wr(0x4017, 0x80);
        samples(kCpuHz / 10);
        apu_mute_output = (u8)muted;
        apu_mute_mask = 0x01;
        samples(kCpuHz / 10);
        apu_mute_output = 0;
        runs[muted] = samples(kCpuHz / 10);
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    EXPECT_EQ(runs[0], runs[1]);
}

// Samples inside a long run are filtered in a row: with the DMC moving the
// level and then silence, runs of any length must give the samples of runs
// of one cycle (one sample at a time), muted or not.
TEST_F(ApuMixTest, RunLengthDoesNotChangeTheSamples)
{
    for (int muted = 0; muted < 2; muted++) {
        std::vector<s16> runs[2];
        for (int single = 0; single < 2; single++) {
            // The muted chain's filters live outside the record: seconds of
            // muted silence bring them to 0 before each run.
            power();
            apu_mute_output = 1;
            samples(4 * kCpuHz);
            power();
            apu_mute_output = (u8)muted;
            apu_mute_mask = 0x05;
            wr(0x4015, 0x05);
            pulse_tone(0x4000, 253, 2);
            triangle_tone(100);
            for (int k = 0; k < 24; k++) {
                if (k == 12)
                    wr(0x4015, 0x00);   // silence: only the DMC level is left
                wr(0x4011, (u8)(k * 5));
                u64 n = 1000 + 977 * (u64)k;
                if (single) {
                    for (u64 i = 0; i < n; i++)
                        run(1);
                } else {
                    run(n);
                }
                s16 buf[4096];
                int got;
                while ((got = apu_read_samples(buf, 4096)) > 0)
                    runs[single].insert(runs[single].end(), buf, buf + got);
            }
        }
        apu_mute_output = 0;
        ASSERT_EQ(runs[0].size(), runs[1].size());
        for (size_t i = 0; i < runs[0].size(); i++)
            ASSERT_EQ(runs[0][i], runs[1][i]) << (muted ? "muted" : "full") << " sample " << i;
    }
}

// Writing the rate directly changes the count, not the filters: the first
// sample of a step shows the low-pass share of the rate last set.
TEST_F(ApuMixTest, DirectRateWriteKeepsCoefficients)
{
    const u32 set_rate[2] = {48000, 44100};
    for (int k = 0; k < 2; k++) {
        power();
        apu_set_sample_rate(set_rate[k]);
        apu.sample_rate = 44100;
        samples(kCpuHz / 10);
        to_sample_boundary();
        wr(0x4011, 127);
        std::vector<s16> x = samples(kCpuHz / 100);
        double h = (ref_tnd(148) - ref_tnd(21)) * 32767.0 * 1.4;
        double dt = 1.0 / set_rate[k];
        EXPECT_NEAR(x[0], h * dt / (0.000011368210220849668 + dt), 2.0) << set_rate[k];
    }
}

namespace {
std::vector<std::pair<u16, u8>> hook_calls;
u64 hook_clock;
u8 hook_saw_4017, hook_saw_duty;
void record_hook(u16 addr, u8 value)
{
    hook_calls.push_back({addr, value});
    hook_clock = apu.apu_clock;
    if (addr == 0x4017)
        hook_saw_4017 = apu.last_4017;
    if (addr == 0x4000)
        hook_saw_duty = apu.pulse1.duty;
}
}  // namespace

TEST_F(ApuMixTest, WriteHookSeesEveryWriteBeforeItTakesEffect)
{
    std::vector<std::pair<u16, u8>> expected;
    for (u16 a = 0x4000; a <= 0x401F; a++)
        if (a != 0x4014 && a != 0x4016)
            expected.push_back({a, (u8)(a * 7 + 1)});
    hook_calls.clear();
    wr(0x4017, 0x00);
    wr(0x4000, 0x00);
    apu_write_hook = record_hook;
    for (auto &e : expected) {
        run(3);
        wr(e.first, e.second);
        EXPECT_EQ(hook_clock, cpu.cycles) << std::hex << e.first;   // caught up first
    }
    EXPECT_EQ(hook_calls, expected);
    EXPECT_EQ(hook_saw_4017, 0x00);   // the old values
    EXPECT_EQ(hook_saw_duty, 0);
    EXPECT_EQ(apu.last_4017, (u8)(0x4017 * 7 + 1));
    // the console reset's two writes go through it too
    hook_calls.clear();
    apu_console_reset();
    std::vector<std::pair<u16, u8>> reset_writes = {{0x4015, 0}, {0x4017, apu.last_4017}};
    EXPECT_EQ(hook_calls, reset_writes);
}
