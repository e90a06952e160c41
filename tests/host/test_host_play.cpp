// Playing: the pad byte rules, the menu chord's undo, the trigger chord,
// rewind cadence, the loop's passes (fast-forward, rewind, forward replay,
// run-ahead, battery checks), the play keys, pacing choices and audio.
#include <algorithm>
#include "core/sys.h"
#include "host_fixture.h"

namespace {

static std::string run_ls(const std::string &d)
{
    std::string out;
    FILE *p = popen(("ls '" + d + "'").c_str(), "r");
    char buf[256];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p)
        pclose(p);
    return out;
}

class Play : public HostDir {
protected:
    void SetUp() override
    {
        HostDir::SetUp();
        std::string p = path("game.nes");
        test_write_file(p, test_read_file(KNOWN_CART));
        ASSERT_EQ(load_rom_file(p.c_str()), 1);
        cfg.runahead = 0;
        ASSERT_EQ(main_loop_prepare(), 1);
        pad_override = 0;
        start_game();
        frames_run = 0;
        played_frames = 0;
        battery_checks = 0;
        redo_hold = 0;
        handheld = 0;
        trig_override = -1;
        ff_decide(0);
    }
    void TearDown() override
    {
        main_loop_release();
        rewind_shutdown();
        audio_out_shutdown();
        rom_ok = 0;
        state = 0;
        HostDir::TearDown();
    }
    // One played frame of the loop with this pad byte: 1 when the chord fired.
    int frame(u8 pad)
    {
        pad_override = pad;
        int before = state;
        play_pass(0, 0);
        return before == 1 && state == 0;
    }
    u8 pad_seen(u8 raw)
    {
        pad_override = raw;
        return game_pad();
    }
};

TEST_F(Play, HeldButtonsStayHiddenUntilReleased)
{
    // Resuming with A and Right held: A waits for a release, Right passes.
    pad_override = 0x81;
    start_game();
    EXPECT_EQ(pad_seen(0x81), 0x80);
    EXPECT_EQ(pad_seen(0x80), 0x80);
    EXPECT_EQ(pad_seen(0x81), 0x81);

    // Resuming with Start held: Select joining it is hidden too.
    pad_override = 0x08;
    start_game();
    EXPECT_EQ(pad_seen(0x08), 0x00);
    EXPECT_EQ(pad_seen(0x0C), 0x00);
    EXPECT_EQ(pad_seen(0x04), 0x00);
    EXPECT_EQ(pad_seen(0x00), 0x00);
    EXPECT_EQ(pad_seen(0x04), 0x04);
}

