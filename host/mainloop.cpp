// The main loop: one presented picture per pass, paced to the display's
// vertical blank when it refreshes at a whole multiple of the console's
// frame rate, else to a timer; fast-forward, rewind with forward replay,
// run-ahead, the play keys and the pacing statistics.
#include <cmath>
#include <cstring>
#include <ctime>
#include "core/sys.h"
#include "host/host.h"
#include "host/touchpad.h"

// Each pass waits until shortly before its deadline, reads events, runs one of the menu, paused,
// rewind, replay or play branches, presents, and then corrects its timing estimates.
// main_loop_prepare must succeed first, since it picks the pacing and allocates the two state
// buffers the passes share. Event handlers change state, paused and running, which the loop reads
// again after polling. play_pass feeds the history that rewind_pass and redo_pass restore through
// rw_state. Times are in milliseconds.
static const double NES_HZ = 60.0988;
static const char *const pace_names[3] = {"timer", "vblank phase-lock", "vsynced present"};

int pace_mode;
double refresh_hz;
double refresh_override = -1;
// Display refreshes per console frame, for example 2 on a 120 Hz display.
int vsync_div = 1;
int running = 1;
int paused;
int restart_after_quit;
long played_frames;
// rw_state carries states to and from the history; scratch_state keeps the present while extra
// frames are run for their picture. Both hold state_size bytes.
u8 *rw_state;
u8 *scratch_state;
FILE *stats_file;
int battery_checks;
int frames_run;   // every nes_run_frame of the loop, for tests

static u64 state_size;
static int ff_was_held, ff_redo;
// work estimates the time from waking to presenting, and margin is the slack added to it. Together
// they set how long before a deadline pace_wait returns.
static double period, vblank_period, work = 2, margin = 2;
static double timer_deadline, lock_base, last_vblank, last_present_end;
static int remeasure;
static long missed;

// Returns an index into pace_names. At 120 Hz k is 2, and 60 is within 2.5 percent of NES_HZ, so
// the display can set the pace; at 144 Hz k is also 2, but 72 is too far off and the timer is
// used.
int pace_choose(double hz, int low_latency, int vblank_ok, int *div)
{
    *div = 1;
    if (hz <= 0)
        return 0;
    int k = (int)(hz / 60 + 0.5);
    // Rates below 30 Hz round to 0, which would divide by zero below.
    if (k < 1)
        k = 1;
    if (fabs(hz / k - NES_HZ) / NES_HZ < 0.025 && low_latency) {
        *div = k;
        return vblank_ok ? 1 : 2;
    }
    return 0;
}

void setup_sync(void)
{
    refresh_hz = 0;
    SDL_DisplayMode m;
    if (refresh_override >= 0)
        refresh_hz = refresh_override;
    else if (window && SDL_GetWindowDisplayMode(window, &m) == 0 && m.refresh_rate > 0)
        refresh_hz = m.refresh_rate;
    pace_mode = 0;
    vsync_div = 1;
    int div;
    // With 0 for vblank_ok the answer only says whether the display suits. The mode itself is
    // settled below by trying each method in turn.
    int want = pace_choose(refresh_hz, cfg.low_latency, 0, &div);
    if (want) {
        vsync_div = div;
        if (gpu_sync_vblank_init(window)) {
            pace_mode = 1;
        } else if (renderer && SDL_RenderSetVSync(renderer, 1) == 0) {
            pace_mode = 2;
            printf("pacing: %s, display %.0f Hz, %d vblank(s) per frame\n", pace_names[pace_mode],
                   refresh_hz, vsync_div);
            // Leaves early because the code below turns vsync off again, which is meant for the
            // other two modes.
            return;
        }
    }
    if (renderer)
        SDL_RenderSetVSync(renderer, 0);
    printf("pacing: %s, display %.0f Hz, %d vblank(s) per frame\n", pace_names[pace_mode],
           refresh_hz, vsync_div);
}

