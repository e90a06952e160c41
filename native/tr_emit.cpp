// Emission: one C++ source per unit. Each routine dispatches on cpu.pc to
// one label per instruction; every instruction counts itself, adds its
// constant cycle cost before any bus access, runs its operation with the
// operand path fixed at translation time, then runs exactly one sync.
#include "native/tr.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "core/cpu_table.h"

namespace {

// Address classes that decide which access is emitted: C_RAM below $2000 becomes a direct array
// access, C_IO from $2000 to $7FFF a slow call because the access can have effects, and C_ROM from
// $8000 up a bank-pointer read or a mapper write. C_MIXED marks an indexed range that no single
// class covers, which leaves the choice to run time.
enum { C_RAM, C_IO, C_ROM, C_MIXED };
// What a store means for the rest of the routine. A write to $8000 or above can switch the bank
// the code itself came from, so the routine has to end after it: STOP_ALWAYS when the address is
// known to lie there, STOP_RUNTIME when the emitted code must test it.
enum { STOP_NONE, STOP_ALWAYS, STOP_RUNTIME };

// Collects the text of one unit and knows where the instruction being emitted stands in its
// routine. tr_emit_unit sets the position fields before each instruction, and go_on uses them to
// choose between falling through, a goto and leaving the routine.
struct emitter {
    std::string out;
    const tr_unit *u;
    int routine;         // index of the routine being emitted
    u16 next_emitted;    // address of the instruction emitted after this one (0x10000 none)
    // Decides whether next_emitted counts at all; it is 0 for the last instruction of a routine
    // and on the taken path of a branch.
    int has_next;

    // Formats one line of emitted code, indented by four spaces and closed by a newline. Text
    // beyond 511 characters is cut off.
    void line(const char *fmt, ...)
    {
        char buf[512];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        out += "    ";
        out += buf;
        out += '\n';
    }

    // Tells whether a goto can reach address a. The group ids must equal the indices into
    // u->routines, since routine holds such an index.
    int in_routine(u16 a) const
    {
        // Has to come first: off is a valid index only for an address inside the window.
        if (!tr_in_window(u, a))
            return 0;
        int off = a - u->base;
        return u->insn[off] && u->group[off] == routine;
    }

    // The instruction is done and control goes on at t.
    void go_on(u16 t)
    {
        if (in_routine(t)) {
            // A nonzero sys_sync ends the routine with the next address in cpu.pc, so that
            // execution can resume there. Otherwise the goto is left out when the label of t
            // follows directly in the text.
            line("if (sys_sync()) { cpu.pc = 0x%04X; return; }", t);
            if (!has_next || next_emitted != t)
                line("goto L_%04X;", t);
        } else {
            if (tr_cfg.fault_double_sync)
                line("if (sys_sync()) { cpu.pc = 0x%04X; return; }", t);
            stop(t);
        }
    }

