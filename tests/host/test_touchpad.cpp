#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "host/sw_render.h"
#include "host/font.h"
#include "host/touchpad.h"

namespace {

SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, int w, int h)
{
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = type;
    e.tfinger.touchId = 5;
    e.tfinger.fingerId = id;
    e.tfinger.x = x / (float)w;
    e.tfinger.y = y / (float)h;
    return e;
}

TEST(Touchpad, SelfTestPasses)
{
    testing::internal::CaptureStdout();
    int rc = touchpad_selftest();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("touch-test: all passed (0 failures)\n"), std::string::npos) << out;
    EXPECT_EQ(touchpad_enabled(), 0);   // restored
}

// 1000 x 500: u = 5; D-pad at (105, 365) radius 80; A at (935, 340) radius
// 40; B at (845, 390); START at (555, 465) 80 x 30; MENU at (500, 35).
TEST(Touchpad, LayoutHitsAndLimits)
{
    const int W = 1000, H = 500;
    touchpad_enable(1);
    auto send = [&](Uint32 type, SDL_FingerID id, float x, float y, int playing = 1) {
        SDL_Event e = finger(type, id, x, y, W, H);
        return touchpad_handle_event(&e, W, H, playing);
    };
    send(SDL_FINGERDOWN, 1, 105 + 60, 365);
    EXPECT_EQ(touchpad_buttons(), 0x80);
    send(SDL_FINGERUP, 1, 105 + 60, 365);
    // 1.35 r = 108 from the D-pad centre still catches, 112 does not.
    send(SDL_FINGERDOWN, 1, 105, 365 - 107);
    EXPECT_EQ(touchpad_buttons(), 0x10);
    send(SDL_FINGERUP, 1, 0, 0);
    send(SDL_FINGERDOWN, 1, 105, 365 - 112);
    EXPECT_EQ(touchpad_buttons(), 0);
    send(SDL_FINGERUP, 1, 0, 0);
    // A within 1.4 radius (56), bound included.
    send(SDL_FINGERDOWN, 2, 935 + 55, 340);
    EXPECT_EQ(touchpad_buttons(), 0x01);
    send(SDL_FINGERUP, 2, 0, 0);
    // START box grown by 2u: half width 40 + 10.
    send(SDL_FINGERDOWN, 3, 555 + 49, 465);
    EXPECT_EQ(touchpad_buttons(), 0x08);
    send(SDL_FINGERMOTION, 3, 555 + 51, 465);
    EXPECT_EQ(touchpad_buttons(), 0);
    send(SDL_FINGERUP, 3, 0, 0);
    // Ten fingers at most: an eleventh on A is ignored.
    for (int i = 0; i < 10; i++) send(SDL_FINGERDOWN, 100 + i, 555, 465);
    send(SDL_FINGERDOWN, 200, 935, 340);
    EXPECT_EQ(touchpad_buttons(), 0x08);
    for (int i = 0; i < 10; i++) send(SDL_FINGERUP, 100 + i, 555, 465);
    // A MENU tap counts only when lifted on the box grown by 2u.
    send(SDL_FINGERDOWN, 4, 500, 35);
    EXPECT_EQ(send(SDL_FINGERUP, 4, 500 + 49, 35), 1);
    send(SDL_FINGERDOWN, 4, 500, 35);
    EXPECT_EQ(send(SDL_FINGERUP, 4, 500 + 51, 35), 0);
    // Pad input hides the controls; release_all forgets fingers.
    send(SDL_FINGERDOWN, 5, 935, 340);
    SDL_Event j;
    memset(&j, 0, sizeof j);
    j.type = SDL_JOYHATMOTION;
    touchpad_handle_event(&j, W, H, 1);
    EXPECT_EQ(touchpad_visible(), 0);
    EXPECT_EQ(touchpad_buttons(), 0);
    send(SDL_FINGERDOWN, 5, 935, 340);
    EXPECT_EQ(touchpad_visible(), 1);
    EXPECT_EQ(touchpad_buttons(), 0x01);
    touchpad_release_all();
    EXPECT_EQ(touchpad_buttons(), 0);
    touchpad_enable(0);
    send(SDL_FINGERDOWN, 6, 935, 340);
    EXPECT_EQ(touchpad_buttons(), 0);
}

TEST(Touchpad, DrawsTranslucentControlsOnlyWhenVisible)
{
    const int W = 400, H = 200;   // u = 2: D-pad at (42, 146), radius 32
    sw_target t = sw_open(W, H, 0xff000000);
    font_init(t.r);
    touchpad_enable(0);
    touchpad_draw(t.r, W, H);
    EXPECT_EQ(sw_px(t, 42, 146), 0xff000000u);
    touchpad_enable(1);
    touchpad_draw(t.r, W, H);
    // The cross's centre: shadow (black, 70) then white at alpha 50.
    int g = sw_green(sw_px(t, 42, 146));
    EXPECT_NEAR(g, 50, 3);
    // Outside every control the picture stays as it was.
    EXPECT_EQ(sw_px(t, 200, 100), 0xff000000u);
    // A pressed: the circle at alpha 120 instead of 50.
    SDL_Event e = finger(SDL_FINGERDOWN, 1, 400 - 26, 200 - 64, W, H);
    touchpad_handle_event(&e, W, H, 1);
    SDL_FillRect(t.surf, NULL, 0xff000000);
    touchpad_draw(t.r, W, H);
    EXPECT_NEAR(sw_green(sw_px(t, 400 - 26 + 10, 200 - 64 + 10)), 120, 3);
    touchpad_enable(0);
    font_quit();
    sw_close(t);
}

}  // namespace
