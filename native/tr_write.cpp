// Writing the outputs: every file goes to a temporary name first; only when
// all of them are written and closed are they renamed into place. On any
// failure the temporaries and any older outputs of the same names are
// removed, so no stale unit can be compiled by a later build.
#include "native/tr.h"
#include <cstdio>
#include "core/cart.h"

size_t (*tr_fwrite)(const void *, size_t, size_t, FILE *) = fwrite;

static void drop(const std::vector<std::string> &names, const char *suffix)
{
    for (const std::string &n : names)
        remove((n + suffix).c_str());
}

// Removes the outputs a run would write, for a run that failed early.
void tr_remove_outputs(const char *dir)
{
    for (int c : tr_cfg.cells) {
        char nm[32];
        snprintf(nm, sizeof nm, "/b%02d_%04X.cpp", c / 4, 0x8000 + (c & 3) * 0x2000);
        remove((std::string(dir) + nm).c_str());
        remove((std::string(dir) + nm + ".tmp").c_str());
    }
    remove((std::string(dir) + "/recomp_units.cpp").c_str());
    remove((std::string(dir) + "/recomp_units.cpp.tmp").c_str());
    remove((std::string(dir) + "/known_roms.cpp").c_str());
    remove((std::string(dir) + "/known_roms.cpp.tmp").c_str());
    remove((std::string(dir) + "/known_first.inc").c_str());
    remove((std::string(dir) + "/known_first.inc.tmp").c_str());
}

int tr_write_outputs(const char *dir)
{
    std::vector<std::string> names, texts;
    for (const tr_unit *u : tr.units) {
        if (tr_check_tables(u, u->entry) != 0)
            continue;
        names.push_back(std::string(dir) + "/" + u->name + ".cpp");
        texts.push_back(tr_emit_unit(u));
    }
    names.push_back(std::string(dir) + "/recomp_units.cpp");
    texts.push_back(tr_emit_table());
    if (!tr_cfg.known_label.empty()) {
        names.push_back(std::string(dir) + "/known_roms.cpp");
        texts.push_back(tr_emit_known());
        names.push_back(std::string(dir) + "/known_first.inc");
        texts.push_back(tr_emit_known_first());
    }
    if (!tr.errors.empty()) {
        drop(names, "");
        return -1;
    }
    for (size_t i = 0; i < names.size(); i++) {
        std::string tmp = names[i] + ".tmp";
        FILE *f = nes_fopen(tmp.c_str(), "wb");
        if (!f) {
            tr_error("%s: cannot create", tmp.c_str());
            break;
        }
        size_t n = tr_fwrite(texts[i].data(), 1, texts[i].size(), f);
        int closed = fclose(f);
        if (n != texts[i].size() || closed != 0) {
            tr_error("%s: write failed", tmp.c_str());
            break;
        }
    }
    if (tr.errors.empty())
        for (const std::string &n : names)
            if (rename((n + ".tmp").c_str(), n.c_str()) != 0) {
                tr_error("%s: cannot rename into place", n.c_str());
                break;
            }
    if (!tr.errors.empty()) {
        drop(names, ".tmp");
        drop(names, "");
        return -1;
    }
    return 0;
}
