// NTSC palette generator. Each colour is synthesised as one colour cycle
// (12 samples) of the PPU's square-wave composite signal, decoded as YIQ and
// converted to gamma-corrected RGB.
#include "core/palette.h"
#include <cmath>
#include <numbers>

// Signal low and high levels of the four luma rows (colour bits 4-5).
static const double levels[4][2] = {
    {0.350, 1.094},
    {0.518, 1.506},
    {0.962, 1.962},
    {1.550, 1.962},
};

static const double level_black = 0.518;
static const double level_span = 1.444;   // white 1.962 - black

static u32 palette_component(double x)
{
    if (x <= 0.0)
        return 0;
    double v = 255.95 * pow(x, 1.1);
    if (v > 255.0)
        return 255;
    return (u32)v;
}

static u32 palette_entry(int emphasis, int colour)
{
    int hue = colour & 0x0F;
    int row = (colour >> 4) & 3;
    double lo = levels[row][0];
    double hi = levels[row][1];
    if (hue >= 14) {
        lo = hi = level_black;
    } else if (hue == 0) {
        lo = hi;
    } else if (hue == 13) {
        hi = lo;
    }

    double y = 0.0, i = 0.0, q = 0.0;
    for (int j = 0; j < 12; j++) {
        double level = ((hue + 8 + j) % 12 < 6) ? hi : lo;
        // Emphasis attenuates the signal during its colour's phase.
        if (((emphasis & 1) && (j + 20) % 12 <= 5) ||
            ((emphasis & 2) && (j + 12) % 12 <= 5) ||
            ((emphasis & 4) && (j + 16) % 12 <= 5))
            level *= 0.746;
        double v = (level - level_black) / level_span / 12.0;
        double phase = std::numbers::pi * j / 6.0;
        y += v;
        i += v * cos(phase);
        q += v * sin(phase);
    }

    u32 r = palette_component(y + 0.946882 * i + 0.623557 * q);
    u32 g = palette_component(y - 0.274788 * i - 0.635691 * q);
    u32 b = palette_component(y - 1.108545 * i + 1.709007 * q);
    return r << 16 | g << 8 | b;
}

void nes_palette_build(u32 *table)
{
    for (int e = 0; e < 8; e++)
        for (int c = 0; c < 64; c++)
            table[e * 64 + c] = palette_entry(e, c);
}
