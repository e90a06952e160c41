// The 6502's small operations, shared by the interpreter and the translated
// code so that both compute the same results and make the same bus accesses:
// flag packing, the ALU, the stack, the indexed-access bus shapes and the
// interrupt poll. All are pure functions over `cpu` and `ram` plus the bus.
#pragma once
#include "core/apu.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "core/ppu.h"

// ---- status register ----

static inline void cpu_set_zn(u8 v)
{
    cpu.flag_z = v == 0;
    cpu.flag_n = v >> 7;
}

// P as PHP and BRK push it: bits 4 and 5 set. An interrupt clears bit 4.
static inline u8 cpu_get_p(void)
{
    return (u8)(cpu.flag_n << 7 | cpu.flag_v << 6 | 0x30 | cpu.flag_d << 3 | cpu.flag_i << 2 |
                cpu.flag_z << 1 | cpu.flag_c);
}

// PLP and RTI: bits 4 and 5 are dropped. Leaves i_prev and i_changed alone.
static inline void cpu_set_p(u8 p)
{
    cpu.flag_c = p & 1;
    cpu.flag_z = (p >> 1) & 1;
    cpu.flag_i = (p >> 2) & 1;
    cpu.flag_d = (p >> 3) & 1;
    cpu.flag_v = (p >> 6) & 1;
    cpu.flag_n = p >> 7;
}

// CLI, SEI and PLP: the poll that ends this instruction still sees the old I.
static inline void cpu_set_i_delayed(u8 i)
{
    cpu.i_prev = cpu.flag_i;
    cpu.i_changed = 1;
    cpu.flag_i = i;
}

// ---- ALU ----

// Binary add with carry; the decimal flag is never consulted.
static inline void op_adc(u8 m)
{
    unsigned sum = cpu.a + m + cpu.flag_c;
    u8 r = (u8)sum;
    cpu.flag_c = (u8)(sum >> 8);
    cpu.flag_v = (u8)((~(cpu.a ^ m) & (cpu.a ^ r)) >> 7);
    cpu.a = r;
    cpu_set_zn(r);
}

static inline void op_sbc(u8 m) { op_adc(m ^ 0xFF); }

static inline void op_ora(u8 m)
{
    cpu.a |= m;
    cpu_set_zn(cpu.a);
}

static inline void op_and(u8 m)
{
    cpu.a &= m;
    cpu_set_zn(cpu.a);
}

static inline void op_eor(u8 m)
{
    cpu.a ^= m;
    cpu_set_zn(cpu.a);
}

static inline void op_lda(u8 m)
{
    cpu.a = m;
    cpu_set_zn(m);
}

static inline void op_ldx(u8 m)
{
    cpu.x = m;
    cpu_set_zn(m);
}

static inline void op_ldy(u8 m)
{
    cpu.y = m;
    cpu_set_zn(m);
}

// LAX: A = X = memory.
static inline void op_lax(u8 m)
{
    cpu.a = cpu.x = m;
    cpu_set_zn(m);
}

// LAS: A = X = S = memory AND S.
static inline void op_las(u8 m)
{
    cpu.a = cpu.x = cpu.s = m & cpu.s;
    cpu_set_zn(cpu.a);
}

// CMP, CPX, CPY, DCP.
static inline void op_cmp(u8 reg, u8 m)
{
    cpu.flag_c = reg >= m;
    cpu_set_zn((u8)(reg - m));
}

static inline void op_bit(u8 m)
{
    cpu.flag_z = (cpu.a & m) == 0;
    cpu.flag_n = m >> 7;
    cpu.flag_v = (m >> 6) & 1;
}

static inline u8 op_asl(u8 v)
{
    cpu.flag_c = v >> 7;
    v = (u8)(v << 1);
    cpu_set_zn(v);
    return v;
}

static inline u8 op_lsr(u8 v)
{
    cpu.flag_c = v & 1;
    v >>= 1;
    cpu_set_zn(v);
    return v;
}

static inline u8 op_rol(u8 v)
{
    u8 r = (u8)(v << 1 | cpu.flag_c);
    cpu.flag_c = v >> 7;
    cpu_set_zn(r);
    return r;
}

static inline u8 op_ror(u8 v)
{
    u8 r = (u8)(v >> 1 | cpu.flag_c << 7);
    cpu.flag_c = v & 1;
    cpu_set_zn(r);
    return r;
}

static inline u8 op_inc(u8 v)
{
    v++;
    cpu_set_zn(v);
    return v;
}

static inline u8 op_dec(u8 v)
{
    v--;
    cpu_set_zn(v);
    return v;
}

// Undocumented read-modify-write combinations: each returns the byte to store.
static inline u8 op_slo(u8 v)
{
    v = op_asl(v);
    cpu.a |= v;
    cpu_set_zn(cpu.a);
    return v;
}

static inline u8 op_rla(u8 v)
{
    v = op_rol(v);
    cpu.a &= v;
    cpu_set_zn(cpu.a);
    return v;
}

static inline u8 op_sre(u8 v)
{
    v = op_lsr(v);
    cpu.a ^= v;
    cpu_set_zn(cpu.a);
    return v;
}

static inline u8 op_rra(u8 v)
{
    v = op_ror(v);
    op_adc(v);
    return v;
}

static inline u8 op_dcp(u8 v)
{
    v--;
    op_cmp(cpu.a, v);
    return v;
}

static inline u8 op_isc(u8 v)
{
    v++;
    op_sbc(v);
    return v;
}

