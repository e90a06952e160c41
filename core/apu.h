// Audio processing unit: two pulse channels, triangle, noise and DMC, the
// frame sequencer, and the output stage (mixer, resampler, filters, ring).
#pragma once
#include "core/common.h"

struct apu_pulse {
    u8 enabled;
    u8 duty;
    u8 halt;           // length-counter halt, envelope loop
    u8 const_vol;
    u8 volume;         // volume or envelope period
    u8 env_start;
    u8 env_div;
    u8 env_decay;
    u8 sweep_on;
    u8 sweep_neg;
    u8 sweep_reload;
    u8 sweep_period;
    u8 sweep_shift;
    u8 sweep_div;
    u16 period;        // 11 bits
    u16 timer;
    u8 seq_step;       // 0-7
    u8 length;
};

struct apu_triangle {
    u8 enabled;
    u8 halt;           // length halt and linear-counter control
    u8 linear_reload;
    u8 linear;
    u8 linear_reload_flag;
    u16 period;
    u16 timer;
    u8 seq_step;       // 0-31
    u8 length;
};

struct apu_noise {
    u8 enabled;
    u8 halt;
    u8 const_vol;
    u8 volume;
    u8 env_start;
    u8 env_div;
    u8 env_decay;
    u8 noise_mode;
    u16 period;        // CPU cycles
    u16 timer;
    u16 lfsr;          // 15 bits
    u8 length;
};

struct apu_dmc {
    u8 enabled;
    u8 dmc_irq_enable;
    u8 dmc_loop;
    u8 rate_index;
    u16 rate;          // CPU cycles
    u16 timer;
    u8 level;          // 0-127
    u16 sample_addr;
    u16 sample_len;
    u16 cur_addr;
    u16 remaining;
    u8 sample_buffer;
    u8 buffer_empty;
    u8 dmc_shift;
    u8 dmc_bits;
    u8 dmc_silent;
    u8 dmc_irq;
};

// Stored whole in the save state: the field order and the natural padding
// are the block's layout.
struct apu_state {
    apu_pulse pulse1;
    apu_pulse pulse2;
    apu_triangle triangle;
    apu_noise noise;
    apu_dmc dmc;
    u64 apu_clock;     // CPU cycles run since power-on
    u8 odd_cycle;
    u8 five_step;
    u8 irq_inhibit;
    u8 frame_irq;
    u32 seq_count;
    s32 reset_delay;   // cycles until a $4017 write takes effect
    u8 last_4017;
    u32 sample_rate;
    // output stage (apu_mix.cpp)
    u64 resample_acc;
    double mix_sum;
    u32 mix_count;
    double hp90_in;
    double hp90_out;
    double hp440_in;
    double hp440_out;
    double lp_out;
    u32 ring_w;
    u32 ring_r;
    u64 samples_out;
};

static_assert(sizeof(apu_pulse) == 20, "apu_pulse layout");
static_assert(sizeof(apu_triangle) == 12, "apu_triangle layout");
static_assert(sizeof(apu_noise) == 16, "apu_noise layout");
static_assert(sizeof(apu_dmc) == 24, "apu_dmc layout");
static_assert(sizeof(apu_state) == 208, "apu_state is stored raw in the save state");

enum {
    APU_CPU_HZ = 1789773,       // NTSC CPU clock; the resampler's period
    APU_RING_SIZE = 65536,
};

// apu.cpp
void apu_reset(void);
void apu_console_reset(void);     // the reset button's $4015 and $4017 writes
void apu_run_to(u64 cycle);
void apu_write(u16 addr, u8 value);
u8 apu_read_status(void);
void apu_state_changed(void);     // call after writing the record directly (a state load)

// The end-of-instruction catch-up: runs the APU only once the CPU has reached
// apu_deadline, the first cycle at which a run could raise an IRQ or read
// the bus. Between frames the APU must be caught up with apu_run_to.
extern u64 apu_deadline;
static inline void apu_sync(u64 cycle)
{
    if (cycle >= apu_deadline)
        apu_run_to(cycle);
}

// apu_mix.cpp
void apu_mix_init(void);          // mixing tables and filter coefficients
void apu_set_sample_rate(u32 rate);
void apu_output_sample(void);     // one output sample from the accumulated mix
void apu_output_repeat(double x, double m, u32 n);   // n samples averaging x (muted: m) each
int apu_samples_available(void);
int apu_read_samples(s16 *out, int n);
void apu_flush_samples(void);

extern float pulse_table[31];
extern float tnd_table[203];
extern s16 apu_ring[APU_RING_SIZE];
extern double mo_acc;             // muted chain: accumulated mix and its cycle count
extern u32 mo_n;
extern u8 apu_mute_output;        // non-zero: the output is the muted mix
extern u8 apu_mute_mask;          // bit 0 pulse 1, 1 pulse 2, 2 triangle, 3 noise
extern void (*apu_write_hook)(u16 addr, u8 value);

extern apu_state apu;
