// The menu tree and its actions. The rows are built once at start-up; their
// labels and texts change only through the refresh functions.
#include "host/menu.h"
#include <cstdio>
#include <cstring>
#include "core/sys.h"
#include "host/filedialog.h"
#include "host/host.h"
#include "host/touchpad.h"
#include "online/achievements.h"
#include "online/update.h"
#include "remaster/snesmusic.h"

// Builds the menu's rows as fixed global arrays, turns the widget's result codes into calls on the
// emulator and its settings, and draws the menu over the game or a background picture. build_menu
// must run first, since the refresh functions write into rows by index and build_menu would
// overwrite their work. Events enter at menu_event, which hands a nonzero code from
// ui_handle_event to menu_action. Setting rows point straight into cfg, so a change arrives
// without its new value and menu_action reads it from there. draw_menu refreshes the graphics and
// achievements rows while their tab is shown.
ui_menu menu;
ui_tab tabs[7];
// gfx_all keeps the full set of graphics rows at fixed indexes; gfx_items is the list the tab
// shows, copied from it by refresh_gfx_info. A change made to gfx_items alone is lost at the next
// copy.
ui_item play_items[8], gfx_all[14], gfx_items[14], aud_items[4], ctl_items[13], ra_items[7],
    rom_items[3], upd_items[3];
char ra_user_buf[64];
char ra_pass_buf[128];

// Row labels are bare pointers, so a label with a version number in it needs storage that outlives
// refresh_update_items. The longest text is 16 + 95 characters plus the terminator, 112 of the 120
// bytes.
static char update_label[120];

// In these tables a name's position is the number held in the setting. Reordering one changes what
// a stored value means and breaks code that tests the number, such as display_mode == 1 for
// Fullscreen or aspect 2 for 16:9. build_menu passes their lengths by hand, so a new name needs
// its count raised there.
static const char *const mode_names[] = {"Windowed", "Fullscreen", "Fullscreen (exclusive)"};
static const char *const size_names[] = {"1x", "2x", "3x", "4x", "5x", "6x"};
static const char *const scaling_names[] = {"Integer (exact pixels)", "Fit (fills the screen)",
                                            "Stretch (distorts)"};
static const char *const aspect_names[] = {"Square pixels 8:7", "4:3 (CRT)", "16:9 (widescreen)",
                                           "16:10 (widescreen)"};
static const char *const texture_names[] = {"Original", "Remastered"};
static const char *const filter_names[] = {"Nearest", "Linear", "Sharp"};
static const char *const shader_names[] = {"Off", "Scanlines", "CRT", "CRT curved", "Glow"};
static const char *const strength_names[] = {"Light", "Medium", "Strong"};
static const char *const off_on[] = {"Off", "On"};
static const char *const sprite_names[] = {"8 per line (original)", "Unlimited (no flicker)"};
static const char *const runahead_names[] = {"Off", "1 frame", "2 frames", "3 frames"};
static const char *const music_names[] = {"Original", "Remastered"};
static const char *const latency_names[] = {"Low", "Normal", "Safe"};
// The order is that of cfg.keys and cfg.pads, and the defaults in reset_keys follow it too.
static const char *const key_labels[NUM_ACTIONS] = {
    "A (jump)", "B (attack)", "Select", "Start", "Up", "Down", "Left", "Right",
    "Rewind (hold)", "Fast-forward (hold)"};

// The closing slash is part of the match: without it, a repository whose name merely starts the
// same way would pass.
static const char RELEASE_PREFIX[] = "https://github.com/tovrik/corvanta-recomp/";

static int touch_mode;

// Zeroes the whole row first, so pointers a caller does not set, such as value, buffer and
// placeholder, are null. The choice, slider, key and entry rows all start from here and then
// change kind.
static ui_item button(const char *label, int id)
{
    ui_item it;
    memset(&it, 0, sizeof it);
    it.label = label;
    it.kind = UI_BUTTON;
    it.id = id;
    return it;
}

static ui_item choice(const char *label, int id, int *value, const char *const *names, int n)
{
    ui_item it = button(label, id);
    it.kind = UI_CHOICE;
    it.value = value;
    it.names = names;
    it.name_count = n;
    return it;
}

