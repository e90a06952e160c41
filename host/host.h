// The desktop program: settings, picture, sound, pads, cartridge, slots and
// the main loop. Everything runs on the main thread over the file-level
// records below.
#pragma once
#include <SDL.h>
#include <cstdio>
#include "core/common.h"
#include "core/apu.h"
#include "core/digest.h"
#include "core/palette.h"
#include "core/state.h"
#include "online/achievements.h"
#include "online/update.h"
#include "remaster/remaster.h"
#include "remaster/snesmusic.h"
#include "remaster/widescreen.h"
#include "host/menu.h"
#include "host/overlay.h"
#include "host/touchpad.h"

// ---- config.cpp: the settings record and the settings file.
enum { NUM_ACTIONS = 10, ACT_REWIND = 8, ACT_FAST_FORWARD = 9 };

struct config_record {
    s32 keys[NUM_ACTIONS];
    s32 pads[NUM_ACTIONS];
    s32 window_size;
    s32 display_mode;
    s32 resolution_index;
    s32 resolution[2];
    s32 scaling;
    s32 aspect;
    s32 textures;
    s32 filter;
    s32 shader;
    s32 shader_strength;
    s32 overscan;
    s32 no_sprite_limit;
    s32 volume;
    s32 music;
    s32 low_latency;
    s32 runahead;
    s32 audio_latency;
    s32 rewind_enabled;
    s32 state_slot;
    s32 ra_hardcore;
    char rom[2048];
};

void config_defaults(void);
int load_config(void);
int write_config(void);
int config_text(char *out, size_t cap);   // the file's text; its length, or -1
void window_size_for_config(int *w, int *h);
char *trim(char *s);

extern config_record cfg;
extern const char *const key_names[NUM_ACTIONS];
extern int window_size_idx;
extern char ini_path[1200];
extern int config_never_write;   // self-tests and listings leave the file alone

// ---- fileio.cpp: whole-file writes through a temporary name.
// The write seam: tests replace it to make a write come up short.
extern size_t (*file_write_fn)(const void *data, size_t size, size_t n, FILE *f);
extern int (*file_close_fn)(FILE *f);
int file_write_atomic(const char *path, const void *data, size_t size);
int make_dir(const char *path);   // 0 when the folder exists afterwards
int file_exists(const char *path);
// A listing is built in memory, then written whole to its file, or shown
// on standard output when it has none or the file cannot be written.
struct listing {
    FILE *f;
    char *buf;
    size_t len;
};
FILE *listing_begin(listing *l);
void listing_end(listing *l, const char *path);

// ---- png.cpp
int png_write_rgb(const char *path, int w, int h, const u8 *rgb);
int write_png_rgb32(const char *path, const u32 *pixels, int w, int h);
int write_window_png(const char *path);
int write_frame_png(const char *path);
size_t png_file_size(int w, int h);
size_t png_encode(u8 *out, size_t cap, int w, int h, const u8 *rgb);
u32 png_crc32(const u8 *data, size_t n, u32 crc = 0);

// ---- rewind.cpp
int rewind_init(u64 size, u64 ring_bytes);
void rewind_shutdown(void);
void rewind_clear(void);
void rewind_push(const void *state);
int rewind_pop(void *out);
int rewind_redo(void *out);
int rewind_count(void);
int rewind_redo_count(void);
void rewind_forget_redo(void);
u64 rewind_bytes_used(void);
size_t rewind_encode(const u8 *a, const u8 *b, u64 size, u8 *out);   // for tests

// ---- slots.cpp
void state_save(void);
int state_load(void);
void select_slot(int n);
int slot_saved_at(int slot, char *out);
void battery_check(int force);
void slot_path(int slot, char *out, size_t cap);
void slots_prepare(void);        // paths and the legacy move for a new dump
void battery_after_load(void);   // battery file into PRG RAM, snapshot
extern char rom_name[256];
extern char state_dir[1200];
extern char sav_path[1600];

// ---- cartsel.cpp
int load_rom_file(const char *path);
int find_rom_nearby(void);
void start_game(void);
void choose_cartridge(const char *cmdline_path);
int dump_check(const char *path, char *sha1_hex, char *hashes, size_t cap);
extern int rom_ok;
extern int game_started;
extern int state;
extern char rom_status[240];
extern char rom_hashes[120];
extern int rom_native;

// ---- pad.cpp
u8 game_pad(void);
int chord_pressed(u8 pad);
void chord_record(u8 pad);
int chord_rollback(void *buffer);
int hotkey_held(int action);
int history_step(int n, void *buffer, u64 size);
int trig_update(void);
int pad_alloc_ring(u64 state_size);
void pad_free_ring(void);
void chord_clear(void);
void chord_mark_pushed(void);
void pad_suppress_held(void);
void trig_unlatch_edit(void);
extern int pad_override;
extern int hotkey_override;      // tests: bit 8 rewind, bit 9 fast-forward; -1 off
extern u8 suppress_mask;
extern u8 prev_game_pad;
extern int chord_count;
extern int redo_hold;
extern int handheld;
extern int trig_override;

