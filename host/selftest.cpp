// Self-tests. Each returns the process exit code: 0 when every check passed
// and every file was written, 1 otherwise. A test never stops at its first
// failing check (the rewind test stops at the first failing step of its
// sequence and reports the totals reached).
#include "host/selftest.h"
#include <cstdlib>
#include <cstring>
#include "core/apu.h"
#include "core/cart.h"
#include "core/ppu.h"
#include "core/sys.h"
#include "host/host.h"
#include "host/touchpad.h"

// Runs the command-line checks and screenshots that selftest_dispatch selects. The checks drive
// the machine frame by frame with fixed input and compare digests of the picture or of the whole
// state, so the same start and the same pads must give the same numbers. Input comes through
// pad_override and trig_override instead of real devices, and the tests using them set them back
// to -1 at the end. The screenshot modes draw through the normal drawing functions and save what
// was drawn.
static int chord_test_frames;

// 64-bit FNV-1a: each byte is mixed in before the multiplication, so the order of bytes matters.
// With n = 0 the result is the starting constant.
u64 fnv1a64(const void *data, size_t n)
{
    const u8 *p = (const u8 *)data;
    u64 h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; i++) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

u64 frame_digest(void) { return fnv1a64(ppu.frame, sizeof ppu.frame); }

// Digest of a whole save state taken with the sample ring's positions at 0,
// so that pending sound does not count.
u64 state_digest(void)
{
    u64 n = nes_state_size();
    u8 *buf = (u8 *)malloc(n ? n : 1);
    if (!buf) return 0;
    u32 w = apu.ring_w, r = apu.ring_r;
    // The positions are zeroed only for the save and put back right after, so sound still waiting
    // in the ring is not lost.
    apu.ring_w = apu.ring_r = 0;
    int rc = nes_state_save(buf, n);
    apu.ring_w = w;
    apu.ring_r = r;
    // A failed save gives 0, the same value as a failed allocation.
    u64 h = rc == 0 ? fnv1a64(buf, n) : 0;
    free(buf);
    return h;
}

// Plays one frame in the order the chord code relies on: read the pad, test the chord, record the
// state, run. It returns 1 when the chord fired, in which case no frame is run and undone receives
// the rollback result; otherwise undone is left alone.
int chord_test_step(u8 pad, void *buffer, int *undone)
{
    pad_override = pad;
    u8 p = game_pad();
    if (chord_pressed(p)) {   // stores p as prev_game_pad
        *undone = chord_rollback(buffer);
        return 1;
    }
    chord_record(p);
    nes_set_pad(0, p);
    nes_run_frame();
    // Every second frame makes a rewind record, and the mark ties it to the chord slot just
    // written. Without the mark a rollback would leave the record of an undone frame in the
    // history.
    if (chord_test_frames++ & 1) {
        if (nes_state_save(buffer, nes_state_size()) == 0) {
            rewind_push(buffer);
            chord_mark_pushed();
        }
    }
    return 0;
}

int trig_step(int override_value, int *held)
{
    trig_override = override_value;
    int fired = trig_update();   // outside the handheld layout: 0, trig_now held at 0
    *held = hotkey_held(ACT_FAST_FORWARD);
    return fired;
}

static int no_rom(const char *name)
{
    fprintf(stderr, "%s: no valid ROM (%s)\n", name, rom_status);
    return 1;
}

static void run_frames(int n, int pad, int drop)
{
    for (int i = 0; i < n; i++) {
        nes_set_pad(0, (u8)pad);
        nes_run_frame();
        audio_out_pump(drop, cfg.volume);
    }
}

// ---- --selftest N picture

