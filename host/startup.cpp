// Start-up, command line and shutdown of the desktop program (SDL_main).
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include "core/apu.h"
#include "core/cart.h"
#include "core/sys.h"
#include "host/font.h"
#include "host/host.h"
#include "host/touchpad.h"

// Takes the program from its command line to a running window and back down again. SDL_main parses
// the words into opts, handles the update, help and listing runs that need no window, then picks
// the data directory, loads settings and creates the window, renderer, menu and cartridge in that
// order. From there it either runs a self-test with its own short teardown, or opens audio, enters
// the main loop and ends in shutdown_all. The directories, window and renderer are globals shared
// with the rest of the program, so they must be set before the calls that use them.
char base_dir[1024];
char data_dir[1024];
SDL_Window *window;
SDL_Renderer *renderer;
int deck_mode;
host_options opts;
SDL_Texture *bg_tex;
int bg_w, bg_h;

static const char usage_text[] =
    "usage: corvanta [rom.nes] [--play] [--selftest N out.png] [--ui-shot out.png [tab [frames]]]\n"
    "                   [--game-shot out.png [frames] [--state-load state]] [--rewind-test N] "
    "[--list-controllers [out.txt]]\n"
    "                   [--list-modes [out.txt]] [--chord-test] [--trigger-test] [--stats "
    "out.txt]\n"
    "                   [--touch] [--touch-test] [--update-check] [--update-test VERSION "
    "[args...]]\n"
    "                   [--launcher | --no-launcher]\n"
    "  --update-check: what the Updates tab's check finds. --update-test: the same as if this "
    "build were\n"
    "  VERSION, then installs the newest release over this program and starts it with args "
    "(scratch folders only)\n"
    "  --launcher / --no-launcher: open this menu / go straight into the game (the Ostrel "
    "launcher's options);\n"
    "  with no ROM given, a rom.cfg beside the program can name one";

static int starts_digit(const char *s) { return s && s[0] >= '0' && s[0] <= '9'; }

static void unknown(const char *w) { fprintf(stderr, "ignoring the unknown option %s\n", w); }

// A listing's output file: the next word unless it is an option, and never
// a cartridge dump (a listing must not overwrite the game).
static const char *listing_file(int argc, char **argv, int *i)
{
    if (*i + 1 >= argc)
        return nullptr;
    const char *w = argv[*i + 1];
    if (strncmp(w, "--", 2) == 0)
        return nullptr;
    // Steps past the word even if it is refused below; otherwise parse_options would read it next
    // and take it for the ROM.
    ++*i;
    size_t n = strlen(w);
    if (n >= 4 && strcasecmp(w + n - 4, ".nes") == 0) {
        fprintf(stderr, "not writing a listing over %s\n", w);
        return nullptr;
    }
    return w;
}

