/*
 * Checks the 512-colour table that nes_palette_build fills, where an entry sits at emphasis * 64 +
 * colour and holds red, green and blue in bits 23-16, 15-8 and 7-0. The tests share one table and
 * only read it, so their order does not matter. One test pins sampled entries to exact values; the
 * others check properties over ranges of entries.
 */
#include <gtest/gtest.h>
#include "core/palette.h"

namespace {

struct palette_table {
    u32 e[512];
    palette_table() { nes_palette_build(e); }
};

const palette_table &table()
{
    // Built on the first call and kept for later ones, so the reference stays valid between tests.
    static palette_table t;
    return t;
}

u32 red(u32 c) { return (c >> 16) & 0xFF; }
u32 green(u32 c) { return (c >> 8) & 0xFF; }
u32 blue(u32 c) { return c & 0xFF; }

}  // namespace

// Golden values computed once outside the program (a separate script of the
// NTSC signal formula, double precision).
TEST(Palette, SampledEntriesMatchGoldenValues)
{
    // The row {4, 0x27}, for example, checks entry 4 * 64 + 39 = 295.
    static const struct { int emphasis, colour; u32 rgb; } golden[] = {
        {0, 0x00, 0x5D5D5D}, {0, 0x01, 0x02215B}, {0, 0x06, 0x490D06}, {0, 0x0A, 0x003800},
        {0, 0x11, 0x2554A6}, {0, 0x16, 0x8C372C}, {0, 0x1A, 0x217507}, {0, 0x20, 0xFFFFFF},
        {0, 0x21, 0x73A6FD}, {0, 0x27, 0xCE9A48}, {0, 0x2C, 0x60BAC6}, {0, 0x30, 0xFFFFFF},
        {0, 0x3C, 0xBCE3E8}, {0, 0x2D, 0x454545}, {1, 0x01, 0x000A37}, {1, 0x16, 0x88291D},
        {1, 0x2A, 0x669429}, {2, 0x06, 0x280500}, {2, 0x21, 0x4692AE}, {2, 0x3B, 0x82D183},
        {4, 0x0C, 0x001D3A}, {4, 0x27, 0x986B54}, {3, 0x30, 0xB3B492}, {5, 0x14, 0x590C74},
        {6, 0x19, 0x144300}, {7, 0x20, 0xA0A0A0}, {7, 0x12, 0x1A1975}, {7, 0x38, 0x888860},
    };
    for (const auto &g : golden)
        EXPECT_EQ(table().e[g.emphasis * 64 + g.colour], g.rgb)
            << "emphasis " << g.emphasis << " colour $" << std::hex << g.colour;
}

TEST(Palette, TopByteIsZeroEverywhere)
{
    // The channel helpers mask the top byte away, so stray bits there would not show in their
    // comparisons.
    for (int k = 0; k < 512; k++)
        EXPECT_EQ(table().e[k] >> 24, 0u) << "entry " << k;
}

TEST(Palette, ExactlyTenBlacksWithoutEmphasis)
{
    const int blacks[] = {0x0D, 0x0E, 0x0F, 0x1D, 0x1E, 0x1F, 0x2E, 0x2F, 0x3E, 0x3F};
    // Works both ways: a listed colour must be 0, and an unlisted one must not be.
    for (int c = 0; c < 64; c++) {
        bool want_black = false;
        for (int b : blacks)
            want_black |= b == c;
        EXPECT_EQ(table().e[c] == 0, want_black) << "colour $" << std::hex << c;
    }
}

TEST(Palette, WhitesAndGreys)
{
    const u32 *e = table().e;
    EXPECT_EQ(e[0x20], 0xFFFFFFu);
    EXPECT_EQ(e[0x30], 0xFFFFFFu);
    // All three emphasis bits: both whites become the same mid grey.
    u32 w = e[7 * 64 + 0x20];
    EXPECT_EQ(w, e[7 * 64 + 0x30]);
    EXPECT_EQ(red(w), green(w));
    EXPECT_EQ(green(w), blue(w));
    EXPECT_GT(red(w), 0x40u);
    EXPECT_LT(red(w), 0xE0u);
    for (int c : {0x00, 0x10, 0x2D, 0x3D}) {
        EXPECT_EQ(red(e[c]), green(e[c])) << "colour $" << std::hex << c;
        EXPECT_EQ(green(e[c]), blue(e[c])) << "colour $" << std::hex << c;
    }
}

TEST(Palette, FullEmphasisNeverBrightens)
{
    const u32 *e = table().e;
    // Compares entry c with entry 448 + c; equality passes, since a black entry cannot get darker.
    for (int c = 0; c < 64; c++) {
        u32 plain = e[c], dark = e[7 * 64 + c];
        EXPECT_LE(red(dark), red(plain)) << "colour $" << std::hex << c;
        EXPECT_LE(green(dark), green(plain)) << "colour $" << std::hex << c;
        EXPECT_LE(blue(dark), blue(plain)) << "colour $" << std::hex << c;
    }
}
