// PPU picture: background, clipping, greyscale, sprites (priority, flips,
// 8x16, the per-line limit), sprite 0 hit and the overflow flag, rendering off.
#include "test_ppu_fixture.h"

enum { BACKDROP = 0x0F, BG1 = 0x11, BG2 = 0x12, SPR1 = 0x21, SPR2 = 0x22, SPR1_P1 = 0x25 };

class PpuRenderTest : public PpuTest {
protected:
    void SetUp() override
    {
        PpuTest::SetUp();
        scene();
    }

    // Tile 1 solid value 1, tile 2 solid value 2, tile 3 only its left column
    // (value 1), tile 0 clear; the first table is all tile 1.
    void scene(void)
    {
        set_tile_rows(0, 1, 0xFF, 0x00);
        set_tile_rows(0, 2, 0x00, 0xFF);
        set_tile_rows(0, 3, 0x80, 0x00);
        memset(ppu.vram, 1, 960);
        memset(ppu.vram + 960, 0, 64);
        ppu.palette[0] = BACKDROP;
        ppu.palette[1] = BG1;
        ppu.palette[2] = BG2;
        ppu.palette[17] = SPR1;
        ppu.palette[18] = SPR2;
        ppu.palette[21] = SPR1_P1;
        hide_sprites();
    }

    // Runs through the next line 240 dot 0: one whole picture.
    void frame(void)
    {
        step();
        go(240, 0);
    }

    // Two pictures: the first after reset lacks the pre-render fetches.
    void frames(u8 mask)
    {
        ppu.mask = mask;
        frame();
        frame();
    }
};

TEST_F(PpuRenderTest, BackgroundClipAndGreyscale)
{
    ppu.vram[0] = 0;   // top-left tile clear
    frames(0x0A);
    EXPECT_EQ(ppu.frame[0][0], BACKDROP);
    EXPECT_EQ(ppu.frame[7][7], BACKDROP);
    EXPECT_EQ(ppu.frame[0][8], BG1);
    EXPECT_EQ(ppu.frame[8][0], BG1);
    EXPECT_EQ(ppu.frame[239][255], BG1);

    frames(0x08);   // left 8 columns of background hidden
    EXPECT_EQ(ppu.frame[100][7], BACKDROP);
    EXPECT_EQ(ppu.frame[100][8], BG1);

    frames(0x0B);   // greyscale
    EXPECT_EQ(ppu.frame[100][100], BG1 & 0x30);
    EXPECT_EQ(ppu.line_mask[100], 0x0B);
}

TEST_F(PpuRenderTest, AttributesChooseThePalette)
{
    ppu.vram[960] = 0xE4;   // quadrants 0, 1, 2, 3 of the first 32x32 block
    ppu.palette[5] = 0x15;
    ppu.palette[9] = 0x19;
    ppu.palette[13] = 0x1D;
    frames(0x0A);
    EXPECT_EQ(ppu.frame[0][0], BG1);
    EXPECT_EQ(ppu.frame[0][16], 0x15);
    EXPECT_EQ(ppu.frame[16][0], 0x19);
    EXPECT_EQ(ppu.frame[16][16], 0x1D);
}

TEST_F(PpuRenderTest, FineXShiftsThePicture)
{
    ppu.vram[0] = 0;   // tile 0 clear: columns 0-7
    ppu.fine_x = 3;
    frames(0x0A);
    EXPECT_EQ(ppu.frame[5][4], BACKDROP);
    EXPECT_EQ(ppu.frame[5][5], BG1);   // column 8 of the table shows at x = 5
}

TEST_F(PpuRenderTest, SpritesInFrontAndBehind)
{
    sprite(0, 50, 2, 0x00, 100);   // in front
    sprite(1, 50, 2, 0x20, 120);   // behind the background
    frames(0x1E);
    EXPECT_EQ(ppu.frame[50][100], BG1);   // Y = 50 is drawn from line 51
    EXPECT_EQ(ppu.frame[51][100], SPR2);
    EXPECT_EQ(ppu.frame[58][107], SPR2);
    EXPECT_EQ(ppu.frame[59][100], BG1);
    EXPECT_EQ(ppu.frame[51][99], BG1);
    EXPECT_EQ(ppu.frame[51][108], BG1);
    EXPECT_EQ(ppu.frame[51][120], BG1);   // behind an opaque background
    ppu.vram[15 + 6 * 32 + 0] = 0;        // clear tile under x 120..127, lines 48..55
    frames(0x1E);
    EXPECT_EQ(ppu.frame[51][120], SPR2);  // behind, but the background is clear
}