// Fills o with pointers into argv rather than copies, so argv must outlive o. Unknown options and
// options lacking their value are reported and skipped, and the result is 0 in every case. When an
// option or ROM is repeated, the later one wins.
int parse_options(int argc, char **argv, host_options *o)
{
    memset(o, 0, sizeof *o);
    o->game_shot_frames = 300;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // With argc 4 and i 2, one word is left, enough for --stats but not for --selftest.
        int more = argc - 1 - i;   // words after this one
        // Anything without a leading double dash, apart from -h, counts as the ROM path, even a
        // word with a single dash.
        if (strncmp(a, "--", 2) != 0 && strcmp(a, "-h") != 0) {
            o->rom = a;
        } else if (!strcmp(a, "--play") || !strcmp(a, "--no-launcher")) {
            o->play = 1;
        } else if (!strcmp(a, "--launcher")) {
        } else if (!strcmp(a, "--save-path") || !strcmp(a, "--bios")) {
            // The value is stepped over but not used, so that it is not mistaken for the ROM path.
            if (more < 1)
                unknown(a);
            else
                i++;
        } else if (!strcmp(a, "--touch")) {
            o->touch = 1;
        } else if (!strcmp(a, "--stats")) {
            if (more < 1)
                unknown(a);
            else
                o->stats = argv[++i];
        } else if (!strcmp(a, "--selftest")) {
            // With fewer than two words left nothing is consumed, and a remaining word is parsed
            // by itself on the next pass.
            if (more < 2) {
                unknown(a);
            } else {
                o->selftest_frames = atoi(argv[++i]);
                o->selftest_png = argv[++i];
            }
        } else if (!strcmp(a, "--ui-shot")) {
            if (more < 1) {
                unknown(a);
            } else {
                o->ui_shot = argv[++i];
                // The numbers are optional and read in order: "--ui-shot a.png 2 60" gives tab 2
                // and 60 frames. A word that does not start with a digit is left for the loop.
                if (i + 1 < argc && starts_digit(argv[i + 1])) {
                    o->ui_tab = atoi(argv[++i]);
                    if (i + 1 < argc && starts_digit(argv[i + 1]))
                        o->ui_frames = atoi(argv[++i]);
                }
            }
        } else if (!strcmp(a, "--game-shot")) {
            if (more < 1) {
                unknown(a);
            } else {
                o->game_shot = argv[++i];
                if (i + 1 < argc && starts_digit(argv[i + 1]))
                    o->game_shot_frames = atoi(argv[++i]);
            }
        } else if (!strcmp(a, "--state-load")) {
            if (more < 1)
                unknown(a);
            else
                o->state_load = argv[++i];
        } else if (!strcmp(a, "--rewind-test")) {
            if (more < 1)
                unknown(a);
            else
                o->rewind_test = atoi(argv[++i]);
        } else if (!strcmp(a, "--chord-test")) {
            o->chord_test = 1;
        } else if (!strcmp(a, "--trigger-test")) {
            o->trigger_test = 1;
        } else if (!strcmp(a, "--touch-test")) {
            o->touch_test = 1;
        } else if (!strcmp(a, "--list-controllers")) {
            o->list_controllers = 1;
            o->list_controllers_file = listing_file(argc, argv, &i);
        } else if (!strcmp(a, "--list-modes")) {
            o->list_modes = 1;
            o->list_modes_file = listing_file(argc, argv, &i);
        } else if (!strcmp(a, "--update-check")) {
            o->update_check = 1;
        } else if (!strcmp(a, "--update-test")) {
            if (more < 1) {
                unknown(a);
                continue;
            }
            o->update_test = 1;
            o->update_version = argv[i + 1];
            // Parsing stops here because the remaining words belong to the program that is started
            // afterwards. Options for this run, such as --touch, must therefore come before
            // --update-test. With "--update-test" at index 1, the version is argv[2] and the
            // passed words start at argv[3].
            o->update_args_from = i + 2;
            return 0;
        } else if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
            o->help = 1;
            return 0;
        } else {
            unknown(a);
        }
    }
    return 0;
}

static void list_controllers(const char *path)
{
    listing l;
    FILE *out = listing_begin(&l);
    int n = SDL_NumJoysticks();
    fprintf(out, "%d input device(s)\n", n);
    for (int i = 0; i < n; i++) {
        const char *name = SDL_JoystickNameForIndex(i);
        int gc = SDL_IsGameController(i);
        fprintf(out, "  %d: %s  [%s]\n", i, name ? name : "",
                gc ? "game controller mapping available" : "no mapping, generic joystick fallback");
        // SDL allocates this string for the caller, so it is freed on each pass; freeing null is
        // harmless.
        char *map = SDL_GameControllerMappingForDeviceIndex(i);
        if (map)
            fprintf(out, "     %s\n", map);
        SDL_free(map);
    }
    listing_end(&l, path);
}

// Prefers the program's own directory for data and falls back to SDL's per-user directory. Both
// SDL paths end in a separator, which is why file names are appended to base_dir and data_dir
// without one.
static void choose_data_dir(void)
{
    char *b = SDL_GetBasePath();
    snprintf(base_dir, sizeof base_dir, "%s", b ? b : "./");
    SDL_free(b);
    char probe[1100];
    snprintf(probe, sizeof probe, "%s.write-test", base_dir);
    // Creating a real file is the test for write access; the probe is removed again at once.
    FILE *f = nes_fopen(probe, "wb");
    if (f) {
        fclose(f);
        remove(probe);
        snprintf(data_dir, sizeof data_dir, "%s", base_dir);
    } else {
        char *p = SDL_GetPrefPath("CorvantaPort", "Corvanta");
        snprintf(data_dir, sizeof data_dir, "%s", p ? p : base_dir);
        SDL_free(p);
    }
    handheld = deck_mode = 0;
}