TEST_F(Play, ChordUndoesTheFramesOfItsFirstButton)
{
    struct chord_case {
        const char *name;
        std::vector<u8> pads;   // frames before the one that closes the chord
        int undone;
    };
    const chord_case cases[] = {
        {"Start on 2 frames, then Select", {0, 0, 0, 0x08, 0x08}, 2},
        {"both on the same frame", {0, 0, 0}, 0},
        {"Select held 12 frames", {0, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, 0},
        {"only held frames since play began", {0x08, 0x08, 0x08}, 3},
    };
    for (const chord_case &c : cases) {
        chord_clear();
        prev_game_pad = 0;
        suppress_mask = 0;
        for (u8 p : c.pads)
            ASSERT_EQ(frame(p), 0) << c.name;
        EXPECT_EQ(chord_rollback(rw_state), c.undone) << c.name;
        // and through the loop: the frame with both buttons opens the menu
        chord_clear();
        state = 1;
        prev_game_pad = 0;
        for (u8 p : c.pads)
            frame(p);
        EXPECT_EQ(frame(0x0C), 1) << c.name;
        EXPECT_EQ(state, 0) << c.name;
        state = 1;
    }
}

TEST_F(Play, ChordPopsTheRewindRecordsOfUndoneFrames)
{
    cfg.rewind_enabled = 1;
    for (int i = 0; i < 20; i++)
        frame(0);
    int before = rewind_count();
    frame(0x08);
    frame(0x08);   // one of these two pushes a record (every second frame)
    ASSERT_EQ(rewind_count(), before + 1);
    EXPECT_EQ(chord_rollback(rw_state), 2);
    EXPECT_EQ(rewind_count(), before);
    EXPECT_EQ(rewind_redo_count(), 0);
}

TEST_F(Play, RewindRecordCadence)
{
    std::vector<u8> buf(nes_state_size());
    rewind_clear();
    int pushed = 0;
    for (int n = 1; n <= 10; n++)
        pushed += history_step(n, buf.data(), buf.size());
    EXPECT_EQ(pushed, 5);
    // after a rewind step new records wait while the way forward exists
    rewind_push(buf.data());
    rewind_push(buf.data());
    rewind_pop(buf.data());
    ASSERT_EQ(rewind_redo_count(), 1);
    redo_hold = 90;
    pushed = 0;
    for (int n = 1; n <= 88; n++)
        pushed += history_step(n, buf.data(), buf.size());
    EXPECT_EQ(pushed, 0);
    EXPECT_EQ(history_step(89, buf.data(), buf.size()), 0);   // odd
    EXPECT_EQ(history_step(90, buf.data(), buf.size()), 1);   // hold ran out
}

TEST_F(Play, TriggerChordInTheHandheldLayout)
{
    handheld = 1;
    cfg.pads[ACT_REWIND] = 100;   // left trigger rewinds
    hotkey_override = -1;
    // both triggers within 5 updates: the menu chord, never a rewind step
    trig_override = 1;
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(trig_update(), 0);
        EXPECT_EQ(hotkey_held(ACT_REWIND), 0);
    }
    trig_override = 3;
    EXPECT_EQ(trig_update(), 1);
    EXPECT_EQ(hotkey_held(ACT_REWIND), 0);
    EXPECT_EQ(trig_update(), 0);   // latched until both are up
    trig_override = 1;
    for (int i = 0; i < 8; i++) {
        trig_update();
        EXPECT_EQ(hotkey_held(ACT_REWIND), 0);   // still latched
    }
    trig_override = 0;
    trig_update();
    // the left trigger alone counts after six updates on its own
    trig_override = 1;
    for (int i = 1; i <= 7; i++) {
        trig_update();
        EXPECT_EQ(hotkey_held(ACT_REWIND), i > 5 ? 1 : 0) << i;
    }
    handheld = 0;
    trig_override = -1;
}

TEST_F(Play, FastPassRunsEightFramesAndDropsTheirSound)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(audio_out_init(48000, 1), 1) << SDL_GetError();
    SDL_PauseAudioDevice(audio_out_device(), 1);
    audio_out_clear();
    Uint32 prefill = SDL_GetQueuedAudioSize(audio_out_device());
    EXPECT_EQ(prefill, 960u * 4);
    play_pass(1, 0);
    EXPECT_EQ(frames_run, 8);
    EXPECT_EQ(played_frames, 8);
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio_out_device()), prefill);
    EXPECT_EQ(apu_samples_available(), 0);
    EXPECT_EQ(audio_out_rate(), 48000);
    play_pass(0, 0);
    EXPECT_EQ(frames_run, 9);
    EXPECT_GT(SDL_GetQueuedAudioSize(audio_out_device()), prefill);
}

TEST_F(Play, RunAheadRunsExtraFramesThatAreNotKept)
{
    cfg.runahead = 2;
    u64 f0 = sys.frames;
    play_pass(0, 0);
    EXPECT_EQ(frames_run, 3);
    EXPECT_EQ(played_frames, 1);
    play_pass(1, 0);   // no run-ahead on a fast pass
    EXPECT_EQ(frames_run, 11);
    (void)f0;
}

