// Picture conversion and drawing: colour indices to ARGB through the
// palette, then SDL's 2D renderer with the filter and shader layers, all
// made of textures, blend modes and one triangle mesh.
#include <cmath>
#include <cstring>
#include "core/ppu.h"
#include "host/host.h"

// Turns the emulated picture into window pixels. draw_game_ex picks the source and destination
// rectangles, has frame_to_rgb fill frame_rgb, uploads that to game_tex and then layers
// sharpening, glow, scanlines, vignette, curvature and mask as the settings ask. Textures are kept
// between calls together with the size and strength they were built for, and are rebuilt when one
// of those changes. With a fixed resolution or a shader the layers go to scene_tex first, which is
// then scaled or bent onto the output. picture_free has to run while the renderer that owns the
// textures still exists.
u32 frame_rgb[704 * 336];
int frame_w = 256, frame_h = 240;
u32 palette[512];

static u8 wide_fb[704 * 336];
static u8 wide_emph[336];
static u32 wide_hbg[704 * 336];
static u32 wide_hspr[704 * 336];

static SDL_Texture *game_tex, *sharp_tex, *scene_tex, *glow_tex, *scan_tex, *vig_tex, *mask_tex;
static int game_w, game_h, tex_filter = -1;
static int sharp_k, sharp_w, sharp_h;
static int scene_w, scene_h;
static int glow_w, glow_h;
static int scan_lines = -1, scan_level = -1;
static int vig_level = -1;
static int mask_w = -1, mask_level = -1;
static SDL_Vertex mesh[825];
static int idx[4608];
static int idx_ready;

void host_ppu_switches(void)
{
    ppu_no_sprite_limit = cfg.no_sprite_limit != 0;
    ppu_hd_capture = cfg.textures != 0;
}

static double strength_mult(int s, int *capped)
{
    // Only the three listed strengths are subject to the limits in cap. Another value uses the
    // plain factor 1.0 and reports capped as 0.
    static const double mult[3] = {0.6, 1.0, 1.45};
    *capped = s >= 0 && s <= 2;
    return *capped ? mult[s] : 1.0;
}

static double cap(double v, double limit, int capped) { return capped && v > limit ? limit : v; }

u8 scan_alpha(int row, int strength)
{
    // Eight rows make one source line: dark at both ends, clear in the two middle rows. At
    // strength 1 the outer rows get 0.45 * 255 + 0.5, cut to 115, and the middle rows get 0.
    static const double profile[8] = {1.0, 0.5, 0.12, 0, 0, 0.12, 0.5, 1.0};
    int c;
    double m = strength_mult(strength, &c);
    double L = cap(0.45 * m, 0.85, c);
    return (u8)(int)(profile[row & 7] * L * 255 + 0.5);
}

u8 vig_alpha(int i, int j, int strength)
{
    int c;
    double m = strength_mult(strength, &c);
    double V = cap(0.35 * m, 0.7, c);
    double x = 2 * (j + 0.5) / 128 - 1, y = 2 * (i + 0.5) / 128 - 1;
    double r2 = x * x + y * y;
    // The darkening grows with the fourth power of the distance from the centre. The factor 0.25
    // cancels the value 4 that r2 * r2 reaches in an exact corner, so V is the darkest value this
    // curve can give.
    double base = r2 * r2 * V * 0.25;
    double a;
    // The corners are cut round with a radius of 0.05 and a soft edge 0.012 wide. For i = j = 127,
    // x and y are about 0.992, d is about 0.01 and the texel becomes fully opaque.
    if (fabs(x) > 0.95 && fabs(y) > 0.95) {
        double dx = fabs(x) - 0.95, dy = fabs(y) - 0.95;
        double d = sqrt(dx * dx + dy * dy) - 0.05;
        if (d > 0)
            a = 1;
        else if (d > -0.012)
            a = fmax(base, (d + 0.012) / 0.012);
        else
            a = fmin(1, base);
    } else {
        a = fmin(1, base);
    }
    return (u8)(int)(a * 255 + 0.5);
}

