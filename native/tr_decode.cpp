// Decoding: every address that a seed reaches along fall-through, branch and
// jump edges is decoded as an instruction, data included. Transfers into the
// fixed windows from any unit seed the fixed units, so all units are decoded
// together until no new address turns up.
#include "native/tr.h"
#include "core/cpu_table.h"

struct work_item {
    tr_unit *u;
    u16 addr;
};
static std::vector<work_item> work;

int tr_insn_len(u8 op)
{
    return 1 + cpu_operand_len(cpu_ops[op].mode);
}

int tr_in_window(const tr_unit *u, u16 addr)
{
    return (u16)(addr - u->base) < TR_BANK_SIZE;
}

static int is_jam(u8 op)
{
    return (op & 0x0F) == 0x02 && op != 0x82 && op != 0xA2 && op != 0xC2 && op != 0xE2;
}

void tr_flow_of(const tr_unit *u, u16 addr, tr_flow *f)
{
    int off = addr - u->base;
    u8 op = u->rom[off];
    const cpu_opinfo *oi = &cpu_ops[op];
    u16 next = (u16)(addr + tr_insn_len(op));
    f->n = 0;
    auto add = [f](u16 to, u8 kind) {
        f->to[f->n] = to;
        f->kind[f->n] = kind;
        f->n++;
    };
    if (op == 0x4C) {                         // JMP abs
        add((u16)(u->rom[off + 1] | u->rom[off + 2] << 8), TR_JUMP);
    } else if (op == 0x6C || op == 0x60 || op == 0x40 || is_jam(op)) {
        // JMP (ind), RTS, RTI, JAM: nothing follows on this path
    } else if (op == 0x20) {                  // JSR: the return point, and the target
        add(next, TR_FALL);
        add((u16)(u->rom[off + 1] | u->rom[off + 2] << 8), TR_CALL);
    } else if (op == 0x00) {                  // BRK
        add((u16)(addr + tr_cfg.brk_next), TR_FALL);
    } else if (oi->mode == AM_REL) {
        add(next, TR_FALL);
        add((u16)(next + (s8)u->rom[off + 1]), TR_BRANCH);
    } else {
        add(next, TR_FALL);
    }
}

void tr_visit(tr_unit *u, u16 addr)
{
    work.push_back({u, addr});
}

void tr_decode(void)
{
    while (!work.empty()) {
        work_item w = work.back();
        work.pop_back();
        tr_unit *u = w.u;
        int off = w.addr - u->base;
        if (u->insn[off] || u->straddle[off])
            continue;
        int len = tr_insn_len(u->rom[off]);
        if (off + len > TR_BANK_SIZE) {
            // Its operand lies in the next window, whose bank is known only
            // at run time: left to the interpreter.
            u->straddle[off] = 1;
            continue;
        }
        u->insn[off] = 1;
        tr_flow f;
        tr_flow_of(u, w.addr, &f);
        for (int i = 0; i < f.n; i++) {
            if (tr_in_window(u, f.to[i])) {
                if (f.kind[i] == TR_CALL)
                    tr_seed(u, f.to[i]);
                else
                    tr_visit(u, f.to[i]);
            } else {
                tr_transfer(f.to[i]);
            }
        }
    }
}
