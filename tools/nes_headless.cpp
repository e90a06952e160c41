// Headless runner: runs a cartridge for a number of frames without a window,
// judges public test ROMs by their result protocols, compares nestest's
// reference trace, and prints what was asked for.
//
// Exit status: 0 pass (or a run without --result), 1 fail, 2 time-out or bad input.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "core/cart.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "core/ppu.h"
#include "core/recomp.h"
#include "core/sys.h"
#include "tools/runner_extras.h"

namespace {

struct press_range {
    u8 buttons;
    long first, last;
};

struct peek_req {
    u16 addr;
    int len;
};

enum result_mode { RES_NONE, RES_BLARGG, RES_ZP, RES_SCREEN, RES_LOOP, RES_NESTEST };

struct options {
    const char *rom = nullptr;
    long frames = -1;
    result_mode mode = RES_NONE;
    u16 zp_addr = 0, loop_addr = 0;
    std::string screen_text;
    const char *nestest_log = nullptr;
    std::vector<press_range> presses;
    std::vector<peek_req> peeks;
    const char *save_state = nullptr;
    const char *load_state = nullptr;
    const char *png = nullptr;
    bool digest = false, stats = false, bench = false, native = false, capture = false;
};

void usage(void)
{
    fprintf(stderr,
            "usage: nes_headless ROM [--frames N] [--result MODE] [--nestest-log FILE]\n"
            "                    [--press BUTTONS@FIRST-LAST ...] [--peek ADDR[:LEN] ...]\n"
            "                    [--save-state FILE] [--load-state FILE] [--png FILE]\n"
            "                    [--digest] [--stats] [--mode interp|native] [--bench]\n"
            "                    [--capture]   (record the HD tile words, as the remastered textures do)\n"
            "  MODE: blargg | zp:ADDR@LOOP | screen:TEXT | loop:ADDR | nestest\n"
            "  BUTTONS: A,B,SELECT,START,UP,DOWN,LEFT,RIGHT joined by +; frames count from 0\n");
}

bool parse_hex(const char *s, u32 *out, u32 max)
{
    if (s[0] == '$')
        s++;
    else if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s += 2;
    if (!*s)
        return false;
    u32 v = 0;
    for (; *s; s++) {
        int d;
        if (*s >= '0' && *s <= '9')
            d = *s - '0';
        else if (*s >= 'a' && *s <= 'f')
            d = *s - 'a' + 10;
        else if (*s >= 'A' && *s <= 'F')
            d = *s - 'A' + 10;
        else
            return false;
        v = v * 16 + d;
        if (v > max)
            return false;
    }
    *out = v;
    return true;
}

bool parse_long(const char *s, long *out)
{
    char *end;
    errno = 0;
    long v = strtol(s, &end, 10);
    if (!*s || *end || errno || v < 0)
        return false;
    *out = v;
    return true;
}

bool parse_buttons(const std::string &s, u8 *out)
{
    static const char *names[8] = {"A", "B", "SELECT", "START", "UP", "DOWN", "LEFT", "RIGHT"};
    u8 b = 0;
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t plus = s.find('+', pos);
        std::string name = s.substr(pos, plus == std::string::npos ? std::string::npos : plus - pos);
        int i = 0;
        for (; i < 8; i++)
            if (name == names[i])
                break;
        if (i == 8)
            return false;
        b |= (u8)(1 << i);
        if (plus == std::string::npos)
            break;
        pos = plus + 1;
    }
    *out = b;
    return true;
}