// ---- input.cpp
void input_init(void);
void input_shutdown(void);
void input_handle_event(const SDL_Event *e);
int input_read(const s32 *keys, const s32 *pad_codes);
int input_held(s32 key, s32 pad_code);
void input_default_pads(s32 *pad_codes);
int input_controller_count(void);
const char *input_controller_summary(void);
const char *input_pad_name(int code);
int input_pad_from_name(const char *name);
int input_listed(const char *list, u16 vendor, u16 product);

// ---- audio_out.cpp
int audio_out_init(int rate, int preset);
void audio_out_set_preset(int preset);
void audio_out_clear(void);
void audio_out_pump(int drop, int volume);
int audio_out_queued_ms(void);
int audio_out_rate(void);
void audio_out_shutdown(void);
int audio_rate_law(int queued_ms, int target_ms, int base_rate, double *trim);
u32 audio_out_device(void);
void audio_scale(s16 *s, int n, int volume);

// ---- gpu_sync.cpp
int gpu_sync_init(SDL_Renderer *r);
int gpu_sync_vblank_init(SDL_Window *w);
int gpu_sync_wait_vblank(void);
void gpu_sync_timer_begin(void);
void gpu_sync_timer_end(void);
int gpu_sync_deadline(double *out);

// ---- geometry.cpp
int integer_fill(void);
int fill_extent(int n, int *rows, int *cols);
void source_rect(SDL_Rect *r);
void dest_rect(int out_w, int out_h, int src_w, int src_h, SDL_Rect *r);
void build_res_list(int display);
void add_res(int w, int h);
void list_modes(const char *path);
void apply_graphics(void);
void toggle_fullscreen(void);
void setup_textures(void);
double display_aspect(int src_h);
extern int pic_out_w, pic_out_h;
extern int res_list[40][2];
extern int n_res;
extern const char *res_names[40];

// ---- picture.cpp
void frame_to_rgb(const SDL_Rect *src);
void draw_game_ex(int preview);
void picture_free(void);
void host_ppu_switches(void);
u8 scan_alpha(int row, int strength);
u8 vig_alpha(int i, int j, int strength);
u32 mask_texel(int i, int strength);
void curve_mesh(SDL_Vertex *v, const SDL_Rect *mask, const SDL_Rect *clip, int M, int N,
                int strength);
extern u32 frame_rgb[704 * 336];
extern int frame_w, frame_h;
extern u32 palette[512];

// ---- mainloop.cpp
void setup_sync(void);
int pace_choose(double refresh_hz, int low_latency, int vblank_ok, int *vsync_div);
int main_loop_prepare(void);
void main_loop(void);
void main_loop_release(void);
void play_pass(int fast, double now_ms);
void rewind_pass(double now_ms);
void redo_pass(double now_ms);
void screenshot_key(void);
int ff_decide(int held);
extern int pace_mode;
extern double refresh_hz;
extern int vsync_div;
extern int running;
extern int paused;
extern int restart_after_quit;
extern long played_frames;
extern u8 *rw_state;
extern u8 *scratch_state;
extern FILE *stats_file;
extern int battery_checks;        // battery_check(0) calls from the loop
extern int frames_run;
extern double refresh_override;   // tests: the display's refresh rate; -1 reads the display
void handle_event(const SDL_Event *e);

// ---- ui_seam.cpp
double now_ms(void);
// The menu (menu.h) and the overlays (overlay.h) are included above.

// ---- startup.cpp
struct host_options {
    const char *rom;
    int play, touch, help;
    const char *stats;
    int selftest_frames;
    const char *selftest_png;
    const char *ui_shot;
    int ui_tab, ui_frames;
    const char *game_shot;
    int game_shot_frames;
    const char *state_load;
    int rewind_test, chord_test, trigger_test, touch_test;
    int list_controllers, list_modes;
    const char *list_controllers_file, *list_modes_file;
    int update_check, update_test;
    const char *update_version;
    int update_args_from;
};
int parse_options(int argc, char **argv, host_options *o);
int selftest_dispatch(const host_options *o);   // selftest.cpp
extern host_options opts;
int SDL_main(int argc, char **argv);
extern char base_dir[1024];
extern char data_dir[1024];
extern SDL_Window *window;
extern SDL_Renderer *renderer;
extern SDL_Texture *bg_tex;
extern int bg_w, bg_h;
extern int deck_mode;

// ---- icon_data.cpp
extern const u8 icon_rgba[32 * 32 * 4];
