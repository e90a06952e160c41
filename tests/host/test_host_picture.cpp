// Picture geometry, the shader textures' values, the curved mesh, and
// frames drawn with the software renderer.
#include "core/ppu.h"
#include "host_fixture.h"
#include "sw_render.h"

namespace {

// Checks how the console's frame becomes pixels on the output, first as arithmetic alone and then
// in whole frames read back from a software renderer. source_rect picks the part of the canvas to
// show, dest_rect places it on the output, and draw_game_ex draws it through the global renderer.
// The frame tests set cfg, fill ppu.frame with one colour index and clear the line masks, so the
// colour of a probed pixel can be worked out beforehand. The second fixture repeats this with
// white for the shaders and the fixed render size.
class Picture : public HostDir {
protected:
    void SetUp() override
    {
        HostDir::SetUp();
        // The output size is a global that source_rect depends on, so a size left by an earlier
        // test must not linger.
        pic_out_w = pic_out_h = 0;
        nes_palette_build(palette);
    }
    void TearDown() override
    {
        // Frees the picture while the renderer pointer is still set, then drops the pointer so the
        // next test cannot draw through a renderer from this one.
        picture_free();
        renderer = nullptr;
        HostDir::TearDown();
    }
};

struct geo_case {
    const char *name;
    int overscan, aspect, scaling, display_mode, out_w, out_h;
    SDL_Rect src, dst;
};

TEST_F(Picture, GeometryTable)
{
    // Fit at 1080p: 1080 x 4/3 = 1440 wide, with (1920 - 1440) / 2 = 240 at each side. Square
    // integer in 800x700: scale 3 gives 768x672 with margins 16 and 14. Integer scaling stops at
    // 1, so 224 lines in 200 start at (200 - 224) / 2 = -12. In the fill row a source pixel
    // becomes 5 wide and 4 high: 1920 / 5 = 384 columns and 1080 / 4 = 270 rows.
    const geo_case cases[] = {
        {"4:3 fit 1080p", 1, 1, 1, 0, 1920, 1080, {0, 8, 256, 224}, {240, 0, 1440, 1080}},
        {"square integer 800x700", 1, 0, 0, 0, 800, 700, {0, 8, 256, 224}, {16, 14, 768, 672}},
        {"integer below the source height", 1, 1, 0, 0, 300, 200, {0, 8, 256, 224}, {0, -12, 299, 224}},
        {"no overscan 4:3 fit tall output", 0, 1, 1, 0, 800, 1000, {0, 0, 256, 240}, {0, 200, 800, 600}},
        {"stretch", 1, 1, 2, 0, 640, 480, {0, 8, 256, 224}, {0, 0, 640, 480}},
        {"fill 16:9 1080p", 1, 2, 0, 1, 1920, 1080, {160, 33, 384, 270}, {0, 0, 1920, 1080}},
        {"16:9 windowed fit", 1, 2, 1, 0, 1920, 1080, {192, 56, 319, 224}, {0, 0, 1920, 1080}},   // 224 x 16/9 / 1.25 = 318.6
    };
    for (const geo_case &c : cases) {
        cfg.overscan = c.overscan;
        cfg.aspect = c.aspect;
        cfg.scaling = c.scaling;
        cfg.display_mode = c.display_mode;
        pic_out_w = c.out_w;
        pic_out_h = c.out_h;
        SDL_Rect s, d;
        // source_rect takes the output size from the globals and dest_rect from its arguments, so
        // both must be given the same numbers.
        source_rect(&s);
        dest_rect(c.out_w, c.out_h, s.w, s.h, &d);
        EXPECT_TRUE(s.x == c.src.x && s.y == c.src.y && s.w == c.src.w && s.h == c.src.h)
            << c.name << ": source " << s.x << "," << s.y << " " << s.w << "x" << s.h;
        EXPECT_TRUE(d.x == c.dst.x && d.y == c.dst.y && d.w == c.dst.w && d.h == c.dst.h)
            << c.name << ": dest " << d.x << "," << d.y << " " << d.w << "x" << d.h;
    }
    cfg.overscan = 1;
    cfg.aspect = 2;
    cfg.scaling = 0;
    cfg.display_mode = 1;
    pic_out_w = 1920;
    pic_out_h = 1080;
    EXPECT_EQ(integer_fill(), 4);
    int rows, cols;
    // Scale 4 shows 384 x 270 of the canvas around the 256 x 224 picture: (384 - 256) / 2 = 64
    // extra columns at each side and (270 - 224) / 2 = 23 extra rows above and below.
    EXPECT_EQ(fill_extent(4, &rows, &cols), 64);
    EXPECT_EQ(rows, 23);
    cfg.display_mode = 0;
    EXPECT_EQ(integer_fill(), 0);   // windowed: no fill mode
}

TEST_F(Picture, ResolutionList)
{
    // Starting at 1 leaves entry 0 to the automatic choice, so the limit of 40 includes it.
    n_res = 1;
    for (int i = 0; i < 60; i++)
        add_res(1000 + i, 700);
    EXPECT_EQ(n_res, 40);
    n_res = 1;
    add_res(1280, 720);
    add_res(1280, 720);
    add_res(0, 720);
    add_res(1280, -1);
    // Of the four calls only the first adds an entry: the second is a duplicate, and the others
    // have a side that is not positive.
    EXPECT_EQ(n_res, 2);
    // the dummy display's desktop (1024x768) is the only mode it has
    cfg.resolution[0] = 1280;
    // 1280x800 is neither the screen's size nor one of the standard entries. The list must still
    // offer the current setting, sorted in by width, and point the index at it.
    cfg.resolution[1] = 800;
    build_res_list(0);
    ASSERT_EQ(n_res, 5);
    EXPECT_STREQ(res_names[0], "Auto (window size)");
    EXPECT_STREQ(res_names[1], "1024x768 (screen)");
    EXPECT_STREQ(res_names[2], "1280x800");
    EXPECT_STREQ(res_names[3], "1920x1080");
    EXPECT_STREQ(res_names[4], "3840x2160");
    EXPECT_EQ(cfg.resolution_index, 2);
}

TEST_F(Picture, ShaderTextureValues)
{
    // One scanline spans 8 texture rows, dark at both edges and clear in the middle, and the
    // pattern repeats for rows 8 to 15.
    static const int strong[8] = {166, 83, 20, 0, 0, 20, 83, 166};
    for (int r = 0; r < 16; r++)
        EXPECT_EQ(scan_alpha(r, 2), strong[r % 8]) << r;
    EXPECT_EQ(scan_alpha(0, 0), 69);    // 0.27 x 255 + 0.5
    EXPECT_EQ(scan_alpha(0, 1), 115);   // 0.45
    // The two dimmed channels at strengths 0, 1 and 2. Columns 0, 1 and 5 keep red, green and blue
    // at 255; 5 is the third column of the second group of three.
    static const u32 c[3] = {212, 184, 151};
    for (int s = 0; s < 3; s++) {
        EXPECT_EQ(mask_texel(0, s), 0xFF000000u | 255u << 16 | c[s] << 8 | c[s]) << s;
        EXPECT_EQ(mask_texel(1, s), 0xFF000000u | c[s] << 16 | 255u << 8 | c[s]) << s;
        EXPECT_EQ(mask_texel(5, s), 0xFF000000u | c[s] << 16 | c[s] << 8 | 255u) << s;
    }
    EXPECT_EQ(vig_alpha(0, 0, 1), 255);       // the rounded-off corner
    EXPECT_EQ(vig_alpha(127, 127, 1), 255);
    EXPECT_EQ(vig_alpha(64, 64, 1), 0);       // the centre
    // the middle of an edge: x = 0.9921875, y = 0.0078125; base = r^4 x 0.35 x 0.25
    double x = 2 * 127.5 / 128 - 1, y = 2 * 64.5 / 128 - 1, r2 = x * x + y * y;
    EXPECT_EQ(vig_alpha(64, 127, 1), (int)(r2 * r2 * 0.35 * 0.25 * 255 + 0.5));
}

TEST_F(Picture, CurvedMesh)
{
    // 825 vertices are 25 rows of 33, the corners of 32 x 24 cells, stored row by row. The centre
    // is therefore row 12, column 16.
    SDL_Vertex v[825];
    SDL_Rect m = {100, 50, 800, 600}, clip = {0, 0, 1000, 700};
    curve_mesh(v, &m, &clip, 1000, 700, 1);
    const SDL_Vertex &centre = v[12 * 33 + 16];
    EXPECT_FLOAT_EQ(centre.position.x, 500);
    EXPECT_FLOAT_EQ(centre.position.y, 350);
    const SDL_Vertex &right = v[12 * 33 + 32];   // nx = 1, ny = 0: on the right edge
    EXPECT_FLOAT_EQ(right.position.x, 900);
    EXPECT_FLOAT_EQ(right.position.y, 350);
    const SDL_Vertex &corner = v[0];   // pulled in to 1.045 / 1.09 of the half size
    // 400 x 1.045 / 1.09 = 383.5, so the corner lies near x = 116.5 instead of 100.
    EXPECT_NEAR(corner.position.x, 500 - 400 * 1.045 / 1.09, 1e-3);
    EXPECT_NEAR(corner.position.y, 350 - 300 * 1.045 / 1.09, 1e-3);
    // Only positions are bent: the last vertex still takes the texture's far corner, so no part of
    // the picture is lost.
    EXPECT_FLOAT_EQ(v[824].tex_coord.x, 1.0f);
    EXPECT_FLOAT_EQ(v[824].tex_coord.y, 1.0f);
    EXPECT_EQ(v[0].color.a, 255);
}

TEST_F(Picture, WideFillFrameShowsPictureAndBlankRows)
{
    memset(ppu.frame, 0x21, sizeof ppu.frame);
    memset(ppu.line_mask, 0, sizeof ppu.line_mask);
    cfg.aspect = 2;
    cfg.scaling = 0;
    cfg.display_mode = 1;
    cfg.overscan = 1;
    cfg.filter = 0;
    cfg.shader = 0;
    // The starting colour is neither the picture's nor black, so a pixel that nothing drew on
    // fails whichever is expected.
    sw_target t = sw_open(1920, 1080, 0xFF123456u);
    renderer = t.r;
    draw_game_ex(0);
    SDL_RenderPresent(t.r);
    // The blank areas use the console's own black, entry 0x0F of the palette, which need not be
    // zero.
    u32 pic = palette[0x21] | 0xFF000000u, black = palette[0x0F] | 0xFF000000u;
    // canvas rows 48..55 (the console's top 8 lines) land on y 60..91 at
    // scale 4, the picture's first shown line on y 92; sides are black
    EXPECT_EQ(sw_px(t, 960, 59), black);
    EXPECT_EQ(sw_px(t, 960, 60), black);
    EXPECT_EQ(sw_px(t, 960, 91), black);
    EXPECT_EQ(sw_px(t, 960, 92), pic);
    EXPECT_EQ(sw_px(t, 960, 540), pic);
    // The source starts at canvas column 160 and each column is 5 pixels wide: (224 - 160) x 5 =
    // 320 is the left edge, and 256 columns further on, at 1600, the picture ends.
    EXPECT_EQ(sw_px(t, 320, 540), pic);    // column 224 of the canvas
    EXPECT_EQ(sw_px(t, 319, 540), black);  // beside the console picture
    EXPECT_EQ(sw_px(t, 1599, 540), pic);
    EXPECT_EQ(sw_px(t, 1600, 540), black);
    EXPECT_EQ(sw_px(t, 960, 987), pic);    // last console line shown (row 231)
    EXPECT_EQ(sw_px(t, 960, 988), black);  // canvas rows 280..287
    sw_close(t);
}

TEST_F(Picture, PreviewFillsTheOutput)
{
    memset(ppu.frame, 0x16, sizeof ppu.frame);
    memset(ppu.line_mask, 0, sizeof ppu.line_mask);
    cfg.shader = 3;   // never used for the preview
    // 800x600 is 4:3 and 1200x600 is 2:1; both must be filled to the corners, so the preview
    // ignores the aspect.
    for (int w : {800, 1200}) {
        sw_target t = sw_open(w, 600, 0);
        renderer = t.r;
        draw_game_ex(1);
        SDL_RenderPresent(t.r);
        u32 pic = palette[0x16] | 0xFF000000u;
        EXPECT_EQ(sw_px(t, 0, 0), pic) << w;
        EXPECT_EQ(sw_px(t, w - 1, 599), pic) << w;
        EXPECT_EQ(sw_px(t, w / 2, 300), pic) << w;
        // SDL textures belong to the renderer that made them, and the next pass opens a new one,
        // so nothing may be carried over.
        picture_free();
        sw_close(t);
    }
}

TEST_F(Picture, EmphasisSelectsThePaletteRow)
{
    memset(ppu.frame, 0x21, sizeof ppu.frame);
    memset(ppu.line_mask, 0, sizeof ppu.line_mask);
    ppu.line_mask[100] = 0xE0;   // all three emphasis bits
    ppu.frame[101][5] = 0x41;    // index bits above 6 are dropped
    cfg.aspect = 1;
    SDL_Rect src = {0, 0, 256, 240};
    frame_to_rgb(&src);
    EXPECT_EQ(frame_w, 256);
    EXPECT_EQ(frame_h, 240);
    // The three emphasis bits select one of 8 rows of 64 colours: 0xE0 >> 5 = 7, so the entry is 7
    // x 64 + 0x21 = 481.
    EXPECT_EQ(frame_rgb[100 * 256 + 7], palette[7 * 64 + 0x21] | 0xFF000000u);
    // 0x41 & 0x3F = 0x01. This line's mask is 0, so the emphasis of the line above must not carry
    // over.
    EXPECT_EQ(frame_rgb[101 * 256 + 5], palette[0x01] | 0xFF000000u);
}

TEST_F(Picture, ScreenshotHas240LinesWithOverscan)
{
    memset(ppu.line_mask, 0, sizeof ppu.line_mask);
    cfg.overscan = 1;
    cfg.aspect = 1;
    ASSERT_EQ(write_frame_png(path("s.png").c_str()), 0);
    std::string f = test_read_file(path("s.png"));
    ASSERT_GT(f.size(), 24u);
    // A PNG starts with an 8-byte signature, then the length and type of the IHDR chunk, 4 bytes
    // each. Width and height follow at 16 and 20, high byte first.
    EXPECT_EQ(((u8)f[16] << 24 | (u8)f[17] << 16 | (u8)f[18] << 8 | (u8)f[19]), 256);
    EXPECT_EQ(((u8)f[20] << 24 | (u8)f[21] << 16 | (u8)f[22] << 8 | (u8)f[23]), 240);
}

}  // namespace