static int selftest_run(int n, const char *png)
{
    if (!rom_ok) return no_rom("selftest");
    static u8 prg_copy[sizeof cart.prg_ram];
    // The cartridge RAM is put back before the second run, because the game may have written to it
    // and both runs must start from the same contents.
    memcpy(prg_copy, cart.prg_ram, sizeof prg_copy);
    u64 size = nes_state_size();
    u8 *st = (u8 *)malloc(size ? size : 1);
    for (int i = 0; i < n; i++) {
        nes_run_frame();
        audio_out_pump(1, cfg.volume);
    }
    // The digest of the plain run. The second run starts from nes_power, so the two can only match
    // if the machine was freshly powered on entry.
    u64 a = frame_digest();
    memcpy(cart.prg_ram, prg_copy, sizeof prg_copy);
    nes_power();
    int state_ok = st != NULL;
    u64 b = 0;
    for (int i = 0; i < n && state_ok; i++) {
        nes_run_frame();
        audio_out_pump(1, cfg.volume);
        // The picture of the frame the game really ran: the save state does
        // not hold the picture, so after the load the frame buffer still
        // shows the last thrown-away run-ahead frame.
        b = frame_digest();
        if (nes_state_save(st, size) != 0) state_ok = 0;
        // Two frames are run ahead and then thrown away by the load below. Their sound is flushed
        // first, so it is never pumped out. If saving or loading missed something that affects the
        // picture, the second run would drift from the first.
        nes_run_frame();
        nes_run_frame();
        apu_flush_samples();
        if (nes_state_load(st, size) != 0) state_ok = 0;
    }
    free(st);
    draw_game_ex(0);
    SDL_RenderPresent(renderer);
    int wrote = write_frame_png(png) == 0;
    int same = state_ok && a == b;
    printf("selftest: %d frames, %s -> %s; run-ahead determinism %s\n", n,
           wrote ? "wrote" : "FAILED to write", png, same ? "OK" : "MISMATCH");
    return same && wrote ? 0 : 1;
}

// ---- --ui-shot picture [tab [frames]]

static int ui_shot(const char *png, int tab, int frames)
{
    menu.cur_tab = tab >= 0 && tab < 7 ? tab : TAB_PLAY;
    ui_select_first(&menu);
    if (menu.cur_tab == TAB_UPDATES) {
        menu_action(((Uint64)ID_UPDATE << 32) | UI_ACTIVATED);
        // Polls for at most 3000 * 10 ms, about 30 seconds, and stops as soon as the state is no
        // longer 1.
        for (int i = 0; i < 3000; i++) {
            update_status st;
            update_poll(&st);
            if (st.state != 1) break;
            SDL_Delay(10);
        }
        refresh_update_items();
    }
    if (frames > 0 && rom_ok) run_frames(frames, 0, 1);
    draw_menu();
    SDL_RenderPresent(renderer);
    // SDL does not keep the back buffer after a present, so the menu is drawn again before its
    // pixels are read.
    draw_menu();
    int wrote = write_window_png(png) == 0;
    printf("ui-shot: %s -> %s\n", wrote ? "wrote" : "FAILED", png);
    return wrote ? 0 : 1;
}

// ---- --game-shot picture [frames] [--state-load state]

static int load_state_file(const char *path)
{
    u64 size = nes_state_size();
    FILE *f = nes_fopen(path, "rb");
    if (!f) return 0;
    u8 *buf = (u8 *)malloc(size + 1);
    // One byte more than a state is requested, so a file that is too long shows up as got == size
    // + 1.
    size_t got = buf ? fread(buf, 1, size + 1, f) : 0;
    fclose(f);
    // Exactly one state: a short or a longer file is refused.
    int ok = buf && got == size && nes_state_load(buf, size) == 0;
    free(buf);
    return ok;
}

static int game_shot(const char *png, int frames, const char *state_path)
{
    if (!rom_ok) return no_rom("game-shot");
    int loaded = 0;
    if (state_path) {
        if (!load_state_file(state_path)) {
            fprintf(stderr, "game-shot: cannot load the state %s\n", state_path);
            return 1;
        }
        loaded = 1;
    }
    for (int i = 0; i < frames; i++) {
        // Without a loaded state Start is held for ten frames, 150 to 159. A loaded state runs
        // with no buttons pressed.
        nes_set_pad(0, !loaded && i >= 150 && i <= 159 ? 0x08 : 0);
        nes_run_frame();
        audio_out_pump(1, cfg.volume);
    }
    // The message is set after the frames have run, so draw_overlays has one to show in the
    // picture.
    osd("State saved to slot %d", cfg.state_slot);
    draw_game_ex(0);
    draw_overlays(1);
    SDL_RenderPresent(renderer);
    // Picture and overlays are both drawn a second time, because the pixels are read after the
    // present.
    draw_game_ex(0);
    draw_overlays(1);
    int wrote = write_window_png(png) == 0;
    const ui_item &res = gfx_all[1];
    int ri = cfg.resolution_index;
    const char *res_name =
        res.names && ri >= 0 && ri < res.name_count && res.names[ri] ? res.names[ri] : "";
    static const char *const shaders[] = {"Off", "Scanlines", "CRT", "CRT curved", "Glow"};
    const char *shader = cfg.shader >= 0 && cfg.shader < 5 ? shaders[cfg.shader] : "Off";
    printf("game-shot: %s -> %s (shader %s, resolution %s, display mode %d)\n",
           wrote ? "wrote" : "FAILED", png, shader, res_name, cfg.display_mode);
    return wrote ? 0 : 1;
}

