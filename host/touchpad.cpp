// Touch controls. The layout is in units of u = min(w, h) / 100 of the
// output; D-pad angles are taken with screen y pointing down.
#include "host/touchpad.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include "host/font.h"

// Turns SDL finger events into pad bits and paints the matching controls. touchpad_handle_event
// scales a touch to output pixels, picks its control and stores it in a slot of the shared finger
// table; touchpad_buttons works the bits out afresh from those slots on every call, and
// touchpad_draw lights the controls from the same bits. Both read the cached layout, which must be
// computed before a slot is filled or a control is tested. A pad event hides the controls and
// empties the table, and the next finger down shows them again. The self-test drives the same path
// with made-up events and resets the shared state afterwards.
enum { CTL_NONE = 0, CTL_DPAD = 1, CTL_AB = 2, CTL_SELECT = 3, CTL_START = 4, CTL_MENU = 5 };
// One bit each, so that directions and buttons can be ORed: up with right is 0x90.
enum { PAD_A = 0x01, PAD_B = 0x02, PAD_SELECT = 0x04, PAD_START = 0x08,
       PAD_UP = 0x10, PAD_DOWN = 0x20, PAD_LEFT = 0x40, PAD_RIGHT = 0x80 };

struct circle_ctl {
    float x, y, r;
};
// Here x and y are the centre, not a corner, and w and h the full size; in_box and fill_round_box
// both halve them.
struct box_ctl {
    float x, y, w, h;
};
// The control positions in pixels, together with the output size they were computed for, which
// serves as the cache key.
struct layout_rec {
    int out_w, out_h;
    float unit_px;
    circle_ctl dpad, btn_a, btn_b;
    box_ctl box_select, box_start, box_menu;
};
// One finger on the pad. The control is set at finger down and stays while x and y follow the
// finger. An all-zero slot is a free one, which is why memset is enough to drop every finger.
struct finger_slot {
    SDL_FingerID finger_id;
    int control;
    int active;
    float x, y;
};

static layout_rec lay;
static finger_slot fingers[10];
static int enabled;
// Set by pad input, cleared by a finger down or by touchpad_enable. It is separate from enabled,
// so a hidden pad still listens for touches.
static int hidden;

// Alpha sits in the top byte and red in the lowest, as colour_of unpacks them: this is black at
// alpha 70.
static const Uint32 COL_SHADOW = 0x46000000u;
static const Uint32 fill = 0x32ffffffu;
static const Uint32 COL_PRESSED = 0x78ffffffu;
static const Uint32 lit = 0x50ffffffu;

struct dir_rec {
    int bit;
    float dx, dy;
};
// Screen y points down, so up is dy = -1.
static const dir_rec dirs[4] = {
    {PAD_UP, 0, -1}, {PAD_DOWN, 0, 1}, {PAD_LEFT, -1, 0}, {PAD_RIGHT, 1, 0}};

// For 2400 x 1080, u is 10.8, which puts the D-pad centre at (226.8, 788.4) with a radius of
// 172.8.
static void layout(int out_w, int out_h)
{
    // A zeroed layout has unit_px 0 and so is recomputed; the self-test relies on this.
    if (lay.out_w == out_w && lay.out_h == out_h && lay.unit_px > 0) return;
    float w = (float)out_w, h = (float)out_h;
    float u = (out_w < out_h ? w : h) / 100.0f;
    lay.out_w = out_w;
    lay.out_h = out_h;
    lay.unit_px = u;
    lay.dpad = circle_ctl{21 * u, h - 27 * u, 16 * u};
    lay.btn_a = circle_ctl{w - 13 * u, h - 32 * u, 8 * u};
    lay.btn_b = circle_ctl{w - 31 * u, h - 22 * u, 8 * u};
    // Select and Start have centres 22 u apart and are 16 u wide. Grown by 2 u on each side for
    // touch, they still leave 2 u between them.
    lay.box_select = box_ctl{w / 2 - 11 * u, h - 7 * u, 16 * u, 6 * u};
    lay.box_start = box_ctl{w / 2 + 11 * u, h - 7 * u, 16 * u, 6 * u};
    lay.box_menu = box_ctl{w / 2, 7 * u, 16 * u, 6 * u};
}