// The text is copied into the row, cut to fit, which lets the refresh functions rewrite it in
// place later. A null text gives an empty row.
static ui_item text_row(const char *text)
{
    ui_item it;
    memset(&it, 0, sizeof it);
    it.kind = UI_TEXT;
    it.label = "";
    snprintf(it.text, sizeof it.text, "%s", text ? text : "");
    return it;
}

#define COUNT_OF(a) ((int)(sizeof(a) / sizeof((a)[0])))

// Fills the arrays, hangs them on the tabs and ends with the refresh calls, which need the tabs in
// place because refresh_gfx_info sets the graphics tab's row count. The touch flag picks the
// wording of the help row and the hint, not the set of rows.
void build_menu(int touch)
{
    touch_mode = touch;
    memset(&menu, 0, sizeof menu);

    play_items[0] = button("Start game", ID_START);
    play_items[1] = button("Reset game", ID_RESET);
    play_items[2] = button("Save state  (F5)", ID_SAVE);
    play_items[3] = button("Load state  (F8)", ID_LOAD);
    play_items[4] = button("Save state slot", ID_SLOT);
    play_items[4].kind = UI_SLIDER;
    play_items[4].value = &cfg.state_slot;
    play_items[4].min = 1;
    play_items[4].max = 9;
    play_items[4].step = 1;
    play_items[4].unit = "";
    play_items[5] = text_row("");
    play_items[6] = button("End game", ID_END);
    play_items[7] = button("Quit", ID_QUIT);

    gfx_all[0] = choice("Display mode", ID_GRAPHICS, &cfg.display_mode, mode_names, 3);
    gfx_all[1] = choice("Resolution", ID_GRAPHICS, &cfg.resolution_index, res_names, n_res);
    // This row must stay at index 2, which refresh_gfx_info skips by number when a fixed
    // resolution is set; the text row likewise belongs at 13.
    gfx_all[2] = choice("Window size", ID_GRAPHICS, &window_size_idx, size_names, 6);
    gfx_all[3] = choice("Scaling", ID_GRAPHICS, &cfg.scaling, scaling_names, 3);
    gfx_all[4] = choice("Aspect ratio", ID_GRAPHICS, &cfg.aspect, aspect_names, 4);
    gfx_all[5] = choice("Textures", ID_GRAPHICS, &cfg.textures, texture_names, 2);
    gfx_all[6] = choice("Filter", ID_GRAPHICS, &cfg.filter, filter_names, 3);
    gfx_all[7] = choice("Shader", ID_GRAPHICS, &cfg.shader, shader_names, 5);
    gfx_all[8] = choice("Shader strength", ID_GRAPHICS, &cfg.shader_strength, strength_names, 3);
    gfx_all[9] = choice("Overscan crop", ID_GRAPHICS, &cfg.overscan, off_on, 2);
    gfx_all[10] = choice("Sprite limit", ID_GRAPHICS, &cfg.no_sprite_limit, sprite_names, 2);
    gfx_all[11] = choice("Low-latency sync", ID_GRAPHICS, &cfg.low_latency, off_on, 2);
    gfx_all[12] = choice("Run-ahead", ID_GRAPHICS, &cfg.runahead, runahead_names, 4);
    gfx_all[13] = text_row("");
    for (int i = 0; i < 14; i++) gfx_items[i] = gfx_all[i];

    aud_items[0] = button("Volume", ID_VOLUME);
    aud_items[0].kind = UI_SLIDER;
    aud_items[0].value = &cfg.volume;
    aud_items[0].min = 0;
    aud_items[0].max = 100;
    aud_items[0].step = 5;
    aud_items[0].unit = "%";
    aud_items[1] = choice("Music", ID_MUSIC, &cfg.music, music_names, 2);
    aud_items[2] = choice("Latency", ID_LATENCY, &cfg.audio_latency, latency_names, 3);
    aud_items[3] = text_row(
        "Remastered music: the game's own notes on the SNES's sound chip (steel drum, marimba, "
        "bass, shaker, conga, echo); sound effects stay on the NES's. 48 kHz with the NES mixer "
        "and output filters; use Safe latency if sound stutters.");

    // The indexes 10 to 12 below continue from this loop, so they fit only while NUM_ACTIONS is
    // 10; one more action means moving them up and enlarging ctl_items. Each row carries both the
    // key and the pad slot of its action.
    for (int i = 0; i < NUM_ACTIONS; i++) {
        ctl_items[i] = button(key_labels[i], ID_KEY);
        ctl_items[i].kind = UI_KEY;
        ctl_items[i].value = &cfg.keys[i];
        ctl_items[i].pad_binding = &cfg.pads[i];
    }
    ctl_items[10] = button("Reset to defaults", ID_KEYS_DEFAULT);
    // The empty row has to exist before refresh_controls_help writes into it; in the other order
    // text_row would erase the help.
    ctl_items[11] = text_row("");
    refresh_controls_help();
    ctl_items[12] = text_row(
        touch ? "On the screen: d-pad, B, A, Select, Start, and MENU for this menu (Back works "
                "too). A controller can be used as well: the screen's controls step aside until "
                "you touch it again."
              : "Menu: Start + Select together, Esc, Guide or LB. Fast-forward within 1.5 s after "
                "a rewind goes forward again to where it began. P pause, F5 / F8 save / load, "
                "F6 / F7 slot, F11 fullscreen, F12 screenshot, Ctrl+R reset.");

    ra_items[0] = text_row(
        "Unlock RetroAchievements while you play: each one pops up in game. You need a free "
        "account at https://retroachievements.org. Only a session token is kept here, never the "
        "password.");
    ra_items[1] = button("User name", ID_ENTRY);
    ra_items[1].kind = UI_ENTRY;
    ra_items[1].buffer = ra_user_buf;
    ra_items[1].capacity = sizeof ra_user_buf;
    ra_items[2] = button("Password", ID_ENTRY);
    ra_items[2].kind = UI_ENTRY;
    ra_items[2].buffer = ra_pass_buf;
    ra_items[2].capacity = sizeof ra_pass_buf;
    ra_items[2].masked = 1;
    ra_items[3] = button("Log in", ID_LOGIN);
    ra_items[4] = choice("Hardcore mode", ID_HARDCORE, &cfg.ra_hardcore, off_on, 2);
    ra_items[5] = text_row("");
    ra_items[6] = text_row(
        "Hardcore mode: no save state loading and no rewind, so unlocks count on the hardcore "
        "boards. Switching it resets the game.");

    rom_items[0] = text_row("");
    rom_items[1] = button("Choose ROM file...", ID_CHOOSE_ROM);
    rom_items[2] = text_row("");

    upd_items[0] = text_row("");
    upd_items[1] = button("Check for updates", ID_UPDATE);
    upd_items[2] = text_row("");

    tabs[TAB_PLAY] = ui_tab{"Play", play_items, COUNT_OF(play_items), 0};
    tabs[TAB_GRAPHICS] = ui_tab{"Graphics", gfx_items, 14, 0};
    tabs[TAB_AUDIO] = ui_tab{"Audio", aud_items, COUNT_OF(aud_items), 0};
    tabs[TAB_CONTROLS] = ui_tab{"Controls", ctl_items, COUNT_OF(ctl_items), 0};
    tabs[TAB_ACHIEVEMENTS] = ui_tab{"Achievements", ra_items, COUNT_OF(ra_items), 0};
    tabs[TAB_ROM] = ui_tab{"ROM", rom_items, COUNT_OF(rom_items), 1};
    tabs[TAB_UPDATES] = ui_tab{"Updates", upd_items, COUNT_OF(upd_items), 1};

    menu.tab_list = tabs;
    menu.tab_count = 7;
    menu.title = "CORVANTA";
    menu.subtitle = "native port";
    menu.hint = touch ? "Tap to choose.   In game: MENU at the top opens this menu"
                      : "Arrows / Enter / Esc to navigate   Drop a .nes file here to load it";
    // Replaces the zeros left by memset, which would be the index of the first tab and row.
    menu.hover_tab = menu.hover_row = -1;

    refresh_gfx_info();
    refresh_rom_items();
    refresh_ra_items();
    refresh_update_items();
}

