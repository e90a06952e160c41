// Settings: the cfg record, the key=value file and the window size.
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include "core/cart.h"
#include "host/host.h"

// Keeps the running settings in cfg and moves them between memory and a key=value file.
// config_defaults fills cfg, then load_config passes the file line by line to apply_line, which
// tries the bindings in apply_action before the plain settings. write_config goes the other way:
// config_text renders the text into a buffer and file_write_atomic stores it. Reader and writer
// must change together, since apply_line drops an unknown key without a message.
config_record cfg;
// Counted from 0, so 2 here matches cfg.window_size 3. apply_graphics copies it back into cfg, so
// a change made only to cfg.window_size is lost there.
int window_size_idx = 2;
char ini_path[1200];
int config_never_write;

// A name's index is the action number shared with def_keys, def_pads, cfg.keys and cfg.pads, so
// the orders must match. Names stay lower case because apply_line folds the key before comparing.
const char *const key_names[NUM_ACTIONS] = {
    "a", "b", "select", "start", "up", "down", "left", "right", "rewind", "fast_forward",
};

static const s32 def_keys[NUM_ACTIONS] = {
    SDLK_x, SDLK_z, SDLK_RSHIFT, SDLK_RETURN, SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT,
    SDLK_BACKSPACE, SDLK_TAB,
};

// Rows for the one-digit form of the resolution setting: "3" selects 1920x1080, and "0" the zero
// pair that means auto.
static const s32 legacy_res[7][2] = {
    {0, 0}, {1280, 720}, {1280, 800}, {1920, 1080}, {2560, 1440}, {2560, 1600}, {3840, 2160},
};

// Run this before load_config, which leaves most settings alone when the file does not name them.
// Fields not assigned here, such as resolution and display_mode, stay 0 from the memset.
void config_defaults(void)
{
    memset(&cfg, 0, sizeof cfg);
    memcpy(cfg.keys, def_keys, sizeof def_keys);
    // A, X, Back, Start, D-pad Up/Down/Left/Right, RB, RT
    static const s32 def_pads[NUM_ACTIONS] = {0, 2, 4, 6, 11, 12, 13, 14, 10, 101};
    memcpy(cfg.pads, def_pads, sizeof def_pads);
    cfg.window_size = 3;
    cfg.scaling = 1;
    cfg.aspect = 1;
    cfg.filter = 2;
    cfg.shader_strength = 1;
    cfg.overscan = 1;
    cfg.volume = 100;
    cfg.low_latency = 1;
    cfg.runahead = 2;
    cfg.audio_latency = 1;
    cfg.rewind_enabled = 1;
    cfg.state_slot = 1;
}

// Cuts the tail in place and returns a pointer into the same buffer, so the result must not be
// freed on its own. The casts keep bytes above 127 from reaching isspace as negative numbers.
char *trim(char *s)
{
    while (*s && isspace((unsigned char)*s))
        s++;
    size_t n = strlen(s);
    while (n > 0 && isspace((unsigned char)s[n - 1]))
        s[--n] = 0;
    return s;
}

// Ranges are tested on the value as unsigned: negative numbers are out.
static void set_ranged(s32 *field, int v, unsigned lo, unsigned hi)
{
    // A value out of range is ignored, not clamped: volume=150 keeps the volume already set.
    if ((unsigned)v >= lo && (unsigned)v <= hi)
        *field = v;
}

static void read_resolution(const char *v)
{
    int w = 0, h = 0;
    // Unlike set_ranged, a value that fits neither form, such as "auto" or "100x100", resets the
    // setting to auto. The v[1] test keeps "12" from being read as row 1.
    if (sscanf(v, "%dx%d", &w, &h) == 2 && w >= 256 && w <= 16384 && h >= 240 && h <= 16384) {
        cfg.resolution[0] = w;
        cfg.resolution[1] = h;
    } else if (v[0] >= '0' && v[0] <= '6' && v[1] == 0) {
        cfg.resolution[0] = legacy_res[v[0] - '0'][0];
        cfg.resolution[1] = legacy_res[v[0] - '0'][1];
    } else {
        cfg.resolution[0] = cfg.resolution[1] = 0;
    }
}

