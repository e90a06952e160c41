// NTSC palette generator: 512 entries of 0x00RRGGBB, index = emphasis
// (PPUMASK bits 5-7) * 64 + colour index.
#pragma once
#include "core/common.h"

// palette.cpp
void nes_palette_build(u32 *table);   // fills table[0..511]
