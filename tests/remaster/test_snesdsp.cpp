// S-DSP: reset state, register decoding, key-on timing, envelopes, BRR
// decoding of hand-computed blocks, noise, rate counter and echo/FIR.
#include <gtest/gtest.h>
#include <cstring>
#include "remaster/snesdsp.h"

namespace {

struct dsp_fixture : ::testing::Test {
    u8 mem[65536];
    sdsp_state d;
    s16 out[2 * 64];
    void SetUp() override
    {
        memset(mem, 0, sizeof mem);
        d.sound_mem = mem;
        sdsp_reset(&d);
    }
    void run(int n)
    {
        for (int i = 0; i < n; i++)
            sdsp_run(&d, out, 1);
    }
    // Source 0 at `start` (directory at $0200), one voice ready to key.
    void voice0(u16 start, u16 loop, u8 adsr1, u8 adsr2, u8 gain, u16 pitch)
    {
        sdsp_write(&d, 0x5D, 0x02);
        mem[0x200] = start & 0xFF;
        mem[0x201] = start >> 8;
        mem[0x202] = loop & 0xFF;
        mem[0x203] = loop >> 8;
        sdsp_write(&d, 0x04, 0);
        sdsp_write(&d, 0x05, adsr1);
        sdsp_write(&d, 0x06, adsr2);
        sdsp_write(&d, 0x07, gain);
        sdsp_write(&d, 0x02, pitch & 0xFF);
        sdsp_write(&d, 0x03, pitch >> 8);
        sdsp_write(&d, 0x00, 0x7F);
        sdsp_write(&d, 0x01, 0x7F);
        sdsp_write(&d, 0x0C, 0x7F);
        sdsp_write(&d, 0x1C, 0x7F);
        sdsp_write(&d, 0x6C, 0x20);   // running, echo writes off
    }
    void block(u16 at, u8 header, u8 fill)
    {
        mem[at] = header;
        memset(&mem[at + 1], fill, 8);
    }
};

}  // namespace

// The published table's four weights sum to 2047-2049 (rounded).
TEST(SdspTables, GaussWeightsSumToAbout2048AndRise)
{
    EXPECT_EQ(gaussValues[0], 0);
    EXPECT_EQ(gaussValues[16], 1);
    EXPECT_EQ(gaussValues[128], 58);
    EXPECT_EQ(gaussValues[256], 374);
    EXPECT_EQ(gaussValues[384], 969);
    EXPECT_EQ(gaussValues[496], 1299);
    EXPECT_EQ(gaussValues[511], 1305);
    for (int i = 1; i < 512; i++)
        EXPECT_GE(gaussValues[i], gaussValues[i - 1]) << i;
    for (int f = 0; f < 256; f++) {
        int s = gaussValues[255 - f] + gaussValues[511 - f] + gaussValues[256 + f] + gaussValues[f];
        EXPECT_TRUE(s >= 2047 && s <= 2049) << "fraction " << f << " sums to " << s;
    }
}

TEST(SdspTables, RatePeriodsAndOffsets)
{
    // 2048, 1536, 1280 at rates 1-3, halving every three rates, 1 at rate 31
    static const u16 periods[32] = {0,   2048, 1536, 1280, 1024, 768, 640, 512, 384, 320, 256,
                                    192, 160,  128,  96,   80,   64,  48,  40,  32,  24,  20,
                                    16,  12,   10,   8,    6,    5,   4,   3,   2,   1};
    for (int r = 0; r < 32; r++) {
        EXPECT_EQ(rateValues[r], periods[r]) << r;
        EXPECT_EQ(rateOffsets[r], r == 0 ? 0 : (r - 1) % 3 == 0 ? 0 : (r - 1) % 3 == 1 ? 1040 : 536) << r;
    }
}

TEST_F(dsp_fixture, ResetIsSilentUntilFlgIsWritten)
{
    EXPECT_EQ(d.reg_file[0x7C], 0xFF);
    EXPECT_EQ(d.reg_file[0x6C], 0);
    EXPECT_EQ(d.noise, 0x4000);
    EXPECT_EQ(d.mute, 1);
    EXPECT_EQ(d.soft_reset, 1);
    EXPECT_EQ(d.echo_write, 0);
    // a voice keyed before FLG is written stays at level 0 and outputs nothing
    block(0x1000, 0xC3, 0x77);
    sdsp_write(&d, 0x5D, 0x02);
    mem[0x201] = 0x10;
    mem[0x203] = 0x10;
    sdsp_write(&d, 0x05, 0x8F);
    sdsp_write(&d, 0x03, 0x10);
    sdsp_write(&d, 0x00, 0x7F);
    sdsp_write(&d, 0x0C, 0x7F);
    sdsp_write(&d, 0x4C, 0x01);
    for (int i = 0; i < 40; i++) {
        sdsp_run(&d, out, 1);
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[1], 0);
        EXPECT_EQ(d.voices[0].level, 0);
    }
}