static int apply_action(const char *key, const char *value)
{
    for (int i = 0; i < NUM_ACTIONS; i++) {
        if (strcmp(key, key_names[i]) == 0) {
            char name[64];
            snprintf(name, sizeof name, "%s", value);
            if (name[0] && !name[1])
                name[0] = (char)tolower((unsigned char)name[0]);
            SDL_Keycode k = SDL_GetKeyFromName(name);
            // An unknown name yields 0 and the earlier binding stays, yet the line still counts as
            // handled.
            if (k != 0)
                cfg.keys[i] = k;
            return 1;
        }
        if (strncmp(key, "pad_", 4) == 0 && strcmp(key + 4, key_names[i]) == 0) {
            cfg.pads[i] = input_pad_from_name(value);
            return 1;
        }
    }
    return 0;
}

static int is_binding_key(const char *key)
{
    const char *k = strncmp(key, "pad_", 4) == 0 ? key + 4 : key;
    for (int i = 0; i < NUM_ACTIONS; i++)
        if (strcmp(k, key_names[i]) == 0)
            return 1;
    return 0;
}

static void apply_line(char *line, int *pad_layout)
{
    char *eq = strchr(line, '=');
    if (!eq || line[0] == ';' || line[0] == '#')
        return;
    *eq = 0;
    char *key = trim(line);
    for (char *p = key; *p; p++)
        *p = (char)tolower((unsigned char)*p);
    char *value = eq + 1;
    // A path may contain ';' or '#' or begin with a space, so it is taken before comments are cut
    // and loses only trailing white space.
    if (strcmp(key, "rom") == 0) {
        size_t n = strlen(value);
        while (n > 0 && isspace((unsigned char)value[n - 1]))
            value[--n] = 0;
        snprintf(cfg.rom, sizeof cfg.rom, "%s", value);
        return;
    }
    // A key bound to ';' or '#' is written as that one character; keep it
    // as the name instead of reading it as a comment mark.
    char *whole = trim(value);
    int lone_mark = is_binding_key(key) && (strcmp(whole, ";") == 0 || strcmp(whole, "#") == 0);
    // "a=;" binds the semicolon key, while "volume=80 ; loud" is cut to "80 " and trimmed again.
    // Without a mark, strcspn returns the length and the write lands on the terminator.
    if (!lone_mark) {
        whole[strcspn(whole, ";#")] = 0;
        whole = trim(whole);
    }
    value = whole;
    if (apply_action(key, value))
        return;
    int v = atoi(value);
    if (strcmp(key, "window_size") == 0 || strcmp(key, "scale") == 0)
        set_ranged(&cfg.window_size, v, 1, 6);
    else if (strcmp(key, "display_mode") == 0)
        set_ranged(&cfg.display_mode, v, 0, 2);
    else if (strcmp(key, "resolution") == 0)
        read_resolution(value);
    else if (strcmp(key, "scaling") == 0)
        set_ranged(&cfg.scaling, v, 0, 2);
    else if (strcmp(key, "aspect") == 0)
        set_ranged(&cfg.aspect, v, 0, 3);
    else if (strcmp(key, "filter") == 0)
        set_ranged(&cfg.filter, v, 0, 2);
    else if (strcmp(key, "shader") == 0)
        set_ranged(&cfg.shader, v, 0, 4);
    else if (strcmp(key, "shader_strength") == 0)
        set_ranged(&cfg.shader_strength, v, 0, 2);
    else if (strcmp(key, "overscan") == 0)
        cfg.overscan = v != 0;
    else if (strcmp(key, "no_sprite_limit") == 0)
        cfg.no_sprite_limit = v != 0;
    else if (strcmp(key, "textures") == 0)
        cfg.textures = v != 0;
    else if (strcmp(key, "rewind_enabled") == 0)
        cfg.rewind_enabled = v != 0;
    else if (strcmp(key, "ra_hardcore") == 0)
        cfg.ra_hardcore = v != 0;
    else if (strcmp(key, "low_latency") == 0)
        cfg.low_latency = v != 0;
    else if (strcmp(key, "state_slot") == 0)
        set_ranged(&cfg.state_slot, v, 1, 9);
    else if (strcmp(key, "runahead") == 0)
        set_ranged(&cfg.runahead, v, 0, 3);
    else if (strcmp(key, "audio_latency") == 0)
        set_ranged(&cfg.audio_latency, v, 0, 2);
    else if (strcmp(key, "volume") == 0)
        set_ranged(&cfg.volume, v, 0, 100);
    else if (strcmp(key, "music") == 0)
        cfg.music = v == 2 ? 1 : 0;
    else if (strcmp(key, "pad_layout") == 0)
        *pad_layout = v;
}

