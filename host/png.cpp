// PNG writer: 8-bit RGB, the image data in stored (uncompressed) deflate
// blocks, so no compression library is needed.
#include <cstdlib>
#include <cstring>
#include "host/host.h"

// Builds a PNG in memory and writes it to disk. png_write_rgb allocates the size given by
// png_file_size, has png_encode fill it and hands the result to file_write_atomic. The two picture
// writers below reach it through write_png_rgb32, one with pixels read back from the renderer and
// the other with a newly converted game frame.
static u32 crc_table[256];
static int crc_ready;

u32 png_crc32(const u8 *data, size_t n, u32 crc)
{
    if (!crc_ready) {
        for (u32 i = 0; i < 256; i++) {
            u32 c = i;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            crc_table[i] = c;
        }
        crc_ready = 1;
    }
    // The value is inverted on entry and exit, so an earlier result can be passed in as crc to
    // continue over more data.
    crc = ~crc;
    for (size_t i = 0; i < n; i++)
        crc = crc_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

static void put32(u8 *p, u32 v)
{
    p[0] = (u8)(v >> 24);
    p[1] = (u8)(v >> 16);
    p[2] = (u8)(v >> 8);
    p[3] = (u8)v;
}

static size_t zlib_size(size_t raw)
{
    // Two header bytes, five bytes for each block of up to 65535 bytes, and a four-byte checksum.
    // 65536 raw bytes need two blocks, 65552 bytes in all.
    return 2 + raw + 5 * ((raw + 65534) / 65535) + 4;
}

size_t png_file_size(int w, int h)
{
    // Each line carries one extra byte in front for its filter type.
    size_t raw = (size_t)h * ((size_t)w * 3 + 1);
    return 8 + 25 + 12 + zlib_size(raw) + 12;
}

// One chunk at p: length, type, data, CRC over type and data.
static size_t chunk(u8 *p, const char *type, const u8 *data, size_t n)
{
    put32(p, (u32)n);
    memcpy(p + 4, type, 4);
    // The IDAT data already lies at p + 8, so copying it is skipped.
    if (n && data != p + 8)
        memmove(p + 8, data, n);
    put32(p + 8 + n, png_crc32(p + 4, n + 4));
    return 12 + n;
}

size_t png_encode(u8 *out, size_t cap, int w, int h, const u8 *rgb)
{
    if (w <= 0 || h <= 0 || cap < png_file_size(w, h))
        return 0;
    static const u8 sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    u8 *p = out;
    memcpy(p, sig, 8);
    p += 8;
    u8 ihdr[13];
    put32(ihdr, (u32)w);
    put32(ihdr + 4, (u32)h);
    ihdr[8] = 8;    // bit depth
    ihdr[9] = 2;    // RGB
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    p += chunk(p, "IHDR", ihdr, 13);

    // The zlib stream is built in place behind the IDAT chunk header.
    u8 *z = p + 8;
    size_t row = (size_t)w * 3;
    size_t raw = (size_t)h * (row + 1);
    z[0] = 0x78;
    z[1] = 0x01;
    u8 *q = z + 2;
    u32 s1 = 1, s2 = 0;
    size_t left = raw, pos = 0;
    while (left > 0) {
        size_t len = left < 65535 ? left : 65535;
        *q++ = left == len ? 1 : 0;
        q[0] = (u8)len;
        q[1] = (u8)(len >> 8);
        q[2] = (u8)~len;
        q[3] = (u8)(~len >> 8);
        q += 4;
        for (size_t i = 0; i < len; i++, pos++) {
            // Position 0 of a line is filter type 0; the rest map back to rgb. With w = 2 a line
            // takes 7 bytes, so pos 8 is y = 1, x = 1 and reads rgb[6].
            size_t y = pos / (row + 1), x = pos % (row + 1);
            u8 b = x == 0 ? 0 : rgb[y * row + x - 1];
            *q++ = b;
            // This is the Adler-32 checksum. Both sums stay below 65521, so one subtraction is
            // enough after each addition.
            s1 += b;
            if (s1 >= 65521)
                s1 -= 65521;
            s2 += s1;
            if (s2 >= 65521)
                s2 -= 65521;
        }
        left -= len;
    }
    put32(q, (s2 << 16) | s1);
    q += 4;
    p += chunk(p, "IDAT", z, (size_t)(q - z));
    p += chunk(p, "IEND", nullptr, 0);
    return (size_t)(p - out);
}

int png_write_rgb(const char *path, int w, int h, const u8 *rgb)
{
    size_t cap = png_file_size(w, h);
    u8 *buf = (u8 *)malloc(cap);
    if (!buf)
        return -1;
    size_t n = png_encode(buf, cap, w, h, rgb);
    int r = n ? file_write_atomic(path, buf, n) : -1;
    free(buf);
    return r;
}

int write_png_rgb32(const char *path, const u32 *pixels, int w, int h)
{
    if (w <= 0 || h <= 0)
        return -1;
    u8 *rgb = (u8 *)malloc((size_t)w * h * 3);
    if (!rgb)
        return -1;
    for (size_t i = 0; i < (size_t)w * h; i++) {
        rgb[i * 3] = (u8)(pixels[i] >> 16);
        rgb[i * 3 + 1] = (u8)(pixels[i] >> 8);
        rgb[i * 3 + 2] = (u8)pixels[i];
    }
    int r = png_write_rgb(path, w, h, rgb);
    free(rgb);
    return r;
}

int write_window_png(const char *path)
{
    int w = 0, h = 0;
    if (!renderer || SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0)
        return -1;
    u32 *px = (u32 *)malloc((size_t)w * h * 4);
    if (!px)
        return -1;
    int r = -1;
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, px, w * 4) == 0)
        r = write_png_rgb32(path, px, w, h);
    free(px);
    return r;
}

int write_frame_png(const char *path)
{
    SDL_Rect src;
    source_rect(&src);
    int c = cfg.aspect >= 2 ? 48 : 0;
    // The rows cropped at the top are added back at both ends: y = 8 with 224 lines becomes y = 0
    // with 240. In the wide layouts the full picture starts at 48.
    if (src.y > c) {
        src.h += 2 * (src.y - c);
        src.y = c;
    }
    frame_to_rgb(&src);
    return write_png_rgb32(path, frame_rgb, frame_w, frame_h);
}
