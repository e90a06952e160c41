// S-DSP: the SNES sound DSP's eight BRR voices with ADSR/GAIN envelopes,
// noise, pitch modulation and the echo unit with its 8-tap FIR, modelled per
// output sample (32,000 stereo frames per second).
#pragma once
#include "core/common.h"

enum { SDSP_RATE = 32000 };

struct sdsp_voice {
    u16 pitch;          // 14 bits
    u16 phase;          // bits 12-14 ring index, 4-11 interpolation fraction; at most $7FFF
    u8 pitch_mod;
    s16 ring[12];       // decoded samples, clamped sample x 2
    u8 ring_pos;        // where the next four samples go: 0, 4 or 8
    u8 source;
    u16 block;          // address of the current BRR block
    u8 block_byte;      // next data byte pair: 1, 3, 5 or 7
    u8 header;
    u8 noise_on;
    u8 start_wait;      // key-on countdown, 5 to 0
    u8 attack_rate;
    u8 decay_rate;
    u8 sustain_rate;
    u8 gain_rate;
    u8 stage;           // 0 attack, 1 decay, 2 sustain, 3 release
    u8 sustain_level;
    u8 gain_level;
    u8 gain_on;         // ADSR1 bit 7 clear
    u8 gain_mode;
    u8 gain_fixed;      // GAIN bit 7 clear
    u16 gain_target;
    u16 raw_level;      // last envelope value computed, before clamping
    u16 level;          // 0 to $7FF
    u8 kon_flag;
    u8 koff_flag;
    s16 out;            // last output before volume
    s8 vol_l, vol_r;
    u8 echo_on;
};

struct sdsp_state {
    u8 *sound_mem;      // 64 KB, owned by the caller
    u8 reg_file[128];
    sdsp_voice voices[8];
    u16 rate_counter;
    u16 dir_base;
    u8 even;
    u8 mute;
    u8 soft_reset;
    s8 mvol_l, mvol_r;
    s16 sum_l, sum_r;
    s16 echo_sum_l, echo_sum_r;
    s16 noise;
    u8 noise_rate;
    u8 echo_write;
    s8 evol_l, evol_r;
    s8 echo_feedback;
    u16 echo_base;
    u16 echo_delay;
    u16 echo_len;
    u16 echo_pos;
    u8 fir_pos;
    s8 fir_coef[8];
    s16 fir_hist_l[8], fir_hist_r[8];
};

// snesdsp.cpp
void sdsp_reset(sdsp_state *d);
void sdsp_write(sdsp_state *d, u8 addr, u8 value);
void sdsp_run(sdsp_state *d, s16 *out, int frames);

extern const s16 gaussValues[512];
extern const u16 rateValues[32];
extern const u16 rateOffsets[32];
