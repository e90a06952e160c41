// Remastered frame colouring: per pixel the visible layer's shade code picks
// one of the 13 shades of its colour (sprites from ramp set 0, background
// from set 1).
#include "remaster/remaster.h"
#include "core/ppu.h"

// Colours a picture pixel by pixel from one packed word per layer: bits 0-13 tile, 14-16 row,
// 17-19 column, which word_index turns into a place in ink_bg or ink_spr. For tile 5, row 2,
// column 3 that is 5 * 64 + 16 + 3 = 339. The code found there holds the colour value in bits 0-1
// and the shade in the bits that code_shade reads.
static inline u32 word_index(u32 w)
{
    return (w & 0x3FFF) * 64 + ((w >> 14) & 7) * 8 + ((w >> 17) & 7);
}

static inline int code_shade(u8 c)
{
    int step = (c >> 2) & 7;
    if (step == 0)
        return 6;
    // Step 4 is the base shade, 2 * 4 - 2 = 6, and bit 5 adds half a step. Step 7 with that bit
    // gives 13 and is cut to 12.
    int s = 2 * step - 2 + ((c >> 5) & 1);
    return s > 12 ? 12 : s;
}

void remaster_frame(u32 *out, int out_stride, const u8 *idx, const u32 *hbg, const u32 *hspr,
                    int stride, const u8 *emph, int w, int h)
{
    if (!ink_bg || !ink_spr)   // remaster_init has never completed
        return;
    for (int r = 0; r < h; r++) {
        u8 mask = emph[r];
        u8 grey = (mask & 1) ? 0x30 : 0x3F;
        int e = mask >> 5;
        const u8 *ir = idx + (size_t)r * stride;
        const u32 *br = hbg + (size_t)r * stride;
        const u32 *sr = hspr + (size_t)r * stride;
        u32 *o = out + (size_t)r * out_stride;
        for (int c = 0; c < w; c++) {
            u32 x = ir[c] & 0x3F, b = br[c], s = sr[c];
            int set, colour;
            u8 code;
            // Bit 27 marks a sprite pixel; with bit 26 set it shows only where the background
            // value in bits 22-23 is 0.
            if ((s & (1u << 27)) && !((s & (1u << 26)) && ((b >> 22) & 3))) {
                code = ink_spr[word_index(s)];
                u32 cv = code & 3;
                if (cv == 0) {
                    o[c] = ramp[0][e][x][6];
                    continue;
                }
                set = 0;
                // A code that keeps the pixel's own value uses the picture's colour x; another
                // value is looked up in the palette snapshot.
                colour = cv == ((s >> 22) & 3)
                             ? (int)x
                             : ppu.pal_snap[(s >> 28) & 3][16 + ((s >> 20) & 3) * 4 + cv] & grey;
            } else {
                if (!(b & (1u << 27)) || (code = ink_bg[word_index(b)]) == 0) {
                    o[c] = ramp[1][e][x][6];
                    continue;
                }
                set = 1;
                u32 cv = code & 3;
                const u8 *snap = ppu.pal_snap[(b >> 28) & 3];
                if (cv == ((b >> 22) & 3))
                    colour = (int)x;
                else if (cv)
                    colour = snap[((b >> 20) & 3) * 4 + cv] & grey;
                else
                    colour = snap[0] & grey;
            }
            o[c] = ramp[set][e][colour & 0x3F][code_shade(code)];
        }
    }
}
