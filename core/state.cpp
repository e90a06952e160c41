// Save state. One routine, state_fields, names every field of the block at
// its offset and runs in both directions. A load first decodes the block
// into shadow records and checks every value against the range the machine
// itself keeps; only a block that passes is copied into the live records,
// so a refused block changes nothing and no accepted block can send an
// index outside a table or stall the frame loop.
#include "core/state.h"
#include <cmath>
#include <cstring>
#include "core/apu.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/sys.h"

// Copies the live CPU, PPU, APU, mapper and RAM records to and from one block of fixed offsets.
// Both directions walk the same list in state_fields: state_io picks the direction, state_target
// the records. A save first runs the APU and PPU up to the CPU's cycle count, because state_valid
// demands equal clocks when the block comes back. A load walks the list twice, into static shadows
// and then, once state_valid agrees, into the live records. It ends by rebuilding what the block
// does not hold, such as the mapper's pointers.
static const u8 STATE_MAGIC[4] = {'1', 'K', 'Q', 'S'};
static const u32 STATE_VERSION = 2;

// Where one pass of state_fields reads or writes: the live records or the
// shadows of a load.
struct state_target {
    cpu_regs *cpu;
    u8 *ram;
    ppu_state *ppu;
    apu_state *apu;
    mapper_state *mapper;
    // Both cartridge RAM pointers must reach 8192 bytes, because state_fields copies that many
    // without asking the cartridge.
    u8 *prg_ram;
    u8 *chr_ram;
    sys_state *sys;
};

struct state_io {
    // One pointer is set per pass. The field routines test only this one, so a load has to leave
    // it null.
    u8 *out;          // save: the block being written
    const u8 *in;     // load: the block being read
};

