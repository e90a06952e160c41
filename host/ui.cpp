// The menu widget. Every measure is a multiple of the unit s taken from the
// output height; the layout is recomputed on every draw and the hit
// rectangles of the last drawn frame serve the next events.
#include "host/ui.h"
#include <cstdio>
#include <cstring>
#include "host/font.h"

// Runs a tabbed menu: it turns keyboard, mouse, joystick and controller events into moves, value
// changes and result codes, and paints the outcome. ui_handle_event maps most devices onto a few
// keys for key_action, which acts on the state in ui_menu: the current tab, the focus (0 for the
// tab column, 1 for the rows) and the edit mode (1 waits for a key, 2 is text entry). Results go
// back as item id and event kind packed in one number, as UI_CLOSE, or as 0. ui_draw also records
// the rectangles that mouse events are tested against, so clicks find nothing until a frame has
// been drawn.
const char *input_pad_name(int code);

// The numbers equal SDL's keycodes, so keysym.sym compares directly; keys without a character
// carry SDL's 0x40000000 bit over their scancode. Pad input is translated into the same values.
enum {
    K_BACKSPACE = 8,
    K_RETURN = 13,
    K_ESCAPE = 27,
    K_SPACE = 32,
    K_V = 118,
    K_RIGHT = 0x4000004F,
    K_LEFT = 0x40000050,
    K_DOWN = 0x40000051,
    K_UP = 0x40000052,
    K_KP_ENTER = 0x40000058,
    K_AC_BACK = 0x4000010E,
};

// The id goes in the upper 32 bits and the kind in the lower: id 3 with kind 1 gives 0x300000001.
// The kind must not be negative, since widening it would set the upper half.
static Uint64 code_of(const ui_item *it, int what)
{
    return ((Uint64)(Uint32)it->id << 32) | (Uint64)what;
}

static ui_tab *cur_tab(ui_menu *m)
{
    if (!m->tab_list || m->cur_tab < 0 || m->cur_tab >= m->tab_count) return NULL;
    return &m->tab_list[m->cur_tab];
}

// The selected row of the current tab, or none.
static ui_item *sel_item(ui_menu *m)
{
    ui_tab *t = cur_tab(m);
    // An index out of range counts as no selection, so callers must handle NULL.
    if (!t || !t->items || t->selected < 0 || t->selected >= t->count) return NULL;
    return &t->items[t->selected];
}

static void fill(SDL_Renderer *r, int x, int y, int w, int h, Uint8 cr, Uint8 cg, Uint8 cb,
                 Uint8 a)
{
    SDL_Rect rc = {x, y, w, h};
    SDL_SetRenderDrawColor(r, cr, cg, cb, a);
    SDL_RenderFillRect(r, &rc);
}

// Right and bottom edges are outside, so adjoining rectangles don't share a pixel. A zeroed
// rectangle matches nothing, which is how ui_draw switches off rows that are not there.
static int inside(const SDL_Rect &rc, int x, int y)
{
    return rc.w > 0 && x >= rc.x && x < rc.x + rc.w && y >= rc.y && y < rc.y + rc.h;
}

// ---- text entry

// Leaving text entry: SDL text input stops, and a masked entry's undo copy
// (a password) is wiped so it does not outlive the edit.
static void end_entry(ui_menu *m, const ui_item *it)
{
    SDL_StopTextInput();
    m->edit = 0;
    if (it && it->masked) memset(m->undo, 0, sizeof m->undo);
}

// Length of the UTF-8 sequence starting at p as it stands in the text:
// the lead byte and the continuation bytes that follow it, up to its size.
static int seq_len(const unsigned char *p)
{
    // The bytes E2 82 AC give 3, but E2 82 followed by a letter gives 2. Stray continuation bytes
    // and F8 upward count as single bytes. A terminating zero is no continuation byte, so the scan
    // can't run past the end.
    int want = 1;
    if (*p >= 0xF0 && *p <= 0xF7) want = 4;
    else if (*p >= 0xE0) want = (*p <= 0xEF) ? 3 : 1;
    else if (*p >= 0xC0) want = 2;
    int n = 1;
    while (n < want && (p[n] & 0xC0) == 0x80) n++;
    return n;
}

