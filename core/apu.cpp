// APU channels, frame sequencer and registers, run in CPU cycles.
//
// $4000-$4003  pulse 1: duty/envelope, sweep, period low, period high/length
// $4004-$4007  pulse 2
// $4008-$400B  triangle: linear counter, -, period low, period high/length
// $400C-$400F  noise: envelope, -, mode/period, length
// $4010-$4013  DMC: rate/IRQ/loop, level, sample address, sample length
// $4015        channel enables (write), status (read)
// $4017        frame sequencer mode and IRQ inhibit
#include "core/apu.h"
#include <algorithm>
#include "core/cpu.h"
#include "core/mem.h"

apu_state apu;

// NTSC 2A03 tables.
static const u8 length_table[32] = {
    10, 254, 20, 2, 40, 4, 80, 6, 160, 8, 60, 10, 14, 12, 26, 14,
    12, 16, 24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30,
};
static const u8 duty_seq[4][8] = {
    {0, 1, 0, 0, 0, 0, 0, 0},
    {0, 1, 1, 0, 0, 0, 0, 0},
    {0, 1, 1, 1, 1, 0, 0, 0},
    {1, 0, 0, 1, 1, 1, 1, 1},
};
static const u8 tri_seq[32] = {
    15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
};
static const u16 noise_period[16] = {
    4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068,
};
static const u16 dmc_rate[16] = {
    428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54,
};

// Frame-sequencer counts at which something happens.
enum {
    SEQ_Q1 = 7457,
    SEQ_Q2 = 14913,
    SEQ_Q3 = 22371,
    SEQ_IRQ1 = 29828,
    SEQ_Q4 = 29829,
    SEQ_END4 = 29830,
    SEQ_Q5 = 37281,
    SEQ_END5 = 37282,
};

// Set while apu_run_to steps: a DMC fetch that reads $4015 through the bus
// must not run the APU again from inside a cycle.
static u8 apu_running;

// The channel outputs and their mixes as the last run left them, so that a
// run of a few cycles need not compute them again. Valid only while the
// record is where that run left it: register writes, resets and loads drop it.
static struct {
    int out[5];     // pulse 1, pulse 2, triangle, noise, DMC
    u8 live[4];     // pulse 1, pulse 2, triangle, noise: a timer event can change the output
    float mix, mix_muted;
    u64 clock;      // apu_clock at the end of that run
    u8 mask;
    u8 valid;
} out_cache;

// Cycles to the next output sample: a function of resample_acc and
// sample_rate alone, kept so that a short run needs no division.
static struct {
    u64 acc;
    u32 rate;
    u64 cycles;
} sample_cache = {~0ull, 0, 0};

u64 apu_deadline;

static void apu_plan(void);

void apu_state_changed(void)
{
    out_cache.valid = 0;
    apu_deadline = 0;   // the next apu_sync runs the APU and plans again
}

void apu_reset(void)
{
    u32 rate = apu.sample_rate ? apu.sample_rate : 48000;
    apu = apu_state{};
    apu.sample_rate = rate;
    apu.noise.lfsr = 1;
    apu.noise.period = 4;
    apu.dmc.buffer_empty = 1;
    apu.dmc.dmc_bits = 8;
    apu.dmc.dmc_silent = 1;
    apu.dmc.rate = 428;
    // the flags are gone, so are the lines they drove
    cpu_irq_clear(IRQ_FRAME | IRQ_DMC);
    apu_mix_init();
    out_cache.valid = 0;
    apu_plan();
}

// The reset button: channels off, the sequencer restarted in its last mode.
// The reset also drops the CPU's IRQ lines, so the frame flag goes with them;
// $4015 must not report an interrupt that no line asserts.
void apu_console_reset(void)
{
    apu_write(0x4015, 0);
    apu_write(0x4017, apu.last_4017);
    apu.frame_irq = 0;
    cpu_irq_clear(IRQ_FRAME);
}

// ---- envelope, sweep, length: the frame sequencer's clocks ----