void refresh_controls_help(void)
{
    snprintf(ctl_items[11].text, sizeof ctl_items[11].text,
             "Enter on a row, then press the new key or pad button. Pad: %.60s (its left stick is "
             "a d-pad too).",
             input_controller_summary());
}

// ---- refresh

void refresh_play_items(void)
{
    play_items[0].label = game_started ? "Resume game" : "Start game";
    const char *suffix = "   In game F6 / F7 change the slot.";
    char when[64];
    // Without a ROM the slots are not looked up at all. The buffer is read only when slot_saved_at
    // reports a saved slot, so it needs no initial value.
    if (!rom_ok)
        snprintf(play_items[5].text, sizeof play_items[5].text, "Save states need a loaded ROM.");
    else if (slot_saved_at(cfg.state_slot, when))
        snprintf(play_items[5].text, sizeof play_items[5].text, "Slot %d: saved %s.%s",
                 cfg.state_slot, when, suffix);
    else
        snprintf(play_items[5].text, sizeof play_items[5].text, "Slot %d: empty.%s",
                 cfg.state_slot, suffix);
}

// Also renews the Play tab and the status line, since these depend on rom_ok as well; a caller
// that changes rom_ok, rom_status or game_started needs just this one call. The precision limits
// cap each part, for example 80 characters of the name, so that a long one leaves room for the
// status and hashes after it.
void refresh_rom_items(void)
{
    snprintf(rom_items[0].text, sizeof rom_items[0].text,
             "This program contains no game data. It needs your own Corvanta (USA) cartridge "
             "dump (.nes) to run.");
    if (rom_ok)
        snprintf(rom_items[2].text, sizeof rom_items[2].text,
                 "Current: %.80s (remembered for next time)\n%.150s\n%.118s", rom_name, rom_status,
                 rom_hashes);
    else
        snprintf(rom_items[2].text, sizeof rom_items[2].text, "Current: none\n%.230s", rom_status);
    refresh_play_items();
    if (rom_ok)
        snprintf(menu.status_text, sizeof menu.status_text, "%.239s", rom_status);
    else
        snprintf(menu.status_text, sizeof menu.status_text,
                 "No valid ROM loaded - open the ROM tab to choose your cartridge dump");
}