u32 mask_texel(int i, int strength)
{
    int c;
    double m = strength_mult(strength, &c);
    double A = cap(0.28 * m, 0.6, c);
    // Each texel keeps one channel at full value and dims the other two to v. At strength 1, v is
    // 0.72 * 255 + 0.5, cut to 184, so texel 0 is 0xFFFFB8B8.
    u32 v = (u32)(int)((1 - A) * 255 + 0.5);
    switch (i % 3) {
    case 0: return 0xFF000000u | 255u << 16 | v << 8 | v;
    case 1: return 0xFF000000u | v << 16 | 255u << 8 | v;
    default: return 0xFF000000u | v << 16 | v << 8 | 255u;
    }
}

// Fills 25 rows of 33 vertices, so v must have room for 825. Positions are bent inside m, while
// texture coordinates run evenly over clip, measured against the M by N scene.
void curve_mesh(SDL_Vertex *v, const SDL_Rect *m, const SDL_Rect *clip, int M, int N, int strength)
{
    int c;
    double k = 0.045 * strength_mult(strength, &c);
    double s = 1 + k;
    double cx = m->x + m->w / 2.0, cy = m->y + m->h / 2.0;
    for (int i = 0; i <= 24; i++) {
        for (int j = 0; j <= 32; j++) {
            double nx = 2.0 * j / 32 - 1, ny = 2.0 * i / 24 - 1;
            // The middle of each side has a squared distance of 1, so f is 1 and it stays in
            // place. At strength 1 the centre is enlarged by 1.045 and the corners shrink by 1.045
            // / 1.09, about 0.959, which gives the bulge.
            double f = s / ((nx * nx + ny * ny) * k + 1);
            SDL_Vertex &q = v[i * 33 + j];
            q.position.x = (float)(cx + nx * f * m->w / 2);
            q.position.y = (float)(cy + ny * f * m->h / 2);
            q.color = SDL_Color{255, 255, 255, 255};
            q.tex_coord.x = (float)((clip->x + clip->w * j / 32.0) / M);
            q.tex_coord.y = (float)((clip->y + clip->h * i / 24.0) / N);
        }
    }
}

static void convert(const u8 *ix, int stride, const u8 *emph, int w, int h)
{
    for (int r = 0; r < h; r++) {
        // The top three bits of the line's byte choose one of eight palettes of 64 colours: 0x20
        // starts at entry 64, 0xE0 at entry 448.
        const u32 *pal = palette + (emph[r] >> 5) * 64;
        const u8 *src = ix + (size_t)r * stride;
        u32 *dst = frame_rgb + (size_t)r * w;
        for (int c = 0; c < w; c++)
            dst[c] = pal[src[c] & 0x3F] | 0xFF000000u;
    }
}

static void blank_overscan(int y, int w, int h, int hd)
{
    for (int r = 0; r < h; r++) {
        int cy = y + r;
        // In wide coordinates the normal 240 lines are 48 to 287, so these are the first and last
        // eight of them. The two HD layers are cleared as well, or remaster_frame would still
        // receive their old contents for these lines.
        if ((cy >= 48 && cy <= 55) || (cy >= 280 && cy <= 287)) {
            memset(wide_fb + (size_t)r * w, 0x0F, (size_t)w);
            wide_emph[r] = 0;
            if (hd) {
                memset(wide_hbg + (size_t)r * w, 0, (size_t)w * 4);
                memset(wide_hspr + (size_t)r * w, 0, (size_t)w * 4);
            }
        }
    }
}

void frame_to_rgb(const SDL_Rect *src)
{
    int x = src->x, y = src->y, w = src->w, h = src->h;
    // These limits match the fixed buffers. A rectangle refused here leaves both frame_rgb and its
    // recorded size unchanged.
    if (w <= 0 || h <= 0 || w > 704 || h > 336)
        return;
    frame_w = w;
    frame_h = h;
    int wide = cfg.aspect == 2 || cfg.aspect == 3;
    if (wide) {
        int hd = cfg.textures && ppu_hd_capture && remaster_ready();
        int drawn = hd ? widescreen_render_hd(wide_fb, wide_emph, wide_hbg, wide_hspr, x, y, w, h)
                       : widescreen_render(wide_fb, wide_emph, x, y, w, h);
        // Overscan is blanked only when the wide renderer returned 0, and it must happen before
        // the conversion below, which reads the same index and emphasis buffers.
        if (!drawn && cfg.overscan && integer_fill())
            blank_overscan(y, w, h, hd);
        if (hd)
            remaster_frame(frame_rgb, w, wide_fb, wide_hbg, wide_hspr, w, wide_emph, w, h);
        else
            convert(wide_fb, w, wide_emph, w, h);
        return;
    }
    if (y < 0 || y + h > 240 || x < 0 || x + w > 256)
        return;
    if (cfg.textures && ppu_hd_capture && remaster_ready())
        remaster_frame(frame_rgb, w, &ppu.frame[y][x], &ppu.hd_bg[y][x], &ppu.hd_spr[y][x], 256,
                       &ppu.line_mask[y], w, h);
    else
        convert(&ppu.frame[y][x], 256, &ppu.line_mask[y], w, h);
}