// Can be called again, since the earlier buffers are freed first. Returns 0 only when a state
// buffer cannot be allocated; a failed rewind ring is reported and play goes on without it.
int main_loop_prepare(void)
{
    gpu_sync_timer_begin();
    setup_sync();
    state_size = nes_state_size();
    free(rw_state);
    free(scratch_state);
    // malloc(0) may return null, which would look like a failed allocation, so at least one byte
    // is requested.
    rw_state = (u8 *)malloc(state_size ? state_size : 1);
    scratch_state = (u8 *)malloc(state_size ? state_size : 1);
    if (!rw_state || !scratch_state)
        return 0;
    pad_alloc_ring(state_size);
    if (!rewind_init(state_size, 33554432))
        fprintf(stderr, "rewind: out of memory, disabled\n");
    if (stats_file)
        fprintf(stats_file, "pacing: %s, display %.0f Hz, %d vblank(s) per frame, run-ahead %d\n",
                pace_names[pace_mode], refresh_hz, vsync_div, cfg.runahead);
    return 1;
}

void main_loop_release(void)
{
    free(scratch_state);
    free(rw_state);
    // Cleared so that a later main_loop_prepare does not free the same blocks again.
    scratch_state = rw_state = nullptr;
    pad_free_ring();
}

// Counts run-ahead and restored frames too, so frames_run can run ahead of played_frames.
static void run_frame(void)
{
    nes_run_frame();
    frames_run++;
}

static int rewind_usable(void) { return cfg.rewind_enabled && !ach_hardcore(); }

// Loads rw_state and drops sound, music and chord data belonging to the time just left. One frame
// is then run with the live pad so there is a picture and sound from the restored point.
static void restore_and_run(void)
{
    nes_state_load(rw_state, state_size);
    apu_flush_samples();
    snesmusic_reset();
    chord_clear();
    nes_set_pad(0, game_pad());
    run_frame();
    audio_out_pump(0, cfg.volume);
}

void rewind_pass(double t)
{
    redo_hold = 90;
    if (rewind_pop(rw_state)) {
        restore_and_run();
        // Thirty stored states are shown as one second, so a count of 90 reads as 3 s.
        snprintf(osd_text, sizeof osd_text, "<< Rewind   %d s of history left", rewind_count() / 30);
    } else {
        snprintf(osd_text, sizeof osd_text, "<< Rewind   (the start of the history)");
    }
    // Moved on with every pass, so the text stays while the key is held and for 300 ms after.
    osd_until = t + 300;
}

void redo_pass(double t)
{
    // Once the replay runs out nothing is restored and no frame is run, so the game stands still
    // until the key is released.
    if (rewind_redo(rw_state)) {
        restore_and_run();
        snprintf(osd_text, sizeof osd_text, ">> Forward   %d s to where the rewind began",
                 rewind_redo_count() / 30);
    } else {
        snprintf(osd_text, sizeof osd_text, ">> Back where the rewind began");
    }
    osd_until = t + 300;
}

// The kind of this pass while the fast-forward key is held: 1 fast (8
// frames, no wait), 2 forward replay; fixed at the first pass of a press.
int ff_decide(int held)
{
    if (!held) {
        ff_was_held = ff_redo = 0;
        return 0;
    }
    // Decided only on the first pass of a press. Otherwise a replay that ran out would turn into 8
    // frames a pass under the same held key.
    if (!ff_was_held && rewind_usable() && rewind_redo_count() >= 1)
        ff_redo = 1;
    ff_was_held = 1;
    return ff_redo ? 2 : 1;
}

static void run_ahead_and_draw(int frames)
{
    // The extra frames reuse the last pad value, and the saved state is loaded again after
    // drawing. With 2 frames, a game at frame 100 shows frame 102 and still continues with 101. If
    // the save fails, the present frame is drawn.
    if (frames >= 1 && nes_state_save(scratch_state, state_size) == 0) {
        for (int i = 0; i < frames; i++)
            run_frame();
        draw_game_ex(0);
        nes_state_load(scratch_state, state_size);
    } else {
        draw_game_ex(0);
    }
}

