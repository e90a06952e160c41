// Remastered textures.
#pragma once
#include "core/common.h"

int remaster_init(const char *pak_path);
int remaster_ready(void);
void remaster_forget(void);
void remaster_frame(u32 *out, int out_stride, const u8 *idx, const u32 *hbg, const u32 *hspr,
                    int stride, const u8 *emph, int w, int h);