static inline void envelope_clock(u8 &start, u8 &div, u8 &decay, u8 volume, u8 loop)
{
    if (start) {
        start = 0;
        decay = 15;
        div = volume;
    } else if (div) {
        div--;
    } else {
        div = volume;
        if (decay)
            decay--;
        else if (loop)
            decay = 15;
    }
}

// Sweep target; pulse 1 negates with one's complement (the extra -1).
static inline int sweep_target(const apu_pulse &p, int ones_complement)
{
    int change = p.period >> (p.sweep_shift & 7);
    return p.sweep_neg ? p.period - change - ones_complement : p.period + change;
}

static inline void length_clock(u8 &length, u8 halt)
{
    if (length && !halt)
        length--;
}

static inline void sweep_clock(apu_pulse &p, int ones_complement)
{
    if (p.sweep_div) {
        if (p.sweep_reload) {
            p.sweep_div = p.sweep_period;
            p.sweep_reload = 0;
        } else {
            p.sweep_div--;
        }
        return;
    }
    if (p.sweep_on && p.sweep_shift && p.period >= 8) {
        int target = sweep_target(p, ones_complement);
        if (target <= 0x7FF)
            p.period = (u16)target;
    }
    p.sweep_reload = 0;
    p.sweep_div = p.sweep_period;
}

static void quarter_frame(void)
{
    apu_pulse &p1 = apu.pulse1, &p2 = apu.pulse2;
    apu_noise &n = apu.noise;
    apu_triangle &t = apu.triangle;
    envelope_clock(p1.env_start, p1.env_div, p1.env_decay, p1.volume, p1.halt);
    envelope_clock(p2.env_start, p2.env_div, p2.env_decay, p2.volume, p2.halt);
    envelope_clock(n.env_start, n.env_div, n.env_decay, n.volume, n.halt);
    if (t.linear_reload_flag)
        t.linear = t.linear_reload;
    else if (t.linear)
        t.linear--;
    if (!t.halt)
        t.linear_reload_flag = 0;
}

static void half_frame(void)
{
    length_clock(apu.pulse1.length, apu.pulse1.halt);
    sweep_clock(apu.pulse1, 1);
    length_clock(apu.pulse2.length, apu.pulse2.halt);
    sweep_clock(apu.pulse2, 0);
    length_clock(apu.triangle.length, apu.triangle.halt);
    length_clock(apu.noise.length, apu.noise.halt);
}

static void frame_irq_raise(void)
{
    if (apu.irq_inhibit)
        return;
    apu.frame_irq = 1;
    cpu_irq_raise(IRQ_FRAME, apu.apu_clock);
}

// The first sequencer count above c at which the mode has an event; 0 when
// none is left (the count can only get there from a loaded state).
static inline u32 seq_next_event(u32 c, u8 five_step)
{
    if (c < SEQ_Q1) return SEQ_Q1;
    if (c < SEQ_Q2) return SEQ_Q2;
    if (c < SEQ_Q3) return SEQ_Q3;
    if (five_step)
        return c < SEQ_Q5 ? (u32)SEQ_Q5 : c < SEQ_END5 ? (u32)SEQ_END5 : 0;
    return c < SEQ_IRQ1 ? (u32)SEQ_IRQ1 : c < SEQ_END4 ? c + 1 : 0;
}

static void seq_event(u32 c)
{
    if (!apu.five_step) {
        switch (c) {
        case SEQ_Q1: quarter_frame(); break;
        case SEQ_Q2: quarter_frame(); half_frame(); break;
        case SEQ_Q3: quarter_frame(); break;
        case SEQ_IRQ1: frame_irq_raise(); break;
        case SEQ_Q4: quarter_frame(); half_frame(); frame_irq_raise(); break;
        case SEQ_END4: frame_irq_raise(); apu.seq_count = 0; break;
        }
    } else {
        switch (c) {
        case SEQ_Q1: quarter_frame(); break;
        case SEQ_Q2: quarter_frame(); half_frame(); break;
        case SEQ_Q3: quarter_frame(); break;
        case SEQ_Q5: quarter_frame(); half_frame(); break;
        case SEQ_END5: apu.seq_count = 0; break;
        }
    }
}