// ---- --rewind-test N

static u8 rewind_pad(int frame)
{
    // The buttons depend only on the frame number, so a frame replayed after a rewind gets exactly
    // the input of its first run.
    if ((frame >= 150 && frame <= 159) || (frame >= 400 && frame <= 409)) return 0x08;
    if (frame >= 600 && frame <= 699) return 0x80;
    return 0;
}

static int rewind_test(int n)
{
    if (!rom_ok) return no_rom("rewind-test");
    const u64 size = nes_state_size();
    if (!rewind_init(size, 8u << 20)) {
        printf("rewind-test: init failed\n");
        return 1;
    }
    // Both values round n down to an even number: 7 gives 6 and 8 gives 8. The last frame run is
    // therefore one that also made a push.
    const int F = n & ~1;
    const int last = (n | 1) - 1;   // frames 1 .. last
    u64 *digest = (u64 *)calloc((size_t)last + 2, sizeof(u64));
    u8 *st = (u8 *)malloc(size);
    u8 *newest = (u8 *)malloc(size);
    if (!digest || !st || !newest) {
        printf("rewind-test: init failed\n");
        free(digest);
        free(st);
        free(newest);
        return 1;
    }
    int failed = 0, back = 0, fwd = 0;
    for (int f = 1; f <= last; f++) {
        nes_set_pad(0, rewind_pad(f));
        nes_run_frame();
        apu_flush_samples();
        digest[f] = frame_digest();
        // Only even frames are pushed. The first push merely stores the base state, so 600 frames
        // make 300 pushes but 299 records.
        if (!(f & 1)) {
            if (nes_state_save(st, size) != 0) failed = 1;
            rewind_push(st);
        }
    }
    u64 used = rewind_bytes_used();
    // Kept to compare byte for byte once the forward pass has replayed the whole history.
    if (nes_state_save(newest, size) != 0) failed = 1;

    // Back: each record replays the frame after it to the same picture.
    for (int f = F; f > 3 && !failed; f -= 2) {
        // With the history at frame f, a pop gives the state after frame f - 2, so the next frame
        // to run is f - 1. The loop ends at f = 4, which leaves the history at frame 2.
        if (!rewind_pop(st)) {
            printf("rewind-test: history ended early at frame %d\n", f);
            failed = 1;
            break;
        }
        nes_state_load(st, size);
        apu_flush_samples();
        nes_set_pad(0, rewind_pad(f - 1));
        nes_run_frame();
        if (frame_digest() != digest[f - 1]) {
            printf("rewind-test: frame %d differs after rewinding\n", f - 1);
            failed = 1;
            break;
        }
        back++;
    }
    // The undo window: no records while the way forward still exists.
    if (!failed) {
        // Sixty frames fit inside the window of 90, so history_step must refuse every one while
        // redo records exist. A single push would reset the redo count, which the second check
        // would also notice.
        redo_hold = 90;
        int made = 0;
        for (int i = 1; i <= 60; i++) {
            nes_set_pad(0, 0x80);
            nes_run_frame();
            apu_flush_samples();
            made += history_step(i, st, size);
        }
        if (made) {
            printf("rewind-test: %d records made inside the undo window\n", made);
            failed = 1;
        } else if (rewind_redo_count() != back) {
            printf("rewind-test: %d steps can be undone, expected %d\n", rewind_redo_count(), back);
            failed = 1;
        }
    }
    // Forward again to the newest state.
    for (int f = 4; f <= F && !failed; f += 2) {
        // The pass starts at the state of frame 2, so the first redo gives frame 4 and the frame
        // replayed after it is 5.
        if (!rewind_redo(st)) {
            printf("rewind-test: forward history ended early at frame %d\n", f);
            failed = 1;
            break;
        }
        fwd++;
        // No later frame has a digest to compare, so the last step checks the state itself.
        if (f == F) {
            if (memcmp(st, newest, size) != 0) {
                printf("rewind-test: forward did not return to the newest state\n");
                failed = 1;
            }
            break;
        }
        nes_state_load(st, size);
        apu_flush_samples();
        nes_set_pad(0, rewind_pad(f + 1));
        nes_run_frame();
        if (frame_digest() != digest[f + 1]) {
            printf("rewind-test: frame %d differs going forward again\n", f + 1);
            failed = 1;
        }
    }
    // At the newest state a further redo has to fail and no redo records may be left.
    if (!failed && (rewind_redo(st) || rewind_redo_count() > 0)) {
        printf("rewind-test: forward went past the newest state\n");
        failed = 1;
    }
    // The end of the undo window.
    if (!failed) {
        // Two steps back create redo records again. Without them history_step would push on the
        // first even frame and the window would not be tested.
        rewind_pop(st);
        rewind_pop(st);
        nes_state_load(st, size);
        // The countdown reaches 0 on the 90th call, and 90 is even, so the first record is
        // expected exactly there.
        redo_hold = 90;
        int first = 0;
        for (int i = 1; i <= 94; i++) {
            nes_set_pad(0, 0);
            nes_run_frame();
            apu_flush_samples();
            if (history_step(i, st, size)) {
                // A push is meant to clear the redo records. If some remain, the frame number is
                // stored as a negative value, so the check below fails and can still print it.
                if (rewind_redo_count() > 0) i = -i;   // pushed with redo records left
                first = i;
                break;
            }
        }
        // No record within 94 frames leaves first at 0, which fails here just like an early or a
        // negative one.
        if (first < 90) {
            printf("rewind-test: the undo window ended at frame %d, expected %d\n",
                   first < 0 ? -first : first, 90);
            failed = 1;
        }
    }
    // N = 1 makes no records at all: no division by N / 2 = 0.
    double per = n / 2 > 0 ? (double)used / (n / 2) : 0.0;
    printf("rewind-test: %d frames forward, %d steps back, %d steps forward again: %s; history %zu "
           "bytes (%.0f bytes per record)\n",
           F, back, fwd, failed ? "FAILED" : "all matched", (size_t)used, per);
    free(digest);
    free(st);
    free(newest);
    rewind_shutdown();
    return failed ? 1 : 0;
}

