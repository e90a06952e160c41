// Numbering and naming: routines in ascending order of their lowest entry,
// named r_bNN_WWWW_XXXX after it; the routines holding the NMI and IRQ
// vector targets get _nmi and _irq. Builds each unit's entry table.
#include "native/tr.h"
#include <algorithm>
#include <cstdio>

void tr_name(void)
{
    u16 nmi = tr_vector(0), irq = tr_vector(2);
    for (tr_unit *u : tr.units) {
        for (tr_routine &r : u->routines) {
            std::sort(r.entries.begin(), r.entries.end());
            r.lowest = r.entries.front();
        }
        std::vector<int> idx(u->routines.size());
        for (size_t i = 0; i < idx.size(); i++)
            idx[i] = (int)i;
        std::sort(idx.begin(), idx.end(),
                  [u](int a, int b) { return u->routines[a].lowest < u->routines[b].lowest; });
        std::vector<tr_routine> sorted;
        std::vector<int> renum(idx.size());
        for (size_t k = 0; k < idx.size(); k++) {
            sorted.push_back(u->routines[idx[k]]);
            renum[idx[k]] = (int)k;
        }
        u->routines.swap(sorted);
        for (int &g : u->group)
            if (g >= 0)
                g = renum[g];
        for (size_t k = 0; k < u->routines.size(); k++) {
            tr_routine &r = u->routines[k];
            r.number = (int)k + 1;
            char nm[40];
            snprintf(nm, sizeof nm, "r_%s_%04X", u->name.c_str(), r.lowest);
            r.name = nm;
            for (u16 a : r.entries)
                u->entry[a - u->base] = (u16)r.number;
        }
        if (tr.fixed[3]) {
            if (tr_in_window(u, nmi) && u->group[nmi - u->base] >= 0)
                u->routines[u->group[nmi - u->base]].name += "_nmi";
            if (tr_in_window(u, irq) && u->group[irq - u->base] >= 0)
                u->routines[u->group[irq - u->base]].name += "_irq";
        }
    }
}

// Every non-zero cell must name a routine that has a case for exactly that
// address; a cell the dispatcher follows into a routine without its case
// would return unchanged and be dispatched again forever.
int tr_check_tables(const tr_unit *u, const u16 *entry)
{
    int bad = 0;
    for (int off = 0; off < TR_BANK_SIZE; off++) {
        u16 k = entry[off];
        u16 a = (u16)(u->base + off);
        if (!k) {
            if (u->insn[off]) {
                tr_error("bank %d $%04X: translated instruction without an entry cell", u->bank, a);
                bad++;
            }
            continue;
        }
        if (k > u->routines.size()) {
            tr_error("bank %d $%04X: entry cell names routine %u, the unit has %zu", u->bank, a, k,
                     u->routines.size());
            bad++;
            continue;
        }
        const tr_routine &r = u->routines[k - 1];
        if (!std::binary_search(r.entries.begin(), r.entries.end(), a)) {
            tr_error("bank %d $%04X: entry cell names routine %u (%s), which has no case for it",
                     u->bank, a, k, r.name.c_str());
            bad++;
        }
    }
    return bad ? -1 : 0;
}