namespace {

// White makes the red channel alone a measure of brightness, which is what these tests compare.
class Shaders : public HostDir {
protected:
    void SetUp() override
    {
        HostDir::SetUp();
        nes_palette_build(palette);
        memset(ppu.frame, 0x30, sizeof ppu.frame);   // white
        memset(ppu.line_mask, 0, sizeof ppu.line_mask);
    }
    void TearDown() override
    {
        picture_free();
        renderer = nullptr;
        HostDir::TearDown();
    }
};

TEST_F(Shaders, EveryFilterAndShaderDrawsThePicture)
{
    for (int shader = 0; shader <= 4; shader++) {
        for (int filter = 0; filter <= 2; filter++) {
            cfg.shader = shader;
            cfg.filter = filter;
            cfg.shader_strength = 1;
            cfg.aspect = 1;
            cfg.scaling = 1;
            // 4:3 in 800 x 480: the picture at x 80..719, black bars beside
            sw_target t = sw_open(800, 480, 0xFF00FF00u);
            renderer = t.r;
            draw_game_ex(0);
            SDL_RenderPresent(t.r);
            u32 c = sw_px(t, 400, 240);
            // The bound is loose because scanlines, mask and vignette darken even white, by
            // amounts that vary with the shader.
            EXPECT_GT(sw_red(c), 100) << "shader " << shader << " filter " << filter;
            // The target starts out green, so zero here means the bars were really cleared.
            EXPECT_EQ(sw_px(t, 0, 0) & 0xFFFFFF, 0u) << "cleared to black: shader " << shader;
            if (shader == 3) {
                // the curved screen pulls the picture's corners inwards
                EXPECT_LT(sw_red(sw_px(t, 81, 1)), 20);
                EXPECT_GT(sw_red(sw_px(t, 400, 4)), 40);   // the middle of the top edge stays
            }
            picture_free();
            sw_close(t);
        }
    }
}

TEST_F(Shaders, FixedRenderSizeIsFittedIntoTheScreen)
{
    // In fullscreen a fixed resolution is the size the picture is rendered at; the result is then
    // scaled to the screen by the smaller ratio, here 1920 / 1280 = 1.5.
    cfg.display_mode = 1;
    cfg.resolution[0] = 1280;
    cfg.resolution[1] = 720;
    cfg.aspect = 1;
    cfg.scaling = 1;
    cfg.filter = 0;
    cfg.shader = 0;
    sw_target t = sw_open(1920, 1200, 0xFF00FF00u);
    renderer = t.r;
    draw_game_ex(0);
    SDL_RenderPresent(t.r);
    // 1280 x 720 shown at 1920 x 1080 from y = 60; the 4:3 picture in it is
    // 960 x 720 at x 160, so 1440 wide from x = 240 on the screen
    EXPECT_EQ(sw_px(t, 960, 58) & 0xFFFFFF, 0u);
    EXPECT_GT(sw_red(sw_px(t, 960, 62)), 200);
    EXPECT_GT(sw_red(sw_px(t, 960, 1137)), 200);
    EXPECT_EQ(sw_px(t, 960, 1142) & 0xFFFFFF, 0u);
    EXPECT_EQ(sw_px(t, 237, 600) & 0xFFFFFF, 0u);
    EXPECT_GT(sw_red(sw_px(t, 243, 600)), 200);
    EXPECT_GT(sw_red(sw_px(t, 1676, 600)), 200);
    EXPECT_EQ(sw_px(t, 1683, 600) & 0xFFFFFF, 0u);
    sw_close(t);
}

}  // namespace