// ---- DMC ----

// Memory reader: fills the empty sample buffer from the bus. The fetch costs
// the CPU no cycles (no DMA stall is modelled).
static void dmc_fetch(void)
{
    apu_dmc &d = apu.dmc;
    if (!d.buffer_empty || !d.remaining)
        return;
    d.sample_buffer = mem_read(d.cur_addr);
    d.buffer_empty = 0;
    d.cur_addr = d.cur_addr == 0xFFFF ? 0x8000 : (u16)(d.cur_addr + 1);
    if (--d.remaining == 0) {
        if (d.dmc_loop) {
            d.cur_addr = d.sample_addr;
            d.remaining = d.sample_len;
        } else if (d.dmc_irq_enable) {
            d.dmc_irq = 1;
            cpu_irq_raise(IRQ_DMC, apu.apu_clock);
        }
    }
}

// Output unit: one bit of the shift register moves the level by 2.
static void dmc_output_step(void)
{
    apu_dmc &d = apu.dmc;
    if (!d.dmc_silent) {
        if (d.dmc_shift & 1) {
            if (d.level <= 125)
                d.level += 2;
        } else if (d.level >= 2) {
            d.level -= 2;
        }
    }
    d.dmc_shift >>= 1;
    if (--d.dmc_bits == 0) {
        d.dmc_bits = 8;
        if (!d.buffer_empty) {
            d.dmc_shift = d.sample_buffer;
            d.dmc_silent = 0;
            d.buffer_empty = 1;
            dmc_fetch();
        } else {
            d.dmc_silent = 1;
        }
    }
}

// ---- channel outputs and the mix ----
// Written without early exits: they run after timer events, and the gate
// bits change too often to predict.

static inline int pulse_output(const apu_pulse &p, int ones_complement)
{
    int gate = (p.length != 0) & (p.period >= 8) & (sweep_target(p, ones_complement) <= 0x7FF) &
               duty_seq[p.duty & 3][p.seq_step & 7];
    int vol = p.const_vol ? p.volume : p.env_decay;
    return -gate & vol & 15;
}

static inline int triangle_output(void)
{
    const apu_triangle &t = apu.triangle;
    return t.period < 2 ? 7 : tri_seq[t.seq_step & 31];
}

static inline int noise_output(void)
{
    const apu_noise &n = apu.noise;
    int gate = (n.length != 0) & ~n.lfsr & 1;
    int vol = n.const_vol ? n.volume : n.env_decay;
    return -gate & vol & 15;
}

// Mix of the outputs o[5]; with mask, the channels of its bits left out.
static inline float mix_of(const int *o, u8 mask)
{
    int p1 = o[0] & ((mask & 1) - 1);   // 0 where the bit is set
    int p2 = o[1] & (((mask >> 1) & 1) - 1);
    int t = o[2] & (((mask >> 2) & 1) - 1);
    int n = o[3] & (((mask >> 3) & 1) - 1);
    return pulse_table[p1 + p2] + tnd_table[3 * t + 2 * n + o[4]];
}

// The outputs, and for each timer whether its events can change them until
// the next sequencer clock or register write: a pulse that is gated off or at
// volume 0, a triangle whose step is held or not shown, a noise channel that
// is gated off or at volume 0 only count, and are skipped in bulk.
static inline void all_outputs(int *o, u8 *live)
{
    o[0] = pulse_output(apu.pulse1, 1);
    o[1] = pulse_output(apu.pulse2, 0);
    o[2] = triangle_output();
    o[3] = noise_output();
    o[4] = apu.dmc.level & 0x7F;
    const apu_pulse &p1 = apu.pulse1, &p2 = apu.pulse2;
    const apu_triangle &t = apu.triangle;
    const apu_noise &n = apu.noise;
    live[0] = (p1.length != 0) & (p1.period >= 8) & (sweep_target(p1, 1) <= 0x7FF) &
              (((p1.const_vol ? p1.volume : p1.env_decay) & 15) != 0);
    live[1] = (p2.length != 0) & (p2.period >= 8) & (sweep_target(p2, 0) <= 0x7FF) &
              (((p2.const_vol ? p2.volume : p2.env_decay) & 15) != 0);
    live[2] = (t.length != 0) & (t.linear != 0) & (t.period >= 2);
    live[3] = (n.length != 0) & (((n.const_vol ? n.volume : n.env_decay) & 15) != 0);
}