// ---- --chord-test

static int chord_failures;

static void chord_check(int ok, const char *text)
{
    printf("%s %s\n", ok ? "ok:  " : "FAIL:", text);
    if (!ok) chord_failures++;
}

// Gives each run the same start: cartridge RAM, power-on state, empty chord and rewind histories,
// and no remembered buttons. The frame counter is reset too, so rewind records fall on the same
// frames in each run.
static void chord_run_start(const u8 *prg_copy)
{
    memcpy(cart.prg_ram, prg_copy, sizeof cart.prg_ram);
    nes_power();
    chord_count = 0;
    rewind_clear();
    prev_game_pad = 0;
    suppress_mask = 0;
    chord_test_frames = 0;
}

static int chord_frames(int n, u8 pad, u8 *buf, int *undone)
{
    int fired = 0;
    // The results are combined, so one firing anywhere in the n steps is reported.
    for (int i = 0; i < n; i++) fired |= chord_test_step(pad, buf, undone);
    return fired;
}

static int chord_test(void)
{
    if (!rom_ok) return no_rom("chord-test");
    const u64 size = nes_state_size();
    // chord_rollback undoes nothing in hardcore mode, so it has to be off for the checks below.
    ach_set_hardcore(0);
    u8 *buf = (u8 *)malloc(size);
    static u8 prg_copy[sizeof cart.prg_ram];
    memcpy(prg_copy, cart.prg_ram, sizeof prg_copy);
    if (!buf || !pad_alloc_ring(size) || !rewind_init(size, 4u << 20)) {
        printf("chord-test: could not allocate the state buffers\n");
        free(buf);
        pad_free_ring();
        return 1;
    }
    chord_failures = 0;
    int undone = 0;

    chord_run_start(prg_copy);
    // R is the reference without buttons. Its 823 frames equal the 700 before and the 123 after
    // the chord tested further down.
    chord_frames(823, 0, buf, &undone);
    u64 R = state_digest();
    chord_run_start(prg_copy);
    chord_frames(700, 0, buf, &undone);
    // 700 + 3 + 120 frames again make 823, so S and R differ only by the Start press. If they were
    // equal, the later comparisons could not show that a press had been undone.
    chord_frames(3, 0x08, buf, &undone);
    chord_frames(120, 0, buf, &undone);
    u64 S = state_digest();
    chord_check(S != R, "reference: Start alone on the title screen changes what the game does");

    chord_run_start(prg_copy);
    chord_frames(700, 0, buf, &undone);
    u64 P = state_digest();
    int records = rewind_count();
    // The second of these two frames makes a rewind record, so the rollback has one record to
    // remove as well as two frames to undo.
    int fired = chord_frames(2, 0x08, buf, &undone);
    chord_check(!fired, "Start alone does not open the menu");
    undone = -1;
    // Select joins the held Start. The walk back passes two Start frames and stops at one without
    // either button, so undone must be 2.
    fired = chord_test_step(0x0C, buf, &undone);
    chord_check(fired && undone == 2,
                "Start, Start, Start + Select: the menu opens and the 2 Start frames are undone");
    chord_check(state_digest() == P, "the machine is back to the moment before Start was pressed");
    chord_check(rewind_count() == records,
                "the rewind history dropped the record made on an undone frame");
    // The machine stands at frame 700 again, so 123 more frames lead to the point where R was
    // taken.
    chord_frames(123, 0, buf, &undone);
    chord_check(state_digest() == R,
                "playing on, the game runs exactly as if neither button had been pressed");

    u64 Q = state_digest();
    undone = -1;
    // The newest recorded frame has neither button, so the rollback finds nothing to undo and
    // leaves the state as it is.
    fired = chord_test_step(0x0C, buf, &undone);
    chord_check(fired && undone == 0 && state_digest() == Q,
                "both pressed on the same frame: the menu opens, nothing to undo");

    // One frame without buttons clears prev_game_pad; otherwise the next chord would count as
    // still held and not fire.
    chord_frames(1, 0, buf, &undone);
    // Twelve frames are more than the ten slots, so each slot holds Select and the rollback
    // returns 0.
    chord_frames(12, 0x04, buf, &undone);
    u64 D = state_digest();
    undone = -1;
    fired = chord_test_step(0x0C, buf, &undone);
    chord_check(fired && undone == 0 && state_digest() == D,
                "Select held 12 frames, then Start: the menu opens, the long press is not undone");

    pad_override = 0x08;
    // The mask is set by hand, as if Start had been held when the menu closed.
    suppress_mask = 0x08;
    chord_check(game_pad() == 0, "resumed with Start still down: the game does not see it");
    pad_override = 0x0C;
    chord_check(game_pad() == 0,
                "Select joining that Start (a closing chord) is hidden too and does not reopen the "
                "menu");
    pad_override = 0;
    // Reading the pad with nothing held empties the mask, which lets the next Select through.
    game_pad();
    pad_override = 0x04;
    chord_check(game_pad() == 0x04, "once released, Select reaches the game again");
    pad_override = 0x81;
    // pad_suppress_held keeps only the low four bits, so direction bits such as 0x80 do not enter
    // the mask and pass at once.
    suppress_mask = 0x01;
    chord_check(game_pad() == 0x80,
                "resumed holding A and Right: A waits for a release, the d-pad passes");

    memcpy(cart.prg_ram, prg_copy, sizeof prg_copy);
    // Hands the pad back to the real input.
    pad_override = -1;
    suppress_mask = 0;
    rewind_shutdown();
    pad_free_ring();
    free(buf);
    printf("chord-test: %s (%d failure%s)\n", chord_failures ? "FAILED" : "all passed",
           chord_failures, chord_failures == 1 ? "" : "s");
    return chord_failures ? 1 : 0;
}

