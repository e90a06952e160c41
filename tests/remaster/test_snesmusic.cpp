// Remastered music: driver recognition, switch and S-DSP set-up, the
// built-in instruments, note events from APU writes, voice choice, volumes,
// timing, the FIFO and the mix.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "remaster/snesmusic.h"
#include "remaster/snesmusic_state.h"
#include "core/apu.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/sys.h"

namespace {

struct music_fixture : ::testing::Test {
    std::vector<u8> prg;
    void SetUp() override
    {
        snesmusic_enable(0);
        prg.assign(32768, 0);
        u8 *fixed = &prg[0x6000];   // the bank at $E000
        memcpy(fixed + 0x1D11, snesmusic_sig_code, 44);
        memcpy(fixed + 0x1DE3, snesmusic_sig_tables, 18);
        cart.prg = prg.data();
        cart.prg_size = (u32)prg.size();
        cart.mapper_num = 4;
        cart.mmc6 = 0;
        for (int w = 0; w < 4; w++)
            mapper.prg_ptr[w] = &prg[w * 0x2000];
        memset(cart.prg_ram, 0, sizeof cart.prg_ram);
        for (int s = 0; s < 6; s++)
            state(s, 0xFF);
        sys.frames = 100;
        cpu.cycles = 1000000;
        cpu.x = 0;
    }
    void TearDown() override
    {
        snesmusic_enable(0);
        cart.prg = nullptr;
        cart.prg_size = 0;
    }
    void state(int s, u8 v) { cart.prg_ram[0x1170 + s] = v; }
    void kind(int s, u8 v) { cart.prg_ram[0x117C + s] = v; }
    void music(int s)
    {
        state(s, 1);
        kind(s, 0xA3);
    }
    // the driver's own $4015 write for stream s
    void driver_4015(int s, u8 v)
    {
        cart.prg_ram[0x1160] = v;
        cpu.x = (u8)s;
        on_apu_write(0x4015, v);
    }
    void next_frame()
    {
        sys.frames++;
        cpu.cycles += 29781;
    }
    u8 reg(int a) { return dsp.reg_file[a]; }
};

}  // namespace

TEST_F(music_fixture, UnrecognisedDriverLeavesMusicOff)
{
    for (u16 at : {0x1D11, 0x1D11 + 43, 0x1DE3, 0x1DE3 + 17}) {
        prg[0x6000 + at] ^= 0x01;
        snesmusic_enable(1);
        EXPECT_EQ(snesmusic_enabled(), 0) << std::hex << at;
        EXPECT_EQ(apu_write_hook, nullptr);
        EXPECT_EQ(apu_mute_output, 0);
        prg[0x6000 + at] ^= 0x01;
    }
    cart.prg = nullptr;
    EXPECT_EQ(snesmusic_supported(), 0);
    cart.prg = prg.data();
    EXPECT_EQ(snesmusic_supported(), 1);
    // off: plain copy to both channels, frame step does nothing
    s16 src[3] = {100, -200, 32767}, dst[6];
    snesmusic_mix(src, dst, 3, 48000);
    static const s16 want[6] = {100, 100, -200, -200, 32767, 32767};
    EXPECT_EQ(memcmp(dst, want, sizeof want), 0);
}

TEST_F(music_fixture, EnableSetsUpTheChipOnce)
{
    snesmusic_enable(1);
    ASSERT_EQ(snesmusic_enabled(), 1);
    EXPECT_EQ(apu_write_hook, &on_apu_write);
    EXPECT_EQ(apu_mute_output, 1);
    EXPECT_EQ(dsp.sound_mem, sound_ram);
    static const struct { u8 addr, value; } regs[] = {
        {0x6C, 0x00}, {0x5D, 0x03}, {0x6D, 0xC0}, {0x7D, 0x04}, {0x0D, 0x48}, {0x2C, 0x26},
        {0x3C, 0x26}, {0x0C, 0x6C}, {0x1C, 0x6C}, {0x3D, 0x00}, {0x2D, 0x00}, {0x4D, 0x4F},
        {0x0F, 12}, {0x1F, 33}, {0x2F, 43}, {0x3F, 43}, {0x4F, 19}, {0x5F, 0xFE}, {0x6F, 0xF3}, {0x7F, 0xF9},
    };
    for (const auto &r : regs)
        EXPECT_EQ(reg(r.addr), r.value) << std::hex << (int)r.addr;
    EXPECT_EQ(dsp.echo_base, 0xC000);
    EXPECT_EQ(dsp.echo_delay, 4 * 512);
    EXPECT_EQ(dsp.mute, 0);
    EXPECT_EQ(dsp.echo_write, 1);
    EXPECT_EQ(memcmp(sound_ram + 0x300, snesmusic_bank, snesmusic_bank_size), 0);
    EXPECT_EQ(sound_ram[0x2FF], 0);
    EXPECT_EQ(sound_ram[0x2870], 0);
    sound_ram[0x5000] = 0x99;
    snesmusic_enable(1);   // already on: no new set-up
    EXPECT_EQ(sound_ram[0x5000], 0x99);
    snesmusic_enable(0);
    EXPECT_EQ(snesmusic_enabled(), 0);
    EXPECT_EQ(apu_write_hook, nullptr);
    EXPECT_EQ(apu_mute_output, 0);
    EXPECT_EQ(apu_mute_mask, 0);
}