TEST_F(Play, RewindWithEmptyHistoryRunsNoFrame)
{
    rewind_clear();
    rewind_pass(0);
    EXPECT_EQ(frames_run, 0);
    EXPECT_STREQ(osd_text, "<< Rewind   (the start of the history)");
    redo_pass(0);
    EXPECT_EQ(frames_run, 0);
    EXPECT_STREQ(osd_text, ">> Back where the rewind began");
}

TEST_F(Play, ForwardReplayAfterARewind)
{
    cfg.rewind_enabled = 1;
    for (int i = 0; i < 200; i++)
        play_pass(0, 0);
    ASSERT_EQ(rewind_count(), 99);   // 100 records pushed, the first has no record
    for (int i = 0; i < 40; i++)
        rewind_pass(0);
    EXPECT_STREQ(osd_text, "<< Rewind   1 s of history left");
    EXPECT_EQ(rewind_redo_count(), 40);
    // the first pass of a fast-forward press with redo records replays
    EXPECT_EQ(ff_decide(1), 2);
    EXPECT_EQ(ff_decide(1), 2);
    redo_pass(0);
    EXPECT_STREQ(osd_text, ">> Forward   1 s to where the rewind began");
    ff_decide(0);
    for (int i = 0; i < 39; i++)
        redo_pass(0);
    EXPECT_EQ(ff_decide(1), 1);   // nothing left to replay: a fast press
    ff_decide(0);
    cfg.rewind_enabled = 0;
    rewind_pop(rw_state);
    EXPECT_EQ(ff_decide(1), 1);   // rewind off: never a replay
}

TEST_F(Play, BatteryChecksCountPlayedAndFastFramesOnly)
{
    for (int i = 0; i < 59; i++)
        play_pass(0, 0);
    EXPECT_EQ(battery_checks, 0);
    play_pass(0, 0);
    EXPECT_EQ(battery_checks, 1);
    for (int i = 0; i < 30; i++)
        rewind_pass(0);
    EXPECT_EQ(battery_checks, 1);
    for (int i = 0; i < 15; i++)
        play_pass(1, 0);   // 120 fast frames
    EXPECT_EQ(battery_checks, 3);
}

TEST_F(Play, PlayKeys)
{
    auto key = [](SDL_Keycode k, Uint16 mod = 0) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        e.key.keysym.mod = mod;
        handle_event(&e);
    };
    cfg.state_slot = 1;
    key(SDLK_F6);
    EXPECT_EQ(cfg.state_slot, 9);
    key(SDLK_F7);
    EXPECT_EQ(cfg.state_slot, 1);
    key(SDLK_F5);
    EXPECT_STREQ(osd_text, "State saved to slot 1");
    EXPECT_TRUE(file_exists(path("saves/game.state1").c_str()));
    key(SDLK_p);
    EXPECT_EQ(paused, 1);
    key(SDLK_p);
    EXPECT_EQ(paused, 0);
    key(SDLK_r, KMOD_LCTRL);
    EXPECT_STREQ(osd_text, "Reset");
    int ov = cfg.overscan;
    key(SDLK_F2);
    EXPECT_EQ(cfg.overscan, !ov);
    key(SDLK_F12);
    std::string shots = run_ls(path("screenshots"));
    EXPECT_EQ(shots.substr(0, 5), "game_") << shots;
    EXPECT_EQ(shots.size(), 5u + 15 + 4 + 1) << shots;   // game_YYYYMMDD_HHMMSS.png
    // Pause, then the chord: the menu opens and pause ends.
    key(SDLK_p);
    pad_override = 0x0C;
    prev_game_pad = 0;
    EXPECT_EQ(chord_pressed(game_pad()), 1);
    key(SDLK_ESCAPE);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(paused, 0);
}