// Appends printable bytes (32 and up, not 127; UTF-8 passes) while they fit
// with the terminating zero. A multi-byte character goes in whole or not at
// all, so the buffer never ends inside a character.
static void text_append(ui_item *it, const char *text)
{
    if (!it->buffer || it->capacity < 1 || !text) return;
    // Bounded by capacity - 1, so there is room for the terminating zero even if the buffer came
    // without one.
    int len = (int)strnlen(it->buffer, (size_t)it->capacity - 1);
    const unsigned char *p = (const unsigned char *)text;
    while (*p) {
        int n = seq_len(p);
        // Counts what will really be stored; control characters such as pasted line breaks are
        // dropped and take no room.
        int keep = 0;
        for (int i = 0; i < n; i++)
            if (p[i] >= 32 && p[i] != 127) keep++;
        // With capacity 8 and 5 bytes used, a 3-byte character needs 9 and ends the copying.
        // Stopping, rather than skipping, keeps a later, shorter character from slipping in after
        // a gap.
        if (len + keep + 1 > it->capacity) break;
        for (int i = 0; i < n; i++)
            if (p[i] >= 32 && p[i] != 127) it->buffer[len++] = (char)p[i];
        p += n;
    }
    it->buffer[len] = 0;
}

// Edits the buffer in place. Enter ends the entry and reports the change, Escape puts the old text
// back, and other keys return 0 since characters arrive as text events.
static Uint64 text_key(ui_menu *m, ui_item *it, int key, int mods)
{
    if (key == K_BACKSPACE) {
        int len = (int)strnlen(it->buffer, (size_t)it->capacity);
        if (len > 0) {
            // Steps back over continuation bytes to the lead byte, so one press removes a whole
            // character: the letter a followed by E2 82 AC goes from length 4 to 1.
            len--;
            while (len > 0 && ((unsigned char)it->buffer[len] & 0xC0) == 0x80) len--;
            it->buffer[len] = 0;
        }
        return 0;
    }
    if (key == K_RETURN || key == K_KP_ENTER) {
        end_entry(m, it);
        return code_of(it, UI_CHANGED);
    }
    if (key == K_ESCAPE) {
        // The copy back must come before end_entry, which wipes the undo text of a masked entry.
        size_t n = strnlen(m->undo, sizeof m->undo - 1);
        if (n > (size_t)it->capacity - 1) n = (size_t)it->capacity - 1;
        memcpy(it->buffer, m->undo, n);
        it->buffer[n] = 0;
        end_entry(m, it);
        return 0;
    }
    // The modifiers come from real key events; key_action passes 0, so a paste can't start from
    // there.
    if (key == K_V && (mods & (KMOD_LCTRL | KMOD_RCTRL))) {
        if (SDL_HasClipboardText()) {
            char *clip = SDL_GetClipboardText();
            if (clip) {
                text_append(it, clip);
                // The clipboard string belongs to the caller and has to go back through SDL_free.
                SDL_free(clip);
            }
        }
    }
    return 0;
}

// ---- values and actions

static Uint64 change(ui_item *it, int delta)
{
    if (it->kind == UI_CHOICE && it->value && it->name_count > 0) {
        // The remainder first brings a stored value into range. Adding name_count afterwards lifts
        // a negative result: with 3 names, going back from 0 gives (-1 + 3) % 3 = 2.
        int v = *it->value % it->name_count;
        *it->value = ((v + delta) % it->name_count + it->name_count) % it->name_count;
        return code_of(it, UI_CHANGED);
    }
    if (it->kind == UI_SLIDER && it->value) {
        int old = *it->value;
        // A step of 0 counts as 1. The result is clamped, so with a maximum of 100 and a step of
        // 8, 96 goes to 100.
        long nv = (long)old + (long)delta * (it->step ? it->step : 1);
        if (nv < it->min) nv = it->min;
        if (nv > it->max) nv = it->max;
        // At the limit nothing changes, so no event is reported.
        if (nv == old) return 0;
        *it->value = (int)nv;
        return code_of(it, UI_CHANGED);
    }
    return 0;
}

