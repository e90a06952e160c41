// The PPU caught up only at its events gives the same machine and the same
// pictures as one caught up after every instruction.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "core/ppu.h"
#include "core/state.h"
#include "core/sys.h"

namespace {

// Results of one run laid end to end: frame f's saved block starts at f * nes_state_size() and its
// picture at f * sizeof ppu.frame.
struct run_record {
    std::vector<u8> states;
    std::vector<u8> frames;
};

// Plays a cartridge from its load for the given number of frames, keeping block and picture after
// each. The sync switch is a global, so both ways out set it back to 0 for the tests that follow.
run_record run(const std::string &path, int frames, bool always)
{
    run_record r;
    // Set before the load, so the chosen mode holds from the first instruction on.
    ppu_always_sync = always;
    if (nes_load(path.c_str()) != 0) {
        ADD_FAILURE() << "cannot load " << path;
        ppu_always_sync = 0;
        return r;
    }
    std::vector<u8> block(nes_state_size());
    for (int f = 0; f < frames; f++) {
        // Dividing by 7 holds a pad value for seven frames: frames 0 to 6 give 0, 7 to 13 give 1,
        // 14 to 20 give 2 & 9 = 0. Bit 3 first appears at frame 56, so the 120-frame runs reach it
        // and the 40-frame ones do not.
        nes_set_pad(0, (u8)((f / 7) & 0x09));   // A and Start now and then
        nes_run_frame();
        nes_state_save(block.data(), block.size());
        r.states.insert(r.states.end(), block.begin(), block.end());
        r.frames.insert(r.frames.end(), &ppu.frame[0][0], &ppu.frame[0][0] + sizeof ppu.frame);
    }
    ppu_always_sync = 0;
    return r;
}

// The runs go one after the other because they share the one global machine. An ASSERT leaves just
// this function, so the caller's loop goes on to its next cartridge.
void expect_same_runs(const std::string &path, int frames)
{
    run_record lazy = run(path, frames, false);
    run_record eager = run(path, frames, true);
    ASSERT_EQ(lazy.states.size(), eager.states.size());
    size_t block = nes_state_size(), pic = sizeof ppu.frame;
    for (int f = 0; f < frames; f++) {
        // The first frame that differs ends the comparison, since a machine that has parted would
        // make later frames differ too.
        ASSERT_EQ(memcmp(&lazy.states[f * block], &eager.states[f * block], block), 0)
            << path << ": machine differs after frame " << f;
        ASSERT_EQ(memcmp(&lazy.frames[f * pic], &eager.frames[f * pic], pic), 0)
            << path << ": picture differs in frame " << f;
    }
}

}  // namespace

TEST(PpuSync, EventCatchUpMatchesEveryInstruction)
{
    const char *carts[] = {"state_irq",   "mmc1_split",   "tile_capture", "mmc3_modes",
                           "mmc3_toggle", "mmc1_serial", "frame_length", "mmc6_protect"};
    for (const char *c : carts)
        expect_same_runs(std::string(CARTS_BINARY_DIR) + "/" + c + ".nes", 40);
}

TEST(PpuSync, EventCatchUpMatchesOnTestRoms)
{
    const char *env = getenv("TESTROMS_DIR");
    std::string dir = env ? env : std::string(TESTS_SOURCE_DIR) + "/../../shared/testroms";
    dir += "/nes-test-roms/";
    // MMC1 bank switching with sprites, CNROM-style writes, NMI-timed code.
    const char *roms[] = {"MMC1_A12/mmc1_a12.nes", "cpu_dummy_reads/cpu_dummy_reads.nes",
                          "sprite_hit_tests_2005.10.05/09.timing_basics.nes",
                          "ppu_vbl_nmi/rom_singles/05-nmi_timing.nes",
                          // the MMC3 counter clocked from every fetch layout
                          "mmc3_test_2/rom_singles/1-clocking.nes",
                          "mmc3_test_2/rom_singles/3-A12_clocking.nes",
                          "mmc3_test_2/rom_singles/4-scanline_timing.nes",
                          "mmc3_test_2/rom_singles/5-MMC3.nes",
                          "mmc3_test/4-scanline_timing.nes"};
    for (const char *r : roms) {
        std::string path = dir + r;
        // Opened just to see whether the ROM is there, which tells an absent ROM from one that
        // fails to load.
        if (FILE *f = fopen(path.c_str(), "rb")) {
            fclose(f);
        } else {
            // With CI set to "true" an absent ROM is a failure. Elsewhere the first one ends the
            // whole test as skipped.
            if (getenv("CI") && !strcmp(getenv("CI"), "true"))
                FAIL() << path << " is missing";
            GTEST_SKIP() << "test ROM folder missing: " << dir;
        }
        expect_same_runs(path, 120);
    }
}

// Tiles without sprite pixels have a fast path when the capture is off; with
// the capture on every pixel takes the general path. Both give one picture.
TEST(PpuSync, PictureIsTheSameWithCaptureOnAndOff)
{
    const char *carts[] = {"tile_capture", "mmc1_split", "frame_length", "state_irq", "mmc3_toggle"};
    for (const char *c : carts) {
        std::string path = std::string(CARTS_BINARY_DIR) + "/" + c + ".nes";
        std::vector<u8> off, on;
        for (int pass = 0; pass < 2; pass++) {
            // Pass 0 runs with the capture off and pass 1 with it on, each from a fresh load and
            // with the same pad input.
            ppu_hd_capture = (u8)pass;
            ASSERT_EQ(nes_load(path.c_str()), 0) << path;
            std::vector<u8> &pics = pass ? on : off;
            for (int f = 0; f < 60; f++) {
                nes_set_pad(0, (u8)((f / 5) & 0x09));
                nes_run_frame();
                pics.insert(pics.end(), &ppu.frame[0][0], &ppu.frame[0][0] + sizeof ppu.frame);
            }
        }
        ppu_hd_capture = 0;
        size_t pic = sizeof ppu.frame;
        for (size_t f = 0; f < off.size() / pic; f++)
            ASSERT_EQ(memcmp(&off[f * pic], &on[f * pic], pic), 0) << c << ": frame " << f;
    }
}

// With the capture on, the tile words of every pixel are the same too,
// whether a line is drawn in one go or in pieces.
TEST(PpuSync, CaptureWordsMatchEveryInstruction)
{
    for (const char *c : {"tile_capture", "mmc3_toggle"}) {
        std::string path = std::string(CARTS_BINARY_DIR) + "/" + c + ".nes";
        std::vector<u32> words[2];
        ppu_hd_capture = 1;
        for (int always = 0; always < 2; always++) {
            ppu_always_sync = (u8)always;
            ASSERT_EQ(nes_load(path.c_str()), 0) << path;
            for (int f = 0; f < 30; f++) {
                nes_run_frame();
                // Each frame adds 240 * 256 background words, then as many sprite words.
                words[always].insert(words[always].end(), &ppu.hd_bg[0][0], &ppu.hd_bg[0][0] + 240 * 256);
                words[always].insert(words[always].end(), &ppu.hd_spr[0][0], &ppu.hd_spr[0][0] + 240 * 256);
            }
        }
        ppu_always_sync = 0;
        ppu_hd_capture = 0;
        // Counted in words: 2 * 240 * 256 = 122880 a frame. The memcmp below multiplies by 4 to
        // get bytes.
        size_t per = 2 * 240 * 256;
        for (size_t f = 0; f < words[0].size() / per; f++)
            ASSERT_EQ(memcmp(&words[0][f * per], &words[1][f * per], per * 4), 0) << c << ": frame " << f;
    }
}