TEST_F(dsp_fixture, RegisterDecoding)
{
    sdsp_write(&d, 0x25, 0xA7);   // voice 2 ADSR1: ADSR mode, attack 7, decay 2
    EXPECT_EQ(d.voices[2].attack_rate, 15);
    EXPECT_EQ(d.voices[2].decay_rate, 20);
    EXPECT_EQ(d.voices[2].gain_on, 0);
    sdsp_write(&d, 0x26, 0x6B);
    EXPECT_EQ(d.voices[2].sustain_level, 3);
    EXPECT_EQ(d.voices[2].sustain_rate, 11);
    sdsp_write(&d, 0x37, 0xD5);   // voice 3 GAIN: mode 2 (linear increase), rate 21
    EXPECT_EQ(d.voices[3].gain_fixed, 0);
    EXPECT_EQ(d.voices[3].gain_mode, 2);
    EXPECT_EQ(d.voices[3].gain_rate, 21);
    EXPECT_EQ(d.voices[3].gain_target, (0xD5 & 0x7F) * 16);
    sdsp_write(&d, 0x42, 0x34);
    sdsp_write(&d, 0x43, 0xFF);   // 14 bits
    EXPECT_EQ(d.voices[4].pitch, 0x3F34);
    sdsp_write(&d, 0x6C, 0x9D);
    EXPECT_EQ(d.soft_reset, 1);
    EXPECT_EQ(d.mute, 0);
    EXPECT_EQ(d.echo_write, 1);
    EXPECT_EQ(d.noise_rate, 0x1D);
    sdsp_write(&d, 0x7D, 0xF3);
    EXPECT_EQ(d.echo_delay, 3 * 512);
    sdsp_write(&d, 0x6D, 0x80);
    EXPECT_EQ(d.echo_base, 0x8000);
    sdsp_write(&d, 0x7C, 0x55);
    EXPECT_EQ(d.reg_file[0x7C], 0);
    sdsp_write(&d, 0x5F, 0xF0);
    EXPECT_EQ(d.fir_coef[5], -16);
    u8 before[128];
    memcpy(before, d.reg_file, 128);
    sdsp_write(&d, 0x85, 0x12);   // above $7F: nothing
    EXPECT_EQ(memcmp(before, d.reg_file, 128), 0);
    EXPECT_EQ(d.voices[0].attack_rate, 0);
}

// A rate-31 attack reaches $7FF in two samples once the five-sample start
// wait is over, and moves to decay.
TEST_F(dsp_fixture, KeyOnWaitAndFastAttack)
{
    block(0x1000, 0x03, 0x00);
    voice0(0x1000, 0x1000, 0x8F, 0xE0, 0, 0x1000);
    sdsp_write(&d, 0x4C, 0x01);
    run(1);   // even sample: KON seen
    EXPECT_EQ(d.voices[0].start_wait, 5);
    run(4);
    EXPECT_EQ(d.voices[0].start_wait, 1);
    EXPECT_EQ(d.voices[0].level, 0);
    run(1);
    EXPECT_EQ(d.voices[0].start_wait, 0);
    EXPECT_EQ(d.voices[0].level, 1024);
    EXPECT_EQ(d.reg_file[0x08], 1024 >> 4);
    run(1);
    EXPECT_EQ(d.voices[0].level, 0x7FF);
    EXPECT_EQ(d.voices[0].stage, 1);
}

TEST_F(dsp_fixture, DirectGainHoldsTheLevel)
{
    block(0x1000, 0x03, 0x00);
    voice0(0x1000, 0x1000, 0x00, 0x00, 0x7F, 0x1000);
    sdsp_write(&d, 0x4C, 0x01);
    run(6);
    EXPECT_EQ(d.voices[0].level, 0x7F0);
    run(50);
    EXPECT_EQ(d.voices[0].level, 0x7F0);
    // KOFF: release, 8 per sample
    sdsp_write(&d, 0x5C, 0x01);
    run(2);   // the KOFF is seen on the next even sample
    int l = d.voices[0].level;
    EXPECT_EQ(d.voices[0].stage, 3);
    run(1);
    EXPECT_EQ(d.voices[0].level, l - 8);
}

TEST_F(dsp_fixture, KeyOnWithKeyOffNeverRises)
{
    block(0x1000, 0x03, 0x00);
    voice0(0x1000, 0x1000, 0x8F, 0xE0, 0, 0x1000);
    sdsp_write(&d, 0x5C, 0x01);
    sdsp_write(&d, 0x4C, 0x01);
    for (int i = 0; i < 20; i++) {
        run(1);
        EXPECT_EQ(d.voices[0].level, 0);
    }
}

