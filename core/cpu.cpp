// The 6502 interpreter: power, reset, interrupts, one instruction a step and
// the frame loop.
//
// Every instruction adds its whole base cost to cpu.cycles before it touches
// the bus (a page-cross or branch cycle is added before the access that
// follows it), so every register access is seen at the end of the
// instruction. After it: catch-up of PPU and APU, then the interrupt poll.
#include "core/cpu.h"
#include <algorithm>
#include "core/cpu_ops.h"
#include "core/cpu_table.h"
#include "core/sys.h"

cpu_regs cpu;
u8 ram[2048];

// ---- operand fetch and addressing ----

static inline u8 fetch8(void)
{
    u8 v = mem_read(cpu.pc);
    cpu.pc++;
    return v;
}

// Each byte is read from the region its own address falls in; pc wraps.
static inline u16 fetch16(void)
{
    u8 lo = fetch8();
    return (u16)(lo | fetch8() << 8);
}

// (zp,X): the pointer comes from zero page, wrapping within it.
static inline u16 addr_indx(void)
{
    u8 p = (u8)(fetch8() + cpu.x);
    return (u16)(ram[p] | ram[(u8)(p + 1)] << 8);
}

// The base pointer of (zp),Y, before Y is added.
static inline u16 addr_zp_ptr(void)
{
    u8 p = fetch8();
    return (u16)(ram[p] | ram[(u8)(p + 1)] << 8);
}

// ---- instruction shapes ----

static inline void rmw_zp(u8 addr, u8 (*op)(u8))
{
    ram[addr] = op(ram[addr]);
}

static inline void rmw_mem(u16 addr, u8 (*op)(u8))
{
    u8 old = mem_read(addr);
    rmw_store(addr, old, op(old));
}

// ---- spin loops ----
//
// A short loop back that only loads, compares and tests RAM, ROM or
// cartridge RAM (a wait for the NMI handler to change a flag, a branch or
// JMP to itself) goes the same way every round once a round has left the
// registers as it found them: nothing it reads can change before the PPU or
// the APU next could do something the CPU sees (their sync deadlines), and
// no interrupt can be polled before then either. Those rounds are counted at
// once, cycles and instructions as the last round measured; their reads have
// no side effects, so no access is left out that anything could see.

enum { SPIN_BYTES = 12 };   // loop body and branch at most this far back

u8 cpu_no_spin_skip;
u64 cpu_spin_rounds;

static struct {
    u8 valid;
    u16 at;   // the branch or JMP
    u8 a, x, y, s, p;
    u64 cycles, instructions;
} spin;

void cpu_spin_forget(void)
{
    spin.valid = 0;
}

// RAM and ROM read through the inline layer without side effects; cartridge
// RAM too while no test hook watches the slow layer.
static inline int spin_plain(u16 addr, int data)
{
    if (addr < 0x2000 || addr >= 0x8000)
        return 1;
    return data && addr >= 0x6000 && !mem_slow_probe && !mem_trace;
}

// Instructions from target up to the branch or JMP at `at` when all are loads,
// compares, BIT, AND/ORA/EOR (immediate, zero page, absolute) or NOP and
// every byte read has no side effects; -1 otherwise.
static int spin_body(u16 target, u16 at)
{
    int n = 0;
    for (u16 pc = target; pc != at; n++) {
        if ((u16)(at - pc) > SPIN_BYTES || !spin_plain(pc, 0) || !spin_plain((u16)(pc + 2), 0))
            return -1;
        switch (mem_read(pc)) {
        case 0xEA:   // NOP
            pc++;
            break;
        case 0x09: case 0x29: case 0x49: case 0xA0: case 0xA2: case 0xA9:
        case 0xC0: case 0xC9: case 0xE0:   // immediate
        case 0x05: case 0x24: case 0x25: case 0x45: case 0xA4: case 0xA5: case 0xA6:
        case 0xC4: case 0xC5: case 0xE4:   // zero page
            pc += 2;
            break;
        case 0x0D: case 0x2C: case 0x2D: case 0x4D: case 0xAC: case 0xAD: case 0xAE:
        case 0xCC: case 0xCD: case 0xEC: {   // absolute
            u16 a = (u16)(mem_read((u16)(pc + 1)) | mem_read((u16)(pc + 2)) << 8);
            if (!spin_plain(a, 1))
                return -1;
            pc += 3;
            break;
        }
        default:
            return -1;
        }
    }
    return n;
}