// What Enter or a click does to a row. A choice moves on to its next name, while key and entry
// rows just start an edit and report their change later.
static Uint64 activate(ui_menu *m, ui_item *it)
{
    switch (it->kind) {
    case UI_BUTTON: return code_of(it, UI_ACTIVATED);
    case UI_CHOICE: return change(it, 1);
    case UI_KEY: m->edit = 1; return 0;
    case UI_ENTRY:
        // A capacity of 1 holds nothing but the terminating zero, so there would be nothing to
        // edit.
        if (it->buffer && it->capacity > 1) {
            size_t n = strnlen(it->buffer, (size_t)it->capacity - 1);
            if (n > sizeof m->undo - 1) n = sizeof m->undo - 1;
            memcpy(m->undo, it->buffer, n);
            m->undo[n] = 0;
            // Edit mode 2 and SDL text input are switched on together here, and end_entry switches
            // both off.
            m->edit = 2;
            SDL_StartTextInput();
        }
        return 0;
    default: return 0;
    }
}

void ui_select_first(ui_menu *m)
{
    ui_tab *t = cur_tab(m);
    if (!t) return;
    // Stays at 0 when the tab holds nothing but text rows.
    t->selected = 0;
    for (int i = 0; i < t->count && t->items; i++)
        if (t->items[i].kind != UI_TEXT) {
            t->selected = i;
            return;
        }
}

// Next (dir 1) or previous (-1) row that is not text, wrapping around.
static void step_row(ui_tab *t, int dir)
{
    int i = t->selected;
    for (int n = 0; n < t->count; n++) {
        // Adding count keeps the step back from row 0 from going negative: with 5 rows, (0 - 1 +
        // 5) % 5 = 4. The loop makes at most one full round, so a tab of text rows ends it with
        // the selection unchanged.
        i = (i + dir + t->count) % t->count;
        if (t->items[i].kind != UI_TEXT) {
            t->selected = i;
            return;
        }
    }
}

static void step_tab(ui_menu *m, int dir)
{
    int n = m->cur_tab + dir;
    if (n < 0) n = 0;
    // Tabs stop at the ends, unlike rows, which wrap. With no tabs at all n becomes -1 here and
    // the next test returns.
    if (n > m->tab_count - 1) n = m->tab_count - 1;
    if (n < 0) return;
    m->cur_tab = n;
    ui_select_first(m);
}

// Decides in a fixed order: an empty tab first, then a running edit, then the tab column, then the
// rows. Edits must come before navigation, or the key meant for them would move the selection.
static Uint64 key_action(ui_menu *m, int key)
{
    ui_tab *t = cur_tab(m);
    int is_close = key == K_ESCAPE || key == K_BACKSPACE || key == K_AC_BACK;
    int is_enter = key == K_RETURN || key == K_SPACE || key == K_KP_ENTER;
    // With no rows there is only focus to move. This return also spares step_row and the code
    // below a check for a missing item list or a count of 0.
    if (!t || t->count <= 0 || !t->items) {
        if (m->edit == 2) {
            end_entry(m, NULL);
            return 0;
        }
        if (m->focus == 0 && (key == K_UP || key == K_DOWN)) step_tab(m, key == K_UP ? -1 : 1);
        else if (is_enter || key == K_RIGHT) m->focus = 1;
        else if (is_close) {
            // Closing takes two steps from the rows: the first press returns to the tab column,
            // the second closes the menu.
            if (m->focus == 0) return UI_CLOSE;
            m->focus = 0;
        }
        return 0;
    }
    ui_item *it = sel_item(m);
    if (m->edit == 2) {
        if (it && it->kind == UI_ENTRY) return text_key(m, it, key, 0);
        // The selected row is not a text entry, so the mode is ended instead of sending keys to a
        // row without a buffer.
        end_entry(m, it);
        return 0;
    }
    if (m->edit == 1 && it && it->kind == UI_KEY) {
        // Cleared before looking at the key, so the capture ends either way. Escape cancels it and
        // therefore can't be bound; any other key is stored as it is.
        m->edit = 0;
        if (key == K_ESCAPE) return 0;
        if (it->value) *it->value = key;
        return code_of(it, UI_CHANGED);
    }
    if (m->focus == 0) {
        if (key == K_UP || key == K_DOWN) step_tab(m, key == K_UP ? -1 : 1);
        else if (key == K_RIGHT || is_enter) {
            m->focus = 1;
            it = sel_item(m);
            // Entering the rows keeps an earlier selection unless it is missing or a text row.
            if (!it || it->kind == UI_TEXT) ui_select_first(m);
        } else if (is_close) {
            return UI_CLOSE;
        }
        return 0;
    }
    if (key == K_UP || key == K_DOWN) {
        step_row(t, key == K_UP ? -1 : 1);
        return 0;
    }
    if (!it) {
        if (is_close || key == K_LEFT) m->focus = 0;
        return 0;
    }
    if (key == K_RIGHT) return change(it, 1);
    if (key == K_LEFT) {
        // Left lowers a value where the row has one; on other rows it goes back to the tab column.
        if (it->kind == UI_CHOICE || it->kind == UI_SLIDER) return change(it, -1);
        m->focus = 0;
        return 0;
    }
    if (is_enter) return activate(m, it);
    if (is_close) m->focus = 0;
    return 0;
}

