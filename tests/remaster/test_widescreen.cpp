// Widescreen picture: the overworld decoded from a hand-built map bank
// around the console picture, the plain fallback, and the decoder's command
// formats and metatile substitution.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "remaster/widescreen.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/ppu.h"

namespace {

// Map bank 2 of a 256 KB PRG image, header at bank offset $10: table A
// $C100, table B $C400, table C $C080. Screen id 0's row list at $C200
// gives 15 rows at $C500 + 16 x rr, each a literal run of 16 metatiles
// (cc + rr) & 3. Metatile m: group 0, palette m & 3, tiles 4m .. 4m + 3.
// CHR tile t is solid with pixel value t & 3, so quarter q of any metatile
// has value q.
struct wide_fixture : ::testing::Test {
    std::vector<u8> prg, chr;
    std::vector<u8> fb, emph;
    std::vector<u32> hbg, hspr;
    u8 *bank() { return &prg[2 * 8192]; }
    void put16(u16 cpu, u16 v)
    {
        bank()[cpu - 0xC000] = (u8)v;
        bank()[cpu - 0xC000 + 1] = (u8)(v >> 8);
    }
    void SetUp() override
    {
        prg.assign(0x40000, 0);
        chr.assign(8192, 0);
        for (int t = 0; t < 512; t++)
            for (int r = 0; r < 8; r++) {
                chr[t * 16 + r] = (t & 1) ? 0xFF : 0;
                chr[t * 16 + 8 + r] = (t & 2) ? 0xFF : 0;
            }
        cart.prg = prg.data();
        cart.prg_size = (u32)prg.size();
        cart.chr = chr.data();
        cart.chr_size = (u32)chr.size();
        memset(ram, 0, sizeof ram);
        ram[0x132] = 2;
        ram[0x133] = 0x10;
        put16(0xC012, 0xC100);
        put16(0xC014, 0xC400);
        put16(0xC016, 0xC080);
        put16(0xC100, 0xC200);   // screen 0
        put16(0xC102, 0xC300);   // screen 1: an empty row list
        u8 *rl = &bank()[0x200];
        rl[0] = 0x0F;            // base $C5, then 15 steps: $00, $10 x 14
        rl[1] = 0xC5;
        rl[2] = 0x00;
        for (int i = 0; i < 14; i++)
            rl[3 + i] = 0x10;
        rl[17] = 0x00;
        for (int rr = 0; rr < 15; rr++) {
            u8 *row = &bank()[0x500 + 16 * rr];
            row[0] = 0x20;
            for (int cc = 0; cc < 15; cc++)
                row[1 + cc] = (u8)((cc + rr) & 3);
            // the 16th cell reads the next row's command byte
        }
        for (int m = 0; m < 8; m++) {
            u8 *rec = &bank()[0x400 + 6 * m];
            rec[1] = (u8)(m & 3);
            for (int q = 0; q < 4; q++)
                rec[2 + q] = (u8)(4 * m + q);
        }
        // the view at map (0, 0): x = 128 + 0, y = 128 within screen row 0
        ram[0x32] = 128;
        ram[0x34] = 128;
        memset(&ppu, 0, sizeof ppu);
        for (int i = 0; i < 8; i++)
            ppu.chr_bank0[i] = (u16)i;
        for (int i = 0; i < 32; i++)
            ppu.palette[i] = (u8)(0x10 + i);
        memset(ppu.line_mask, 0x1E, sizeof ppu.line_mask);
        memset(ppu.frame, 0x21, sizeof ppu.frame);
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 256; x++) {
                ppu.hd_bg[y][x] = 0x08000000u | (u32)x;
                ppu.hd_spr[y][x] = 0;
            }
    }
    void TearDown() override
    {
        cart.prg = cart.chr = nullptr;
        cart.prg_size = cart.chr_size = 0;
    }
    int render(int x, int y, int w, int h, bool hd = true)
    {
        fb.assign((size_t)w * h, 0xEE);
        emph.assign((size_t)h, 0xEE);
        hbg.assign((size_t)w * h, 0xDEADBEEF);
        hspr.assign((size_t)w * h, 0xDEADBEEF);
        return hd ? widescreen_render_hd(fb.data(), emph.data(), hbg.data(), hspr.data(), x, y, w, h)
                  : widescreen_render(fb.data(), emph.data(), x, y, w, h);
    }
    // The map pixel at (mx, my) as the construction above gives it.
    static int fdiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    static u8 map_colour(int mx, int my, u32 *word)
    {
        int cc = ((fdiv(mx, 16) % 16) + 16) % 16;
        int rr = ((fdiv(my, 16) % 15) + 15) % 15;
        int q = (((mx % 16) + 16) % 16) / 8 + 2 * ((((my % 16) + 16) % 16) / 8);
        if (cc == 15) {   // the row's 16th cell reads into the next row's command
            *word = 0xFFFFFFFFu;
            return 0;
        }
        int m = (cc + rr) & 3, pal = m & 3;
        u32 tile = (u32)(4 * m + q);
        *word = tile | (u32)(((my % 8) + 8) % 8) << 14 | (u32)(((mx % 8) + 8) % 8) << 17 |
                (u32)pal << 20 | (u32)q << 22 | 1u << 27;
        return q == 0 ? 0x10 : (u8)(0x10 + pal * 4 + q);
    }
};

}  // namespace