void play_pass(int fast, double)
{
    int n = fast ? 8 : 1;
    for (int f = 0; f < n; f++) {
        u8 pad = game_pad();
        // Bits 2 and 3 must both be down now and not both on the frame before, so holding them
        // does not open the menu again.
        if ((pad & 0x0C) == 0x0C && (prev_game_pad & 0x0C) != 0x0C) {
            prev_game_pad = pad;
            // The frames run here with an empty pad serve only the picture behind the menu, since
            // the state saved just before is loaded again. Their number follows the run-ahead
            // setting, with at least one.
            if (chord_rollback(rw_state) > 0 && nes_state_save(scratch_state, state_size) == 0) {
                nes_set_pad(0, 0);
                int k = cfg.runahead > 1 ? cfg.runahead : 1;
                for (int i = 0; i < k; i++)
                    run_frame();
                nes_state_load(scratch_state, state_size);
            }
            open_menu();
            draw_menu();
            // Leaves the remaining fast frames unrun, and the menu just drawn is this pass's
            // picture.
            return;
        }
        prev_game_pad = pad;
        chord_record(pad);
        nes_set_pad(0, pad);
        run_frame();
        ach_frame();
        // A fast pass makes eight frames of sound in one pass, so it asks the output to drop.
        audio_out_pump(fast ? 1 : 0, cfg.volume);
        played_frames++;
        // About once a second of play, counted in game frames, so fast-forward checks more often
        // in real time.
        if (played_frames % 60 == 0) {
            battery_checks++;
            battery_check(0);
        }
        if (rewind_usable() && history_step((int)played_frames, rw_state, state_size))
            chord_mark_pushed();
    }
    if (cfg.runahead >= 1 && !fast)
        run_ahead_and_draw(cfg.runahead);
    else
        draw_game_ex(0);
    draw_overlays(1);
}

