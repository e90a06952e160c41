// PPU frame timing seen on an assembled test cartridge.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/mem.h"
#include "core/ppu.h"
#include "core/sys.h"

namespace {

// The dot clock at which the frame that just ended reached line 240, dot 0:
// nes_run_frame returns after the instruction that crossed it.
u64 frame_end_clock(void)
{
    return ppu.dot_clock - (u64)((ppu.scanline - 240) * 341 + ppu.dot);
}

}  // namespace

TEST(CartPpu, OddFramesAreOneDotShortWithRenderingOn)
{
    std::string path = std::string(CARTS_BINARY_DIR) + "/frame_length.nes";
    ASSERT_EQ(nes_load(path.c_str()), 0);
    std::vector<u64> ends;
    std::vector<bool> rendering;
    for (int f = 0; f < 40; f++) {
        nes_run_frame();
        ASSERT_EQ(ppu.scanline, 240);
        ends.push_back(frame_end_clock());
        rendering.push_back(nes_peek(0x02FF) == 0xA5);
    }
    // While rendering is off every frame is 262 x 341 dots.
    for (int f = 1; f < 8; f++) {
        ASSERT_FALSE(rendering[f]);
        EXPECT_EQ(ends[f] - ends[f - 1], 89342u) << "frame " << f;
    }
    // With the background on, every other frame skips one dot.
    ASSERT_TRUE(rendering[20]);
    int short_frames = 0;
    for (int f = 22; f < 40; f++) {
        u64 len = ends[f] - ends[f - 1];
        EXPECT_TRUE(len == 89341 || len == 89342) << "frame " << f << ": " << len;
        EXPECT_EQ(ends[f] - ends[f - 2], 89341u + 89342u) << "frames " << f - 1 << "-" << f;
        short_frames += len == 89341;
    }
    EXPECT_EQ(short_frames, 9);
}

#include "core/cart.h"

namespace {

// The 2-bit value of pattern pixel (row, col) of the CHR ROM tile.
int chr_pixel(u32 tile, int row, int col)
{
    const u8 *p = cart.chr + tile * 16;
    int bit = 7 - col;
    return ((p[row] >> bit) & 1) | (((p[8 + row] >> bit) & 1) << 1);
}

}  // namespace

// Every captured word must describe its pixel: the pattern bit it names in
// CHR ROM is the pixel value it records, and that value through the palette
// snapshot it names gives the colour the frame shows.
TEST(CartPpu, TileCaptureWordsReconstructThePicture)
{
    std::string path = std::string(CARTS_BINARY_DIR) + "/tile_capture.nes";
    ASSERT_EQ(nes_load(path.c_str()), 0);
    ppu_hd_capture = 1;
    nes_run_frame();   // the first frame after the switch is not complete
    long resumed_total = 0;
    long bg_words = 0, spr_words = 0, behind = 0, hflip = 0, vflip = 0, checked_frames = 0;
    for (int f = 0; f < 120; f++) {
        nes_run_frame();
        if (ppu.pal_snap_count == 0 || ppu.pal_snap_count >= 4)
            continue;
        checked_frames++;
        int resumed_lines = 0;
        for (int y = 0; y < 240; y++) {
            // Rendering switched back on within this line: the first tiles
            // come from fetches made before it was switched off.
            if (!(ppu.line_mask[y] & 0x18)) {
                resumed_lines++;
                continue;
            }
            for (int x = 0; x < 256; x++) {
                u32 bg = ppu.hd_bg[y][x], spr = ppu.hd_spr[y][x];
                if (x < 8 && !(ppu.line_mask[y] & 0x02)) {
                    ASSERT_EQ(bg, 0u) << "clipped background at " << x << "," << y;
                }
                if (x < 8 && !(ppu.line_mask[y] & 0x04)) {
                    ASSERT_EQ(spr, 0u) << "clipped sprite at " << x << "," << y;
                }
                if (!bg && !spr)
                    continue;
                int bg_value = 0, colour = -1;
                int snap = -1;
                if (bg) {
                    ASSERT_TRUE(bg & (1u << 27));
                    ASSERT_EQ(bg & 0xC7000000u & ~(3u << 28), 0u);
                    bg_value = (bg >> 22) & 3;
                    ASSERT_EQ(chr_pixel(bg & 0x3FFF, (bg >> 14) & 7, (bg >> 17) & 7), bg_value)
                        << "background word at " << x << "," << y;
                    snap = (bg >> 28) & 3;
                    colour = bg_value ? ppu.pal_snap[snap][((bg >> 20) & 3) * 4 + bg_value]
                                      : ppu.pal_snap[snap][0];
                    bg_words++;
                }
                if (spr) {
                    ASSERT_TRUE(spr & (1u << 27));
                    int value = (spr >> 22) & 3;
                    ASSERT_NE(value, 0);
                    ASSERT_EQ(chr_pixel(spr & 0x3FFF, (spr >> 14) & 7, (spr >> 17) & 7), value)
                        << "sprite word at " << x << "," << y;
                    int s = (spr >> 28) & 3;
                    if (snap >= 0) {
                        ASSERT_EQ(s, snap);
                    }
                    bool hidden = (spr & (1u << 26)) && bg_value != 0;
                    if (!hidden)
                        colour = ppu.pal_snap[s][16 + ((spr >> 20) & 3) * 4 + value];
                    spr_words++;
                    behind += (spr >> 26) & 1;
                    hflip += (spr >> 24) & 1;
                    vflip += (spr >> 25) & 1;
                }
                if (colour < 0)
                    continue;   // a sprite over an invisible background: no backdrop word
                if (ppu.line_mask[y] & 0x01)
                    colour &= 0x30;
                ASSERT_EQ(ppu.frame[y][x], colour) << "pixel " << x << "," << y << " frame " << f;
            }
        }
        resumed_total += resumed_lines;
    }
    EXPECT_GE(checked_frames, 100);
    EXPECT_GT(resumed_total, 0);
    EXPECT_LE(resumed_total, checked_frames * 8);
    EXPECT_GT(bg_words, 100L * 30000);
    EXPECT_GT(spr_words, 100L * 500);
    EXPECT_GT(behind, 0);
    EXPECT_GT(hflip, 0);
    EXPECT_GT(vflip, 0);
    ppu_hd_capture = 0;
}
