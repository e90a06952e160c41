// Stand-in for the remaster features until they are built: the behaviour
// with every remaster feature off. The wide picture is the console picture
// in the middle of the canvas with black sides; the music adds nothing.
#include <cstring>
#include "core/ppu.h"
#include "remaster/remaster.h"
#include "remaster/snesmusic.h"
#include "remaster/widescreen.h"

int widescreen_visible_width(int height, double pixel_aspect, double display_aspect)
{
    double w = height * display_aspect / pixel_aspect;
    int n = (int)(w + 0.5);
    return n < 256 ? 256 : n > 704 ? 704 : n;
}

int widescreen_render_hd(u8 *fb, u8 *emph, u32 *hbg, u32 *hspr, int x, int y, int w, int h)
{
    for (int r = 0; r < h; r++) {
        int cy = y + r;
        int in_rows = cy >= 48 && cy < 288;
        emph[r] = in_rows ? ppu.line_mask[cy - 48] : 0;
        for (int c = 0; c < w; c++) {
            int cx = x + c;
            size_t o = (size_t)r * w + c;
            fb[o] = in_rows && cx >= 224 && cx < 480 ? ppu.frame[cy - 48][cx - 224] : 0x0F;
            if (hbg)
                hbg[o] = 0;
            if (hspr)
                hspr[o] = 0;
        }
    }
    return 0;
}

int widescreen_render(u8 *fb, u8 *emph, int x, int y, int w, int h)
{
    return widescreen_render_hd(fb, emph, nullptr, nullptr, x, y, w, h);
}

int remaster_init(const char *) { return -1; }
int remaster_ready(void) { return 0; }
void remaster_forget(void) {}

void remaster_frame(u32 *out, int out_stride, const u8 *, const u32 *, const u32 *, int,
                    const u8 *, int w, int h)
{
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++)
            out[(size_t)r * out_stride + c] = 0xFF000000u;
}

void snesmusic_enable(int) {}
void snesmusic_reset(void) {}
void snesmusic_frame(void) {}

void snesmusic_mix(const s16 *src, s16 *dst, int count, int)
{
    for (int i = 0; i < count; i++)
        dst[2 * i] = dst[2 * i + 1] = src[i];
}