bool parse_args(int argc, char **argv, options *o)
{
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
        auto need = [&](void) {
            if (!next) {
                fprintf(stderr, "nes_headless: %s needs a value\n", a);
                return false;
            }
            i++;
            return true;
        };
        if (!strcmp(a, "--frames")) {
            if (!need() || !parse_long(next, &o->frames)) {
                fprintf(stderr, "nes_headless: bad frame count\n");
                return false;
            }
        } else if (!strcmp(a, "--result")) {
            if (!need())
                return false;
            std::string m = next;
            u32 v, w;
            if (m == "blargg") {
                o->mode = RES_BLARGG;
            } else if (m == "nestest") {
                o->mode = RES_NESTEST;
            } else if (m.rfind("zp:", 0) == 0 && m.find('@') != std::string::npos) {
                size_t at = m.find('@');
                if (!parse_hex(m.substr(3, at - 3).c_str(), &v, 0xFFFF) ||
                    !parse_hex(m.substr(at + 1).c_str(), &w, 0xFFFF)) {
                    fprintf(stderr, "nes_headless: bad zp:ADDR@LOOP\n");
                    return false;
                }
                o->mode = RES_ZP;
                o->zp_addr = (u16)v;
                o->loop_addr = (u16)w;
            } else if (m.rfind("screen:", 0) == 0 && m.size() > 7) {
                o->mode = RES_SCREEN;
                o->screen_text = m.substr(7);
            } else if (m.rfind("loop:", 0) == 0 && parse_hex(m.c_str() + 5, &v, 0xFFFF)) {
                o->mode = RES_LOOP;
                o->loop_addr = (u16)v;
            } else {
                fprintf(stderr, "nes_headless: unknown result mode %s\n", next);
                return false;
            }
        } else if (!strcmp(a, "--nestest-log")) {
            if (!need())
                return false;
            o->nestest_log = next;
        } else if (!strcmp(a, "--press")) {
            if (!need())
                return false;
            std::string p = next;
            size_t at = p.find('@'), dash = p.find('-', at == std::string::npos ? 0 : at);
            press_range r;
            if (at == std::string::npos || dash == std::string::npos ||
                !parse_buttons(p.substr(0, at), &r.buttons) ||
                !parse_long(p.substr(at + 1, dash - at - 1).c_str(), &r.first) ||
                !parse_long(p.substr(dash + 1).c_str(), &r.last) || r.last < r.first) {
                fprintf(stderr, "nes_headless: bad --press %s\n", next);
                return false;
            }
            o->presses.push_back(r);
        } else if (!strcmp(a, "--peek")) {
            if (!need())
                return false;
            std::string p = next;
            size_t colon = p.find(':');
            u32 addr;
            long len = 1;
            if (!parse_hex(p.substr(0, colon).c_str(), &addr, 0xFFFF) ||
                (colon != std::string::npos &&
                 (!parse_long(p.substr(colon + 1).c_str(), &len) || len < 1 || len > 0x10000))) {
                fprintf(stderr, "nes_headless: bad --peek %s\n", next);
                return false;
            }
            o->peeks.push_back({(u16)addr, (int)len});
        } else if (!strcmp(a, "--save-state")) {
            if (!need())
                return false;
            o->save_state = next;
        } else if (!strcmp(a, "--load-state")) {
            if (!need())
                return false;
            o->load_state = next;
        } else if (!strcmp(a, "--png")) {
            if (!need())
                return false;
            o->png = next;
        } else if (!strcmp(a, "--mode")) {
            if (!need())
                return false;
            if (!strcmp(next, "native"))
                o->native = true;
            else if (strcmp(next, "interp")) {
                fprintf(stderr, "nes_headless: --mode is interp or native\n");
                return false;
            }
        } else if (!strcmp(a, "--digest")) {
            o->digest = true;
        } else if (!strcmp(a, "--stats")) {
            o->stats = true;
        } else if (!strcmp(a, "--capture")) {
            o->capture = true;
        } else if (!strcmp(a, "--bench")) {
            o->bench = true;
        } else if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
            usage();
            exit(0);
        } else if (a[0] == '-' && a[1] == '-') {
            fprintf(stderr, "nes_headless: unknown option %s\n", a);
            return false;
        } else if (!o->rom) {
            o->rom = a;
        } else if (o->frames < 0 && parse_long(a, &o->frames)) {
            // "ROM FRAMES", as the peer benchmark calls its runners
        } else {
            fprintf(stderr, "nes_headless: unexpected argument %s\n", a);
            return false;
        }
    }
    if (!o->rom) {
        usage();
        return false;
    }
    return true;
}

u8 pad_for_frame(const options &o, long frame)
{
    u8 b = 0;
    for (const press_range &r : o.presses)
        if (frame >= r.first && frame <= r.last)
            b |= r.buttons;
    return b;
}