// Called by a taken branch or JMP from `at` back to target, after its cycles
// are counted and before its sync.
[[gnu::noinline]] static void cpu_spin(u16 at, u16 target)
{
    u8 p = cpu_get_p();
    if (spin.valid && spin.at == at && spin.a == cpu.a && spin.x == cpu.x && spin.y == cpu.y &&
        spin.s == cpu.s && spin.p == p && !cpu_no_spin_skip && !cpu.nmi_pending && !cpu.i_changed &&
        !(cpu.irq_lines && !cpu.flag_i) && apu_deadline) {
        u64 dc = cpu.cycles - spin.cycles, dn = sys.instructions - spin.instructions;
        // the last cycle count at which ppu_sync and apu_sync do nothing
        u64 last = std::min<u64>(ppu_deadline / 3, apu_deadline - 1);
        // One round since the last visit, the body alone: a fixed point.
        if (dc && dc < 64 && dn && dn <= 8 && cpu.cycles < last && (int)dn - 1 == spin_body(target, at)) {
            u64 k = (last - cpu.cycles) / dc;
            cpu.cycles += k * dc;
            sys.instructions += k * dn;
            cpu_spin_rounds += k;
        }
    }
    spin.valid = 1;
    spin.at = at;
    spin.a = cpu.a;
    spin.x = cpu.x;
    spin.y = cpu.y;
    spin.s = cpu.s;
    spin.p = p;
    spin.cycles = cpu.cycles;
    spin.instructions = sys.instructions;
}

// ---- branches and jumps ----

// A taken branch costs 1 cycle more, 2 when the target is on another page.
static inline void branch(int taken)
{
    s8 off = (s8)fetch8();
    if (taken) {
        u16 target = (u16)(cpu.pc + off);
        cpu.cycles += 1 + (((cpu.pc ^ target) >> 8) & 1);
        cpu.pc = target;
        u16 at = (u16)(target - off - 2);
        if ((u16)(at - target) <= SPIN_BYTES)
            cpu_spin(at, target);
    }
}

static inline void op_jmp(void)
{
    u16 target = fetch16();
    u16 at = (u16)(cpu.pc - 3);
    cpu.pc = target;
    if ((u16)(at - target) <= SPIN_BYTES)
        cpu_spin(at, target);
}

// JMP ($xxFF) takes its high byte from $xx00: the pointer does not carry.
static inline void op_jmp_ind(void)
{
    u16 p = fetch16();
    u8 lo = mem_read(p);
    u8 hi = mem_read((u16)((p & 0xFF00) | ((p + 1) & 0xFF)));
    cpu.pc = (u16)(lo | hi << 8);
}

// JSR pushes the address of its own last byte.
static inline void op_jsr(void)
{
    u16 target = fetch16();
    push16((u16)(cpu.pc - 1));
    cpu.pc = target;
}

// BRK pushes the address two past the opcode and P with bit 4 set. An NMI
// already latched takes it over: vector $FFFA, latch cleared, B still set on
// the stack (the "36 00 00" rows of cpu_interrupts_v2 2-nmi_and_brk).
static inline void op_brk(void)
{
    push16((u16)(cpu.pc + 1));
    push8(cpu_get_p());
    cpu.flag_i = 1;
    if (cpu.nmi_pending) {
        cpu.nmi_pending = 0;
        cpu.pc = mem_read16(0xFFFA);
    } else {
        cpu.pc = mem_read16(0xFFFE);
    }
}

// PLP goes through the delayed I, like CLI and SEI.
static inline void op_plp(void)
{
    u8 p = pull8();
    cpu_set_i_delayed((p >> 2) & 1);
    cpu_set_p(p);
}

// ---- machine state ----

void cpu_power(void)
{
    cpu = cpu_regs{};
    cpu.s = 0xFD;
    cpu.flag_i = 1;
    cpu.cycles = 7;
    cpu.pc = mem_read16(0xFFFC);
    cpu_spin_forget();
}

// Nothing is written to the stack; A, X, Y and the other flags stay.
void cpu_reset(void)
{
    cpu.s -= 3;
    cpu.pc = mem_read16(0xFFFC);
    cpu.flag_i = 1;
    cpu.cycles += 7;
    cpu.nmi_pending = 0;
    cpu.nmi_line = 0;
    cpu.irq_lines = 0;
    cpu.jammed = 0;
    cpu.i_changed = 0;
    cpu.int_pending = 0;
    cpu_spin_forget();
}

// The catch-up of power-on, reset and interrupts: the PPU is run all the way.
void cpu_sync(void)
{
    ppu_run_to(cpu.cycles * 3);
    sys_sync();
}

