// The menu tree: seven tabs of rows over the menu widget, what each action
// code does, the functions that rewrite rows whose text changes, how the menu
// opens and what is drawn behind it.
#pragma once
#include <SDL.h>
#include "host/ui.h"

// Action identifiers of the rows.
enum {
    ID_START = 1, ID_RESET = 2, ID_SAVE = 3, ID_LOAD = 4, ID_END = 5, ID_QUIT = 6,
    ID_CHOOSE_ROM = 7, ID_KEYS_DEFAULT = 8, ID_LOGIN = 9, ID_UPDATE = 10, ID_GRAPHICS = 11,
    ID_VOLUME = 12, ID_MUSIC = 13, ID_LATENCY = 14, ID_KEY = 15, ID_SLOT = 16,
    ID_HARDCORE = 17, ID_ENTRY = 18
};

enum { TAB_PLAY, TAB_GRAPHICS, TAB_AUDIO, TAB_CONTROLS, TAB_ACHIEVEMENTS, TAB_ROM, TAB_UPDATES };

// menu.cpp
void build_menu(int touch);
void menu_action(Uint64 code);
int menu_event(const SDL_Event *e);   // the event to the menu; 1 when it closed
void open_menu(void);
void draw_menu(void);
void refresh_rom_items(void);
void refresh_play_items(void);
void refresh_ra_items(void);
void refresh_gfx_info(void);
void refresh_update_items(void);
void refresh_controls_help(void);
// NULL when the address may be opened as the release page, else the reason.
const char *release_page_refusal(const char *url);

extern ui_menu menu;
extern ui_tab tabs[7];
extern ui_item play_items[8], gfx_all[14], gfx_items[14], aud_items[4], ctl_items[13],
    ra_items[7], rom_items[3], upd_items[3];
extern char ra_user_buf[64];
extern char ra_pass_buf[128];