// The instruments: directory, block counts, flags, and the loop of sources
// 0-2 lasting 128 samples (250 Hz at pitch $1000).
TEST(SnesmusicBank, Layout)
{
    ASSERT_EQ(snesmusic_bank_size, 9584u);
    static const struct { u16 start, loop; int blocks; bool looped; } src[5] = {
        {0x0400, 0x0C94, 252, true}, {0x0CE0, 0x1184, 140, true}, {0x11D0, 0x1434, 76, true},
        {0x1480, 0x1480, 162, false}, {0x1A40, 0x1A40, 402, false},
    };
    const u8 *b = snesmusic_bank;
    std::vector<bool> used(snesmusic_bank_size, false);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(b[i * 4] | b[i * 4 + 1] << 8, src[i].start) << i;
        EXPECT_EQ(b[i * 4 + 2] | b[i * 4 + 3] << 8, src[i].loop) << i;
        for (int k = 0; k < src[i].blocks; k++) {
            int off = src[i].start - 0x300 + 9 * k;
            u8 h = b[off];
            bool last = k == src[i].blocks - 1;
            EXPECT_EQ(h & 1, last ? 1 : 0) << i << " block " << k;
            if (last) {
                EXPECT_EQ((h >> 1) & 1, src[i].looped ? 1 : 0) << i;
            }
            EXPECT_LE(h >> 4, 12) << i << " block " << k;
            for (int j = 0; j < 9; j++)
                used[off + j] = true;
        }
        EXPECT_EQ(src[i].start % 16, 0);
    }
    for (size_t i = 20; i < used.size(); i++)
        if (!used[i]) {
            ASSERT_EQ(b[i], 0) << "gap byte at $" << std::hex << (0x300 + i);
        }
}

TEST(SnesmusicBank, LoopedSourcesRepeatEvery128Samples)
{
    static u8 mem[65536];
    for (int s = 0; s < 3; s++) {
        memset(mem, 0, sizeof mem);
        memcpy(mem + 0x300, snesmusic_bank, snesmusic_bank_size);
        sdsp_state d;
        d.sound_mem = mem;
        sdsp_reset(&d);
        sdsp_write(&d, 0x5D, 0x03);
        sdsp_write(&d, 0x04, (u8)s);
        sdsp_write(&d, 0x05, 0x00);   // direct GAIN: full level
        sdsp_write(&d, 0x07, 0x7F);
        sdsp_write(&d, 0x03, 0x10);   // pitch $1000
        sdsp_write(&d, 0x00, 0x7F);
        sdsp_write(&d, 0x0C, 0x7F);
        sdsp_write(&d, 0x6C, 0x20);
        sdsp_write(&d, 0x4C, 0x01);
        std::vector<s16> out(2 * 6000);
        sdsp_run(&d, out.data(), 6000);
        int peak = 0;
        for (int n = 5000; n < 5872; n++) {
            ASSERT_EQ(out[2 * n], out[2 * (n + 128)]) << "source " << s << " sample " << n;
            peak = std::max(peak, std::abs((int)out[2 * n]));
        }
        EXPECT_GT(peak, 3000) << s;
        EXPECT_EQ(d.voices[0].level, 0x7F0) << "still sounding: " << s;
    }
}