void refresh_ra_items(void)
{
    // When achievements are unavailable the rows stay as build_menu left them.
    if (!ach_available()) return;
    ra_items[3].label = ach_logged_in() ? "Log out" : "Log in";
    ra_items[2].placeholder = ach_token_saved() ? "(token saved)" : NULL;
    const char *name = ach_username();
    // The known name is filled in only while the field is empty, so a name being typed is not
    // replaced, although this runs on each frame the tab is shown.
    if (!ra_user_buf[0] && name && name[0]) snprintf(ra_user_buf, sizeof ra_user_buf, "%.63s", name);
    int unlocked = 0, total = 0, points = 0;
    const char *st = ach_status();
    if (ach_game_progress(&unlocked, &total, &points))
        snprintf(ra_items[5].text, sizeof ra_items[5].text,
                 "%.200s\n%d of %d achievements unlocked, %d points", st ? st : "", unlocked, total,
                 points);
    else
        snprintf(ra_items[5].text, sizeof ra_items[5].text, "%.300s", st ? st : "");
}

// The label follows the state from update_poll, and update_button tests the same values when the
// row is pressed: state 3 with can_install installs, state 3 without it opens the page, state 5
// restarts. Change both together, or the label no longer matches the action.
void refresh_update_items(void)
{
    update_status st;
    update_poll(&st);
    snprintf(upd_items[0].text, sizeof upd_items[0].text,
             "This is version %s (%s). New versions are published on GitHub; checking asks it for "
             "the newest release.",
             update_version(), update_edition());
    switch (st.state) {
    case 1: upd_items[1].label = "Checking..."; break;
    case 3:
        if (st.can_install) {
            snprintf(update_label, sizeof update_label, "Install version %.95s", st.version);
            upd_items[1].label = update_label;
        } else {
            upd_items[1].label = "Open the download page";
        }
        break;
    case 4: upd_items[1].label = "Installing..."; break;
    case 5: upd_items[1].label = "Restart now"; break;
    default: upd_items[1].label = "Check for updates"; break;
    }
    snprintf(upd_items[2].text, sizeof upd_items[2].text, "%.399s", st.message);
}