// The text a blargg ROM leaves at $6004, without its ANSI colour sequences.
std::string blargg_text(void)
{
    std::string s;
    for (u32 a = 0x6004; a < 0x8000; a++) {
        u8 c = nes_peek((u16)a);
        if (!c)
            break;
        if (c == 0x1B) {   // ESC [ ... letter
            while (a + 1 < 0x8000) {
                u8 d = nes_peek((u16)++a);
                if ((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z') || !d)
                    break;
            }
            continue;
        }
        s += (char)c;
    }
    return s;
}

// The four nametables read as text (tile number = character code), one line per row.
std::string screen_text(void)
{
    std::string s;
    for (int nt = 0; nt < 4; nt++) {
        for (int row = 0; row < 30; row++) {
            std::string line;
            for (int col = 0; col < 32; col++) {
                u8 c = ppu_nametable_byte(nt, row * 32 + col);
                line += (c >= 0x20 && c < 0x7F) ? (char)c : ' ';
            }
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            if (!line.empty())
                s += line + "\n";
        }
    }
    return s;
}

// nestest's reference trace: one line of state before each instruction.
struct trace_line {
    unsigned pc, a, x, y, p, sp;
    int scanline, dot;
    unsigned long long cyc;
};

bool parse_trace_line(const char *l, trace_line *t)
{
    const char *pa = strstr(l, "A:"), *ppu_col = strstr(l, "PPU:"), *cy = strstr(l, "CYC:");
    if (!pa || !ppu_col || !cy || sscanf(l, "%4x", &t->pc) != 1)
        return false;
    if (sscanf(pa, "A:%2x X:%2x Y:%2x P:%2x SP:%2x", &t->a, &t->x, &t->y, &t->p, &t->sp) != 5)
        return false;
    if (sscanf(ppu_col, "PPU:%d,%d", &t->scanline, &t->dot) != 2)
        return false;
    return sscanf(cy, "CYC:%llu", &t->cyc) == 1;
}

unsigned packed_p(void)
{
    return cpu.flag_c | cpu.flag_z << 1 | cpu.flag_i << 2 | cpu.flag_d << 3 | 0x20 |
           cpu.flag_v << 6 | cpu.flag_n << 7;
}

// nestest's automatic mode: start at $C000 and follow the log line by line.
int run_nestest(const options &o)
{
    std::vector<trace_line> log;
    if (o.nestest_log) {
        FILE *f = nes_fopen(o.nestest_log, "rb");
        if (!f) {
            fprintf(stderr, "nes_headless: cannot open %s\n", o.nestest_log);
            return 2;
        }
        char line[512];
        int n = 0;
        while (fgets(line, sizeof line, f)) {
            n++;
            trace_line t;
            if (!parse_trace_line(line, &t)) {
                fprintf(stderr, "nes_headless: %s:%d: not a trace line\n", o.nestest_log, n);
                fclose(f);
                return 2;
            }
            log.push_back(t);
        }
        fclose(f);
    }
    cpu.pc = 0xC000;
    size_t steps = log.empty() ? 8991 : log.size();
    for (size_t i = 0; i < steps; i++) {
        if (!log.empty()) {
            ppu_run_to(cpu.cycles * 3);   // the PPU columns: where it stands at this instruction
            const trace_line &t = log[i];
            trace_line m = {cpu.pc, cpu.a, cpu.x, cpu.y, packed_p(), cpu.s,
                            ppu.scanline, ppu.dot, (unsigned long long)cpu.cycles};
            if (m.pc != t.pc || m.a != t.a || m.x != t.x || m.y != t.y || m.p != t.p ||
                m.sp != t.sp || m.cyc != t.cyc || m.scanline != t.scanline || m.dot != t.dot) {
                printf("nestest: mismatch at line %zu\n"
                       "  expected PC:%04X A:%02X X:%02X Y:%02X P:%02X SP:%02X PPU:%3d,%3d CYC:%llu\n"
                       "  got      PC:%04X A:%02X X:%02X Y:%02X P:%02X SP:%02X PPU:%3d,%3d CYC:%llu\n",
                       i + 1, t.pc, t.a, t.x, t.y, t.p, t.sp, t.scanline, t.dot, t.cyc, m.pc, m.a,
                       m.x, m.y, m.p, m.sp, m.scanline, m.dot, m.cyc);
                return 1;
            }
        }
        if (cpu.int_pending)
            cpu_take_interrupt();
        cpu_step();
    }
    u8 r2 = nes_peek(0x02), r3 = nes_peek(0x03);
    printf("nestest: %zu lines matched; $02 = %02X, $03 = %02X\n", log.size(), r2, r3);
    return r2 == 0 && r3 == 0 ? 0 : 1;
}

bool parked_at(u16 loop)
{
    return cpu.pc == loop && nes_peek(loop) == 0x4C && nes_peek((u16)(loop + 1)) == (loop & 0xFF) &&
           nes_peek((u16)(loop + 2)) == (loop >> 8);
}

}  // namespace

int main(int argc, char **argv)
{
    options o;
    if (!parse_args(argc, argv, &o))
        return 2;
    if (nes_load(o.rom) != 0) {
        fprintf(stderr, "nes_headless: cannot load %s\n", o.rom);
        return 2;
    }
    if (o.native) {
        if (!recomp_rom_sha1 || strcmp(cart.sha1_hex, recomp_rom_sha1) != 0) {
            fprintf(stderr,
                    "nes_headless: --mode native needs the dump this program was translated "
                    "from (sha1 %s); %s has sha1 %s\n",
                    recomp_rom_sha1 ? recomp_rom_sha1 : "none: no dump was translated", o.rom,
                    cart.sha1_hex);
            return 2;
        }
        sys.native_mode = 1;
    }
    ppu_hd_capture = o.capture;
    if (o.load_state && runner_load_state(o.load_state) != 0)
        return 2;

    if (o.mode == RES_NESTEST)
        return run_nestest(o);

    long frames = o.frames;
    if (frames < 0)
        frames = o.mode == RES_NONE ? 60 : 3600;

    int status = 0;
    bool decided = false;
    bool blargg_running = false;
    long reset_at = -1;
    int parked_frames = 0;
    std::string text;
    auto t0 = std::chrono::steady_clock::now();
    long f = 0;
    for (; f < frames && !decided; f++) {
        nes_set_pad(0, pad_for_frame(o, f));
        nes_run_frame();
        switch (o.mode) {
        case RES_BLARGG: {
            bool sig = nes_peek(0x6001) == 0xDE && nes_peek(0x6002) == 0xB0 && nes_peek(0x6003) == 0x61;
            if (!sig)
                break;
            u8 r = nes_peek(0x6000);
            if (r == 0x80) {
                blargg_running = true;
                reset_at = -1;   // a stale $81 seen just after a reset is no request
            } else if (r == 0x81) {
                blargg_running = true;
                if (reset_at < 0)
                    reset_at = f + 10;   // the ROM asks for the button held at least 100 ms
                if (f >= reset_at) {
                    nes_reset();
                    reset_at = -1;
                }
            } else if (r < 0x80 && blargg_running) {
                text = blargg_text();
                printf("%s\nresult: $%02X\n", text.c_str(), r);
                status = r == 0 ? 0 : 1;
                decided = true;
            }
            break;
        }
        case RES_ZP:
        case RES_LOOP:
            parked_frames = parked_at(o.loop_addr) ? parked_frames + 1 : 0;
            if (parked_frames >= 2) {
                decided = true;
                if (o.mode == RES_ZP) {
                    u8 v = nes_peek(o.zp_addr);
                    printf("%sresult: $%04X = $%02X\n", screen_text().c_str(), o.zp_addr, v);
                    status = v == 1 ? 0 : 1;
                } else {
                    printf("parked at $%04X\n", o.loop_addr);
                }
            }
            break;
        case RES_SCREEN:
            if (screen_text().find(o.screen_text) != std::string::npos) {
                printf("%s", screen_text().c_str());
                decided = true;
            }
            break;
        default:
            break;
        }
    }
    auto t1 = std::chrono::steady_clock::now();
    if (o.mode != RES_NONE && !decided) {
        if (o.mode == RES_BLARGG)
            printf("%s\n", blargg_text().c_str());
        else
            printf("%s", screen_text().c_str());
        if (o.mode == RES_SCREEN) {
            printf("result: screen does not show \"%s\" after %ld frames\n", o.screen_text.c_str(), f);
            status = 1;
        } else {
            printf("result: time-out after %ld frames\n", f);
            status = 2;
        }
    }

    for (const peek_req &p : o.peeks) {
        printf("peek $%04X:", p.addr);
        for (int i = 0; i < p.len; i++)
            printf(" %02X", nes_peek((u16)(p.addr + i)));
        printf("\n");
    }
    if (o.png && runner_write_png(o.png) != 0)
        status = 2;
    if (o.save_state && runner_save_state(o.save_state) != 0)
        status = 2;
    if (o.digest && runner_print_digest() != 0)
        status = 2;
    if (o.stats)
        printf("stats: frames %llu instructions %llu native_calls %llu fallback_steps %llu\n",
               (unsigned long long)sys.frames, (unsigned long long)sys.instructions,
               (unsigned long long)sys.native_calls, (unsigned long long)sys.fallback_steps);
    if (o.bench) {
        double s = std::chrono::duration<double>(t1 - t0).count();
        printf("fps: %.1f\n", s > 0 ? f / s : 0.0);
    }
    return status;
}