void screenshot_key(void)
{
    char dir[1200], path[1800];
    // data_dir is joined without a separator, so it must already end with one.
    snprintf(dir, sizeof dir, "%sscreenshots", data_dir);
    make_dir(dir);
    time_t t = time(nullptr);
    struct tm tmv;
    localtime_r(&t, &tmv);
    snprintf(path, sizeof path, "%s/%s_%04d%02d%02d_%02d%02d%02d.png", dir, rom_name,
             tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    if (write_frame_png(path) == 0)
        printf("screenshot: %s\n", path);
    else
        osd("Could not write %s", path);
    fflush(stdout);
}

static void play_key(const SDL_KeyboardEvent *k)
{
    SDL_Keycode sym = k->keysym.sym;
    Uint16 mod = k->keysym.mod;
    if (sym == SDLK_ESCAPE || sym == SDLK_AC_BACK) {
        open_menu();
    } else if ((sym == SDLK_RETURN && (mod & KMOD_ALT)) || sym == SDLK_F11) {
        toggle_fullscreen();
    } else if (sym == SDLK_p) {
        paused = !paused;
        // Clears queued sound on both pausing and resuming.
        audio_out_clear();
    } else if (sym == SDLK_r && (mod & KMOD_CTRL)) {
        // The rewind history survives this reset, unlike the one main_loop does for hardcore mode.
        nes_reset();
        ach_reset();
        chord_clear();
        osd("Reset");
    } else if (sym == SDLK_F2) {
        cfg.overscan = !cfg.overscan;
        apply_graphics();
    } else if (sym == SDLK_F5) {
        if (rom_ok)
            state_save();
    } else if (sym == SDLK_F6) {
        select_slot(cfg.state_slot - 1);
    } else if (sym == SDLK_F7) {
        select_slot(cfg.state_slot + 1);
    } else if (sym == SDLK_F8) {
        state_load();
    } else if (sym == SDLK_F12) {
        screenshot_key();
    }
}

void handle_event(const SDL_Event *e)
{
    switch (e->type) {
    case SDL_QUIT:
        running = 0;
        return;
    case SDL_APP_TERMINATING:
    case SDL_APP_WILLENTERBACKGROUND:
        // A mobile system may end a background program without another event, so the battery file
        // and settings are written now.
        battery_check(1);
        write_config();
        return;
    case SDL_APP_DIDENTERFOREGROUND:
        audio_out_clear();
        return;
    case SDL_DROPFILE: {
        // Taken before the load, so the branches below judge by the state in which the file was
        // dropped.
        int playing = state == 1;
        if (load_rom_file(e->drop.file)) {
            // The dropped game plays on from power-on: it counts as started.
            if (playing)
                game_started = 1;
        } else if (playing) {
            osd("%s", rom_status);
        }
        // SDL hands the path string to the receiver, which must free it whether or not the load
        // worked.
        SDL_free(e->drop.file);
        menu.cur_tab = rom_ok ? TAB_PLAY : TAB_ROM;
        menu.focus = 1;
        ui_select_first(&menu);
        return;
    }
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        input_handle_event(e);
        refresh_controls_help();
        return;
    default:
        break;
    }
    if (touchpad_enabled()) {
        int ow = 0, oh = 0;
        if (renderer)
            SDL_GetRendererOutputSize(renderer, &ow, &oh);
        // Touch is offered the event before the keys and the menu. Its nonzero answer opens the
        // menu only during play; otherwise the event goes on below.
        if (touchpad_handle_event(e, ow, oh, state == 1) && state == 1) {
            open_menu();
            return;
        }
    }
    if (state == 1) {
        // Key repeats are skipped, or a held key would toggle pause or fullscreen over and over.
        // Game buttons need no case here because game_pad polls them.
        if (e->type == SDL_KEYDOWN && !e->key.repeat)
            play_key(&e->key);
        else if (e->type == SDL_CONTROLLERBUTTONDOWN &&
                 (e->cbutton.button == SDL_CONTROLLER_BUTTON_GUIDE ||
                  e->cbutton.button == SDL_CONTROLLER_BUTTON_LEFTSHOULDER))
            open_menu();
        return;
    }
    // While a row is edited every key goes to the menu (F11 can be bound).
    if (e->type == SDL_KEYDOWN && !e->key.repeat && menu.edit == 0 &&
        (e->key.keysym.sym == SDLK_F11 ||
         (e->key.keysym.sym == SDLK_RETURN && (e->key.keysym.mod & KMOD_ALT)))) {
        toggle_fullscreen();
        return;
    }
    menu_event(e);
}

static void pace_wait(double *deadline_out)
{
    double now = now_ms(), deadline;
    if (pace_mode == 2) {
        // Takes the later of the expected refresh and the timer, so a display slightly faster than
        // the console does not speed the game up.
        double v = last_present_end + vsync_div * vblank_period;
        deadline = v > timer_deadline ? v : timer_deadline;
    } else if (pace_mode == 1) {
        deadline = lock_base;
        // Steps by whole refreshes to the first one that work and margin still allow, so a late
        // pass aims at the next reachable refresh, not one already gone.
        while (deadline <= now + work + margin)
            deadline += vblank_period;
        lock_base = deadline;
    } else {
        deadline = timer_deadline;
    }
    for (;;) {
        double remaining = deadline - work - margin - now_ms();
        if (remaining <= 0.05)
            break;
        // A sleep may overrun, so the last 2 ms are spent checking the clock.
        if (remaining > 2)
            SDL_Delay(1);
    }
    // Counted from the deadline, not from the present time, so small wake-up errors do not add up.
    timer_deadline = deadline + period;
    *deadline_out = deadline;
}

void main_loop(void)
{
    period = 1000.0 / NES_HZ;
    vblank_period = 1000.0 / (refresh_hz > 0 ? refresh_hz : 60);
    double start = now_ms();
    timer_deadline = start + period;
    lock_base = start + vsync_div * vblank_period;
    last_vblank = 0;
    remeasure = 0;
    double sum_frame = 0, sum_lat = 0, sum_work = 0, last_t1 = start;
    int stat_n = 0;
    while (running) {
        int playing = state == 1;
        // Called on every pass, even in the menu, because a call with 0 releases the latch. Only
        // result 1 skips the wait; a replay keeps normal speed.
        int fast = ff_decide(playing && !paused && hotkey_held(ACT_FAST_FORWARD)) == 1;
        double deadline = timer_deadline;
        if (!fast)
            pace_wait(&deadline);
        double wake = now_ms();
        SDL_Event e;
        // Polled after the wait, so the frame uses input read as close as possible to its
        // presentation.
        while (SDL_PollEvent(&e)) {
            handle_event(&e);
            if (!running)
                break;
        }
        if (!running)
            break;
        ach_pump();
        if (rom_ok && ach_take_reset_request()) {
            nes_reset();
            ach_reset();
            // Clears the states from before the reset, so they cannot be brought back.
            rewind_clear();
            chord_clear();
            osd("Game reset for hardcore mode");
        }
        playing = state == 1;
        int skip_account = 0;
        if (!playing) {
            refresh_update_items();
            // A loaded game not yet started runs behind the menu with an empty pad; once started,
            // it stands still there.
            if (rom_ok && !game_started) {
                nes_set_pad(0, 0);
                run_frame();
                audio_out_pump(0, cfg.volume);
            }
            draw_menu();
        } else if (paused) {
            if (chord_pressed(game_pad())) {
                open_menu();
                draw_menu();
            } else {
                draw_game_ex(0);
                draw_overlays(1);
            }
        } else if (rewind_usable() && hotkey_held(ACT_REWIND) && !fast) {
            rewind_pass(wake);
            draw_game_ex(0);
            draw_overlays(1);
            // Rewind passes are kept out of the work estimate and so do not change how early
            // normal passes wake.
            skip_account = 1;
        } else if (ff_redo) {
            redo_pass(wake);
            draw_game_ex(0);
            draw_overlays(1);
        } else {
            play_pass(fast, wake);
        }
        double t0 = now_ms();
        if (renderer)
            SDL_RenderPresent(renderer);
        double t1 = now_ms();
        last_present_end = t1;
        double w = t0 - wake;
        if (!skip_account) {
            // Rises at once to a longer pass but falls by only 0.5 percent of the difference: from
            // 4 ms, a 2 ms pass gives 3.99.
            work = w > work ? w : 0.995 * work + 0.005 * w;
            if (fast) {
                // Fast passes never waited, so both clocks restart from now and the first normal
                // pass waits properly.
                timer_deadline = t1 + period;
                lock_base = t1 + vsync_div * vblank_period;
                continue;
            }
        }
        if (deadline < t0) {
            missed++;
            // Each miss adds 0.5 ms, up to 6, and each pass in time takes back 0.01, so one miss
            // takes about 50 passes to undo.
            margin = margin + 0.5 < 6 ? margin + 0.5 : 6;
        } else if (margin > 2) {
            margin -= 0.01;
        }
        // More than four periods behind, about 67 ms, the backlog is dropped; otherwise many
        // passes would run without waiting to catch up.
        if (timer_deadline + 4 * period < t1)
            timer_deadline = t1 + period;
        if (pace_mode == 1) {
            double vt;
            // A present that blocked and returned near the deadline is taken as the refresh
            // itself, so no separate wait is needed.
            if (t1 - t0 > 0.8 && fabs(t1 - deadline) < vblank_period / 4) {
                vt = t1;
            } else if (remeasure >= 2) {
                remeasure--;
                vt = deadline;
            } else if (gpu_sync_wait_vblank()) {
                vt = now_ms();
                if (last_vblank > 0) {
                    double d = vt - last_vblank;
                    // Whole refreshes since the last measurement: at 16.67 ms, a gap of 2000 ms
                    // gives 120. Dividing by it spreads the timing error, and results more than 2
                    // percent off are discarded.
                    int m = (int)(d / vblank_period + 0.5);
                    if (m >= 1 && m <= 4000 && fabs(d / m - vblank_period) < 0.02 * vblank_period)
                        vblank_period = 0.9 * vblank_period + 0.1 * d / m;
                }
                last_vblank = vt;
                remeasure = 120;
            } else {
                remeasure = 120;
                vt = deadline;
            }
            lock_base = vt + vsync_div * vblank_period;
        }
        if (stats_file && playing && !paused) {
            sum_frame += t1 - last_t1;
            sum_lat += t1 - wake;
            sum_work += w;
            // Figures are averages over 60 counted passes; menu and paused passes are left out.
            if (++stat_n == 60) {
                double fr = sum_frame / 60;
                fprintf(stats_file,
                        "%s: frame %.3f ms (%.2f fps)  input->present %.2f ms  work %.2f ms  "
                        "margin %.1f ms  vblank %.3f ms  audio queued %d ms  apu rate %d  missed "
                        "deadlines %ld%s\n",
                        pace_names[pace_mode], fr, fr > 0 ? 1000 / fr : 0.0, sum_lat / 60,
                        sum_work / 60, margin, vblank_period, audio_out_queued_ms(),
                        audio_out_rate(), missed, "");
                fflush(stats_file);
                sum_frame = sum_lat = sum_work = 0;
                stat_n = 0;
            }
        }
        // Updated outside the statistics test, so time in the menu or paused is not added to the
        // next frame time.
        last_t1 = t1;
    }
}
