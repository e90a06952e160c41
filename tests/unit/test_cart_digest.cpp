// Digests: the published vectors of RFC 1321 and FIPS 180-4, and agreement
// with sha1sum, md5sum and python3's zlib.crc32 on generated buffers and on
// the PRG+CHR of generated dumps.
#include <gtest/gtest.h>
#include <cstring>
#include "core/cart.h"
#include "core/digest.h"
#include "test_cart_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Checks the digest functions in two ways: against fixed published values, and against
// command-line tools run on the same bytes written to a file. The small helpers turn each result
// into lower-case hex text, so that a digest in memory and the first word printed by a tool
// compare as strings. The last test goes through cart_load and checks the digests stored in the
// global `cart` record. For that, the payload is also saved alone, so the tools see neither header
// nor trainer.
std::string hex_of(const u8 *bin, int n)
{
    char out[41];
    digest_hex(bin, n, out);
    return out;
}

std::string sha1_of(const std::string &s)
{
    u8 d[20];
    digest_sha1((const u8 *)s.data(), s.size(), d);
    return hex_of(d, 20);
}

std::string md5_of(const std::string &s)
{
    u8 d[16];
    digest_md5((const u8 *)s.data(), s.size(), d);
    return hex_of(d, 16);
}

// First word of the output of an outside tool run on `path`.
std::string tool(const std::string &command, const std::string &path)
{
    // The single quotes keep a path with spaces as one shell word, so the path itself must contain
    // no single quote.
    std::string cmd = command + " '" + path + "'";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return "popen failed";
    char buf[256] = {0};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    buf[n] = 0;
    int status = pclose(p);
    // A tool that is not installed also ends here, as the shell then exits with 127. The returned
    // text cannot equal a hex digest, so the comparison fails and shows the command.
    if (status != 0)
        return "tool failed: " + cmd;
    std::string out = buf;
    // sha1sum and md5sum print the file name after the digest; the Python command prints a bare
    // line, cut at its newline.
    return out.substr(0, out.find_first_of(" \n"));
}

// The path that tool() appends arrives as sys.argv[1]. `%08x` keeps leading zeros, as crc_hex
// does; without them a checksum below 0x10000000 would not match.
const char *const crc_tool =
    "python3 -c \"import sys, zlib; print('%08x' % (zlib.crc32(open(sys.argv[1], 'rb').read()) & 0xffffffff))\"";

std::string crc_hex(u32 crc)
{
    char buf[9];
    snprintf(buf, sizeof buf, "%08x", crc);
    return buf;
}

} // namespace

TEST(Digest, Md5Rfc1321Vectors)
{
    const char *const cases[][2] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (auto &c : cases)
        EXPECT_EQ(md5_of(c[0]), c[1]) << '"' << c[0] << '"';
}

TEST(Digest, Sha1Fips180Vectors)
{
    EXPECT_EQ(sha1_of(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha1_of("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // 56 bytes long: with the 0x80 byte and the 8-byte length it needs 65, so the padding spills
    // into a second 64-byte block.
    EXPECT_EQ(sha1_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // 1000000 / 64 = 15625 exactly, so the padding fills a block of its own.
    EXPECT_EQ(sha1_of(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Digest, Crc32CheckValues)
{
    EXPECT_EQ(digest_crc32((const u8 *)"123456789", 9), 0xcbf43926u);
    // A null pointer is accepted when the length is zero.
    EXPECT_EQ(digest_crc32(nullptr, 0), 0u);
}

// Lengths around the padding boundaries (55/56 and 63/64 bytes mod 64).
TEST(Digest, AgreesWithOutsideToolsAtPaddingBoundaries)
{
    // 55 + 1 + 8 = 64 just fills a block, while 56 needs another; 119 and 120 repeat this one
    // block later.
    const size_t sizes[] = {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 1000, 16384 + 8192};
    for (size_t n : sizes) {
        SCOPED_TRACE(n);
        // The seed is the length modulo 256, so 1000 gives 232.
        bytes data = cart_pattern((u8)n, n);
        std::string path = cart_test_path("buf" + std::to_string(n) + ".bin");
        cart_write_file(path, data);
        u8 sha[20], md5[16];
        digest_sha1(data.data(), n, sha);
        digest_md5(data.data(), n, md5);
        EXPECT_EQ(hex_of(sha, 20), tool("sha1sum", path));
        EXPECT_EQ(hex_of(md5, 16), tool("md5sum", path));
        EXPECT_EQ(crc_hex(digest_crc32(data.data(), n)), tool(crc_tool, path));
    }
}

// The record's digests cover PRG+CHR only, whatever the header and trainer.
TEST(Digest, DumpDigestsAgreeWithOutsideTools)
{
    // Each pair differs in bit 0x04 of byte 6 and the 512 trainer bytes, and must give the same
    // digests.
    struct {
        const char *name;
        bytes header;
        bool trainer;
        size_t payload;
    } cases[] = {
        {"ines1_prg_chr", cart_header(2, 1, 0x10, 0x00), false, 40960},
        {"ines1_prg_chr_trainer", cart_header(2, 1, 0x14, 0x00), true, 40960},
        {"ines1_prg_only", cart_header(1, 0, 0x00, 0x00), false, 16384},
        {"ines1_prg_only_trainer", cart_header(1, 0, 0x04, 0x00), true, 16384},
        {"nes2_prg_chr", cart_header(2, 1, 0x10, 0x08, 0x20), false, 40960},
        {"nes2_prg_chr_trainer", cart_header(2, 1, 0x14, 0x08, 0x20), true, 40960},
        {"nes2_large", cart_header(0x20, 0x10, 0x12, 0x18), false, 0x20 * 16384 + 0x10 * 8192},
        {"nes2_large_trainer", cart_header(0x20, 0x10, 0x16, 0x18), true, 0x20 * 16384 + 0x10 * 8192},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        bytes payload = cart_pattern(0x3C, c.payload);
        bytes file = c.header;
        if (c.trainer)
            file.insert(file.end(), 512, 0xA5);
        file.insert(file.end(), payload.begin(), payload.end());
        std::string dump = cart_test_path(std::string(c.name) + ".nes");
        std::string data = cart_test_path(std::string(c.name) + ".bin");
        cart_write_file(dump, file);
        cart_write_file(data, payload);

        CaptureStderr();
        ASSERT_EQ(cart_load(dump.c_str()), 0);
        EXPECT_EQ(GetCapturedStderr(), "");
        // The tools read the payload-only file, so a header or trainer byte taken into the
        // record's digests would make them differ.
        std::string sha = tool("sha1sum", data), md5 = tool("md5sum", data);
        EXPECT_EQ(std::string(cart.sha1_hex), sha);
        EXPECT_EQ(hex_of(cart.sha1_bin, 20), sha);
        EXPECT_EQ(std::string(cart.md5_hex), md5);
        EXPECT_EQ(hex_of(cart.md5_bin, 16), md5);
        EXPECT_EQ(crc_hex(cart.crc32), tool(crc_tool, data));
    }
    cart_free();
}
