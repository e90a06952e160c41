// The pad byte the game reads, the two hold-type hotkeys, the menu chord
// with its undo of the frames the chord's first button already ran, the
// trigger chord of the handheld layout and the cadence of rewind records.
#include <cstdlib>
#include <cstring>
#include "host/host.h"

// Turns held keys, pads and touch buttons into the byte passed to the game, and undoes the frames
// a menu chord's first button reached. For each frame, game_pad reads the input and chord_pressed
// looks for Start and Select becoming both down; otherwise chord_record saves the state before the
// frame runs. chord_mark_pushed must follow the rewind push of that same frame, because
// chord_rollback sums the marks to know how many records to pop.
int pad_override = -1;
int hotkey_override = -1;
u8 suppress_mask;
u8 prev_game_pad;
int chord_count;
int redo_hold;
int handheld;
int trig_override = -1;

static u8 *chord_states;
static u64 chord_size;
static u8 chord_pads[10];
static u8 chord_pushed[10];
static int chord_head;
static int trig_now, trig_alone, trig_latched;

int pad_alloc_ring(u64 state_size)
{
    pad_free_ring();
    chord_states = (u8 *)malloc(state_size * 10);
    chord_size = chord_states ? state_size : 0;
    chord_count = chord_head = 0;
    return chord_states != nullptr;
}

void pad_free_ring(void)
{
    free(chord_states);
    chord_states = nullptr;
    chord_size = 0;
    chord_count = chord_head = 0;
}

void chord_clear(void) { chord_count = 0; }

void chord_mark_pushed(void)
{
    if (chord_count > 0)
        chord_pushed[(chord_head + 9) % 10] = 1;
}

static u8 raw_pad(void)
{
    if (pad_override >= 0)
        return (u8)pad_override;
    return (u8)(input_read(cfg.keys, cfg.pads) | touchpad_buttons());
}

u8 game_pad(void)
{
    u8 raw = raw_pad();
    u8 m = suppress_mask & raw;
    // While Start or Select is still hidden, the other is hidden too: raw 0x0C with mask 0x08
    // gives the game 0, so no chord fires. A released button has already left the mask above and
    // counts at its next press.
    if (m & 0x0C)
        m = (suppress_mask | 0x0C) & raw;
    suppress_mask = m;
    return raw & (u8)~m;
}

void pad_suppress_held(void) { suppress_mask = raw_pad() & 0x0F; }

int chord_pressed(u8 pad)
{
    int fired = (pad & 0x0C) == 0x0C && (prev_game_pad & 0x0C) != 0x0C;
    prev_game_pad = pad;
    return fired;
}

void chord_record(u8 pad)
{
    if (!chord_states)
        return;
    nes_state_save(chord_states + (size_t)chord_head * chord_size, chord_size);
    chord_pads[chord_head] = pad;
    chord_pushed[chord_head] = 0;
    chord_head = (chord_head + 1) % 10;
    if (chord_count < 10)
        chord_count++;
}

int chord_rollback(void *buffer)
{
    if (!chord_states || ach_hardcore() || chord_count == 0)
        return 0;
    int j = 0, p = 0, found = 0;
    while (j < chord_count) {
        int e = (chord_head + 9 - j) % 10;
        if (!(chord_pads[e] & 0x0C)) {
            found = 1;
            break;
        }
        p += chord_pushed[e];
        j++;
    }
    // When all ten slots hold a chord button, the press began before the ring and nothing is
    // undone. With fewer recorded frames, the oldest slot is good enough as the target.
    if (j == 0 || (!found && j == 10))
        return 0;
#ifdef MUTATE_CHORD_ROLLBACK
    j--;   // test-only variant: one frame too few undone
#endif
    if (rewind_count() < p)
        rewind_clear();
    else
        for (int k = 0; k < p; k++)
            rewind_pop(buffer);
    rewind_forget_redo();
    // Each slot holds the state before its frame: with chord_head 5 and Start in slots 3 and 4, j
    // is 2 and slot 3 is loaded.
    nes_state_load(chord_states + (size_t)((chord_head + 10 - j) % 10) * chord_size, chord_size);
    apu_flush_samples();
    chord_count = 0;
    return j;
}

static int plain_held(int action)
{
    if (hotkey_override >= 0)
        return (hotkey_override >> action) & 1;
    return input_held(cfg.keys[action], cfg.pads[action]);
}

int hotkey_held(int action)
{
    int code = cfg.pads[action];
    if (!handheld || (code != 100 && code != 101))
        return plain_held(action);
    if (hotkey_override >= 0 ? 0 : input_held(cfg.keys[action], -1))
        return 1;
    int which = code == 100 ? 1 : 2;
#ifdef MUTATE_TRIGGER_HOTKEY
    return !trig_latched && trig_now == which && trig_alone > 4;   // test-only variant
#else
    // The count includes the current frame, so the hotkey starts on the sixth frame of this
    // trigger alone, which leaves time for the second trigger to form the chord.
    return !trig_latched && trig_now == which && trig_alone > 5;
#endif
}

int trig_update(void)
{
    if (!handheld) {
        trig_now = 0;
        return 0;
    }
    int t;
    if (trig_override >= 0)
        t = trig_override & 3;
    else
        t = input_held(0, 100) | input_held(0, 101) << 1;
    if (t == 3) {
        int fire = trig_now != 3 && !trig_latched;
        if (fire)
            trig_latched = 1;
        trig_now = 3;
        trig_alone = 0;
        return fire;
    }
    if (t == 1 || t == 2) {
        trig_alone = trig_now == t ? trig_alone + 1 : 1;
        trig_now = t;
        return 0;
    }
    trig_now = trig_alone = trig_latched = 0;
    return 0;
}

void trig_unlatch_edit(void) { trig_latched = 1; }

int history_step(int n, void *buffer, u64 size)
{
    // A push discards the redo records, so none is made while the countdown runs and a way forward
    // remains. From 90, the first record comes at n = 90.
    if (redo_hold > 0) {
        redo_hold--;
        if (n & 1)
            return 0;
        if (redo_hold > 0 && rewind_redo_count() > 0)
            return 0;
    } else if (n & 1) {
        return 0;
    }
    if (nes_state_save(buffer, size) != 0)
        return 0;
    rewind_push(buffer);
    return 1;
}
