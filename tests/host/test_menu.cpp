/*
 * Checks the menu against the real menu code: its tabs and rows, the texts it builds from
 * settings, ROM and save slots, and what each action does. The fixture builds the menu anew for
 * every test, and the tests then change the shared globals (cfg, tabs, rom_status, state,
 * game_started) directly and call a refresh function before they read a text. Input takes two
 * steps: press() and type() feed SDL events to ui_handle_event, which returns a code, and
 * menu_action carries that code out. Because those globals outlive a test, whatever a test changes
 * outside the fixture's care must be put back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <ctime>
#include <string>
#include "host/host_fixture.h"
#include "host/sw_render.h"
#include "host/font.h"
#include "host/menu.h"

namespace {

class Menu : public HostDir {
protected:
    // PATH as it was before the test, copied into a string because setenv may invalidate the
    // pointer getenv returned. ChooseRomWithoutAPicker replaces PATH, and TearDown restores it
    // from here.
    std::string old_path;
    void SetUp() override
    {
        HostDir::SetUp();
        old_path = getenv("PATH") ? getenv("PATH") : "";
        // A zero first byte is enough to empty these two strings. The login buffers below are
        // cleared whole, as LoginLeavesNoPasswordBehind looks at every byte of the password
        // buffer.
        rom_status[0] = rom_hashes[0] = 0;
        memset(ra_user_buf, 0, sizeof ra_user_buf);
        memset(ra_pass_buf, 0, sizeof ra_pass_buf);
        build_menu(0);
    }
    void TearDown() override
    {
        setenv("PATH", old_path.c_str(), 1);
        // Drawing tests point renderer at a target local to the test, so the pointer is dropped
        // here as well in case a test returned early.
        renderer = nullptr;
        HostDir::TearDown();
    }
    // Only returns the code for the key; nothing is carried out until the test hands that code to
    // menu_action.
    Uint64 press(int sym)
    {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        return ui_handle_event(&menu, &e);
    }
    void type(const char *s)
    {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = SDL_TEXTINPUT;
        // The event was zeroed, so copying one byte less than the array holds keeps a terminating
        // NUL. Longer text is cut.
        strncpy(e.text.text, s, sizeof e.text.text - 1);
        ui_handle_event(&menu, &e);
    }
    // The file name matters: RomAndSlotTexts expects "game", without the extension, as the current
    // ROM.
    std::string known_copy()
    {
        std::string p = path("game.nes");
        test_write_file(p, test_read_file(KNOWN_CART));
        return p;
    }
};

// Codes as ui_handle_event returns them: the row's id in the high 32 bits, and 1 for an activated
// row or 2 for a changed value in the low ones. For id 6, act gives 0x600000001 and chg
// 0x600000002. The cast must come before the shift, since shifting a 32-bit int by 32 is
// undefined.
Uint64 act(int id) { return ((Uint64)id << 32) | 1; }
Uint64 chg(int id) { return ((Uint64)id << 32) | 2; }

TEST_F(Menu, TabsAndRows)
{
    // ROM and Updates start on row 1 because their row 0 holds only text; row 1 is the first one
    // that does something.
    struct {
        const char *name;
        int rows, selected;
    } want[7] = {{"Play", 8, 0},         {"Graphics", 14, 0}, {"Audio", 4, 0},
                 {"Controls", 13, 0},    {"Achievements", 7, 0}, {"ROM", 3, 1},
                 {"Updates", 3, 1}};
    ASSERT_EQ(menu.tab_count, 7);
    EXPECT_STREQ(menu.title, "CORVANTA");
    EXPECT_STREQ(menu.subtitle, "native port");
    EXPECT_STREQ(menu.hint, "Arrows / Enter / Esc to navigate   Drop a .nes file here to load it");
    for (int i = 0; i < 7; i++) {
        EXPECT_STREQ(tabs[i].name, want[i].name);
        EXPECT_EQ(tabs[i].count, want[i].rows) << want[i].name;
        EXPECT_EQ(tabs[i].selected, want[i].selected) << want[i].name;
    }
    EXPECT_STREQ(play_items[0].label, "Start game");
    EXPECT_EQ(play_items[4].kind, UI_SLIDER);
    EXPECT_EQ(play_items[4].min, 1);
    EXPECT_EQ(play_items[4].max, 9);
    EXPECT_EQ(play_items[5].kind, UI_TEXT);
    EXPECT_STREQ(play_items[7].label, "Quit");
    EXPECT_EQ(play_items[7].id, 6);
    EXPECT_STREQ(ctl_items[9].label, "Fast-forward (hold)");
    EXPECT_EQ(ctl_items[9].kind, UI_KEY);
    EXPECT_EQ(ctl_items[9].id, 15);
    EXPECT_EQ(ra_items[2].masked, 1);
    EXPECT_EQ(ra_items[2].capacity, 128);
    EXPECT_EQ(ra_items[1].capacity, 64);
    EXPECT_STREQ(rom_items[1].label, "Choose ROM file...");
    EXPECT_EQ(aud_items[0].step, 5);
    EXPECT_STREQ(aud_items[0].unit, "%");
    // With touch controls the hint and the help row change.
    build_menu(1);
    EXPECT_STREQ(menu.hint, "Tap to choose.   In game: MENU at the top opens this menu");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(ctl_items[12].text).rfind("On the screen: d-pad, B, A", 0), 0u);
}

TEST_F(Menu, FixedResolutionHidesWindowSize)
{
    // Row 13 is the last of 14. Once the window size row is hidden, 13 rows are left, so the
    // selection has to move to 12 to stay on an existing row.
    tabs[TAB_GRAPHICS].selected = 13;
    cfg.resolution[0] = 1920;
    cfg.resolution[1] = 1080;
    refresh_gfx_info();
    ASSERT_EQ(tabs[TAB_GRAPHICS].count, 13);
    EXPECT_EQ(tabs[TAB_GRAPHICS].selected, 12);
    for (int i = 0; i < 13; i++) EXPECT_STRNE(gfx_items[i].label, "Window size");
    EXPECT_STREQ(gfx_items[2].label, "Scaling");
    EXPECT_EQ(gfx_items[12].kind, UI_TEXT);
    // A resolution of 0 x 0 means none is fixed, which brings the row back at index 2 and moves
    // Scaling down again.
    cfg.resolution[0] = cfg.resolution[1] = 0;
    refresh_gfx_info();
    EXPECT_EQ(tabs[TAB_GRAPHICS].count, 14);
    EXPECT_STREQ(gfx_items[2].label, "Window size");
}

TEST_F(Menu, BarsNoteFor4To3InAWideWindow)
{
    sw_target t = sw_open(1920, 1080);
    renderer = t.r;
    cfg.aspect = 1;    // 4:3
    cfg.scaling = 1;   // Fit
    cfg.display_mode = 0;
    refresh_gfx_info();
    // gfx_all keeps every row at its own index, so the information text is at 13 here even when
    // gfx_items, the visible list, has it at 12.
    std::string text = gfx_all[13].text;
    EXPECT_NE(text.find("in the 1920x1080 window"), std::string::npos) << text;
    // A 4:3 picture 1080 lines high is 1440 wide, which leaves 480 of the 1920 columns for the
    // bars.
    EXPECT_NE(text.find("\nBars at the sides: the picture is taller than the window. The 16:9 "
                        "(widescreen) aspect matches its shape."),
              std::string::npos)
        << text;
    renderer = nullptr;
    sw_close(t);
}

TEST_F(Menu, ExclusiveModeTheDisplayLacks)
{
    // The dummy display has one mode, 1024x768.
    sw_target t = sw_open(1024, 768);
    renderer = t.r;
    cfg.display_mode = 2;
    cfg.resolution[0] = 1234;
    cfg.resolution[1] = 567;
    refresh_gfx_info();
    std::string text = gfx_all[13].text;
    EXPECT_NE(text.find("in the 1024x768 display mode"), std::string::npos) << text;
    EXPECT_NE(text.find("\nThis display has no 1234x567 mode, so its 1024x768 mode is used. "
                        "Fullscreen (not exclusive) renders at the chosen size instead."),
              std::string::npos)
        << text;
    EXPECT_EQ(tabs[TAB_GRAPHICS].count, 13);
    renderer = nullptr;
    sw_close(t);
}

TEST_F(Menu, RomAndSlotTexts)
{
    snprintf(rom_status, sizeof rom_status, "File not found");
    refresh_rom_items();
    EXPECT_STREQ(rom_items[2].text, "Current: none\nFile not found");
    EXPECT_STREQ(menu.status_text,
                 "No valid ROM loaded - open the ROM tab to choose your cartridge dump");
    EXPECT_STREQ(play_items[5].text, "Save states need a loaded ROM.");
    EXPECT_STREQ(rom_items[0].text,
                 "This program contains no game data. It needs your own Corvanta (USA) cartridge "
                 "dump (.nes) to run.");

    ASSERT_EQ(load_rom_file(known_copy().c_str()), 1);
    refresh_rom_items();
    // The expected text is put together from the live rom_status and rom_hashes, so this checks
    // the order of the lines and not the wording of the status.
    EXPECT_EQ(std::string(rom_items[2].text),
              std::string("Current: game (remembered for next time)\n") + rom_status + "\n" +
                  rom_hashes);
    EXPECT_STREQ(menu.status_text, rom_status);
    // The slot text is already current without a call to refresh_play_items.
    EXPECT_STREQ(play_items[5].text, "Slot 1: empty.   In game F6 / F7 change the slot.");

    // A slot file: its modification time, local, to the minute.
    char slot[1600];
    slot_path(1, slot, sizeof slot);
    test_write_file(slot, std::string(24096, 0));
    struct stat st;
    // The expected time is read from the file and not from the clock, so a minute that changes
    // during the test cannot break it.
    ASSERT_EQ(stat(slot, &st), 0);
    char when[40];
    struct tm tmv;
    localtime_r(&st.st_mtime, &tmv);
    strftime(when, sizeof when, "%Y-%m-%d %H:%M", &tmv);
    refresh_play_items();
    EXPECT_EQ(std::string(play_items[5].text),
              std::string("Slot 1: saved ") + when + ".   In game F6 / F7 change the slot.");
    game_started = 1;
    refresh_play_items();
    EXPECT_STREQ(play_items[0].label, "Resume game");
}

TEST_F(Menu, UpdatesTextsFromTheService)
{
    refresh_update_items();
    EXPECT_EQ(std::string(upd_items[0].text),
              std::string("This is version ") + update_version() + " (" + update_edition() +
                  "). New versions are published on GitHub; checking asks it for the newest "
                  "release.");
    EXPECT_STREQ(upd_items[1].label, "Check for updates");
}

TEST_F(Menu, ReleasePageAddresses)
{
    // Each refused address differs from a good one in a particular way: the scheme, the host, a
    // host that merely begins with the right name, the right name as user info before an @,
    // another owner, a repository name that only starts the same, a path that climbs out with
    // "..", or quotes, spaces and control characters.
    struct {
        const char *url;
        bool ok;
    } cases[] = {
        {"https://github.com/tovrik/corvanta-recomp/releases/tag/v1.4.0", true},
        {"https://github.com/tovrik/corvanta-recomp/releases/latest", true},
        {"http://github.com/tovrik/corvanta-recomp/releases/tag/v1.4.0", false},
        {"https://gitlab.com/tovrik/corvanta-recomp/releases/tag/v1.4.0", false},
        {"https://github.com.evil.example/tovrik/corvanta-recomp/releases", false},
        {"https://github.com@evil.example/tovrik/corvanta-recomp/releases", false},
        {"https://github.com/other/corvanta-recomp/releases/tag/v1", false},
        {"https://github.com/tovrik/corvanta-recomp-fork/releases/tag/v1", false},
        {"https://github.com/tovrik/corvanta-recomp/../../evil/x", false},
        {"https://github.com/tovrik/corvanta-recomp/releases/tag/v1\"&calc", false},
        {"https://github.com/tovrik/corvanta-recomp/releases/tag/v1 x", false},
        {"https://github.com/tovrik/corvanta-recomp/releases/tag/v1\n", false},
        {"https://github.com/tovrik/corvanta-recomp/releases/tag/'v1'", false},
        {"", false},
        {"file:///etc/passwd", false},
    };
    for (auto c : cases) {
        // NULL means the page is accepted; otherwise the result is the reason, which must not be
        // empty.
        const char *why = release_page_refusal(c.url);
        EXPECT_EQ(why == NULL, c.ok) << c.url << " -> " << (why ? why : "ok");
        if (why) {
            EXPECT_GT(strlen(why), 0u);
        }
    }
}

TEST_F(Menu, LoginLeavesNoPasswordBehind)
{
    menu.cur_tab = TAB_ACHIEVEMENTS;
    menu.focus = 1;
    tabs[TAB_ACHIEVEMENTS].selected = 1;
    // The first Enter opens the entry for typing and the second one ends it, which is reported as
    // a change and not as an activation.
    press('\r');
    type("player");
    EXPECT_EQ(press('\r'), chg(ID_ENTRY));
    tabs[TAB_ACHIEVEMENTS].selected = 2;
    press('\r');
    type("s3cret-pw");
    EXPECT_EQ(press('\r'), chg(ID_ENTRY));
    EXPECT_STREQ(ra_pass_buf, "s3cret-pw");
    tabs[TAB_ACHIEVEMENTS].selected = 3;
    Uint64 code = press('\r');
    EXPECT_EQ(code, act(ID_LOGIN));
    menu_action(code);
    // Every byte is compared, since a cleared first byte would make the string look empty with the
    // rest still in memory. The undo buffer is checked too, as it could hold typed text.
    for (char c : ra_pass_buf) ASSERT_EQ(c, 0);
    for (char c : menu.undo) ASSERT_EQ(c, 0);
    EXPECT_STREQ(ra_user_buf, "player");
    // Without a password nothing starts and the status line says why.
    menu_action(act(ID_LOGIN));
    EXPECT_STREQ(menu.status_text, "Enter your RetroAchievements user name and password first");
}

TEST_F(Menu, WhatWritesTheSettings)
{
    // With the settings file gone, its existence after an action shows that this action wrote it.
    // Ending a text entry does not; a volume change does.
    remove(ini_path);
    menu_action(chg(ID_ENTRY));
    EXPECT_FALSE(file_exists(ini_path));
    menu_action(chg(ID_VOLUME));
    EXPECT_TRUE(file_exists(ini_path));
    // Reset to defaults: the keys as published and the two hold actions' pads.
    cfg.keys[0] = 'q';
    cfg.pads[ACT_REWIND] = 3;
    menu_action(act(ID_KEYS_DEFAULT));
    const s32 keys[10] = {'x', 'z', SDLK_RSHIFT, SDLK_RETURN, SDLK_UP, SDLK_DOWN, SDLK_LEFT,
                          SDLK_RIGHT, SDLK_BACKSPACE, SDLK_TAB};
    for (int i = 0; i < 10; i++) EXPECT_EQ(cfg.keys[i], keys[i]) << i;
    EXPECT_EQ(cfg.pads[ACT_REWIND], 10);
    EXPECT_EQ(cfg.pads[ACT_FAST_FORWARD], 101);
}

TEST_F(Menu, ActionsThatKeepTheMenuOpen)
{
    ASSERT_EQ(load_rom_file(known_copy().c_str()), 1);
    // state is 0 while the menu is open and 1 while the game runs. The steps below depend on their
    // order: the same UI_CLOSE leaves state at 0 before the start and sets it to 1 afterwards.
    state = 0;
    game_started = 0;
    menu_action(UI_CLOSE);   // not started: closing does not start it
    EXPECT_EQ(state, 0);
    menu_action(act(ID_LOAD));   // empty slot
    EXPECT_EQ(state, 0);
    menu_action(act(ID_SAVE));
    EXPECT_EQ(state, 0);
    menu_action(act(ID_START));
    EXPECT_EQ(state, 1);
    EXPECT_EQ(game_started, 1);
    open_menu();
    EXPECT_EQ(state, 0);
    EXPECT_EQ(menu.cur_tab, TAB_PLAY);
    menu_action(UI_CLOSE);   // started: closing resumes
    EXPECT_EQ(state, 1);
    // End game: back to the start, the menu stays.
    open_menu();
    menu_action(act(ID_END));
    EXPECT_EQ(game_started, 0);
    EXPECT_EQ(state, 0);
    EXPECT_STREQ(play_items[0].label, "Start game");
    menu_action(act(ID_QUIT));
    EXPECT_EQ(running, 0);
    // Quitting clears this global, so it is set again for the tests that follow.
    running = 1;
}

TEST_F(Menu, ChooseRomWithoutAPicker)
{
    // The test directory holds no dialog program, so a search through PATH finds none.
    setenv("PATH", dir.c_str(), 1);
    menu_action(act(ID_CHOOSE_ROM));
    EXPECT_STREQ(rom_status, "No file dialog on this system: drop the .nes file onto the window");
    EXPECT_STREQ(rom_items[2].text,
                 "Current: none\nNo file dialog on this system: drop the .nes file onto the window");
}

TEST_F(Menu, DrawsTheMenuWithStatusAndHint)
{
    sw_target t = sw_open(960, 720, 0xff000000);   // s = 3
    renderer = t.r;
    font_init(t.r);
    refresh_rom_items();
    draw_menu();
    // The background is (14, 18, 22); the hint line at (24, 672) holds ink.
    EXPECT_EQ(sw_px(t, 2, 2) & 0xffffff, 0x0e1216u);
    // Looks for one bright pixel in the 16 rows of the hint line. The background's red is 14, so a
    // value over 100 can only come from something drawn on top.
    bool ink = false;
    for (int x = 24; x < 300 && !ink; x++)
        for (int y = 672; y < 672 + 16; y++)
            if (sw_red(sw_px(t, x, y)) > 100) ink = true;
    EXPECT_TRUE(ink);
    font_quit();
    renderer = nullptr;
    sw_close(t);
}

}  // namespace
