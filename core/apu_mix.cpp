// APU output stage: the 2A03's nonlinear mixer as lookup tables, averaging
// of the per-cycle mix over each output sample, two high-pass filters
// (90 Hz, 440 Hz) and a 14 kHz low-pass, and the 16-bit sample ring.
#include <cstring>
#include "core/apu.h"

float pulse_table[31];
float tnd_table[203];
s16 apu_ring[APU_RING_SIZE];

u8 apu_mute_output;
u8 apu_mute_mask;
void (*apu_write_hook)(u16 addr, u8 value);

static double hp90_a, hp440_a, lp_b;

// The muted chain: its own average and filter states, outside the record.
double mo_acc;
u32 mo_n;
static double mo_hp90_in, mo_hp90_out, mo_hp440_in, mo_hp440_out, mo_lp;

static void set_coefficients(u32 rate)
{
    const double pi = 3.14159265358979323846;
    double dt = 1.0 / rate;
    double rc90 = 1.0 / (2.0 * pi * 90.0);
    double rc440 = 1.0 / (2.0 * pi * 440.0);
    double rc14k = 1.0 / (2.0 * pi * 14000.0);
    hp90_a = rc90 / (rc90 + dt);
    hp440_a = rc440 / (rc440 + dt);
    lp_b = dt / (rc14k + dt);
}

void apu_mix_init(void)
{
    pulse_table[0] = 0.0f;
    for (int n = 1; n < 31; n++)
        pulse_table[n] = (float)(95.52 / (8128.0 / n + 100.0));
    tnd_table[0] = 0.0f;
    for (int n = 1; n < 203; n++)
        tnd_table[n] = (float)(163.67 / (24329.0 / n + 100.0));
    set_coefficients(apu.sample_rate);
}

void apu_set_sample_rate(u32 rate)
{
    if (rate == 0)   // no rate: the power-on default, as apu_reset does
        rate = 48000;
    apu.sample_rate = rate;
    set_coefficients(rate);
}

static inline s16 to_s16(double v)
{
    if (v >= 32767.0)
        return 32767;
    if (v > -32768.0)
        return (s16)v;   // truncates toward zero
    return -32768;       // and NaN, which only a damaged state can hold
}

// The three filters over one input, on a copy of their state.
struct filter_chain {
    double hp90_in, hp90_out, hp440_in, hp440_out, lp;
};

static inline double filter_step(filter_chain &f, double x)
{
    double y1 = x - f.hp90_in + hp90_a * f.hp90_out;
    f.hp90_in = x;
    f.hp90_out = y1;
    double y2 = y1 - f.hp440_in + hp440_a * f.hp440_out;
    f.hp440_in = y1;
    f.hp440_out = y2;
    f.lp = f.lp + (y2 - f.lp) * lp_b;
    return f.lp;
}

// n samples in a row whose averages are x, and m in the muted chain (the
// caller's mix values themselves, so no division): the same arithmetic as
// apu_output_sample, with the filter states and the ring index in registers.
void apu_output_repeat(double x, double m, u32 n)
{
    filter_chain f = {apu.hp90_in, apu.hp90_out, apu.hp440_in, apu.hp440_out, apu.lp_out};
    filter_chain g = {mo_hp90_in, mo_hp90_out, mo_hp440_in, mo_hp440_out, mo_lp};
    const u8 mute = apu_mute_output;
    const u32 r = apu.ring_r;
    u32 w = apu.ring_w & (APU_RING_SIZE - 1);
    for (u32 i = 0; i < n; i++) {
        double out = filter_step(f, x);
        if (mute)
            out = filter_step(g, m);
        s16 v = to_s16(out * 32767.0 * 1.4);
        u32 next = (w + 1) & (APU_RING_SIZE - 1);
        if (next != r) {   // full: the newest sample is dropped
            apu_ring[w] = v;
            w = next;
        }
    }
    apu.hp90_in = f.hp90_in;
    apu.hp90_out = f.hp90_out;
    apu.hp440_in = f.hp440_in;
    apu.hp440_out = f.hp440_out;
    apu.lp_out = f.lp;
    if (mute) {
        mo_hp90_in = g.hp90_in;
        mo_hp90_out = g.hp90_out;
        mo_hp440_in = g.hp440_in;
        mo_hp440_out = g.hp440_out;
        mo_lp = g.lp;
        mo_acc = 0.0;
        mo_n = 0;
    }
    apu.ring_w = w;
    apu.samples_out += n;
    apu.mix_sum = 0.0;
    apu.mix_count = 0;
}

// One sample: the average of the mix since the last, and in the muted chain
// its own average (the full chain still runs, so switching back needs no
// restart).
void apu_output_sample(void)
{
    double x = (float)(apu.mix_sum / apu.mix_count);
    double m = apu_mute_output && mo_n ? mo_acc / mo_n : 0.0;
    apu_output_repeat(x, m, 1);
}

int apu_samples_available(void)
{
    return (int)((apu.ring_w - apu.ring_r) & (APU_RING_SIZE - 1));
}

int apu_read_samples(s16 *out, int n)
{
    if (n <= 0 || !out)
        return 0;
    int avail = apu_samples_available();
    int count = n < avail ? n : avail;
    u32 r = apu.ring_r & (APU_RING_SIZE - 1);
    int first = APU_RING_SIZE - (int)r;
    if (first > count)
        first = count;
    memcpy(out, apu_ring + r, (size_t)first * sizeof(s16));
    memcpy(out + first, apu_ring, (size_t)(count - first) * sizeof(s16));
    apu.ring_r = (r + (u32)count) & (APU_RING_SIZE - 1);
    return count;
}

void apu_flush_samples(void)
{
    apu.ring_r = apu.ring_w;
}
