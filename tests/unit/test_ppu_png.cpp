// The runner's --png: a test ROM's picture, decoded from the file and read
// back as text through the ROM's own font; and the write-failure paths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include "core/cart.h"
#include "core/ppu.h"
#include "tools/runner_extras.h"

// Checks the picture writer along two paths: the runner started as its own process on a ROM, and a
// direct call with the functions in cart_io swapped. The first path decodes the PNG to RGB,
// checking its checksums, then turns 8x8 cells back into characters by comparing them with the
// font in the ROM image. The second forces one failure at a time through fail_at, which the seam
// functions consult, and checks that neither the output nor its .tmp remains.
typedef std::vector<u8> bytes;

static bytes read_file(const std::string &path)
{
    // A file that cannot be opened gives an empty vector, which png_decode rejects by its size
    // check.
    bytes d;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return d;
    // Must be int: a data byte of 0xFF stays distinct from EOF.
    int c;
    while ((c = fgetc(f)) != EOF)
        d.push_back((u8)c);
    fclose(f);
    return d;
}

static bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

static std::string testroms(void)
{
    const char *env = getenv("TESTROMS_DIR");
    return std::string(env ? env : TESTS_SOURCE_DIR "/../../shared/testroms") + "/nes-test-roms/";
}

static u32 be32(const u8 *p) { return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3]; }