// Bulk steps of the timers whose events cannot change the output.
static inline void pulse_skip(apu_pulse &p, u32 steps)
{
    if (steps <= p.timer) {
        p.timer = (u16)(p.timer - steps);
        return;
    }
    steps -= p.timer + 1u;   // the first reload
    u32 fires = 1, per = p.period + 1u;
    if (per == 1) {
        fires += steps;
        p.timer = 0;
    } else {
        fires += steps / per;
        p.timer = (u16)(p.period - steps % per);
    }
    p.seq_step = (u8)((p.seq_step - fires) & 7);
}

static inline void triangle_skip(u64 q)
{
    apu_triangle &t = apu.triangle;
    if (q <= t.timer) {
        t.timer = (u16)(t.timer - q);
        return;
    }
    q -= t.timer + 1u;
    u64 fires = 1, per = t.period + 1u;
    if (per == 1) {
        fires += q;
        t.timer = 0;
    } else {
        fires += q / per;
        t.timer = (u16)(t.period - q % per);
    }
    if (t.length && t.linear)
        t.seq_step = (u8)((t.seq_step + fires) & 31);
}

static inline void noise_step(apu_noise &n)
{
    u16 fb = (n.lfsr ^ (n.lfsr >> (n.noise_mode ? 6 : 1))) & 1;
    n.lfsr = (u16)((n.lfsr >> 1) | (fb << 14));
}

// k steps of the shift register, several at a time: bit j of
// lfsr ^ (lfsr >> tap) is the bit that step j shifts in while its tap (bit
// j + 1 or j + 6) still holds an original bit, so for j < 14 in long mode
// and j < 9 in short mode.
static inline void noise_steps(apu_noise &n, u32 k)
{
    u32 r = n.lfsr;
    if (n.noise_mode) {
        for (; k >= 9; k -= 9)
            r = (r >> 9) | (((r ^ (r >> 6)) & 0x1FF) << 6);
        for (; k; k--)
            r = (r >> 1) | (((r ^ (r >> 6)) & 1) << 14);
    } else {
        for (; k >= 14; k -= 14)
            r = (r >> 14) | (((r ^ (r >> 1)) & 0x3FFF) << 1);
        for (; k; k--)
            r = (r >> 1) | (((r ^ (r >> 1)) & 1) << 14);
    }
    n.lfsr = (u16)r;
}

// q < 2^16: no span is longer. The period is one of the table's, never 0.
static inline void noise_skip(u32 q)
{
    apu_noise &n = apu.noise;
    if (q <= n.timer) {
        n.timer = (u16)(n.timer - q);
        return;
    }
    q -= n.timer + 1u;   // the first reload
    u32 per = n.period;
    n.timer = (u16)(per - 1 - q % per);
    noise_steps(n, 1 + q / per);
}

// Bulk steps of a DMC output unit that is silent with an empty buffer:
// each step only shifts the register and counts its bits down (8 again
// after 1); no level change, no fetch, and it stays so until a register
// write. q < 2^16.
static inline void dmc_skip(u32 q)
{
    apu_dmc &d = apu.dmc;
    if (q <= d.timer) {
        d.timer = (u16)(d.timer - q);
        return;
    }
    q -= d.timer + 1u;   // the first reload
    u32 per = (u16)(d.rate - 1) + 1u;
    u32 steps = 1 + q / per;
    d.timer = (u16)(per - 1 - q % per);
    d.dmc_shift = steps >= 8 ? 0 : (u8)(d.dmc_shift >> steps);
    d.dmc_bits = (u8)((d.dmc_bits - 1u + 8u - steps % 8) % 8 + 1);
}

// The clock's quotient and remainder by the last rate a run used.
static struct {
    u32 rate, quot, rem;
} rate_cache;

