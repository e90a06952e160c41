// Tile capture: the HD words of each pixel, palette snapshots, and a scene
// check that every valid word gives back the pixel's colour from CHR ROM.
#include <random>
#include "test_ppu_fixture.h"

static u32 w_tile(u32 w) { return w & 0x3FFF; }
static u32 w_row(u32 w) { return (w >> 14) & 7; }
static u32 w_col(u32 w) { return (w >> 17) & 7; }
static u32 w_pal(u32 w) { return (w >> 20) & 3; }
static u32 w_val(u32 w) { return (w >> 22) & 3; }
static u32 w_snap(u32 w) { return (w >> 28) & 3; }
static bool w_valid(u32 w) { return (w >> 27) & 1; }

class PpuCaptureTest : public PpuTest {
protected:
    void SetUp() override
    {
        PpuTest::SetUp();
        ppu_hd_capture = 1;
        scene();
    }

    // Tile 1: value 1 on the left half, 2 on the right; tile 2 solid value 3;
    // the first table all tile 1.
    void scene(void)
    {
        set_tile_rows(0, 1, 0xF0, 0x0F);
        set_tile_rows(0, 2, 0xFF, 0xFF);
        memset(ppu.vram, 1, 960);
        memset(ppu.vram + 960, 0, 64);
        for (int i = 0; i < 32; i++)
            ppu.palette[i] = (u8)(i + 1);
        hide_sprites();
    }

    void frame(void)
    {
        step();
        go(240, 0);
    }

    void frames(u8 mask)
    {
        ppu.mask = mask;
        frame();
        frame();
    }
};

TEST_F(PpuCaptureTest, BackgroundWordsNameTileRowAndColumn)
{
    ppu.vram[32 * 3 + 5] = 2;   // row 3, column 5
    frames(0x0A);
    u32 w = ppu.hd_bg[26][43];   // line 26 = row 3 fine Y 2, x 43 = column 5 pixel 3
    EXPECT_TRUE(w_valid(w));
    EXPECT_EQ(w_tile(w), 2u);
    EXPECT_EQ(w_row(w), 2u);
    EXPECT_EQ(w_col(w), 3u);
    EXPECT_EQ(w_val(w), 3u);
    EXPECT_EQ(w_pal(w), 0u);
    EXPECT_EQ(w & 0xCF000000u, 0x08000000u);   // valid; flips and bits 30-31 clear
    u32 v = ppu.hd_bg[100][6];   // tile 1, pixel 6: value 2
    EXPECT_EQ(w_tile(v), 1u);
    EXPECT_EQ(w_row(v), 4u);
    EXPECT_EQ(w_col(v), 6u);
    EXPECT_EQ(w_val(v), 2u);
    EXPECT_EQ(ppu.hd_spr[100][6], 0u);
}

TEST_F(PpuCaptureTest, FineXTakesTheNextTile)
{
    ppu.vram[32 * 10 + 1] = 2;   // column 1 of row 10 (lines 80-87)
    ppu.fine_x = 3;
    frames(0x0A);
    u32 w = ppu.hd_bg[81][5];   // 3 + 5 = 8: the next tile, its column 0
    EXPECT_EQ(w_tile(w), 2u);
    EXPECT_EQ(w_col(w), 0u);
    u32 b = ppu.hd_bg[81][4];   // 3 + 4 = 7: column 7 of the first
    EXPECT_EQ(w_tile(b), 1u);
    EXPECT_EQ(w_col(b), 7u);
}

TEST_F(PpuCaptureTest, ClippedBackgroundIsNoWord)
{
    frames(0x08);
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(ppu.hd_bg[50][x], 0u) << x;
    EXPECT_TRUE(w_valid(ppu.hd_bg[50][8]));
    // A clear background pixel still has its word, with value 0.
    memset(ppu.vram, 0, 960);
    frames(0x0A);
    EXPECT_TRUE(w_valid(ppu.hd_bg[50][0]));
    EXPECT_EQ(w_val(ppu.hd_bg[50][0]), 0u);
    frames(0x00);
    EXPECT_EQ(ppu.hd_bg[50][50], 0u);
}

