// Shade codes: the automatic bevel of hand-drawn patterns, and the tile pack
// reader with good, short and damaged packs.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "remaster/remaster.h"
#include "core/cart.h"

namespace {

// A pattern from 8 rows of 8 pixel values written as digits.
void make_pattern(const char *rows[8], u8 out[16])
{
    memset(out, 0, 16);
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
            int v = rows[r][c] - '0';
            out[r] |= (u8)((v & 1) << (7 - c));
            out[r + 8] |= (u8)(((v >> 1) & 1) << (7 - c));
        }
}

struct chr_cart : ::testing::Test {
    std::vector<u8> chr;
    void SetUp() override
    {
        chr.assign(8192, 0);
        for (size_t i = 0; i < chr.size(); i++)
            chr[i] = (u8)(i * 37 + (i >> 4));
        cart.chr = chr.data();
        cart.chr_size = (u32)chr.size();
    }
    void TearDown() override
    {
        cart.chr = nullptr;
        cart.chr_size = 0;
    }
    // One file per test: ctest runs the tests as parallel processes.
    std::string write_pack(const std::vector<u8> &bytes)
    {
        std::string path = std::string(TESTS_BINARY_DIR) + "/remaster_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pak";
        FILE *f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (!bytes.empty()) {
            EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        EXPECT_EQ(fclose(f), 0);
        return path;
    }
};

std::vector<u8> pack_header(u8 version, u32 count, const char *magic = "KQRM")
{
    std::vector<u8> h(magic, magic + 4);
    h.push_back(version);
    h.push_back(0xAA);
    h.push_back(0xBB);
    h.push_back(0xCC);
    for (int i = 0; i < 4; i++)
        h.push_back((u8)(count >> (8 * i)));
    return h;
}

void add_record(std::vector<u8> &p, u16 tile, u8 target, u8 code)
{
    p.push_back((u8)tile);
    p.push_back((u8)(tile >> 8));
    p.push_back(target);
    for (int i = 0; i < 64; i++)
        p.push_back((u8)(code + i));
}

}  // namespace

TEST(TileCodes, BlankTileIsShadedButLevel)
{
    const char *rows[8] = {"00000000", "00000000", "00000000", "00000000",
                           "00000000", "00000000", "00000000", "00000000"};
    u8 pat[16], bg[64], spr[64];
    make_pattern(rows, pat);
    remaster_tile_codes(pat, bg, spr);
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(bg[i], 0x10) << i;
        EXPECT_EQ(spr[i], 0) << i;
    }
}

// Line art of up to 3 strokes stays flat: every non-zero pixel u | $10.
TEST(TileCodes, OutlineOfThreeStrokesIsFlat)
{
    const char *rows[8] = {"20000020", "20000020", "20000020", "00000000",
                           "00222000", "00000000", "00000000", "00000000"};
    u8 pat[16], bg[64], spr[64];
    make_pattern(rows, pat);
    remaster_tile_codes(pat, bg, spr);
    for (int i = 0; i < 64; i++) {
        int v = rows[i / 8][i % 8] - '0';
        EXPECT_EQ(bg[i], v | 0x10) << i;
        EXPECT_EQ(spr[i], v ? (v | 0x10) : 0) << i;
    }
}

