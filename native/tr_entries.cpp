// Entry choice: the slots of every $A000 unit, the vector targets, and every
// address of a fixed window ($8000 or $E000) that translated code of any unit
// transfers control to. A transfer into $A000-$BFFF or $C000-$DFFF is not
// attributed to a bank: the bank mapped there is known only at run time.
#include "native/tr.h"
#include <algorithm>

void tr_seed(tr_unit *u, u16 addr)
{
    int off = addr - u->base;
    if (!u->seed[off]) {
        u->seed[off] = 1;
        tr_visit(u, addr);
    }
}

void tr_transfer(u16 target)
{
    int w = (target >> 13) & 3;
    if (target >= 0x8000 && tr.fixed[w])
        tr_seed(tr.fixed[w], target);
}

u16 tr_vector(int which)
{
    const tr_unit *u = tr.fixed[3];
    if (!u)
        return 0;
    int off = 0x1FFA + which * 2;
    return (u16)(u->rom[off] | u->rom[off + 1] << 8);
}

// The sixteen slots of the switchable window: $A002-$A01D and $B00E-$B01D,
// three bytes apart.
static const u16 slots[16] = {0xA002, 0xA005, 0xA008, 0xA00B, 0xA00E, 0xA011, 0xA014, 0xA017,
                              0xA01A, 0xA01D, 0xB00E, 0xB011, 0xB014, 0xB017, 0xB01A, 0xB01D};

void tr_initial_seeds(void)
{
    for (tr_unit *u : tr.units)
        if (u->window == 1)
            for (u16 s : slots)
                tr_seed(u, s);
    if (tr.fixed[3])
        for (int i = 0; i < 3; i++)
            tr_transfer(tr_vector(i));
}

// Visiting order of the partition: the configured slots first (in the given
// order), then every other seed in ascending address order.
void tr_order_seeds(void)
{
    for (tr_unit *u : tr.units) {
        u->order.clear();
        if (u->window == 1)
            for (u16 a : tr_cfg.first)
                if (tr_in_window(u, a) && u->seed[a - u->base] &&
                    std::find(u->order.begin(), u->order.end(), a) == u->order.end())
                    u->order.push_back(a);
        for (int off = 0; off < TR_BANK_SIZE; off++) {
            u16 a = (u16)(u->base + off);
            if (u->seed[off] && std::find(u->order.begin(), u->order.end(), a) == u->order.end())
                u->order.push_back(a);
        }
    }
}