// Compares squared distances, so no root is needed; a point exactly on the edge is inside. A scale
// above 1 makes the touch area larger than the drawn circle.
static int in_circle(const circle_ctl &c, float scale, float x, float y)
{
    float dx = x - c.x, dy = y - c.y, rr = c.r * scale;
    return dx * dx + dy * dy <= rr * rr;
}

static int in_box(const box_ctl &b, float grow, float x, float y)
{
    return fabsf(x - b.x) <= b.w / 2 + grow && fabsf(y - b.y) <= b.h / 2 + grow;
}

// Also forgets fingers that are down at this moment: their later motion finds no slot and is
// ignored until they touch anew.
void touchpad_enable(int on)
{
    enabled = on;
    hidden = 0;
    memset(fingers, 0, sizeof fingers);
}

int touchpad_enabled(void) { return enabled; }
int touchpad_visible(void) { return enabled && !hidden; }
void touchpad_release_all(void) { memset(fingers, 0, sizeof fingers); }

// Direction bits of a D-pad finger at (dx, dy) from the centre.
static int dpad_bits(float dx, float dy, float r)
{
    if (dx * dx + dy * dy < 0.04f * r * r) return 0;  // dead zone of 0.2 r
    // With y down, 90 degrees is down and 270 is up. atan2 gives -180 to 180, so negative angles
    // are moved up by a full turn.
    double a = atan2((double)dy, (double)dx) * 180.0 / M_PI;
    if (a < 0) a += 360.0;
#ifdef MUTATE_DPAD_BOUND
    const double left_end = 200.0;   // test-only variant: one bound moved
#else
    // Straight sectors are 60 degrees wide and diagonals 30, so a thumb slightly off axis still
    // gives one direction. The self-test probes this bound at 205 and 215 degrees.
    const double left_end = 210.0;
#endif
    // The right sector straddles 0 and needs both tests. The later tests run in rising order, so
    // each needs just its upper bound.
    if (a < 30 || a >= 330) return PAD_RIGHT;
    if (a < 60) return PAD_DOWN | PAD_RIGHT;
    if (a < 120) return PAD_DOWN;
    if (a < 150) return PAD_DOWN | PAD_LEFT;
    if (a < left_end) return PAD_LEFT;
    if (a < 240) return PAD_LEFT | PAD_UP;
    if (a < 300) return PAD_UP;
    return PAD_UP | PAD_RIGHT;
}

int touchpad_buttons(void)
{
    if (!enabled || hidden) return 0;
    float u = lay.unit_px;
    int bits = 0;
    for (const finger_slot &f : fingers) {
        if (!f.active) continue;
        switch (f.control) {
        // No outer limit is applied, so a finger that started on the D-pad keeps steering after it
        // slides past the edge.
        case CTL_DPAD: bits |= dpad_bits(f.x - lay.dpad.x, f.y - lay.dpad.y, lay.dpad.r); break;
        case CTL_AB:
            // Two separate tests, since one finger may press both. The centres are about 20.6 u
            // apart, so the midpoint is 10.3 u from each, within the touch radius of 1.4 * 8 =
            // 11.2 u.
            if (in_circle(lay.btn_a, 1.4f, f.x, f.y)) bits |= PAD_A;
            if (in_circle(lay.btn_b, 1.4f, f.x, f.y)) bits |= PAD_B;
            break;
        case CTL_SELECT:
            // Sliding off releases the button but keeps the slot, so sliding back presses it
            // again. The margin of 2 u must match control_at, or a fresh touch could own the
            // control without pressing it.
            if (in_box(lay.box_select, 2 * u, f.x, f.y)) bits |= PAD_SELECT;
            break;
        case CTL_START:
            if (in_box(lay.box_start, 2 * u, f.x, f.y)) bits |= PAD_START;
            break;
        default: break;
        }
    }
    return bits;
}

