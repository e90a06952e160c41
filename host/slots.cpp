// Save-state slots (nine files per dump) and the battery file's write
// policy: battery RAM is written only when it differs from the last copy.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include "core/cart.h"
#include "host/host.h"

// Keeps numbered save states and the cartridge's battery RAM on disk, in a saves directory below
// data_dir, under names built from rom_name. slots_prepare has to run once rom_name and data_dir
// are set, because it fills the state_dir and sav_path that the other functions use. State saving
// and loading act on cfg.state_slot, which select_slot changes. wram_snapshot holds battery RAM as
// last loaded or written, and battery_check compares against it.
char rom_name[256];
char state_dir[1200];
char sav_path[1600];
static u8 wram_snapshot[8192];

void slot_path(int slot, char *out, size_t cap)
{
    snprintf(out, cap, "%s/%s.state%d", state_dir, rom_name, slot);
}

void slots_prepare(void)
{
    snprintf(state_dir, sizeof state_dir, "%ssaves", data_dir);
    make_dir(state_dir);
    snprintf(sav_path, sizeof sav_path, "%s/%s.sav", state_dir, rom_name);
    char legacy[1600], first[1600];
    snprintf(legacy, sizeof legacy, "%s/%s.state", state_dir, rom_name);
    slot_path(1, first, sizeof first);
    // Renames only while slot 1 is free, so an existing slot 1 file is not replaced.
    if (file_exists(legacy) && !file_exists(first) && rename(legacy, first) == 0)
        printf("moved %s to slot 1\n", legacy);
}

void battery_after_load(void)
{
    if (cart.battery && cart_load_battery(sav_path) == 0)
        printf("battery RAM loaded from %s\n", sav_path);
    // Taken even when no file was loaded, so the next battery_check compares with RAM as it stands
    // now.
    memcpy(wram_snapshot, cart.prg_ram, (size_t)cart_battery_size());
}

void state_save(void)
{
    char path[1600];
    slot_path(cfg.state_slot, path, sizeof path);
    u64 n = nes_state_size();
    u8 *buf = (u8 *)malloc(n ? n : 1);
    if (buf && nes_state_save(buf, n) == 0) {
        if (file_write_atomic(path, buf, n) == 0)
            osd("State saved to slot %d", cfg.state_slot);
        else
            osd("Could not write %s", path);
    }
    free(buf);
    refresh_play_items();
}

int state_load(void)
{
    if (!rom_ok)
        return 0;
    if (ach_hardcore()) {
        osd("Hardcore mode: save states cannot be loaded");
        return 0;
    }
    char path[1600];
    slot_path(cfg.state_slot, path, sizeof path);
    FILE *f = nes_fopen(path, "rb");
    if (!f) {
        osd("Slot %d is empty", cfg.state_slot);
        return 0;
    }
    u64 n = nes_state_size();
    u8 *buf = (u8 *)malloc(n ? n : 1);
    size_t got = buf ? fread(buf, 1, n, f) : 0;
    fclose(f);
    // A short read is refused before nes_state_load sees the buffer.
    if (!buf || got != n || nes_state_load(buf, n) != 0) {
        free(buf);
        osd("Slot %d: the save state is from another version of the program", cfg.state_slot);
        return 0;
    }
    free(buf);
    // Pending sound and the rewind history belong to play before the load, so both are dropped.
    apu_flush_samples();
    audio_out_clear();
    rewind_clear();
    chord_clear();
    game_started = 1;
    osd("State loaded from slot %d", cfg.state_slot);
    return 1;
}

// out needs room for 40 bytes; returns 0 and leaves it untouched when the slot has no file.
int slot_saved_at(int slot, char *out)
{
    char path[1600];
    slot_path(slot, path, sizeof path);
    struct stat st;
    if (stat(path, &st) != 0)
        return 0;
    struct tm tmv;
    time_t t = st.st_mtime;
    localtime_r(&t, &tmv);
    strftime(out, 40, "%Y-%m-%d %H:%M", &tmv);
    return 1;
}

void select_slot(int n)
{
    // Wraps at both ends: 0 becomes 9 and 10 becomes 1.
    cfg.state_slot = n <= 0 ? 9 : n >= 10 ? 1 : n;
    char when[40];
    if (slot_saved_at(cfg.state_slot, when))
        osd("Save state slot %d (saved %s)", cfg.state_slot, when);
    else
        osd("Save state slot %d (empty)", cfg.state_slot);
    refresh_play_items();
    write_config();
}

void battery_check(int force)
{
    if (!rom_ok || !cart.battery)
        return;
    size_t n = (size_t)cart_battery_size();
    if (!force && memcmp(cart.prg_ram, wram_snapshot, n) == 0)
        return;
    if (file_write_atomic(sav_path, cart.prg_ram, n) != 0) {
        fprintf(stderr, "could not write %s\n", sav_path);
        return;
    }
    // Updated only after a successful write, so after a failure changed RAM still differs and the
    // next check tries again.
    memcpy(wram_snapshot, cart.prg_ram, n);
}