// ---- --trigger-test

static int trig_failures;

static void trig_check(int ok, const char *text)
{
    printf(ok ? "  ok   %s\n" : "  FAIL %s\n", text);
    if (!ok) trig_failures++;
}

// The trigger state cleared: an update with neither trigger down.
static void trig_clear(void)
{
    int held;
    trig_step(0, &held);
}

// n frames with the given triggers; counts firings and fast-forward frames.
static void trig_frames(int n, int t, int *fires, int *ff)
{
    for (int i = 0; i < n; i++) {
        int held = 0;
        *fires += trig_step(t, &held);
        *ff += held;
    }
}

static int trigger_test(void)
{
    // The layout and the binding are changed for the test and restored at its end. Code 101 is the
    // trigger with bit 2, so fast-forward reacts to override value 2.
    const int was_handheld = handheld;
    const s32 was_binding = cfg.pads[ACT_FAST_FORWARD];
    handheld = 1;
    cfg.pads[ACT_FAST_FORWARD] = 101;
    trig_failures = 0;
    trig_clear();
    int fires = 0, ff = 0, held = 0;

    // Three frames alone are below the six that fast-forward needs, so the chord arrives before it
    // starts.
    trig_frames(3, 2, &fires, &ff);
    trig_frames(1, 3, &fires, &ff);
    trig_check(fires == 1 && ff == 0,
               "RT, then LT 3 frames later: the menu opens and fast-forward never starts");

    fires = ff = 0;
    // The chord has set the latch. It blocks a second firing and also the hotkey, however long one
    // trigger stays down.
    trig_frames(10, 3, &fires, &ff);
    trig_frames(20, 2, &fires, &ff);
    trig_check(fires == 0 && ff == 0,
               "after the chord: no second menu and no fast-forward until both are released");

    fires = ff = 0;
    trig_frames(1, 0, &fires, &ff);
    // The hotkey is held from the sixth frame to the twentieth, which makes 15 frames.
    trig_frames(20, 2, &fires, &ff);
    trig_check(fires == 0 && ff == 15, "released, then RT held: fast-forward from the sixth frame on");

    // Fast-forward does not set the latch, so the chord can still fire. The firing sets it, and
    // the hotkey reads as released in the same step.
    fires = trig_step(3, &held);
    trig_check(fires == 1 && !held, "fast-forwarding, then LT: the menu opens and fast-forward stops");

    trig_clear();
    trig_step(0, &held);
    fires = trig_step(3, &held);
    trig_check(fires == 1, "both triggers on the same frame: the menu opens");

    fires = ff = 0;
    // The triggers are still down from the step before, so none of these 30 frames may fire.
    trig_frames(30, 3, &fires, &ff);
    trig_check(fires == 0, "both held: the menu opens once");

    trig_clear();
    fires = ff = 0;
    trig_frames(30, 1, &fires, &ff);
    trig_check(fires == 0 && ff == 0, "LT held alone: nothing happens (fast-forward is on RT)");
    fires = trig_step(3, &held);
    trig_check(fires == 1, "LT held, then RT: the menu opens");

    trig_clear();
    trig_step(0, &held);
    // Sets the latch with no trigger held; the next update sees both released and clears it, so
    // the chord works.
    trig_unlatch_edit();   // a binding was just made
    trig_step(0, &held);
    fires = trig_step(3, &held);
    trig_check(fires == 1, "a binding made without the triggers: the chord works right after");

    trig_clear();
    trig_step(2, &held);
    // Here RT stays down through the next update. The latch is kept, and adding LT must not open
    // the menu.
    trig_unlatch_edit();
    trig_step(2, &held);
    fires = trig_step(3, &held);
    trig_check(fires == 0, "a binding made with RT: pulling LT next opens nothing");

    handheld = 0;
    trig_clear();
    trig_step(0, &held);
    fires = trig_step(3, &held);
    trig_check(fires == 0, "desktop builds: LT + RT is no chord");

    // Outside the handheld layout trig_update returns before it reaches the latch, so the layout
    // is switched on to clear all the trigger state before the old setting returns.
    handheld = 1;
    trig_clear();
    handheld = was_handheld;
    cfg.pads[ACT_FAST_FORWARD] = was_binding;
    trig_override = -1;
    printf("trigger-test: %s (%d failure%s)\n", trig_failures ? "FAILED" : "all passed",
           trig_failures, trig_failures == 1 ? "" : "s");
    return trig_failures ? 1 : 0;
}

// The first option set wins, in the order below, and only that test runs. A frame count below 1
// counts as not set, and with nothing selected the exit code is 1.
int selftest_dispatch(const host_options *o)
{
    if (o->touch_test) return touchpad_selftest();
    if (o->trigger_test) return trigger_test();
    if (o->chord_test) return chord_test();
    if (o->rewind_test >= 1) return rewind_test(o->rewind_test);
    if (o->game_shot) return game_shot(o->game_shot, o->game_shot_frames, o->state_load);
    if (o->ui_shot) return ui_shot(o->ui_shot, o->ui_tab, o->ui_frames);
    if (o->selftest_frames >= 1) return selftest_run(o->selftest_frames, o->selftest_png);
    return 1;
}
