// Colour ramps against values from a separate script of the ramp rules
// (double precision), and the remastered colouring's choice of layer, set,
// colour and shade.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "remaster/remaster.h"
#include "core/cart.h"
#include "core/palette.h"
#include "core/ppu.h"

namespace {

struct built_ramps {
    built_ramps() { build_ramps(); }
};

void need_ramps()
{
    static built_ramps once;
}

}  // namespace

TEST(Ramps, SampledEntriesMatchGoldenValues)
{
    need_ramps();
    static const struct { int set, emphasis, colour; u32 shades[RAMP_SHADES]; } golden[] = {
    {1, 0, 0x21, {0xFF165B89, 0xFF206897, 0xFF2975A4, 0xFF3382B2, 0xFF3C90C1, 0xFF459ECF, 0xFF4FACDD, 0xFF55B9E3, 0xFF5EC6E9, 0xFF69D3EE, 0xFF75DFF3, 0xFF83ECF7, 0xFF91F8FC}},
    {0, 0, 0x21, {0xFF48719A, 0xFF507EA9, 0xFF598CB7, 0xFF6299C6, 0xFF6BA7D4, 0xFF75B6E2, 0xFF7FC4F0, 0xFF89CDF4, 0xFF93D5F8, 0xFF9DDDFB, 0xFFA9E6FF, 0xFFBBEDFF, 0xFFCEF3FF}},
    {1, 2, 0x21, {0xFF02474F, 0xFF06545B, 0xFF0D6168, 0xFF156E74, 0xFF1D7B80, 0xFF26898C, 0xFF309798, 0xFF4AA5A2, 0xFF60B2AD, 0xFF76C0B8, 0xFF8ACEC3, 0xFF9FDBCF, 0xFFB3E9DC}},
    {0, 7, 0x20, {0xFF495162, 0xFF565D6B, 0xFF636975, 0xFF70757E, 0xFF7E8188, 0xFF8C8E91, 0xFF9B9B99, 0xFFA7A7A5, 0xFFB2B2B0, 0xFFBEBEBC, 0xFFCACAC8, 0xFFD6D6D4, 0xFFE2E2E1}},
    {0, 0, 0x06, {0xFF000000, 0xFF010000, 0xFF090101, 0xFF160302, 0xFF250503, 0xFF350A06, 0xFF460F09, 0xFF5E291F, 0xFF764335, 0xFF8F5E4D, 0xFFA87967, 0xFFC19582, 0xFFDAB29E}},
    {1, 0, 0x2C, {0xFF25687A, 0xFF2D7587, 0xFF368394, 0xFF3F90A0, 0xFF499EAD, 0xFF54ACBA, 0xFF60BAC6, 0xFF70C4CC, 0xFF7FCDD2, 0xFF8FD7D9, 0xFF9EE0E0, 0xFFADEAE7, 0xFFBDF3EE}},
    {0, 4, 0x0C, {0xFF000000, 0xFF000000, 0xFF000102, 0xFF01030A, 0xFF020A18, 0xFF031327, 0xFF041D36, 0xFF1B354D, 0xFF334E65, 0xFF4D687E, 0xFF688497, 0xFF84A0B2, 0xFFA2BDCD}},
    {1, 5, 0x14, {0xFF070108, 0xFF120215, 0xFF1F0424, 0xFF2C0635, 0xFF3A0947, 0xFF480D5B, 0xFF571070, 0xFF6F2D82, 0xFF874694, 0xFFA05FA6, 0xFFB978B8, 0xFFD291CC, 0xFFEBACDF}},
    };
    for (const auto &g : golden)
        for (int i = 0; i < RAMP_SHADES; i++)
            EXPECT_EQ(ramp[g.set][g.emphasis][g.colour][i], g.shades[i])
                << "set " << g.set << " emphasis " << g.emphasis << " colour $" << std::hex << g.colour
                << std::dec << " shade " << i;
}

