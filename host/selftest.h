// Command-line self-tests: deterministic runs of the machine on a real
// cartridge dump, compared by digests of the picture or the machine state,
// and pictures of the game and of the menu.
#pragma once
#include "core/common.h"

struct host_options;

// selftest.cpp
int selftest_dispatch(const host_options *o);
u64 fnv1a64(const void *data, size_t n);
u64 frame_digest(void);
u64 state_digest(void);
int chord_test_step(u8 pad, void *buffer, int *undone);
int trig_step(int override_value, int *held);