TEST_F(dsp_fixture, SecondKonWriteReplacesTheFirst)
{
    sdsp_write(&d, 0x6C, 0x20);
    sdsp_write(&d, 0x4C, 0x01);
    sdsp_write(&d, 0x4C, 0x02);
    run(1);
    EXPECT_EQ(d.voices[0].start_wait, 0);
    EXPECT_EQ(d.voices[1].start_wait, 5);
}

// BRR: shift 9, filter 0, nibbles 4 give 4 x 256 = 1024 (stored 2048);
// then filter 1 with zero nibbles: x = p1 + (-p1 >> 4):
// 1024 - 64 = 960, 960 - 60 = 900, 900 - 57 = 843, 843 - 53 = 790.
TEST_F(dsp_fixture, BrrFilter0Then1HandComputed)
{
    block(0x1000, 0x90, 0x44);
    block(0x1009, 0x05, 0x00);   // filter 1, end flag
    voice0(0x1000, 0x1000, 0x8F, 0xE0, 0, 0x1000);
    sdsp_write(&d, 0x4C, 0x01);
    run(6);   // start wait: twelve samples decoded
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(d.voices[0].ring[i], 2048) << i;
    EXPECT_EQ(d.voices[0].block, 0x1000);
    EXPECT_EQ(d.voices[0].block_byte, 7);
    int guard = 0;
    while (!(d.voices[0].block == 0x1009 && d.voices[0].block_byte == 3) && guard++ < 100)
        run(1);
    ASSERT_LT(guard, 100);
    static const s16 want[4] = {1920, 1800, 1686, 1580};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(d.voices[0].ring[4 + i], want[i]) << i;
}

// Shift 4: (n << 4) >> 1 for nibbles 1, 7, -8, -1 = 8, 56, -64, -8;
// shifts 13-15 give -4096 for a negative nibble and 0 otherwise.
TEST_F(dsp_fixture, BrrShiftsHandComputed)
{
    static const struct { u8 header, b0, b1; s16 want[4]; } cases[] = {
        {0x40, 0x17, 0x8F, {16, 112, -128, -16}},
        {0xC0, 0x17, 0x8F, {4096, 28672, -32768, -4096}},   // n x 2048, stored x 2
        {0xD0, 0x17, 0x8F, {0, 0, -8192, -8192}},
        {0xF0, 0x70, 0x09, {0, 0, 0, -8192}},
    };
    for (const auto &c : cases) {
        SetUp();
        block(0x1000, c.header, 0);
        mem[0x1001] = c.b0;
        mem[0x1002] = c.b1;
        voice0(0x1000, 0x1000, 0x8F, 0xE0, 0, 0x1000);
        sdsp_write(&d, 0x4C, 0x01);
        run(6);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(d.voices[0].ring[i], c.want[i]) << "header $" << std::hex << (int)c.header << " sample " << i;
    }
}

TEST_F(dsp_fixture, EndxSetAtEndBlockClearedAtKeyOn)
{
    sdsp_write(&d, 0x7C, 0);
    block(0x1000, 0x03, 0x00);   // end + loop
    voice0(0x1000, 0x1000, 0x8F, 0xE0, 0, 0x1000);
    sdsp_write(&d, 0x4C, 0x01);
    run(30);
    EXPECT_EQ(d.reg_file[0x7C] & 1, 1);
    sdsp_write(&d, 0x4C, 0x01);
    run(3);
    EXPECT_EQ(d.reg_file[0x7C] & 1, 0);
}

TEST_F(dsp_fixture, EndWithoutLoopSilencesTheVoice)
{
    block(0x1000, 0x90, 0x44);
    block(0x1009, 0x91, 0x44);   // end flag, no loop flag
    voice0(0x1000, 0x1000, 0x8F, 0xE0, 0, 0x1000);
    sdsp_write(&d, 0x4C, 0x01);
    run(10);
    EXPECT_GT(d.voices[0].level, 0);
    run(40);
    EXPECT_EQ(d.voices[0].stage, 3);
    EXPECT_EQ(d.voices[0].level, 0);
}

TEST_F(dsp_fixture, RateCounterCycleIs30721Samples)
{
    run(1);
    EXPECT_EQ(d.rate_counter, 30720);
    for (int i = 0; i < 30720; i++)
        sdsp_run(&d, out, 1);
    EXPECT_EQ(d.rate_counter, 0);
    run(1);
    EXPECT_EQ(d.rate_counter, 30720);
}

TEST_F(dsp_fixture, NoiseShiftRegister)
{
    sdsp_write(&d, 0x6C, 0x3F);   // noise rate 31: every sample
    // feedback = bit 0 xor bit 1 into bit 14
    u16 n = 0x4000;
    for (int i = 0; i < 40; i++) {
        run(1);
        n = (u16)((((n ^ (n >> 1)) & 1) << 14) | (n >> 1));
        EXPECT_EQ((u16)d.noise, n) << i;
    }
    // the first steps by hand: $4000 -> $2000 -> $1000
    SetUp();
    sdsp_write(&d, 0x6C, 0x3F);
    run(1);
    EXPECT_EQ(d.noise, 0x2000);
    run(1);
    EXPECT_EQ(d.noise, 0x1000);
}