// Names what W and H measure in the texts of refresh_gfx_info. The flag matters only in mode 1,
// where a fixed resolution makes them the configured size and not the screen's.
static const char *word_for_mode(int fixed)
{
    if (cfg.display_mode == 1) return fixed ? "render size" : "screen";
    if (cfg.display_mode == 2) return "display mode";
    return "window";
}

// Works in three steps: find where the picture lands, explain any bars in the last row, then copy
// gfx_all to gfx_items. The text has to be written before the copy, or the shown row would lag one
// call behind. Without a renderer the text is left alone, but the list and its count are still
// rebuilt.
void refresh_gfx_info(void)
{
    // The shown rows: Window size is left out with a fixed resolution.
    int fixed = cfg.resolution[0] > 0 && cfg.resolution[1] > 0;
    gfx_all[1].names = res_names;
    gfx_all[1].name_count = n_res;
    ui_tab &g = tabs[TAB_GRAPHICS];
    if (renderer) {
        int W = 0, H = 0;
        SDL_GetRendererOutputSize(renderer, &W, &H);
        // Here the picture is laid out at the configured size, so bars and scale are judged
        // against that and not against the real output.
        if (cfg.display_mode == 1 && fixed) {
            W = cfg.resolution[0];
            H = cfg.resolution[1];
        }
        const char *word = word_for_mode(fixed);
        pic_out_w = W;
        pic_out_h = H;
        SDL_Rect src, dst;
        source_rect(&src);
        dest_rect(W, H, src.w, src.h, &dst);
        char note[300] = "";
        int mode_missing = 0;
        // SDL_GetClosestDisplayMode returns null when no mode is large enough and may otherwise
        // pick a larger one, so an answer of another size counts as missing too: wanting 1280x720
        // and getting 1920x1080 sets mode_missing. A negative display index is SDL's error value
        // and falls back to display 0.
        if (cfg.display_mode == 2 && fixed) {
            SDL_DisplayMode want, got;
            memset(&want, 0, sizeof want);
            want.w = cfg.resolution[0];
            want.h = cfg.resolution[1];
            int d = window ? SDL_GetWindowDisplayIndex(window) : 0;
            if (d < 0) d = 0;
            if (!SDL_GetClosestDisplayMode(d, &want, &got) || got.w != want.w || got.h != want.h)
                mode_missing = 1;
        }
        if (mode_missing) {
            snprintf(note, sizeof note,
                     "\nThis display has no %dx%d mode, so its %dx%d mode is used. Fullscreen (not "
                     "exclusive) renders at the chosen size instead.",
                     cfg.resolution[0], cfg.resolution[1], W, H);
        } else if (H > 0 && (dst.w < W - 1 || dst.h < H - 1)) {
            // The thresholds lie between the shapes on offer: 1920x1080 is 1.78 and gives index 2,
            // 16:9; 1920x1200 is 1.6 and gives 3, 16:10; 1024x768 is 1.33 and gives 1, 4:3. Square
            // pixels are never suggested.
            double ratio = (double)W / H;
            int suggest = ratio > 1.7 ? 2 : ratio > 1.55 ? 3 : 1;
            // A gap of one pixel does not count as a bar: with W at 1920, a width of 1919 passes
            // and 1918 is narrower. At most one of the notes below is written, the first that
            // applies.
            int narrower = dst.w < W - 1, lower = dst.h < H - 1;
            if (narrower && lower && cfg.scaling == 0)
                snprintf(note, sizeof note,
                         "\nBorders: Integer only uses whole multiples. Fit uses the whole height.");
            else if (suggest != cfg.aspect)
                snprintf(note, sizeof note,
                         "\n%s: the picture is %s than the %s. The %s aspect matches its shape.",
                         narrower ? "Bars at the sides" : "Bars above and below",
                         narrower ? "taller" : "wider", word, aspect_names[suggest]);
            else if (cfg.scaling == 0)
                snprintf(note, sizeof note,
                         "\nInteger rounds down to a whole multiple. Fit fills the %s.", word);
        }
        if (!note[0] && integer_fill())
            snprintf(note, sizeof note,
                     "\nThe map fills the screen on the island and in villages; other scenes keep "
                     "their bars.");
        // The picture may reach past the output, so the reported size is the overlap of the two.
        // With W = 1920, dst.x = -40 and dst.w = 2000, the right edge is cut from 1960 to 1920 and
        // the left one raised to 0, giving 1920. The scale still comes from the full height: 960
        // over 240 source lines is 4.0x.
        int vw = (W < dst.x + dst.w ? W : dst.x + dst.w) - (dst.x > 0 ? dst.x : 0);
        int vh = (H < dst.y + dst.h ? H : dst.y + dst.h) - (dst.y > 0 ? dst.y : 0);
        double scale = src.h > 0 ? (double)dst.h / src.h : 0.0;
        snprintf(gfx_all[13].text, sizeof gfx_all[13].text, "Picture %dx%d in the %dx%d %s (%.1fx).%s%s",
                 vw, vh, W, H, word, scale, note, "");
    }
    int n = 0;
    for (int i = 0; i < 14; i++) {
        if (i == 2 && fixed) continue;
        gfx_items[n++] = gfx_all[i];
    }
    g.count = n;
    // Dropping the window size row leaves 13 rows, so a selection on the last one, index 13, would
    // point past the list and is pulled back to 12.
    if (g.selected >= n) g.selected = n - 1;
}