TEST_F(music_fixture, FirstFrameStepRendersOneNominalFrame)
{
    snesmusic_enable(1);
    snesmusic_frame();
    EXPECT_EQ(sm.f_w, 532u);
    EXPECT_NEAR(sm.dsp_acc, 0.4652902910034, 1e-9);
    // one frame of cycles later: 532.465... + 0.465... = 532.93
    next_frame();
    snesmusic_frame();
    EXPECT_EQ(sm.f_w, 1064u);
    EXPECT_NEAR(sm.dsp_acc, 0.930580582, 1e-6);
    // a gap over four frames, or backwards, counts as one nominal frame
    cpu.cycles += 119125;
    snesmusic_frame();
    EXPECT_EQ(sm.f_w, 1064u + 533);
    cpu.cycles -= 5000;
    snesmusic_frame();
    EXPECT_EQ(sm.f_w, 1064u + 533 + 532);
    // exactly four frames: 2,129.86 S-DSP frames, of which 2,048 are run
    cpu.cycles += 119124;
    double acc = sm.dsp_acc;
    snesmusic_frame();
    EXPECT_EQ(sm.f_w, 1064u + 533 + 532 + 2048);
    double x = 119124 * 32000.0 / 1789773 + acc;
    EXPECT_NEAR(sm.dsp_acc, x - std::trunc(x), 1e-9);
    // the queue would pass 4,092 frames: the reader keeps the newest 16
    // (those queued before this step)
    EXPECT_EQ(sm.f_r, 1064u + 533 + 532 - 16);
}

TEST_F(music_fixture, EventsFromTheDriversWrites)
{
    snesmusic_enable(1);
    music(0);
    music(1);
    music(3);
    driver_4015(0, 0x01);
    EXPECT_EQ(sm.ev[0], 1);
    driver_4015(1, 0x00);
    EXPECT_EQ(sm.ev[1], 2);
    EXPECT_EQ(sm.rest_frame[1], 100u);
    driver_4015(2, 0x02);   // effect streams and X above 5: nothing
    driver_4015(4, 0x08);
    driver_4015(6, 0x08);
    EXPECT_EQ(sm.ev[2], 0);
    EXPECT_EQ(sm.ev[4], 0);
    // a value other than $7160: no event
    cart.prg_ram[0x1160] = 0x55;
    cpu.x = 3;
    on_apu_write(0x4015, 0x08);
    EXPECT_EQ(sm.ev[3], 0);
    // a new frame clears the events
    next_frame();
    on_apu_write(0x4000, 0x3F);
    EXPECT_EQ(sm.ev[0], 0);
    EXPECT_EQ(sm.regs[0], 0x3F);
    on_apu_write(0x4020, 0x11);   // outside $4000-$4017: ignored
    EXPECT_EQ(sm.ev_frame, 101u);
}

TEST_F(music_fixture, AllOffNeedsEveryStreamIdle)
{
    snesmusic_enable(1);
    cart.prg_ram[0x1160] = 0x77;
    on_apu_write(0x4015, 0x10);   // low bits clear, all idle, any $7160
    EXPECT_EQ(sm.all_off, 1);
    next_frame();
    state(5, 3);
    on_apu_write(0x4015, 0x00);
    EXPECT_EQ(sm.all_off, 0);
}

// A stop in frame N and a $4003 write in N+1 is a new note; in N+2 it is not.
TEST_F(music_fixture, RetriggerRightAfterAStop)
{
    snesmusic_enable(1);
    music(0);
    music(1);
    driver_4015(0, 0x00);
    next_frame();
    on_apu_write(0x4003, 0x08);
    EXPECT_EQ(sm.ev[0], 1);
    driver_4015(0, 0x00);   // stop again in this frame
    next_frame();
    next_frame();
    on_apu_write(0x4003, 0x08);
    EXPECT_EQ(sm.ev[0], 0);
    // pulse 2 while stream 2 plays an effect: ignored
    driver_4015(1, 0x00);
    next_frame();
    state(2, 1);
    on_apu_write(0x4007, 0x08);
    EXPECT_EQ(sm.ev[1], 0);
}