TEST(Pacing, ModeChoice)
{
    struct pace_case {
        double hz;
        int low_latency, vblank_ok, mode, div;
    };
    const pace_case cases[] = {
        {144, 1, 1, 0, 1},    // 72 Hz per frame: 19.8 % off
        {120, 1, 1, 1, 2},    // 60 Hz per frame: phase-lock, 2 vblanks
        {120, 1, 0, 2, 2},    // no vblank wait: vsynced present
        {60, 0, 1, 0, 1},     // low latency off: timer
        {60, 1, 0, 2, 1},
        {59.94, 1, 0, 2, 1},
        {75, 1, 1, 0, 1},
        {240, 1, 1, 1, 4},
        {0, 1, 1, 0, 1},      // unknown rate
        {30, 1, 1, 0, 1},     // k = 1 (at least 1), 50 % off
    };
    for (const pace_case &c : cases) {
        int div = 0;
        EXPECT_EQ(pace_choose(c.hz, c.low_latency, c.vblank_ok, &div), c.mode) << c.hz;
        EXPECT_EQ(div, c.div) << c.hz;
    }
}

TEST(Pacing, SetupWithAnInjectedRefreshRate)
{
    SDL_Surface *surf = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = SDL_CreateSoftwareRenderer(surf);
    ASSERT_NE(renderer, nullptr);
    config_defaults();
    refresh_override = 144;
    setup_sync();
    EXPECT_EQ(pace_mode, 0);
    EXPECT_EQ(vsync_div, 1);
    EXPECT_EQ(refresh_hz, 144);
    refresh_override = 60;
    cfg.low_latency = 0;
    setup_sync();
    EXPECT_EQ(pace_mode, 0);
    cfg.low_latency = 1;
    refresh_override = 120;
    setup_sync();
    // no vblank wait on this platform: vsynced present when the renderer
    // takes vsync, else the timer; two vblanks per frame either way
    int vsync_ok = SDL_RenderSetVSync(renderer, 1) == 0;
    EXPECT_EQ(pace_mode, vsync_ok ? 2 : 0);
    EXPECT_EQ(vsync_div, 2);
    refresh_override = 0;
    setup_sync();
    EXPECT_EQ(pace_mode, 0);
    EXPECT_EQ(refresh_hz, 0);
    refresh_override = -1;
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    SDL_FreeSurface(surf);
}

TEST(Audio, RateLaw)
{
    struct law_case {
        int queued, target;
        double trim_in;
        int rate;
        double trim_out;
    };
    const law_case cases[] = {
        {32, 32, 0, 48000, 0},
        {32, 32, 0.005, 48240, 0.005},
        {0, 32, 0, 48577, 2.4e-5},             // 48,000 x 1.012024 + 0.5
        {64, 32, 0, 47423, -2.4e-5},           // twice the target: 0.988 - 0.000024
        {500, 32, 0, 47423, -2.4e-5},          // e limited to -1
        {0, 16, 0.01, 49056, 0.01},            // trim at its ceiling
        {16, 32, 0, 48289, 1.2e-5},            // e = 0.5: 48,288.58 + 0.5
    };
    for (const law_case &c : cases) {
        double t = c.trim_in;
        EXPECT_EQ(audio_rate_law(c.queued, c.target, 48000, &t), c.rate) << c.queued;
        EXPECT_NEAR(t, c.trim_out, 1e-12) << c.queued;
    }
    double t = 0;
    int frames = 0;
    while (t < 0.01 && frames < 1000) {
        audio_rate_law(0, 32, 48000, &t);
        frames++;
    }
    EXPECT_EQ(frames, 417);
    audio_rate_law(0, 32, 48000, &t);
    EXPECT_EQ(t, 0.01);
}

TEST(Audio, VolumeScaling)
{
    s16 s[6] = {-3, 3, 32767, -32768, 100, -1};
    audio_scale(s, 6, 50);
    EXPECT_EQ(s[0], -1);
    EXPECT_EQ(s[1], 1);
    EXPECT_EQ(s[2], 16383);
    EXPECT_EQ(s[3], -16384);
    EXPECT_EQ(s[4], 50);
    EXPECT_EQ(s[5], 0);
    s16 z[2] = {1234, -1234};
    audio_scale(z, 2, 0);
    EXPECT_EQ(z[0], 0);
    EXPECT_EQ(z[1], 0);
}