// ---- actions

const char *release_page_refusal(const char *url)
{
    if (!url || !url[0]) return "no address";
    // Reading the bytes as unsigned makes those from 128 up compare as large instead of negative
    // where char is signed, so the 127 limit catches them. The lower limit takes in space, tab and
    // newline.
    for (const unsigned char *p = (const unsigned char *)url; *p; p++)
        if (*p <= 32 || *p >= 127 || *p == '"' || *p == '\'' || *p == '\\' || *p == '<' ||
            *p == '>' || *p == '`')
            return "the address holds a space, quote or control character";
    if (strncmp(url, "https://", 8) != 0) return "not an https address";
    // sizeof counts the terminator, hence the 1 taken off. The comparison is exact, letter case
    // included.
    if (strncmp(url, RELEASE_PREFIX, sizeof RELEASE_PREFIX - 1) != 0)
        return "not the release page of this program's repository";
    // A browser resolves dot segments, so an address can begin with the prefix and still lead
    // elsewhere. The search also finds one directly after the prefix, whose last character
    // supplies the first slash; the test on the last three characters handles an address that ends
    // in one.
    if (strstr(url, "/../") || strstr(url, "/./")) return "not the release page of this program's repository";
    size_t n = strlen(url);
    if (n >= 3 && strcmp(url + n - 3, "/..") == 0) return "not the release page of this program's repository";
    return NULL;
}

// The address comes from the update status, so it has to pass release_page_refusal before it is
// handed to the system. Either failure ends as a message in the status line, with nothing returned
// to the caller.
static void open_release_page(const char *url)
{
    const char *why = release_page_refusal(url);
    if (why) {
        snprintf(menu.status_text, sizeof menu.status_text,
                 "The download page was not opened: %s.", why);
        return;
    }
    if (SDL_OpenURL(url) != 0)
        snprintf(menu.status_text, sizeof menu.status_text,
                 "The download page could not be opened: %.150s.", SDL_GetError());
}