// A 4th stroke or a solid 4x4 block makes the tile shaded: the top-left
// pixel of the block (0 above and left) is lit (step 5) in the background
// codes and flat in the sprite codes; its bottom-right pixel is step 3.
TEST(TileCodes, FourthStrokeOrSolidBlockShades)
{
    const char *four[8] = {"20000020", "20000020", "20000020", "00000000",
                           "00222000", "00000000", "00000002", "00000000"};
    const char *block[8] = {"00000000", "03333000", "03333000", "03333000",
                            "03333000", "00000000", "00000000", "00000000"};
    u8 pat[16], bg[64], spr[64];
    make_pattern(four, pat);
    remaster_tile_codes(pat, bg, spr);
    // the single pixel at row 6, column 7: three neighbours differ, so it
    // keeps step 4 (fewer than 2 equal)
    EXPECT_EQ(bg[6 * 8 + 7], 2 | 4 << 2);
    // row 1, column 0 of the left stroke: above equal, below equal, left is
    // the edge (equal), right 0: G 0, I 1 -> step 3
    EXPECT_EQ(bg[1 * 8 + 0], 2 | 3 << 2);
    EXPECT_EQ(spr[1 * 8 + 0], 2 | 4 << 2);

    make_pattern(block, pat);
    remaster_tile_codes(pat, bg, spr);
    EXPECT_EQ(bg[1 * 8 + 1], 3 | 5 << 2);
    EXPECT_EQ(spr[1 * 8 + 1], 3 | 4 << 2);
    EXPECT_EQ(bg[4 * 8 + 4], 3 | 3 << 2);
    EXPECT_EQ(bg[2 * 8 + 2], 3 | 4 << 2);   // inside: all equal
    EXPECT_EQ(spr[2 * 8 + 2], 3 | 4 << 2);
    EXPECT_EQ(bg[0], 0 | 4 << 2);           // value 0 at the corner, edges equal
}

TEST_F(chr_cart, InitCodesEveryTileOfTheCartridge)
{
    ASSERT_EQ(remaster_init(nullptr), 0);
    EXPECT_EQ(remaster_ready(), 1);
    u8 bg[64], spr[64];
    for (int t : {0, 1, 200, 511}) {
        remaster_tile_codes(&chr[t * 16], bg, spr);
        EXPECT_EQ(memcmp(ink_bg + t * 64, bg, 64), 0) << t;
        EXPECT_EQ(memcmp(ink_spr + t * 64, spr, 64), 0) << t;
    }
    for (int t : {512, 4000, 16383})
        for (int i = 0; i < 64; i++) {
            ASSERT_EQ(ink_bg[t * 64 + i], 0) << t;
            ASSERT_EQ(ink_spr[t * 64 + i], 0) << t;
        }
    remaster_forget();
    EXPECT_EQ(remaster_ready(), 0);
}

TEST(TileCodesInit, NoChrRomIsRefused)
{
    cart.chr = nullptr;
    cart.chr_size = 0;
    EXPECT_EQ(remaster_init(nullptr), -1);
    EXPECT_EQ(remaster_ready(), 0);
    u8 tiny[15] = {};
    cart.chr = tiny;
    cart.chr_size = sizeof tiny;
    EXPECT_EQ(remaster_init(nullptr), -1);
    EXPECT_EQ(remaster_ready(), 0);
    cart.chr = nullptr;
    cart.chr_size = 0;
}

TEST_F(chr_cart, PackRecordsReplaceTilesByTarget)
{
    std::vector<u8> p = pack_header(2, 4);
    add_record(p, 5, 0, 0x40);       // background only
    add_record(p, 0xC006, 1, 0x80);  // tile 6 (bits 0-13), sprite only
    add_record(p, 7, 2, 0x20);       // both
    add_record(p, 8, 3, 0x60);       // unknown target: counted, ignored
    testing::internal::CaptureStdout();
    int n = remaster_init(write_pack(p).c_str());
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(n, 4);
    EXPECT_EQ(remaster_ready(), 1);
    EXPECT_NE(said.find("remaster: 4 hand-made tiles from "), std::string::npos) << said;
    u8 bg[64], spr[64];
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(ink_bg[5 * 64 + i], (u8)(0x40 + i));
        EXPECT_EQ(ink_spr[6 * 64 + i], (u8)(0x80 + i));
        EXPECT_EQ(ink_bg[7 * 64 + i], (u8)(0x20 + i));
        EXPECT_EQ(ink_spr[7 * 64 + i], (u8)(0x20 + i));
    }
    remaster_tile_codes(&chr[5 * 16], bg, spr);
    EXPECT_EQ(memcmp(ink_spr + 5 * 64, spr, 64), 0);
    remaster_tile_codes(&chr[6 * 16], bg, spr);
    EXPECT_EQ(memcmp(ink_bg + 6 * 64, bg, 64), 0);
    remaster_tile_codes(&chr[8 * 16], bg, spr);
    EXPECT_EQ(memcmp(ink_bg + 8 * 64, bg, 64), 0);
    EXPECT_EQ(memcmp(ink_spr + 8 * 64, spr, 64), 0);
}