// The first match wins, so the order settles overlaps. On a portrait output 100 u wide, the point
// (32 u, h - 10 u) lies in the touch areas of both Select and the D-pad, and goes to Select.
static int control_at(float x, float y)
{
    float u = lay.unit_px;
    if (in_box(lay.box_menu, 2 * u, x, y)) return CTL_MENU;
    if (in_box(lay.box_select, 2 * u, x, y)) return CTL_SELECT;
    if (in_box(lay.box_start, 2 * u, x, y)) return CTL_START;
    if (in_circle(lay.btn_a, 1.4f, x, y) || in_circle(lay.btn_b, 1.4f, x, y)) return CTL_AB;
    if (in_circle(lay.dpad, 1.35f, x, y)) return CTL_DPAD;
    return CTL_NONE;
}

// Returns 1 for a completed tap on MENU and 0 for everything else.
int touchpad_handle_event(const SDL_Event *e, int out_w, int out_h, int playing)
{
    if (!enabled) return 0;
    if (e->type == SDL_JOYHATMOTION || e->type == SDL_JOYBUTTONDOWN ||
        e->type == SDL_CONTROLLERBUTTONDOWN) {
        hidden = 1;
        memset(fingers, 0, sizeof fingers);
        return 0;
    }
    if (e->type != SDL_FINGERDOWN && e->type != SDL_FINGERUP && e->type != SDL_FINGERMOTION)
        return 0;
    // Indirect devices such as trackpads report positions on their own surface, not on the screen,
    // so they can't be matched to the layout.
    SDL_TouchDeviceType dt = SDL_GetTouchDeviceType(e->tfinger.touchId);
    if (dt == SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE || dt == SDL_TOUCH_DEVICE_INDIRECT_RELATIVE)
        return 0;
    if (out_w <= 0 || out_h <= 0) return 0;
    layout(out_w, out_h);
    // SDL gives finger positions as fractions of the window, so 0.5 of a width of 2400 becomes
    // 1200.
    float x = e->tfinger.x * (float)out_w, y = e->tfinger.y * (float)out_h;
    finger_slot *slot = NULL;
    for (finger_slot &f : fingers)
        if (f.active && f.finger_id == e->tfinger.fingerId) {
            slot = &f;
            break;
        }
    // This comes before the test of playing, so a finger lifted while the game is not being played
    // still frees its slot.
    if (slot && e->type != SDL_FINGERDOWN) {
        slot->x = x;
        slot->y = y;
        if (e->type == SDL_FINGERMOTION) return 0;
        // MENU acts on release, and just when the finger both started there and is let go there; x
        // and y are those of the release.
        int tap = slot->control == CTL_MENU && in_box(lay.box_menu, 2 * lay.unit_px, x, y);
        slot->active = 0;
        return tap;
    }
    // A finger without a slot landed outside the controls, landed while not playing, or was
    // dropped since. It stays ignored until its next down.
    if (!slot && e->type != SDL_FINGERDOWN) return 0;
    hidden = 0;
    if (!playing) return 0;
    int ctl = control_at(x, y);
    if (ctl == CTL_NONE) {
        // The slot is set here when a down repeats an id that is still active; now that it hits no
        // control, the old hold must end.
        if (slot) slot->active = 0;
        return 0;
    }
    // A repeated down reuses its own slot, so that no id ever occupies two.
    if (!slot)
        for (finger_slot &f : fingers)
            if (!f.active) {
                slot = &f;
                break;
            }
    if (!slot) return 0;  // all ten in use
    slot->finger_id = e->tfinger.fingerId;
    slot->control = ctl;
    slot->x = x;
    slot->y = y;
    slot->active = 1;
    return 0;
}

// ---- drawing