// The two pad assignments come after input_default_pads so that they hold whatever it puts in
// those slots. The result is written to the configuration at once.
static void reset_keys(void)
{
    static const s32 keys[NUM_ACTIONS] = {SDLK_x,    SDLK_z,    SDLK_RSHIFT, SDLK_RETURN,
                                          SDLK_UP,   SDLK_DOWN, SDLK_LEFT,   SDLK_RIGHT,
                                          SDLK_BACKSPACE, SDLK_TAB};
    memcpy(cfg.keys, keys, sizeof keys);
    input_default_pads(cfg.pads);
    cfg.pads[ACT_REWIND] = 10;         // right shoulder
    cfg.pads[ACT_FAST_FORWARD] = 101;  // right trigger
    write_config();
}

// One row serves both directions, chosen by ach_logged_in just as refresh_ra_items chooses the
// label. The typed password is wiped after a logout or login call, while the user name stays; if
// either field is empty, both are kept for the user to complete.
static void login_button(void)
{
    if (ach_logged_in()) {
        ach_logout();
        memset(ra_pass_buf, 0, sizeof ra_pass_buf);
    } else if (ra_user_buf[0] && ra_pass_buf[0]) {
        ach_login(ra_user_buf, ra_pass_buf);
        memset(ra_pass_buf, 0, sizeof ra_pass_buf);
    } else {
        snprintf(menu.status_text, sizeof menu.status_text,
                 "Enter your RetroAchievements user name and password first");
    }
    // No copy of the password outlives the login.
    memset(menu.undo, 0, sizeof menu.undo);
}

static void update_button(void)
{
    update_status st;
    // Polled afresh, because the state may have moved on since the label was last written.
    update_poll(&st);
    if (st.state == 3 && st.can_install) update_install();
    else if (st.state == 3) open_release_page(st.page);
    else if (st.state == 5) {
        restart_after_quit = 1;
        running = 0;
    } else update_check();
    refresh_update_items();
}

// Without a file dialog the advice goes into rom_status, which refresh_rom_items then shows in the
// ROM tab. If file_dialog_open returns zero, the current ROM is left as it is.
static void choose_rom(void)
{
    if (!file_dialog_available()) {
        snprintf(rom_status, sizeof rom_status,
                 "No file dialog on this system: drop the .nes file onto the window");
        refresh_rom_items();
        return;
    }
    char path[2048];
    if (file_dialog_open(window, path, sizeof path)) load_rom_file(path);
}

void menu_action(Uint64 code)
{
    // The low 32 bits say what happened and the high 32 bits carry the row's id:
    // 0x0000000500000000 plus UI_ACTIVATED is a press on End game.
    int what = (int)(code & 0xffffffffu);
    int id = (int)(Sint32)(Uint32)(code >> 32);
    if (what == UI_CLOSE) {
        // Closing is honoured only when there is a game to go back to; otherwise the menu stays
        // up.
        if (rom_ok && game_started) start_game();
        return;
    }
    if (what == UI_CHANGED) {
        switch (id) {
        case ID_GRAPHICS: apply_graphics(); break;
        case ID_MUSIC:
            // The remastered music needs a loaded ROM, but the choice is saved either way.
            snesmusic_enable(rom_ok && cfg.music == 1);
            write_config();
            break;
        case ID_LATENCY:
            audio_out_set_preset(cfg.audio_latency);
            write_config();
            break;
        case ID_SLOT: select_slot(cfg.state_slot); break;
        case ID_HARDCORE:
            ach_set_hardcore(cfg.ra_hardcore);
            // Hardcore mode allows no rewind, so the history gathered before the switch is
            // dropped.
            if (cfg.ra_hardcore) rewind_clear();
            chord_clear();
            write_config();
            break;
        // Entry texts live in ra_user_buf and ra_pass_buf, not in cfg, so there is nothing to
        // write.
        case ID_ENTRY: break;
        default: write_config(); break;
        }
        return;
    }
    if (what != UI_ACTIVATED) return;
    switch (id) {
    case ID_START: start_game(); break;
    case ID_RESET:
        if (!rom_ok) break;
        nes_reset();
        ach_reset();
        chord_clear();
        // A reset also starts a game that was not yet under way, so the flag is set here for the
        // Play tab to offer Resume.
        game_started = 1;
        start_game();
        break;
    case ID_SAVE:
        if (rom_ok) state_save();
        break;
    case ID_LOAD:
        // The menu is left only if the load succeeded.
        if (state_load()) start_game();
        break;
    case ID_END:
        if (!rom_ok) break;
        battery_check(1);
        nes_power();
        ach_reset();
        rewind_clear();
        chord_clear();
        // Must be cleared before refresh_rom_items, which passes through refresh_play_items and
        // turns the first label back into Start game.
        game_started = 0;
        refresh_rom_items();
        ui_select_first(&menu);
        break;
    case ID_QUIT: running = 0; break;
    case ID_CHOOSE_ROM: choose_rom(); break;
    case ID_KEYS_DEFAULT: reset_keys(); break;
    case ID_LOGIN: login_button(); break;
    case ID_UPDATE: update_button(); break;
    default: break;
    }
}

