// Picture geometry: which part of the console picture (or the wide canvas)
// is shown and where it lands; the resolution list; display modes.
#include <cmath>
#include <cstring>
#include "core/cart.h"
#include "host/host.h"

// Turns the settings and the output size into a source and a destination rectangle, and applies
// display settings to the window. source_rect and dest_rect both ask integer_fill and fill_extent,
// so they agree on scale and margins as long as pic_out_w and pic_out_h match the size given to
// dest_rect. build_res_list has to run after load_config and before apply_graphics: with an empty
// list, apply_graphics resets the resolution to auto and saves that.
int pic_out_w, pic_out_h;
// Entry 0 is the zero pair for auto; res_names runs parallel to this list.
int res_list[40][2];
int n_res;
const char *res_names[40];
static char res_name_buf[40][28];

static const double aspect_table[4] = {0, 4.0 / 3.0, 16.0 / 9.0, 1.6};

double display_aspect(int src_h)
{
    if (cfg.aspect >= 1 && cfg.aspect <= 3)
        return aspect_table[cfg.aspect];
    return 256.0 / src_h;
}

static int base_rows(void) { return cfg.overscan ? 224 : 240; }

// Returns the whole-number scale, or 0 when this mode does not apply. Pixels are 1.25 times as
// wide as high: 1024x1024 with 224 rows starts at 4, but 256 * 4 * 1.25 = 1280 is too wide, so 3
// is used.
int integer_fill(void)
{
    if (cfg.scaling != 0 || (cfg.aspect != 2 && cfg.aspect != 3) || cfg.display_mode == 0 ||
        pic_out_w <= 0)
        return 0;
    int base = base_rows();
    int n = pic_out_h / base;
    while (n > 1 && 256.0 * n * 1.25 > pic_out_w + 0.5)
        n--;
    return n < 1 ? 1 : n;
}

// Finds how many extra rows and columns to show on each side, rounded up so the edges are covered.
// For 1920x1080, n 4 and overscan on, 184 spare lines give 92 per side and 23 rows; 320 spare
// pixels at 5 per column give 64 columns. The limits keep the source inside a canvas of 704 by
// 336.
int fill_extent(int n, int *rows, int *cols)
{
    int base = base_rows();
    int spare = pic_out_h - base * n;
    int half = spare - spare / 2;
    int limit = cfg.overscan ? 56 : 48;
    if (half < 1) {
        *rows = 0;
    } else {
        int r = (half + n - 1) / n;
        *rows = r < limit ? r : limit;
    }
    double px = cfg.aspect == 0 ? n : n * 1.25;
    double e = (pic_out_w - 256 * px) / 2;
    if (e <= 0) {
        *cols = 0;
    } else {
        // The small subtraction stops a rounding error just above a whole number from adding a
        // column.
        int c = (int)ceil(e / px - 0.000001);
        *cols = c < 224 ? c : 224;
    }
    return *cols;
}

void source_rect(SDL_Rect *r)
{
    int base = base_rows();
    int n = integer_fill();
    if (n) {
        int rows, cols;
        fill_extent(n, &rows, &cols);
        r->x = 224 - cols;
        r->y = (cfg.overscan ? 56 : 48) - rows;
        r->w = 256 + 2 * cols;
        r->h = base + 2 * rows;
        return;
    }
    r->y = cfg.overscan ? 8 : 0;
    r->h = base;
    if (cfg.aspect == 0 || cfg.aspect == 1) {
        r->x = 0;
        r->w = 256;
    } else {
        r->w = widescreen_visible_width(r->h, 1.25, display_aspect(r->h));
        r->x = (704 - r->w) / 2;
        // On the wide canvas the picture starts at row 48, so overscan gives 8 + 48 = 56, the same
        // origin as in the fill branch.
        r->y += 48;
    }
}

static int iround(double v) { return (int)lround(v); }