static SDL_Texture *make_tex(int access, int w, int h, const char *quality)
{
    // SDL reads this hint when a texture is created, and it stays set afterwards. Callers that
    // pass null therefore set the scale mode on the texture themselves.
    if (quality)
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, quality);
    return SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, w, h);
}

static void drop(SDL_Texture **t)
{
    if (*t)
        SDL_DestroyTexture(*t);
    *t = nullptr;
}

void picture_free(void)
{
    drop(&glow_tex);
    drop(&vig_tex);
    drop(&mask_tex);
    drop(&scan_tex);
    drop(&scene_tex);
    drop(&sharp_tex);
    drop(&game_tex);
    // The keys are reset along with the textures, so the next draw cannot match an old size or
    // strength.
    tex_filter = scan_lines = scan_level = vig_level = mask_w = mask_level = -1;
    sharp_k = scene_w = glow_w = 0;
}

static void build_scan(int src_h, int strength)
{
    // The texture itself is part of the test, so a build that failed is tried again on the next
    // draw even though its keys were already stored.
    if (scan_tex && scan_lines == src_h && scan_level == strength)
        return;
    drop(&scan_tex);
    scan_lines = src_h;
    scan_level = strength;
    // Eight rows per source line keep the pattern aligned with the picture at whatever height it
    // is drawn: 224 lines give 1792 rows. The texels are black and only their alpha varies.
    int rows = 8 * src_h;
    u32 *px = (u32 *)SDL_malloc((size_t)rows * 4 * 4);
    if (!px)
        return;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < 4; c++)
            px[r * 4 + c] = (u32)scan_alpha(r, strength) << 24;
    scan_tex = make_tex(SDL_TEXTUREACCESS_STATIC, 4, rows, nullptr);
    if (scan_tex) {
        SDL_UpdateTexture(scan_tex, nullptr, px, 16);
        SDL_SetTextureBlendMode(scan_tex, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(scan_tex, SDL_ScaleModeLinear);
    }
    SDL_free(px);
}