// Undocumented immediate operations.
static inline void op_anc(u8 m)
{
    cpu.a &= m;
    cpu_set_zn(cpu.a);
    cpu.flag_c = cpu.flag_n;
}

static inline void op_alr(u8 m)
{
    u8 t = cpu.a & m;
    cpu.flag_c = t & 1;
    cpu.a = t >> 1;
    cpu_set_zn(cpu.a);
}

static inline void op_arr(u8 m)
{
    cpu.a = (u8)((cpu.a & m) >> 1 | cpu.flag_c << 7);
    cpu_set_zn(cpu.a);
    cpu.flag_c = (cpu.a >> 6) & 1;
    cpu.flag_v = ((cpu.a >> 6) ^ (cpu.a >> 5)) & 1;
}

static inline void op_ane(u8 m)
{
    cpu.a = (cpu.a | 0xEE) & cpu.x & m;
    cpu_set_zn(cpu.a);
}

static inline void op_lxa(u8 m)
{
    cpu.a = cpu.x = m;
    cpu_set_zn(m);
}

static inline void op_sbx(u8 m)
{
    u8 t = cpu.a & cpu.x;
    cpu.flag_c = t >= m;
    cpu.x = (u8)(t - m);
    cpu_set_zn(cpu.x);
}

// ---- stack (page 1 of ram, never the bus) ----

static inline void push8(u8 v)
{
    ram[0x100 | cpu.s] = v;
    cpu.s--;
}

static inline u8 pull8(void)
{
    cpu.s++;
    return ram[0x100 | cpu.s];
}

static inline void push16(u16 v)
{
    ram[0x100 | cpu.s] = (u8)(v >> 8);
    ram[0x100 | (u8)(cpu.s - 1)] = (u8)v;
    cpu.s -= 2;
}

static inline u16 pop16(void)
{
    u16 v = (u16)(ram[0x100 | (u8)(cpu.s + 1)] | ram[0x100 | (u8)(cpu.s + 2)] << 8);
    cpu.s += 2;
    return v;
}

// ---- bus shapes ----

// A word from the $E000 window whatever the address: the interrupt vectors.
static inline u16 mem_read16(u16 addr)
{
    const u8 *w = mapper.prg_ptr[3];
    return (u16)(w[addr & 0x1FFF] | w[(addr + 1) & 0x1FFF] << 8);
}

// Dummy read of an indexed access: only $2000-$7FFF has side effects, so only
// there is it made, through the slow layer; the value is dropped.
static inline void cpu_dummy_read(u16 addr)
{
    if ((u16)(addr - 0x2000) < 0x6000)
        mem_read_slow(addr);
}

// Indexed read (abs,X, abs,Y, (zp),Y): on a page cross, a dummy read of the
// un-carried address, then the extra cycle, then the real read.
static inline u8 rd_idx(u16 base, u8 index)
{
    u16 ea = (u16)(base + index);
    if ((ea ^ base) & 0x100) {
        cpu_dummy_read((u16)((base & 0xFF00) | (ea & 0xFF)));
        cpu.cycles++;
    }
    return mem_read(ea);
}

// Indexed store and read-modify-write: the dummy read of the un-carried
// address is made whether or not the page is crossed; no extra cycle.
static inline u16 wr_idx(u16 base, u8 index)
{
    u16 ea = (u16)(base + index);
    cpu_dummy_read((u16)((base & 0xFF00) | (ea & 0xFF)));
    return ea;
}

// The store of a read-modify-write: below $2000 one write into ram; above,
// the old value and then the new one through the slow layer.
static inline void rmw_store(u16 addr, u8 old, u8 v)
{
    if (addr < 0x2000) {
        ram[addr & 0x7FF] = v;
    } else {
        mem_write_slow(addr, old);
        mem_write_slow(addr, v);
    }
}

// SHA, SHX, SHY, TAS: the value is ANDed with (H + 1), H the base's high byte;
// on a page cross the high byte of the address written becomes that value.
// No dummy read, no extra cycle.
static inline void sh_store(u16 base, u8 index, u8 v)
{
    u16 ea = (u16)(base + index);
    v &= (u8)((base >> 8) + 1);
    if ((ea ^ base) & 0x100)
        ea = (u16)(v << 8 | (ea & 0xFF));
    if (ea < 0x2000)
        ram[ea & 0x7FF] = v;
    else
        mem_write_slow(ea, v);
}

// ---- interrupt poll and per-instruction sync ----

// Decides whether an interrupt is due after this instruction. An interrupt
// stamped in the instruction's last two cycles (cycles - 1 or later) waits
// one more instruction. The IRQ is level-triggered.
static inline void cpu_poll(void)
{
    u8 i = cpu.flag_i;
    if (cpu.i_changed) {
        cpu.i_changed = 0;
        i = cpu.i_prev;
    }
    u64 limit = cpu.cycles - 1;
    if (cpu.nmi_pending && cpu.nmi_cycle < limit)
        cpu.int_pending = 1;
    else if (cpu.irq_lines && !i)
        cpu.int_pending = cpu.irq_cycle < limit;
    else
        cpu.int_pending = 0;
}

// The end of every instruction: PPU to 3 dots a cycle, APU to the cycle
// count, then the poll. Non-zero tells translated code to stop.
static inline int sys_sync(void)
{
    ppu_sync(cpu.cycles);   // runs it once it could do something the CPU sees
    apu_sync(cpu.cycles);   // runs it once it could raise an IRQ or fetch
    cpu_poll();
    return ppu.frame_done | cpu.int_pending;
}
