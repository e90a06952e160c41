// Colour ramps: for every NES colour under every emphasis, 13 shades from
// dark to light around a base colour, moved in OKLab by fixed steps of
// lightness, chroma and hue and brought back into the sRGB gamut.
#include <cmath>
#include "remaster/remaster.h"
#include "core/palette.h"

// Fills the ramp table that remaster_frame reads, so build_ramps has to run before a picture is
// coloured. For each set, emphasis and colour, base_colour picks the middle shade and build_entry
// derives the other twelve from it: to OKLab, a step in lightness, chroma and hue, and back
// through oklch_lin and lin_to_byte. Entry 6 of a ramp is the base colour itself; lower entries
// move towards dark, higher ones towards light.
u32 ramp[2][8][64][RAMP_SHADES];

// Hand-picked base colours 0x00RRGGBB for both sets; 0 = the console's colour.
const u32 remaster_colors[64] = {
    0x5E5E68, 0x1C3C8C, 0x24308C, 0, 0, 0, 0, 0x4A2410,                 // $00-$07
    0x3A3410, 0x234A14, 0x1F5A1A, 0, 0, 0, 0, 0x12121A,                 // $08-$0F
    0x9A9AA4, 0x2F7BD8, 0x2A62C8, 0, 0, 0, 0xA0402C, 0x8E4A1C,          // $10-$17
    0x5E5A1C, 0x2F6A1C, 0x3C8F2A, 0, 0, 0x12121A, 0, 0,                 // $18-$1F
    0xF8F8F4, 0x7FC4F0, 0, 0, 0, 0, 0xE08A68, 0xC88E4C,                 // $20-$27
    0xB4A84A, 0, 0x439E28, 0, 0, 0x4A4A54, 0, 0,                        // $28-$2F
    0xF8F8F4, 0, 0, 0, 0, 0xF0D0C0, 0xF2C6A8, 0xF0D49C,                 // $30-$37
    0xE6DDB0, 0, 0, 0, 0, 0xC8C8CC, 0, 0,                               // $38-$3F
};