TEST_F(PpuRenderTest, FirstSlotWinsAndPalettesApply)
{
    sprite(3, 80, 1, 0x01, 60);   // value 1, palette 1
    sprite(4, 80, 2, 0x00, 64);   // value 2, palette 0, later slot
    frames(0x1E);
    EXPECT_EQ(ppu.frame[81][60], SPR1_P1);
    EXPECT_EQ(ppu.frame[81][67], SPR1_P1);   // overlap: the earlier sprite
    EXPECT_EQ(ppu.frame[81][68], SPR2);
}

TEST_F(PpuRenderTest, FlipsAndTallSprites)
{
    sprite(0, 30, 3, 0x00, 40);    // left column only
    sprite(1, 30, 3, 0x40, 60);    // flipped: right column only
    frames(0x1E);
    EXPECT_EQ(ppu.frame[31][40], SPR1);
    EXPECT_EQ(ppu.frame[31][41], BG1);
    EXPECT_EQ(ppu.frame[31][60], BG1);
    EXPECT_EQ(ppu.frame[31][67], SPR1);

    // 8x16: tile 5 -> table $1000, tiles 4 (top) and 5 (bottom).
    load(8);
    scene();
    set_tile_rows(1, 4, 0xFF, 0x00);   // value 1
    set_tile_rows(1, 5, 0x00, 0xFF);   // value 2
    sprite(0, 100, 5, 0x00, 10);
    sprite(1, 100, 5, 0x80, 30);       // vertical flip: halves swap
    ppu.ctrl = 0x20;
    frames(0x1E);
    EXPECT_EQ(ppu.frame[101][10], SPR1);
    EXPECT_EQ(ppu.frame[108][10], SPR1);
    EXPECT_EQ(ppu.frame[109][10], SPR2);
    EXPECT_EQ(ppu.frame[116][10], SPR2);
    EXPECT_EQ(ppu.frame[117][10], BG1);
    EXPECT_EQ(ppu.frame[101][30], SPR2);
    EXPECT_EQ(ppu.frame[116][30], SPR1);
}

TEST_F(PpuRenderTest, SpriteClipping)
{
    sprite(5, 20, 2, 0x00, 0);
    frames(0x1A);   // sprites hidden in the left 8 columns
    EXPECT_EQ(ppu.frame[21][7], BG1);
    frames(0x1E);
    EXPECT_EQ(ppu.frame[21][7], SPR2);
    frames(0x0E);   // sprites off
    EXPECT_EQ(ppu.frame[21][3], BG1);
}

TEST_F(PpuRenderTest, Sprite0Hit)
{
    static const struct {
        const char *what;
        u8 tile, x, mask;
        bool clear_bg, hit;
    } rows[] = {
        {"over the background", 2, 100, 0x1E, false, true},
        {"only pixel at x 255", 3, 255, 0x1E, false, false},
        {"only pixel at x 254", 3, 254, 0x1E, false, true},
        {"over a clear background", 2, 100, 0x1E, true, false},
        {"left columns, sprites clipped", 3, 0, 0x1A, false, false},
        {"left columns, background clipped", 3, 0, 0x1C, false, false},
        {"left columns, nothing clipped", 3, 0, 0x1E, false, true},
        {"sprites off", 2, 100, 0x0E, false, false},
        {"background off", 2, 100, 0x16, false, false},
    };
    for (const auto &r : rows) {
        load(8);
        scene();
        if (r.clear_bg)
            memset(ppu.vram, 0, 960);
        sprite(0, 120, r.tile, 0x00, r.x);
        ppu.mask = r.mask;
        frame();
        go(261, 0);
        EXPECT_EQ((ppu.status & 0x40) != 0, r.hit) << r.what;
        step(2);
        EXPECT_EQ(ppu.status & 0x40, 0) << "cleared at the pre-render line";
    }
    // Only slot 0 counts.
    load(8);
    scene();
    sprite(1, 120, 2, 0x00, 100);
    frames(0x1E);
    EXPECT_EQ(ppu.status & 0x40, 0);
}

TEST_F(PpuRenderTest, NoSpritesOnLineZero)
{
    sprite(0, 0, 2, 0x00, 50);
    sprite(1, 0xFF, 2, 0x00, 80);   // Y 255: never in range
    frames(0x1E);
    EXPECT_EQ(ppu.frame[0][50], BG1);
    EXPECT_EQ(ppu.frame[1][50], SPR2);
    EXPECT_EQ(ppu.frame[8][50], SPR2);
    for (int y = 0; y < 240; y++)
        ASSERT_EQ(ppu.frame[y][80], BG1) << y;
}