// Cycles until the one on which resample_acc passes the CPU clock. Just
// after a sample acc is below the rate, and the count is the quotient, or
// one more while acc is below the remainder.
static inline u64 cycles_to_sample(u64 acc, u32 rate)
{
    if (!rate)
        return ~0ull >> 1;
    if (acc > APU_CPU_HZ - 1)
        return 1;
    if (acc < rate && rate == rate_cache.rate)
        return rate_cache.quot + (acc < rate_cache.rem);
    return (APU_CPU_HZ - 1 - acc) / rate + 1;
}

// ---- the deadline for apu_sync ----
//
// Between register accesses the CPU sees the APU only through its IRQ lines
// and the DMC's bus reads. apu_deadline is the first CPU cycle count at which
// a run would do either: the next frame IRQ in 4-step mode without inhibit,
// a pending $4017 restart (after which the schedule changes), and the DMC
// step that empties a full sample buffer with bytes remaining (its fetch,
// and the IRQ a last byte raises). Running later than the rest of the work
// changes nothing: each cycle does the same whenever it runs.

static void apu_plan(void)
{
    const u64 c = apu.apu_clock;
    u64 next = ~0ull;
    if (!apu.five_step && !apu.irq_inhibit) {
        u32 s = apu.seq_count;
        next = c + (s >= SEQ_IRQ1 && s < SEQ_END4 ? 1u : (u32)(SEQ_IRQ1 - s));
    }
    if (apu.reset_delay > 0)
        next = std::min<u64>(next, c + (u64)apu.reset_delay);
    const apu_dmc &d = apu.dmc;
    if (!d.buffer_empty && d.remaining) {
        u64 period = (u64)(u16)(d.rate - 1) + 1;
        u64 steps_left = d.dmc_bits ? d.dmc_bits - 1u : 255u;
        next = std::min<u64>(next, c + d.timer + 1 + steps_left * period);
    }
    apu_deadline = next;
}

// ---- the cycle loop ----
//
// Most cycles only count timers down. A run therefore moves in two kinds of
// step: a quiet span, in which no timer reaches 0 and no sequencer step or
// $4017 restart falls, is counted down at once (its mix added as mix x
// cycles, which is exact: every mix value is a multiple of 2^-31 and the
// sums stay below 2^22), the output samples due inside it taken on the way;
// then the one cycle that does something runs in full, in the order of the
// hardware steps.