// Sets ini_path, loads the settings and, when the file does not exist yet, picks a window size
// from the desktop height. Needs data_dir from choose_data_dir.
static void load_settings(int first_run_allowed)
{
    snprintf(ini_path, sizeof ini_path, "%scorvanta.ini", data_dir);
    FILE *f = nes_fopen(ini_path, "r");
    if (f) {
        fclose(f);
        load_config();
    } else {
        load_config();
        SDL_DisplayMode m;
        if (SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0) {
            int s = (int)(m.h * 0.8 / 224);
            // Clamps the scale to 2 through 6. A desktop 1080 high gives 864 / 224 = 3.86, cut to
            // 3 with index 2; one 2160 high gives 7, held to 6.
            cfg.window_size = s < 2 ? 2 : s > 6 ? 6 : s;
            window_size_idx = cfg.window_size - 1;
        }
    }
    if (first_run_allowed)
        write_config();
}

static void set_icon(void)
{
    // The surface borrows icon_rgba instead of copying it, with 32 * 4 bytes per row. Freeing the
    // surface leaves the array alone, and SDL keeps its own copy for the window.
    SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom((void *)icon_rgba, 32, 32, 32, 32 * 4,
                                                        SDL_PIXELFORMAT_RGBA32);
    if (s) {
        SDL_SetWindowIcon(window, s);
        SDL_FreeSurface(s);
    }
}

// Order matters here: battery RAM and settings are stored while everything they need still exists,
// then textures go before the renderer, the renderer before the window, and SDL_Quit comes last.
static void shutdown_all(void)
{
    main_loop_release();
    rewind_shutdown();
    ach_shutdown();
    gpu_sync_timer_end();
    // Forced, so battery RAM is written even if it matches the snapshot.
    battery_check(1);
    write_config();
    input_shutdown();
    audio_out_shutdown();
    // Buffered lines may reach the disk only at fclose, so a full disk can first show up here.
    if (stats_file && fclose(stats_file) != 0)
        fprintf(stderr, "could not write %s\n", opts.stats);
    stats_file = nullptr;
    font_quit();
    picture_free();
    if (bg_tex)
        SDL_DestroyTexture(bg_tex);
    bg_tex = nullptr;
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (window)
        SDL_DestroyWindow(window);
    renderer = nullptr;
    window = nullptr;
    SDL_Quit();
}

