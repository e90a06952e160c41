// Remastered music, the player: once per emulated frame it keys the S-DSP's
// voices for the notes the follower saw, keeps followed pitches in step,
// runs the chip for the emulated time and queues its 32 kHz output; each
// block of APU samples gets the queue resampled and added.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "remaster/snesmusic_state.h"
#include "core/apu.h"
#include "core/cpu.h"
#include "core/sys.h"

// Voices: 0-1 pulse 1, 2-3 pulse 2, 4 triangle, 5-6 noise; 7 unused.
const snes_inst snesmusic_insts[5] = {
    {0, 0xCF, 0xB0, {0, 0, 0, 0, 0}, 250.0},   // pulse 1
    {1, 0xEF, 0x72, {0, 0, 0, 0, 0}, 250.0},   // pulse 2
    {2, 0xDF, 0xAD, {0, 0, 0, 0, 0}, 250.0},   // triangle
    {3, 0x8F, 0xE0, {0, 0, 0, 0, 0}, 0.0},     // noise, periods 0-6
    {4, 0x8F, 0xE0, {0, 0, 0, 0, 0}, 0.0},     // noise, periods 7-15
};

// Streams 2 and 4, the effects, are left out because on_apu_write sets no events for them.
static const int order[4] = {0, 1, 5, 3};

s16 sm_buf[SM_BUF * 2];
// Each entry is one stereo frame, left in the low 16 bits and right in the high. f_w and f_r run
// freely and are masked on use, so SM_FIFO must stay a power of two.
u32 sm_fifo[SM_FIFO];

enum {
    NES_CPU_HZ = 1789773,
    FRAME_CYCLES = 29781,
};

// The 11-bit period comes from the last register writes; a period of 253 gives 1789773 / (254 *
// 16), about 440.4 Hz.
static double pulse_freq(int s)
{
    int p = (sm.regs[4 * s + 3] & 7) * 256 + sm.regs[4 * s + 2];
    return (double)NES_CPU_HZ / ((p + 1) * 16.0);
}

// The last factor puts the result an octave below the triangle channel's own frequency: period 253
// gives about 110.1 Hz, not 220.2.
static double triangle_freq(void)
{
    int p = (sm.regs[0x0B] & 7) * 256 + sm.regs[0x0A];
    return (double)NES_CPU_HZ / ((p + 1) * 32.0) * 0.5;
}

// Pitch $1000 plays a sample at its base, so 500 Hz on a 250 Hz base gives $2000. Results are held
// to 1 to $3FFF, a limit this base reaches near 1,000 Hz.
static u16 pitch_of(double freq, int inst)
{
    double base = snesmusic_insts[inst].base;
    if (!(base > 0))
        return 0x1000;
    double p = std::nearbyint(freq / base * 4096);   // ties to even
    if (!(p > 0))
        return 1;
    return p > 0x3FFF ? 0x3FFF : (u16)p;
}

// pitch_now has to match the chip, since snesmusic_frame compares against it to skip unchanged
// pitches.
static void write_pitch(int voice, u16 p)
{
    sdsp_write(&dsp, (u8)(voice * 16 + 2), (u8)(p & 0xFF));
    sdsp_write(&dsp, (u8)(voice * 16 + 3), (u8)(p >> 8));
    sm.pitch_now[voice] = p;
}

// Prepares a voice but does not start it: the note begins when snesmusic_frame writes KON
// afterwards.
void key_on(int voice, int inst, double freq, double amp, double pan)
{
    const snes_inst *I = &snesmusic_insts[inst];
    int x = voice * 16;
    // Each voice is used with a single instrument, so source and envelope are written once; a
    // second instrument on the same voice would be ignored.
    if (!sm.voice_set[voice]) {
        sdsp_write(&dsp, (u8)(x + 4), I->srcn);
        sdsp_write(&dsp, (u8)(x + 5), I->adsr1);
        sdsp_write(&dsp, (u8)(x + 6), I->adsr2);
        sm.voice_set[voice] = 1;
    }
    write_pitch(voice, pitch_of(freq, inst));
    // Pan lowers the far side only: amp 88 at pan -0.25 gives left 88, right 66. Amplitudes must
    // stay below 128 to fit the signed volume registers.
    long l = std::lrint((1 - std::fmax(pan, 0)) * amp), r = std::lrint((1 + std::fmin(pan, 0)) * amp);
    sdsp_write(&dsp, (u8)(x + 0), (u8)(l & 0xFF));
    sdsp_write(&dsp, (u8)(x + 1), (u8)(r & 0xFF));
}