TEST_F(music_fixture, MuteMaskFollowsTheStreams)
{
    snesmusic_enable(1);
    static const struct { const char *what; int music_streams; int busy_effects; u8 mask; } cases[] = {
        {"none", 0, 0, 0},
        {"pulse 1", 1 << 0, 0, 0x01},
        {"pulse 2", 1 << 1, 0, 0x02},
        {"pulse 2 under an effect", 1 << 1, 1 << 2, 0x00},
        {"noise", 1 << 3, 0, 0x08},
        {"noise under an effect", 1 << 3, 1 << 4, 0x00},
        {"triangle", 1 << 5, 0, 0x04},
        {"all", 0x2B, 0, 0x0F},
    };
    for (const auto &c : cases) {
        for (int s = 0; s < 6; s++) {
            state(s, 0xFF);
            kind(s, 0);
            if (c.music_streams >> s & 1)
                music(s);
            if (c.busy_effects >> s & 1) {
                state(s, 2);
                kind(s, 0x20);
            }
        }
        on_apu_write(0x4010, 0);
        EXPECT_EQ(apu_mute_mask, c.mask) << c.what;
    }
    // a stream whose kind is not music is not muted
    state(0, 1);
    kind(0, 0x80);
    update_mask();
    EXPECT_EQ(apu_mute_mask & 1, 0);
}

// Notes start one frame after their event on alternating voices, with the
// volume and pan of their channel.
TEST_F(music_fixture, NotesVoicesAndVolumes)
{
    snesmusic_enable(1);
    music(0);
    music(1);
    music(3);
    music(5);
    snesmusic_frame();   // frame 100, nothing yet
    u8 kon_seen = 0;
    auto pulse1_note = [&]() {
        next_frame();
        on_apu_write(0x4000, 0x3F);   // volume 15
        on_apu_write(0x4002, 0xFD);   // period $0FD: 1,789,773 / (254 x 16) = 440.4 Hz
        on_apu_write(0x4003, 0x00);
        driver_4015(0, 0x01);
        snesmusic_frame();
    };
    pulse1_note();
    EXPECT_EQ(sm.pend[0].voice, 0);
    pulse1_note();   // key-on of the first note (voice 0), the second on voice 1
    EXPECT_EQ(reg(0x4C) & 0x01, 1);
    EXPECT_EQ(reg(0x00), 88);
    EXPECT_EQ(reg(0x01), 66);
    // pitch = nearest(440.36 / 250 x 4096) = 7215 = $1C2F
    EXPECT_EQ(reg(0x02) | reg(0x03) << 8, 0x1C2F);
    EXPECT_EQ(reg(0x04), 0);
    EXPECT_EQ(reg(0x05), 0xCF);
    EXPECT_EQ(reg(0x06), 0xB0);
    EXPECT_EQ(sm.pend[0].voice, 1);
    pulse1_note();   // the third goes to voice 0 again, released one frame early
    EXPECT_EQ(sm.pend[0].voice, 0);
    EXPECT_EQ(reg(0x5C) & 0x01, 1);
    EXPECT_EQ(reg(0x4C), 0x02);
    EXPECT_EQ(reg(0x10), 88);
    kon_seen |= reg(0x4C);

    // pulse 2: volume 4 and more gives 47 / 72
    next_frame();
    on_apu_write(0x4004, 0x34);
    on_apu_write(0x4006, 0x00);   // period 0: pitch limited to $3FFF
    driver_4015(1, 0x02);
    snesmusic_frame();
    next_frame();
    snesmusic_frame();
    EXPECT_EQ(reg(0x20), 47);
    EXPECT_EQ(reg(0x21), 72);
    EXPECT_EQ(reg(0x22) | reg(0x23) << 8, 0x3FFF);

    // noise, volume 5 and more, period index 9: voice 6; both voices programmed
    next_frame();
    on_apu_write(0x400C, 0x37);
    on_apu_write(0x400E, 0x09);
    driver_4015(3, 0x08);
    snesmusic_frame();
    EXPECT_EQ(sm.pend[3].voice, 6);
    next_frame();
    snesmusic_frame();
    EXPECT_EQ(reg(0x50), 110);
    EXPECT_EQ(reg(0x51), 55);
    EXPECT_EQ(reg(0x60), 34);
    EXPECT_EQ(reg(0x61), 56);
    EXPECT_EQ(reg(0x52) | reg(0x53) << 8, 0x1000);
    EXPECT_EQ(reg(0x4C), 0x40);
}

