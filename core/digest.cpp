// SHA-1, MD5 and CRC-32 over one contiguous buffer.
#include "core/digest.h"
#include <cstdio>
#include <cstring>

// n must be 1 to 31, as 0 would shift right by the full 32 bits, which is undefined. The callers
// pass 1, 5, 30 and the MD5 shifts of 4 to 23.
static inline u32 rol32(u32 v, int n) { return (v << n) | (v >> (32 - n)); }

// Both hashes pad the message the same way: 0x80, zeros to 56 mod 64, then
// the bit length in 8 bytes (big-endian for SHA-1, little-endian for MD5).
// The last one or two blocks are built here; the rest is read in place.
static int digest_tail(const u8 *data, size_t size, u8 tail[128], int big_endian)
{
    // Rounds down to a multiple of 64, leaving a rest of 0 to 63 bytes. The callers compute the
    // same value to know where to stop reading in place.
    size_t whole = size & ~(size_t)63;
    size_t rest = size - whole;
    memset(tail, 0, 128);
    memcpy(tail, data + whole, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the 8 length bytes must fit after the rest: 55 + 1 + 8 = 64 just fills one
    // block, while a rest of 56 needs a second.
    int len = rest < 56 ? 64 : 128;
    u64 bits = (u64)size * 8;
    for (int i = 0; i < 8; i++) {
        u8 b = (u8)(bits >> (8 * i));
        // b runs from the least significant byte up. A 3-byte message has 24 bits, so 0x18 goes to
        // tail[63] for SHA-1 and to tail[56] for MD5.
        if (big_endian)
            tail[len - 1 - i] = b;
        else
            tail[len - 8 + i] = b;
    }
    return len;
}

static void sha1_block(u32 h[5], const u8 *p)
{
    u32 w[80];
    for (int i = 0; i < 16; i++)
        w[i] = (u32)p[4 * i] << 24 | (u32)p[4 * i + 1] << 16 | (u32)p[4 * i + 2] << 8 | p[4 * i + 3];
    // Each word depends on earlier ones only, so the schedule fills in ascending order.
    for (int i = 16; i < 80; i++)
        w[i] = rol32(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    u32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; i++) {
        u32 f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5a827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ed9eba1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8f1bbcdc;
        } else {
            f = b ^ c ^ d;
            k = 0xca62c1d6;
        }
        // t needs all five old values, so it is computed before they shift along.
        u32 t = rol32(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rol32(b, 30);
        b = a;
        a = t;
    }
    // Adding to the old state, not replacing it, chains this block to those before it.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

void digest_sha1(const u8 *data, size_t size, u8 out[20])
{
    u32 h[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
    size_t whole = size & ~(size_t)63;
    for (size_t off = 0; off < whole; off += 64)
        sha1_block(h, data + off);
    u8 tail[128];
    int len = digest_tail(data, size, tail, 1);
    for (int off = 0; off < len; off += 64)
        sha1_block(h, tail + off);
    // Most significant byte first: a word 0x67452301 comes out as 67 45 23 01. MD5 below emits the
    // same word as 01 23 45 67.
    for (int i = 0; i < 20; i++)
        out[i] = (u8)(h[i / 4] >> (24 - 8 * (i % 4)));
}

// floor(|sin(i)| * 2^32) for i = 1..64.
static const u32 md5_sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee,
    0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa,
    0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
    0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039,
    0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// One row per round of 16 steps; the four shifts repeat within the round.
static const u8 md5_shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

static void md5_block(u32 h[4], const u8 *p)
{
    u32 m[16];
    for (int i = 0; i < 16; i++)
        m[i] = p[4 * i] | (u32)p[4 * i + 1] << 8 | (u32)p[4 * i + 2] << 16 | (u32)p[4 * i + 3] << 24;
    u32 a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; i++) {
        u32 f;
        int g;
        // Each round reads all 16 message words once, in its own order: step 16 takes word (5 * 16
        // + 1) % 16 = 1, step 17 takes word 6.
        switch (i / 16) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        u32 t = d;
        d = c;
        c = b;
        // a and b still hold their old values here, and f was taken before c and d moved.
        b = b + rol32(a + f + md5_sine[i] + m[g], md5_shift[i / 16][i % 4]);
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
}

void digest_md5(const u8 *data, size_t size, u8 out[16])
{
    u32 h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    size_t whole = size & ~(size_t)63;
    for (size_t off = 0; off < whole; off += 64)
        md5_block(h, data + off);
    u8 tail[128];
    int len = digest_tail(data, size, tail, 0);
    for (int off = 0; off < len; off += 64)
        md5_block(h, tail + off);
    for (int i = 0; i < 16; i++)
        out[i] = (u8)(h[i / 4] >> (8 * (i % 4)));
}

// Reflected polynomial 0xEDB88320, initial value and final complement all
// ones; the table is built once from the polynomial.
u32 digest_crc32(const u8 *data, size_t size)
{
    static u32 table[256];
    static bool built;
    if (!built) {
        for (u32 n = 0; n < 256; n++) {
            u32 c = n;
            // Eight shifts, one for each bit of the index. For n = 128 the set bit reaches the
            // bottom after seven, and the eighth gives table[128] = 0xedb88320.
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? 0xedb88320 ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        built = true;
    }
    u32 crc = 0xffffffff;
    for (size_t i = 0; i < size; i++)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    // With no input the loop is skipped and the result is 0.
    return crc ^ 0xffffffff;
}

// out must hold 2 * count + 1 characters.
void digest_hex(const u8 *bin, int count, char *out)
{
    // Each call writes two digits and a terminator, which the next call overwrites.
    for (int i = 0; i < count; i++)
        snprintf(out + 2 * i, 3, "%02x", bin[i]);
    // Needed when count is 0, as the loop then writes nothing.
    out[2 * count] = '\0';
}