// Takes the interrupt the last poll found due. A jammed CPU takes it too and
// stays jammed.
void cpu_take_interrupt(void)
{
    if (!cpu.int_pending)
        return;
    cpu.int_pending = 0;
    u8 p = cpu_get_p() & ~0x10;
    int nmi = cpu.nmi_pending && cpu.nmi_cycle < cpu.cycles - 1;
    push16(cpu.pc);
    push8(p);
    if (nmi) {
        cpu.nmi_pending = 0;
        cpu.pc = mem_read16(0xFFFA);
    } else {
        cpu.pc = mem_read16(0xFFFE);
        sys.irqs_taken++;
    }
    cpu.flag_i = 1;
    cpu.cycles += 7;
    sys_sync();
}

// now: the raiser's time in CPU cycles. Only the first source to assert the
// line stamps it.
void cpu_irq_raise(u8 source, u64 now)
{
    if (!cpu.irq_lines)
        cpu.irq_cycle = now;
    cpu.irq_lines |= source;
}

void cpu_irq_clear(u8 source)
{
    cpu.irq_lines &= (u8)~source;
}

// Edge-sensitive (low to high); the latch stays when the line drops again.
void cpu_nmi_update(int line_high, u64 dot_clock)
{
    if (line_high && !cpu.nmi_line) {
        cpu.nmi_pending = 1;
        cpu.nmi_cycle = dot_clock / 3;
    }
    cpu.nmi_line = line_high ? 1 : 0;
}

// ---- one instruction ----