static SDL_Color colour_of(Uint32 c)
{
    return SDL_Color{(Uint8)(c & 0xff), (Uint8)(c >> 8 & 0xff), (Uint8)(c >> 16 & 0xff),
                     (Uint8)(c >> 24)};
}

// A triangle fan from (cx, cy) over n outline points, one colour.
static void fill_fan(SDL_Renderer *r, float cx, float cy, const SDL_FPoint *pts, int n,
                     Uint32 colour)
{
    enum { MAX_PTS = 48 };
    SDL_Vertex v[MAX_PTS + 1];
    int idx[MAX_PTS * 3];
    // Keeps both arrays within bounds; the circle, with 48 points, uses them fully.
    if (n > MAX_PTS) n = MAX_PTS;
    if (n < 2) return;
    SDL_Color c = colour_of(colour);
    v[0] = SDL_Vertex{{cx, cy}, c, {0, 0}};
    for (int i = 0; i < n; i++) {
        v[i + 1] = SDL_Vertex{pts[i], c, {0, 0}};
        idx[3 * i] = 0;
        idx[3 * i + 1] = i + 1;
        // The last triangle closes the outline: with n = 48 and i = 47 this gives (48 % 48) + 1 =
        // 1, the first outline vertex. The outline may be concave, as the cross is, provided each
        // edge can be seen from the centre.
        idx[3 * i + 2] = (i + 1) % n + 1;
    }
    SDL_RenderGeometry(r, NULL, v, n + 1, idx, 3 * n);
}

static void fill_circle(SDL_Renderer *r, float cx, float cy, float rad, Uint32 colour)
{
    SDL_FPoint p[48];
    for (int i = 0; i < 48; i++) {
        // 48 steps of 7.5 degrees make the full turn.
        double a = i * 7.5 * M_PI / 180.0;
        p[i] = SDL_FPoint{cx + rad * (float)cos(a), cy + rad * (float)sin(a)};
    }
    fill_fan(r, cx, cy, p, 48, colour);
}

static void fill_round_box(SDL_Renderer *r, float cx, float cy, float w, float h, float rad,
                           Uint32 colour)
{
    // A larger radius would push the corner centres past each other. At exactly half the height
    // the box becomes a pill, which is what draw_box asks for.
    if (rad > w / 2) rad = w / 2;
    if (rad > h / 2) rad = h / 2;
    // Corner centres, going round with screen y down: bottom right first.
    const float ccx[4] = {cx + w / 2 - rad, cx - w / 2 + rad, cx - w / 2 + rad, cx + w / 2 - rad};
    const float ccy[4] = {cy + h / 2 - rad, cy + h / 2 - rad, cy - h / 2 + rad, cy - h / 2 + rad};
    SDL_FPoint p[36];
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < 9; i++) {
            // Each corner sweeps a quarter turn in 8 steps of 11.25 degrees, both ends included,
            // hence 9 points.
            double a = (c * 90.0 + i * 11.25) * M_PI / 180.0;
            p[c * 9 + i] = SDL_FPoint{ccx[c] + rad * (float)cos(a), ccy[c] + rad * (float)sin(a)};
        }
    fill_fan(r, cx, cy, p, 36, colour);
}

// A plus shape with arms reaching `reach` from the centre, `width` wide.
static void fill_cross(SDL_Renderer *r, float cx, float cy, float reach, float width,
                       Uint32 colour)
{
    float a = width / 2, R = reach;
    const float xs[12] = {a, a, R, R, a, a, -a, -a, -R, -R, -a, -a};
    const float ys[12] = {-R, -a, -a, a, a, R, R, a, a, -a, -a, -R};
    SDL_FPoint p[12];
    for (int i = 0; i < 12; i++) p[i] = SDL_FPoint{cx + xs[i], cy + ys[i]};
    fill_fan(r, cx, cy, p, 12, colour);
}