int load_config(void)
{
    // Done before the file is opened, so the pads are reset even when there is no file to read.
    input_default_pads(cfg.pads);
    FILE *f = nes_fopen(ini_path, "r");
    if (!f)
        return 0;
    int pad_layout = 1;
    char line[2400];
    while (fgets(line, sizeof line, f))
        apply_line(line, &pad_layout);
    fclose(f);
    // Decided after the loop because pad_layout may stand anywhere in the file; without that line
    // it stays 1. Only the exact old pair, A on 1 and B on 0, is moved; other choices are kept.
    if (pad_layout < 2 && cfg.pads[0] == 1 && cfg.pads[1] == 0) {
        cfg.pads[0] = 0;
        cfg.pads[1] = 2;
    }
    window_size_idx = cfg.window_size - 1;
    return window_size_idx;
}

struct text_out {
    // len counts the characters kept, without the terminator. overflow is never cleared by put, so
    // one check after the last call is enough.
    char *buf;
    size_t cap, len;
    int overflow;
};

static void put(text_out *t, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    size_t room = t->len < t->cap ? t->cap - t->len : 0;
    int n = vsnprintf(t->buf + t->len, room, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it needed without the terminator, so n equal to room already
    // means a lost character: 10 characters need 11 bytes.
    if (n < 0 || (size_t)n >= room)
        t->overflow = 1;
    else
        t->len += (size_t)n;
}

int config_text(char *out, size_t cap)
{
    text_out t = {out, cap, 0, 0};
    put(&t, "; Corvanta native port - settings (also editable from the in-game menu, Esc)\n");
    put(&t, "rom=%s\n", cfg.rom);
    put(&t, "; keyboard: SDL key names (single letters/digits, or return, space, right shift, "
            "left ctrl, up, keypad 5 ...)\n");
    // The rom and binding lines carry no trailing note: it would be read back as part of the path,
    // and a key named ';' would be cut away as a comment.
    for (int i = 0; i < NUM_ACTIONS; i++)
        put(&t, "%s=%s\n", key_names[i], SDL_GetKeyName(cfg.keys[i]));
    put(&t, "; gamepad buttons: A B X Y Back Start LB RB LS RS D-pad Up/Down/Left/Right, or none "
            "(left stick is always the d-pad)\n");
    for (int i = 0; i < NUM_ACTIONS; i++)
        put(&t, "pad_%s=%s\n", key_names[i], input_pad_name(cfg.pads[i]));
    // Written as 2 whatever was loaded, so load_config does not swap a deliberate A on B, B on A.
    put(&t, "pad_layout=2           ; pad defaults NES A on A, NES B on X (older files had A on B, "
            "B on A)\n");
    put(&t, "window_size=%d\n", cfg.window_size);
    put(&t, "display_mode=%d        ; 0 windowed, 1 fullscreen, 2 fullscreen exclusive\n",
        cfg.display_mode);
    const char *res_note = "  ; auto (window size), or WxH: the window size, the display mode in "
                           "exclusive fullscreen, or the render size in fullscreen\n";
    if (cfg.resolution[0] <= 0)
        put(&t, "resolution=auto     %s", res_note);
    else
        put(&t, "resolution=%dx%d%s", cfg.resolution[0], cfg.resolution[1], res_note);
    put(&t, "scaling=%d             ; 0 integer (exact pixels, may leave borders), 1 fit (fills "
            "the screen), 2 stretch (distorts)\n", cfg.scaling);
    put(&t, "aspect=%d              ; 0 square pixels, 1 4:3 CRT, 2 16:9 widescreen, 3 16:10 "
            "widescreen (map decoded beside the picture, black bars elsewhere)\n", cfg.aspect);
    put(&t, "filter=%d              ; 0 nearest, 1 linear, 2 sharp\n", cfg.filter);
    put(&t, "shader=%d              ; 0 off, 1 scanlines, 2 CRT, 3 CRT curved, 4 glow\n",
        cfg.shader);
    put(&t, "shader_strength=%d     ; 0 light, 1 medium, 2 strong\n", cfg.shader_strength);
    put(&t, "overscan=%d            ; crop 8 lines at the top and bottom\n", cfg.overscan);
    put(&t, "no_sprite_limit=%d     ; 1: draw every sprite on a line instead of 8 (no flicker)\n",
        cfg.no_sprite_limit);
    put(&t, "textures=%d            ; 0 original, 1 remastered (recolored and shaded; remaster.pak "
            "next to the game adds hand-made tiles)\n", cfg.textures);
    put(&t, "low_latency=%d         ; 1: frame delay, locked to the display (Windows, Android) or "
            "timer pacing without vsync (Linux); 0: plain timer (Linux: vsync)\n",
        cfg.low_latency);
    put(&t, "runahead=%d            ; frames of run-ahead (0-3); Corvanta reacts 2 frames after a "
            "press\n", cfg.runahead);
    put(&t, "audio_latency=%d       ; 0 low (~25 ms), 1 normal (~45 ms), 2 safe (~90 ms)\n",
        cfg.audio_latency);
    put(&t, "volume=%d\n", cfg.volume);
    // The field holds 0 or 1 and the file 1 or 2; apply_line turns 2 back into 1 and other values
    // into 0.
    put(&t, "music=%d               ; 1 original, 2 remastered (the game's notes on the SNES sound "
            "chip)\n", cfg.music + 1);
    put(&t, "rewind_enabled=%d      ; keep a rewind history; hold the rewind key (above) to go "
            "back\n", cfg.rewind_enabled);
    put(&t, "state_slot=%d          ; save state slot 1-9 (F6 / F7 in game)\n", cfg.state_slot);
    put(&t, "ra_hardcore=%d         ; RetroAchievements hardcore mode: no state loads, no rewind\n",
        cfg.ra_hardcore);
    put(&t, ";\n");
    put(&t, "; Fixed keys: Esc or Start + Select together = menu (also LT + RT on Android and the "
            "Steam Deck),\n");
    put(&t, ";             P = pause, F5 = save state,\n");
    put(&t, ";             F8 = load state, F6 / F7 = slot,\n");
    put(&t, ";             F11 or Alt+Enter = fullscreen, F12 = screenshot, Ctrl+R = reset\n");
    return t.overflow ? -1 : (int)t.len;
}

int write_config(void)
{
    if (config_never_write)
        return 0;
    static char text[8192];
    int n = config_text(text, sizeof text);
    // Text that did not fit is not written at all, so the old file stays whole.
    if (n < 0 || file_write_atomic(ini_path, text, (size_t)n) != 0) {
        osd("Could not write %s", ini_path);
        return -1;
    }
    return 0;
}

void window_size_for_config(int *w, int *h)
{
    if (cfg.resolution[0] > 0) {
        *w = cfg.resolution[0];
        *h = cfg.resolution[1];
        return;
    }
    SDL_Rect src;
    source_rect(&src);
    // With window_size 3, overscan on and aspect 1, a windowed src.h is 224, so the height is 672
    // and the width 672 * 4 / 3 = 896. With aspect 0 the width is 768.
    double r = cfg.aspect == 0 ? 256.0 / src.h : display_aspect(src.h);
    *h = cfg.window_size * src.h;
    *w = (int)(cfg.window_size * src.h * r + 0.5);
}