// The edit state is sampled before the widget sees the event, since handling it may end the edit.
// The result is read from the shared state after menu_action has run, so it reflects what the
// action did.
int menu_event(const SDL_Event *e)
{
    int was_editing = menu.edit != 0;
    Uint64 code = ui_handle_event(&menu, e);
    // A binding made with the triggers must not fire the trigger chord.
    if (was_editing && menu.edit == 0) trig_unlatch_edit();
    if (code) menu_action(code);
    return state == 1;
}

void open_menu(void)
{
    state = 0;
    paused = 0;
    touchpad_release_all();
    // An edit value of 2 is the one with SDL text input running, so it has to be tested before
    // edit is zeroed. The undo buffer is wiped because it may hold a typed password.
    if (menu.edit == 2) SDL_StopTextInput();
    menu.edit = 0;
    memset(menu.undo, 0, sizeof menu.undo);
    menu.cur_tab = TAB_PLAY;
    menu.focus = 1;
    ui_select_first(&menu);
    refresh_rom_items();
    audio_out_clear();
}

// ---- drawing

void draw_menu(void)
{
    if (!renderer) return;
    int W = 0, H = 0;
    SDL_GetRendererOutputSize(renderer, &W, &H);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, 14, 18, 22, 255);
    SDL_RenderClear(renderer);
    int veil = 0;
    menu.backdrop = 0;
    // The Graphics tab shows the live picture under a thin veil, 50 of 255, so changes can be
    // judged while choosing. Elsewhere the background picture is preferred and the game stands in
    // when there is none; a started game gets the heavier veil, 185 against 105.
    if (rom_ok && menu.cur_tab == TAB_GRAPHICS) {
        draw_game_ex(0);
        veil = 50;
        menu.backdrop = 1;
    } else if (rom_ok && !bg_tex) {
        draw_game_ex(game_started ? 0 : 1);
        veil = game_started ? 185 : 105;
        menu.backdrop = 1;
    } else if (bg_tex && bg_w > 0 && bg_h > 0 && H > 0) {
        double aspect = (double)bg_w / bg_h;
        SDL_Rect d;
        // Scales the picture to cover the output, cropping the excess evenly. A 1024x768 picture
        // on 1920x1080 would be 1440 high at full width, so it is drawn at 1920x1440 with y =
        // -180; a 1920x1080 one on 1024x768 would be only 576 high, so the height is set to 768
        // and the width becomes 1365.
        if (W / aspect + 0.5 < H) {
            d.h = H;
            d.w = (int)(H * aspect + 0.5);
        } else {
            d.w = W;
            d.h = (int)(W / aspect + 0.5);
        }
        d.x = (W - d.w) / 2;
        d.y = (H - d.h) / 2;
        SDL_RenderCopy(renderer, bg_tex, NULL, &d);
        veil = game_started ? 185 : 105;
        menu.backdrop = 1;
    }
    if (veil) {
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, 8, 12, 16, (Uint8)veil);
        SDL_RenderFillRect(renderer, NULL);
    }
    // These two come before ui_draw so that the frame shows current values.
    if (menu.cur_tab == TAB_ACHIEVEMENTS) refresh_ra_items();
    if (menu.cur_tab == TAB_GRAPHICS) refresh_gfx_info();
    ui_draw(renderer, &menu, W, H);
    draw_overlays(0);
}