void apu_run_to(u64 cycle)
{
    if (apu.apu_clock >= cycle || apu_running)
        return;
    apu_running = 1;
    // Nothing below changes these: the host and the hook act between runs.
    const u8 mute = apu_mute_output;
    const u8 mask = mute ? apu_mute_mask : 0;
    const u32 rate = apu.sample_rate;
    // The output stage's accumulators live in locals; the record gets them
    // back before an output sample and at the end.
    u64 clock = apu.apu_clock;
    u64 acc = apu.resample_acc;
    double sum = apu.mix_sum;
    u32 count = apu.mix_count;
    double msum = mo_acc;
    u32 mcount = mo_n;
    if (rate_cache.rate != rate && rate)
        rate_cache = {rate, APU_CPU_HZ / rate, APU_CPU_HZ % rate};
    u64 to_sample = sample_cache.acc == acc && sample_cache.rate == rate
                        ? sample_cache.cycles : cycles_to_sample(acc, rate);
    u32 next_event = seq_next_event(apu.seq_count, apu.five_step);
    int *o = out_cache.out;
    u8 *live = out_cache.live;
    float mix, mix_muted;
    if (out_cache.valid && out_cache.clock == clock && out_cache.mask == mask) {
        mix = out_cache.mix;
        mix_muted = out_cache.mix_muted;
    } else {
        all_outputs(o, live);
        mix = mix_of(o, 0);
        mix_muted = mix_of(o, mask);
    }

    // The sample whose last cycle has just been counted.
    auto take_sample = [&]() {
        acc -= APU_CPU_HZ;
        apu.mix_sum = sum;
        apu.mix_count = count;
        mo_acc = msum;
        mo_n = mcount;
        apu_output_sample();
        sum = 0.0;
        count = 0;
        msum = mo_acc;
        mcount = mo_n;
        to_sample = cycles_to_sample(acc, rate);
    };

    apu_pulse &p1 = apu.pulse1, &p2 = apu.pulse2;
    apu_triangle &t = apu.triangle;
    apu_noise &n = apu.noise;
    apu_dmc &d = apu.dmc;
    for (;;) {
        // ---- the quiet span before the next cycle that does anything ----
        u64 q = cycle - clock;
        const u64 odd = apu.odd_cycle;
        if (live[0])
            q = std::min<u64>(q, 2u * p1.timer + odd);
        if (live[1])
            q = std::min<u64>(q, 2u * p2.timer + odd);
        if (live[2])
            q = std::min<u64>(q, t.timer);
        if (live[3])
            q = std::min<u64>(q, n.timer);
        // a silent DMC with an empty buffer changes nothing the mix sees
        const int dmc_idle = d.dmc_silent && d.buffer_empty;
        q = std::min<u64>(q, dmc_idle ? 0xFFFFu : d.timer);
        q = std::min<u64>(q, (u32)(next_event - apu.seq_count - 1));
        if (apu.reset_delay > 0)
            q = std::min<u64>(q, (u64)apu.reset_delay - 1);
        // The samples that end inside the span. Not during a $4017 delay,
        // where a full cycle does not count the sequencer (the span does).
        // The first may carry the sums of earlier spans; each later one
        // averages mix itself (mix x n / n is exact), its filter input.
        u64 taken = 0;
        if (apu.reset_delay <= 0 && to_sample <= q) {
            sum += (double)mix * (double)to_sample;
            count += (u32)to_sample;
            if (mute) {
                msum += (double)mix_muted * (double)to_sample;
                mcount += (u32)to_sample;
            }
            acc += (u64)rate * to_sample;
            taken = to_sample;
            take_sample();
            u32 same = 0;
            while (to_sample <= q - taken) {
                acc = acc + (u64)rate * to_sample - APU_CPU_HZ;
                taken += to_sample;
                same++;
                to_sample = cycles_to_sample(acc, rate);
            }
            if (same) {
                apu_output_repeat(mix, mix_muted, same);
                if (mute) {
                    msum = 0.0;
                    mcount = 0;
                }
            }
        }
        // The rest of the span, up to the cycle before the next sample.
        u64 rest = std::min<u64>(q - taken, to_sample - 1);
        sum += (double)mix * (double)rest;
        count += (u32)rest;
        if (mute) {
            msum += (double)mix_muted * (double)rest;
            mcount += (u32)rest;
        }
        acc += (u64)rate * rest;
        to_sample -= rest;
        q = taken + rest;
        if (q) {
            u32 steps = (u32)((q + !odd) >> 1);   // pulse steps fall where odd_cycle becomes 1
            if (live[0])
                p1.timer = (u16)(p1.timer - steps);
            else
                pulse_skip(p1, steps);
            if (live[1])
                p2.timer = (u16)(p2.timer - steps);
            else
                pulse_skip(p2, steps);
            apu.odd_cycle = (u8)(odd ^ (q & 1));
            if (live[2])
                t.timer = (u16)(t.timer - q);
            else
                triangle_skip(q);
            if (live[3])
                n.timer = (u16)(n.timer - q);
            else
                noise_skip((u32)q);
            if (dmc_idle)
                dmc_skip((u32)q);
            else
                d.timer = (u16)(d.timer - q);
            apu.seq_count += (u32)q;
            if (apu.reset_delay > 0)
                apu.reset_delay -= (s32)q;
            clock += q;
            if (clock >= cycle)
                break;
        }

        // ---- one full cycle ----
        int changed = 0;
        // 1. $4017 delay, else 2. the frame sequencer
        if (apu.reset_delay > 0 && --apu.reset_delay == 0) {
            apu.seq_count = 0;
            apu.five_step = apu.last_4017 >> 7;
            if (apu.five_step) {
                quarter_frame();
                half_frame();
                all_outputs(o, live);
                changed = 1;
            }
            next_event = seq_next_event(0, apu.five_step);
        } else if (++apu.seq_count == next_event) {
            apu.apu_clock = clock;   // the frame IRQ's time stamp
            seq_event(apu.seq_count);
            next_event = seq_next_event(apu.seq_count, apu.five_step);
            all_outputs(o, live);
            changed = 1;
        }
        // 3. pulse timers, every other cycle
        apu.odd_cycle ^= 1;
        if (apu.odd_cycle) {
            if (p1.timer) {
                p1.timer--;
            } else {
                p1.timer = p1.period;
                p1.seq_step = (p1.seq_step - 1) & 7;
                int v = pulse_output(p1, 1);
                changed |= v != o[0];
                o[0] = v;
            }
            if (p2.timer) {
                p2.timer--;
            } else {
                p2.timer = p2.period;
                p2.seq_step = (p2.seq_step - 1) & 7;
                int v = pulse_output(p2, 0);
                changed |= v != o[1];
                o[1] = v;
            }
        }
        // 4. triangle
        if (t.timer) {
            t.timer--;
        } else {
            t.timer = t.period;
            if (t.length && t.linear) {
                t.seq_step = (t.seq_step + 1) & 31;
                int v = triangle_output();
                changed |= v != o[2];
                o[2] = v;
            }
        }
        // 5. noise
        if (n.timer) {
            n.timer--;
        } else {
            n.timer = (u16)(n.period - 1);
            noise_step(n);
            int v = noise_output();
            changed |= v != o[3];
            o[3] = v;
        }
        // 6. DMC
        if (d.timer) {
            d.timer--;
        } else {
            d.timer = (u16)(d.rate - 1);
            apu.apu_clock = clock;   // the DMC IRQ's time stamp
            dmc_output_step();
            int v = d.level & 0x7F;
            changed |= v != o[4];
            o[4] = v;
        }
        // 7. outputs, 8. the output stage
        if (changed) {
            mix = mix_of(o, 0);
            mix_muted = mix_of(o, mask);
        }
        sum += mix;
        count++;
        if (mute) {
            msum += mix_muted;
            mcount++;
        }
        acc += rate;
        if (acc > APU_CPU_HZ - 1)
            take_sample();
        else
            to_sample--;
        clock++;
        if (clock >= cycle)
            break;
    }
    apu.apu_clock = clock;
    apu.resample_acc = acc;
    apu.mix_sum = sum;
    apu.mix_count = count;
    mo_acc = msum;
    mo_n = mcount;
    sample_cache.acc = acc;
    sample_cache.rate = rate;
    sample_cache.cycles = to_sample;
    out_cache.mix = mix;
    out_cache.mix_muted = mix_muted;
    out_cache.clock = clock;
    out_cache.mask = mask;
    out_cache.valid = 1;
    apu_plan();
    apu_running = 0;
}

