#include "tools/runner_extras.h"
#include <cstdio>
#include <string>
#include <vector>
#include "core/cart.h"
#include "core/palette.h"
#include "core/ppu.h"
#include "core/state.h"

// A byte of logical nametable `table` (0-3, $2000/$2400/$2800/$2C00) as the
// PPU sees it through the cartridge's layout; 0 outside the tables.
u8 ppu_nametable_byte(int table, int offset)
{
    if (table < 0 || table > 3 || offset < 0 || offset > 1023)
        return 0;
    return ppu.vram[(ppu.nt_offset[table] + offset) & 0xFFF];
}

// ---- PNG of the last frame: 8-bit RGB, zlib stream of stored blocks ----

static u32 png_crc_table[256];

static u32 png_crc(u32 crc, const u8 *p, size_t n)
{
    if (!png_crc_table[1]) {
        for (u32 i = 0; i < 256; i++) {
            u32 c = i;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            png_crc_table[i] = c;
        }
    }
    crc = ~crc;
    for (size_t i = 0; i < n; i++)
        crc = png_crc_table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

static void png_put32(std::vector<u8> &out, u32 v)
{
    out.push_back((u8)(v >> 24));
    out.push_back((u8)(v >> 16));
    out.push_back((u8)(v >> 8));
    out.push_back((u8)v);
}

static void png_chunk(std::vector<u8> &out, const char *type, const std::vector<u8> &data)
{
    png_put32(out, (u32)data.size());
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    png_put32(out, png_crc(0, &out[start], out.size() - start));
}

// The picture as the console shows it: colour index through the palette of
// the line's emphasis bits (greyscale is already in the frame).
static void png_encode(std::vector<u8> &out)
{
    static u32 pal[512];
    nes_palette_build(pal);
    std::vector<u8> raw;
    raw.reserve(240 * (1 + 256 * 3));
    for (int y = 0; y < 240; y++) {
        raw.push_back(0);   // filter: none
        u32 base = (u32)((ppu.line_mask[y] >> 5) & 7) * 64;
        for (int x = 0; x < 256; x++) {
            u32 c = pal[base + (ppu.frame[y][x] & 0x3F)];
            raw.push_back((u8)(c >> 16));
            raw.push_back((u8)(c >> 8));
            raw.push_back((u8)c);
        }
    }
    std::vector<u8> z = {0x78, 0x01};
    for (size_t pos = 0; pos < raw.size();) {
        size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
        z.push_back(pos + n == raw.size() ? 1 : 0);
        z.push_back((u8)n);
        z.push_back((u8)(n >> 8));
        z.push_back((u8)~n);
        z.push_back((u8)(~n >> 8));
        z.insert(z.end(), raw.begin() + (long)pos, raw.begin() + (long)(pos + n));
        pos += n;
    }
    u32 a = 1, b = 0;
    for (u8 v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    png_put32(z, b << 16 | a);

    static const u8 sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    out.assign(sig, sig + 8);
    std::vector<u8> ihdr;
    png_put32(ihdr, 256);
    png_put32(ihdr, 240);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});   // 8-bit RGB, no interlace
    png_chunk(out, "IHDR", ihdr);
    png_chunk(out, "IDAT", z);
    png_chunk(out, "IEND", {});
}

// Written to "<path>.tmp", then renamed over `path`; nothing is left behind on failure.
int runner_write_png(const char *path)
{
    std::vector<u8> png;
    png_encode(png);
    std::string tmp = std::string(path) + ".tmp";
    FILE *f = nes_fopen(tmp.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "nes_headless: cannot create %s\n", tmp.c_str());
        return -1;
    }
    bool ok = cart_io.write(png.data(), 1, png.size(), f) == png.size();
    if (cart_io.close(f) != 0)
        ok = false;
    if (ok && cart_io.rename(tmp.c_str(), path) != 0)
        ok = false;
    if (!ok) {
        remove(tmp.c_str());
        fprintf(stderr, "nes_headless: cannot write %s\n", path);
        return -1;
    }
    return 0;
}

// The save-state block goes to "<path>.tmp", every write and the close
// checked, then renamed over `path`.
int runner_save_state(const char *path)
{
    static u8 block[STATE_BLOCK_SIZE];
    if (nes_state_save(block, sizeof block) != 0) {
        fprintf(stderr, "nes_headless: cannot save the state\n");
        return -1;
    }
    std::string tmp = std::string(path) + ".tmp";
    FILE *f = nes_fopen(tmp.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "nes_headless: cannot create %s\n", tmp.c_str());
        return -1;
    }
    bool ok = cart_io.write(block, 1, sizeof block, f) == sizeof block;
    if (cart_io.close(f) != 0)
        ok = false;
    if (!ok || cart_io.rename(tmp.c_str(), path) != 0) {
        remove(tmp.c_str());
        fprintf(stderr, "nes_headless: cannot write %s\n", path);
        return -1;
    }
    return 0;
}

// The file must hold exactly one block.
int runner_load_state(const char *path)
{
    static u8 block[STATE_BLOCK_SIZE + 1];
    FILE *f = nes_fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "nes_headless: cannot open %s\n", path);
        return -1;
    }
    size_t n = fread(block, 1, sizeof block, f);
    fclose(f);
    if (n != STATE_BLOCK_SIZE) {
        fprintf(stderr, "nes_headless: %s is not a save state of %d bytes\n", path, (int)STATE_BLOCK_SIZE);
        return -1;
    }
    if (nes_state_load(block, n) != 0) {
        fprintf(stderr, "nes_headless: %s was refused as a save state\n", path);
        return -1;
    }
    // The ring is not flushed: nothing drains it here, and its positions are
    // part of the block, so a run from a loaded block digests like the run
    // that saved it.
    return 0;
}

// 64-bit FNV-1a of the save-state block.
int runner_print_digest(void)
{
    static u8 block[STATE_BLOCK_SIZE];
    if (nes_state_save(block, sizeof block) != 0)
        return -1;
    u64 h = 0xcbf29ce484222325ull;
    for (u8 b : block) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    printf("digest: %016llx\n", (unsigned long long)h);
    return 0;
}
