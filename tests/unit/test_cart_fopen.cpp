// nes_fopen and its UTF-8 to UTF-16 conversion.
#include <gtest/gtest.h>
#include <cstring>
#include "core/cart.h"
#include "test_cart_util.h"

TEST(CartUtf8, Conversion)
{
    struct {
        const char *text;
        std::vector<u16> units;   // empty: refused
    } cases[] = {
        {"", {0}},
        {"ab/c", {'a', 'b', '/', 'c', 0}},
        {"\xc3\xa9", {0x00E9, 0}},
        {"\xdf\xbf", {0x07FF, 0}},
        {"\xe2\x82\xac", {0x20AC, 0}},
        {"\xef\xbf\xbf", {0xFFFF, 0}},
        {"\xed\x9f\xbf", {0xD7FF, 0}},
        {"\xee\x80\x80", {0xE000, 0}},
        {"\xf0\x90\x80\x80", {0xD800, 0xDC00, 0}},
        {"\xf0\x9f\x98\x80", {0xD83D, 0xDE00, 0}},
        {"\xf4\x8f\xbf\xbf", {0xDBFF, 0xDFFF, 0}},
        {"a\xc0\xaf", {}},               // overlong '/'
        {"\xc1\xbf", {}},                // overlong
        {"\xe0\x80\xaf", {}},            // overlong
        {"\xe0\x9f\xbf", {}},            // overlong
        {"\xf0\x80\x80\xaf", {}},        // overlong
        {"\xf0\x8f\xbf\xbf", {}},        // overlong
        {"\xed\xa0\x80", {}},            // U+D800
        {"\xed\xbf\xbf", {}},            // U+DFFF
        {"\xf4\x90\x80\x80", {}},        // U+110000
        {"\xf5\x80\x80\x80", {}},
        {"\xff", {}},
        {"\x80", {}},                    // lone continuation
        {"a\xc3", {}},                   // cut at the end
        {"\xe2\x82", {}},
        {"\xf0\x9f\x98", {}},
        {"\xc3" "a", {}},                // lead without continuation
        {"\xe2\x82" "a", {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        u16 out[16];
        memset(out, 0xAB, sizeof out);
        int n = nes_utf8_to_utf16(c.text, out, 16);
        if (c.units.empty()) {
            EXPECT_EQ(n, -1);
        } else {
            ASSERT_EQ(n, (int)c.units.size() - 1);
            EXPECT_EQ(std::vector<u16>(out, out + n + 1), c.units);
        }
    }
}

// The capacity counts UTF-16 units with the terminator.
TEST(CartUtf8, Capacity)
{
    u16 out[8];
    EXPECT_EQ(nes_utf8_to_utf16("abcd", out, 5), 4);
    EXPECT_EQ(nes_utf8_to_utf16("abcd", out, 4), -1);
    EXPECT_EQ(nes_utf8_to_utf16("\xf0\x9f\x98\x80", out, 3), 2);   // a surrogate pair is two units
    EXPECT_EQ(nes_utf8_to_utf16("\xf0\x9f\x98\x80", out, 2), -1);
    EXPECT_EQ(nes_utf8_to_utf16("\xe2\x82\xac\xe2\x82\xac", out, 3), 2);   // three bytes, one unit
    EXPECT_EQ(nes_utf8_to_utf16("", out, 1), 0);
}

TEST(CartFopen, RefusesInvalidTextAndLongArguments)
{
    // Files whose names or modes the C library itself would accept.
    std::string bad_name = cart_test_path("\xff\xfe.bin");
    std::string good = cart_test_path("plain.bin");
    cart_write_file(bad_name, bytes(4, 1));
    cart_write_file(good, bytes(4, 2));

    FILE *f = nes_fopen(good.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (f)
        fclose(f);
    EXPECT_EQ(nes_fopen(bad_name.c_str(), "rb"), nullptr) << "invalid UTF-8 path";
    EXPECT_EQ(nes_fopen(good.c_str(), "r\xff"), nullptr) << "invalid UTF-8 mode";

    // Mode: 15 units and the terminator fit, 16 do not.
    f = nes_fopen(good.c_str(), "rbbbbbbbbbbbbbb");
    EXPECT_NE(f, nullptr);
    if (f)
        fclose(f);
    EXPECT_EQ(nes_fopen(good.c_str(), "rbbbbbbbbbbbbbbb"), nullptr);

    // Path: 4,095 units and the terminator fit (reached through extra slashes).
    std::string dir = std::string(TESTS_BINARY_DIR) + "/cart_files";
    std::string leaf = "/CartFopen.long.bin";
    std::string longest = dir + std::string(4095 - dir.size() - leaf.size(), '/') + leaf;
    ASSERT_EQ(longest.size(), 4095u);
    cart_write_file(dir + leaf, bytes(4, 3));
    f = nes_fopen(longest.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (f)
        fclose(f);
    EXPECT_EQ(nes_fopen(("/" + longest).c_str(), "rb"), nullptr);
}
