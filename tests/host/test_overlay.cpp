#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "host/sw_render.h"
#include "host/font.h"
#include "host/overlay.h"
#include "host/touchpad.h"

namespace {

const Uint32 BG = 0xff646464;   // opaque grey (100, 100, 100)

bool is_accent(Uint32 p) { return sw_red(p) == 53 && sw_green(p) == 196 && sw_blue(p) == 162; }
bool is_gold(Uint32 p) { return sw_red(p) == 240 && sw_green(p) == 190 && sw_blue(p) == 60; }

class Overlay : public ::testing::Test {
protected:
    sw_target t{};
    void open(int w, int h)
    {
        t = sw_open(w, h, BG);
        font_init(t.r);
    }
    void TearDown() override
    {
        touchpad_enable(0);
        font_quit();
        sw_close(t);
        osd_until = 0;
    }
};

TEST_F(Overlay, MessageBoxAt720Lines)
{
    open(1280, 720);   // s = 3, margin 18
    strcpy(osd_text, "Hi");
    osd_until = 5000;
    overlays_draw(t.r, 1, 4999, 0, NULL, NULL, 0);
    // Box 60 high, bottom edge 18 above the window's: rows 642..701.
    EXPECT_TRUE(is_accent(sw_px(t, 18, 642)));
    EXPECT_TRUE(is_accent(sw_px(t, 23, 701)));
    EXPECT_EQ(sw_px(t, 17, 650), BG);
    EXPECT_EQ(sw_px(t, 24, 641), BG);
    EXPECT_EQ(sw_px(t, 24, 702), BG);
    EXPECT_FALSE(is_accent(sw_px(t, 24, 650)));
    // Width: text 36 + 45 = 81, so x 18..98 is box, 99 the picture again.
    EXPECT_NE(sw_px(t, 98, 650), BG);
    EXPECT_EQ(sw_px(t, 99, 650), BG);
    // The fill is dark at alpha 200 over the grey: about 10 * 0.78 + 100 * 0.22.
    EXPECT_NEAR(sw_red(sw_px(t, 90, 650)), 29, 2);
    // Text at (18 + 18 + 9, 18 + 642): 'H' column 0 is inked on every row.
    Uint32 p = sw_px(t, 45, 660);
    EXPECT_EQ(sw_red(p), 232);
    EXPECT_EQ(sw_green(p), 238);
    EXPECT_EQ(sw_blue(p), 242);
    // Past its time the message is gone; with full 0 it is not drawn.
    SDL_FillRect(t.surf, NULL, BG);
    overlays_draw(t.r, 1, 5000, 0, NULL, NULL, 0);
    EXPECT_EQ(sw_px(t, 18, 642), BG);
    overlays_draw(t.r, 0, 4000, 0, NULL, NULL, 0);
    EXPECT_EQ(sw_px(t, 18, 642), BG);
}

TEST_F(Overlay, MessageMovesToTheTopWithTouchControls)
{
    open(1280, 720);
    touchpad_enable(1);
    strcpy(osd_text, "Hi");
    osd_until = 5000;
    overlays_draw(t.r, 1, 0, 0, NULL, NULL, 0);
    EXPECT_TRUE(is_accent(sw_px(t, 18, 18)));
    EXPECT_TRUE(is_accent(sw_px(t, 18, 77)));
    EXPECT_FALSE(is_accent(sw_px(t, 18, 642)));
    // The D-pad is drawn (centre at 21u, h - 27u with u = 7.2).
    EXPECT_NE(sw_px(t, 151, 525), BG);
}

TEST_F(Overlay, NoticeSlidesInFromTheRight)
{
    open(1280, 720);   // s 3, m 18; "Title" 90 wide, box 135
    struct {
        double age;
        int x;
    } cases[] = {{0.0, 1280}, {0.15, 1280 + 76 - 153}, {0.3, 1280 - 135 - 18}, {2.0, 1127}};
    for (auto c : cases) {
        SDL_FillRect(t.surf, NULL, BG);
        overlays_draw(t.r, 0, 0, 1, "Title", "Desc", c.age);
        for (int x = 600; x < 1280; x++) {
            bool want = x >= c.x && x < c.x + 6;   // the accent bar, 2 s wide
            ASSERT_EQ(is_gold(sw_px(t, x, 18 + 40)), want) << "age " << c.age << " x " << x;
        }
        if (c.x < 1280) {
            EXPECT_TRUE(is_gold(sw_px(t, c.x, 18)));
            EXPECT_TRUE(is_gold(sw_px(t, c.x, 18 + 86)));   // 29 s high
            EXPECT_FALSE(is_gold(sw_px(t, c.x, 18 + 87)));
        }
    }
}

TEST(Osd, LongMessagesAreCutTo199)
{
    std::string big(250, 'x');
    testing::internal::CaptureStdout();
    osd("%s", big.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(strlen(osd_text), 199u);
    EXPECT_EQ(out, std::string(199, 'x') + "\n");
    EXPECT_GT(osd_until, 0.0);
    osd_until = 0;
}

}  // namespace
