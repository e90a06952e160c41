// The widened overworld picture.
#pragma once
#include "core/common.h"

int widescreen_visible_width(int height, double pixel_aspect, double display_aspect);
int widescreen_render_hd(u8 *fb, u8 *emph, u32 *hbg, u32 *hspr, int x, int y, int w, int h);
int widescreen_render(u8 *fb, u8 *emph, int x, int y, int w, int h);