    // Ends the routine with control at t. The result of sys_sync is not tested because the routine
    // returns in either case.
    void stop(u16 t)
    {
        line("sys_sync();");
        line("cpu.pc = 0x%04X;", t);
        line("return;");
    }
};

// Takes a full 16-bit address: $1FFF is still C_RAM, $2000 is C_IO and $8000 is C_ROM.
int cls(unsigned a)
{
    if (a < 0x2000)
        return C_RAM;
    if (a < 0x8000)
        return C_IO;
    return C_ROM;
}

// Class of every address base + 0..255 (a range that wraps past $FFFF is mixed).
int range_cls(unsigned base)
{
    if (base + 255 > 0xFFFF)
        return C_MIXED;
    // Comparing the two ends is enough, because each area is one unbroken block much larger than
    // 256 bytes. Base $1F80 ends at $207F, so RAM and I/O meet and the range is C_MIXED.
    int a = cls(base), b = cls(base + 255);
    return a == b ? a : C_MIXED;
}

// Gives the C expression that reads a constant address. RAM repeats every $800 bytes, so $0812
// becomes ram[0x012]. For ROM, bits 13 and 14 pick the window and the low 13 bits the offset:
// $C123 becomes mapper.prg_ptr[2][0x0123]. The pointer is looked up at run time, so the read
// follows the current bank.
std::string read_const(unsigned a)
{
    char b[64];
    switch (cls(a)) {
    case C_RAM: snprintf(b, sizeof b, "ram[0x%03X]", a & 0x7FF); break;
    case C_IO: snprintf(b, sizeof b, "mem_read_slow(0x%04X)", a); break;
    default: snprintf(b, sizeof b, "mapper.prg_ptr[%u][0x%04X]", (a >> 13) & 3, a & 0x1FFF); break;
    }
    return b;
}

// Meant for indexed modes only: whatever is not AM_ABX or AM_ZPX gets cpu.y.
const char *index_reg(u8 mode)
{
    return (mode == AM_ABX || mode == AM_ZPX) ? "cpu.x" : "cpu.y";
}

// Opcodes ending in 2 halt the processor, except these four: $12 is a jam, while $A2 is LDX
// immediate. The test has to agree with the one in tr_decode.cpp, which follows no edge out of a
// jam.
int is_jam(u8 op)
{
    return (op & 0x0F) == 0x02 && op != 0x82 && op != 0xA2 && op != 0xC2 && op != 0xE2;
}

// The un-carried address's page is the base's page: only a page in
// $2000-$7FFF makes the dummy read observable.
void dummy_const_page(emitter &e, unsigned base)
{
    if (tr_cfg.fault_dummy_read)
        return;
    // The emitted line relies on a local ea declared before it. With base $20F8 and index $10, ea
    // is $2108 and the dummy read goes to $2008: the page of the base with the low byte of the
    // sum.
    if (cls(base & 0xFF00) == C_IO)
        e.line("mem_read_slow((u16)(0x%04X | (ea & 0xFF)));   // dummy read of the un-carried address",
               base & 0xFF00);
}

// Emits "u8 m = <operand>;" for a read-form instruction.
void emit_read(emitter &e, u8 mode, unsigned lo, unsigned w)
{
    // Each case leaves the operand in a local named m, which the operation text appended by
    // emit_insn expects.
    switch (mode) {
    case AM_IMM: e.line("u8 m = 0x%02X;", lo); break;
    case AM_ZP: e.line("u8 m = ram[0x%02X];", lo); break;
    case AM_ZPX:
    // The u8 cast keeps the sum in the zero page: $F8 + $10 reads $08, not $108.
    case AM_ZPY: e.line("u8 m = ram[(u8)(0x%02X + %s)];", lo, index_reg(mode)); break;
    case AM_ABS: e.line("u8 m = %s;", read_const(w).c_str()); break;
    case AM_ABX:
    case AM_ABY:
        // When the whole range is RAM, only the extra cycle of a page cross is left to work out.
        // Base $02F0 with index $20 gives $0310; the two differ in bit 8, so one cycle is added. A
        // base with low byte 0 cannot cross, and the test is left out.
        if (range_cls(w) == C_RAM) {
            e.line("u16 ea = (u16)(0x%04X + %s);", w, index_reg(mode));
            if (w & 0xFF)
                e.line("if ((ea ^ 0x%04X) & 0x100) cpu.cycles++;   // page cross", w);
            e.line("u8 m = ram[ea & 0x7FF];");
        } else {
            e.line("u8 m = rd_idx(0x%04X, %s);", w, index_reg(mode));
        }
        break;
    case AM_INX:
        e.line("u8 t = (u8)(0x%02X + cpu.x);", lo);
        // Both pointer bytes come from the zero page, so a pointer at $FF takes its high byte from
        // $00.
        e.line("u16 ea = (u16)(ram[t] | ram[(u8)(t + 1)] << 8);");
        e.line("u8 m = mem_read(ea);");
        break;
    case AM_INY:
        e.line("u16 p = (u16)(ram[0x%02X] | ram[0x%02X] << 8);", lo, (lo + 1) & 0xFF);
        e.line("u8 m = rd_idx(p, cpu.y);");
        break;
    }
}

// Emits the store of "v" (already computed); returns the stop kind.
int emit_store(emitter &e, u8 mode, unsigned lo, unsigned w)
{
    // A case that returns STOP_RUNTIME must declare ea in the emitted code, because emit_insn
    // appends a test of that variable.
    switch (mode) {
    case AM_ZP: e.line("ram[0x%02X] = v;", lo); return STOP_NONE;
    case AM_ZPX:
    case AM_ZPY: e.line("ram[(u8)(0x%02X + %s)] = v;", lo, index_reg(mode)); return STOP_NONE;
    case AM_ABS:
        switch (cls(w)) {
        case C_RAM: e.line("ram[0x%03X] = v;", w & 0x7FF); return STOP_NONE;
        case C_IO: e.line("mem_write_slow(0x%04X, v);", w); return STOP_NONE;
        default: e.line("mem_write_slow(0x%04X, v);   // mapper register", w); return STOP_ALWAYS;
        }
    case AM_ABX:
    case AM_ABY: {
        e.line("u16 ea = (u16)(0x%04X + %s);", w, index_reg(mode));
        // Stands before the write because the bus sees the dummy read first. Unlike a load, an
        // indexed store makes this read whether or not the page is crossed.
        dummy_const_page(e, w);
        switch (range_cls(w)) {
        case C_RAM: e.line("ram[ea & 0x7FF] = v;"); return STOP_NONE;
        case C_IO: e.line("mem_write_slow(ea, v);"); return STOP_NONE;
        case C_ROM: e.line("mem_write_slow(ea, v);   // mapper register"); return STOP_ALWAYS;
        default: e.line("mem_write(ea, v);"); return STOP_RUNTIME;
        }
    }
    case AM_INX:
        e.line("u8 t = (u8)(0x%02X + cpu.x);", lo);
        e.line("u16 ea = (u16)(ram[t] | ram[(u8)(t + 1)] << 8);");
        e.line("mem_write(ea, v);");
        return STOP_RUNTIME;
    case AM_INY:
        e.line("u16 p = (u16)(ram[0x%02X] | ram[0x%02X] << 8);", lo, (lo + 1) & 0xFF);
        e.line("u16 ea = (u16)(p + cpu.y);");
        if (!tr_cfg.fault_dummy_read)
            e.line("cpu_dummy_read((u16)((p & 0xFF00) | (ea & 0xFF)));");
        e.line("mem_write(ea, v);");
        return STOP_RUNTIME;
    }
    return STOP_NONE;
}

// The two writes of a read-modify-write above RAM, with the registers of the
// broken variant that stores its flags only after the writes.
void rmw_writes(emitter &e, const char *addr, int ram_possible)
{
    // Uses the saved values that rmw_compute emitted, so that call has to come first. The variant
    // puts the old registers back for the duration of the writes and then restores the new ones;
    // normally the writes already see the new flags.
    if (tr_cfg.fault_flags_late)
        e.line("{ u8 na = cpu.a, nc = cpu.flag_c, nz = cpu.flag_z, nn = cpu.flag_n, nv = cpu.flag_v; "
               "cpu.a = sa; cpu.flag_c = sc; cpu.flag_z = sz; cpu.flag_n = sn; cpu.flag_v = sv;");
    if (ram_possible)
        e.line("rmw_store(%s, old, v);", addr);
    else {
        // The processor writes the unchanged value back before the result, and both writes are
        // visible above RAM, so they may not be merged into one.
        e.line("mem_write_slow(%s, old);", addr);
        e.line("mem_write_slow(%s, v);", addr);
    }
    if (tr_cfg.fault_flags_late)
        e.line("cpu.a = na; cpu.flag_c = nc; cpu.flag_z = nz; cpu.flag_n = nn; cpu.flag_v = nv; }");
}

// Expects a local old and leaves the result in v. The called operation also updates the flags, and
// for some opcodes cpu.a, which is why the broken variant has to save them before this call.
void rmw_compute(emitter &e, const char *fn)
{
    if (tr_cfg.fault_flags_late)
        e.line("u8 sa = cpu.a, sc = cpu.flag_c, sz = cpu.flag_z, sn = cpu.flag_n, sv = cpu.flag_v;");
    e.line("u8 v = %s(old);", fn);
}

// Emits a whole read-modify-write and returns its stop kind, as emit_store does. In RAM one store
// is enough: the write-back of the old value would be overwritten at once and nothing could
// observe it.
int emit_rmw(emitter &e, u8 mode, unsigned lo, unsigned w, const char *fn)
{
    switch (mode) {
    case AM_ACC: e.line("cpu.a = %s(cpu.a);", fn); return STOP_NONE;
    case AM_ZP: e.line("ram[0x%02X] = %s(ram[0x%02X]);", lo, fn, lo); return STOP_NONE;
    case AM_ZPX:
        e.line("u8 t = (u8)(0x%02X + cpu.x);", lo);
        e.line("ram[t] = %s(ram[t]);", fn);
        return STOP_NONE;
    case AM_ABS:
        if (cls(w) == C_RAM) {
            e.line("ram[0x%03X] = %s(ram[0x%03X]);", w & 0x7FF, fn, w & 0x7FF);
            return STOP_NONE;
        }
        e.line("u8 old = %s;", read_const(w).c_str());
        rmw_compute(e, fn);
        {
            char a[16];
            snprintf(a, sizeof a, "0x%04X", w);
            rmw_writes(e, a, 0);
        }
        return cls(w) == C_ROM ? STOP_ALWAYS : STOP_NONE;
    case AM_ABX:
    case AM_ABY: {
        e.line("u16 ea = (u16)(0x%04X + %s);", w, index_reg(mode));
        dummy_const_page(e, w);
        int rc = range_cls(w);
        if (rc == C_RAM) {
            e.line("ram[ea & 0x7FF] = %s(ram[ea & 0x7FF]);", fn);
            return STOP_NONE;
        }
        // mem_read_slow serves a range that is all I/O; a ROM or mixed range goes through
        // mem_read, which takes any address.
        e.line(rc == C_IO ? "u8 old = mem_read_slow(ea);" : "u8 old = mem_read(ea);");
        rmw_compute(e, fn);
        // Only a mixed range can still land in RAM, so only it needs rmw_store; the other two
        // write through the slow path directly.
        rmw_writes(e, "ea", rc == C_MIXED);
        return rc == C_ROM ? STOP_ALWAYS : rc == C_IO ? STOP_NONE : STOP_RUNTIME;
    }
    case AM_INX:
        e.line("u8 t = (u8)(0x%02X + cpu.x);", lo);
        e.line("u16 ea = (u16)(ram[t] | ram[(u8)(t + 1)] << 8);");
        e.line("u8 old = mem_read(ea);");
        rmw_compute(e, fn);
        rmw_writes(e, "ea", 1);
        return STOP_RUNTIME;
    case AM_INY:
        e.line("u16 p = (u16)(ram[0x%02X] | ram[0x%02X] << 8);", lo, (lo + 1) & 0xFF);
        e.line("u16 ea = (u16)(p + cpu.y);");
        if (!tr_cfg.fault_dummy_read)
            e.line("cpu_dummy_read((u16)((p & 0xFF00) | (ea & 0xFF)));");
        e.line("u8 old = mem_read(ea);");
        rmw_compute(e, fn);
        rmw_writes(e, "ea", 1);
        return STOP_RUNTIME;
    }
    return STOP_NONE;
}

// Maps a mnemonic to the helper that computes its result. A null return tells emit_insn that the
// instruction is not a read-modify-write.
const char *rmw_fn(const char *n)
{
    static const char *const names[][2] = {
        {"ASL", "op_asl"}, {"LSR", "op_lsr"}, {"ROL", "op_rol"}, {"ROR", "op_ror"},
        {"INC", "op_inc"}, {"DEC", "op_dec"}, {"SLO", "op_slo"}, {"RLA", "op_rla"},
        {"SRE", "op_sre"}, {"RRA", "op_rra"}, {"DCP", "op_dcp"}, {"ISC", "op_isc"},
    };
    for (auto &p : names)
        if (!strcmp(p[0], n))
            return p[1];
    return nullptr;
}

int is(const char *a, const char *b) { return !strcmp(a, b); }

// Emits one labelled block: count, base cycles, operation, then the way out. Jumps, calls,
// returns, BRK and jams write their own ending; the remaining opcodes share the one at the bottom,
// which acts on the stop kind. Each path through the emitted block runs one sync, unless a fault
// setting adds another.
void emit_insn(emitter &e, u16 addr)
{
    const tr_unit *u = e.u;
    int off = addr - u->base;
    u8 op = u->rom[off];
    const cpu_opinfo &oi = cpu_ops[op];
    int len = tr_insn_len(op);
    // The operand bytes are in range because tr_decode marks an instruction only if it ends inside
    // the window.
    unsigned lo = len > 1 ? u->rom[off + 1] : 0;
    unsigned hi = len > 2 ? u->rom[off + 2] : 0;
    unsigned w = lo | hi << 8;
    u16 next = (u16)(addr + len);
    const char *n = oi.name;
    u8 mode = oi.mode;

    char dis[48];
    cpu_disasm(dis, sizeof dis, addr, op, (u8)lo, (u8)hi);
    e.out += "    // $" + tr_hex4(addr) + "  " + dis + "\n";
    // The label stands before the brace, so a goto never jumps past the initialisation of a local,
    // and every instruction can reuse names such as m, v and ea.
    e.out += "L_" + tr_hex4(addr) + ": {\n";
    e.line("sys.instructions++;");
    // A branch costs a different amount on each path, so its cycles are added further down.
    if (mode != AM_REL)
        e.line("cpu.cycles += %d;", oi.cycles);

    int stop = STOP_NONE;
    const char *fn = rmw_fn(n);

    if (mode == AM_REL) {
        static const char *const conds[][2] = {
            {"BPL", "!cpu.flag_n"}, {"BMI", "cpu.flag_n"}, {"BVC", "!cpu.flag_v"}, {"BVS", "cpu.flag_v"},
            {"BCC", "!cpu.flag_c"}, {"BCS", "cpu.flag_c"}, {"BNE", "!cpu.flag_z"}, {"BEQ", "cpu.flag_z"},
        };
        const char *cond = "0";
        for (auto &c : conds)
            if (is(c[0], n))
                cond = c[1];
        u16 target = (u16)(next + (s8)lo);
        u16 from = tr_cfg.fault_branch_cycle ? addr : next;
        // The page test starts from the address after the branch. A branch at $80FE to $8110 costs
        // 3, since $8100 and $8110 share a page; one at $80F0 to $8102 costs 4. The fault variant
        // counts from $80FE in the first case and arrives at 4.
        int taken = ((from ^ target) & 0xFF00) ? 4 : 3;
        e.line("if (%s) {", cond);
        e.line("    cpu.cycles += %d;", taken);
        size_t mark = e.out.size();
        emitter sub;
        sub.u = e.u;
        sub.routine = e.routine;
        // Forces go_on to write the goto even if the target is the next label. Without it the
        // taken path would run on into the cycles and sync of the path not taken.
        sub.has_next = 0;
        sub.next_emitted = 0;
        sub.go_on(target);
        std::string body = sub.out;
        // indent the taken path
        std::string ind;
        for (size_t i = 0; i < body.size(); i++) {
            if (i == 0 || body[i - 1] == '\n')
                ind += "    ";
            ind += body[i];
        }
        e.out.insert(mark, ind);
        e.line("}");
        // Reached only when the condition is false, because the taken path ends in a goto or a
        // return.
        e.line("cpu.cycles += 2;");
        e.go_on(next);
        e.out += "}\n";
        return;
    }

    if (op == 0x4C) {                                    // JMP abs
        e.go_on((u16)w);
    } else if (op == 0x6C) {                             // JMP (ind): the page does not carry
        // The high byte comes from the same page as the low byte: a pointer at $02FF is read from
        // $02FF and $0200.
        unsigned p2 = (w & 0xFF00) | ((w + 1) & 0xFF);
        e.line("u8 plo = %s;", read_const(w).c_str());
        e.line("u8 phi = %s;", read_const(p2).c_str());
        e.line("sys_sync();");
        e.line("cpu.pc = (u16)(plo | phi << 8);");
        e.line("return;");
    } else if (op == 0x20) {                             // JSR
        // The pushed address is the last byte of the JSR, and RTS adds 1: a call at $8000 pushes
        // $8002 and returns to $8003. Control leaves the routine even if the target lies in it.
        e.line("push16(0x%04X);", (u16)(addr + 2));
        e.stop((u16)w);
    } else if (op == 0x60) {                             // RTS
        e.line("u16 t = (u16)(pop16() + 1);");
        e.line("sys_sync();");
        e.line("cpu.pc = t;");
        e.line("return;");
    } else if (op == 0x40) {                             // RTI: I takes effect at once
        // The flags lie on top of the return address, so they are pulled first. Unlike RTS, the
        // address is used as it stands.
        e.line("cpu_set_p(pull8());");
        e.line("u16 t = pop16();");
        e.line("sys_sync();");
        e.line("cpu.pc = t;");
        e.line("return;");
    } else if (op == 0x00) {                             // BRK: a latched NMI takes it over
        e.line("push16(0x%04X);", (u16)(addr + 2));
        e.line("push8(cpu_get_p());");
        e.line("cpu.flag_i = 1;");
        // The vector has to be chosen before nmi_pending is cleared on the next line.
        e.line("u16 t = mem_read16(cpu.nmi_pending ? 0xFFFA : 0xFFFE);");
        e.line("cpu.nmi_pending = 0;");
        e.line("sys_sync();");
        e.line("cpu.pc = t;");
        e.line("return;");
    } else if (is_jam(op)) {
        e.line("cpu.jammed = 1;");
        // The program counter stays on the jam itself.
        e.stop(addr);
    } else {
        if (fn) {
            stop = emit_rmw(e, mode, lo, w, fn);
        } else if (is(n, "STA") || is(n, "STX") || is(n, "STY") || is(n, "SAX")) {
            const char *v = is(n, "STA") ? "cpu.a" : is(n, "STX") ? "cpu.x" : is(n, "STY") ? "cpu.y" : "(u8)(cpu.a & cpu.x)";
            e.line("u8 v = %s;", v);
            stop = emit_store(e, mode, lo, w);
        } else if (is(n, "SHA") || is(n, "SHX") || is(n, "SHY") || is(n, "TAS")) {
            // The byte may land anywhere once a page cross rewrites the
            // address: the write goes by the address written, and the
            // routine ends.
            if (is(n, "TAS"))
                e.line("cpu.s = cpu.a & cpu.x;");
            const char *v = is(n, "SHA") ? "(u8)(cpu.a & cpu.x)" : is(n, "SHX") ? "cpu.x" : is(n, "SHY") ? "cpu.y" : "cpu.s";
            if (mode == AM_INY) {
                e.line("u16 p = (u16)(ram[0x%02X] | ram[0x%02X] << 8);", lo, (lo + 1) & 0xFF);
                e.line("sh_store(p, cpu.y, %s);", v);
            } else {
                e.line("sh_store(0x%04X, %s, %s);", w, index_reg(mode), v);
            }
            stop = STOP_ALWAYS;
        } else if (is(n, "NOP")) {
            // A NOP with an operand still reads it. Only an I/O read can be noticed, so a RAM or
            // ROM read at a constant address is dropped; the indexed form also has to keep its
            // page-cross cycle.
            if (mode == AM_ABS && cls(w) == C_IO)
                e.line("mem_read_slow(0x%04X);", w);
            else if (mode == AM_ABX) {
                if (range_cls(w) == C_RAM) {
                    e.line("u16 ea = (u16)(0x%04X + cpu.x);", w);
                    if (w & 0xFF)
                        e.line("if ((ea ^ 0x%04X) & 0x100) cpu.cycles++;   // page cross", w);
                } else {
                    e.line("(void)rd_idx(0x%04X, cpu.x);", w);
                }
            }
        } else if (mode == AM_IMP || mode == AM_ACC) {
            static const char *const imp[][2] = {
                {"TAX", "cpu.x = cpu.a; cpu_set_zn(cpu.x);"}, {"TXA", "cpu.a = cpu.x; cpu_set_zn(cpu.a);"},
                {"TAY", "cpu.y = cpu.a; cpu_set_zn(cpu.y);"}, {"TYA", "cpu.a = cpu.y; cpu_set_zn(cpu.a);"},
                {"TSX", "cpu.x = cpu.s; cpu_set_zn(cpu.x);"}, {"TXS", "cpu.s = cpu.x;"},
                {"INX", "cpu.x++; cpu_set_zn(cpu.x);"}, {"DEX", "cpu.x--; cpu_set_zn(cpu.x);"},
                {"INY", "cpu.y++; cpu_set_zn(cpu.y);"}, {"DEY", "cpu.y--; cpu_set_zn(cpu.y);"},
                {"CLC", "cpu.flag_c = 0;"}, {"SEC", "cpu.flag_c = 1;"},
                {"CLD", "cpu.flag_d = 0;"}, {"SED", "cpu.flag_d = 1;"}, {"CLV", "cpu.flag_v = 0;"},
                {"SEI", "cpu_set_i_delayed(1);"}, {"PHA", "push8(cpu.a);"}, {"PHP", "push8(cpu_get_p());"},
                {"PLA", "cpu.a = pull8(); cpu_set_zn(cpu.a);"},
                {"PLP", "{ u8 p = pull8(); cpu_set_i_delayed((p >> 2) & 1); cpu_set_p(p); }"},
            };
            if (is(n, "CLI"))
                e.line(tr_cfg.fault_cli ? "cpu.flag_i = 0;" : "cpu_set_i_delayed(0);");
            else
                for (auto &p : imp)
                    if (is(p[0], n))
                        e.line("%s", p[1]);
        } else if (mode == AM_IMM && (is(n, "LDA") || is(n, "LDX") || is(n, "LDY"))) {
            // A constant load: the value and its flags are folded.
            const char *r = is(n, "LDA") ? "a" : is(n, "LDX") ? "x" : "y";
            e.line("cpu.%s = 0x%02X;", r, lo);
            // The flags follow from the constant: LDA #$80 sets flag_z to 0 and flag_n to 1, and
            // #$00 the other way round.
            e.line("cpu.flag_z = %d;", lo == 0);
            e.line("cpu.flag_n = %d;", lo >> 7);
        } else {
            emit_read(e, mode, lo, w);
            static const char *const rd[][2] = {
                {"LDA", "cpu.a = m; cpu_set_zn(m);"}, {"LDX", "cpu.x = m; cpu_set_zn(m);"},
                {"LDY", "cpu.y = m; cpu_set_zn(m);"}, {"LAX", "cpu.a = cpu.x = m; cpu_set_zn(m);"},
                {"ORA", "cpu.a |= m; cpu_set_zn(cpu.a);"}, {"AND", "cpu.a &= m; cpu_set_zn(cpu.a);"},
                {"EOR", "cpu.a ^= m; cpu_set_zn(cpu.a);"}, {"ADC", "op_adc(m);"}, {"SBC", "op_sbc(m);"},
                {"CMP", "op_cmp(cpu.a, m);"}, {"CPX", "op_cmp(cpu.x, m);"}, {"CPY", "op_cmp(cpu.y, m);"},
                {"BIT", "op_bit(m);"}, {"ANC", "op_anc(m);"}, {"ALR", "op_alr(m);"}, {"ARR", "op_arr(m);"},
                {"ANE", "op_ane(m);"}, {"LXA", "op_lxa(m);"}, {"SBX", "op_sbx(m);"},
                {"LAS", "cpu.a = cpu.x = cpu.s = (u8)(m & cpu.s); cpu_set_zn(cpu.a);"},
            };
            int found = 0;
            for (auto &p : rd)
                if (is(p[0], n)) {
                    e.line("%s", p[1]);
                    found = 1;
                }
            if (!found)
                tr_error("bank %d $%04X: no translation for opcode $%02X (%s)", u->bank, addr, op, n);
        }
        if (stop == STOP_ALWAYS && !tr_cfg.fault_rom_stop) {
            // Leaves even if the next instruction belongs to this routine, because another bank
            // may now be mapped at that address.
            e.stop(next);
        } else {
            // Bit 15 of ea is set exactly for $8000 to $FFFF. The emitted branch syncs and returns
            // by itself, so the ending from go_on runs only for other addresses.
            if (stop == STOP_RUNTIME && !tr_cfg.fault_rom_stop)
                e.line("if (ea & 0x8000) { sys_sync(); cpu.pc = 0x%04X; return; }   // a mapper write",
                       next);
            e.go_on(next);
        }
    }
    e.out += "}\n";
}

} // namespace