// ---- registers ----

static inline void pulse_write(apu_pulse &p, int reg, u8 v)
{
    switch (reg) {
    case 0:
        p.duty = v >> 6;
        p.halt = (v >> 5) & 1;
        p.const_vol = (v >> 4) & 1;
        p.volume = v & 15;
        break;
    case 1:
        p.sweep_on = v >> 7;
        p.sweep_period = (v >> 4) & 7;
        p.sweep_neg = (v >> 3) & 1;
        p.sweep_shift = v & 7;
        p.sweep_reload = 1;
        break;
    case 2:
        p.period = (u16)((p.period & 0x700) | v);
        break;
    default:
        p.period = (u16)((p.period & 0xFF) | ((v & 7) << 8));
        if (p.enabled)
            p.length = length_table[v >> 3];
        p.seq_step = 0;
        p.env_start = 1;
        break;
    }
}

void apu_write(u16 addr, u8 value)
{
    apu_run_to(cpu.cycles);
    if (apu_write_hook)
        apu_write_hook(addr, value);
    switch (addr) {
    case 0x4000: case 0x4001: case 0x4002: case 0x4003:
        pulse_write(apu.pulse1, addr & 3, value);
        break;
    case 0x4004: case 0x4005: case 0x4006: case 0x4007:
        pulse_write(apu.pulse2, addr & 3, value);
        break;
    case 0x4008:
        apu.triangle.halt = value >> 7;
        apu.triangle.linear_reload = value & 0x7F;
        break;
    case 0x400A:
        apu.triangle.period = (u16)((apu.triangle.period & 0x700) | value);
        break;
    case 0x400B:
        apu.triangle.period = (u16)((apu.triangle.period & 0xFF) | ((value & 7) << 8));
        if (apu.triangle.enabled)
            apu.triangle.length = length_table[value >> 3];
        apu.triangle.linear_reload_flag = 1;
        break;
    case 0x400C:
        apu.noise.halt = (value >> 5) & 1;
        apu.noise.const_vol = (value >> 4) & 1;
        apu.noise.volume = value & 15;
        break;
    case 0x400E:
        apu.noise.noise_mode = value >> 7;
        apu.noise.period = noise_period[value & 15];
        break;
    case 0x400F:
        if (apu.noise.enabled)
            apu.noise.length = length_table[value >> 3];
        apu.noise.env_start = 1;
        break;
    case 0x4010:
        apu.dmc.dmc_irq_enable = value >> 7;
        apu.dmc.dmc_loop = (value >> 6) & 1;
        apu.dmc.rate_index = value & 15;
        apu.dmc.rate = dmc_rate[value & 15];
        if (!(value & 0x80)) {
            apu.dmc.dmc_irq = 0;
            cpu_irq_clear(IRQ_DMC);
        }
        break;
    case 0x4011:
        apu.dmc.level = value & 0x7F;
        break;
    case 0x4012:
        apu.dmc.sample_addr = (u16)(0xC000 + value * 64);
        break;
    case 0x4013:
        apu.dmc.sample_len = (u16)(value * 16 + 1);
        break;
    case 0x4015:
        apu.pulse1.enabled = value & 1;
        apu.pulse2.enabled = (value >> 1) & 1;
        apu.triangle.enabled = (value >> 2) & 1;
        apu.noise.enabled = (value >> 3) & 1;
        apu.dmc.enabled = (value >> 4) & 1;
        if (!apu.pulse1.enabled) apu.pulse1.length = 0;
        if (!apu.pulse2.enabled) apu.pulse2.length = 0;
        if (!apu.triangle.enabled) apu.triangle.length = 0;
        if (!apu.noise.enabled) apu.noise.length = 0;
        apu.dmc.dmc_irq = 0;
        cpu_irq_clear(IRQ_DMC);
        if (!apu.dmc.enabled) {
            apu.dmc.remaining = 0;
        } else if (!apu.dmc.remaining) {
            apu.dmc.cur_addr = apu.dmc.sample_addr;
            apu.dmc.remaining = apu.dmc.sample_len;
            dmc_fetch();
        }
        break;
    case 0x4017:
        apu.last_4017 = value;
        apu.reset_delay = (cpu.cycles & 1) ? 3 : 4;
        apu.irq_inhibit = (value >> 6) & 1;
        if (apu.irq_inhibit) {
            apu.frame_irq = 0;
            cpu_irq_clear(IRQ_FRAME);
        }
        break;
    default:   // $4009, $400D, $4018-$401F: the hook alone sees them
        return;
    }
    out_cache.valid = 0;
    apu_plan();
}

u8 apu_read_status(void)
{
    apu_run_to(cpu.cycles);
    u8 v = (u8)((apu.pulse1.length ? 0x01 : 0) | (apu.pulse2.length ? 0x02 : 0) |
                (apu.triangle.length ? 0x04 : 0) | (apu.noise.length ? 0x08 : 0) |
                (apu.dmc.remaining ? 0x10 : 0) | (apu.frame_irq ? 0x40 : 0) |
                (apu.dmc.dmc_irq ? 0x80 : 0));
    apu.frame_irq = 0;
    cpu_irq_clear(IRQ_FRAME);
    return v;
}