// Echo at $2000 holding 1000 on both sides: history 500; with C7 = 64 (the
// newest frame at weight 1) the output is (500 x 127) >> 7 = 496 at once;
// with C0 = 64 (the oldest) only on the eighth sample.
TEST_F(dsp_fixture, FirWeighsOldestWithC0AndNewestWithC7)
{
    for (int coef : {7, 0}) {
        SetUp();
        mem[0x2000] = 1000 & 0xFF;
        mem[0x2001] = 1000 >> 8;
        mem[0x2002] = 1000 & 0xFF;
        mem[0x2003] = 1000 >> 8;
        sdsp_write(&d, 0x6D, 0x20);
        sdsp_write(&d, 0x7D, 0x00);
        sdsp_write(&d, coef * 16 + 0x0F, 64);
        sdsp_write(&d, 0x2C, 127);
        sdsp_write(&d, 0x3C, 127);
        sdsp_write(&d, 0x6C, 0x20);   // echo writes off: the buffer stays
        for (int i = 1; i <= 9; i++) {
            run(1);
            int want = coef == 7 || i >= 8 ? 496 : 0;
            EXPECT_EQ(out[0], want) << "C" << coef << " sample " << i;
            EXPECT_EQ(out[1], want);
        }
    }
}

TEST_F(dsp_fixture, EchoLengthLatchedAtBufferStart)
{
    mem[0x3000] = 0x34;
    mem[0x3004] = 0x55;
    sdsp_write(&d, 0x6D, 0x30);
    sdsp_write(&d, 0x7D, 0x00);
    sdsp_write(&d, 0x6C, 0x00);   // echo writes on, nothing to echo
    run(1);
    EXPECT_EQ(mem[0x3000], 0);
    EXPECT_EQ(mem[0x3004], 0x55);   // EDL 0: the same 4 bytes
    EXPECT_EQ(d.echo_pos, 0);
    sdsp_write(&d, 0x7D, 0x01);     // 2,048 bytes from the next wrap
    run(1);
    EXPECT_EQ(d.echo_len, 2048);
    run(510);
    EXPECT_EQ(d.echo_pos, 2044);
    sdsp_write(&d, 0x7D, 0x04);
    run(1);
    EXPECT_EQ(d.echo_pos, 0);
    EXPECT_EQ(d.echo_len, 2048);
    run(1);
    EXPECT_EQ(d.echo_len, 8192);
}

TEST_F(dsp_fixture, MuteSilencesOutputWhileTheVoicesRun)
{
    block(0x1000, 0xB3, 0x77);
    voice0(0x1000, 0x1000, 0x8F, 0xE0, 0, 0x1000);
    sdsp_write(&d, 0x6C, 0x60);
    sdsp_write(&d, 0x4C, 0x01);
    for (int i = 0; i < 30; i++) {
        run(1);
        EXPECT_EQ(out[0], 0);
    }
    EXPECT_GT(d.voices[0].level, 0);
    sdsp_write(&d, 0x6C, 0x20);
    int loud = 0;
    for (int i = 0; i < 30; i++) {
        run(1);
        loud |= out[0] != 0;
    }
    EXPECT_TRUE(loud);
}

TEST_F(dsp_fixture, NegativePitchModulationWrapsAndPhaseHolds)
{
    // voice 0 outputs a large negative value; voice 1 is modulated by it
    d.voices[0].out = 0;
    sdsp_write(&d, 0x2D, 0x02);
    sdsp_write(&d, 0x12, 0x00);
    sdsp_write(&d, 0x13, 0x10);
    sdsp_write(&d, 0x6C, 0x20);
    block(0x1000, 0xC3, 0xCC);   // all (-4 << 12) >> 1 = -8192, stored -16384
    voice0(0x1000, 0x1000, 0x00, 0x00, 0x7F, 0x1000);
    sdsp_write(&d, 0x4C, 0x01);
    run(20);
    ASSERT_LT(d.voices[0].out, -1024);
    // step = $1000 + (((out >> 5) x $1000) >> 10), 16 bits
    int out0 = d.voices[0].out;
    u16 step = (u16)(0x1000 + (((out0 >> 5) * 0x1000) >> 10));
    u16 phase = d.voices[1].phase;
    run(1);
    u32 want = ((u32)(phase & 0x3FFF) + step) & 0xFFFF;
    EXPECT_EQ(d.voices[1].phase, want > 0x7FFF ? 0x7FFF : want);
}