TEST(WidescreenWidth, Table)
{
    static const struct { int h; double pa, da; int want; } cases[] = {
        {240, 1.25, 16.0 / 9, 341},   // 240 x 1.7778 / 1.25 = 341.33
        {224, 1.25, 16.0 / 9, 319},   // 318.58
        {240, 1.25, 16.0 / 10, 307},  // 307.2
        {500, 1.25, 16.0 / 9, 704},
        {240, 1.25, 1.0, 256},        // 192 -> 256
        {240, 1.25, 3.0, 576},
    };
    for (const auto &c : cases)
        EXPECT_EQ(widescreen_visible_width(c.h, c.pa, c.da), c.want) << c.h << " " << c.da;
}

TEST_F(wide_fixture, FullCanvasDecodesTheMapAroundThePicture)
{
    ASSERT_EQ(render(0, 0, WIDE_W, WIDE_H), 1);
    static const struct { int cx, cy; } pts[] = {
        {10, 100}, {223, 48}, {0, 0}, {300, 10}, {480, 287}, {703, 335}, {600, 300}, {111, 47},
    };
    for (const auto &p : pts) {
        u32 word;
        u8 want = map_colour(p.cx - 224, p.cy - 48, &word);
        size_t o = (size_t)p.cy * WIDE_W + p.cx;
        if (word == 0xFFFFFFFFu)
            continue;
        EXPECT_EQ(fb[o], want) << p.cx << "," << p.cy;
        EXPECT_EQ(hbg[o], word) << p.cx << "," << p.cy;
        EXPECT_EQ(hspr[o], 0u);
    }
    // the middle is the console's own picture and tile words
    EXPECT_EQ(fb[100 * WIDE_W + 300], 0x21);
    EXPECT_EQ(hbg[100 * WIDE_W + 300], 0x08000000u | (300 - 224));
    for (int i = 0; i < WIDE_H; i++)
        EXPECT_EQ(emph[i], 0x1E) << i;
}

TEST_F(wide_fixture, EveryPixelMatchesTheMapOutsideThePicture)
{
    ASSERT_EQ(render(0, 0, WIDE_W, WIDE_H, false), 1);
    int checked = 0;
    for (int cy = 0; cy < WIDE_H; cy += 3)
        for (int cx = 0; cx < WIDE_W; cx += 1) {
            if (cx >= 224 && cx < 480 && cy >= 48 && cy < 288)
                continue;
            u32 word;
            u8 want = map_colour(cx - 224, cy - 48, &word);
            if (word == 0xFFFFFFFFu)
                continue;
            ASSERT_EQ(fb[(size_t)cy * WIDE_W + cx], want) << cx << "," << cy;
            checked++;
        }
    EXPECT_GT(checked, 50000);
}

// A real line with the background off is decoded over the full width with
// the mask of the nearest line above that shows the background.
TEST_F(wide_fixture, BlankedLineIsDecodedAcrossWithTheMaskAbove)
{
    ppu.line_mask[19] = 0x3E;   // emphasis bit 5, background on
    ppu.line_mask[20] = 0x10;   // background off
    ASSERT_EQ(render(0, 48 + 20, WIDE_W, 2), 1);
    EXPECT_EQ(emph[0], 0x3E);
    EXPECT_EQ(emph[1], 0x1E);
    u32 word;
    u8 want = map_colour(300 - 224, 20, &word);
    EXPECT_EQ(fb[300], want);   // decoded where the picture would be
    EXPECT_EQ(hbg[300], word);
    EXPECT_EQ(fb[WIDE_W + 300], 0x21);   // line 21 is the picture again
}

