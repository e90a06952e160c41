// APU channels, frame sequencer and registers, run one CPU cycle at a time.
//
// $4000-$4003  pulse 1: duty/envelope, sweep, period low, period high/length
// $4004-$4007  pulse 2
// $4008-$400B  triangle: linear counter, -, period low, period high/length
// $400C-$400F  noise: envelope, -, mode/period, length
// $4010-$4013  DMC: rate/IRQ/loop, level, sample address, sample length
// $4015        channel enables (write), status (read)
// $4017        frame sequencer mode and IRQ inhibit
#include "core/apu.h"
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
static u32 seq_next_event(u32 c, u8 five_step)
{
    static const u32 four[] = {SEQ_Q1, SEQ_Q2, SEQ_Q3, SEQ_IRQ1, SEQ_Q4, SEQ_END4};
    static const u32 five[] = {SEQ_Q1, SEQ_Q2, SEQ_Q3, SEQ_Q5, SEQ_END5};
    const u32 *list = five_step ? five : four;
    int len = five_step ? 5 : 6;
    for (int i = 0; i < len; i++)
        if (list[i] > c)
            return list[i];
    return 0;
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

static inline int pulse_output(const apu_pulse &p, int ones_complement)
{
    if (!p.length || p.period < 8 || sweep_target(p, ones_complement) > 0x7FF ||
        !duty_seq[p.duty & 3][p.seq_step & 7])
        return 0;
    return (p.const_vol ? p.volume : p.env_decay) & 15;
}

static inline int triangle_output(void)
{
    const apu_triangle &t = apu.triangle;
    return t.period < 2 ? 7 : tri_seq[t.seq_step & 31];
}

static inline int noise_output(void)
{
    const apu_noise &n = apu.noise;
    if (!n.length || (n.lfsr & 1))
        return 0;
    return (n.const_vol ? n.volume : n.env_decay) & 15;
}

// The full mix and the mix without the channels of mask.
static inline void mix_outputs(u8 mask, float *full, float *muted)
{
    int p1 = pulse_output(apu.pulse1, 1);
    int p2 = pulse_output(apu.pulse2, 0);
    int t = triangle_output();
    int n = noise_output();
    int d = apu.dmc.level & 0x7F;
    *full = pulse_table[p1 + p2] + tnd_table[3 * t + 2 * n + d];
    if (mask & 1) p1 = 0;
    if (mask & 2) p2 = 0;
    if (mask & 4) t = 0;
    if (mask & 8) n = 0;
    *muted = pulse_table[p1 + p2] + tnd_table[3 * t + 2 * n + d];
}

// ---- the cycle loop ----

void apu_run_to(u64 cycle)
{
    if (apu.apu_clock >= cycle || apu_running)
        return;
    apu_running = 1;
    // Nothing below changes these: the host and the hook act between runs.
    const u8 mute = apu_mute_output;
    const u8 mask = mute ? apu_mute_mask : 0;
    const u32 rate = apu.sample_rate;
    u32 next_event = seq_next_event(apu.seq_count, apu.five_step);
    float mix, mix_muted;
    mix_outputs(mask, &mix, &mix_muted);
    do {
        int dirty = 0;
        // 1. $4017 delay, else 2. the frame sequencer
        if (apu.reset_delay > 0 && --apu.reset_delay == 0) {
            apu.seq_count = 0;
            apu.five_step = apu.last_4017 >> 7;
            if (apu.five_step) {
                quarter_frame();
                half_frame();
                dirty = 1;
            }
            next_event = seq_next_event(0, apu.five_step);
        } else if (++apu.seq_count == next_event) {
            seq_event(apu.seq_count);
            next_event = seq_next_event(apu.seq_count, apu.five_step);
            dirty = 1;
        }
        // 3. pulse timers, every other cycle
        apu.odd_cycle ^= 1;
        if (apu.odd_cycle) {
            apu_pulse &p1 = apu.pulse1, &p2 = apu.pulse2;
            if (p1.timer) {
                p1.timer--;
            } else {
                p1.timer = p1.period;
                p1.seq_step = (p1.seq_step - 1) & 7;
                dirty = 1;
            }
            if (p2.timer) {
                p2.timer--;
            } else {
                p2.timer = p2.period;
                p2.seq_step = (p2.seq_step - 1) & 7;
                dirty = 1;
            }
        }
        // 4. triangle
        apu_triangle &t = apu.triangle;
        if (t.timer) {
            t.timer--;
        } else {
            t.timer = t.period;
            if (t.length && t.linear) {
                t.seq_step = (t.seq_step + 1) & 31;
                dirty = 1;
            }
        }
        // 5. noise
        apu_noise &n = apu.noise;
        if (n.timer) {
            n.timer--;
        } else {
            n.timer = (u16)(n.period - 1);
            u16 fb = (n.lfsr ^ (n.lfsr >> (n.noise_mode ? 6 : 1))) & 1;
            n.lfsr = (u16)((n.lfsr >> 1) | (fb << 14));
            dirty = 1;
        }
        // 6. DMC
        apu_dmc &d = apu.dmc;
        if (d.timer) {
            d.timer--;
        } else {
            d.timer = (u16)(d.rate - 1);
            dmc_output_step();
            dirty = 1;
        }
        // 7. outputs, 8. the output stage
        if (dirty)
            mix_outputs(mask, &mix, &mix_muted);
        apu.mix_sum += mix;
        apu.mix_count++;
        if (mute) {
            mo_acc += mix_muted;
            mo_n++;
        }
        apu.resample_acc += rate;
        if (apu.resample_acc > APU_CPU_HZ - 1) {
            apu.resample_acc -= APU_CPU_HZ;
            apu_output_sample();
        }
        apu.apu_clock++;
    } while (apu.apu_clock < cycle);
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
        break;
    }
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