TEST(Audio, SafePresetPrefill)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(audio_out_init(48000, 2), 1) << SDL_GetError();
    SDL_PauseAudioDevice(audio_out_device(), 1);
    audio_out_clear();
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio_out_device()), 9600u);
    EXPECT_EQ(audio_out_queued_ms(), 50);
    audio_out_set_preset(0);   // reopened with the Low preset's prefill
    SDL_PauseAudioDevice(audio_out_device(), 1);
    audio_out_clear();
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio_out_device()), 1920u);
    audio_out_shutdown();
    EXPECT_EQ(audio_out_queued_ms(), 0);
}

}  // namespace

namespace {

// The known cartridge's tone (pulse 1, period 253: 1,789,773 / 16 / 254 =
// 440.4 Hz) as SDL's disk audio driver writes it, at volumes 100, 50 and 0.
TEST_F(Play, KnownToneThroughTheDiskDriver)
{
    const char *old_driver = getenv("SDL_AUDIODRIVER");
    std::string keep = old_driver ? old_driver : "";
    int peaks[3] = {0, 0, 0};
    const int volumes[3] = {100, 50, 0};
    for (int v = 0; v < 3; v++) {
        std::string file = path("tone.raw");
        remove(file.c_str());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "2", 1);   // ms per 512-frame buffer: faster than real time
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(audio_out_init(48000, 1), 1) << SDL_GetError();
        cfg.volume = volumes[v];
        for (int f = 0; f < 90; f++) {
            play_pass(0, 0);
            // Keep pace with the driver as the program's pacing would: the
            // pump drops what would overfill the queue, and this machine's
            // speed must not decide how much of the tone is written.
            for (int w = 0; w < 2000 && audio_out_queued_ms() > 40; w++)
                SDL_Delay(1);
        }
        for (int w = 0; w < 60000 && SDL_GetQueuedAudioSize(audio_out_device()) > 0; w++)
            SDL_Delay(1);   // until the driver has written everything queued (bounded for a loaded machine)
        audio_out_shutdown();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::string raw = test_read_file(file);
        ASSERT_GT(raw.size(), 4u * 24000) << volumes[v];
        const s16 *s = (const s16 *)raw.data();
        size_t n = raw.size() / 2;
        std::vector<int> periods;
        long last_rise = -1;
        int peak = 0;
        for (size_t i = 2; i < n; i += 2) {
            EXPECT_EQ(s[i], s[i + 1]) << "mono on both channels";
            if (s[i] > peak)
                peak = s[i];
            if (s[i - 2] == 0 && s[i] == 0) {
                last_rise = -1;   // a stretch of silence between chunks
                continue;
            }
            if (s[i - 2] < 0 && s[i] >= 0) {
                long at = (long)(i / 2);
                if (last_rise >= 0)
                    periods.push_back((int)(at - last_rise));
                last_rise = at;
            }
        }
        peaks[v] = peak;
        if (volumes[v] == 0) {
            EXPECT_EQ(peak, 0);
            continue;
        }
        ASSERT_GT(periods.size(), 50u) << volumes[v];
        std::sort(periods.begin(), periods.end());
        double median = periods[periods.size() / 2];
        // 48,000 / 440.4 = 109 samples; the rate control moves it by up to 2.2 %
        EXPECT_NEAR(median, 109.0, 4.0) << volumes[v];
    }
    EXPECT_GT(peaks[0], 2000);
    EXPECT_NEAR(peaks[1], peaks[0] / 2, 2);
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    setenv("SDL_AUDIODRIVER", keep.empty() ? "dummy" : keep.c_str(), 1);
}

}  // namespace
