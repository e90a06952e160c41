// Translator settings, the unit list and the run of all stages.
#include "native/tr.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

tr_config tr_cfg;
tr_state tr;

// The game's unit list: the $A000 window of banks 0-29 that hold code or
// data the slots reach, bank 30 at $8000 and bank 31 at $E000.
static const char default_units[] =
    "0 A000\n1 A000\n3 A000\n4 A000\n7 A000\n8 A000\n9 A000\n10 A000\n11 A000\n"
    "12 A000\n13 A000\n14 A000\n17 A000\n18 A000\n21 A000\n22 A000\n23 A000\n"
    "24 A000\n25 A000\n26 A000\n27 A000\n28 A000\n29 A000\n30 8000\n31 E000\n";

void tr_defaults(void)
{
    tr_cfg = tr_config{};
    tr_cfg.brk_next = 1;
    tr_cfg.cap = 1200;
    tr_cfg.first = {0xB01D, 0xA017};
    tr_parse_units(default_units);
}

void tr_error(const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    tr.errors.push_back(buf);
}

std::string tr_hex4(unsigned v)
{
    char b[8];
    snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

// One unit per line: bank number and window base ("30 8000"); '#' starts a
// comment. A bank outside 0-31, another window base or a cell named twice
// is refused with its line number.
int tr_parse_units(const char *text)
{
    std::vector<int> cells;
    int line = 0, bad = 0;
    const char *p = text;
    while (*p) {
        line++;
        const char *e = strchr(p, '\n');
        std::string l = e ? std::string(p, e) : std::string(p);
        p = e ? e + 1 : p + strlen(p);
        size_t h = l.find('#');
        if (h != std::string::npos)
            l.resize(h);
        if (l.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        int bank, n = 0;
        unsigned win;
        if (sscanf(l.c_str(), " %d %x %n", &bank, &win, &n) != 2 || l[n] != 0) {
            tr_error("unit list line %d: expected \"bank window\", got \"%s\"", line, l.c_str());
            bad = 1;
            continue;
        }
        if (bank < 0 || bank >= TR_BANKS || (win != 0x8000 && win != 0xA000 && win != 0xC000 && win != 0xE000)) {
            tr_error("unit list line %d: unknown cell: bank %d window $%X", line, bank, win);
            bad = 1;
            continue;
        }
        int cell = bank * 4 + (int)((win >> 13) & 3);
        for (int c : cells)
            if (c == cell) {
                tr_error("unit list line %d: cell bank %d window $%X named twice", line, bank, win);
                bad = 1;
            }
        cells.push_back(cell);
    }
    // One bank only can be fixed in the $8000 and in the $E000 window.
    int fixed[4] = {-1, -1, -1, -1};
    for (int c : cells) {
        int w = c & 3;
        if (w == 0 || w == 3) {
            if (fixed[w] >= 0) {
                tr_error("unit list: two units in the fixed window $%X (banks %d and %d)",
                         0x8000 + w * 0x2000, fixed[w], c / 4);
                bad = 1;
            }
            fixed[w] = c / 4;
        }
    }
    if (bad)
        return -1;
    tr_cfg.cells = cells;
    return 0;
}

static void free_units(void)
{
    for (tr_unit *u : tr.units)
        delete u;
    tr.units.clear();
    memset(tr.fixed, 0, sizeof tr.fixed);
}

void tr_free(void)
{
    free_units();
    tr.prg.clear();
    tr.banks = 0;
    tr.sha1.clear();
    tr.errors.clear();
}

// Runs decode, entries, partition and naming on the PRG in tr. 0 on success;
// on failure tr.errors names every problem.
int tr_translate(void)
{
    free_units();
    if (!tr.errors.empty())
        return -1;
    for (int c : tr_cfg.cells) {
        int bank = c / 4, w = c & 3;
        if (bank >= tr.banks) {
            tr_error("unknown cell: bank %d does not exist in a dump of %d banks", bank, tr.banks);
            continue;
        }
        tr_unit *u = new tr_unit;
        memset(u->insn, 0, sizeof u->insn);
        memset(u->straddle, 0, sizeof u->straddle);
        memset(u->seed, 0, sizeof u->seed);
        memset(u->entry, 0, sizeof u->entry);
        for (int &g : u->group)
            g = -1;
        u->bank = bank;
        u->window = w;
        u->base = (u16)(0x8000 + w * 0x2000);
        char nm[32];
        snprintf(nm, sizeof nm, "b%02d_%04X", bank, u->base);
        u->name = nm;
        u->rom = &tr.prg[(size_t)bank * TR_BANK_SIZE];
        if (w == 0 || w == 3)
            tr.fixed[w] = u;
        tr.units.push_back(u);
    }
    if (!tr.errors.empty())
        return -1;
    tr_initial_seeds();
    tr_decode();
    tr_order_seeds();
    tr_partition();
    tr_name();
    for (tr_unit *u : tr.units)
        for (int off = 0; off < TR_BANK_SIZE; off++)
            if (u->seed[off] && u->straddle[off])
                tr_error("bank %d $%04X: cannot be decoded: the instruction at this seed runs past the "
                         "window end", u->bank, u->base + off);
    return tr.errors.empty() ? 0 : -1;
}
