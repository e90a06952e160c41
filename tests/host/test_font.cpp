#include <gtest/gtest.h>
#include <string>
#include "host/font.h"
#include "host/sw_render.h"

namespace {

// Glyph columns as published for the font (bit 0 = top row).
struct glyph_case {
    const char *name;
    const char *text;
    unsigned char cols[5];
};

const glyph_case glyph_cases[] = {
    {"bang", "!", {0x00, 0x00, 0x5f, 0x00, 0x00}},
    {"question", "?", {0x02, 0x01, 0x51, 0x09, 0x06}},
    {"A", "A", {0x7e, 0x11, 0x11, 0x11, 0x7e}},
    {"g", "g", {0x0c, 0x52, 0x52, 0x52, 0x3e}},
    {"DEL", "\x7f", {0x7f, 0x7f, 0x7f, 0x7f, 0x7f}},
    {"byte 200 is ?", "\xc8", {0x02, 0x01, 0x51, 0x09, 0x06}},
    {"tab is ?", "\t", {0x02, 0x01, 0x51, 0x09, 0x06}},
    {"newline is ?", "\n", {0x02, 0x01, 0x51, 0x09, 0x06}},
    {"space", " ", {0, 0, 0, 0, 0}},
};

class Font : public ::testing::Test {
protected:
    sw_target t;
    void SetUp() override
    {
        t = sw_open(200, 80, 0xff000000);
        ASSERT_NE(t.r, nullptr);
        font_init(t.r);
    }
    void TearDown() override
    {
        font_quit();
        sw_close(t);
    }
    bool lit(int x, int y) { return (sw_px(t, x, y) & 0xffffff) != 0; }
};

TEST_F(Font, GlyphPixelsAtScaleOneAndThree)
{
    for (const glyph_case &g : glyph_cases) {
        for (int scale : {1, 3}) {
            SDL_FillRect(t.surf, NULL, 0xff000000);
            font_draw(t.r, 10, 5, scale, 0xffffffff, 0, g.text);
            // The whole 6 x 8 cell: column 5 and row 7 stay empty.
            for (int col = 0; col < 6; col++)
                for (int row = 0; row < 8; row++) {
                    bool want = col < 5 && row < 7 && (g.cols[col] >> row & 1);
                    for (int dy = 0; dy < scale; dy++)
                        for (int dx = 0; dx < scale; dx++)
                            ASSERT_EQ(lit(10 + col * scale + dx, 5 + row * scale + dy), want)
                                << g.name << " scale " << scale << " col " << col << " row "
                                << row;
                }
            // Nothing outside the cell.
            for (int y = 0; y < 80; y++) {
                for (int x = 0; x < 200; x++) {
                    if (x < 10 || x >= 10 + 6 * scale || y < 5 || y >= 5 + 8 * scale) {
                        ASSERT_FALSE(lit(x, y)) << g.name << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST_F(Font, CharactersAdvanceSixPixelsPerScale)
{
    font_draw(t.r, 0, 0, 3, 0xffffffff, 0, "!!");
    // '!' is inked in column 2 only: at x = 6..8 and again 18 pixels on.
    EXPECT_TRUE(lit(6, 0));
    EXPECT_TRUE(lit(8, 0));
    EXPECT_FALSE(lit(9, 0));
    EXPECT_TRUE(lit(24, 0));
    EXPECT_TRUE(lit(26, 0));
    EXPECT_FALSE(lit(27, 0));
    EXPECT_FALSE(lit(23, 0));
}

TEST_F(Font, ColourWordIsRedInTheLowByte)
{
    font_draw(t.r, 0, 0, 1, 0xffa2c435, 0, "\x7f");
    Uint32 p = sw_px(t, 0, 0);
    EXPECT_EQ(sw_red(p), 53);
    EXPECT_EQ(sw_green(p), 196);
    EXPECT_EQ(sw_blue(p), 162);
}

TEST_F(Font, ShadowAlphaIsThreeQuartersOfTheColour)
{
    struct {
        Uint32 colour;
        int shadow_alpha;
    } cases[] = {{0xffffffff, 191}, {0x40ffffff, 0x30}};
    for (auto c : cases) {
        // Transparent target: a blended pixel keeps the source alpha.
        SDL_FillRect(t.surf, NULL, 0x00000000);
        font_draw(t.r, 10, 10, 2, c.colour, 1, "\x7f");
        // The shadow sits one scaled pixel right and down: (20, 24) is
        // covered by the shadow's block only (glyph block ends at x = 19).
        Uint32 s = sw_px(t, 20, 24);
        EXPECT_NEAR(sw_alpha(s), c.shadow_alpha, 1) << std::hex << c.colour;
        EXPECT_EQ(s & 0xffffff, 0u);
        // Nothing left of or above the glyph, the shadow ends at 22, 26.
        EXPECT_EQ(sw_px(t, 9, 10), 0u);
        EXPECT_EQ(sw_px(t, 21, 25), sw_px(t, 20, 24));
        EXPECT_EQ(sw_px(t, 22, 26), 0u);
    }
}

TEST(FontWidth, SixPixelsPerByteBeforeInit)
{
    EXPECT_EQ(font_width("", 1), 0);
    EXPECT_EQ(font_width("", 5), 0);
    EXPECT_EQ(font_width("abc", 2), 36);
    EXPECT_EQ(font_width("\xc3\xa9", 1), 12);  // two bytes of one UTF-8 character
}

TEST(FontQuit, DrawAfterQuitDrawsNothing)
{
    sw_target t = sw_open(64, 16, 0xff000000);
    font_init(t.r);
    font_quit();
    font_draw(t.r, 0, 0, 1, 0xffffffff, 1, "\x7f\x7f");
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 64; x++) ASSERT_EQ(sw_px(t, x, y), 0xff000000u);
    sw_close(t);
}

}  // namespace