static u64 le_get(const u8 *p, int width)
{
    u64 v = 0;
    // Starts at the highest byte, so 34 12 with width 2 gives 0x12 and then 0x1234, whatever the
    // byte order of the host.
    for (int i = width - 1; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}

static void le_put(u8 *p, int width, u64 v)
{
    // Stores the low byte first and drops bits above the width: version 2 in four bytes becomes 02
    // 00 00 00.
    for (int i = 0; i < width; i++)
        p[i] = (u8)(v >> (8 * i));
}

// The overload is picked by the member's type, and with it the number of bytes used at the offset.
// Widening a member in its header would make it run into the next field of the block.
static void field(state_io &io, u32 off, u8 &v)
{
    if (io.out)
        io.out[off] = v;
    else
        v = io.in[off];
}

static void field(state_io &io, u32 off, u16 &v)
{
    if (io.out)
        le_put(io.out + off, 2, v);
    else
        v = (u16)le_get(io.in + off, 2);
}

static void field(state_io &io, u32 off, u32 &v)
{
    if (io.out)
        le_put(io.out + off, 4, v);
    else
        v = (u32)le_get(io.in + off, 4);
}

static void field(state_io &io, u32 off, s32 &v)
{
    // The cast keeps the bit pattern: -1 is stored as FF FF FF FF and comes back as -1, so
    // state_valid has to test signed fields for negative values too.
    if (io.out)
        le_put(io.out + off, 4, (u32)v);
    else
        v = (s32)(u32)le_get(io.in + off, 4);
}

static void field(state_io &io, u32 off, u64 &v)
{
    if (io.out)
        le_put(io.out + off, 8, v);
    else
        v = le_get(io.in + off, 8);
}

static void field(state_io &io, u32 off, double &v)
{
    u64 bits;
    if (io.out) {
        // The bits are copied without conversion, so a filter value comes back exactly. A block
        // can therefore also carry a NaN or an infinity, which state_valid refuses.
        memcpy(&bits, &v, 8);
        le_put(io.out + off, 8, bits);
    } else {
        bits = le_get(io.in + off, 8);
        memcpy(&v, &bits, 8);
    }
}

static void field_bytes(state_io &io, u32 off, u8 *p, u32 n)
{
    if (io.out)
        memcpy(io.out + off, p, n);
    else
        memcpy(p, io.in + off, n);
}

// Goes element by element so that each value is stored little-endian; field_bytes would copy them
// in the host's order.
static void field_u16s(state_io &io, u32 off, u16 *p, int n)
{
    for (int i = 0; i < n; i++)
        field(io, off + 2 * i, p[i]);
}

// One pulse channel takes 0x14 bytes, which is why the second base, 0x1CB4, is the first, 0x1CA0,
// plus 0x14.
static void state_pulse(state_io &io, u32 base, apu_pulse &p)
{
    field(io, base + 0x00, p.enabled);
    field(io, base + 0x01, p.duty);
    field(io, base + 0x02, p.halt);
    field(io, base + 0x03, p.const_vol);
    field(io, base + 0x04, p.volume);
    field(io, base + 0x05, p.env_start);
    field(io, base + 0x06, p.env_div);
    field(io, base + 0x07, p.env_decay);
    field(io, base + 0x08, p.sweep_on);
    field(io, base + 0x09, p.sweep_neg);
    field(io, base + 0x0A, p.sweep_reload);
    field(io, base + 0x0B, p.sweep_period);
    field(io, base + 0x0C, p.sweep_shift);
    field(io, base + 0x0D, p.sweep_div);
    field(io, base + 0x0E, p.period);
    field(io, base + 0x10, p.timer);
    field(io, base + 0x12, p.seq_step);
    field(io, base + 0x13, p.length);
}

// Every field but the header, the strobe and the mapper's pointer words
// (zero in a saved block, ignored on load).
static void state_fields(state_io &io, const state_target &t)
{
    // The offsets are the file format. Gaps such as 0x14 to 0x17 stay zero in a save, and moving a
    // field without a new STATE_VERSION would make older blocks load into the wrong members.
    cpu_regs &c = *t.cpu;
    field(io, 0x0008, c.a);
    field(io, 0x0009, c.x);
    field(io, 0x000A, c.y);
    field(io, 0x000B, c.s);
    field(io, 0x000C, c.pc);
    field(io, 0x000E, c.flag_c);
    field(io, 0x000F, c.flag_z);
    field(io, 0x0010, c.flag_i);
    field(io, 0x0011, c.flag_d);
    field(io, 0x0012, c.flag_v);
    field(io, 0x0013, c.flag_n);
    field(io, 0x0018, c.cycles);
    field(io, 0x0020, c.nmi_pending);
    field(io, 0x0021, c.nmi_line);
    field(io, 0x0022, c.irq_lines);
    field(io, 0x0023, c.jammed);
    field(io, 0x0024, c.bus_latch);
    field(io, 0x0025, c.i_prev);
    field(io, 0x0026, c.i_changed);
    field(io, 0x0027, c.int_pending);
    field(io, 0x0028, c.nmi_cycle);
    field(io, 0x0030, c.irq_cycle);
    // 0x0038 plus 2048 bytes ends at 0x0838, where the PPU fields begin.
    field_bytes(io, 0x0038, t.ram, 2048);

    ppu_state &p = *t.ppu;
    field(io, 0x0838, p.ctrl);
    field(io, 0x0839, p.mask);
    field(io, 0x083A, p.status);
    field(io, 0x083B, p.oam_addr);
    field(io, 0x083C, p.v);
    field(io, 0x083E, p.t);
    field(io, 0x0840, p.fine_x);
    field(io, 0x0841, p.w);
    field(io, 0x0842, p.read_buffer);
    field(io, 0x0843, p.io_latch);
    field_bytes(io, 0x0844, p.oam, 256);
    field_bytes(io, 0x0944, p.oam2, 256);
    field_bytes(io, 0x0A44, p.palette, 32);
    field_bytes(io, 0x0A64, p.vram, 4096);
    field_u16s(io, 0x1A64, p.nt_offset, 4);
    field(io, 0x1A6C, p.scanline);
    field(io, 0x1A70, p.dot);
    field(io, 0x1A78, p.dot_clock);
    field(io, 0x1A80, p.frame_count);
    field(io, 0x1A88, p.odd_frame);
    field(io, 0x1A89, p.frame_done);
    field(io, 0x1A8A, p.vbl_suppress);
    field(io, 0x1A8C, p.bg_shift_lo);
    field(io, 0x1A8E, p.bg_shift_hi);
    field(io, 0x1A90, p.at_shift_lo);
    field(io, 0x1A92, p.at_shift_hi);
    field(io, 0x1A94, p.nt_byte);
    field(io, 0x1A95, p.at_bits);
    field(io, 0x1A96, p.pt_lo);
    field(io, 0x1A97, p.pt_hi);
    field(io, 0x1A98, p.spr_count);
    field_bytes(io, 0x1A99, p.spr_lo, 64);
    field_bytes(io, 0x1AD9, p.spr_hi, 64);
    field_bytes(io, 0x1B19, p.spr_attr, 64);
    field_bytes(io, 0x1B59, p.spr_x, 64);
    field(io, 0x1B99, p.spr0_on_line);
    field(io, 0x1B9A, p.next_spr_count);
    field(io, 0x1B9B, p.next_spr0);
    field_bytes(io, 0x1B9C, p.line_mask, 240);
    field(io, 0x1C8C, p.scroll_t0);
    field(io, 0x1C8E, p.fine_x0);
    field(io, 0x1C8F, p.ctrl0);
    // The last PPU field: 0x1C90 plus 16 bytes is 0x1CA0, the first pulse. The picture and tile
    // capture arrays after chr_bank0 in ppu_state stay out of the block.
    field_u16s(io, 0x1C90, p.chr_bank0, 8);

    apu_state &a = *t.apu;
    state_pulse(io, 0x1CA0, a.pulse1);
    state_pulse(io, 0x1CB4, a.pulse2);
    field(io, 0x1CC8, a.triangle.enabled);
    field(io, 0x1CC9, a.triangle.halt);
    field(io, 0x1CCA, a.triangle.linear_reload);
    field(io, 0x1CCB, a.triangle.linear);
    field(io, 0x1CCC, a.triangle.linear_reload_flag);
    field(io, 0x1CCE, a.triangle.period);
    field(io, 0x1CD0, a.triangle.timer);
    field(io, 0x1CD2, a.triangle.seq_step);
    field(io, 0x1CD3, a.triangle.length);
    field(io, 0x1CD4, a.noise.enabled);
    field(io, 0x1CD5, a.noise.halt);
    field(io, 0x1CD6, a.noise.const_vol);
    field(io, 0x1CD7, a.noise.volume);
    field(io, 0x1CD8, a.noise.env_start);
    field(io, 0x1CD9, a.noise.env_div);
    field(io, 0x1CDA, a.noise.env_decay);
    field(io, 0x1CDB, a.noise.noise_mode);
    field(io, 0x1CDC, a.noise.period);
    field(io, 0x1CDE, a.noise.timer);
    field(io, 0x1CE0, a.noise.lfsr);
    field(io, 0x1CE2, a.noise.length);
    field(io, 0x1CE4, a.dmc.enabled);
    field(io, 0x1CE5, a.dmc.dmc_irq_enable);
    field(io, 0x1CE6, a.dmc.dmc_loop);
    field(io, 0x1CE7, a.dmc.rate_index);
    field(io, 0x1CE8, a.dmc.rate);
    field(io, 0x1CEA, a.dmc.timer);
    field(io, 0x1CEC, a.dmc.level);
    field(io, 0x1CEE, a.dmc.sample_addr);
    field(io, 0x1CF0, a.dmc.sample_len);
    field(io, 0x1CF2, a.dmc.cur_addr);
    field(io, 0x1CF4, a.dmc.remaining);
    field(io, 0x1CF6, a.dmc.sample_buffer);
    field(io, 0x1CF7, a.dmc.buffer_empty);
    field(io, 0x1CF8, a.dmc.dmc_shift);
    field(io, 0x1CF9, a.dmc.dmc_bits);
    field(io, 0x1CFA, a.dmc.dmc_silent);
    field(io, 0x1CFB, a.dmc.dmc_irq);
    field(io, 0x1D00, a.apu_clock);
    field(io, 0x1D08, a.odd_cycle);
    field(io, 0x1D09, a.five_step);
    field(io, 0x1D0A, a.irq_inhibit);
    field(io, 0x1D0B, a.frame_irq);
    field(io, 0x1D0C, a.seq_count);
    field(io, 0x1D10, a.reset_delay);
    field(io, 0x1D14, a.last_4017);
    field(io, 0x1D18, a.sample_rate);
    field(io, 0x1D20, a.resample_acc);
    field(io, 0x1D28, a.mix_sum);
    field(io, 0x1D30, a.mix_count);
    field(io, 0x1D38, a.hp90_in);
    field(io, 0x1D40, a.hp90_out);
    field(io, 0x1D48, a.hp440_in);
    field(io, 0x1D50, a.hp440_out);
    field(io, 0x1D58, a.lp_out);
    field(io, 0x1D60, a.ring_w);
    field(io, 0x1D64, a.ring_r);
    field(io, 0x1D68, a.samples_out);

    mapper_state &m = *t.mapper;
    field(io, 0x1D70, m.bank_select);
    field_bytes(io, 0x1D71, m.mmc3_regs, 8);
    field(io, 0x1D79, m.mmc3_mirroring);
    field(io, 0x1D7A, m.ram_protect);
    field(io, 0x1D7B, m.irq_latch);
    field(io, 0x1D7C, m.irq_counter);
    field(io, 0x1D7D, m.irq_reload);
    field(io, 0x1D7E, m.irq_enable);
    field(io, 0x1D7F, m.irq_flag);
    field(io, 0x1D80, m.a12_low);
    field(io, 0x1D88, m.a12_low_dot);
    field(io, 0x1D90, m.mmc1_shift);
    field(io, 0x1D91, m.mmc1_count);
    field(io, 0x1D92, m.mmc1_control);
    field(io, 0x1D93, m.mmc1_chr0);
    field(io, 0x1D94, m.mmc1_chr1);
    field(io, 0x1D95, m.mmc1_prg);
    // 1D98-1DF7: window pointers, not written (a block must not carry
    // heap addresses) and recomputed after a load.
    field_u16s(io, 0x1DF8, m.prg_bank, 4);
    field_u16s(io, 0x1E00, m.chr_bank, 8);
    field(io, 0x1E10, m.chr_is_ram);

    field_bytes(io, 0x1E18, t.prg_ram, 8192);
    field_bytes(io, 0x3E18, t.chr_ram, 8192);
    // Of sys_state only the pad bytes are listed here. The counters and native_mode stay out, so a
    // load does not switch between native code and the interpreter.
    field_bytes(io, 0x5E18, t.sys->pad, 2);
    field_bytes(io, 0x5E1A, t.sys->pad_shift, 2);
}

// A flag takes a whole byte in the block, so 2 to 255 can turn up there and have to be refused.
static bool is_flag(u8 v) { return v <= 1; }

static bool pulse_ok(const apu_pulse &p)
{
    return is_flag(p.enabled) && p.duty <= 3 && is_flag(p.halt) && is_flag(p.const_vol) && p.volume <= 15 &&
           is_flag(p.env_start) && p.env_div <= 15 && p.env_decay <= 15 && is_flag(p.sweep_on) &&
           is_flag(p.sweep_neg) && is_flag(p.sweep_reload) && p.sweep_period <= 7 && p.sweep_shift <= 7 &&
           p.sweep_div <= 7 && p.period <= 0x7FF && p.seq_step <= 7;
}

// NTSC tables of the channels: a loaded period must be one of them.
static const u16 noise_periods[16] = {4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068};
// Indexed by rate_index. state_valid wants the stored rate to equal that entry, so index 15 is
// accepted only together with 54.
static const u16 dmc_rates[16] = {428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54};

// The ranges every block written by this machine keeps.
static bool state_valid(const state_target &t)
{
    const cpu_regs &c = *t.cpu;
    if (!is_flag(c.flag_c) || !is_flag(c.flag_z) || !is_flag(c.flag_i) || !is_flag(c.flag_d) ||
        !is_flag(c.flag_v) || !is_flag(c.flag_n))
        return false;
    if (!is_flag(c.nmi_pending) || !is_flag(c.nmi_line) || c.irq_lines > 7 || !is_flag(c.jammed) ||
        !is_flag(c.i_prev) || !is_flag(c.i_changed) || !is_flag(c.int_pending))
        return false;
    // Between frames the PPU and the APU have caught up with the CPU, and no
    // interrupt source has stamped a time ahead of it.
    if (c.cycles < 7 || c.cycles > UINT64_MAX / 3 || c.nmi_cycle > c.cycles || c.irq_cycle > c.cycles)
        return false;

    const ppu_state &p = *t.ppu;
    // The bound on cycles just above keeps the product from wrapping. The PPU runs three dots per
    // CPU cycle, so 1,000 cycles go only with a dot clock of 3,000.
    if (p.dot_clock != c.cycles * 3 || p.scanline < 0 || p.scanline > 261 || p.dot < 0 || p.dot > 340)
        return false;
    // Only the top three bits of status hold flags, and v and t are 15-bit addresses.
    if ((p.status & 0x1F) != 0 || p.v > 0x7FFF || p.t > 0x7FFF || p.fine_x > 7 || !is_flag(p.w))
        return false;
    for (int i = 0; i < 32; i++)
        if (p.palette[i] > 0x3F)
            return false;
    // The mask lets only bits 10 and 11 through. The largest offset, 0xC00, plus 0x3FF is 0xFFF,
    // the last byte of vram.
    for (int i = 0; i < 4; i++)
        if (p.nt_offset[i] & ~0x0C00)
            return false;   // 0, $400, $800 or $C00
    if (!is_flag(p.odd_frame) || !is_flag(p.frame_done) || !is_flag(p.vbl_suppress))
        return false;
    // The counts may reach 64 but not pass it, as the sprite slot arrays have 64 entries.
    if (p.spr_count > 64 || p.next_spr_count > 64 || !is_flag(p.spr0_on_line) || !is_flag(p.next_spr0))
        return false;
    if (p.scroll_t0 > 0x7FFF || p.fine_x0 > 7)
        return false;

    const apu_state &a = *t.apu;
    if (!pulse_ok(a.pulse1) || !pulse_ok(a.pulse2))
        return false;
    const apu_triangle &tr = a.triangle;
    if (!is_flag(tr.enabled) || !is_flag(tr.halt) || tr.linear_reload > 127 || tr.linear > 127 ||
        !is_flag(tr.linear_reload_flag) || tr.period > 0x7FF || tr.seq_step > 31)
        return false;
    const apu_noise &n = a.noise;
    // The noise channel stores no table index, only the period, so the whole table is searched: 8
    // passes, 9 does not.
    bool noise_period_ok = false;
    for (u16 np : noise_periods)
        noise_period_ok |= n.period == np;
    // A shift register holding zero would feed back nothing but zeros and never leave that state,
    // so lfsr must be non-zero.
    if (!is_flag(n.enabled) || !is_flag(n.halt) || !is_flag(n.const_vol) || n.volume > 15 ||
        !is_flag(n.env_start) || n.env_div > 15 || n.env_decay > 15 || !is_flag(n.noise_mode) ||
        !noise_period_ok || n.lfsr == 0 || n.lfsr > 0x7FFF)
        return false;
    const apu_dmc &d = a.dmc;
    // The test of rate_index comes before the table lookup, and the short circuit keeps a larger
    // index from reading past the 16 entries.
    if (!is_flag(d.enabled) || !is_flag(d.dmc_irq_enable) || !is_flag(d.dmc_loop) || d.rate_index > 15 ||
        d.rate != dmc_rates[d.rate_index] || d.level > 127 || !is_flag(d.buffer_empty) || d.dmc_bits < 1 ||
        d.dmc_bits > 8 || !is_flag(d.dmc_silent) || !is_flag(d.dmc_irq))
        return false;
    // The limit of seq_count depends on the mode: 30,000 is accepted with five_step set and
    // refused without it.
    if (a.apu_clock != c.cycles || !is_flag(a.odd_cycle) || !is_flag(a.five_step) || !is_flag(a.irq_inhibit) ||
        !is_flag(a.frame_irq) || a.seq_count > (a.five_step ? 37282u : 29830u) || a.reset_delay < 0 ||
        a.reset_delay > 4)
        return false;
    if (a.sample_rate == 0 || a.sample_rate > 1789772 || a.resample_acc > 1789772)
        return false;
    // These come from raw bits, so a range test alone would not do. Arithmetic would carry a NaN
    // on into later results.
    const double filters[] = {a.mix_sum, a.hp90_in, a.hp90_out, a.hp440_in, a.hp440_out, a.lp_out};
    for (double f : filters)
        if (!std::isfinite(f))
            return false;
    if (a.ring_w > 0xFFFF || a.ring_r > 0xFFFF)
        return false;

    const mapper_state &m = *t.mapper;
    // The A12 time stamp cannot lie ahead of the dot clock. An MMC1 register is filled by five
    // serial writes, and the fifth empties the shift register, so the count rests between 0 and 4.
    if (!is_flag(m.irq_reload) || !is_flag(m.irq_enable) || !is_flag(m.irq_flag) || !is_flag(m.a12_low) ||
        m.a12_low_dot > p.dot_clock || m.mmc1_count > 4)
        return false;
    return true;
}

u64 nes_state_size(void)
{
    return STATE_BLOCK_SIZE;
}

static state_target state_live(void)
{
    // The order must follow the members of state_target. ram, prg_ram and chr_ram are all byte
    // pointers, so the compiler would not notice a swap.
    return {&cpu, ram, &ppu, &apu, &mapper, cart.prg_ram, cart.chr_ram, &sys};
}

int nes_state_save(void *buffer, u64 size)
{
    // A short buffer is refused before anything is written or any clock moves. In a longer one
    // only the first 24,096 bytes are used.
    if (size < STATE_BLOCK_SIZE)
        return -1;
    apu_run_to(cpu.cycles);   // apu_sync leaves it behind between IRQ and fetch points
    ppu_run_to(cpu.cycles * 3);   // so does ppu_sync between its events
    u8 *b = (u8 *)buffer;
    // Clears the gaps and the pointer words that state_fields skips, so they do not carry over
    // what the caller's buffer held before.
    memset(b, 0, STATE_BLOCK_SIZE);
    memcpy(b, STATE_MAGIC, 4);
    // Magic and version take four bytes each, which puts the first field at offset 8.
    le_put(b + 4, 4, STATE_VERSION);
    state_io io = {b, nullptr};
    state_fields(io, state_live());
    // Kept out of state_fields because a load reduces it to 0 or 1 instead of copying it. Three
    // zero bytes after it fill the block to 0x5E20, or 24,096.
    b[0x5E1C] = sys.strobe;
    return 0;
}

// Shadows of the records for checking a block before it is applied.
static cpu_regs shadow_cpu;
static u8 shadow_ram[2048];
// Static because of its size: the picture and capture arrays alone take over 500 KB, too much for
// many stacks. Members that state_fields does not name are never filled here, so state_valid must
// not test them.
static ppu_state shadow_ppu;
static apu_state shadow_apu;
static mapper_state shadow_mapper;
static u8 shadow_prg_ram[8192];
static u8 shadow_chr_ram[8192];
static sys_state shadow_sys;

int nes_state_load(const void *buffer, u64 size)
{
    const u8 *b = (const u8 *)buffer;
    // The size is tested first, so the magic and version are read only from a buffer that holds a
    // full block.
    if (size < STATE_BLOCK_SIZE || memcmp(b, STATE_MAGIC, 4) != 0 || le_get(b + 4, 4) != STATE_VERSION)
        return -1;
    state_io io = {nullptr, b};
    state_target shadow = {&shadow_cpu, shadow_ram, &shadow_ppu, &shadow_apu, &shadow_mapper,
                           shadow_prg_ram, shadow_chr_ram, &shadow_sys};
    state_fields(io, shadow);
    if (!state_valid(shadow))
        return -1;
    // Reads the block a second time instead of copying the shadow records over, so live members
    // outside the block, such as native_mode, keep their values.
    state_fields(io, state_live());
    sys.strobe = b[0x5E1C] != 0;
    // Has to follow the second pass, since the window pointers are worked out from the mapper
    // state just loaded.
    mapper_update_pointers();
    apu_state_changed();
    ppu_state_changed();
    // Still holds the instruction end of the machine before the load. With 9,000 left in it and
    // 1,000 cycles loaded, ppu_catch_up would aim at dot 27,000 instead of 3,000.
    ppu_sync_cycles = cpu.cycles;
    // The deadline that ppu_sync compares with is not in the block either and has to fit the
    // loaded position.
    ppu_plan();
    return 0;
}