static inline u8 stream_mute_bit(int s)
{
    return s == 0 ? 1 : s == 1 ? 2 : 4;   // streams 0, 1, 5
}

void snesmusic_frame(void)
{
    if (!sm.enabled)
        return;
    sm.fcount++;
    u8 K = 0, C = 0;
    // Events are fresh only if a write arrived this frame; otherwise they belong to an earlier
    // frame and are cleared below.
    if (sys.frames == sm.ev_frame) {
        if (sm.kof_all) {
            sm.kof_all = 0;
            K = 0xFF;
        }
        if (sm.all_off) {
            memset(sm.pend, 0, sizeof sm.pend);
            for (s32 &f : sm.follow)
                f = -1;
            sm.bass_off_at = 0;
            K = 0xFF;
        }
    } else {
        // no APU write this frame
        memset(sm.ev, 0, sizeof sm.ev);
        sm.all_off = 0;
        sm.ev_frame = sys.frames;
        if (sm.kof_all) {
            sm.kof_all = 0;
            K = 0xFF;
        }
    }

    // new events: choose the voice now, key it on next frame
    pend_note N[6] = {};
    for (int s : order) {
        // A stop keys off only the triangle. A pulse voice just stops following the registers and
        // is left to its envelope.
        if (sm.ev[s] == 2) {
            sm.follow[s] = -1;
            if (s == 5)
                K |= 1 << 4;
        } else if (sm.ev[s] == 1) {
            sm.follow[s] = -1;
            N[s].active = 1;
            if (s <= 1) {
                // Successive notes swap between two voices, so the old note can ring on while the
                // new one starts.
                N[s].voice = 2 * s + sm.alt[s];
                sm.alt[s] ^= 1;
                N[s].freq = pulse_freq(s);
                N[s].vol = sm.regs[4 * s] & 0x0F;
            } else if (s == 5) {
                N[5].voice = 4;
                N[5].lin = sm.regs[8];
                N[5].freq = triangle_freq();
            } else {
                N[3].voice = (sm.regs[0x0E] & 0x0F) > 6 ? 6 : 5;
                N[3].vol = sm.regs[0x0C] & 0x0F;
            }
            // The chosen voice is keyed off one frame before its key-on.
            K |= (u8)(1 << N[s].voice);
        }
    }

    // key-ons of last frame's notes
    for (int s : order) {
        const pend_note *p = &sm.pend[s];
        if (!p->active)
            continue;
        if (s == 0) {
            // The louder of the volume at the note start and the volume now counts. A volume of 3
            // gives 88 * (3/7)^0.7, about 48.6: left 49, right 36.
            int v = std::max(sm.regs[0] & 0x0F, (int)p->vol);
            key_on(p->voice, 0, p->freq, 88 * std::pow(std::fmin(v / 7.0, 1), 0.7), -0.25);
        } else if (s == 1) {
            int v = std::max(sm.regs[4] & 0x0F, (int)p->vol);
            key_on(p->voice, 1, p->freq, 72 * std::pow(std::fmin(v / 4.0, 1), 0.7), 0.35);
        } else if (s == 5) {
            key_on(4, 2, p->freq, 72, 0);
            // With bit 7 clear the note gets a timed end of about a quarter of the counter value
            // in frames, at least one: 24 gives (24 + 3) >> 2 = 6.
            sm.bass_off_at = (p->lin & 0x80) ? 0 : sm.fcount + (p->lin <= 4 ? 1 : (p->lin + 3) >> 2);
        } else {
            double a = std::fmin(p->vol / 5.0, 1);
            key_on(5, 3, 0, 110 * a, -0.5);
            key_on(6, 4, 0, 56 * a, 0.4);
        }
        C |= (u8)(1 << p->voice);
        if (s != 3 && sm.ev[s] == 0)
            sm.follow[s] = p->voice;
    }

    if (sm.bass_off_at != 0 && sm.bass_off_at == sm.fcount) {
        sm.bass_off_at = 0;
        K |= 1 << 4;
    }
    // KOFF is rewritten every frame, which also clears old bits; a voice being keyed on is taken
    // out so it is not released at once.
    sdsp_write(&dsp, 0x5C, (u8)(K & ~C));
    if (C)
        sdsp_write(&dsp, 0x4C, C);

    // pitch of sounding notes follows the game's vibratos and slides
    for (int s : {0, 1, 5}) {
        int v = sm.follow[s];
        // While an effect holds pulse 2 its mask bit is clear and the registers carry the effect's
        // pitch, so the music voice keeps its own.
        if (v < 0 || sm.ev[s] != 0 || !(apu_mute_mask & stream_mute_bit(s)))
            continue;
        u16 p = s == 5 ? pitch_of(triangle_freq(), 2) : pitch_of(pulse_freq(s), s);
        if (p != sm.pitch_now[v])
            write_pitch(v, p);
    }
    memcpy(sm.pend, N, sizeof N);

    // the emulated time since the last step, in S-DSP frames
    u64 c = cpu.cycles;
    // Used on the first step, and when the cycle counter went backwards or jumped more than four
    // frames.
    double t = 532.4652902910034;   // one frame of 29,781 cycles
    if (sm.last_cycles != 0 && sm.last_cycles < c && c - sm.last_cycles <= 4 * FRAME_CYCLES)
        t = (double)(c - sm.last_cycles) * 32000.0 / 1789773.0;
    sm.last_cycles = c;
    // The fraction is carried over so the rate holds on average: steps of 532.465 run 532, 532,
    // then 533 frames.
    double x = t + sm.dsp_acc;
    int n = (int)x;
    sm.dsp_acc = x - n;
    int count = n < SM_BUF ? n : SM_BUF;
    sdsp_run(&dsp, sm_buf, count);

    // When the queue would overflow, the reader jumps to 16 frames behind the writer and the older
    // sound is dropped.
    if ((u32)(sm.f_w - sm.f_r) + (u32)count > SM_FIFO - 4) {
        sm.f_r = sm.f_w - 16;
        sm.f_pos = 0;
    }
    if (n <= 0)
        return;
    for (int j = 0; j < count; j++)
        sm_fifo[(sm.f_w + (u32)j) & (SM_FIFO - 1)] =
            (u32)(u16)sm_buf[2 * j] | (u32)(u16)sm_buf[2 * j + 1] << 16;
    sm.f_w += (u32)count;
}