void dest_rect(int out_w, int out_h, int src_w, int src_h, SDL_Rect *r)
{
    double ra = display_aspect(src_h);
    int n = integer_fill();
    if (n) {
        int rows, cols;
        fill_extent(n, &rows, &cols);
        double px = 1.25 * n;
        int base = base_rows();
        r->x = (int)floor((out_w - 256 * px) / 2 - cols * px + 0.5);
        r->w = (int)floor(src_w * px + 0.5);
        r->y = (out_h - base * n) / 2 - n * rows;
        r->h = src_h * n;
        return;
    }
    if (cfg.scaling == 2) {
        *r = {0, 0, out_w, out_h};
        return;
    }
    if (cfg.scaling == 1) {
        // At 4:3 on 1920x1080 the full width would need 1440 lines, so height decides: 1440 wide
        // with 240 at each side.
        int h = iround(out_w / ra);
        if (out_h < h) {
            r->w = iround(out_h * ra);
            r->h = out_h;
            r->x = (out_w - r->w) / 2;
            r->y = 0;
        } else {
            r->w = out_w;
            r->h = h;
            r->x = 0;
            r->y = (out_h - h) / 2;
        }
        return;
    }
    int k = out_h / src_h;
    int h = src_h * k;
    while (k >= 2 && iround(h * ra) > out_w) {
        k--;
        h = src_h * k;
    }
    // Scale 1 is the floor even if the output is smaller; the offsets then go negative and the
    // picture is cropped evenly.
    if (k < 2)
        h = src_h;
    r->h = h;
    r->w = iround(h * ra);
    r->x = (out_w - r->w) / 2;
    r->y = (out_h - h) / 2;
}

void add_res(int w, int h)
{
    if (w <= 0 || h <= 0 || n_res >= 40)
        return;
    for (int i = 0; i < n_res; i++)
        if (res_list[i][0] == w && res_list[i][1] == h)
            return;
    res_list[n_res][0] = w;
    res_list[n_res][1] = h;
    n_res++;
}

void build_res_list(int display)
{
    SDL_DisplayMode desk;
    if (SDL_GetDesktopDisplayMode(display, &desk) != 0)
        desk.w = desk.h = 0;
    n_res = 1;
    res_list[0][0] = res_list[0][1] = 0;
    int modes = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < modes; i++) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(display, i, &m) == 0 && m.w >= 1024 && m.h >= 600)
            add_res(m.w, m.h);
    }
    add_res(1920, 1080);
    add_res(3840, 2160);
    // When the setting is auto this passes zeros, which add_res rejects because entry 0 already
    // stands for it.
    add_res(cfg.resolution[0], cfg.resolution[1]);
    // Insertion sort by width, then height. Stopping at j > 1 keeps the auto entry first.
    for (int i = 2; i < n_res; i++) {
        int w = res_list[i][0], h = res_list[i][1], j = i;
        while (j > 1 && (res_list[j - 1][0] > w || (res_list[j - 1][0] == w && res_list[j - 1][1] > h))) {
            res_list[j][0] = res_list[j - 1][0];
            res_list[j][1] = res_list[j - 1][1];
            j--;
        }
        res_list[j][0] = w;
        res_list[j][1] = h;
    }
    cfg.resolution_index = 0;
    for (int i = 0; i < n_res; i++) {
        if (i == 0)
            snprintf(res_name_buf[0], sizeof res_name_buf[0], "Auto (window size)");
        else
            snprintf(res_name_buf[i], sizeof res_name_buf[i], "%dx%d%s", res_list[i][0],
                     res_list[i][1],
                     res_list[i][0] == desk.w && res_list[i][1] == desk.h ? " (screen)" : "");
        res_names[i] = res_name_buf[i];
        if (i > 0 && res_list[i][0] == cfg.resolution[0] && res_list[i][1] == cfg.resolution[1])
            cfg.resolution_index = i;
    }
}

