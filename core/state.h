// Save state: the whole machine between two frames as one 24,096-byte block
// (little-endian, magic "1KQS", version 2).
#pragma once
#include "core/common.h"

enum { STATE_BLOCK_SIZE = 24096 };

// state.cpp
u64 nes_state_size(void);
int nes_state_save(void *buffer, u64 size);
int nes_state_load(const void *buffer, u64 size);
