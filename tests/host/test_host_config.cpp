// The settings file: reading rules, aliases, migration, the writer's exact
// layout, and a failed write that keeps the old file.
#include "host_fixture.h"

namespace {

// Passes settings text through load_config and checks the fields of the global cfg, then goes the
// other way and checks the file that write_config leaves at ini_path. The load helper resets cfg
// before it reads, so a rejected value shows up as the default. Write failures are made by
// swapping the global function pointers for writing and closing, which the tests put back before
// they read the old file again. The last test works out the window size from the settings.
class Config : public HostDir {
protected:
    void load(const std::string &text)
    {
        test_write_file(ini_path, text);
        // Without this reset the values of the previous text would remain, and a line that was
        // ignored could not be told from one that was read.
        config_defaults();
        load_config();
    }
};

// One row: the file's text, a reader for the field in question and the value expected.
struct parse_case {
    const char *text;
    // A plain function pointer, so the lambdas in the table can capture nothing; they read the
    // global cfg when called, after the load.
    int (*get)(void);
    int want;
};

// Numbers out of range fall back to the default and are not clamped: volume=-5 gives 100, not 0,
// and runahead=4 gives 2, not 3. On/off settings take a nonzero value as 1, so no_sprite_limit=-3
// turns it on although its default is 0. An unknown keyboard name leaves the default, Return for
// start, while an unknown pad button unbinds the action with -1.
TEST_F(Config, ParseEdgeCases)
{
    // The resolution rows pack both sides into one int, 1920 * 10000 + 1080 = 19201080, so one
    // comparison covers the pair. One bad side voids both: 200x1080 and 1920x100 give 0. A lone
    // number is read as an index, where 3 means 1920x1080 and 7 means nothing. music is stored one
    // below its value in the file, so music=2 is checked as 1.
    static const parse_case cases[] = {
        {"window_size=7\n", [] { return (int)cfg.window_size; }, 3},
        {"window_size=0\n", [] { return (int)cfg.window_size; }, 3},
        {"scale=5\n", [] { return (int)cfg.window_size; }, 5},
        {"resolution=1920x1080\n", [] { return cfg.resolution[0] * 10000 + cfg.resolution[1]; }, 19201080},
        {"resolution=200x1080\n", [] { return cfg.resolution[0] * 10000 + cfg.resolution[1]; }, 0},
        {"resolution=1920x100\n", [] { return cfg.resolution[0] * 10000 + cfg.resolution[1]; }, 0},
        {"resolution=3\n", [] { return cfg.resolution[0] * 10000 + cfg.resolution[1]; }, 19201080},
        {"resolution=7\n", [] { return cfg.resolution[0] * 10000 + cfg.resolution[1]; }, 0},
        {"resolution=1\nresolution=auto\n", [] { return cfg.resolution[0]; }, 0},
        {"volume=-5\n", [] { return (int)cfg.volume; }, 100},
        {"volume=0\n", [] { return (int)cfg.volume; }, 0},
        {"volume=101\n", [] { return (int)cfg.volume; }, 100},
        {"music=2\n", [] { return (int)cfg.music; }, 1},
        {"music=2\nmusic=1\n", [] { return (int)cfg.music; }, 0},
        {"music=2\nmusic=7\n", [] { return (int)cfg.music; }, 0},
        {"shader=2 ; CRT\n", [] { return (int)cfg.shader; }, 2},
        {"shader=3# curved\n", [] { return (int)cfg.shader; }, 3},
        {"shader=5\n", [] { return (int)cfg.shader; }, 0},
        {";shader=2\n", [] { return (int)cfg.shader; }, 0},
        {"#shader=2\n", [] { return (int)cfg.shader; }, 0},
        {"  ;shader=2\n", [] { return (int)cfg.shader; }, 0},   // key "  ;shader" is unknown
        {" SHADER = 4\n", [] { return (int)cfg.shader; }, 4},
        {"overscan=7\n", [] { return (int)cfg.overscan; }, 1},
        {"overscan=0\n", [] { return (int)cfg.overscan; }, 0},
        {"no_sprite_limit=-3\n", [] { return (int)cfg.no_sprite_limit; }, 1},
        {"state_slot=9\n", [] { return (int)cfg.state_slot; }, 9},
        {"state_slot=10\n", [] { return (int)cfg.state_slot; }, 1},
        {"runahead=3\n", [] { return (int)cfg.runahead; }, 3},
        {"runahead=4\n", [] { return (int)cfg.runahead; }, 2},
        {"audio_latency=2\n", [] { return (int)cfg.audio_latency; }, 2},
        {"display_mode=abc\n", [] { return (int)cfg.display_mode; }, 0},
        {"display_mode=2\n", [] { return (int)cfg.display_mode; }, 2},
        {"A=Z\n", [] { return (int)cfg.keys[0]; }, SDLK_z},
        {"b=q\n", [] { return (int)cfg.keys[1]; }, SDLK_q},
        {"start=no such key\n", [] { return (int)cfg.keys[3]; }, SDLK_RETURN},
        {"select=left ctrl\n", [] { return (int)cfg.keys[2]; }, SDLK_LCTRL},
        {"pad_a=lb\n", [] { return (int)cfg.pads[0]; }, 9},
        {"pad_a=none\n", [] { return (int)cfg.pads[0]; }, -1},
        {"pad_rewind=LT\n", [] { return (int)cfg.pads[8]; }, 100},
        {"pad_b=nonsense\n", [] { return (int)cfg.pads[1]; }, -1},
        {"no equals sign\nwindow_size=4\n", [] { return (int)cfg.window_size; }, 4},
    };
    // Rows do not affect each other. Where a row has the same key twice the later line wins, even
    // a bad one: music=7 after music=2 ends at the default 0.
    for (const parse_case &c : cases) {
        load(c.text);
        EXPECT_EQ(c.get(), c.want) << c.text;
    }
}

TEST_F(Config, RomPathKeepsCommentMarks)
{
    // The rom line is exempt from the cutting of comments, since both marks may occur in a file
    // name. Blanks at its end are still dropped.
    load("rom=/games/a;b#c.nes   \n");
    EXPECT_STREQ(cfg.rom, "/games/a;b#c.nes");
}

TEST_F(Config, LoadReturnsWindowSizeIndex)
{
    test_write_file(ini_path, "window_size=5\n");
    config_defaults();
    // The file counts window sizes from 1 and the index from 0, so 5 becomes 4, both as the return
    // value and in window_size_idx.
    EXPECT_EQ(load_config(), 4);
    EXPECT_EQ(window_size_idx, 4);
    remove(ini_path);
    // Set to something other than the 0 that load_config returns without a file, so that a stray
    // assignment would be noticed.
    window_size_idx = 1;
    EXPECT_EQ(load_config(), 0);
    EXPECT_EQ(window_size_idx, 1);   // no file: unchanged
}

TEST_F(Config, PadLayoutMigration)
{
    // A on B and B on A, with no pad_layout line, is the default pair of older files. It is
    // replaced by the present one: button A (0) and button X (2).
    load("pad_a=B\npad_b=A\n");
    EXPECT_EQ(cfg.pads[0], 0);
    EXPECT_EQ(cfg.pads[1], 2);
    // The same pair in a file marked as layout 2 is the player's own choice and must survive.
    load("pad_a=B\npad_b=A\npad_layout=2\n");
    EXPECT_EQ(cfg.pads[0], 1);
    EXPECT_EQ(cfg.pads[1], 0);
    load("pad_a=Y\npad_b=A\n");   // not the swapped layout: kept
    EXPECT_EQ(cfg.pads[0], 3);
    EXPECT_EQ(cfg.pads[1], 0);
}

TEST_F(Config, WriteReadRoundTrip)
{
    // These three characters also serve as syntax in the file, as comment marks and as the
    // separator, so they are the hardest key names to read back.
    cfg.keys[0] = ';';
    cfg.keys[1] = '#';
    cfg.keys[2] = '=';
    cfg.keys[3] = SDLK_RSHIFT;
    cfg.keys[8] = SDLK_KP_5;
    // 100 is the left trigger and -1 no button; neither is an SDL button number, so both need
    // names of their own in the file.
    cfg.pads[0] = 100;
    cfg.pads[5] = -1;
    // From here on the values differ from the defaults, so that a setting the writer or the reader
    // forgets cannot pass by falling back to its default.
    cfg.window_size = 5;
    cfg.display_mode = 2;
    cfg.resolution[0] = 2560;
    cfg.resolution[1] = 1440;
    cfg.scaling = 0;
    cfg.aspect = 3;
    cfg.textures = 1;
    cfg.filter = 0;
    cfg.shader = 4;
    cfg.shader_strength = 2;
    cfg.overscan = 0;
    cfg.no_sprite_limit = 1;
    cfg.volume = 37;
    cfg.music = 1;
    cfg.low_latency = 0;
    cfg.runahead = 0;
    cfg.audio_latency = 2;
    cfg.rewind_enabled = 0;
    cfg.state_slot = 7;
    cfg.ra_hardcore = 1;
    // The path holds a blank and all three syntax characters. Only the first = of the line may
    // split key from value.
    snprintf(cfg.rom, sizeof cfg.rom, "/a b/c;d#e=f.nes");
    config_record before = cfg;
    ASSERT_EQ(write_config(), 0);
    // Wipes cfg, so whatever matches afterwards has come out of the file.
    config_defaults();
    load_config();
    // memcmp covers the whole record, including the bytes of rom after its terminator, so stale
    // text left there would fail as well.
    EXPECT_EQ(memcmp(&before, &cfg, sizeof cfg), 0) << test_read_file(ini_path);
    // The comparison above only tells that something differs; this loop names the action whose
    // binding was lost.
    for (int i = 0; i < NUM_ACTIONS; i++) {
        EXPECT_EQ(cfg.keys[i], before.keys[i]) << key_names[i];
        EXPECT_EQ(cfg.pads[i], before.pads[i]) << key_names[i];
    }
}

TEST_F(Config, WriterLayoutIsExact)
{
    snprintf(cfg.rom, sizeof cfg.rom, "/home/p/corvanta.nes");
    ASSERT_EQ(write_config(), 0);
    // Compared byte for byte: the order of the lines, the wording and the blanks before each
    // comment all count. A new setting or a changed default has to be entered here too. The values
    // are the defaults, apart from the rom path set above.
    const char *golden =
        "; Corvanta native port - settings (also editable from the in-game menu, Esc)\n"
        "rom=/home/p/corvanta.nes\n"
        "; keyboard: SDL key names (single letters/digits, or return, space, right shift, left ctrl, up, keypad 5 ...)\n"
        "a=X\n"
        "b=Z\n"
        "select=Right Shift\n"
        "start=Return\n"
        "up=Up\n"
        "down=Down\n"
        "left=Left\n"
        "right=Right\n"
        "rewind=Backspace\n"
        "fast_forward=Tab\n"
        "; gamepad buttons: A B X Y Back Start LB RB LS RS D-pad Up/Down/Left/Right, or none (left stick is always the d-pad)\n"
        "pad_a=A\n"
        "pad_b=X\n"
        "pad_select=Back\n"
        "pad_start=Start\n"
        "pad_up=D-pad Up\n"
        "pad_down=D-pad Down\n"
        "pad_left=D-pad Left\n"
        "pad_right=D-pad Right\n"
        "pad_rewind=RB\n"
        "pad_fast_forward=RT\n"
        "pad_layout=2           ; pad defaults NES A on A, NES B on X (older files had A on B, B on A)\n"
        "window_size=3\n"
        "display_mode=0        ; 0 windowed, 1 fullscreen, 2 fullscreen exclusive\n"
        "resolution=auto       ; auto (window size), or WxH: the window size, the display mode in exclusive fullscreen, or the render size in fullscreen\n"
        "scaling=1             ; 0 integer (exact pixels, may leave borders), 1 fit (fills the screen), 2 stretch (distorts)\n"
        "aspect=1              ; 0 square pixels, 1 4:3 CRT, 2 16:9 widescreen, 3 16:10 widescreen (map decoded beside the picture, black bars elsewhere)\n"
        "filter=2              ; 0 nearest, 1 linear, 2 sharp\n"
        "shader=0              ; 0 off, 1 scanlines, 2 CRT, 3 CRT curved, 4 glow\n"
        "shader_strength=1     ; 0 light, 1 medium, 2 strong\n"
        "overscan=1            ; crop 8 lines at the top and bottom\n"
        "no_sprite_limit=0     ; 1: draw every sprite on a line instead of 8 (no flicker)\n"
        "textures=0            ; 0 original, 1 remastered (recolored and shaded; remaster.pak next to the game adds hand-made tiles)\n"
        "low_latency=1         ; 1: frame delay, locked to the display (Windows, Android) or timer pacing without vsync (Linux); 0: plain timer (Linux: vsync)\n"
        "runahead=2            ; frames of run-ahead (0-3); Corvanta reacts 2 frames after a press\n"
        "audio_latency=1       ; 0 low (~25 ms), 1 normal (~45 ms), 2 safe (~90 ms)\n"
        "volume=100\n"
        "music=1               ; 1 original, 2 remastered (the game's notes on the SNES sound chip)\n"
        "rewind_enabled=1      ; keep a rewind history; hold the rewind key (above) to go back\n"
        "state_slot=1          ; save state slot 1-9 (F6 / F7 in game)\n"
        "ra_hardcore=0         ; RetroAchievements hardcore mode: no state loads, no rewind\n"
        ";\n"
        "; Fixed keys: Esc or Start + Select together = menu (also LT + RT on Android and the Steam Deck),\n"
        ";             P = pause, F5 = save state,\n"
        ";             F8 = load state, F6 / F7 = slot,\n"
        ";             F11 or Alt+Enter = fullscreen, F12 = screenshot, Ctrl+R = reset\n";
    EXPECT_EQ(test_read_file(ini_path), golden);
    cfg.resolution[0] = 1920;
    cfg.resolution[1] = 1080;
    ASSERT_EQ(write_config(), 0);
    // A longer value uses up the padding, so the comment stays in its column: auto with 7 blanks
    // and 1920x1080 with 2 both fill 11 characters.
    EXPECT_NE(test_read_file(ini_path).find(
                  "\nresolution=1920x1080  ; auto (window size), or WxH: the window size, the "
                  "display mode in exclusive fullscreen, or the render size in fullscreen\n"),
              std::string::npos);
}

TEST_F(Config, FailedWriteKeepsOldFile)
{
    test_write_file(ini_path, "window_size=4\n");
    // Makes the settings differ from the old file, so a write that got through would be visible.
    snprintf(cfg.rom, sizeof cfg.rom, "/x.nes");
    file_write_fn = host_short_write;
    EXPECT_EQ(write_config(), -1);
    file_write_fn = fwrite;
    EXPECT_EQ(test_read_file(ini_path), "window_size=4\n");
    EXPECT_EQ(std::string(osd_text), std::string("Could not write ") + ini_path);
    // The failed attempt must not leave its unfinished copy next to the settings either.
    EXPECT_FALSE(file_exists((std::string(ini_path) + ".tmp").c_str()));
}

TEST_F(Config, FailedCloseKeepsOldFile)
{
    test_write_file(ini_path, "window_size=4\n");
    // Closes the file for real, so no handle leaks, and then reports failure, as fclose does when
    // the last buffered bytes cannot be written. write_config must therefore look at the result of
    // the close before it gives up the old file.
    file_close_fn = [](FILE *f) {
        fclose(f);
        return EOF;
    };
    EXPECT_EQ(write_config(), -1);
    file_close_fn = fclose;
    EXPECT_EQ(test_read_file(ini_path), "window_size=4\n");
}

TEST_F(Config, NeverWrittenInTestModes)
{
    config_never_write = 1;
    // Reports success although nothing is written, so callers do not take the test mode for a disk
    // error.
    EXPECT_EQ(write_config(), 0);
    config_never_write = 0;
    EXPECT_FALSE(file_exists(ini_path));
}

TEST_F(Config, WindowSizeForConfig)
{
    int w, h;
    cfg.window_size = 3;
    cfg.aspect = 1;
    cfg.overscan = 1;
    // With overscan cropped 224 lines remain: 224 x 3 = 672 high, and 672 x 4/3 = 896 wide. Square
    // pixels give 256 x 3 = 768 instead.
    window_size_for_config(&w, &h);
    EXPECT_EQ(h, 672);
    EXPECT_EQ(w, 896);
    cfg.aspect = 0;
    window_size_for_config(&w, &h);
    EXPECT_EQ(w, 768);
    // A fixed resolution takes precedence over the window size of 3, and it is used as it stands,
    // without the aspect.
    cfg.resolution[0] = 1280;
    cfg.resolution[1] = 800;
    window_size_for_config(&w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 800);
}

}  // namespace