// Gives p1 at t = 0 and p2 at t = 1; the outer points only shape the slope.
static inline double catmull_rom(double p0, double p1, double p2, double p3, double t)
{
    return p1 + t * (0.5 * (p2 - p0) +
                     t * ((p0 - 2.5 * p1 + 2 * p2 - 0.5 * p3) + t * (0.5 * (p3 - p0) + 1.5 * (p1 - p2))));
}

static inline s16 clamp_out(double v)
{
    if (v > 32767)
        return 32767;
    if (v < -32768)
        return -32768;
    return (s16)v;   // truncates toward zero
}

void snesmusic_mix(const s16 *src, s16 *dst, int count, int rate)
{
    if (!sm.enabled) {
        for (int i = 0; i < count; i++)
            dst[2 * i] = dst[2 * i + 1] = src[i];
        return;
    }
    double step = rate > 0 ? 32000.0 / rate : 2.0 / 3;
    // Output waits for 16 queued frames at first, a reserve against uneven delivery.
    if (!sm.f_primed && sm.f_w - sm.f_r > 15)
        sm.f_primed = 1;
    if (count <= 0)
        return;
    u32 r = sm.f_r;
    double pos = sm.f_pos;
    for (int i = 0; i < count; i++) {
        double l = 0, m = 0;
        // Interpolation reads frames r-1 to r+2. If the queue runs short, the APU sample goes out
        // alone and the position stands still.
        if (sm.f_primed && sm.f_w - r > 3) {
            u32 f0 = sm_fifo[(r - 1) & (SM_FIFO - 1)], f1 = sm_fifo[r & (SM_FIFO - 1)];
            u32 f2 = sm_fifo[(r + 1) & (SM_FIFO - 1)], f3 = sm_fifo[(r + 2) & (SM_FIFO - 1)];
            l = catmull_rom((s16)(f0 & 0xFFFF), (s16)(f1 & 0xFFFF), (s16)(f2 & 0xFFFF), (s16)(f3 & 0xFFFF), pos);
            m = catmull_rom((s16)(f0 >> 16), (s16)(f1 >> 16), (s16)(f2 >> 16), (s16)(f3 >> 16), pos);
            pos += step;
            // At output rates below 32 kHz one step can pass several queued frames.
            while (pos >= 1) {
                pos -= 1;
                r++;
            }
            l *= 0.257;
            m *= 0.257;
        }
        dst[2 * i] = clamp_out(src[i] + l);
        dst[2 * i + 1] = clamp_out(src[i] + m);
    }
    sm.f_r = r;
    sm.f_pos = pos;
}