static void label(SDL_Renderer *r, float cx, float cy, float size, const char *text, int pressed)
{
    // Glyphs are 7 rows high per step of scale. A button of radius 86.4 asks for 64.8, giving
    // scale 9 and text 63 pixels high, centred by the 3.5 * k below.
    int k = (int)(size / 7);
    if (k < 1) k = 1;
    int x = (int)lroundf(cx - font_width(text, k) / 2.0f);
    int y = (int)lroundf(cy - 3.5f * k);
    font_draw(r, x, y, k, pressed ? 0xe6ffffffu : 0xa0ffffffu, 1, text);
}

static void draw_button(SDL_Renderer *r, const circle_ctl &c, const char *text, int pressed)
{
    fill_circle(r, c.x, c.y, 1.07f * c.r, COL_SHADOW);
    fill_circle(r, c.x, c.y, c.r, pressed ? COL_PRESSED : fill);
    label(r, c.x, c.y, 0.75f * c.r, text, pressed);
}

static void draw_box(SDL_Renderer *r, const box_ctl &b, const char *text, int pressed)
{
    float u = lay.unit_px;
    fill_round_box(r, b.x, b.y, b.w + u, b.h + u, u / 2 + b.h / 2, COL_SHADOW);
    fill_round_box(r, b.x, b.y, b.w, b.h, b.h / 2, pressed ? COL_PRESSED : fill);
    label(r, b.x, b.y, 0.5f * b.h, text, pressed);
}

void touchpad_draw(SDL_Renderer *r, int out_w, int out_h)
{
    if (!enabled || hidden || out_w <= 0 || out_h <= 0) return;
    // Must come before touchpad_buttons, which tests fingers against the stored layout.
    layout(out_w, out_h);
    // The fans have no texture and take the renderer's blend mode; without blending the colours
    // would come out opaque.
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    int bits = touchpad_buttons();
    const circle_ctl &d = lay.dpad;
    fill_cross(r, d.x, d.y, 1.06f * d.r, 0.78f * d.r, COL_SHADOW);
    fill_cross(r, d.x, d.y, d.r, 0.66f * d.r, fill);
    float g = 0.66f * d.r;
    for (const dir_rec &dr : dirs) {
        int on = (bits & dr.bit) != 0;
        if (on) {
            // The highlight is centred at 0.55 r and is 0.9 r long, so it covers the arm from 0.1
            // r to its tip at 1.0 r.
            float bx = d.x + dr.dx * 0.55f * d.r, by = d.y + dr.dy * 0.55f * d.r;
            float along = 0.9f * d.r;
            float w = dr.dx != 0 ? along : g, h = dr.dx != 0 ? g : along;
            fill_round_box(r, bx, by, w, h, 0.1f * g, lit);
        }
        // The arrow's tip lies at about 0.82 r and its base at 0.58 r. Swapping dx and dy with one
        // sign changed gives the sideways direction for the two base corners.
        float s = 0.3f * g;
        float px = d.x + dr.dx * 0.62f * d.r, py = d.y + dr.dy * 0.62f * d.r;
        float bx = px - dr.dx * 0.2f * s, by = py - dr.dy * 0.2f * s;
        SDL_FPoint tri[3] = {{px + dr.dx * s, py + dr.dy * s},
                             {bx - dr.dy * 0.75f * s, by + dr.dx * 0.75f * s},
                             {bx + dr.dy * 0.75f * s, by - dr.dx * 0.75f * s}};
        float cx = (tri[0].x + tri[1].x + tri[2].x) / 3, cy = (tri[0].y + tri[1].y + tri[2].y) / 3;
        fill_fan(r, cx, cy, tri, 3, on ? 0xe6ffffffu : 0x6effffffu);
    }
    draw_button(r, lay.btn_b, "B", (bits & PAD_B) != 0);
    draw_button(r, lay.btn_a, "A", (bits & PAD_A) != 0);
    // MENU has no pad bit, so its pressed look comes from the slots.
    int menu_held = 0;
    for (const finger_slot &f : fingers)
        if (f.active && f.control == CTL_MENU) menu_held = 1;
    draw_box(r, lay.box_select, "SELECT", (bits & PAD_SELECT) != 0);
    draw_box(r, lay.box_start, "START", (bits & PAD_START) != 0);
    draw_box(r, lay.box_menu, "MENU", menu_held);
}