// A triangle note with $4008 = $0C is released at the third frame step after
// its key-on; with bit 7 set only by a stop.
TEST_F(music_fixture, TriangleLinearCounterRelease)
{
    snesmusic_enable(1);
    music(5);
    for (u8 lin : {0x0C, 0x8C}) {
        next_frame();
        on_apu_write(0x4008, lin);
        on_apu_write(0x400A, 0x40);
        on_apu_write(0x400B, 0x01);
        driver_4015(5, 0x04);
        snesmusic_frame();
        next_frame();
        snesmusic_frame();   // key-on
        EXPECT_EQ(reg(0x4C), 0x10);
        EXPECT_EQ(reg(0x40), 72);
        EXPECT_EQ(reg(0x41), 72);
        for (int k = 1; k <= 4; k++) {
            next_frame();
            snesmusic_frame();
            bool released = (reg(0x5C) & 0x10) != 0;
            EXPECT_EQ(released, lin == 0x0C && k == 3) << "lin $" << std::hex << (int)lin << " step " << k;
        }
    }
}

TEST_F(music_fixture, FollowedPitchWritesOnlyChanges)
{
    snesmusic_enable(1);
    music(0);
    next_frame();
    on_apu_write(0x4002, 0xFD);
    on_apu_write(0x4003, 0x00);
    driver_4015(0, 0x01);
    snesmusic_frame();
    next_frame();
    snesmusic_frame();
    ASSERT_EQ(sm.follow[0], 0);
    // vibrato: a new period is followed on the next step
    next_frame();
    on_apu_write(0x4002, 0xFC);   // 1,789,773 / (253 x 16) / 250 x 4096 = 7243.6 -> 7244
    snesmusic_frame();
    EXPECT_EQ(sm.pitch_now[0], 7244);
    EXPECT_EQ(reg(0x02) | reg(0x03) << 8, 7244);
    dsp.reg_file[0x02] = 0;   // an unchanged pitch writes nothing
    next_frame();
    snesmusic_frame();
    EXPECT_EQ(reg(0x02), 0);
}

TEST_F(music_fixture, MixPrimingRateAndClamp)
{
    snesmusic_enable(1);
    s16 src[4] = {1000, 1000, 1000, 1000}, dst[8];
    // FIFO empty: nothing added, not primed
    snesmusic_mix(src, dst, 4, 48000);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(dst[i], 1000);
    EXPECT_EQ(sm.f_primed, 0);
    // 16 constant frames: primed; the music adds 0.257 x the frame value
    for (u32 j = 0; j < 17; j++)
        sm_fifo[j] = (u32)(u16)4000 | (u32)(u16)(s16)-8000 << 16;
    sm.f_w = 17;
    sm.f_r = 1;
    snesmusic_mix(src, dst, 4, 0);   // rate 0: step 2/3
    EXPECT_EQ(sm.f_primed, 1);
    EXPECT_EQ(dst[2], 1000 + 1028);             // 1000 + 0.257 x 4000
    EXPECT_EQ(dst[3], (s16)std::trunc(1000 - 0.257 * 8000));
    EXPECT_EQ(sm.f_r, 1u + 2);                  // 4 x 2/3 = 2.67
    EXPECT_NEAR(sm.f_pos, 4 * 2.0 / 3 - 2, 1e-12);
    // clamping
    s16 loud[1] = {32000};
    snesmusic_mix(loud, dst, 1, 32000);
    EXPECT_EQ(dst[0], 32767);
    // three frames or fewer left: silent, position held
    sm.f_r = sm.f_w - 3;
    u32 r = sm.f_r;
    snesmusic_mix(src, dst, 2, 32000);
    EXPECT_EQ(dst[0], 1000);
    EXPECT_EQ(sm.f_r, r);
}

TEST_F(music_fixture, ResetReleasesEverythingNextStepButKeepsTheFifo)
{
    snesmusic_enable(1);
    snesmusic_frame();
    u32 queued = sm.f_w - sm.f_r;
    snesmusic_reset();
    EXPECT_EQ(sm.kof_all, 1);
    EXPECT_EQ(sm.last_cycles, 0u);
    EXPECT_EQ(sm.f_w - sm.f_r, queued);
    next_frame();
    snesmusic_frame();
    EXPECT_EQ(reg(0x5C), 0xFF);
    EXPECT_EQ(sm.kof_all, 0);
    next_frame();
    snesmusic_frame();
    EXPECT_EQ(reg(0x5C), 0x00);
}