TEST(Ramps, RulesOverTheWholeTable)
{
    need_ramps();
    u32 pal[512];
    nes_palette_build(pal);
    for (int set = 0; set < 2; set++)
        for (int e = 0; e < 8; e++)
            for (int c = 0; c < 64; c++) {
                const u32 *r = ramp[set][e][c];
                for (int i = 0; i < RAMP_SHADES; i++)
                    ASSERT_EQ(r[i] >> 24, 0xFFu);
                // shades run from dark to light (summed channels)
                auto lum = [](u32 v) { return ((v >> 16) & 255) + ((v >> 8) & 255) + (v & 255); };
                ASSERT_LE(lum(r[0]), lum(r[6])) << set << " " << e << " " << c;
                ASSERT_GE(lum(r[12]), lum(r[6])) << set << " " << e << " " << c;
                // no replacement and unsaturated: the base is the console colour
                if (!remaster_colors[c] && !(set == 1 && remaster_bg_colors[c])) {
                    u32 p = pal[e * 64 + c];
                    int mx = std::max({(p >> 16) & 255, (p >> 8) & 255, p & 255});
                    int mn = std::min({(p >> 16) & 255, (p >> 8) & 255, p & 255});
                    if (mx == mn) {
                        ASSERT_EQ(r[6], p | 0xFF000000u);
                    }
                }
            }
    // a replaced entry is never desaturated
    EXPECT_EQ(ramp[1][0][0x21][6], 0xFF4FACDDu);
    EXPECT_EQ(ramp[0][0][0x21][6], 0xFF7FC4F0u);
}

TEST(Ramps, HuePartAndGamut)
{
    EXPECT_DOUBLE_EQ(hue_part(0.2, 0.8, 0.1), 0.2 + 0.6 * 6 * 0.1);
    EXPECT_DOUBLE_EQ(hue_part(0.2, 0.8, 0.3), 0.8);
    EXPECT_DOUBLE_EQ(hue_part(0.2, 0.8, 0.6), 0.2 + 0.6 * (2.0 / 3 - 0.6) * 6);
    EXPECT_DOUBLE_EQ(hue_part(0.2, 0.8, 0.9), 0.2);
    EXPECT_DOUBLE_EQ(hue_part(0.2, 0.8, -0.9), hue_part(0.2, 0.8, 0.1));
    EXPECT_DOUBLE_EQ(hue_part(0.2, 0.8, 1.3), 0.8);
    double rgb[3];
    EXPECT_EQ(oklch_lin(1.0, 0.0, 0, rgb), 1);
    EXPECT_NEAR(rgb[0], 1.0, 1e-3);
    EXPECT_EQ(oklch_lin(0.5, 0.4, 30, rgb), 0);   // far outside sRGB
    EXPECT_EQ(oklch_lin(0.0, 0.0, 0, rgb), 1);
}

namespace {

// A 16-byte CHR cartridge is enough for remaster_init; the codes under test
// are then written straight into the tables.
struct frame_fixture : ::testing::Test {
    u8 chr[1024];
    void SetUp() override
    {
        memset(chr, 0, sizeof chr);
        cart.chr = chr;
        cart.chr_size = sizeof chr;
        ASSERT_EQ(remaster_init(nullptr), 0);
        memset(ppu.pal_snap, 0, sizeof ppu.pal_snap);
        for (int i = 0; i < 32; i++) {
            ppu.pal_snap[0][i] = (u8)(0x01 + i);
            ppu.pal_snap[2][i] = (u8)(0x21 + i % 16);
        }
    }
    void TearDown() override
    {
        cart.chr = nullptr;
        cart.chr_size = 0;
    }
    static u32 word(u32 tile, u32 row, u32 col, u32 pal, u32 v, u32 snap = 0, bool behind = false)
    {
        return tile | row << 14 | col << 17 | pal << 20 | v << 22 | (u32)behind << 26 | 1u << 27 | snap << 28;
    }
    u32 one(u8 x, u32 b, u32 s, u8 mask = 0)
    {
        u32 out = 0;
        remaster_frame(&out, 1, &x, &b, &s, 1, &mask, 1, 1);
        return out;
    }
};

}  // namespace

