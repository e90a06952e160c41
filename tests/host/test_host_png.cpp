// The PNG writer: decoded by libpng to the same pixels, the stored-block
// layout, and a failed write that keeps the old file.
#include <png.h>
#include "host_fixture.h"

namespace {

// PNG stores chunk lengths high byte first. Each char passes through u8 before widening, since a
// signed char above 0x7F would otherwise fill the upper bits with ones.
static u32 be32(const std::string &s, size_t at)
{
    return (u32)(u8)s[at] << 24 | (u32)(u8)s[at + 1] << 16 | (u32)(u8)s[at + 2] << 8 | (u8)s[at + 3];
}

// The fixed seed gives the same bytes for a given size on every run. Bits 16 to 23 are taken
// because the low bits of such a generator repeat quickly.
static std::vector<u8> pattern(int w, int h)
{
    std::vector<u8> rgb((size_t)w * h * 3);
    u32 x = 12345;
    for (u8 &b : rgb) {
        x = x * 1103515245u + 12345u;
        b = (u8)(x >> 16);
    }
    return rgb;
}

// Decodes with libpng; the image must be 8-bit RGB.
static bool decode(const std::string &path, int *w, int *h, std::vector<u8> *rgb)
{
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str()))
        return false;
    // Set after the begin call, which fills in the file's own format; the buffer size below is
    // computed from this one, 3 bytes per pixel.
    img.format = PNG_FORMAT_RGB;
    rgb->resize(PNG_IMAGE_SIZE(img));
    bool ok = png_image_finish_read(&img, nullptr, rgb->data(), 0, nullptr) != 0;
    *w = (int)img.width;
    *h = (int)img.height;
    return ok;
}

class Png : public HostDir {};

TEST_F(Png, DecodesToTheSamePixels)
{
    // The last size has 7,000 rows of 1 + 9 bytes: 70,000 raw bytes, so 4,465 spill into a second
    // stored block.
    static const int sizes[][2] = {{256, 240}, {1, 1}, {704, 336}, {1456, 15}, {3, 70000 / 10}};
    for (const auto &s : sizes) {
        std::vector<u8> rgb = pattern(s[0], s[1]);
        std::string p = path("a.png");
        ASSERT_EQ(png_write_rgb(p.c_str(), s[0], s[1], rgb.data()), 0);
        int w = 0, h = 0;
        std::vector<u8> got;
        ASSERT_TRUE(decode(p, &w, &h, &got)) << s[0] << "x" << s[1];
        EXPECT_EQ(w, s[0]);
        EXPECT_EQ(h, s[1]);
        EXPECT_TRUE(got == rgb) << s[0] << "x" << s[1];
    }
}

TEST_F(Png, StoredBlockLayout)
{
    std::vector<u8> rgb = pattern(256, 240);
    std::string p = path("b.png");
    ASSERT_EQ(png_write_rgb(p.c_str(), 256, 240, rgb.data()), 0);
    std::string f = test_read_file(p);
    ASSERT_GE(f.size(), 45u);
    EXPECT_EQ(f.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(f.substr(12, 4), "IHDR");
    EXPECT_EQ(f.substr(37, 4), "IDAT");
    // Offset 33 follows the 8-byte signature and the 25-byte IHDR chunk. The raw data is 240 rows
    // of one filter byte plus 768 colour bytes.
    EXPECT_EQ(be32(f, 33), 184581u);   // 2 + 184,560 + 3 x 5 + 4
    EXPECT_EQ(f.size(), 8u + 25 + 12 + 184581 + 12);
    // zlib header, then three stored blocks: 65,535, 65,535, 53,490 bytes
    size_t z = 41;
    EXPECT_EQ((u8)f[z], 0x78);
    EXPECT_EQ((u8)f[z + 1], 0x01);
    static const struct { u8 final; u32 len; } blocks[] = {{0, 65535}, {0, 65535}, {1, 53490}};
    size_t at = z + 2;
    for (const auto &b : blocks) {
        // Stored blocks start on a byte boundary, so the final flag and the zero block type fill a
        // whole byte. The length and its complement follow low byte first, unlike chunk lengths.
        EXPECT_EQ((u8)f[at], b.final);
        u32 len = (u8)f[at + 1] | (u32)(u8)f[at + 2] << 8;
        u32 nlen = (u8)f[at + 3] | (u32)(u8)f[at + 4] << 8;
        EXPECT_EQ(len, b.len);
        EXPECT_EQ(nlen, (~b.len) & 0xFFFF);
        at += 5 + b.len;
    }
    // Skips the Adler-32, the IDAT checksum and the length of IEND.
    EXPECT_EQ(f.substr(at + 4 + 4 + 4, 4), "IEND");
}

TEST_F(Png, RawImageOfExactlyOneBlock)
{
    // 15 rows of 1 + 3 x 1,456 bytes = 65,535
    std::vector<u8> rgb = pattern(1456, 15);
    std::string p = path("c.png");
    ASSERT_EQ(png_write_rgb(p.c_str(), 1456, 15, rgb.data()), 0);
    std::string f = test_read_file(p);
    // An extra empty closing block would add 5 bytes here.
    EXPECT_EQ(be32(f, 33), 2u + 5 + 65535 + 4);
    EXPECT_EQ((u8)f[43], 1);   // BFINAL on the only block
}

TEST_F(Png, FailedWriteKeepsOldFile)
{
    std::string p = path("d.png");
    test_write_file(p, "old picture");
    std::vector<u8> rgb = pattern(64, 64);
    file_write_fn = host_short_write;
    EXPECT_EQ(png_write_rgb(p.c_str(), 64, 64, rgb.data()), -1);
    // The write hook is global, so it is restored before anything else writes; EXPECT above lets
    // the test reach this line even on a mismatch.
    file_write_fn = fwrite;
    EXPECT_EQ(test_read_file(p), "old picture");
    EXPECT_EQ(png_write_rgb((dir + "/no/such/folder/x.png").c_str(), 4, 4, rgb.data()), -1);
}

TEST_F(Png, Rgb32DropsAlpha)
{
    // Pixels are 0xAARRGGBB; the 0x80 alpha must not scale the colours.
    u32 px[2] = {0x80112233u, 0xFFA0B0C0u};
    std::string p = path("e.png");
    ASSERT_EQ(write_png_rgb32(p.c_str(), px, 2, 1), 0);
    int w, h;
    std::vector<u8> got;
    ASSERT_TRUE(decode(p, &w, &h, &got));
    std::vector<u8> want = {0x11, 0x22, 0x33, 0xA0, 0xB0, 0xC0};
    EXPECT_TRUE(got == want);
}

}  // namespace
