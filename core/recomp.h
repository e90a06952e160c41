// Native dispatch: the unit table and recomp_run.
#pragma once
#include "core/common.h"

typedef void (*recomp_func)(void);

struct recomp_unit {
    const u16 *entry;          // 8,192 entries, one per byte of the window
    const recomp_func *funcs;  // routine k is funcs[k - 1]
};

// recomp_main.cpp
int recomp_run(void);

// Generated with the units (empty table and NULL digest without a dump).
extern const recomp_unit *const recomp_units[32 * 4];
extern const char *const recomp_rom_sha1;
