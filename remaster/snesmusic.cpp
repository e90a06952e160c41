// Remastered music, the follower: recognises the game's sound driver, sees
// every APU register write, turns the driver's $4015 channel updates into
// note starts and stops of its six streams, and mutes in the APU's output
// the channels whose music the S-DSP replays.
//
// Streams: 0 pulse 1, 1 pulse 2, 2 pulse 2 effects, 3 noise, 4 noise
// effects, 5 triangle. Driver variables in cartridge RAM: $7160 the last
// $4015 value, $7170+s the stream state ($FF idle), $717C+s the kind (music
// when bits 5-7 are 5); X holds the stream during the driver's $4015 write.
#include <cstring>
#include "remaster/snesmusic_state.h"
#include "core/apu.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "core/sys.h"

snesmusic_state sm;
u8 sound_ram[65536];
sdsp_state dsp;

const u8 stream_bit[6] = {1, 2, 2, 8, 8, 4};
static const s8 fir[8] = {12, 33, 43, 43, 19, -2, -13, -7};

int stream_music(int s)
{
    return nes_peek((u16)(0x7170 + s)) != 0xFF && (nes_peek((u16)(0x717C + s)) & 0xE0) == 0xA0;
}

static inline int stream_idle(int s)
{
    return nes_peek((u16)(0x7170 + s)) == 0xFF;
}

int snesmusic_supported(void)
{
    if (!cart.prg || !snesmusic_sig_known)
        return 0;
    for (int i = 0; i < 44; i++)
        if (nes_peek((u16)(0xFD11 + i)) != snesmusic_sig_code[i])
            return 0;
    for (int i = 0; i < 18; i++)
        if (nes_peek((u16)(0xFDE3 + i)) != snesmusic_sig_tables[i])
            return 0;
    return 1;
}

void update_mask(void)
{
    u8 m = 0;
    if (stream_music(0))
        m |= 1;
    if (stream_idle(2) && stream_music(1))
        m |= 2;
    if (stream_music(5))
        m |= 4;
    if (stream_idle(4) && stream_music(3))
        m |= 8;
    apu_mute_mask = m;
}

void on_apu_write(u16 addr, u8 value)
{
    if (addr < 0x4000 || addr > 0x4017)
        return;
    if (sys.frames != sm.ev_frame) {
        sm.all_off = 0;
        memset(sm.ev, 0, sizeof sm.ev);
        sm.ev_frame = sys.frames;
    }
    sm.regs[addr - 0x4000] = value;
    if (addr == 0x4015) {
        if (value == nes_peek(0x7160)) {
            int s = cpu.x;
            if (s <= 5 && s != 2 && s != 4) {
                if (stream_music(s))
                    sm.ev[s] = (value & stream_bit[s]) ? 1 : 2;
                if (s <= 1 && sm.ev[s] == 2)
                    sm.rest_frame[s] = sys.frames;
            }
        }
        if ((value & 0x0F) == 0) {
            int idle = 1;
            for (int s = 0; s < 6 && idle; s++)
                idle = stream_idle(s);
            if (idle)
                sm.all_off = 1;
        }
    } else if (addr == 0x4003 || addr == 0x4007) {
        // a re-triggered note right after a stop
        int k = addr == 0x4007;
        if (sm.ev[k] == 0 && sm.rest_frame[k] + 1 == sys.frames && stream_music(k) &&
            (k == 0 || stream_idle(2)))
            sm.ev[k] = 1;
    }
    update_mask();
}

void snesmusic_reset(void)
{
    memset(sm.pend, 0, sizeof sm.pend);
    memset(sm.ev, 0, sizeof sm.ev);
    sm.all_off = 0;
    sm.bass_off_at = 0;
    for (s32 &f : sm.follow)
        f = -1;
    sm.kof_all = 1;
    sm.last_cycles = 0;
}

void snesmusic_enable(int on)
{
    if (!on || !snesmusic_supported()) {
        if (sm.enabled) {
            sm.enabled = 0;
            apu_write_hook = nullptr;
            apu_mute_output = 0;
            apu_mute_mask = 0;
        }
        return;
    }
    if (sm.enabled)
        return;
    sm.enabled = 1;
    apu_write_hook = on_apu_write;
    apu_mute_output = 1;
    apu_mute_mask = 0;

    memset(sound_ram, 0, sizeof sound_ram);
    memcpy(sound_ram + 0x0300, snesmusic_bank, snesmusic_bank_size);
    dsp.sound_mem = sound_ram;
    sdsp_reset(&dsp);
    sdsp_write(&dsp, 0x6C, 0x60);   // FLG: muted, echo writes off
    sdsp_write(&dsp, 0x5D, 0x03);   // DIR $0300
    sdsp_write(&dsp, 0x6D, 0xC0);   // ESA $C000
    sdsp_write(&dsp, 0x7D, 0x04);   // EDL 4: 8,192 bytes
    for (int i = 0; i < 8; i++)
        sdsp_write(&dsp, (u8)(i * 16 + 0x0F), (u8)fir[i]);
    sdsp_write(&dsp, 0x0D, 0x48);   // EFB
    sdsp_write(&dsp, 0x2C, 0x26);   // EVOL
    sdsp_write(&dsp, 0x3C, 0x26);
    sdsp_write(&dsp, 0x0C, 0x6C);   // MVOL
    sdsp_write(&dsp, 0x1C, 0x6C);
    sdsp_write(&dsp, 0x3D, 0x00);   // NON
    sdsp_write(&dsp, 0x2D, 0x00);   // PMON
    sdsp_write(&dsp, 0x4D, 0x4F);   // EON: voices 0-3 and 6
    sdsp_write(&dsp, 0x5C, 0x00);   // KOFF
    sdsp_write(&dsp, 0x6C, 0x00);   // FLG: running

    memset(sm.voice_set, 0, sizeof sm.voice_set);
    memset(sm.pitch_now, 0, sizeof sm.pitch_now);
    snesmusic_reset();
    sm.kof_all = 0;
    memset(sm.regs, 0, sizeof sm.regs);
    sm.f_r = sm.f_w = 0;
    sm.f_pos = 0.0;
    sm.f_primed = 0;
    sm.dsp_acc = 0.0;
    sm.fcount = 0;
    sm.alt[0] = sm.alt[1] = 0;
    update_mask();
}

int snesmusic_enabled(void)
{
    return sm.enabled;
}