// Background-only replacements; 0 = use remaster_colors.
const u32 remaster_bg_colors[64] = {
    0x605A54, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0xA29A90, 0, 0, 0, 0, 0, 0, 0x8A5C30, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0x4FACDD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0xDAB163, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

static const double PI = 3.14159265358979323846;

// One channel of the HSL to RGB conversion, p and q being its two bounds. t is the hue in turns;
// one wrap is enough because base_colour goes at most a third of a turn beyond 0 to 1.
double hue_part(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// Returns 0 when a channel leaves 0 to 1 by more than 0.0001, a margin for rounding; out is filled
// either way. hue is in degrees.
int oklch_lin(double L, double C, double hue, double out[3])
{
    double h = hue * PI / 180;
    double a = C * std::cos(h), b = C * std::sin(h);
    double l_ = L + 0.3963377774 * a + 0.2158037573 * b;
    double m_ = L - 0.1055613458 * a - 0.0638541728 * b;
    double s_ = L - 0.0894841775 * a - 1.2914855480 * b;
    double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    out[0] = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    out[1] = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    out[2] = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
    for (int i = 0; i < 3; i++)
        if (out[i] < -0.0001 || out[i] > 1.0001)
            return 0;
    return 1;
}

static double srgb_to_lin(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

static u32 lin_to_byte(double v)
{
    if (v < 0)
        return 0;
    if (v > 1)
        v = 1;
    double x = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    double b = std::trunc(x * 255 + 0.5);
    return b > 255 ? 255 : (u32)b;
}

// Hue h moved towards t by at most s degrees.
static double hue_towards(double h, double t, double s)
{
    // The shorter way round, from -180 up to 180. From 350 towards 30 this is 40, so with s = 6
    // the hue becomes 356; from 358 it wraps to 4.
    double d = std::fmod(t - h + 540, 360) - 180;
    if (std::fabs(d) <= s)
        return t;
    return std::fmod((d > 0 ? h + s : h - s) + 360, 360);
}

static u32 base_colour(u32 p, u32 plain, u32 r)
{
    if (r) {
        u32 out = 0;
        for (int sh = 16; sh >= 0; sh -= 8) {
            // The replacement is scaled by the ratio between the emphasised and the plain console
            // colour. With 99 against 199, 200 becomes 100 * 200 / 200 = 100; adding 1 to both
            // keeps the divisor from being 0.
            double q = (double)(((p >> sh) & 0xFF) + 1) * ((r >> sh) & 0xFF) / (((plain >> sh) & 0xFF) + 1);
            out |= (q > 255 ? 255u : (u32)q) << sh;
        }
        return out;
    }
    double R = ((p >> 16) & 0xFF) / 255.0, G = ((p >> 8) & 0xFF) / 255.0, B = (p & 0xFF) / 255.0;
    double mx = std::fmax(R, std::fmax(G, B)), mn = std::fmin(R, std::fmin(G, B));
    // Greys leave here, so d is above 0 in the divisions below.
    if (mx == mn)
        return p;
    double lh = (mx + mn) / 2, d = mx - mn;
    double s = lh > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    double hue;
    if (R == mx)
        hue = (G - B) / d + (G < B ? 6 : 0);
    else if (G == mx)
        hue = (B - R) / d + 2;
    else
        hue = (R - G) / d + 4;
    hue *= 60;
    if (s <= 0.7)
        return p;
    // Only half of the saturation above 0.7 is kept: 0.9 becomes 0.8.
    double s2 = 0.7 + 0.5 * (s - 0.7);
    double q = lh < 0.5 ? lh * (1 + s2) : lh + s2 - lh * s2;
    double pp = 2 * lh - q, t = hue / 360;
    u32 rr = (u32)std::trunc(hue_part(pp, q, t + 1.0 / 3) * 255 + 0.5);
    u32 gg = (u32)std::trunc(hue_part(pp, q, t) * 255 + 0.5);
    u32 bb = (u32)std::trunc(hue_part(pp, q, t - 1.0 / 3) * 255 + 0.5);
    return rr << 16 | gg << 8 | bb;
}

static void build_entry(u32 *out, u32 base, int bg_set)
{
    out[6] = base | 0xFF000000u;
    double lr = srgb_to_lin(((base >> 16) & 0xFF) / 255.0);
    double lg = srgb_to_lin(((base >> 8) & 0xFF) / 255.0);
    double lb = srgb_to_lin((base & 0xFF) / 255.0);
    double l = std::cbrt(0.4122214708 * lr + 0.5363325363 * lg + 0.0514459929 * lb);
    double m = std::cbrt(0.2119034982 * lr + 0.6806995451 * lg + 0.1073969566 * lb);
    double s = std::cbrt(0.0883024619 * lr + 0.2817188376 * lg + 0.6299787005 * lb);
    double L = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
    double A = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
    double Bv = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
    double C = std::sqrt(A * A + Bv * Bv);
    double h = std::fmod(std::atan2(Bv, A) * 180 / PI + 360, 360);
    int blue = bg_set && C >= 0.025 && h >= 225 && h <= 285;

    for (int i = 0; i < RAMP_SHADES; i++) {
        if (i == 6)
            continue;
        // k runs from -3 to 3 in halves. Three units up cover 72 % of the way to white, so L = 0.5
        // ends at 0.86; three units down take off 0.255.
        double k = (i - 6) / 2.0, L2, C2, h2 = h;
        if (k > 0) {
            L2 = L + (1 - L) * 0.24 * k;
            if (blue) {
                C2 = C * (1 - 0.05 * k);
                h2 = hue_towards(h, 195, 12 * k);
            } else {
                C2 = C * (1 - 0.12 * k);
                if (C >= 0.025)
                    h2 = hue_towards(h, 100, 6 * k);
            }
        } else {
            double a = -k;
            L2 = L - 0.085 * a;
            if (C < 0.025) {
                C2 = std::fmax(C, 0.01 * a);
                // Below a chroma of 0.01 the hue carries next to no meaning, so the shadow takes
                // 265 outright.
                h2 = C < 0.01 ? 265 : hue_towards(h, 265, 4 * a);
            } else if (blue) {
                C2 = C * (1 - 0.04 * a);
                h2 = hue_towards(h, 272, 3 * a);
            } else {
                // C is at least 0.025 here, which black never has, so L is not 0. The ratio C / L
                // moves a tenth of the way to 0.22 per unit of a, and the chroma follows the
                // falling lightness.
                double r = C / L;
                C2 = (r + (0.22 - r) * 0.1 * a) * std::fmax(L2, 0);
                h2 = (h >= 100 && h <= 300) ? hue_towards(h, 265, 4 * a) : hue_towards(h, 30, 3 * a);
            }
        }
        if (L2 < 0)
            L2 = 0;
        if (L2 > 1)
            L2 = 1;
        double rgb[3];
        // Out of gamut, bisection looks for the largest chroma that fits while lightness and hue
        // stay. lo is either a chroma that fitted or 0, which is plain grey.
        if (!oklch_lin(L2, C2, h2, rgb)) {
            double lo = 0, hi = C2;
            for (int it = 0; it < 20; it++) {
                double mid = (lo + hi) / 2;
                if (oklch_lin(L2, mid, h2, rgb))
                    lo = mid;
                else
                    hi = mid;
            }
            // The last mid may have failed, so rgb is computed again from lo.
            oklch_lin(L2, lo, h2, rgb);
        }
        out[i] = 0xFF000000u | lin_to_byte(rgb[0]) << 16 | lin_to_byte(rgb[1]) << 8 | lin_to_byte(rgb[2]);
    }
}

void build_ramps(void)
{
    static u32 pal[512];
    nes_palette_build(pal);
    for (int set = 0; set < 2; set++)
        for (int e = 0; e < 8; e++)
            for (int c = 0; c < 64; c++) {
                // A background replacement comes before the common one; 0 in both makes
                // base_colour work from the console's colour.
                u32 r = set == 1 && remaster_bg_colors[c] ? remaster_bg_colors[c] : remaster_colors[c];
                u32 base = base_colour(pal[e * 64 + c] & 0xFFFFFF, pal[c] & 0xFFFFFF, r);
                build_entry(ramp[set][e][c], base, set);
            }
}
