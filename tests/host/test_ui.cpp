#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "host/sw_render.h"
#include "host/font.h"
#include "host/ui.h"

namespace {

const Uint32 KUP = 0x40000052, KDOWN = 0x40000051, KLEFT = 0x40000050, KRIGHT = 0x4000004F;

SDL_Event key(int sym, int repeat = 0, int mod = 0)
{
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = (Uint16)mod;
    e.key.repeat = (Uint8)repeat;
    return e;
}

SDL_Event text(const char *s)
{
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    strncpy(e.text.text, s, sizeof e.text.text - 1);
    return e;
}

SDL_Event click(int x, int y, int button = SDL_BUTTON_LEFT)
{
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = (Uint8)button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event motion(int x, int y)
{
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

Uint64 changed(int id) { return ((Uint64)id << 32) | 2; }
Uint64 activated(int id) { return ((Uint64)id << 32) | 1; }

const char *const three[] = {"one", "two", "three"};

// A menu of two tabs: tab 0 has a text row first, then a button, a choice,
// a slider, a key row and two entries; tab 1 holds only text.
struct fixture_menu {
    ui_menu m;
    ui_tab tabs[9];
    ui_item rows[7];
    ui_item text_only[2];
    int choice = 2, slider = 95, keyv = 'x', padv = 3;
    char name[8] = "";
    char pass[128] = "";

    fixture_menu()
    {
        memset(&m, 0, sizeof m);
        memset(tabs, 0, sizeof tabs);
        memset(rows, 0, sizeof rows);
        memset(text_only, 0, sizeof text_only);
        rows[0].kind = UI_TEXT;
        strcpy(rows[0].text, "intro");
        rows[1] = item("Go", UI_BUTTON, 7);
        rows[2] = item("Pick", UI_CHOICE, 11);
        rows[2].value = &choice;
        rows[2].names = three;
        rows[2].name_count = 3;
        rows[3] = item("Volume", UI_SLIDER, 12);
        rows[3].value = &slider;
        rows[3].min = 0;
        rows[3].max = 100;
        rows[3].step = 5;
        rows[3].unit = "%";
        rows[4] = item("Jump", UI_KEY, 15);
        rows[4].value = &keyv;
        rows[4].pad_binding = &padv;
        rows[5] = item("Name", UI_ENTRY, 18);
        rows[5].buffer = name;
        rows[5].capacity = sizeof name;
        rows[6] = item("P", UI_ENTRY, 18);
        rows[6].buffer = pass;
        rows[6].capacity = sizeof pass;
        rows[6].masked = 1;
        text_only[0].kind = UI_TEXT;
        text_only[1].kind = UI_TEXT;
        tabs[0] = ui_tab{"Main", rows, 7, 0};
        tabs[1] = ui_tab{"Info", text_only, 2, 1};
        for (int i = 2; i < 9; i++) tabs[i] = ui_tab{"More", NULL, 0, 0};
        m.tab_list = tabs;
        m.tab_count = 2;
        m.hover_tab = m.hover_row = -1;
        m.title = "TITLE";
        ui_select_first(&m);
    }
    static ui_item item(const char *label, int kind, int id)
    {
        ui_item it;
        memset(&it, 0, sizeof it);
        it.label = label;
        it.kind = kind;
        it.id = id;
        return it;
    }
    Uint64 send(const SDL_Event &e) { return ui_handle_event(&m, &e); }
    Uint64 press(int sym) { return send(key(sym)); }
    void select(int row)
    {
        m.focus = 1;
        tabs[m.cur_tab].selected = row;
    }
};

class Widget : public ::testing::Test {
protected:
    sw_target t{};
    fixture_menu f;
    void draw(int W, int H)
    {
        if (!t.r || t.surf->w != W || t.surf->h != H) {
            font_quit();
            sw_close(t);
            t = sw_open(W, H, 0xff000000);
            font_init(t.r);
        }
        ui_draw(t.r, &f.m, W, H);
    }
    void TearDown() override
    {
        font_quit();
        sw_close(t);
    }
};

TEST_F(Widget, UnitFollowsTheHeight)
{
    struct {
        int H, s;
    } cases[] = {{200, 1}, {239, 1}, {240, 1}, {480, 2}, {1679, 6}, {1680, 6}, {2000, 6}};
    for (auto c : cases) {
        int W = 1000;
        draw(W, c.H);
        SDL_Rect r = f.m.tab_rects[0];
        int T = W / 3 < 102 * c.s ? W / 3 : 102 * c.s;
        EXPECT_EQ(r.x, 8 * c.s) << c.H;
        EXPECT_EQ(r.y, 40 * c.s) << c.H;
        EXPECT_EQ(r.w, T) << c.H;
        EXPECT_EQ(r.h, 12 * c.s) << c.H;
        EXPECT_EQ(f.m.tab_rects[1].y, 40 * c.s + 13 * c.s) << c.H;
    }
}

TEST_F(Widget, TitleAtScaleFourAt480)
{
    f.m.title = "!";
    draw(640, 480);
    // '!' is column 2, rows 0-4 and 6, drawn at (16, 16) with 4 x 4 pixels.
    Uint32 p = sw_px(t, 16 + 8, 16);
    EXPECT_EQ(sw_red(p), 53);
    EXPECT_EQ(sw_green(p), 196);
    EXPECT_EQ(sw_blue(p), 162);
    EXPECT_EQ(sw_px(t, 16 + 11, 16 + 19), p);   // still row 4
    EXPECT_NE(sw_px(t, 16 + 12, 16), p);        // column 3 is empty
    EXPECT_NE(sw_px(t, 16 + 8, 16 + 20), p);    // row 5 is empty
    EXPECT_EQ(sw_px(t, 16 + 8, 16 + 24), p);    // row 6
}

TEST_F(Widget, ChoiceWrapsBothWaysSliderStopsAtItsLimits)
{
    f.select(2);
    EXPECT_EQ(f.press(KRIGHT), changed(11));
    EXPECT_EQ(f.choice, 0);
    EXPECT_EQ(f.press(KLEFT), changed(11));
    EXPECT_EQ(f.choice, 2);
    EXPECT_EQ(f.press('\r'), changed(11));   // Return steps a choice +1
    EXPECT_EQ(f.choice, 0);

    f.select(3);
    EXPECT_EQ(f.press(KRIGHT), changed(12));
    EXPECT_EQ(f.slider, 100);
    EXPECT_EQ(f.press(KRIGHT), 0u);          // at the maximum: no change
    EXPECT_EQ(f.slider, 100);
    f.slider = 3;
    EXPECT_EQ(f.press(KLEFT), changed(12));   // 3 - 5 raised to 0
    EXPECT_EQ(f.slider, 0);
    EXPECT_EQ(f.press(KLEFT), 0u);
    f.rows[3].step = 0;                       // step 0 means 1
    EXPECT_EQ(f.press(KRIGHT), changed(12));
    EXPECT_EQ(f.slider, 1);
}

TEST_F(Widget, NavigationSkipsTextAndWraps)
{
    EXPECT_EQ(f.tabs[0].selected, 1);   // first selectable row
    EXPECT_EQ(f.m.focus, 0);
    EXPECT_EQ(f.press(KRIGHT), 0u);
    EXPECT_EQ(f.m.focus, 1);
    EXPECT_EQ(f.press(KUP), 0u);        // from the first row up to the last
    EXPECT_EQ(f.tabs[0].selected, 6);
    EXPECT_EQ(f.press(KDOWN), 0u);      // from the last row down past the text
    EXPECT_EQ(f.tabs[0].selected, 1);
    // Tab column: Down moves to the next tab, stays at the last.
    f.m.focus = 0;
    f.press(KDOWN);
    EXPECT_EQ(f.m.cur_tab, 1);
    EXPECT_EQ(f.tabs[1].selected, 0);   // all text: selected 0
    f.press(KDOWN);
    EXPECT_EQ(f.m.cur_tab, 1);
    f.press(KRIGHT);
    f.press(KDOWN);
    EXPECT_EQ(f.tabs[1].selected, 0);
    f.m.focus = 0;
    f.press(KUP);
    f.press(KUP);
    EXPECT_EQ(f.m.cur_tab, 0);
}

TEST_F(Widget, EscapeTwiceClosesAndRepeatsAreIgnored)
{
    f.select(1);
    EXPECT_EQ(f.press(27), 0u);
    EXPECT_EQ(f.m.focus, 0);
    EXPECT_EQ(f.send(key(27, 1)), 0u);   // an auto-repeat does nothing
    EXPECT_EQ(f.press(27), 3u);
    EXPECT_EQ(f.press(8), 3u);           // Backspace on the tabs closes too
    EXPECT_EQ(f.press(0x4000010E), 3u);  // AC Back
    // Arrow keys do repeat.
    f.select(1);
    f.send(key(KDOWN, 1));
    EXPECT_EQ(f.tabs[0].selected, 2);
    // The button activates on Return and Space.
    f.select(1);
    EXPECT_EQ(f.press('\r'), activated(7));
    EXPECT_EQ(f.press(' '), activated(7));
    EXPECT_EQ(f.send(key('\r', 1)), 0u);
    // Left on a button goes back to the tabs.
    EXPECT_EQ(f.press(KLEFT), 0u);
    EXPECT_EQ(f.m.focus, 0);
}

TEST_F(Widget, KeyCaptureTakesReturnAndEscapeCancels)
{
    f.select(4);
    EXPECT_EQ(f.press('\r'), 0u);
    EXPECT_EQ(f.m.edit, 1);
    EXPECT_EQ(f.press(27), 0u);          // cancelled
    EXPECT_EQ(f.m.edit, 0);
    EXPECT_EQ(f.keyv, 'x');
    f.press('\r');
    EXPECT_EQ(f.send(key('a', 1)), 0u);  // repeats ignored while capturing
    EXPECT_EQ(f.m.edit, 1);
    EXPECT_EQ(f.press('\r'), changed(15));
    EXPECT_EQ(f.keyv, 13);
    EXPECT_EQ(f.m.edit, 0);
    f.press('\r');
    EXPECT_EQ(f.press(KUP), changed(15));   // an arrow is bound too
    EXPECT_EQ(f.keyv, (int)KUP);
    EXPECT_EQ(f.tabs[0].selected, 4);
}

TEST_F(Widget, PadCaptureTakesButtonsAndTriggers)
{
    f.select(4);
    f.press('\r');
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
    EXPECT_EQ(f.send(e), changed(15));
    EXPECT_EQ(f.padv, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    EXPECT_EQ(f.m.edit, 0);
    f.press('\r');
    memset(&e, 0, sizeof e);
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    e.caxis.value = 16000;               // not above the threshold
    EXPECT_EQ(f.send(e), 0u);
    EXPECT_EQ(f.m.edit, 1);
    e.caxis.value = 16001;
    EXPECT_EQ(f.send(e), changed(15));
    EXPECT_EQ(f.padv, 101);
    f.press('\r');
    e.caxis.axis = SDL_CONTROLLER_AXIS_TRIGGERLEFT;
    EXPECT_EQ(f.send(e), changed(15));
    EXPECT_EQ(f.padv, 100);
    // A trigger outside capture does nothing.
    EXPECT_EQ(f.send(e), 0u);
}

TEST_F(Widget, PlainJoystickHatAndButtons)
{
    // A device that is not opened as a game controller: hat and buttons.
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_JOYHATMOTION;
    e.jhat.which = 4242;
    e.jhat.value = SDL_HAT_RIGHT;
    f.send(e);
    EXPECT_EQ(f.m.focus, 1);
    e.jhat.value = SDL_HAT_DOWN | SDL_HAT_RIGHT;   // down comes before right
    f.send(e);
    EXPECT_EQ(f.tabs[0].selected, 2);
    EXPECT_EQ(f.choice, 2);
    e.jhat.value = SDL_HAT_UP;
    f.send(e);
    EXPECT_EQ(f.tabs[0].selected, 1);
    memset(&e, 0, sizeof e);
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.which = 4242;
    e.jbutton.button = 0;   // Return
    EXPECT_EQ(f.send(e), activated(7));
    e.jbutton.button = 1;   // Escape
    EXPECT_EQ(f.send(e), 0u);
    EXPECT_EQ(f.m.focus, 0);
    e.jbutton.button = 7;
    EXPECT_EQ(f.send(e), 3u);
    e.jbutton.button = 3;
    EXPECT_EQ(f.send(e), 0u);
    // Controller Start closes, its d-pad navigates.
    memset(&e, 0, sizeof e);
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = SDL_CONTROLLER_BUTTON_START;
    EXPECT_EQ(f.send(e), 3u);
    e.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
    f.send(e);
    EXPECT_EQ(f.m.cur_tab, 1);
}

TEST_F(Widget, TextEntryUndoCommitAndClick)
{
    strcpy(f.name, "ab");
    f.select(5);
    f.press('\r');
    ASSERT_EQ(f.m.edit, 2);
    f.send(text("cd"));
    EXPECT_STREQ(f.name, "abcd");
    EXPECT_EQ(f.press(27), 0u);              // Escape restores the old text
    EXPECT_STREQ(f.name, "ab");
    EXPECT_EQ(f.m.edit, 0);
    f.press('\r');
    f.send(text("x"));
    EXPECT_EQ(f.press('\r'), changed(18));   // Return commits
    EXPECT_STREQ(f.name, "abx");
    f.press('\r');
    f.send(text("y"));
    EXPECT_EQ(f.send(click(1, 1)), 0u);      // a click keeps the text, reports nothing
    EXPECT_EQ(f.m.edit, 0);
    EXPECT_STREQ(f.name, "abxy");
    // Controller A commits, B cancels.
    f.press('\r');
    f.send(text("z"));
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = SDL_CONTROLLER_BUTTON_B;
    EXPECT_EQ(f.send(e), 0u);
    EXPECT_STREQ(f.name, "abxy");
}

TEST_F(Widget, BackspaceRemovesWholeUtf8Characters)
{
    f.select(5);
    f.press('\r');
    f.send(text("a\xc3\xa9"));   // a, e-acute
    EXPECT_STREQ(f.name, "a\xc3\xa9");
    f.press(8);
    EXPECT_STREQ(f.name, "a");
    f.press(8);
    f.press(8);                  // on an empty buffer: stays empty
    EXPECT_STREQ(f.name, "");
    f.send(text("\xe2\x82\xac"));   // euro sign, three bytes
    f.press(8);
    EXPECT_STREQ(f.name, "");
}

TEST_F(Widget, CapacityStopsAtWholeCharacters)
{
    f.select(5);   // capacity 8
    f.press('\r');
    f.send(text("0123456789"));
    EXPECT_STREQ(f.name, "0123456");   // 7 bytes and the zero
    f.press(8);
    f.press(8);                        // 5 bytes: capacity - 3
    f.send(text("\xc3\xa9"));
    EXPECT_STREQ(f.name, "01234\xc3\xa9");
    f.press(8);
    f.send(text("5"));                 // 6 bytes: capacity - 2
    f.send(text("\xc3\xa9"));          // no room for both bytes: nothing
    EXPECT_STREQ(f.name, "012345");
    f.send(text("\t\x7f!"));           // control bytes and DEL are dropped
    EXPECT_STREQ(f.name, "012345!");
}

TEST_F(Widget, PasteAppendsTheClipboard)
{
    ASSERT_EQ(SDL_SetClipboardText("pq"), 0) << SDL_GetError();
    f.select(5);
    f.press('\r');
    f.send(key('v'));                     // no Ctrl: nothing
    EXPECT_STREQ(f.name, "");
    f.send(key('v', 0, KMOD_RCTRL));
    EXPECT_STREQ(f.name, "pq");
}

TEST_F(Widget, PasswordLeavesNoCopyInUndo)
{
    strcpy(f.pass, "hunter2");
    f.select(6);
    f.press('\r');
    f.send(text("x"));
    f.press('\r');   // commit
    for (char c : f.m.undo) ASSERT_EQ(c, 0);
    f.press('\r');
    f.press(27);     // cancel
    EXPECT_STREQ(f.pass, "hunter2x");
    for (char c : f.m.undo) ASSERT_EQ(c, 0);
    f.press('\r');
    f.send(click(1, 1));
    for (char c : f.m.undo) ASSERT_EQ(c, 0);
}

// Leftmost bright pixel in the band y0..y0+h between x0 and x1.
int leftmost_bright(const sw_target &t, int x0, int x1, int y0, int h)
{
    for (int x = x0; x < x1; x++)
        for (int y = y0; y < y0 + h; y++)
            if (sw_red(sw_px(t, x, y)) > 100) return x;
    return -1;
}

TEST_F(Widget, MaskedEntryShowsAtMost94Stars)
{
    memset(f.pass, 'k', 100);
    f.pass[100] = 0;
    f.select(6);
    // s = 1, W = 1200: rows panel at x 118, width 1074; values end at 1176.
    draw(1200, 240);
    SDL_Rect r = f.m.row_rects[6];
    ASSERT_GT(r.w, 0);
    EXPECT_EQ(leftmost_bright(t, 200, 1190, r.y, r.h), 1176 - 94 * 6);
    // The first cell is a '*': column 2 inked on rows 1-5, column 0 on 2 and 4.
    int x0 = 1176 - 94 * 6, y0 = r.y + 2;
    EXPECT_GT(sw_red(sw_px(t, x0 + 2, y0 + 1)), 100);
    EXPECT_LT(sw_red(sw_px(t, x0 + 2, y0 + 0)), 100);
    EXPECT_LT(sw_red(sw_px(t, x0, y0 + 1)), 100);
    EXPECT_GT(sw_red(sw_px(t, x0, y0 + 2)), 100);
    f.press('\r');
    draw(1200, 240);
    EXPECT_EQ(leftmost_bright(t, 200, 1190, r.y, r.h), 1176 - 95 * 6);
}

TEST_F(Widget, WrappedParagraphHeights)
{
    struct {
        const char *text;
        int W;
        int lines;
    } cases[] = {
        // W 123: rows panel 58 wide, lines up to 42 pixels (7 characters).
        {"aaa bbb ccc", 123, 2},
        {"aaa bbb ccc", 121, 3},                       // 41 pixels: one word a line
        {"abcdefghijklmnopqrstuvwxyz", 123, 1},        // one long word stands alone
        {"one\n\nmore", 400, 3},
        {"one\n", 400, 1},
        {"", 400, 0},
        {"aaa    bbb", 123, 2},                        // spaces after a line are skipped
    };
    for (auto c : cases) {
        strcpy(f.rows[0].text, c.text);
        f.tabs[0].selected = 1;
        draw(c.W, 240);
        // A text row is lines x 9t + 2s high (s = t = 1 here).
        EXPECT_EQ(f.m.row_rects[0].h, 9 * c.lines + 2) << c.text << " W " << c.W;
    }
}

TEST_F(Widget, ClicksHitTabsRowsAndArrows)
{
    f.m.tab_count = 9;
    draw(1200, 480);   // s = 2
    // The ninth tab is neither drawn nor clickable.
    int s = 2;
    EXPECT_EQ(f.m.tab_rects[7].y, 40 * s + 13 * s * 7);
    f.send(click(8 * s + 4, 40 * s + 13 * s * 8 + 4));
    EXPECT_EQ(f.m.cur_tab, 0);
    f.send(click(8 * s + 4, 40 * s + 13 * s * 1 + 4));
    EXPECT_EQ(f.m.cur_tab, 1);
    EXPECT_EQ(f.m.focus, 0);
    f.send(click(8 * s + 4, 40 * s + 4));
    EXPECT_EQ(f.m.cur_tab, 0);
    draw(1200, 480);
    SDL_Rect b = f.m.row_rects[1];
    ASSERT_GT(b.w, 0);
    EXPECT_EQ(f.send(click(b.x + 5, b.y + 5)), activated(7));
    EXPECT_EQ(f.m.focus, 1);
    // Text rows are never hit.
    SDL_Rect tr = f.m.row_rects[0];
    EXPECT_EQ(f.send(click(tr.x + 5, tr.y + 3)), 0u);
    EXPECT_EQ(f.tabs[0].selected, 1);
    draw(1200, 480);
    SDL_Rect inc = f.m.inc_rects[2], dec = f.m.dec_rects[2];
    ASSERT_GT(inc.w, 0);
    EXPECT_EQ(f.send(click(inc.x + 1, inc.y + 1)), changed(11));
    EXPECT_EQ(f.choice, 0);
    EXPECT_EQ(f.send(click(dec.x + 1, dec.y + 1)), changed(11));
    EXPECT_EQ(f.choice, 2);
    EXPECT_EQ(f.tabs[0].selected, 2);
    // A right click does nothing.
    EXPECT_EQ(f.send(click(b.x + 5, b.y + 5, SDL_BUTTON_RIGHT)), 0u);
    EXPECT_EQ(f.tabs[0].selected, 2);
    // The wheel over the slider steps it.
    SDL_Rect sl = f.m.row_rects[3];
    f.send(motion(sl.x + 3, sl.y + 3));
    EXPECT_EQ(f.m.hover_row, 3);
    SDL_Event w;
    memset(&w, 0, sizeof w);
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = -1;
    EXPECT_EQ(f.send(w), changed(12));
    EXPECT_EQ(f.slider, 90);
    EXPECT_EQ(f.tabs[0].selected, 3);
}

TEST_F(Widget, PartlyVisibleRowsCannotBeClicked)
{
    ui_item many[24];
    memset(many, 0, sizeof many);
    for (auto &it : many) it = fixture_menu::item("Row", UI_BUTTON, 40);
    f.tabs[0] = ui_tab{"Many", many, 24, 0};
    // H 240: panel 172 high from y 36; rows of 12 with gaps of 1 from 40.
    draw(600, 240);
    int visible = 0;
    for (int i = 0; i < 24; i++)
        if (f.m.row_rects[i].w > 0) {
            visible++;
            EXPECT_LE(f.m.row_rects[i].y + 12, 36 + 172) << i;
        }
    // Rows 0..12 end at 40 + 13 i + 12 <= 208: 13 rows; row 13 is cut.
    EXPECT_EQ(visible, 13);
    int y13 = 40 + 13 * 13;
    f.m.focus = 1;
    EXPECT_EQ(f.send(click(200, y13 + 2)), 0u);
    EXPECT_EQ(f.tabs[0].selected, 0);
    // Selecting the last row scrolls to the end: the last row is hittable.
    f.tabs[0].selected = 23;
    draw(600, 240);
    EXPECT_GT(f.m.row_rects[23].w, 0);
    EXPECT_EQ(f.m.row_rects[0].w, 0);
}

TEST_F(Widget, EntryShowsPlaceholderOrNone)
{
    f.select(1);
    draw(1200, 240);
    SDL_Rect r = f.m.row_rects[5];
    // Empty, not edited: "(none)" right-aligned at E = 1184.
    EXPECT_EQ(leftmost_bright(t, 300, 1190, r.y, r.h) >= 0, true);
    int x = -1;
    for (int xx = 1190; xx > 300 && x < 0; xx--)
        for (int y = r.y; y < r.y + r.h; y++)
            if (sw_red(sw_px(t, xx, y)) > 100) {
                x = xx;
                break;
            }
    // ')' is inked in columns 1..3: the last inked column is 1184 - 6 + 3.
    EXPECT_EQ(x, 1184 - 6 + 3);
    EXPECT_EQ(leftmost_bright(t, 300, 1190, r.y, r.h), 1184 - 6 * 6 + 1);   // '(' col 1
}

}  // namespace
