// Remastered music: follows the game's sound driver through its APU writes
// and replays its notes on an emulated S-DSP, mixed over the NES sound with
// the replayed channels muted.
#pragma once
#include "core/common.h"
#include "remaster/snesdsp.h"

struct snes_inst {
    u8 srcn;
    u8 adsr1;
    u8 adsr2;
    u8 pad[5];
    double base;   // Hz of a note at pitch $1000; 0 = always pitch $1000
};

// snesmusic.cpp: the switch, the driver follower and the mute mask
int snesmusic_supported(void);
void snesmusic_enable(int on);
int snesmusic_enabled(void);
void snesmusic_reset(void);
void on_apu_write(u16 addr, u8 value);
void update_mask(void);

// snesmusic_play.cpp: voices, timing and mixing
void key_on(int voice, int inst, double freq, double amp, double pan);
void snesmusic_frame(void);
void snesmusic_mix(const s16 *src, s16 *dst, int count, int rate);

// snesmusic_bank.cpp: the BRR instruments for sound RAM $0300
extern const u32 snesmusic_bank_size;
extern const u8 snesmusic_bank[];

// The driver's code and table bytes the follower requires at $FD11 and
// $FDE3, taken from the dump the build translates (snesmusic_sig_known 0
// when the build has none: the driver is then never recognised).
extern const u8 snesmusic_sig_known;
extern const u8 snesmusic_sig_code[44];
extern const u8 snesmusic_sig_tables[18];

extern const snes_inst snesmusic_insts[5];