// One instruction and the sync after it, expanded into both callers below.
[[gnu::always_inline]] static inline void cpu_exec(void)
{
    sys.instructions++;
    if (cpu.jammed) {
        cpu.cycles += 2;
        sys_sync();
        return;
    }
    u8 op = fetch8();
    cpu.cycles += cpu_ops[op].cycles;
    switch (op) {
    case 0x00: op_brk(); break;   // BRK
    case 0x01: op_ora(mem_read(addr_indx())); break;   // ORA (zp,X)
    case 0x02: cpu.pc--; cpu.jammed = 1; break;   // JAM
    case 0x03: rmw_mem(addr_indx(), op_slo); break;   // SLO (zp,X)
    case 0x04: cpu.pc++; break;   // NOP zp, operand skipped unread
    case 0x05: op_ora(ram[fetch8()]); break;   // ORA zp
    case 0x06: rmw_zp(fetch8(), op_asl); break;   // ASL zp
    case 0x07: rmw_zp(fetch8(), op_slo); break;   // SLO zp
    case 0x08: push8(cpu_get_p()); break;   // PHP
    case 0x09: op_ora(fetch8()); break;   // ORA #imm
    case 0x0A: cpu.a = op_asl(cpu.a); break;   // ASL A
    case 0x0B: op_anc(fetch8()); break;   // ANC #imm
    case 0x0C: mem_read(fetch16()); break;   // NOP abs
    case 0x0D: op_ora(mem_read(fetch16())); break;   // ORA abs
    case 0x0E: rmw_mem(fetch16(), op_asl); break;   // ASL abs
    case 0x0F: rmw_mem(fetch16(), op_slo); break;   // SLO abs
    case 0x10: branch(!cpu.flag_n); break;   // BPL
    case 0x11: op_ora(rd_idx(addr_zp_ptr(), cpu.y)); break;   // ORA (zp),Y
    case 0x12: cpu.pc--; cpu.jammed = 1; break;   // JAM
    case 0x13: rmw_mem(wr_idx(addr_zp_ptr(), cpu.y), op_slo); break;   // SLO (zp),Y
    case 0x14: cpu.pc++; break;   // NOP zp,X, operand skipped unread
    case 0x15: op_ora(ram[(u8)(fetch8() + cpu.x)]); break;   // ORA zp,X
    case 0x16: rmw_zp((u8)(fetch8() + cpu.x), op_asl); break;   // ASL zp,X
    case 0x17: rmw_zp((u8)(fetch8() + cpu.x), op_slo); break;   // SLO zp,X
    case 0x18: cpu.flag_c = 0; break;   // CLC
    case 0x19: op_ora(rd_idx(fetch16(), cpu.y)); break;   // ORA abs,Y
    case 0x1A: break;   // NOP
    case 0x1B: rmw_mem(wr_idx(fetch16(), cpu.y), op_slo); break;   // SLO abs,Y
    case 0x1C: rd_idx(fetch16(), cpu.x); break;   // NOP abs,X
    case 0x1D: op_ora(rd_idx(fetch16(), cpu.x)); break;   // ORA abs,X
    case 0x1E: rmw_mem(wr_idx(fetch16(), cpu.x), op_asl); break;   // ASL abs,X
    case 0x1F: rmw_mem(wr_idx(fetch16(), cpu.x), op_slo); break;   // SLO abs,X
    case 0x20: op_jsr(); break;   // JSR abs
    case 0x21: op_and(mem_read(addr_indx())); break;   // AND (zp,X)
    case 0x22: cpu.pc--; cpu.jammed = 1; break;   // JAM
    case 0x23: rmw_mem(addr_indx(), op_rla); break;   // RLA (zp,X)
    case 0x24: op_bit(ram[fetch8()]); break;   // BIT zp
    case 0x25: op_and(ram[fetch8()]); break;   // AND zp
    case 0x26: rmw_zp(fetch8(), op_rol); break;   // ROL zp
    case 0x27: rmw_zp(fetch8(), op_rla); break;   // RLA zp
    case 0x28: op_plp(); break;   // PLP
    case 0x29: op_and(fetch8()); break;   // AND #imm
    case 0x2A: cpu.a = op_rol(cpu.a); break;   // ROL A
    case 0x2B: op_anc(fetch8()); break;   // ANC #imm
    case 0x2C: op_bit(mem_read(fetch16())); break;   // BIT abs
    case 0x2D: op_and(mem_read(fetch16())); break;   // AND abs
    case 0x2E: rmw_mem(fetch16(), op_rol); break;   // ROL abs
    case 0x2F: rmw_mem(fetch16(), op_rla); break;   // RLA abs
    case 0x30: branch(cpu.flag_n); break;   // BMI
    case 0x31: op_and(rd_idx(addr_zp_ptr(), cpu.y)); break;   // AND (zp),Y
    case 0x32: cpu.pc--; cpu.jammed = 1; break;   // JAM
    case 0x33: rmw_mem(wr_idx(addr_zp_ptr(), cpu.y), op_rla); break;   // RLA (zp),Y
    case 0x34: cpu.pc++; break;   // NOP zp,X, operand skipped unread
    case 0x35: op_and(ram[(u8)(fetch8() + cpu.x)]); break;   // AND zp,X
    case 0x36: rmw_zp((u8)(fetch8() + cpu.x), op_rol); break;   // ROL zp,X
    case 0x37: rmw_zp((u8)(fetch8() + cpu.x), op_rla); break;   // RLA zp,X
    case 0x38: cpu.flag_c = 1; break;   // SEC
    case 0x39: op_and(rd_idx(fetch16(), cpu.y)); break;   // AND abs,Y
    case 0x3A: break;   // NOP
    case 0x3B: rmw_mem(wr_idx(fetch16(), cpu.y), op_rla); break;   // RLA abs,Y
    case 0x3C: rd_idx(fetch16(), cpu.x); break;   // NOP abs,X
    case 0x3D: op_and(rd_idx(fetch16(), cpu.x)); break;   // AND abs,X
    case 0x3E: rmw_mem(wr_idx(fetch16(), cpu.x), op_rol); break;   // ROL abs,X
    case 0x3F: rmw_mem(wr_idx(fetch16(), cpu.x), op_rla); break;   // RLA abs,X
    case 0x40: cpu_set_p(pull8()); cpu.pc = pop16(); break;   // RTI
    case 0x41: op_eor(mem_read(addr_indx())); break;   // EOR (zp,X)
    case 0x42: cpu.pc--; cpu.jammed = 1; break;   // JAM
    case 0x43: rmw_mem(addr_indx(), op_sre); break;   // SRE (zp,X)
    case 0x44: cpu.pc++; break;   // NOP zp, operand skipped unread
    case 0x45: op_eor(ram[fetch8()]); break;   // EOR zp
    case 0x46: rmw_zp(fetch8(), op_lsr); break;   // LSR zp
    case 0x47: rmw_zp(fetch8(), op_sre); break;   // SRE zp
    case 0x48: push8(cpu.a); break;   // PHA
    case 0x49: op_eor(fetch8()); break;   // EOR #imm
    case 0x4A: cpu.a = op_lsr(cpu.a); break;   // LSR A
    case 0x4B: op_alr(fetch8()); break;   // ALR #imm
    case 0x4C: op_jmp(); break;   // JMP abs
    case 0x4D: op_eor(mem_read(fetch16())); break;   // EOR abs
    case 0x4E: rmw_mem(fetch16(), op_lsr); break;   // LSR abs
    case 0x4F: rmw_mem(fetch16(), op_sre); break;   // SRE abs
    case 0x50: branch(!cpu.flag_v); break;   // BVC
    case 0x51: op_eor(rd_idx(addr_zp_ptr(), cpu.y)); break;   // EOR (zp),Y
    case 0x52: cpu.pc--; cpu.jammed = 1; break;   // JAM
    case 0x53: rmw_mem(wr_idx(addr_zp_ptr(), cpu.y), op_sre); break;   // SRE (zp),Y
    case 0x54: cpu.pc++; break;   // NOP zp,X, operand skipped unread
    case 0x55: op_eor(ram[(u8)(fetch8() + cpu.x)]); break;   // EOR zp,X
    case 0x56: rmw_zp((u8)(fetch8() + cpu.x), op_lsr); break;   // LSR zp,X
    case 0x57: rmw_zp((u8)(fetch8() + cpu.x), op_sre); break;   // SRE zp,X
    case 0x58: cpu_set_i_delayed(0); break;   // CLI
    case 0x59: op_eor(rd_idx(fetch16(), cpu.y)); break;   // EOR abs,Y
    case 0x5A: break;   // NOP
    case 0x5B: rmw_mem(wr_idx(fetch16(), cpu.y), op_sre); break;   // SRE abs,Y
    case 0x5C: rd_idx(fetch16(), cpu.x); break;   // NOP abs,X
    case 0x5D: op_eor(rd_idx(fetch16(), cpu.x)); break;   // EOR abs,X
    case 0x5E: rmw_mem(wr_idx(fetch16(), cpu.x), op_lsr); break;   // LSR abs,X
    case 0x5F: rmw_mem(wr_idx(fetch16(), cpu.x), op_sre); break;   // SRE abs,X
    case 0x60: cpu.pc = (u16)(pop16() + 1); break;   // RTS
    case 0x61: op_adc(mem_read(addr_indx())); break;   // ADC (zp,X)
    case 0x62: cpu.pc--; cpu.jammed = 1; break;   // JAM
    case 0x63: rmw_mem(addr_indx(), op_rra); break;   // RRA (zp,X)
    case 0x64: cpu.pc++; break;   // NOP zp, operand skipped unread
    case 0x65: op_adc(ram[fetch8()]); break;   // ADC zp
    case 0x66: rmw_zp(fetch8(), op_ror); break;   // ROR zp
    case 0x67: rmw_zp(fetch8(), op_rra); break;   // RRA zp
    case 0x68: cpu.a = pull8(); cpu_set_zn(cpu.a); break;   // PLA
    case 0x69: op_adc(fetch8()); break;   // ADC #imm
    case 0x6A: cpu.a = op_ror(cpu.a); break;   // ROR A
    case 0x6B: op_arr(fetch8()); break;   // ARR #imm
    case 0x6C: op_jmp_ind(); break;   // JMP (ind)
    case 0x6D: op_adc(mem_read(fetch16())); break;   // ADC abs
    case 0x6E: rmw_mem(fetch16(), op_ror); break;   // ROR abs
    case 0x6F: rmw_mem(fetch16(), op_rra); break;   // RRA abs
    case 0x70: branch(cpu.flag_v); break;   // BVS
    case 0x71: op_adc(rd_idx(addr_zp_ptr(), cpu.y)); break;   // ADC (zp),Y
    case 0x72: cpu.pc--; cpu.jammed = 1; break;   // JAM
    case 0x73: rmw_mem(wr_idx(addr_zp_ptr(), cpu.y), op_rra); break;   // RRA (zp),Y
    case 0x74: cpu.pc++; break;   // NOP zp,X, operand skipped unread
    case 0x75: op_adc(ram[(u8)(fetch8() + cpu.x)]); break;   // ADC zp,X
    case 0x76: rmw_zp((u8)(fetch8() + cpu.x), op_ror); break;   // ROR zp,X
    case 0x77: rmw_zp((u8)(fetch8() + cpu.x), op_rra); break;   // RRA zp,X
    case 0x78: cpu_set_i_delayed(1); break;   // SEI
    case 0x79: op_adc(rd_idx(fetch16(), cpu.y)); break;   // ADC abs,Y
    case 0x7A: break;   // NOP
    case 0x7B: rmw_mem(wr_idx(fetch16(), cpu.y), op_rra); break;   // RRA abs,Y
    case 0x7C: rd_idx(fetch16(), cpu.x); break;   // NOP abs,X
    case 0x7D: op_adc(rd_idx(fetch16(), cpu.x)); break;   // ADC abs,X
    case 0x7E: rmw_mem(wr_idx(fetch16(), cpu.x), op_ror); break;   // ROR abs,X
    case 0x7F: rmw_mem(wr_idx(fetch16(), cpu.x), op_rra); break;   // RRA abs,X
    case 0x80: cpu.pc++; break;   // NOP #imm, operand skipped unread
    case 0x81: mem_write(addr_indx(), cpu.a); break;   // STA (zp,X)
    case 0x82: cpu.pc++; break;   // NOP #imm, operand skipped unread
    case 0x83: mem_write(addr_indx(), (u8)(cpu.a & cpu.x)); break;   // SAX (zp,X)
    case 0x84: ram[fetch8()] = cpu.y; break;   // STY zp
    case 0x85: ram[fetch8()] = cpu.a; break;   // STA zp
    case 0x86: ram[fetch8()] = cpu.x; break;   // STX zp
    case 0x87: ram[fetch8()] = (u8)(cpu.a & cpu.x); break;   // SAX zp
    case 0x88: cpu.y--; cpu_set_zn(cpu.y); break;   // DEY
    case 0x89: cpu.pc++; break;   // NOP #imm, operand skipped unread
    case 0x8A: cpu.a = cpu.x; cpu_set_zn(cpu.a); break;   // TXA
    case 0x8B: op_ane(fetch8()); break;   // ANE #imm
    case 0x8C: mem_write(fetch16(), cpu.y); break;   // STY abs
    case 0x8D: mem_write(fetch16(), cpu.a); break;   // STA abs
    case 0x8E: mem_write(fetch16(), cpu.x); break;   // STX abs
    case 0x8F: mem_write(fetch16(), (u8)(cpu.a & cpu.x)); break;   // SAX abs
    case 0x90: branch(!cpu.flag_c); break;   // BCC
    case 0x91: mem_write(wr_idx(addr_zp_ptr(), cpu.y), cpu.a); break;   // STA (zp),Y
    case 0x92: cpu.pc--; cpu.jammed = 1; break;   // JAM
    case 0x93: sh_store(addr_zp_ptr(), cpu.y, cpu.a & cpu.x); break;   // SHA (zp),Y
    case 0x94: ram[(u8)(fetch8() + cpu.x)] = cpu.y; break;   // STY zp,X
    case 0x95: ram[(u8)(fetch8() + cpu.x)] = cpu.a; break;   // STA zp,X
    case 0x96: ram[(u8)(fetch8() + cpu.y)] = cpu.x; break;   // STX zp,Y
    case 0x97: ram[(u8)(fetch8() + cpu.y)] = (u8)(cpu.a & cpu.x); break;   // SAX zp,Y
    case 0x98: cpu.a = cpu.y; cpu_set_zn(cpu.a); break;   // TYA
    case 0x99: mem_write(wr_idx(fetch16(), cpu.y), cpu.a); break;   // STA abs,Y
    case 0x9A: cpu.s = cpu.x; break;   // TXS
    case 0x9B: cpu.s = cpu.a & cpu.x; sh_store(fetch16(), cpu.y, cpu.s); break;   // TAS abs,Y
    case 0x9C: sh_store(fetch16(), cpu.x, cpu.y); break;   // SHY abs,X
    case 0x9D: mem_write(wr_idx(fetch16(), cpu.x), cpu.a); break;   // STA abs,X
    case 0x9E: sh_store(fetch16(), cpu.y, cpu.x); break;   // SHX abs,Y
    case 0x9F: sh_store(fetch16(), cpu.y, cpu.a & cpu.x); break;   // SHA abs,Y
    case 0xA0: op_ldy(fetch8()); break;   // LDY #imm
    case 0xA1: op_lda(mem_read(addr_indx())); break;   // LDA (zp,X)
    case 0xA2: op_ldx(fetch8()); break;   // LDX #imm
    case 0xA3: op_lax(mem_read(addr_indx())); break;   // LAX (zp,X)
    case 0xA4: op_ldy(ram[fetch8()]); break;   // LDY zp
    case 0xA5: op_lda(ram[fetch8()]); break;   // LDA zp
    case 0xA6: op_ldx(ram[fetch8()]); break;   // LDX zp
    case 0xA7: op_lax(ram[fetch8()]); break;   // LAX zp
    case 0xA8: cpu.y = cpu.a; cpu_set_zn(cpu.y); break;   // TAY
    case 0xA9: op_lda(fetch8()); break;   // LDA #imm
    case 0xAA: cpu.x = cpu.a; cpu_set_zn(cpu.x); break;   // TAX
    case 0xAB: op_lxa(fetch8()); break;   // LXA #imm
    case 0xAC: op_ldy(mem_read(fetch16())); break;   // LDY abs
    case 0xAD: op_lda(mem_read(fetch16())); break;   // LDA abs
    case 0xAE: op_ldx(mem_read(fetch16())); break;   // LDX abs
    case 0xAF: op_lax(mem_read(fetch16())); break;   // LAX abs
    case 0xB0: branch(cpu.flag_c); break;   // BCS
    case 0xB1: op_lda(rd_idx(addr_zp_ptr(), cpu.y)); break;   // LDA (zp),Y
    case 0xB2: cpu.pc--; cpu.jammed = 1; break;   // JAM
    case 0xB3: op_lax(rd_idx(addr_zp_ptr(), cpu.y)); break;   // LAX (zp),Y
    case 0xB4: op_ldy(ram[(u8)(fetch8() + cpu.x)]); break;   // LDY zp,X
    case 0xB5: op_lda(ram[(u8)(fetch8() + cpu.x)]); break;   // LDA zp,X
    case 0xB6: op_ldx(ram[(u8)(fetch8() + cpu.y)]); break;   // LDX zp,Y
    case 0xB7: op_lax(ram[(u8)(fetch8() + cpu.y)]); break;   // LAX zp,Y
    case 0xB8: cpu.flag_v = 0; break;   // CLV
    case 0xB9: op_lda(rd_idx(fetch16(), cpu.y)); break;   // LDA abs,Y
    case 0xBA: cpu.x = cpu.s; cpu_set_zn(cpu.x); break;   // TSX
    case 0xBB: op_las(rd_idx(fetch16(), cpu.y)); break;   // LAS abs,Y
    case 0xBC: op_ldy(rd_idx(fetch16(), cpu.x)); break;   // LDY abs,X
    case 0xBD: op_lda(rd_idx(fetch16(), cpu.x)); break;   // LDA abs,X
    case 0xBE: op_ldx(rd_idx(fetch16(), cpu.y)); break;   // LDX abs,Y
    case 0xBF: op_lax(rd_idx(fetch16(), cpu.y)); break;   // LAX abs,Y
    case 0xC0: op_cmp(cpu.y, fetch8()); break;   // CPY #imm
    case 0xC1: op_cmp(cpu.a, mem_read(addr_indx())); break;   // CMP (zp,X)
    case 0xC2: cpu.pc++; break;   // NOP #imm, operand skipped unread
    case 0xC3: rmw_mem(addr_indx(), op_dcp); break;   // DCP (zp,X)
    case 0xC4: op_cmp(cpu.y, ram[fetch8()]); break;   // CPY zp
    case 0xC5: op_cmp(cpu.a, ram[fetch8()]); break;   // CMP zp
    case 0xC6: rmw_zp(fetch8(), op_dec); break;   // DEC zp
    case 0xC7: rmw_zp(fetch8(), op_dcp); break;   // DCP zp
    case 0xC8: cpu.y++; cpu_set_zn(cpu.y); break;   // INY
    case 0xC9: op_cmp(cpu.a, fetch8()); break;   // CMP #imm
    case 0xCA: cpu.x--; cpu_set_zn(cpu.x); break;   // DEX
    case 0xCB: op_sbx(fetch8()); break;   // SBX #imm
    case 0xCC: op_cmp(cpu.y, mem_read(fetch16())); break;   // CPY abs
    case 0xCD: op_cmp(cpu.a, mem_read(fetch16())); break;   // CMP abs
    case 0xCE: rmw_mem(fetch16(), op_dec); break;   // DEC abs
    case 0xCF: rmw_mem(fetch16(), op_dcp); break;   // DCP abs
    case 0xD0: branch(!cpu.flag_z); break;   // BNE
    case 0xD1: op_cmp(cpu.a, rd_idx(addr_zp_ptr(), cpu.y)); break;   // CMP (zp),Y
    case 0xD2: cpu.pc--; cpu.jammed = 1; break;   // JAM
    case 0xD3: rmw_mem(wr_idx(addr_zp_ptr(), cpu.y), op_dcp); break;   // DCP (zp),Y
    case 0xD4: cpu.pc++; break;   // NOP zp,X, operand skipped unread
    case 0xD5: op_cmp(cpu.a, ram[(u8)(fetch8() + cpu.x)]); break;   // CMP zp,X
    case 0xD6: rmw_zp((u8)(fetch8() + cpu.x), op_dec); break;   // DEC zp,X
    case 0xD7: rmw_zp((u8)(fetch8() + cpu.x), op_dcp); break;   // DCP zp,X
    case 0xD8: cpu.flag_d = 0; break;   // CLD
    case 0xD9: op_cmp(cpu.a, rd_idx(fetch16(), cpu.y)); break;   // CMP abs,Y
    case 0xDA: break;   // NOP
    case 0xDB: rmw_mem(wr_idx(fetch16(), cpu.y), op_dcp); break;   // DCP abs,Y
    case 0xDC: rd_idx(fetch16(), cpu.x); break;   // NOP abs,X
    case 0xDD: op_cmp(cpu.a, rd_idx(fetch16(), cpu.x)); break;   // CMP abs,X
    case 0xDE: rmw_mem(wr_idx(fetch16(), cpu.x), op_dec); break;   // DEC abs,X
    case 0xDF: rmw_mem(wr_idx(fetch16(), cpu.x), op_dcp); break;   // DCP abs,X
    case 0xE0: op_cmp(cpu.x, fetch8()); break;   // CPX #imm
    case 0xE1: op_sbc(mem_read(addr_indx())); break;   // SBC (zp,X)
    case 0xE2: cpu.pc++; break;   // NOP #imm, operand skipped unread
    case 0xE3: rmw_mem(addr_indx(), op_isc); break;   // ISC (zp,X)
    case 0xE4: op_cmp(cpu.x, ram[fetch8()]); break;   // CPX zp
    case 0xE5: op_sbc(ram[fetch8()]); break;   // SBC zp
    case 0xE6: rmw_zp(fetch8(), op_inc); break;   // INC zp
    case 0xE7: rmw_zp(fetch8(), op_isc); break;   // ISC zp
    case 0xE8: cpu.x++; cpu_set_zn(cpu.x); break;   // INX
    case 0xE9: op_sbc(fetch8()); break;   // SBC #imm
    case 0xEA: break;   // NOP
    case 0xEB: op_sbc(fetch8()); break;   // SBC #imm
    case 0xEC: op_cmp(cpu.x, mem_read(fetch16())); break;   // CPX abs
    case 0xED: op_sbc(mem_read(fetch16())); break;   // SBC abs
    case 0xEE: rmw_mem(fetch16(), op_inc); break;   // INC abs
    case 0xEF: rmw_mem(fetch16(), op_isc); break;   // ISC abs
    case 0xF0: branch(cpu.flag_z); break;   // BEQ
    case 0xF1: op_sbc(rd_idx(addr_zp_ptr(), cpu.y)); break;   // SBC (zp),Y
    case 0xF2: cpu.pc--; cpu.jammed = 1; break;   // JAM
    case 0xF3: rmw_mem(wr_idx(addr_zp_ptr(), cpu.y), op_isc); break;   // ISC (zp),Y
    case 0xF4: cpu.pc++; break;   // NOP zp,X, operand skipped unread
    case 0xF5: op_sbc(ram[(u8)(fetch8() + cpu.x)]); break;   // SBC zp,X
    case 0xF6: rmw_zp((u8)(fetch8() + cpu.x), op_inc); break;   // INC zp,X
    case 0xF7: rmw_zp((u8)(fetch8() + cpu.x), op_isc); break;   // ISC zp,X
    case 0xF8: cpu.flag_d = 1; break;   // SED
    case 0xF9: op_sbc(rd_idx(fetch16(), cpu.y)); break;   // SBC abs,Y
    case 0xFA: break;   // NOP
    case 0xFB: rmw_mem(wr_idx(fetch16(), cpu.y), op_isc); break;   // ISC abs,Y
    case 0xFC: rd_idx(fetch16(), cpu.x); break;   // NOP abs,X
    case 0xFD: op_sbc(rd_idx(fetch16(), cpu.x)); break;   // SBC abs,X
    case 0xFE: rmw_mem(wr_idx(fetch16(), cpu.x), op_inc); break;   // INC abs,X
    case 0xFF: rmw_mem(wr_idx(fetch16(), cpu.x), op_isc); break;   // ISC abs,X
    }
    sys_sync();
}

// flatten: every helper of this file and of cpu_ops.h is expanded into the
// switch (too big for the compiler's own inlining limits); the bus's slow
// layer, the PPU and the APU stay calls.
[[gnu::flatten]] void cpu_step(void)
{
    cpu_exec();
}

// The interpreter's frame loop: no call per instruction.
[[gnu::flatten]] void cpu_run_frame(void)
{
    do {
        if (cpu.int_pending)
            cpu_take_interrupt();
        cpu_exec();
    } while (!ppu.frame_done);
}