TEST_F(PpuCaptureTest, SpriteWords)
{
    set_tile_rows(0, 3, 0x80, 0x00);   // left column only, value 1
    sprite(0, 60, 3, 0x40 | 0x01, 100);   // flipped: its pixel is at x 107
    sprite(1, 60, 2, 0x20 | 0x02, 150);   // behind an opaque background
    sprite(2, 70, 2, 0x80, 20);           // vertically flipped
    frames(0x1E);

    u32 f = ppu.hd_spr[61][107];
    EXPECT_TRUE(w_valid(f));
    EXPECT_EQ(w_tile(f), 3u);
    EXPECT_EQ(w_col(f), 0u);          // flip undone: the tile's left column
    EXPECT_EQ((f >> 24) & 1, 1u);
    EXPECT_EQ(w_pal(f), 1u);
    EXPECT_EQ(w_val(f), 1u);
    EXPECT_EQ(ppu.hd_spr[61][100], 0u);   // clear sprite pixel: no word

    u32 b = ppu.hd_spr[61][150];
    EXPECT_TRUE(w_valid(b));
    EXPECT_EQ((b >> 26) & 1, 1u);
    EXPECT_EQ(w_pal(b), 2u);
    EXPECT_EQ(ppu.frame[61][150], ppu.palette[w_val(ppu.hd_bg[61][150])]);   // the background won

    u32 v = ppu.hd_spr[71][20];   // row 0 of the sprite, flipped: pattern row 7
    EXPECT_EQ(w_row(v), 7u);
    EXPECT_EQ((v >> 25) & 1, 1u);
    EXPECT_EQ(w_col(v), 0u);
    EXPECT_EQ(w_col(ppu.hd_spr[71][27]), 7u);

    frames(0x0E);   // sprites off: no sprite words
    EXPECT_EQ(ppu.hd_spr[61][150], 0u);
}

TEST_F(PpuCaptureTest, ChrRamIsNotATile)
{
    load(0);
    ppu_hd_capture = 1;
    scene();
    sprite(0, 60, 2, 0x00, 100);
    frames(0x1E);
    for (u32 w : {ppu.hd_bg[61][100], ppu.hd_spr[61][100], ppu.hd_bg[5][5]}) {
        EXPECT_TRUE(w_valid(w));
        EXPECT_EQ(w_tile(w), 0x3FFFu);
        EXPECT_EQ(w_row(w), 0u);
    }
}

TEST_F(PpuCaptureTest, TileOfAddress)
{
    EXPECT_EQ(ppu_hd_tile_of(0x1234), 0x123u | 4u << 14);
    load(128, 4);   // MMC3 with 128 KB CHR; R2 picks the bank at $1000
    mapper_write_rom(0x8000, 2);
    mapper_write_rom(0x8001, 100);
    EXPECT_EQ(ppu_hd_tile_of(0x1005), (100u * 1024) / 16 | 5u << 14);
    load(256, 4);   // 256 KB: tile 16383 would read as "not from CHR ROM"
    EXPECT_EQ(ppu_hd_tile_of(0x1005), 0x3FFFu);
    load(0);
    EXPECT_EQ(ppu_hd_tile_of(0x1005), 0x3FFFu);
}

TEST_F(PpuCaptureTest, FivePalettesKeepFourSnapshots)
{
    ppu.mask = 0x0A;
    frame();
    for (int k = 0; k < 5; k++) {
        go(k * 10, 0);
        ppu.palette[1] = (u8)(0x30 + k);
        if (k == 4)
            break;
    }
    go(100, 0);
    ppu.palette[1] = 0x30;   // the first palette again
    go(240, 0);
    EXPECT_EQ(ppu.pal_snap_count, 4);
    EXPECT_EQ(ppu.pal_snap[3][1], 0x34);
    EXPECT_EQ(ppu.pal_snap[0][1], 0x30);
    EXPECT_EQ(w_snap(ppu.hd_bg[5][20]), 0u);
    EXPECT_EQ(w_snap(ppu.hd_bg[25][20]), 2u);
    EXPECT_EQ(w_snap(ppu.hd_bg[35][20]), 3u);
    EXPECT_EQ(w_snap(ppu.hd_bg[45][20]), 3u);
    EXPECT_EQ(w_snap(ppu.hd_bg[150][20]), 0u);
}