// Builds the source in one string: heading, one function per routine, the function list, the entry
// table and the unit object. The routines, groups and entry cells must already be filled in by the
// partition and naming stages. A unit without routines yields only comments and the include, and
// defines no unit object.
std::string tr_emit_unit(const tr_unit *u)
{
    emitter e;
    e.u = u;
    char buf[512];
    snprintf(buf, sizeof buf,
             "// Native unit of PRG bank %d in the $%04X window. Generated by the translator;\n"
             "// every routine is one dispatch on cpu.pc and the instructions in address order.\n"
             "#include \"native/native.h\"\n\n",
             u->bank, u->base);
    e.out += buf;
    if (u->routines.empty()) {
        e.out += "// No seed reaches code in this bank: the cell stays empty.\n";
        return e.out;
    }
    for (size_t k = 0; k < u->routines.size(); k++) {
        const tr_routine &r = u->routines[k];
        e.routine = (int)k;
        e.out += "static void " + r.name + "(void)\n{\n    switch (cpu.pc) {\n";
        // Every instruction gets a case, not just the seeds, because a sync can end the routine
        // after any of them and execution has to be able to resume there.
        for (u16 a : r.entries)
            e.out += "    case 0x" + tr_hex4(a) + ": goto L_" + tr_hex4(a) + ";\n";
        e.out += "    default: return;   // not an entry of this routine: nothing changes\n    }\n";
        for (size_t i = 0; i < r.entries.size(); i++) {
            e.has_next = i + 1 < r.entries.size();
            e.next_emitted = e.has_next ? r.entries[i + 1] : 0;
            emit_insn(e, r.entries[i]);
        }
        e.out += "}\n\n";
    }
    // The order of u->routines fixes the positions in this list, while the entry cells hold
    // numbers that start at 1, with 0 for no routine.
    e.out += "static const recomp_func funcs_" + u->name + "[] = {\n";
    for (const tr_routine &r : u->routines)
        e.out += "    " + r.name + ",\n";
    e.out += "};\n\n";
    e.out += "static const u16 entry_" + u->name + "[8192] = {\n";
    // One cell per byte of the bank, 16 to a row, which makes 512 rows.
    for (int off = 0; off < TR_BANK_SIZE; off += 16) {
        e.out += "   ";
        for (int i = 0; i < 16; i++) {
            snprintf(buf, sizeof buf, " %u,", u->entry[off + i]);
            e.out += buf;
        }
        e.out += "\n";
    }
    e.out += "};\n\n";
    // A const object at namespace scope has internal linkage in C++. The extern declaration ahead
    // of the definition makes it visible to the other source files.
    e.out += "extern const recomp_unit unit_" + u->name + ";\n";
    e.out += "const recomp_unit unit_" + u->name + " = {entry_" + u->name + ", funcs_" + u->name + "};\n";
    return e.out;
}
