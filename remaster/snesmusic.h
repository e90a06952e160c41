// Remastered music on the emulated SNES sound chip.
#pragma once
#include "core/common.h"

void snesmusic_enable(int on);
void snesmusic_reset(void);
void snesmusic_frame(void);
void snesmusic_mix(const s16 *src, s16 *dst, int count, int rate);