TEST_F(PpuCaptureTest, SwitchedOnAfterLineZero)
{
    ppu_hd_capture = 0;
    ppu.mask = 0x0A;
    frame();
    step();
    go(50, 0);
    ppu_hd_capture = 1;
    ppu.pal_snap_count = 0;
    step(2);
    EXPECT_EQ(ppu.pal_snap_count, 1);
    EXPECT_EQ(ppu.pal_snap_cur, 0);
    EXPECT_EQ(ppu.pal_snap[0][1], ppu.palette[1]);
}

// A random scene with sprites of every kind, fine X, scrolling and palette
// changes between lines: every valid word must give back the pixel's colour
// from CHR ROM and its snapshot.
TEST_F(PpuCaptureTest, WordsReconstructThePicture)
{
    std::mt19937 rng(12345);
    auto rnd = [&](u32 n) { return (u32)(rng() % n); };
    for (auto &b : chr)
        b = (u8)rnd(256);
    for (auto &b : ppu.vram)
        b = (u8)rnd(256);
    long bg_words = 0, spr_words = 0, spr_front = 0;
    for (int f = 0; f < 8; f++) {
        go(241, 0);
        for (int i = 0; i < 32; i++)
            ppu.palette[i] = (u8)rnd(64);
        for (int i = 0; i < 256; i++)
            ppu.oam[i] = (u8)rnd(256);
        for (int i = 0; i < 64; i++)
            ppu.oam[i * 4] = (u8)rnd(232);
        ppu.ctrl = (u8)(rnd(2) * 0x20 | rnd(2) * 0x10 | rnd(2) * 0x08 | rnd(4));
        ppu.t = (u16)rnd(0x8000);
        ppu.fine_x = (u8)rnd(8);
        ppu.mask = (u8)(0x18 | rnd(8) | rnd(8) << 5);
        ppu_no_sprite_limit = (u8)rnd(2);
        // Palette changes at the start of up to three lines; each line runs
        // in two calls split at a random dot.
        int change[3] = {(int)rnd(240), (int)rnd(240), (int)rnd(240)};
        go(0, 0);
        for (int line = 0; line < 240; line++) {
            ASSERT_EQ(ppu.scanline, line);
            ASSERT_EQ(ppu.dot, 0);
            if (f > 0 && (line == change[0] || line == change[1] || line == change[2]))
                ppu.palette[rnd(32)] = (u8)rnd(64);
            u64 split = 1 + rnd(340);
            step(split);
            step(341 - split);
        }
        go(240, 0);
        if (f < 2)
            continue;   // after reset: no pre-render fetches, first snapshots
        for (int y = 0; y < 240; y++) {
            u8 grey = (ppu.line_mask[y] & 1) ? 0x30 : 0x3F;
            for (int x = 0; x < 256; x++) {
                u32 bw = ppu.hd_bg[y][x], sw = ppu.hd_spr[y][x];
                u8 want;
                bool bg_opaque = w_valid(bw) && w_val(bw);
                u32 s = w_valid(sw) ? w_snap(sw) : w_snap(bw);
                if (w_valid(sw) && (!bg_opaque || !((sw >> 26) & 1)))
                    want = ppu.pal_snap[s][16 + w_pal(sw) * 4 + w_val(sw)];
                else if (bg_opaque)
                    want = ppu.pal_snap[s][w_pal(bw) * 4 + w_val(bw)];
                else if (w_valid(bw) || w_valid(sw))
                    want = ppu.pal_snap[s][0];
                else
                    continue;   // clipped on both layers: nothing to check
                ASSERT_EQ(ppu.frame[y][x], want & grey) << "frame " << f << " x " << x << " y " << y;
                // The pixel value comes back from the pattern at tile, row and column.
                for (u32 w : {bw, sw}) {
                    if (!w_valid(w))
                        continue;
                    const u8 *p = &chr[w_tile(w) * 16 + w_row(w)];
                    u32 bit = 7 - w_col(w);
                    u32 val = ((p[0] >> bit) & 1) | ((p[8] >> bit) & 1) << 1;
                    ASSERT_EQ(val, w_val(w)) << "frame " << f << " x " << x << " y " << y;
                }
                bg_words += w_valid(bw) && w_val(bw);
                spr_words += w_valid(sw);
                spr_front += w_valid(sw) && !((sw >> 26) & 1);
            }
        }
    }
    EXPECT_GT(bg_words, 100000);
    EXPECT_GT(spr_words, 5000);
    EXPECT_GT(spr_front, 2000);
}