static u32 crc32_of(const u8 *p, size_t n)
{
    u32 c = 0xFFFFFFFF;
    for (size_t i = 0; i < n; i++) {
        // Bitwise CRC-32, low bit first. 0u - (c & 1) is all ones when the low bit is set and zero
        // otherwise, so the polynomial is applied without a branch.
        c ^= p[i];
        for (int k = 0; k < 8; k++)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Decodes an 8-bit RGB PNG whose zlib stream holds stored blocks only.
static bool png_decode(const bytes &f, int *w, int *h, bytes *rgb)
{
    static const u8 sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (f.size() < 8 || memcmp(f.data(), sig, 8))
        return false;
    bytes z;
    size_t pos = 8;
    bool end = false;
    // 12 is what a chunk carries besides its data: length, type and CRC, 4 bytes each.
    while (pos + 12 <= f.size() && !end) {
        u32 n = be32(&f[pos]);
        if (pos + 12 + n > f.size())
            return false;
        std::string type((const char *)&f[pos + 4], 4);
        // The CRC covers type and data but not the length, hence n + 4 bytes from pos + 4.
        if (crc32_of(&f[pos + 4], n + 4) != be32(&f[pos + 8 + n]))
            return false;
        const u8 *d = &f[pos + 8];
        if (type == "IHDR") {
            *w = (int)be32(d);
            *h = (int)be32(d + 4);
            // Bit depth 8, colour type 2 (RGB), no interlace: the row arithmetic below holds for
            // this layout only.
            if (d[8] != 8 || d[9] != 2 || d[12] != 0)
                return false;
        } else if (type == "IDAT") {
            // The zlib stream may be split over several IDAT chunks, so it is joined before
            // parsing.
            z.insert(z.end(), d, d + n);
        } else if (type == "IEND") {
            end = true;
        }
        pos += 12 + n;
    }
    // The smallest size is the 2-byte header plus the 4-byte checksum. The header read big-endian
    // must be a multiple of 31, as 0x7801 = 30721 = 31 * 991 is.
    if (!end || z.size() < 6 || (z[0] * 256 + z[1]) % 31 != 0)
        return false;
    bytes raw;
    size_t p = 2;
    for (;;) {
        if (p + 5 > z.size() || (z[p] & 6) != 0)
            return false;   // stored blocks only
        bool last = z[p] & 1;
        // Both lengths are little-endian and nlen is the complement of len: 0x0003 pairs with
        // 0xFFFC.
        u32 len = z[p + 1] | z[p + 2] << 8, nlen = z[p + 3] | z[p + 4] << 8;
        if ((len ^ nlen) != 0xFFFF || p + 5 + len > z.size())
            return false;
        raw.insert(raw.end(), z.begin() + (long)p + 5, z.begin() + (long)(p + 5 + len));
        p += 5 + len;
        if (last)
            break;
    }
    // Adler-32 of the unpacked bytes, stored big-endian after the last block with b in the high
    // half.
    u32 a = 1, b = 0;
    for (u8 v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    if (p + 4 > z.size() || be32(&z[p]) != (b << 16 | a))
        return false;
    // Each row starts with a filter byte: 256 pixels take 1 + 768 = 769 bytes.
    size_t stride = 1 + (size_t)*w * 3;
    if (raw.size() != stride * (size_t)*h)
        return false;
    rgb->clear();
    for (int y = 0; y < *h; y++) {
        if (raw[y * stride] != 0)
            return false;   // filter none
        rgb->insert(rgb->end(), raw.begin() + (long)(y * stride + 1), raw.begin() + (long)((y + 1) * stride));
    }
    return true;
}

// Text of the picture: each 8x8 cell whose ink (pixels not of the backdrop
// colour) matches a glyph of the ROM's font (tile number = character).
static std::string picture_text(const bytes &rgb, const u8 *font)
{
    auto px = [&](int x, int y) { const u8 *p = &rgb[(y * 256 + x) * 3]; return (u32)p[0] << 16 | p[1] << 8 | p[2]; };
    std::map<u32, int> count;
    for (int i = 0; i < 256 * 240; i++)
        count[px(i % 256, i / 256)]++;
    // The most frequent colour counts as the backdrop; on a tie the lowest RGB value wins, as the
    // map is ordered.
    u32 back = 0;
    int most = 0;
    for (auto &c : count)
        if (c.second > most) {
            most = c.second;
            back = c.first;
        }
    std::string best;
    for (int oy = 0; oy < 8; oy++) {   // the console scrolls by whole pixels
        std::string s;
        for (int row = 0; row * 8 + oy + 8 <= 240; row++) {
            std::string line;
            for (int col = 0; col < 32; col++) {
                // One bit per pixel, bit y * 8 + x, so a cell and a glyph compare as single
                // integers.
                u64 ink = 0;
                for (int y = 0; y < 8; y++)
                    for (int x = 0; x < 8; x++)
                        if (px(col * 8 + x, row * 8 + oy + y) != back)
                            ink |= 1ull << (y * 8 + x);
                char ch = ink ? '?' : ' ';
                // Blank cells skip the search; ink that matches no glyph stays '?'.
                for (int t = 0x21; t < 0x7F && ink; t++) {
                    u64 g = 0;
                    for (int y = 0; y < 8; y++)
                        for (int x = 0; x < 8; x++)
                            if (((font[t * 16 + y] | font[t * 16 + 8 + y]) >> (7 - x)) & 1)
                                g |= 1ull << (y * 8 + x);
                    if (g == ink) {
                        ch = (char)t;
                        break;
                    }
                }
                line += ch;
            }
            s += line + "\n";
        }
        if (s.find("Passed") != std::string::npos)
            return s;
        // Keeps the text at offset 0, so a picture without "Passed" still gives the failing
        // assertion something to print.
        if (best.empty())
            best = s;
    }
    return best;
}

TEST(PpuPng, RunnerPictureShowsTheTestRomText)
{
    std::string rom = testroms() + "ppu_vbl_nmi/rom_singles/01-vbl_basics.nes";
    if (!exists(rom))
        GTEST_SKIP() << "test ROMs not found: " << rom;
    std::string out = std::string(TESTS_BINARY_DIR) + "/ppu_png_runner.png";
    // Removes the picture of an earlier run, which could otherwise pass for this one.
    remove(out.c_str());
    std::string cmd = std::string(RUNNER_PATH) + " '" + rom + "' --result blargg --png '" + out + "' > /dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_FALSE(exists(out + ".tmp"));
    int w = 0, h = 0;
    bytes rgb;
    ASSERT_TRUE(png_decode(read_file(out), &w, &h, &rgb));
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 240);
    bytes image = read_file(rom);
    // 16 header bytes, 32 KB PRG, 8 KB CHR: the font is read from the start of CHR, at 16 + 32768.
    ASSERT_EQ(image.size(), 16u + 32768 + 8192);
    std::string text = picture_text(rgb, &image[16 + 32768]);
    EXPECT_NE(text.find("01-vbl_basics"), std::string::npos) << text;
    EXPECT_NE(text.find("Passed"), std::string::npos) << text;
    EXPECT_EQ(text.find("Failed"), std::string::npos) << text;
}

// A seam in the file calls: the write, the close or the rename fails.
static int fail_at;   // 1 write, 2 close, 3 rename
static size_t seam_write(const void *p, size_t s, size_t n, FILE *f)
{
    return fail_at == 1 ? 0 : fwrite(p, s, n, f);
}
static int seam_close(FILE *f)
{
    // The file is really closed even when failure is reported, so no handle stays open.
    int r = fclose(f);
    return fail_at == 2 ? -1 : r;
}
static int seam_rename(const char *a, const char *b)
{
    return fail_at == 3 ? -1 : rename(a, b);
}

TEST(PpuPng, FailedWritesLeaveNoFile)
{
    memset(&ppu, 0, sizeof ppu);
    std::string out = std::string(TESTS_BINARY_DIR) + "/ppu_png_seam.png";
    cart_file_io saved = cart_io;
    cart_io = {seam_write, seam_close, seam_rename};
    for (int f : {1, 2, 3}) {
        fail_at = f;
        // Clears leftovers, so the existence checks below judge this attempt alone.
        remove(out.c_str());
        EXPECT_NE(runner_write_png(out.c_str()), 0) << "failure " << f;
        EXPECT_FALSE(exists(out)) << "failure " << f;
        EXPECT_FALSE(exists(out + ".tmp")) << "failure " << f;
    }
    // With 0 the seams pass every call through; success on the same path shows that the failures
    // above came from the seams.
    fail_at = 0;
    EXPECT_EQ(runner_write_png(out.c_str()), 0);
    EXPECT_TRUE(exists(out));
    EXPECT_EQ(runner_write_png((std::string(TESTS_BINARY_DIR) + "/no/such/dir/x.png").c_str()), -1);
    cart_io = saved;
    int w, h;
    bytes rgb;
    ASSERT_TRUE(png_decode(read_file(out), &w, &h, &rgb));
}