int SDL_main(int argc, char **argv)
{
    parse_options(argc, argv, &opts);
    if (opts.update_test) {
        update_set_touch(opts.touch);
        const char *list[34];
        int n = 0;
        list[n++] = argv[0];
        // argv[0] plus at most 32 passed words fill entries 0 to 32, which leaves the last of the
        // 34 for the closing entry.
        for (int i = opts.update_args_from; i < argc && n < 33; i++)
            list[n++] = argv[i];
        list[n] = "";
        return update_selftest(opts.update_version, list);
    }
    if (opts.help) {
        printf("%s\n", usage_text);
        return 0;
    }
    update_set_touch(opts.touch);
    if (opts.update_check)
        return update_selftest(nullptr, nullptr);

    // SDL reads this hint while starting video, so it has to be set before SDL_Init.
    SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    // Audio and controllers are started apart from video so that a failure in either is only
    // reported and the program goes on.
    int audio_up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!audio_up)
        fprintf(stderr, "audio unavailable: %s\n", SDL_GetError());
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        fprintf(stderr, "game controllers unavailable: %s\n", SDL_GetError());

    int testing = opts.touch_test || opts.trigger_test || opts.chord_test || opts.rewind_test >= 1 ||
                  opts.game_shot || opts.ui_shot || opts.selftest_frames >= 1;
    // Listings end before choose_data_dir and load_settings, so they leave no probe or settings
    // file behind.
    if (opts.list_controllers) {
        list_controllers(opts.list_controllers_file);
        SDL_Quit();
        return 0;
    }
    if (opts.list_modes) {
        list_modes(opts.list_modes_file);
        SDL_Quit();
        return 0;
    }
    choose_data_dir();
    // Self-tests leave the settings file alone, first run included.
    config_never_write = testing;
    config_defaults();
    load_settings(!testing);

    if (opts.stats) {
        stats_file = nes_fopen(opts.stats, "w");
        // An unwritable stats file does not stop the program; it runs on without statistics.
        if (!stats_file)
            opts.stats = nullptr;
    }
    // Must match the rate given to audio_out_init below, or pitch and speed would be off.
    apu_set_sample_rate(48000);
    nes_palette_build(palette);
    host_ppu_switches();
    ach_init(data_dir);
    ach_set_hardcore(cfg.ra_hardcore);

    int ww, wh;
    window_size_for_config(&ww, &wh);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (cfg.display_mode == 1)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow("Corvanta (native port)", SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, ww, wh, flags);
    if (window) {
        set_icon();
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "direct3d11");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED |
                                                      SDL_RENDERER_TARGETTEXTURE);
        // Second try without the driver flags, letting SDL choose any renderer, software included.
        if (!renderer)
            renderer = SDL_CreateRenderer(window, -1, 0);
    }
    if (!window || !renderer) {
        fprintf(stderr, "%s\n", SDL_GetError());
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Corvanta", SDL_GetError(), window);
        if (window)
            SDL_DestroyWindow(window);
        window = nullptr;
        SDL_Quit();
        return 1;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        int fl = gpu_sync_init(renderer);
        printf("renderer: %s%s\n", info.name, fl ? " (frame latency 1)" : "");
    }
    // Mode 1 was already handled by the window flag; mode 2 waits until the window and renderer
    // exist.
    if (cfg.display_mode == 2)
        apply_graphics();
    font_init(renderer);

    char bg[1200];
    snprintf(bg, sizeof bg, "%slauncher-background.bmp", base_dir);
    SDL_Surface *bs = SDL_LoadBMP(bg);
    if (bs) {
        // The hint applies to textures created after it, so it comes before the background texture
        // and gives it linear filtering.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
        bg_tex = SDL_CreateTextureFromSurface(renderer, bs);
        bg_w = bs->w;
        bg_h = bs->h;
        SDL_FreeSurface(bs);
        if (bg_tex)
            printf("launcher background: %s\n", bg);
    }
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    input_init();
    // A negative index means SDL could not tell the display, and display 0 is used instead.
    build_res_list(SDL_GetWindowDisplayIndex(window) < 0 ? 0 : SDL_GetWindowDisplayIndex(window));
    touchpad_enable(opts.touch);
    build_menu(opts.touch);

    choose_cartridge(opts.rom);
    state = 0;
    // The menu opens on Play with a valid dump, else on the ROM tab.
    menu.cur_tab = rom_ok ? TAB_PLAY : TAB_ROM;
    menu.focus = 1;
    ui_select_first(&menu);

    // Self-tests run without opening the audio output and bypass shutdown_all, so this path makes
    // no forced battery write and no settings write of its own.
    if (testing) {
        int rc = selftest_dispatch(&opts);
        config_never_write = 1;
        main_loop_release();
        rewind_shutdown();
        input_shutdown();
        audio_out_shutdown();
        picture_free();
        font_quit();
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        renderer = nullptr;
        window = nullptr;
        SDL_Quit();
        return rc;
    }
    if (audio_up && !audio_out_init(48000, cfg.audio_latency))
        fprintf(stderr, "could not open audio: %s\n", SDL_GetError());
    if (opts.play && rom_ok)
        start_game();
    main_loop_prepare();
    // Pushes the start-up messages out before the long loop, since redirected output is buffered
    // and would otherwise show up late.
    fflush(stdout);
    main_loop();
    shutdown_all();
    // Comes after shutdown_all, so the new process finds battery RAM and settings already stored.
    if (restart_after_quit)
        update_restart(argv);
    return 0;
}