TEST_F(PpuRenderTest, EightSpritesPerLineUnlessTheSwitchIsOn)
{
    for (u8 unlimited : {0, 1}) {
        for (int n : {8, 9, 12}) {
            load(8);
            scene();
            ppu_no_sprite_limit = unlimited;
            for (int i = 0; i < n; i++)
                sprite(10 + i, 60, 2, 0x00, (u8)(i * 16));
            frames(0x1E);
            EXPECT_EQ((ppu.status & 0x20) != 0, n > 8) << n << " sprites";
            for (int i = 0; i < n; i++) {
                bool shown = unlimited || i < 8;
                EXPECT_EQ(ppu.frame[61][i * 16 + 4], shown ? SPR2 : BG1)
                    << "sprite " << i << " of " << n << ", switch " << (int)unlimited;
            }
        }
    }
    // Sixty-four on one line, all drawn with the switch.
    load(8);
    scene();
    ppu_no_sprite_limit = 1;
    for (int i = 0; i < 64; i++)
        sprite(i, 150, 2, 0x00, (u8)(i * 4));
    frames(0x1E);
    EXPECT_EQ(ppu.spr_count, 0);   // loaded for line 240: none
    for (int x = 8; x < 256; x++)
        ASSERT_EQ(ppu.frame[151][x], SPR2) << x;
}

TEST_F(PpuRenderTest, RenderingOffShowsTheBackdrop)
{
    sprite(0, 50, 2, 0x00, 100);
    frames(0x00);
    for (int y : {0, 51, 239})
        for (int x : {0, 100, 255})
            EXPECT_EQ(ppu.frame[y][x], BACKDROP);
    // With v in the palette, the entry it addresses.
    ppu.palette[0x13] = 0x33;
    set_addr(0x3F13);
    frame();
    EXPECT_EQ(ppu.frame[100][100], 0x33);
    ppu.mask = 0x01;
    frame();
    EXPECT_EQ(ppu.frame[100][100], 0x30);
    EXPECT_EQ(ppu.line_mask[0], 0x01);
}

TEST_F(PpuRenderTest, LineCaptures)
{
    for (int k = 0; k < 8; k++)
        mapper.chr_bank[k] = (u16)(40 + k);
    ppu.mask = 0x08;
    go(0, 1);
    ppu.t = 0x1234;
    ppu.fine_x = 6;
    ppu.ctrl = 0x91;
    ppu.mask = 0x1E;
    step();
    EXPECT_EQ(ppu.scroll_t0, 0x1234);
    EXPECT_EQ(ppu.fine_x0, 6);
    EXPECT_EQ(ppu.ctrl0, 0x91);
    EXPECT_EQ(ppu.line_mask[0], 0x1E);
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(ppu.chr_bank0[k], 40 + k);
    go(1, 1);
    ppu.mask = 0xE8;
    ppu.t = 0;
    step();
    EXPECT_EQ(ppu.line_mask[1], 0xE8);
    EXPECT_EQ(ppu.scroll_t0, 0x1234);   // line 0 only
}

// A restored record brings its loaded sprite slots: their pixels are laid out
// again, whatever this machine drew before.
TEST_F(PpuRenderTest, RestoredSpriteSlotsAreDrawn)
{
    frames(0x00);
    go(0, 0);
    ppu.spr_count = 2;
    ppu.spr0_on_line = 0;
    ppu.spr_x[0] = 30;
    ppu.spr_lo[0] = 0xFF;
    ppu.spr_hi[0] = 0x00;
    ppu.spr_attr[0] = 0x00;
    ppu.spr_x[1] = 200;
    ppu.spr_lo[1] = 0x00;
    ppu.spr_hi[1] = 0x81;   // value 2 at its first and last pixel
    ppu.spr_attr[1] = 0x00;
    for (auto &e : ppu.spr_line)
        e = 0x0007;   // stale: palette 1, value 3 everywhere
    ppu.spr_step = 99;
    ppu_state_changed();
    ppu.mask = 0x1E;
    go(1, 0);
    EXPECT_EQ(ppu.frame[0][29], BG1);
    EXPECT_EQ(ppu.frame[0][30], SPR1);
    EXPECT_EQ(ppu.frame[0][37], SPR1);
    EXPECT_EQ(ppu.frame[0][38], BG1);
    EXPECT_EQ(ppu.frame[0][200], SPR2);
    EXPECT_EQ(ppu.frame[0][201], BG1);
    EXPECT_EQ(ppu.frame[0][207], SPR2);
}

// OAM written through $2004 in the middle of a picture: the lines evaluated
// after the writes see the new sprite, the old place shows the background.
TEST_F(PpuRenderTest, OamWrittenMidFrameShowsOnLaterLines)
{
    sprite(0, 150, 2, 0x00, 100);
    frames(0x1E);
    ASSERT_EQ(ppu.frame[151][104], SPR2);
    step();
    go(100, 0);
    wr(3, 0);
    for (u8 b : {120, 2, 0x00, 60})   // Y, tile, attributes, X
        wr(4, b);
    go(240, 0);
    for (int y = 121; y <= 128; y++)
        EXPECT_EQ(ppu.frame[y][64], SPR2) << y;
    EXPECT_EQ(ppu.frame[120][64], BG1);
    EXPECT_EQ(ppu.frame[151][104], BG1);
}