// Rejected packs: automatic codes only, result 0, no message.
TEST_F(chr_cart, BadPacksAreIgnored)
{
    struct bad { const char *what; std::vector<u8> bytes; };
    std::vector<u8> ok_rec;
    add_record(ok_rec, 3, 2, 0x55);
    auto with_rec = [&](std::vector<u8> h) { h.insert(h.end(), ok_rec.begin(), ok_rec.end()); return h; };
    std::vector<u8> short_hdr = pack_header(1, 1);
    short_hdr.resize(11);
    std::vector<bad> cases = {
        {"empty file", {}},
        {"short header", short_hdr},
        {"wrong magic", with_rec(pack_header(1, 1, "KQRN"))},
        {"version 0", with_rec(pack_header(0, 1))},
        {"version 3", with_rec(pack_header(3, 1))},
        {"count 0", with_rec(pack_header(1, 0))},
        {"no records", pack_header(1, 5)},
    };
    u8 bg[64], spr[64];
    remaster_tile_codes(&chr[3 * 16], bg, spr);
    for (const bad &c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(remaster_init(write_pack(c.bytes).c_str()), 0) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
        EXPECT_EQ(remaster_ready(), 1) << c.what;
        EXPECT_EQ(memcmp(ink_bg + 3 * 64, bg, 64), 0) << c.what;
    }
    EXPECT_EQ(remaster_init((std::string(TESTS_BINARY_DIR) + "/no_such_pack.pak").c_str()), 0);
    EXPECT_EQ(remaster_ready(), 1);
}

TEST_F(chr_cart, ShortPackAppliesWhatItHolds)
{
    std::vector<u8> p = pack_header(1, 3);
    add_record(p, 1, 0, 0x11);
    add_record(p, 2, 0, 0x22);
    p.insert(p.end(), 30, 0x77);   // a cut third record
    testing::internal::CaptureStdout();
    EXPECT_EQ(remaster_init(write_pack(p).c_str()), 2);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("remaster: 2 hand-made tiles"), std::string::npos);
    EXPECT_EQ(ink_bg[1 * 64], 0x11);
    EXPECT_EQ(ink_bg[2 * 64 + 63], (u8)(0x22 + 63));
    // a later call without the pack rebuilds the automatic codes
    EXPECT_EQ(remaster_init(nullptr), 0);
    u8 bg[64], spr[64];
    remaster_tile_codes(&chr[1 * 16], bg, spr);
    EXPECT_EQ(memcmp(ink_bg + 1 * 64, bg, 64), 0);
}

// Random and damaged packs: any result from 0 to the records present, never
// a read or write outside the tables (checked under the sanitizer build).
TEST_F(chr_cart, FuzzedPacks)
{
    std::mt19937 rng(1234);
    for (int iter = 0; iter < 300; iter++) {
        std::vector<u8> p;
        int kind = iter % 3;
        if (kind == 0) {
            p.resize(rng() % 400);
            for (u8 &b : p)
                b = (u8)rng();
        } else {
            u32 count = kind == 1 ? (u32)rng() : (u32)(rng() % 6);
            p = pack_header((u8)(1 + rng() % 2), count);
            int recs = (int)(rng() % 5);
            for (int r = 0; r < recs; r++)
                add_record(p, (u16)rng(), (u8)(rng() % 4), (u8)rng());
            p.resize(p.size() - rng() % 80 % (p.size() - 11));
            for (int k = 0; k < 3; k++)
                if (p.size() > 12)
                    p[12 + rng() % (p.size() - 12)] = (u8)rng();
        }
        testing::internal::CaptureStdout();
        int n = remaster_init(write_pack(p).c_str());
        testing::internal::GetCapturedStdout();
        ASSERT_GE(n, 0);
        ASSERT_LE((size_t)n, p.size() < 12 ? 0 : (p.size() - 12) / PAK_TILE_SIZE);
        ASSERT_EQ(remaster_ready(), 1);
    }
}