void list_modes(const char *path)
{
    listing l;
    FILE *out = listing_begin(&l);
    int nd = SDL_GetNumVideoDisplays();
    for (int d = 0; d < nd; d++) {
        SDL_DisplayMode desk;
        if (SDL_GetDesktopDisplayMode(d, &desk) == 0) {
            const char *name = SDL_GetDisplayName(d);
            fprintf(out, "display %d (%s): desktop %dx%d @ %d Hz\n", d, name ? name : "",
                    desk.w, desk.h, desk.refresh_rate);
        }
        int pw = -1, ph = -1, first = 1;
        int modes = SDL_GetNumDisplayModes(d);
        for (int i = 0; i < modes; i++) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(d, i, &m) != 0)
                continue;
            // SDL sorts modes by size, so equal sizes are adjacent and further refresh rates join
            // the same line.
            if (m.w == pw && m.h == ph) {
                fprintf(out, " %d", m.refresh_rate);
            } else {
                fprintf(out, "%s  %dx%d @ %d", first ? "" : "\n", m.w, m.h, m.refresh_rate);
                first = 0;
            }
            pw = m.w;
            ph = m.h;
        }
        fprintf(out, "\n");
    }
    listing_end(&l, path);
}

void setup_textures(void)
{
    const char *dirs[2] = {base_dir, data_dir};
    for (const char *d : dirs) {
        char path[1300];
        size_t n = strlen(d);
        const char *sep = n && (d[n - 1] == '/' || d[n - 1] == '\\') ? "" : "/";
        snprintf(path, sizeof path, "%s%sremaster.pak", d, sep);
        FILE *f = nes_fopen(path, "rb");
        if (f) {
            fclose(f);
            remaster_init(path);
            return;
        }
    }
    remaster_init(nullptr);
}

void apply_graphics(void)
{
    cfg.window_size = window_size_idx + 1;
    if (cfg.resolution_index > 0 && cfg.resolution_index < n_res) {
        cfg.resolution[0] = res_list[cfg.resolution_index][0];
        cfg.resolution[1] = res_list[cfg.resolution_index][1];
    } else {
        cfg.resolution_index = 0;
        cfg.resolution[0] = cfg.resolution[1] = 0;
    }
    host_ppu_switches();
    if (cfg.textures && rom_ok && !remaster_ready())
        setup_textures();
    if (window) {
        Uint32 flags = SDL_GetWindowFlags(window);
        // The desktop flag includes the SDL_WINDOW_FULLSCREEN bit, so all its bits must match, and
        // exclusive is tested only once desktop is ruled out.
        int desktop = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
        int exclusive = !desktop && (flags & SDL_WINDOW_FULLSCREEN);
        if (cfg.display_mode == 2) {
            SDL_DisplayMode m;
            int d = SDL_GetWindowDisplayIndex(window);
            if (d < 0 || SDL_GetDesktopDisplayMode(d, &m) != 0)
                memset(&m, 0, sizeof m);
            if (cfg.resolution[0] > 0) {
                SDL_DisplayMode want, got;
                memset(&want, 0, sizeof want);
                want.w = cfg.resolution[0];
                want.h = cfg.resolution[1];
                if (d >= 0 && SDL_GetClosestDisplayMode(d, &want, &got))
                    m = got;
            }
            // m is the desktop mode unless a close match for the chosen resolution was found; a
            // zero width means no mode is known and the window keeps its own.
            if (m.w)
                SDL_SetWindowDisplayMode(window, &m);
            if (!exclusive)
                SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
        } else if (cfg.display_mode == 1) {
            if (!desktop)
                SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            if (desktop || exclusive)
                SDL_SetWindowFullscreen(window, 0);
            int w, h, cw, ch;
            // display_mode is 0 here, so integer_fill returns 0 and the size does not depend on
            // the last fullscreen output.
            window_size_for_config(&w, &h);
            SDL_GetWindowSize(window, &cw, &ch);
            if (w != cw || h != ch)
                SDL_SetWindowSize(window, w, h);
        }
        setup_sync();
    }
    write_config();
}

void toggle_fullscreen(void)
{
    // Exclusive fullscreen (2) also goes to windowed, and the next toggle gives 1, not 2.
    cfg.display_mode = cfg.display_mode == 0 ? 1 : 0;
    apply_graphics();
}