// ---- self-test

static int send(Uint32 type, SDL_FingerID id, float x, float y, int playing)
{
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = type;
    e.tfinger.touchId = 77;
    e.tfinger.fingerId = id;
    e.tfinger.x = x / (float)lay.out_w;
    e.tfinger.y = y / (float)lay.out_h;
    return touchpad_handle_event(&e, lay.out_w, lay.out_h, playing);
}

static int failures;

static void check(int ok, const char *name)
{
    if (!ok) {
        printf("touch-test: FAILED %s\n", name);
        failures++;
    }
}

int touchpad_selftest(void)
{
    int was_enabled = enabled;
    failures = 0;
    touchpad_enable(1);
    memset(&lay, 0, sizeof lay);
    layout(2400, 1080);
    // Test positions are derived from the layout, so they follow if the controls are moved.
    const float r = lay.dpad.r, u = lay.unit_px;
    const float dx = lay.dpad.x, dy = lay.dpad.y;
    const float ax = lay.btn_a.x, ay = lay.btn_a.y, bx = lay.btn_b.x, by = lay.btn_b.y;
    const float cx = lay.out_w / 2.0f, cy = lay.out_h / 2.0f;

    send(SDL_FINGERDOWN, 1, dx + 0.8f * r, dy, 1);
    check(touchpad_buttons() == PAD_RIGHT, "d-pad right");
    send(SDL_FINGERMOTION, 1, dx, dy + 0.8f * r, 1);
    check(touchpad_buttons() == PAD_DOWN, "slide to down");
    send(SDL_FINGERMOTION, 1, dx + 0.6f * r, dy + 0.6f * r, 1);
    check(touchpad_buttons() == (PAD_DOWN | PAD_RIGHT), "diagonal down-right");
    send(SDL_FINGERMOTION, 1, dx - 0.8f * r, dy - 0.25f * r, 1);
    check(touchpad_buttons() == PAD_LEFT, "near left is left (narrow diagonals)");
    // Every sector bound, 5 degrees to either side (angles with y down).
    static const struct {
        int deg, bits;
    } bounds[] = {
        {25, PAD_RIGHT}, {35, PAD_DOWN | PAD_RIGHT}, {55, PAD_DOWN | PAD_RIGHT}, {65, PAD_DOWN},
        {115, PAD_DOWN}, {125, PAD_DOWN | PAD_LEFT}, {145, PAD_DOWN | PAD_LEFT}, {155, PAD_LEFT},
        {205, PAD_LEFT}, {215, PAD_LEFT | PAD_UP}, {235, PAD_LEFT | PAD_UP}, {245, PAD_UP},
        {295, PAD_UP}, {305, PAD_UP | PAD_RIGHT}, {325, PAD_UP | PAD_RIGHT}, {335, PAD_RIGHT}};
    int bounds_ok = 1;
    for (const auto &b : bounds) {
        double a = b.deg * M_PI / 180.0;
        send(SDL_FINGERMOTION, 1, dx + 0.8f * r * (float)cos(a), dy + 0.8f * r * (float)sin(a), 1);
        if (touchpad_buttons() != b.bits) bounds_ok = 0;
    }
    check(bounds_ok, "d-pad sectors: 5 degrees either side of every bound");
    send(SDL_FINGERMOTION, 1, dx + 0.05f * r, dy, 1);
    check(touchpad_buttons() == 0, "the centre is no direction");
    send(SDL_FINGERMOTION, 1, dx, dy - 2.5f * r, 1);
    check(touchpad_buttons() == PAD_UP, "the d-pad keeps its finger beyond its edge");
    send(SDL_FINGERUP, 1, dx, dy - 2.5f * r, 1);
    check(touchpad_buttons() == 0, "lifted");

    send(SDL_FINGERDOWN, 2, ax, ay, 1);
    check(touchpad_buttons() == PAD_A, "A");
    send(SDL_FINGERMOTION, 2, (ax + bx) / 2, (ay + by) / 2, 1);
    check(touchpad_buttons() == (PAD_A | PAD_B), "between A and B: both");
    send(SDL_FINGERMOTION, 2, bx, by, 1);
    check(touchpad_buttons() == PAD_B, "slid onto B");
    send(SDL_FINGERDOWN, 3, dx, dy - 0.8f * r, 1);
    check(touchpad_buttons() == (PAD_B | PAD_UP), "two fingers: B and up");
    send(SDL_FINGERUP, 2, bx, by, 1);
    send(SDL_FINGERUP, 3, dx, dy - 0.8f * r, 1);
    check(touchpad_buttons() == 0, "both lifted");

    const box_ctl &st = lay.box_start, &se = lay.box_select, &mn = lay.box_menu;
    send(SDL_FINGERDOWN, 4, st.x, st.y, 1);
    check(touchpad_buttons() == PAD_START, "Start");
    send(SDL_FINGERMOTION, 4, st.x, st.y - 20 * u, 1);
    check(touchpad_buttons() == 0, "slid off Start");
    send(SDL_FINGERUP, 4, st.x, st.y - 20 * u, 1);
    send(SDL_FINGERDOWN, 5, se.x, se.y, 1);
    send(SDL_FINGERDOWN, 6, st.x, st.y, 1);
    check(touchpad_buttons() == (PAD_SELECT | PAD_START), "Select + Start together");
    send(SDL_FINGERUP, 5, se.x, se.y, 1);
    send(SDL_FINGERUP, 6, st.x, st.y, 1);

    send(SDL_FINGERDOWN, 7, mn.x, mn.y, 1);
    check(send(SDL_FINGERUP, 7, mn.x, mn.y, 1) == 1, "MENU tap");
    send(SDL_FINGERDOWN, 8, mn.x, mn.y, 1);
    check(send(SDL_FINGERUP, 8, cx, cy, 1) == 0, "MENU let go elsewhere is no tap");
    send(SDL_FINGERDOWN, 9, cx, cy, 1);
    check(touchpad_buttons() == 0, "the picture itself is no control");
    send(SDL_FINGERUP, 9, cx, cy, 1);
    // Touched with playing 0, the finger gets no slot, so its release with playing 1 has nothing
    // to act on.
    send(SDL_FINGERDOWN, 10, ax, ay, 0);
    check(touchpad_buttons() == 0, "fingers in the menu are the menu's");
    send(SDL_FINGERUP, 10, ax, ay, 1);
    check(touchpad_buttons() == 0, "and stay so after it closes");

    send(SDL_FINGERDOWN, 11, ax, ay, 1);
    SDL_Event pad;
    memset(&pad, 0, sizeof pad);
    pad.type = SDL_CONTROLLERBUTTONDOWN;
    pad.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    touchpad_handle_event(&pad, lay.out_w, lay.out_h, 1);
    // Read now, because the finger down below makes the controls visible again.
    int hid = !touchpad_visible() && touchpad_buttons() == 0;
    send(SDL_FINGERUP, 11, ax, ay, 1);
    send(SDL_FINGERDOWN, 12, bx, by, 1);
    check(hid && touchpad_visible() && touchpad_buttons() == PAD_B,
          "the next touch shows them and plays");

    // Only the enabled flag returns to its former value. The zeroed layout makes the next event or
    // draw compute one for the real output.
    enabled = was_enabled;
    hidden = 0;
    memset(fingers, 0, sizeof fingers);
    memset(&lay, 0, sizeof lay);
    printf("touch-test: %s (%d failure%s)\n", failures ? "FAILED" : "all passed", failures,
           failures == 1 ? "" : "s");
    return failures ? 1 : 0;
}