TEST_F(frame_fixture, LayerSetColourAndShade)
{
    const u32 T = 3, R = 2, C = 5;   // tile 3, row 2, column 5
    const int at = T * 64 + R * 8 + C;
    // no code: shade 6 of the pixel's own colour, from the layer's set
    ink_bg[at] = 0;
    ink_spr[at] = 0;
    EXPECT_EQ(one(0x16, word(T, R, C, 1, 2), 0), ramp[1][0][0x16][6]);
    EXPECT_EQ(one(0x16, 0, word(T, R, C, 1, 2)), ramp[0][0][0x16][6]);
    EXPECT_EQ(one(0x16, 0, 0), ramp[1][0][0x16][6]);   // no layer: background set

    // background code C: value 0, step 7 -> shade 12; a value-0 pixel keeps
    // its colour, a value-2 pixel takes the snapshot's backdrop
    ink_bg[at] = 0x1C;
    EXPECT_EQ(one(0x16, word(T, R, C, 1, 0), 0), ramp[1][0][0x16][12]);
    EXPECT_EQ(one(0x16, word(T, R, C, 1, 2), 0), ramp[1][0][0x01][12]);
    EXPECT_EQ(one(0x16, word(T, R, C, 1, 2, 2), 0), ramp[1][0][0x21][12]);
    // value 3 from palette 1 of snapshot 0: entry 1 x 4 + 3 = 7 -> bash8
    static const struct { u8 code; int shade; } steps[] = {
        {0x07, 0}, {0x27, 1}, {0x13, 6}, {0x33, 7}, {0x1F, 12}, {0x3F, 12}, {0x03, 6},
    };
    for (const auto &s : steps) {
        ink_bg[at] = s.code;
        EXPECT_EQ(one(0x16, word(T, R, C, 1, 2), 0), ramp[1][0][0x08][s.shade]) << std::hex << (int)s.code;
    }
    ink_bg[at] = 0x12;   // value 2 = the pixel's own: keeps x
    EXPECT_EQ(one(0x16, word(T, R, C, 1, 2), 0), ramp[1][0][0x16][6]);

    // sprite code with value 1: entry 16 + 2 x 4 + 1 = 25 -> A of snapshot 0
    ink_spr[at] = 0x15;   // value 1, step 5: shade 8
    EXPECT_EQ(one(0x16, 0, word(T, R, C, 2, 3)), ramp[0][0][0x1A][8]);
    EXPECT_EQ(one(0x16, 0, word(T, R, C, 2, 1)), ramp[0][0][0x16][8]);
    // sprite code value 0: shade 6 of x whatever the step
    ink_spr[at] = 0x1C;
    EXPECT_EQ(one(0x16, 0, word(T, R, C, 2, 1)), ramp[0][0][0x16][6]);
}

TEST_F(frame_fixture, BehindBackgroundAndLineMasks)
{
    ink_bg[64 + 0] = 0x0D;    // tile 1 row 0 col 0: value 1, step 3 -> shade 4
    ink_spr[128 + 0] = 0x16;  // tile 2: value 2, step 5 -> shade 8
    u32 spr = word(2, 0, 0, 0, 2, 0, true);
    // behind a value-0 background pixel: the sprite
    EXPECT_EQ(one(0x30, word(1, 0, 0, 0, 0), spr), ramp[0][0][0x30][8]);
    // behind a non-zero background pixel: the background
    EXPECT_EQ(one(0x30, word(1, 0, 0, 0, 1), spr), ramp[1][0][0x30][4]);
    // emphasis  uses block 7; greyscale masks snapshot colours with 0
    u32 b = word(1, 0, 0, 3, 3);   // value 1 -> palette 3 entry 13 = bashE
    EXPECT_EQ(one(0x2A, b, 0, 0xE0), ramp[1][7][0x0E][4]);
    EXPECT_EQ(one(0x2A, b, 0, 0xE1), ramp[1][7][0x0E & 0x30][4]);
    ppu.pal_snap[0][13] = 0x3E;
    EXPECT_EQ(one(0x2A, b, 0, 0x01), ramp[1][0][0x30][4]);
}

TEST_F(frame_fixture, StridesAndHeight)
{
    u8 idx[2 * 4] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    u32 bg[8] = {}, sp[8] = {};
    u8 masks[2] = {0x00, 0x20};
    std::vector<u32> out(3 * 2, 0x12345678u);
    remaster_frame(out.data(), 3, idx, bg, sp, 4, masks, 2, 2);
    EXPECT_EQ(out[0], ramp[1][0][0x01][6]);
    EXPECT_EQ(out[1], ramp[1][0][0x02][6]);
    EXPECT_EQ(out[2], 0x12345678u);
    EXPECT_EQ(out[3], ramp[1][1][0x05][6]);
    EXPECT_EQ(out[4], ramp[1][1][0x06][6]);
    remaster_frame(out.data(), 3, idx, bg, sp, 4, masks, 2, 0);
    EXPECT_EQ(out[5], 0x12345678u);
}