TEST_F(wide_fixture, RectangleLeftOfThePictureHasNoMiddle)
{
    ASSERT_EQ(render(0, 48, 100, 10), 1);
    for (int i = 0; i < 10; i++)
        for (int c = 0; c < 100; c++) {
            u32 word;
            u8 want = map_colour(c - 224, i, &word);
            if (word != 0xFFFFFFFFu) {
                ASSERT_EQ(fb[(size_t)i * 100 + c], want);
            }
        }
}

TEST_F(wide_fixture, PlainPictureWhenNotOnTheOverworld)
{
    static const struct { const char *what; u16 addr; u8 value; } cases[] = {
        {"mode 2", 0x00, 2}, {"hold", 0x28, 1}, {"view y 240", 0x34, 240}, {"bank beyond the dump", 0x132, 32},
    };
    for (const auto &c : cases) {
        SetUp();
        ram[c.addr] = c.value;
        ASSERT_EQ(render(200, 40, 300, 20), 0) << c.what;
        for (int i = 0; i < 20; i++) {
            int y = 40 + i - 48;
            EXPECT_EQ(emph[i], y >= 0 ? 0x1E : 0) << c.what << " line " << i;
            for (int col = 0; col < 300; col++) {
                int x = 200 + col - 224;
                bool in = y >= 0 && x >= 0 && x < 256;
                size_t o = (size_t)i * 300 + col;
                ASSERT_EQ(fb[o], in ? 0x21 : 0x0F) << c.what;
                ASSERT_EQ(hbg[o], in ? (0x08000000u | (u32)x) : 0u) << c.what;
                ASSERT_EQ(hspr[o], 0u);
            }
        }
    }
}

// The PPU's scroll must agree with the game's view within 32 pixels.
TEST_F(wide_fixture, ScrollDriftLimit)
{
    static const struct { int fine_x, coarse_x, fine_y; int want; } cases[] = {
        {0, 4, 0, 1},   // 32 right
        {1, 4, 0, 0},   // 33
        {0, 0, 0, 1},
    };
    for (const auto &c : cases) {
        ppu.scroll_t0 = (u16)(c.coarse_x | c.fine_y << 12);
        ppu.fine_x0 = (u8)c.fine_x;
        EXPECT_EQ(render(0, 0, 64, 64), c.want) << c.coarse_x * 8 + c.fine_x;
    }
    // 32 up (y scroll 240 - 32 = 208: coarse 26), then 33 up
    ppu.scroll_t0 = (u16)(26 << 5);
    ppu.fine_x0 = 0;
    EXPECT_EQ(render(0, 0, 64, 64), 1);
    ppu.scroll_t0 = (u16)(25 << 5 | 7 << 12);
    EXPECT_EQ(render(0, 0, 64, 64), 0);
    // and the origin moves with the scroll: 16 right
    ppu.scroll_t0 = 2;
    ASSERT_EQ(render(0, 0, 32, 1), 1);
    u32 word;
    EXPECT_EQ(fb[0], map_colour(16 - 224, -48, &word));
}

TEST_F(wide_fixture, BadTableAddressFallsBackToThePlainPicture)
{
    put16(0xC100, 0xA000);   // screen 0's row list outside $C000-$DFFF
    ASSERT_EQ(render(0, 48, 300, 4), 0);
    for (int c = 0; c < 300; c++) {
        EXPECT_EQ(fb[c], c >= 224 ? 0x21 : 0x0F);
        EXPECT_EQ(hbg[c], c >= 224 ? (0x08000000u | (u32)(c - 224)) : 0u);
    }
}