static void build_vig(int strength)
{
    if (vig_tex && vig_level == strength)
        return;
    drop(&vig_tex);
    vig_level = strength;
    static u32 px[128 * 128];
    for (int i = 0; i < 128; i++)
        for (int j = 0; j < 128; j++)
            px[i * 128 + j] = (u32)vig_alpha(i, j, strength) << 24;
    vig_tex = make_tex(SDL_TEXTUREACCESS_STATIC, 128, 128, nullptr);
    if (vig_tex) {
        SDL_UpdateTexture(vig_tex, nullptr, px, 128 * 4);
        SDL_SetTextureBlendMode(vig_tex, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(vig_tex, SDL_ScaleModeLinear);
    }
}

static void build_mask(int w, int strength)
{
    // At least one full group of three texels is made. The width follows the drawn picture, so
    // with nearest scaling each texel covers one output pixel.
    int tw = w > 3 ? w : 3;
    if (mask_tex && mask_w == tw && mask_level == strength)
        return;
    drop(&mask_tex);
    mask_w = tw;
    mask_level = strength;
    u32 *px = (u32 *)SDL_malloc((size_t)tw * 4);
    if (!px)
        return;
    for (int i = 0; i < tw; i++)
        px[i] = mask_texel(i, strength);
    mask_tex = make_tex(SDL_TEXTUREACCESS_STATIC, tw, 1, nullptr);
    if (mask_tex) {
        SDL_UpdateTexture(mask_tex, nullptr, px, tw * 4);
        // Modulation multiplies the picture by the mask, so a texel can only keep or dim a
        // channel.
        SDL_SetTextureBlendMode(mask_tex, SDL_BLENDMODE_MOD);
        SDL_SetTextureScaleMode(mask_tex, SDL_ScaleModeNearest);
    }
    SDL_free(px);
}

static int iround(double v) { return (int)lround(v); }

void draw_game_ex(int preview)
{
    if (!renderer)
        return;
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    if (out_w <= 0 || out_h <= 0)
        return;
    // cfg.filter is changed for a preview, so each way out after this point has to put the saved
    // values back.
    int saved_scaling = cfg.scaling, saved_filter = cfg.filter;
    int shader = cfg.shader;
    int M = out_w, N = out_h;
    SDL_Rect src, dst;
    int target = 0;
    if (preview) {
        pic_out_w = 0;
        pic_out_h = out_h;
        source_rect(&src);
        double r = display_aspect(src.h);
        // The preview covers the whole output and lets the excess run over the edges. For 1280 x
        // 720 and an aspect of 4:3, the height becomes 960 and dst.y is -120.
        if (iround(out_w / r) < out_h) {
            dst.h = out_h;
            dst.w = iround(out_h * r);
            dst.x = (out_w - dst.w) / 2;
            dst.y = 0;
        } else {
            dst.w = out_w;
            dst.h = iround(out_w / r);
            dst.x = 0;
            dst.y = (out_h - dst.h) / 2;
        }
        cfg.filter = 2;
        shader = 0;
    } else {
        int fixed = cfg.display_mode == 1 && cfg.resolution[0] > 0;
        if (fixed) {
            M = cfg.resolution[0];
            N = cfg.resolution[1];
        }
        pic_out_w = M;
        pic_out_h = N;
        source_rect(&src);
        dest_rect(M, N, src.w, src.h, &dst);
        target = fixed || shader != 0;
    }
    SDL_Rect whole = {0, 0, M, N}, clip;
    // clip is the visible part of the picture. Without an overlap SDL gives no usable rectangle,
    // so the full destination stands in.
    if (!SDL_IntersectRect(&dst, &whole, &clip))
        clip = dst;

    frame_to_rgb(&src);
    if (!game_tex || tex_filter != cfg.filter || game_w != frame_w || game_h != frame_h) {
        drop(&game_tex);
        game_tex = make_tex(SDL_TEXTUREACCESS_STREAMING, frame_w, frame_h,
                            cfg.filter == 1 ? "1" : "0");
        tex_filter = cfg.filter;
        game_w = frame_w;
        game_h = frame_h;
    }
    if (!game_tex) {
        cfg.scaling = saved_scaling;
        cfg.filter = saved_filter;
        return;
    }
    SDL_UpdateTexture(game_tex, nullptr, frame_rgb, frame_w * 4);

    int use_sharp = 0;
    if (cfg.filter == 2) {
        // The scale is rounded up to a whole number from 1 to 8: 240 lines shown at 1000 give 5.
        // The picture is first enlarged with hard pixels to 1200 lines, then reduced smoothly to
        // 1000, which softens only the pixel edges.
        int k = (dst.h + src.h - 1) / src.h;
        k = k < 1 ? 1 : k > 8 ? 8 : k;
        if (!sharp_tex || sharp_k != k || sharp_w != frame_w || sharp_h != frame_h) {
            drop(&sharp_tex);
            sharp_tex = make_tex(SDL_TEXTUREACCESS_TARGET, frame_w * k, frame_h * k, "1");
            sharp_k = k;
            sharp_w = frame_w;
            sharp_h = frame_h;
        }
        use_sharp = sharp_tex != nullptr;
    }
    SDL_Texture *draw_to = nullptr;
    if (target) {
        if (!scene_tex || scene_w != M || scene_h != N) {
            drop(&scene_tex);
            scene_tex = make_tex(SDL_TEXTUREACCESS_TARGET, M, N, nullptr);
            if (scene_tex)
                SDL_SetTextureScaleMode(scene_tex, SDL_ScaleModeLinear);
            scene_w = M;
            scene_h = N;
        }
        // Without a scene texture the layers are drawn straight to the output, and the final pass
        // with curvature and mask is skipped.
        if (scene_tex)
            draw_to = scene_tex;
        else
            target = 0;
    }
    SDL_SetRenderTarget(renderer, draw_to);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (use_sharp) {
        SDL_SetRenderTarget(renderer, sharp_tex);
        SDL_RenderCopy(renderer, game_tex, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, draw_to);
        SDL_RenderCopy(renderer, sharp_tex, nullptr, &dst);
    } else {
        SDL_RenderCopy(renderer, game_tex, nullptr, &dst);
    }

    int strength = cfg.shader_strength;
    if (shader >= 2 && shader <= 4) {
        // The glow is a copy at a third of the size, rounded up, so 256 x 240 becomes 86 x 80.
        // Stretching it back linearly gives the blur that is added to the picture.
        int gw = (src.w + 2) / 3, gh = (src.h + 2) / 3;
        if (!glow_tex || glow_w != gw || glow_h != gh) {
            drop(&glow_tex);
            glow_tex = make_tex(SDL_TEXTUREACCESS_TARGET, gw, gh, nullptr);
            if (glow_tex) {
                SDL_SetTextureBlendMode(glow_tex, SDL_BLENDMODE_ADD);
                SDL_SetTextureScaleMode(glow_tex, SDL_ScaleModeLinear);
            }
            glow_w = gw;
            glow_h = gh;
        }
        if (glow_tex) {
            // The game texture is switched to linear only for this reduction. Its mode has to be
            // restored, since the texture is kept for later frames.
            SDL_SetTextureScaleMode(game_tex, SDL_ScaleModeLinear);
            SDL_SetRenderTarget(renderer, glow_tex);
            SDL_RenderCopy(renderer, game_tex, nullptr, nullptr);
            SDL_SetTextureScaleMode(game_tex,
                                    cfg.filter == 1 ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
            SDL_SetRenderTarget(renderer, draw_to);
            int c;
            double m = strength_mult(strength, &c);
            double a = cap(0.3 * m, 0.6, c);
            SDL_SetTextureAlphaMod(glow_tex, (u8)iround(255 * a));
            SDL_RenderCopy(renderer, glow_tex, nullptr, &dst);
        }
    }
    if (shader >= 1 && shader <= 3) {
        // Scanlines and vignette are drawn into the scene, so with shader 3 the mesh bends them
        // together with the picture.
        build_scan(src.h, strength);
        if (scan_tex)
            SDL_RenderCopy(renderer, scan_tex, nullptr, &dst);
    }
    if (shader == 3) {
        build_vig(strength);
        if (vig_tex)
            SDL_RenderCopy(renderer, vig_tex, nullptr, &clip);
    }
    if (target) {
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_Rect scr = {0, 0, out_w, out_h};
        if (M != out_w || N != out_h) {
            // S is the height the scene needs at full output width. A 640 x 480 scene on 1920 x
            // 1080 would need 1440, so the height is limited instead: scr is 1440 wide and starts
            // at x = 240.
            int S = iround((double)N * out_w / M);
            if (out_h < S) {
                scr.w = iround((double)out_h * M / N);
                scr.h = out_h;
                scr.x = (out_w - scr.w) / 2;
            } else {
                scr.h = S;
                scr.y = (out_h - S) / 2;
            }
        }
        // This is the visible picture carried from scene to output coordinates. The mesh and the
        // mask use it, so neither spreads over the black borders.
        SDL_Rect mr = {scr.x + iround((double)scr.w * clip.x / M),
                       scr.y + iround((double)scr.h * clip.y / N),
                       iround((double)scr.w * clip.w / M), iround((double)scr.h * clip.h / N)};
        if (shader == 3) {
            if (!idx_ready) {
                int n = 0;
                for (int i = 0; i < 24; i++)
                    for (int j = 0; j < 32; j++) {
                        // Each cell is split into two triangles, and a step of 33 reaches the next
                        // vertex row. 24 * 32 cells with 6 indices give the 4608 entries, which do
                        // not depend on size and are built once.
                        int q = 33 * i + j;
                        idx[n++] = q;
                        idx[n++] = q + 1;
                        idx[n++] = q + 33;
                        idx[n++] = q + 1;
                        idx[n++] = q + 34;
                        idx[n++] = q + 33;
                    }
                idx_ready = 1;
            }
            curve_mesh(mesh, &mr, &clip, M, N, strength);
            SDL_RenderGeometry(renderer, scene_tex, mesh, 825, idx, 4608);
        } else {
            SDL_RenderCopy(renderer, scene_tex, nullptr, &scr);
        }
        if (shader == 2 || shader == 3) {
            // The mask comes after the scene is scaled and bent, so its stripes stay straight and
            // one output pixel wide.
            build_mask(mr.w, strength);
            if (mask_tex)
                SDL_RenderCopy(renderer, mask_tex, nullptr, &mr);
        }
    }
    cfg.scaling = saved_scaling;
    cfg.filter = saved_filter;
}
