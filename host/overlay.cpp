// On-screen messages and overlays. Sizes are multiples of s from the output
// height (1 below 240 lines, h / 240 up to 1,679, else 6); the margin is 6 s.
#include "host/overlay.h"
#include <cstdarg>
#include <cstdio>
#include "host/font.h"
#include "host/touchpad.h"

// Draws the touch controls, a short message and the achievement notice over a finished frame. osd
// stores one message and its end time, which overlays_draw compares with the time passed in;
// draw_overlays fetches the notice and supplies the shared renderer. The menu passes full as 0, so
// there only the notice appears.
extern SDL_Renderer *renderer;
double now_ms(void);
int ach_toast(char *title, int title_size, char *text, int text_size, double *age);

char osd_text[200];
double osd_until;

static const Uint32 COL_MSG = 0xfff2eee8u;      // (232, 238, 242)
static const Uint32 COL_NOTICE = 0xff3cbef0u;   // (240, 190, 60)

// A new message replaces the one showing and restarts the 2200 ms. Text beyond 199 characters is
// cut.
void osd(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(osd_text, sizeof osd_text, fmt, ap);
    va_end(ap);
    osd_until = now_ms() + 2200;
    printf("%s\n", osd_text);
    fflush(stdout);
}

static void box(SDL_Renderer *r, int x, int y, int w, int h, Uint8 cr, Uint8 cg, Uint8 cb,
                Uint8 a)
{
    SDL_Rect rc = {x, y, w, h};
    SDL_SetRenderDrawColor(r, cr, cg, cb, a);
    SDL_RenderFillRect(r, &rc);
}

void overlays_draw(SDL_Renderer *r, int full, double now, int have_notice, const char *title,
                   const char *text, double age)
{
    int w = 0, h = 0;
    if (!r || SDL_GetRendererOutputSize(r, &w, &h) != 0) return;
    int s = h < 240 ? 1 : h < 1680 ? h / 240 : 6;
    int m = 6 * s;
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    if (full) {
        touchpad_draw(r, w, h);
        if (now < osd_until) {
            // With the touch controls visible the message moves to the top.
            int bx = m, by = touchpad_visible() ? m : h - 20 * s - m;
            box(r, bx, by, font_width(osd_text, s) + 15 * s, 20 * s, 10, 14, 18, 200);
            box(r, bx, by, 2 * s, 20 * s, 53, 196, 162, 255);
            font_draw(r, m + bx + 3 * s, m + by, s, COL_MSG, 0, osd_text);
        }
    }
    if (have_notice) {
        int tw = font_width(title, s), dw = font_width(text, s);
        int e = 15 * s + (tw > dw ? tw : dw);
        // The notice slides in from the right edge until age reaches 0.3. With w = 1920, m = 24
        // and e = 400, x starts at 1920, is 1708 at age 0.15 and rests at 1496. A negative age is
        // held at the start.
        double f = age < 0.3 ? 1.0 - age / 0.3 : 0.0;
        if (f > 1.0) f = 1.0;
        int x = w + (int)((m + e) * f) - e - m, y = m;
        box(r, x, y, e, 29 * s, 10, 14, 18, 215);
        box(r, x, y, 2 * s, 29 * s, 240, 190, 60, 255);
        font_draw(r, m + x + 3 * s, m + y, s, COL_NOTICE, 0, title);
        font_draw(r, m + x + 3 * s, m + y + 9 * s, s, COL_MSG, 0, text);
    }
}

void draw_overlays(int full)
{
    char title[96] = "", text[200] = "";
    double age = 0;
    int have = ach_toast(title, sizeof title, text, sizeof text, &age);
    overlays_draw(renderer, full, now_ms(), have, title, text, age);
}