// SDL reports an opened game controller both as a controller and as a plain joystick. Joystick
// events from such a device are dropped, or each press would act twice.
static int is_controller(SDL_JoystickID which)
{
    return SDL_GameControllerFromInstanceID(which) != NULL;
}

// The current tab and row are looked up once, so a branch that changes the tab must return without
// using them again.
Uint64 ui_handle_event(ui_menu *m, const SDL_Event *e)
{
    ui_tab *t = cur_tab(m);
    ui_item *it = sel_item(m);
    switch (e->type) {
    case SDL_KEYDOWN: {
        int key = e->key.keysym.sym;
        // Repeats are ignored during a capture; otherwise the Enter that started it, still held
        // down, would be stored as the new key.
        if (m->edit == 1) return e->key.repeat ? 0 : key_action(m, key);
        if (m->edit == 2) {
            // Goes to text_key directly, as key_action has no way to pass on the modifiers needed
            // for Ctrl+V.
            if (it && it->kind == UI_ENTRY) return text_key(m, it, key, e->key.keysym.mod);
            end_entry(m, it);
            return 0;
        }
        // A held key must not press a button again and again or back out several levels. Arrows
        // are left out of the list, so they may repeat.
        if (e->key.repeat && (key == K_BACKSPACE || key == K_RETURN || key == K_ESCAPE ||
                              key == K_SPACE || key == K_KP_ENTER || key == K_AC_BACK))
            return 0;
        return key_action(m, key);
    }
    case SDL_TEXTINPUT:
        if (m->edit == 2 && it && it->kind == UI_ENTRY) text_append(it, e->text.text);
        return 0;
    case SDL_MOUSEMOTION: {
        int x = e->motion.x, y = e->motion.y;
        m->hover_tab = -1;
        m->hover_row = -1;
        // The limits of 8 tabs and 24 rows are those of the rectangle arrays that ui_draw fills.
        for (int i = 0; i < 8 && i < m->tab_count; i++)
            if (inside(m->tab_rects[i], x, y)) m->hover_tab = i;
        for (int i = 0; t && t->items && i < 24 && i < t->count; i++)
            if (t->items[i].kind != UI_TEXT && inside(m->row_rects[i], x, y)) m->hover_row = i;
        return 0;
    }
    case SDL_MOUSEBUTTONDOWN: {
        if (e->button.button != SDL_BUTTON_LEFT) return 0;
        // A click during an edit ends that edit and does nothing more, even if it lands on a tab
        // or row.
        if (m->edit) {
            if (m->edit == 2) end_entry(m, it);
            m->edit = 0;
            return 0;
        }
        int x = e->button.x, y = e->button.y;
        for (int i = 0; i < 8 && i < m->tab_count; i++)
            if (inside(m->tab_rects[i], x, y)) {
                m->cur_tab = i;
                m->focus = 0;
                ui_select_first(m);
                return 0;
            }
        for (int i = 0; t && t->items && i < 24 && i < t->count; i++) {
            ui_item *row = &t->items[i];
            if (row->kind == UI_TEXT || !inside(m->row_rects[i], x, y)) continue;
            t->selected = i;
            m->focus = 1;
            // The two arrows lie inside the row, so they are tested before the row itself. A click
            // elsewhere on a choice steps forward; on a slider it just selects.
            if (inside(m->dec_rects[i], x, y)) return change(row, -1);
            if (inside(m->inc_rects[i], x, y)) return change(row, 1);
            return activate(m, row);
        }
        return 0;
    }
    case SDL_MOUSEWHEEL: {
        // The hovered row was recorded at the last mouse motion and the tab may have changed
        // since, so it is checked against the count again.
        if (!t || !t->items || m->hover_row < 0 || m->hover_row >= t->count) return 0;
        ui_item *row = &t->items[m->hover_row];
        if (row->kind != UI_CHOICE && row->kind != UI_SLIDER) return 0;
        t->selected = m->hover_row;
        m->focus = 1;
        return change(row, e->wheel.y > 0 ? 1 : -1);
    }
    case SDL_JOYHATMOTION: {
        if (is_controller(e->jhat.which)) return 0;
        int v = e->jhat.value;
        // On a diagonal the first match wins, so up with right counts as up. The centred hat
        // matches nothing.
        if (v & SDL_HAT_UP) return key_action(m, K_UP);
        if (v & SDL_HAT_DOWN) return key_action(m, K_DOWN);
        if (v & SDL_HAT_LEFT) return key_action(m, K_LEFT);
        if (v & SDL_HAT_RIGHT) return key_action(m, K_RIGHT);
        return 0;
    }
    case SDL_JOYBUTTONDOWN:
        if (is_controller(e->jbutton.which)) return 0;
        if (e->jbutton.button == 0) return key_action(m, K_RETURN);
        if (e->jbutton.button == 1) return key_action(m, K_ESCAPE);
        if (e->jbutton.button == 7) return UI_CLOSE;
        return 0;
    case SDL_CONTROLLERAXISMOTION: {
        int axis = e->caxis.axis;
        // Triggers matter just while a binding is awaited. The threshold of 16000 is about half of
        // the full 32767, so a light touch doesn't bind.
        if (m->edit != 1 || e->caxis.value <= 16000) return 0;
        if (axis != SDL_CONTROLLER_AXIS_TRIGGERLEFT && axis != SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
            return 0;
        // Ends the capture even when the row takes no pad binding.
        m->edit = 0;
        if (it && it->kind == UI_KEY && it->pad_binding) {
            *it->pad_binding = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? 100 : 101;
            return code_of(it, UI_CHANGED);
        }
        return 0;
    }
    case SDL_CONTROLLERBUTTONDOWN: {
        int b = e->cbutton.button;
        if (m->edit == 2) {
            if (b == SDL_CONTROLLER_BUTTON_A) return key_action(m, K_RETURN);
            if (b == SDL_CONTROLLER_BUTTON_B) return key_action(m, K_ESCAPE);
            return 0;
        }
        // The button is taken as the binding before the navigation below sees it, so A, B and
        // Start can be bound too.
        if (m->edit == 1) {
            m->edit = 0;
            if (it && it->kind == UI_KEY && it->pad_binding) {
                *it->pad_binding = b;
                return code_of(it, UI_CHANGED);
            }
            return 0;
        }
        switch (b) {
        case SDL_CONTROLLER_BUTTON_A: return key_action(m, K_RETURN);
        case SDL_CONTROLLER_BUTTON_B: return key_action(m, K_ESCAPE);
        case SDL_CONTROLLER_BUTTON_START: return UI_CLOSE;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return key_action(m, K_UP);
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return key_action(m, K_DOWN);
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return key_action(m, K_LEFT);
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return key_action(m, K_RIGHT);
        default: return 0;
        }
    }
    default: return 0;
    }
}

// ---- drawing

// Word-wraps text at width pixels (glyph advance 6 scale, line height
// 9 scale); draws the lines when draw is set; returns the number of lines.
static int wrap_text(SDL_Renderer *r, int x, int y, int width, int scale, const char *text,
                     int draw)
{
    if (!text || !*text) return 0;
    int lines = 0;
    int adv = 6 * scale;
    const char *p = text;
    while (*p) {
        const char *end = strchr(p, '\n');
        if (!end) end = p + strlen(p);
        if (end == p) {
            // An empty line between two line breaks still takes up a line of height.
            lines++;
        } else {
            const char *q = p;
            // Each turn puts out one line starting at q.
            for (;;) {
                const char *s = q;
                while (s < end && *s == ' ') s++;
                if (s == end) break;  // only spaces remain
                const char *take = NULL;
                for (const char *c = q + 1; c <= end; c++) {
                    // Only the end of a word or of the paragraph can end a line. With a width of
                    // 60 at scale 1, 10 characters fit, so "hello big world" breaks after "big": 9
                    // characters take 54 pixels, and 15 would take 90.
                    if (c != end && *c != ' ') continue;
                    // The first word is accepted at any width, so a word that is too long gets its
                    // own line and the loop still moves forward.
                    if (take && (int)(c - q) * adv > width) break;
                    take = c;
                }
                if (draw && r) {
                    char line[400];
                    size_t n = (size_t)(take - q);
                    // Caps the drawn copy at 399 bytes; the line count is not affected.
                    if (n > sizeof line - 1) n = sizeof line - 1;
                    memcpy(line, q, n);
                    line[n] = 0;
                    font_draw(r, x, y + lines * 9 * scale, scale, C_DIM, 0, line);
                }
                lines++;
                q = take;
                while (q < end && *q == ' ') q++;
                if (q == end) break;
            }
        }
        // Steps over the line break, so a break at the very end adds no extra line.
        p = *end ? end + 1 : end;
    }
    return lines;
}

// One unit per 240 pixels of height, from 1 to 6: 1080 gives 4. The upper test is needed because
// 1680 / 240 would be 7.
static int unit_of(int H)
{
    if (H < 240) return 1;
    if (H >= 1680) return 6;
    return H / 240;
}

// Writes the text shown at the right of a row. The result is cut to cap bytes, and kinds without a
// value leave it empty.
static void value_text(const ui_menu *m, const ui_item *it, int selected, char *out, size_t cap)
{
    out[0] = 0;
    switch (it->kind) {
    case UI_CHOICE:
        if (it->names && it->name_count > 0) {
            int v = it->value ? *it->value : 0;
            // An out-of-range value is shown as the first name; the stored value is left alone.
            if (v < 0 || v >= it->name_count) v = 0;
            snprintf(out, cap, "%s", it->names[v] ? it->names[v] : "");
        }
        break;
    case UI_SLIDER:
        snprintf(out, cap, "%d%s", it->value ? *it->value : 0, it->unit ? it->unit : "");
        break;
    case UI_KEY:
        if (m->edit && selected)
            snprintf(out, cap, "%s", it->pad_binding ? "press a key or pad button..." : "press a key...");
        else if (it->pad_binding)
            snprintf(out, cap, "%s  /  pad %s", SDL_GetKeyName(it->value ? *it->value : 0),
                     input_pad_name(*it->pad_binding));
        else
            snprintf(out, cap, "%s", SDL_GetKeyName(it->value ? *it->value : 0));
        break;
    case UI_ENTRY: {
        int editing = m->edit == 2 && selected;
        const char *ph = it->placeholder ? it->placeholder : "(none)";
        if (!it->buffer || it->capacity < 1) {
            snprintf(out, cap, "%s", ph);
            break;
        }
        size_t len = strnlen(it->buffer, (size_t)it->capacity);
        if (len == 0 && !editing) {
            snprintf(out, cap, "%s", ph);
            break;
        }
        size_t n = 0;
        if (it->masked) {
            // One star per byte, at most 94: in the caller's 96 bytes that leaves room for the
            // cursor mark and the terminating zero.
            size_t stars = len < 94 ? len : 94;
            for (; n < stars && n < cap - 2; n++) out[n] = '*';
        } else {
            // Long text shows its last 94 bytes, so the end being typed at stays in view.
            const char *src = len > 94 ? it->buffer + len - 94 : it->buffer;
            for (; src[n] && n < 94 && n < cap - 2; n++) out[n] = src[n];
        }
        if (editing) out[n++] = '_';
        out[n] = 0;
        break;
    }
    default: break;
    }
}

// Works in two passes over the rows: heights are measured first, because the scroll offset depends
// on the total, and then the rows are drawn with their hit rectangles.
void ui_draw(SDL_Renderer *r, ui_menu *m, int W, int H)
{
    const int s = unit_of(H);
    // Small text is one scale below s, but at least 1. For 1920 x 1080, s is 4, t is 3, the tab
    // column T is 408 wide and the panels P are 808 high.
    const int t = s - 1 > 1 ? s - 1 : 1;
    const int T = W / 3 < 102 * s ? W / 3 : 102 * s;
    const int P = H - 68 * s > 12 * s ? H - 68 * s : 12 * s;

    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    Uint8 pa = 255;
    // Over a backdrop the full-screen fill is skipped and the panels are translucent, so what was
    // drawn before shows through.
    if (m->backdrop) pa = 165;
    else fill(r, 0, 0, W, H, 14, 18, 22, 255);

    if (m->title) font_draw(r, 8 * s, 8 * s, 2 * s, C_ACCENT, 1, m->title);
    if (m->subtitle)
        font_draw(r, W - 8 * s - font_width(m->subtitle, s), 16 * s, s, C_DIM, 0, m->subtitle);
    fill(r, 8 * s, 28 * s, W - 16 * s, s / 2 + 1, 46, 58, 68, 255);

    // Tab column.
    fill(r, 8 * s, 36 * s, T, P, 22, 28, 34, pa);
    // Cleared on every frame so that a tab no longer present can't be clicked.
    for (int i = 0; i < 8; i++) m->tab_rects[i] = SDL_Rect{0, 0, 0, 0};
    for (int i = 0; i < m->tab_count && i < 8 && m->tab_list; i++) {
        int y = 40 * s + 13 * s * i;
        m->tab_rects[i] = SDL_Rect{8 * s, y, T, 12 * s};
        Uint32 col = C_DIM;
        if (i == m->cur_tab) {
            if (m->focus == 0) fill(r, 8 * s, y, T, 12 * s, 31, 42, 51, 255);
            else fill(r, 8 * s, y, T, 12 * s, 26, 35, 43, 255);
            fill(r, 8 * s, y, 2 * s, 12 * s, 53, 196, 162, 255);
            col = C_TEXT;
        } else if (i == m->hover_tab) {
            fill(r, 8 * s, y, T, 12 * s, 26, 35, 43, 255);
        }
        if (m->tab_list[i].name) font_draw(r, 16 * s, y + 2 * s, s, col, 0, m->tab_list[i].name);
    }

    // Row panel.
    const SDL_Rect V = {T + 16 * s, 36 * s, W - T - 24 * s, P};
    fill(r, V.x, V.y, V.w, V.h, 22, 28, 34, pa);
    // Rows scrolled out of view or cut off keep these empty rectangles and so don't react to the
    // mouse.
    for (int i = 0; i < 24; i++) {
        m->row_rects[i] = SDL_Rect{0, 0, 0, 0};
        m->dec_rects[i] = SDL_Rect{0, 0, 0, 0};
        m->inc_rects[i] = SDL_Rect{0, 0, 0, 0};
    }
    ui_tab *tab = cur_tab(m);
    int n = 0;
    if (tab && tab->items) n = tab->count < 24 ? tab->count : 24;
    if (n < 0) n = 0;
    int heights[24];
    // Z adds up the height of the content, starting with a top margin of 4 s. last_row ends up as
    // the last row that isn't text.
    int Z = 4 * s, sel_bottom = 0, last_row = -1;
    for (int i = 0; i < n; i++) {
        const ui_item *it = &tab->items[i];
        if (it->kind == UI_TEXT)
            heights[i] = wrap_text(r, 0, 0, V.w - 16 * s, t, it->text, 0) * 9 * t + 2 * s;
        else {
            heights[i] = 12 * s;
            last_row = i;
        }
        // Taken before the gap is added, so it marks the bottom of the selected row itself.
        if (i == tab->selected) sel_bottom = Z + heights[i];
        Z += heights[i] + s;
    }
    int scroll = 0;
    // Without rows Z is 4 s while P is at least 12 s, so tab can't be NULL inside this branch.
    if (Z > P) {
        // On the last selectable row the view goes right to the end, so text below it, which can't
        // be selected, can still be read. Otherwise it scrolls just enough to leave 4 s under the
        // selection: with s = 4, P = 808 and a bottom at 900, by 108.
        if (tab->selected == last_row) scroll = Z - P;
        else if (sel_bottom + 4 * s > P)
            scroll = sel_bottom + 4 * s - P < Z - P ? sel_bottom + 4 * s - P : Z - P;
    }

    // Rows that stick out at the top or bottom are cut at the panel edge instead of painting over
    // the title or the status line.
    SDL_RenderSetClipRect(r, &V);
    int y = V.y + 4 * s - scroll;
    for (int i = 0; i < n; i++) {
        ui_item *it = &tab->items[i];
        int h = heights[i];
        int shown = y + h > V.y && y < V.y + V.h;
        int whole = y >= V.y && y + h <= V.y + V.h;
        if (shown && it->kind == UI_TEXT) {
            // Width and scale must equal those of the measuring pass, or the lines would not fit
            // the height reserved for them.
            wrap_text(r, V.x + 8 * s, y + s, V.w - 16 * s, t, it->text, 1);
            if (whole) m->row_rects[i] = SDL_Rect{V.x, y, V.w, h};
        } else if (shown) {
            if (whole) m->row_rects[i] = SDL_Rect{V.x, y, V.w, 12 * s};
            // The row counts as selected for drawing only while the rows have the focus;
            // value_text uses the same flag for its edit prompts.
            int selected = m->focus == 1 && i == tab->selected;
            if (selected) {
                fill(r, V.x, y, V.w, 12 * s, 31, 42, 51, 255);
                fill(r, V.x, y, 2 * s, 12 * s, 53, 196, 162, 255);
            } else if (i == m->hover_row) {
                fill(r, V.x, y, V.w, 12 * s, 26, 35, 43, 255);
            }
            if (it->label)
                font_draw(r, V.x + 8 * s, y + 2 * s, s, selected ? C_TEXT : C_DIM, 0, it->label);
            char val[96];
            value_text(m, it, selected, val, sizeof val);
            const int E = V.x + V.w - 8 * s;
            // A placeholder is drawn dim and flush with the right edge. An entry being edited is
            // excluded, as it shows the cursor even when empty.
            int empty_entry = it->kind == UI_ENTRY && !(m->edit == 2 && selected) &&
                              (!it->buffer || it->capacity < 1 || !it->buffer[0]);
            if (empty_entry) {
                font_draw(r, E - font_width(val, s), y + 2 * s, s, C_DIM, 0, val);
            } else if (val[0] || it->kind == UI_CHOICE || it->kind == UI_SLIDER) {
                // Leaves 8 s free on the right for the arrow and its gap, also on rows without
                // arrows, so that the values line up.
                int vx = E - 6 * s - 2 * s - font_width(val, s);
                font_draw(r, vx, y + 2 * s, s, selected ? C_TEXT : C_DIM, 0, val);
                if (it->kind == UI_CHOICE || it->kind == UI_SLIDER) {
                    Uint32 ac = selected ? C_ACCENT : C_DIM;
                    // The left arrow sits before the value, so it moves with the length of the
                    // text, and its hit rectangle with it.
                    int lx = vx - 2 * s - 6 * s, gx = E - 6 * s;
                    font_draw(r, lx, y + 2 * s, s, ac, 0, "<");
                    font_draw(r, gx, y + 2 * s, s, ac, 0, ">");
                    if (whole) {
                        // The glyph is 6 s wide; one s more on each side and the full row height
                        // make it easier to hit.
                        m->dec_rects[i] = SDL_Rect{lx - s, y, 8 * s, 12 * s};
                        m->inc_rects[i] = SDL_Rect{gx - s, y, 8 * s, 12 * s};
                    }
                }
            }
        }
        y += h + s;
    }
    // The clip must be lifted before the status and hint lines, which lie outside the panel.
    SDL_RenderSetClipRect(r, NULL);
    int mx = V.x + V.w - 8 * s - 6 * t;
    if (scroll > 0) font_draw(r, mx, V.y + s, t, C_ACCENT, 0, "^");
    // Both marks stay away when everything fits: scroll is then 0 and Z - P is not above 0.
    if (scroll < Z - P) font_draw(r, mx, V.y + V.h - 8 * t - s, t, C_ACCENT, 0, "v");

    if (m->status_text[0]) font_draw(r, 8 * s, H - 28 * s, s, C_TEXT, 0, m->status_text);
    if (m->hint) font_draw(r, 8 * s, H - 16 * s, t, C_DIM, 0, m->hint);
}
