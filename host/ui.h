// The menu widget: a title bar, a column of tabs, the rows of the current
// tab, a status line and a hint line, laid out from the output height, and
// the event routine that turns keys, mouse, pads and text input into
// navigation, value changes, key capture and text entry.
#pragma once
#include <SDL.h>

enum { UI_BUTTON = 0, UI_CHOICE = 1, UI_SLIDER = 2, UI_KEY = 3, UI_TEXT = 4, UI_ENTRY = 5 };

// Result codes of ui_handle_event: (id << 32) | UI_ACTIVATED or UI_CHANGED,
// or UI_CLOSE alone.
enum { UI_ACTIVATED = 1, UI_CHANGED = 2, UI_CLOSE = 3 };

// Colour words (red in the low byte, as the font takes them).
static const Uint32 C_TEXT = 0xfff2eee8u;
static const Uint32 C_DIM = 0xffa3978au;
static const Uint32 C_ACCENT = 0xffa2c435u;

struct ui_item {
    const char *label;
    int kind;
    Sint32 id;
    int *value;                // choice, slider or key binding; may be none
    const char *const *names;  // a choice's captions
    int name_count;
    int min;
    int max;
    int step;                  // 0 means 1
    const char *unit;
    char text[400];            // paragraph of a UI_TEXT row
    int *pad_binding;          // UI_KEY: pad-button code beside the key; none: keys only
    char *buffer;              // UI_ENTRY: the edited UTF-8 text
    int capacity;              // size of buffer, terminating zero included
    int masked;
    const char *placeholder;
};

struct ui_tab {
    const char *name;
    ui_item *items;
    int count;
    int selected;
};

struct ui_menu {
    ui_tab *tab_list;
    int tab_count;
    int cur_tab;
    int focus;                 // 0 tab column, 1 rows
    int edit;                  // 0 none, 1 key capture, 2 text entry
    char undo[256];
    const char *title;
    const char *subtitle;
    const char *hint;
    char status_text[240];
    int backdrop;
    SDL_Rect tab_rects[8];
    SDL_Rect row_rects[24];
    SDL_Rect dec_rects[24];
    SDL_Rect inc_rects[24];
    int hover_tab;
    int hover_row;
};

// ui.cpp
void ui_draw(SDL_Renderer *r, ui_menu *m, int W, int H);
Uint64 ui_handle_event(ui_menu *m, const SDL_Event *e);
void ui_select_first(ui_menu *m);
