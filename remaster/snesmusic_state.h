// State shared by the follower (snesmusic.cpp) and the player
// (snesmusic_play.cpp) of the remastered music.
#pragma once
#include "remaster/snesmusic.h"

struct pend_note {
    u8 active;
    s32 voice;
    double freq;
    s32 vol;
    u8 lin;
};

enum {
    SM_FIFO = 4096,
    SM_BUF = 2048,
};

struct snesmusic_state {
    // follower
    u8 enabled;
    u8 regs[24];         // last values written to $4000-$4017
    u8 ev[6];            // per stream this frame: 0 none, 1 note start, 2 note stop
    u64 ev_frame;
    u64 rest_frame[2];
    u8 all_off;
    // player
    pend_note pend[6];
    s32 follow[6];
    s32 alt[2];
    u8 voice_set[8];
    u16 pitch_now[8];
    s32 bass_off_at;
    u8 kof_all;
    s32 fcount;
    u64 last_cycles;
    double dsp_acc;
    u32 f_w, f_r;
    double f_pos;
    u8 f_primed;
};

extern snesmusic_state sm;
extern u8 sound_ram[65536];
extern sdsp_state dsp;
extern s16 sm_buf[SM_BUF * 2];
extern u32 sm_fifo[SM_FIFO];
extern const u8 stream_bit[6];

int stream_music(int s);