// Row-list and row commands, direct through lookup_cell on screen id 1.
TEST_F(wide_fixture, DecoderCommandFormats)
{
    ram[0x400] = 1;   // screen (0, 0) is id 1
    u8 *rl = &bank()[0x300];
    int p = 0;
    rl[p++] = 0x02; rl[p++] = 0xC6; rl[p++] = 0xF0; rl[p++] = 0x20;   // $C6F0, $C710 (sum wraps the low byte)
    rl[p++] = 0x10; rl[p++] = 0x99;                                   // n = 0: nothing
    rl[p++] = 0x22; rl[p++] = 0x00; rl[p++] = 0xC8;                   // $C800 twice
    rl[p++] = 0x30;                                                   // n = 0: the byte alone
    rl[p++] = 0x31; rl[p++] = 0x00; rl[p++] = 0xC9;                   // $C900
    rl[p++] = 0x00;
    // rows: 0 at $C6F0: $83 (3 x 0), $8A (2 x 1), $22 literal 5, 6, $05 repeat 7 x 5, end
    const u8 r0[] = {0x83, 0x8A, 0x22, 5, 6, 0x05, 7, 0x00};
    memcpy(&bank()[0x6F0], r0, sizeof r0);
    // row 1 at $C710: $30 repeat of 16 x 2, then more (cut at 16)
    const u8 r1[] = {0x30, 2, 0x21, 3};
    memcpy(&bank()[0x710], r1, sizeof r1);
    // rows 2 and 3 at $C800: $80 = 8 x 0, $88 = 8 x 1
    const u8 r2[] = {0x80, 0x88, 0x00};
    memcpy(&bank()[0x800], r2, sizeof r2);
    // row 4 at $C900: $20 literal of 16
    u8 *r4 = &bank()[0x900];
    r4[0] = 0x20;
    for (int i = 0; i < 16; i++)
        r4[1 + i] = (u8)(i & 3);
    for (int m = 0; m < 8; m++)
        bank()[0x400 + 6 * m + 1] = (u8)(m & 3);
    ow_map m;
    int ox, oy;
    ASSERT_EQ(overworld_setup(&m, &ox, &oy), 1);
    auto cell = [&](int col, int row) {
        map_cell c = {};
        lookup_cell(&m, col, row, &c);
        return c;
    };
    static const int row0[] = {0, 0, 0, 1, 1, 5, 6, 7, 7, 7, 7, 7};
    for (int cc = 0; cc < 12; cc++) {
        map_cell c = cell(cc, 0);
        EXPECT_EQ(c.valid, 1) << cc;
        EXPECT_EQ(c.tiles[0], 4 * row0[cc]) << cc;
        EXPECT_EQ(c.palette, row0[cc] & 3) << cc;
    }
    EXPECT_EQ(cell(12, 0).valid, 0);   // beyond the row's cells
    for (int cc = 0; cc < 16; cc++)
        EXPECT_EQ(cell(cc, 1).tiles[0], 8) << cc;
    for (int cc = 0; cc < 16; cc++) {
        EXPECT_EQ(cell(cc, 2).tiles[0], cc < 8 ? 0 : 4) << cc;
        EXPECT_EQ(cell(cc, 3).tiles[0], cc < 8 ? 0 : 4) << cc;
        EXPECT_EQ(cell(cc, 4).tiles[0], 4 * (cc & 3)) << cc;
    }
    EXPECT_EQ(cell(0, 5).valid, 0);    // beyond the 5 rows
    EXPECT_EQ(m.error, 0u);
    ram[0x401] = 9;                   // screen id 9: table A entry 0: error
    put16(0xC112, 0x1234);
    cell(16, 0);
    EXPECT_EQ(m.error, 1u);
}

// Metatiles of another group are replaced through table C unless the group
// is drawn unchanged.
TEST_F(wide_fixture, MetatileSubstitution)
{
    // metatile 1: group $20, substitute index 3; table C[3] = 2, C[0] = 3
    bank()[0x400 + 6 * 1 + 1] = 0x20 | 3 << 2 | 1;
    bank()[0x080 + 3] = 2;
    bank()[0x080 + 0] = 3;
    static const struct { u8 r5d, r5b, r5f, r0b; int want; } cases[] = {
        {0x00, 0x00, 0x00, 0, 2},   // other group: C[3]
        {0x20, 0x00, 0x00, 1, 1},   // its own group: unchanged even with $0B
        {0x40, 0x40, 0x20, 0, 1},   // the second group is drawn too
        {0x40, 0x00, 0x00, 1, 3},   // $0B forces index 0
        {0x40, 0x40, 0x00, 1, 2},   // ... unless $5B bit 6 with $5F group 0
    };
    for (const auto &c : cases) {
        ram[0x5D] = c.r5d;
        ram[0x5B] = c.r5b;
        ram[0x5F] = c.r5f;
        ram[0x0B] = c.r0b;
        ow_map m;
        int ox, oy;
        ASSERT_EQ(overworld_setup(&m, &ox, &oy), 1);
        map_cell cell = {};
        lookup_cell(&m, 1, 0, &cell);   // row 0, column 1: metatile 1
        EXPECT_EQ(cell.tiles[0], 4 * c.want) << (int)c.r5d << " " << (int)c.r0b;
    }
}

// An object right of the picture as an 8x16 pair: tiles (f, f + 2) for a
// record with direct tiles; CHR tile t is solid value t & 3, so the left
// half's top (tile 4) is transparent and its bottom (tile 5) value 1, the
// right half's top (tile 6) value 2 and bottom (tile 7) value 3.
TEST_F(wide_fixture, ObjectsOutsideThePicture)
{
    ppu.ctrl0 = 0x20;
    u8 *rec = &ram[0x300];
    rec[0] = 0xC2;           // active, drawn anywhere, direct tiles
    rec[1] = 0x02;           // group 0, palette 2
    rec[2] = 4;
    rec[0xC] = 300 & 0xFF;   // x 300, y 100: anchor right of the picture
    rec[0xD] = 300 >> 8;
    rec[0xE] = 100;
    rec[0xF] = 0;
    ASSERT_EQ(render(0, 0, WIDE_W, WIDE_H), 1);
    auto at = [&](int x, int y) { return (size_t)(y + 48) * WIDE_W + (x + 224); };
    u32 word;
    for (int j = 0; j < 16; j++)
        for (int l = 0; l < 8; l++) {
            int y = 88 + j;
            size_t left = at(292 + l, y), right = at(300 + l, y);
            if (j < 8)
                EXPECT_EQ(fb[left], map_colour(292 + l, y, &word)) << l << "," << j;
            else
                EXPECT_EQ(fb[left], 0x10 + 16 + 8 + 1) << l << "," << j;
            EXPECT_EQ(fb[right], 0x10 + 16 + 8 + (j < 8 ? 2 : 3)) << l << "," << j;
            u32 t = j < 8 ? 6 : 7;
            EXPECT_EQ(hspr[right], t | (u32)(j & 7) << 14 | (u32)l << 17 | 2u << 20 |
                                       (u32)(j < 8 ? 2 : 3) << 22 | 1u << 27);
        }
    EXPECT_EQ(fb[at(308, 96)], map_colour(308, 96, &word));
    // inside the game's view and without bit 6 the game draws it itself
    rec[0] = 0x82;
    rec[0xC] = 130;
    rec[0xD] = 0;
    ASSERT_EQ(render(0, 0, WIDE_W, WIDE_H), 1);
    for (size_t i = 0; i < hspr.size(); i++)
        if (hspr[i] != 0 && !(i % WIDE_W >= 224 && i % WIDE_W < 480 && i / WIDE_W >= 48 && i / WIDE_W < 288))
            FAIL() << "sprite word at " << i % WIDE_W << "," << i / WIDE_W;
    // flags $A0 (bit 5 set) never
    rec[0] = 0xE2;
    rec[0xC] = 300 & 0xFF;
    rec[0xD] = 300 >> 8;
    ASSERT_EQ(render(0, 0, WIDE_W, WIDE_H), 1);
    EXPECT_EQ(hspr[at(300, 100)], 0u);
}

// An anchor at sx = 7 draws its left half everywhere; at sx = 8 the half's
// pixels inside the picture are left out on lines that show sprites, as the
// console drew that half itself.
TEST_F(wide_fixture, ObjectHalvesTheConsoleShowed)
{
    ppu.ctrl0 = 0x20;
    u8 *rec = &ram[0x300];
    rec[0] = 0xC2;
    rec[1] = 0x02;
    rec[2] = 4;                  // left half bottom: tile 5, value 1
    rec[0xE] = 100;
    for (int sx : {7, 8}) {
        rec[0xC] = (u8)sx;
        ASSERT_EQ(render(0, 0, WIDE_W, WIDE_H), 1);
        // real (1, 100): column 1 of the picture, in the left half's bottom rows
        u8 got = fb[(size_t)(100 + 48) * WIDE_W + 224 + 1];
        EXPECT_EQ(got, sx == 7 ? 0x10 + 16 + 8 + 1 : 0x21) << sx;
    }
}
