// Save state: the block's layout (a field -> offset table typed from the
// block's format), refusals and their boundaries, the round trip, and runs
// that continue from a loaded block exactly as from the saved one.
#include <gtest/gtest.h>
#include <cmath>
#include "test_state_util.h"

namespace {

// Tells EveryFieldLoadsFromItsOffset how it may change a field and still have a block that loads.
// A field whose legal values depend on another field, or on a table, must be LINKED, or that test
// would build a block the loader refuses.
enum field_kind {
    ANY,      // every value is in range
    UPTO,     // 0..max
    REAL,     // finite double
    STAMP,    // a time no later than the CPU's (or the PPU's) clock
    LINKED,   // tied to other fields or recomputed on load: own cases below
};

// One line of the layout table. The field pointer leads into the live global machine, so a test
// can fill or compare the record's bytes without naming the member.
struct state_field {
    const char *name;
    u32 offset;
    u32 width;       // bytes in the block
    void *field;
    size_t size;     // bytes of the record's field
    field_kind kind;
    // Read for UPTO fields; the other kinds give 0 here.
    u32 max;
};

// #fld turns the member's name into the text that failure messages show. The array form passes the
// array itself as the pointer, while sizeof still sees the whole array and not a pointer, because
// the macro pastes the name.
#define STATE_FIELD(off, width, fld, kind, max) {#fld, off, width, &(fld), sizeof(fld), kind, max}
#define STATE_ARRAY(off, width, fld, kind, max) {#fld, off, width, (fld), sizeof(fld), kind, max}

// Offsets are written out by hand rather than taken from offsetof, so a change in the record
// cannot quietly move the block's format. Gaps are reserved bytes: flag_n sits at 0x0013 and
// cycles at 0x0018, so 0x0014 to 0x0017 belong to nobody and SaveLayout wants them 0. A new saved
// field needs a line here, or SaveLayout reports its bytes as soon as they are not 0. The limit of
// 29830 on seq_count is the one for five_step 0; with five_step 1 it is 37282, tried in the tests
// of linked and refused values.
const state_field state_layout[] = {
    STATE_FIELD(0x0008, 1, cpu.a, ANY, 0),
    STATE_FIELD(0x0009, 1, cpu.x, ANY, 0),
    STATE_FIELD(0x000A, 1, cpu.y, ANY, 0),
    STATE_FIELD(0x000B, 1, cpu.s, ANY, 0),
    STATE_FIELD(0x000C, 2, cpu.pc, ANY, 0),
    STATE_FIELD(0x000E, 1, cpu.flag_c, UPTO, 1),
    STATE_FIELD(0x000F, 1, cpu.flag_z, UPTO, 1),
    STATE_FIELD(0x0010, 1, cpu.flag_i, UPTO, 1),
    STATE_FIELD(0x0011, 1, cpu.flag_d, UPTO, 1),
    STATE_FIELD(0x0012, 1, cpu.flag_v, UPTO, 1),
    STATE_FIELD(0x0013, 1, cpu.flag_n, UPTO, 1),
    STATE_FIELD(0x0018, 8, cpu.cycles, LINKED, 0),
    STATE_FIELD(0x0020, 1, cpu.nmi_pending, UPTO, 1),
    STATE_FIELD(0x0021, 1, cpu.nmi_line, UPTO, 1),
    STATE_FIELD(0x0022, 1, cpu.irq_lines, UPTO, 7),
    STATE_FIELD(0x0023, 1, cpu.jammed, UPTO, 1),
    STATE_FIELD(0x0024, 1, cpu.bus_latch, ANY, 0),
    STATE_FIELD(0x0025, 1, cpu.i_prev, UPTO, 1),
    STATE_FIELD(0x0026, 1, cpu.i_changed, UPTO, 1),
    STATE_FIELD(0x0027, 1, cpu.int_pending, UPTO, 1),
    STATE_FIELD(0x0028, 8, cpu.nmi_cycle, STAMP, 0),
    STATE_FIELD(0x0030, 8, cpu.irq_cycle, STAMP, 0),
    STATE_ARRAY(0x0038, 2048, ram, ANY, 0),
    STATE_FIELD(0x0838, 1, ppu.ctrl, ANY, 0),
    STATE_FIELD(0x0839, 1, ppu.mask, ANY, 0),
    STATE_FIELD(0x083A, 1, ppu.status, LINKED, 0),
    STATE_FIELD(0x083B, 1, ppu.oam_addr, ANY, 0),
    STATE_FIELD(0x083C, 2, ppu.v, UPTO, 0x7FFF),
    STATE_FIELD(0x083E, 2, ppu.t, UPTO, 0x7FFF),
    STATE_FIELD(0x0840, 1, ppu.fine_x, UPTO, 7),
    STATE_FIELD(0x0841, 1, ppu.w, UPTO, 1),
    STATE_FIELD(0x0842, 1, ppu.read_buffer, ANY, 0),
    STATE_FIELD(0x0843, 1, ppu.io_latch, ANY, 0),
    STATE_ARRAY(0x0844, 256, ppu.oam, ANY, 0),
    STATE_ARRAY(0x0944, 256, ppu.oam2, ANY, 0),
    STATE_ARRAY(0x0A44, 32, ppu.palette, LINKED, 0),
    STATE_ARRAY(0x0A64, 4096, ppu.vram, ANY, 0),
    STATE_ARRAY(0x1A64, 8, ppu.nt_offset, LINKED, 0),
    STATE_FIELD(0x1A6C, 4, ppu.scanline, UPTO, 261),
    STATE_FIELD(0x1A70, 4, ppu.dot, UPTO, 340),
    STATE_FIELD(0x1A78, 8, ppu.dot_clock, LINKED, 0),
    STATE_FIELD(0x1A80, 8, ppu.frame_count, ANY, 0),
    STATE_FIELD(0x1A88, 1, ppu.odd_frame, UPTO, 1),
    STATE_FIELD(0x1A89, 1, ppu.frame_done, UPTO, 1),
    STATE_FIELD(0x1A8A, 1, ppu.vbl_suppress, UPTO, 1),
    STATE_FIELD(0x1A8C, 2, ppu.bg_shift_lo, ANY, 0),
    STATE_FIELD(0x1A8E, 2, ppu.bg_shift_hi, ANY, 0),
    STATE_FIELD(0x1A90, 2, ppu.at_shift_lo, ANY, 0),
    STATE_FIELD(0x1A92, 2, ppu.at_shift_hi, ANY, 0),
    STATE_FIELD(0x1A94, 1, ppu.nt_byte, ANY, 0),
    STATE_FIELD(0x1A95, 1, ppu.at_bits, ANY, 0),
    STATE_FIELD(0x1A96, 1, ppu.pt_lo, ANY, 0),
    STATE_FIELD(0x1A97, 1, ppu.pt_hi, ANY, 0),
    STATE_FIELD(0x1A98, 1, ppu.spr_count, UPTO, 64),
    STATE_ARRAY(0x1A99, 64, ppu.spr_lo, ANY, 0),
    STATE_ARRAY(0x1AD9, 64, ppu.spr_hi, ANY, 0),
    STATE_ARRAY(0x1B19, 64, ppu.spr_attr, ANY, 0),
    STATE_ARRAY(0x1B59, 64, ppu.spr_x, ANY, 0),
    STATE_FIELD(0x1B99, 1, ppu.spr0_on_line, UPTO, 1),
    STATE_FIELD(0x1B9A, 1, ppu.next_spr_count, UPTO, 64),
    STATE_FIELD(0x1B9B, 1, ppu.next_spr0, UPTO, 1),
    STATE_ARRAY(0x1B9C, 240, ppu.line_mask, ANY, 0),
    STATE_FIELD(0x1C8C, 2, ppu.scroll_t0, UPTO, 0x7FFF),
    STATE_FIELD(0x1C8E, 1, ppu.fine_x0, UPTO, 7),
    STATE_FIELD(0x1C8F, 1, ppu.ctrl0, ANY, 0),
    STATE_ARRAY(0x1C90, 16, ppu.chr_bank0, ANY, 0),
    STATE_FIELD(0x1CA0, 1, apu.pulse1.enabled, UPTO, 1),
    STATE_FIELD(0x1CA1, 1, apu.pulse1.duty, UPTO, 3),
    STATE_FIELD(0x1CA2, 1, apu.pulse1.halt, UPTO, 1),
    STATE_FIELD(0x1CA3, 1, apu.pulse1.const_vol, UPTO, 1),
    STATE_FIELD(0x1CA4, 1, apu.pulse1.volume, UPTO, 15),
    STATE_FIELD(0x1CA5, 1, apu.pulse1.env_start, UPTO, 1),
    STATE_FIELD(0x1CA6, 1, apu.pulse1.env_div, UPTO, 15),
    STATE_FIELD(0x1CA7, 1, apu.pulse1.env_decay, UPTO, 15),
    STATE_FIELD(0x1CA8, 1, apu.pulse1.sweep_on, UPTO, 1),
    STATE_FIELD(0x1CA9, 1, apu.pulse1.sweep_neg, UPTO, 1),
    STATE_FIELD(0x1CAA, 1, apu.pulse1.sweep_reload, UPTO, 1),
    STATE_FIELD(0x1CAB, 1, apu.pulse1.sweep_period, UPTO, 7),
    STATE_FIELD(0x1CAC, 1, apu.pulse1.sweep_shift, UPTO, 7),
    STATE_FIELD(0x1CAD, 1, apu.pulse1.sweep_div, UPTO, 7),
    STATE_FIELD(0x1CAE, 2, apu.pulse1.period, UPTO, 0x7FF),
    STATE_FIELD(0x1CB0, 2, apu.pulse1.timer, ANY, 0),
    STATE_FIELD(0x1CB2, 1, apu.pulse1.seq_step, UPTO, 7),
    STATE_FIELD(0x1CB3, 1, apu.pulse1.length, ANY, 0),
    STATE_FIELD(0x1CB4, 1, apu.pulse2.enabled, UPTO, 1),
    STATE_FIELD(0x1CB5, 1, apu.pulse2.duty, UPTO, 3),
    STATE_FIELD(0x1CB6, 1, apu.pulse2.halt, UPTO, 1),
    STATE_FIELD(0x1CB7, 1, apu.pulse2.const_vol, UPTO, 1),
    STATE_FIELD(0x1CB8, 1, apu.pulse2.volume, UPTO, 15),
    STATE_FIELD(0x1CB9, 1, apu.pulse2.env_start, UPTO, 1),
    STATE_FIELD(0x1CBA, 1, apu.pulse2.env_div, UPTO, 15),
    STATE_FIELD(0x1CBB, 1, apu.pulse2.env_decay, UPTO, 15),
    STATE_FIELD(0x1CBC, 1, apu.pulse2.sweep_on, UPTO, 1),
    STATE_FIELD(0x1CBD, 1, apu.pulse2.sweep_neg, UPTO, 1),
    STATE_FIELD(0x1CBE, 1, apu.pulse2.sweep_reload, UPTO, 1),
    STATE_FIELD(0x1CBF, 1, apu.pulse2.sweep_period, UPTO, 7),
    STATE_FIELD(0x1CC0, 1, apu.pulse2.sweep_shift, UPTO, 7),
    STATE_FIELD(0x1CC1, 1, apu.pulse2.sweep_div, UPTO, 7),
    STATE_FIELD(0x1CC2, 2, apu.pulse2.period, UPTO, 0x7FF),
    STATE_FIELD(0x1CC4, 2, apu.pulse2.timer, ANY, 0),
    STATE_FIELD(0x1CC6, 1, apu.pulse2.seq_step, UPTO, 7),
    STATE_FIELD(0x1CC7, 1, apu.pulse2.length, ANY, 0),
    STATE_FIELD(0x1CC8, 1, apu.triangle.enabled, UPTO, 1),
    STATE_FIELD(0x1CC9, 1, apu.triangle.halt, UPTO, 1),
    STATE_FIELD(0x1CCA, 1, apu.triangle.linear_reload, UPTO, 127),
    STATE_FIELD(0x1CCB, 1, apu.triangle.linear, UPTO, 127),
    STATE_FIELD(0x1CCC, 1, apu.triangle.linear_reload_flag, UPTO, 1),
    STATE_FIELD(0x1CCE, 2, apu.triangle.period, UPTO, 0x7FF),
    STATE_FIELD(0x1CD0, 2, apu.triangle.timer, ANY, 0),
    STATE_FIELD(0x1CD2, 1, apu.triangle.seq_step, UPTO, 31),
    STATE_FIELD(0x1CD3, 1, apu.triangle.length, ANY, 0),
    STATE_FIELD(0x1CD4, 1, apu.noise.enabled, UPTO, 1),
    STATE_FIELD(0x1CD5, 1, apu.noise.halt, UPTO, 1),
    STATE_FIELD(0x1CD6, 1, apu.noise.const_vol, UPTO, 1),
    STATE_FIELD(0x1CD7, 1, apu.noise.volume, UPTO, 15),
    STATE_FIELD(0x1CD8, 1, apu.noise.env_start, UPTO, 1),
    STATE_FIELD(0x1CD9, 1, apu.noise.env_div, UPTO, 15),
    STATE_FIELD(0x1CDA, 1, apu.noise.env_decay, UPTO, 15),
    STATE_FIELD(0x1CDB, 1, apu.noise.noise_mode, UPTO, 1),
    STATE_FIELD(0x1CDC, 2, apu.noise.period, LINKED, 0),
    STATE_FIELD(0x1CDE, 2, apu.noise.timer, ANY, 0),
    STATE_FIELD(0x1CE0, 2, apu.noise.lfsr, LINKED, 0),
    STATE_FIELD(0x1CE2, 1, apu.noise.length, ANY, 0),
    STATE_FIELD(0x1CE4, 1, apu.dmc.enabled, UPTO, 1),
    STATE_FIELD(0x1CE5, 1, apu.dmc.dmc_irq_enable, UPTO, 1),
    STATE_FIELD(0x1CE6, 1, apu.dmc.dmc_loop, UPTO, 1),
    STATE_FIELD(0x1CE7, 1, apu.dmc.rate_index, LINKED, 0),
    STATE_FIELD(0x1CE8, 2, apu.dmc.rate, LINKED, 0),
    STATE_FIELD(0x1CEA, 2, apu.dmc.timer, ANY, 0),
    STATE_FIELD(0x1CEC, 1, apu.dmc.level, UPTO, 127),
    STATE_FIELD(0x1CEE, 2, apu.dmc.sample_addr, ANY, 0),
    STATE_FIELD(0x1CF0, 2, apu.dmc.sample_len, ANY, 0),
    STATE_FIELD(0x1CF2, 2, apu.dmc.cur_addr, ANY, 0),
    STATE_FIELD(0x1CF4, 2, apu.dmc.remaining, ANY, 0),
    STATE_FIELD(0x1CF6, 1, apu.dmc.sample_buffer, ANY, 0),
    STATE_FIELD(0x1CF7, 1, apu.dmc.buffer_empty, UPTO, 1),
    STATE_FIELD(0x1CF8, 1, apu.dmc.dmc_shift, ANY, 0),
    STATE_FIELD(0x1CF9, 1, apu.dmc.dmc_bits, LINKED, 0),
    STATE_FIELD(0x1CFA, 1, apu.dmc.dmc_silent, UPTO, 1),
    STATE_FIELD(0x1CFB, 1, apu.dmc.dmc_irq, UPTO, 1),
    STATE_FIELD(0x1D00, 8, apu.apu_clock, LINKED, 0),
    STATE_FIELD(0x1D08, 1, apu.odd_cycle, UPTO, 1),
    STATE_FIELD(0x1D09, 1, apu.five_step, LINKED, 0),
    STATE_FIELD(0x1D0A, 1, apu.irq_inhibit, UPTO, 1),
    STATE_FIELD(0x1D0B, 1, apu.frame_irq, UPTO, 1),
    STATE_FIELD(0x1D0C, 4, apu.seq_count, UPTO, 29830),
    STATE_FIELD(0x1D10, 4, apu.reset_delay, UPTO, 4),
    STATE_FIELD(0x1D14, 1, apu.last_4017, ANY, 0),
    STATE_FIELD(0x1D18, 4, apu.sample_rate, UPTO, 1789772),
    STATE_FIELD(0x1D20, 8, apu.resample_acc, UPTO, 1789772),
    STATE_FIELD(0x1D28, 8, apu.mix_sum, REAL, 0),
    STATE_FIELD(0x1D30, 4, apu.mix_count, ANY, 0),
    STATE_FIELD(0x1D38, 8, apu.hp90_in, REAL, 0),
    STATE_FIELD(0x1D40, 8, apu.hp90_out, REAL, 0),
    STATE_FIELD(0x1D48, 8, apu.hp440_in, REAL, 0),
    STATE_FIELD(0x1D50, 8, apu.hp440_out, REAL, 0),
    STATE_FIELD(0x1D58, 8, apu.lp_out, REAL, 0),
    STATE_FIELD(0x1D60, 4, apu.ring_w, UPTO, 0xFFFF),
    STATE_FIELD(0x1D64, 4, apu.ring_r, UPTO, 0xFFFF),
    STATE_FIELD(0x1D68, 8, apu.samples_out, ANY, 0),
    STATE_FIELD(0x1D70, 1, mapper.bank_select, ANY, 0),
    STATE_ARRAY(0x1D71, 8, mapper.mmc3_regs, ANY, 0),
    STATE_FIELD(0x1D79, 1, mapper.mmc3_mirroring, ANY, 0),
    STATE_FIELD(0x1D7A, 1, mapper.ram_protect, ANY, 0),
    STATE_FIELD(0x1D7B, 1, mapper.irq_latch, ANY, 0),
    STATE_FIELD(0x1D7C, 1, mapper.irq_counter, ANY, 0),
    STATE_FIELD(0x1D7D, 1, mapper.irq_reload, UPTO, 1),
    STATE_FIELD(0x1D7E, 1, mapper.irq_enable, UPTO, 1),
    STATE_FIELD(0x1D7F, 1, mapper.irq_flag, UPTO, 1),
    STATE_FIELD(0x1D80, 1, mapper.a12_low, UPTO, 1),
    STATE_FIELD(0x1D88, 8, mapper.a12_low_dot, STAMP, 0),
    STATE_FIELD(0x1D90, 1, mapper.mmc1_shift, ANY, 0),
    STATE_FIELD(0x1D91, 1, mapper.mmc1_count, UPTO, 4),
    STATE_FIELD(0x1D92, 1, mapper.mmc1_control, ANY, 0),
    STATE_FIELD(0x1D93, 1, mapper.mmc1_chr0, ANY, 0),
    STATE_FIELD(0x1D94, 1, mapper.mmc1_chr1, ANY, 0),
    STATE_FIELD(0x1D95, 1, mapper.mmc1_prg, ANY, 0),
    STATE_ARRAY(0x1DF8, 8, mapper.prg_bank, LINKED, 0),
    STATE_ARRAY(0x1E00, 16, mapper.chr_bank, LINKED, 0),
    STATE_FIELD(0x1E10, 1, mapper.chr_is_ram, LINKED, 0),
    STATE_ARRAY(0x1E18, 8192, cart.prg_ram, ANY, 0),
    STATE_ARRAY(0x3E18, 8192, cart.chr_ram, ANY, 0),
    STATE_ARRAY(0x5E18, 2, sys.pad, ANY, 0),
    STATE_ARRAY(0x5E1A, 2, sys.pad_shift, ANY, 0),
    STATE_FIELD(0x5E1C, 1, sys.strobe, UPTO, 1),
};

} // namespace

TEST(State, SizeAndShortBuffers)
{
    state_start_machine(3);
    EXPECT_EQ(nes_state_size(), 24096u);
    // Sixteen bytes more than a block, all 0xEE, so that a write by a refused save or past the
    // block's end shows up.
    block_t b(24096 + 16, 0xEE);
    // One byte short of a block is the nearest size that must be refused.
    EXPECT_EQ(nes_state_save(b.data(), 24095), -1);
    EXPECT_EQ(b, block_t(24096 + 16, 0xEE)) << "a refused save wrote into the buffer";
    EXPECT_EQ(nes_state_save(b.data(), b.size()), 0);
    // Four magic bytes, then the version number 2 as a 32-bit little-endian value. The length of 8
    // is given because the text holds zero bytes.
    EXPECT_EQ(memcmp(b.data(), "1KQS\x02\x00\x00\x00", 8), 0);
    EXPECT_EQ(block_t(b.begin() + 24096, b.end()), block_t(16, 0xEE)) << "bytes past the block written";

    auto before = state_snapshot();
    // The buffer holds a good block by now, so the length passed in is the one reason for the
    // refusal.
    EXPECT_EQ(nes_state_load(b.data(), 24095), -1);
    EXPECT_EQ(nes_state_load(b.data(), 0), -1);
    EXPECT_TRUE(state_unchanged(*before));
    EXPECT_EQ(nes_state_load(b.data(), b.size()), 0) << "a larger buffer loads";
}

// Distinct bytes in every field, saved: each must sit at its offset, and
// every other byte of the block but the header and the strobe is 0.
TEST(State, SaveLayout)
{
    state_start_machine(1);
    // Marks each block byte that the table or the header accounts for; what stays false must be
    // saved as 0.
    std::vector<bool> covered(STATE_BLOCK_SIZE);
    // Runs from 1 to 251 and starts over, so no byte is 0 and a field the save left out cannot
    // pass for a saved one. The cycle of 251 does not line up with 256-byte arrays: the first
    // bytes of oam and oam2 differ by 5 steps, so swapped arrays are noticed.
    u8 next = 1;
    for (const state_field &f : state_layout) {
        // The comparisons further down use one length for both sides, which is right just as long
        // as the two widths agree.
        ASSERT_EQ(f.width, f.size) << f.name << ": the record's field is not as wide as the block's";
        u8 *p = (u8 *)f.field;
        for (size_t i = 0; i < f.size; i++) {
            // Many of these values are out of range for their fields. That does no harm, as the
            // block is saved here and not loaded.
            p[i] = next;
            next = next == 251 ? 1 : next + 1;
        }
    }
    // The fill left some other number in the strobe; the block is compared with a plain 1.
    sys.strobe = 1;
    for (int i = 0; i < 4; i++)
        mapper.prg_ptr[i] = cart.prg;   // heap addresses: must not reach the block
    block_t b = state_save_block();
    for (const state_field &f : state_layout) {
        SCOPED_TRACE(f.name);
        // The host is little-endian: the record's bytes are the block's.
        EXPECT_EQ(memcmp(&b[f.offset], f.field, f.width), 0);
        // Claims the field's bytes, so that the loop at the end looks at what is left over.
        for (u32 i = 0; i < f.width; i++)
            covered[f.offset + i] = true;
    }
    EXPECT_EQ(memcmp(b.data(), "1KQS\x02\x00\x00\x00", 8), 0);
    for (int i = 0; i < 8; i++)
        covered[i] = true;
    // Zeros in the unclaimed bytes make the block depend on the machine alone. The tests that
    // compare whole blocks need this: stray padding or a heap address would make two equal
    // machines save different blocks.
    for (u32 i = 0; i < STATE_BLOCK_SIZE; i++) {
        if (!covered[i]) {
            EXPECT_EQ(b[i], 0) << "reserved or pointer byte at " << std::hex << i;
        }
    }
}

// One field at a time changed in a good block to another in-range value:
// the load puts it in its field, and the next save gives the same block.
TEST(State, EveryFieldLoadsFromItsOffset)
{
    state_start_machine(5);
    block_t good = state_save_block();
    for (const state_field &f : state_layout) {
        // Changing one of these alone could give a block that is refused or a value that is
        // recomputed; LinkedFieldsLoad and DerivedFieldsAreRecomputed deal with them.
        if (f.kind == LINKED)
            continue;
        SCOPED_TRACE(f.name);
        // Each field starts again from the good block, so changes do not pile up and a failure
        // points to one field.
        block_t b = good;
        // A value wider than 8 bytes does not fit in a u64. The wide fields that get this far are
        // arrays of kind ANY, which do not use the old value.
        u64 old = f.width <= 8 ? block_get(b, f.offset, f.width) : 0;
        switch (f.kind) {
        case ANY:
            // The mask grows with the index, 0x5A for byte 0 and 0x5B for byte 1, so neighbours
            // change differently. In a long array the mask is 0 at index 166, where 0x5A + 0xA6
            // wraps to 0, but the bytes around it still change.
            for (u32 i = 0; i < f.width; i++)
                b[f.offset + i] ^= (u8)(0x5A + i);
            break;
        case UPTO:
            // One step up, back to 0 after the maximum: with max 7, 3 becomes 4 and 7 becomes 0;
            // with max 1 the flag flips.
            block_put(b, f.offset, f.width, (old + 1) % ((u64)f.max + 1));
            break;
        case REAL: {
            // Copied out and back with memcpy because the block is an array of bytes. Adding 1.5
            // to a filter value of ordinary size changes it and keeps it finite, as the loader
            // demands.
            double d;
            memcpy(&d, &b[f.offset], 8);
            d += 1.5;
            memcpy(&b[f.offset], &d, 8);
            break;
        }
        case STAMP:
            // One less than a legal time is still not later than the clock. A stamp of 0 becomes
            // 1, which is in range too, since a block with fewer than 7 cycles is refused.
            block_put(b, f.offset, f.width, old ? old - 1 : 1);
            break;
        default:
            break;
        }
        // Without this a change that came out equal to the old value would let the checks below
        // pass for nothing.
        ASSERT_NE(b, good) << "the test did not change the field";
        ASSERT_EQ(nes_state_load(b.data(), b.size()), 0);
        // Looks at the record itself. A save that made the same mistake as the load would hide it
        // from the round trip on the next line.
        EXPECT_EQ(memcmp(f.field, &b[f.offset], f.width), 0) << "field not loaded from its offset";
        // Comparing the whole block also shows that no other saved field moved.
        EXPECT_EQ(state_save_block(), b) << "save after load differs";
    }
    // Takes the last altered field back out of the global machine.
    ASSERT_EQ(nes_state_load(good.data(), good.size()), 0);
}

// The fields that hang together, changed together.
TEST(State, LinkedFieldsLoad)
{
    state_start_machine(5);
    block_t good = state_save_block();
    // One write into a block: the low width bytes of value at offset off.
    struct put {
        u32 off;
        int width;
        u64 value;
    };
    // Three cycles on from the saved clock. The three clocks have to agree, with the PPU's at
    // three dots a cycle: 1000 cycles would become 1003, with 3009 dots and 1003 for the APU.
    u64 c = block_get(good, 0x0018, 8) + 3;
    // Each case is a set of values that loads as a whole. DMC rate index 15 goes with rate 54, and
    // a noise period has to be one the loader knows, such as 4068. The DMC bit count stays within
    // 1 to 8: 3 becomes 4 and 8 becomes 1. A sequencer count of 37282 is legal because five_step
    // is set along with it. Status may hold its top three bits, and a palette entry goes up to
    // 0x3F.
    struct {
        const char *name;
        std::vector<put> puts;
    } cases[] = {
        {"clocks", {{0x0018, 8, c}, {0x1A78, 8, 3 * c}, {0x1D00, 8, c}}},
        {"dmc rate", {{0x1CE7, 1, 15}, {0x1CE8, 2, 54}}},
        {"noise period", {{0x1CDC, 2, 4068}}},
        {"lfsr", {{0x1CE0, 2, 0x7FFF}}},
        {"dmc bits", {{0x1CF9, 1, (u64)(good[0x1CF9] % 8 + 1)}}},
        {"five-step count", {{0x1D09, 1, 1}, {0x1D0C, 4, 37282}}},
        {"status", {{0x083A, 1, 0xE0}}},
        {"palette", {{0x0A44, 1, 0x3F}, {0x0A63, 1, 0x15}}},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.name);
        block_t b = good;
        for (const put &p : k.puts)
            block_put(b, p.off, p.width, p.value);
        // If the machine already held these values, the case would prove nothing.
        ASSERT_NE(b, good);
        ASSERT_EQ(nes_state_load(b.data(), b.size()), 0);
        EXPECT_EQ(state_save_block(), b);
    }
}

// Window pointers and bank numbers come from the mapper registers and the
// cartridge, whatever the block says.
TEST(State, DerivedFieldsAreRecomputed)
{
    state_start_machine(2);
    block_t good = state_save_block();
    block_t b = good;
    // These are 96 bytes, or twelve 8-byte words. Taken over as they stand, they would become wild
    // pointers, so a loader has to ignore them.
    for (u32 i = 0x1D98; i < 0x1DF8; i++)
        b[i] = 0xA5;   // pointer words
    // Bank numbers that differ from those the mapper registers lead to. They have to lose against
    // the registers.
    block_put(b, 0x1DF8, 2, 3);        // prg_bank[0]
    block_put(b, 0x1E00, 2, 5);        // chr_bank[0]
    b[0x1E10] = 1;                     // chr_is_ram (the cartridge has CHR ROM)
    ASSERT_EQ(nes_state_load(b.data(), b.size()), 0);
    block_t again = state_save_block();
    // Compared with the good block and not with the altered one: the false bank numbers are gone
    // and the pointer words are saved as 0 again.
    for (u32 i = 0; i < STATE_BLOCK_SIZE; i++)
        EXPECT_EQ(again[i], good[i]) << "byte " << std::hex << i;
    // The saved block cannot show a pointer, so the window is checked in the machine: it must lead
    // to the start of the cartridge's own PRG data.
    EXPECT_EQ(mapper.prg_ptr[0], cart.prg);
    EXPECT_EQ(mapper.chr_is_ram, 0);
}

// Walks the limits the loader enforces. Most cases hold a pair, the last value that loads and the
// first that does not, so a limit that is off by one in either direction fails. After each refusal
// the machine must be as it was, which means a loader has to check the block before it writes to
// the machine.
TEST(State, RefusedBlocksChangeNothing)
{
    state_start_machine(4);
    block_t good = state_save_block();
    // The clock limits are relative to this saved cycle count: a CPU stamp may equal it, and a PPU
    // stamp may equal three times it.
    u64 cyc = block_get(good, 0x0018, 8);
    struct put {
        u32 off;
        int width;
        u64 value;
    };
    // Given as bit patterns because a put carries an integer; written over a double's 8 bytes they
    // read back as NaN and the two infinities.
    const u64 nan_bits = 0x7FF8000000000000ull, inf_bits = 0x7FF0000000000000ull;
    const u64 ninf_bits = 0xFFF0000000000000ull;
    // A case with an empty ok list tests the refusal alone. The smallest clock needs several
    // writes at once: 7 cycles with 21 dots loads and 6 with 18 does not, and the three stamps go
    // to 0 so that they do not lie after the clock. Flags are tried with 2, 0x40 or 0x80, as being
    // nonzero is not enough. The nametable offsets show two limits: 0x0C01 is no multiple of 0x400
    // and 0x1000 lies past the 4096 bytes of vram. Signed fields get 0xFFFFFFFF or 0x80000000 as
    // negative values.
    struct {
        const char *name;
        std::vector<put> ok, bad;   // ok: the boundary that loads; bad: just past it
    } cases[] = {
        {"magic 0", {}, {{0x0000, 1, '2'}}},
        {"magic 1", {}, {{0x0001, 1, 'k'}}},
        {"magic 2", {}, {{0x0002, 1, 'Q' + 1}}},
        {"magic 3", {}, {{0x0003, 1, 0}}},
        {"version 1", {}, {{0x0004, 4, 1}}},
        {"version 3", {}, {{0x0004, 4, 3}}},
        {"version high byte", {}, {{0x0007, 1, 1}}},
        {"flag_c", {{0x000E, 1, 1}}, {{0x000E, 1, 2}}},
        {"flag_z", {{0x000F, 1, 1}}, {{0x000F, 1, 2}}},
        {"flag_i", {{0x0010, 1, 1}}, {{0x0010, 1, 0x80}}},
        {"flag_d", {{0x0011, 1, 1}}, {{0x0011, 1, 2}}},
        {"flag_v", {{0x0012, 1, 1}}, {{0x0012, 1, 0x40}}},
        {"flag_n", {{0x0013, 1, 1}}, {{0x0013, 1, 0x80}}},
        {"nmi_pending", {{0x0020, 1, 1}}, {{0x0020, 1, 2}}},
        {"irq_lines", {{0x0022, 1, 7}}, {{0x0022, 1, 8}}},
        {"jammed", {{0x0023, 1, 1}}, {{0x0023, 1, 2}}},
        {"int_pending", {{0x0027, 1, 1}}, {{0x0027, 1, 2}}},
        {"cycles at least 7",
         {{0x0018, 8, 7}, {0x1A78, 8, 21}, {0x1D00, 8, 7}, {0x0028, 8, 0}, {0x0030, 8, 0}, {0x1D88, 8, 0}},
         {{0x0018, 8, 6}, {0x1A78, 8, 18}, {0x1D00, 8, 6}, {0x0028, 8, 0}, {0x0030, 8, 0}, {0x1D88, 8, 0}}},
        {"dot clock 3 x cycles", {}, {{0x1A78, 8, 3 * cyc + 1}}},
        {"dot clock low", {}, {{0x1A78, 8, 3 * cyc - 1}}},
        {"apu clock = cycles", {}, {{0x1D00, 8, cyc + 1}}},
        {"nmi stamp", {{0x0028, 8, cyc}}, {{0x0028, 8, cyc + 1}}},
        {"irq stamp", {{0x0030, 8, cyc}}, {{0x0030, 8, cyc + 1}}},
        {"a12 stamp", {{0x1D88, 8, 3 * cyc}}, {{0x1D88, 8, 3 * cyc + 1}}},
        {"scanline", {{0x1A6C, 4, 261}}, {{0x1A6C, 4, 262}}},
        {"scanline negative", {{0x1A6C, 4, 0}}, {{0x1A6C, 4, 0xFFFFFFFF}}},
        {"dot", {{0x1A70, 4, 340}}, {{0x1A70, 4, 341}}},
        {"dot negative", {{0x1A70, 4, 0}}, {{0x1A70, 4, 0x80000000}}},
        {"nt_offset", {{0x1A68, 2, 0x0C00}}, {{0x1A68, 2, 0x0C01}}},
        {"nt_offset beyond vram", {{0x1A66, 2, 0x0400}}, {{0x1A66, 2, 0x1000}}},
        {"spr_count", {{0x1A98, 1, 64}}, {{0x1A98, 1, 65}}},
        {"next_spr_count", {{0x1B9A, 1, 64}}, {{0x1B9A, 1, 255}}},
        {"palette", {{0x0A63, 1, 0x3F}}, {{0x0A63, 1, 0x40}}},
        {"fine_x", {{0x0840, 1, 7}}, {{0x0840, 1, 8}}},
        {"fine_x0", {{0x1C8E, 1, 7}}, {{0x1C8E, 1, 8}}},
        {"w", {{0x0841, 1, 1}}, {{0x0841, 1, 2}}},
        {"v", {{0x083C, 2, 0x7FFF}}, {{0x083C, 2, 0x8000}}},
        {"t", {{0x083E, 2, 0x7FFF}}, {{0x083E, 2, 0x8000}}},
        {"scroll_t0", {{0x1C8C, 2, 0x7FFF}}, {{0x1C8C, 2, 0x8000}}},
        {"status low bits", {{0x083A, 1, 0xE0}}, {{0x083A, 1, 0x10}}},
        {"frame_done", {{0x1A89, 1, 1}}, {{0x1A89, 1, 2}}},
        {"pulse1 duty", {{0x1CA1, 1, 3}}, {{0x1CA1, 1, 4}}},
        {"pulse2 duty", {{0x1CB5, 1, 3}}, {{0x1CB5, 1, 4}}},
        {"pulse1 seq_step", {{0x1CB2, 1, 7}}, {{0x1CB2, 1, 8}}},
        {"pulse2 seq_step", {{0x1CC6, 1, 7}}, {{0x1CC6, 1, 8}}},
        {"pulse1 volume", {{0x1CA4, 1, 15}}, {{0x1CA4, 1, 16}}},
        {"pulse2 env_decay", {{0x1CBB, 1, 15}}, {{0x1CBB, 1, 16}}},
        {"pulse1 sweep_shift", {{0x1CAC, 1, 7}}, {{0x1CAC, 1, 8}}},
        {"pulse2 period", {{0x1CC2, 2, 0x7FF}}, {{0x1CC2, 2, 0x800}}},
        {"triangle seq_step", {{0x1CD2, 1, 31}}, {{0x1CD2, 1, 32}}},
        {"triangle linear", {{0x1CCB, 1, 127}}, {{0x1CCB, 1, 128}}},
        {"noise volume", {{0x1CD7, 1, 15}}, {{0x1CD7, 1, 16}}},
        {"noise env_decay", {{0x1CDA, 1, 15}}, {{0x1CDA, 1, 16}}},
        {"noise period", {{0x1CDC, 2, 4068}}, {{0x1CDC, 2, 4067}}},
        {"noise lfsr zero", {{0x1CE0, 2, 1}}, {{0x1CE0, 2, 0}}},
        {"noise lfsr 15 bits", {{0x1CE0, 2, 0x7FFF}}, {{0x1CE0, 2, 0x8000}}},
        {"dmc level", {{0x1CEC, 1, 127}}, {{0x1CEC, 1, 128}}},
        {"dmc bits high", {{0x1CF9, 1, 8}}, {{0x1CF9, 1, 9}}},
        {"dmc bits low", {{0x1CF9, 1, 1}}, {{0x1CF9, 1, 0}}},
        {"dmc rate index", {{0x1CE7, 1, 15}, {0x1CE8, 2, 54}}, {{0x1CE7, 1, 16}, {0x1CE8, 2, 54}}},
        {"dmc rate off the table", {{0x1CE7, 1, 0}, {0x1CE8, 2, 428}}, {{0x1CE7, 1, 0}, {0x1CE8, 2, 0}}},
        {"ring_w", {{0x1D60, 4, 0xFFFF}}, {{0x1D60, 4, 0x10000}}},
        {"ring_r", {{0x1D64, 4, 0xFFFF}}, {{0x1D64, 4, 0x10000}}},
        {"resample_acc", {{0x1D20, 8, 1789772}}, {{0x1D20, 8, 1789773}}},
        {"sample_rate high", {{0x1D18, 4, 1789772}}, {{0x1D18, 4, 1789773}}},
        {"sample_rate zero", {{0x1D18, 4, 1}}, {{0x1D18, 4, 0}}},
        {"mix_sum NaN", {}, {{0x1D28, 8, nan_bits}}},
        {"hp90_in infinite", {}, {{0x1D38, 8, inf_bits}}},
        {"hp440_out infinite", {}, {{0x1D50, 8, ninf_bits}}},
        {"lp_out NaN", {}, {{0x1D58, 8, nan_bits}}},
        {"4-step count", {{0x1D09, 1, 0}, {0x1D0C, 4, 29830}}, {{0x1D09, 1, 0}, {0x1D0C, 4, 29831}}},
        {"5-step count", {{0x1D09, 1, 1}, {0x1D0C, 4, 37282}}, {{0x1D09, 1, 1}, {0x1D0C, 4, 37283}}},
        {"reset_delay", {{0x1D10, 4, 4}}, {{0x1D10, 4, 5}}},
        {"reset_delay negative", {{0x1D10, 4, 0}}, {{0x1D10, 4, 0xFFFFFFFF}}},
        {"frame_irq", {{0x1D0B, 1, 1}}, {{0x1D0B, 1, 2}}},
        {"mmc1_count", {{0x1D91, 1, 4}}, {{0x1D91, 1, 5}}},
        {"mmc3 irq_enable", {{0x1D7E, 1, 1}}, {{0x1D7E, 1, 2}}},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.name);
        block_t ok = good, bad = good;
        // The ok values go into both blocks, so the bad one differs from a block that loads by the
        // bad values alone. For the 5-step count both get five_step 1 and 37282, and then the bad
        // one gets 37283 over it.
        for (auto &p : k.ok) {
            block_put(ok, p.off, p.width, p.value);
            block_put(bad, p.off, p.width, p.value);
        }
        for (auto &p : k.bad)
            block_put(bad, p.off, p.width, p.value);
        // Catches a case whose bad value is what the block already holds.
        ASSERT_NE(bad, ok);
        if (!k.ok.empty()) {
            EXPECT_EQ(nes_state_load(ok.data(), ok.size()), 0) << "the boundary value is refused";
        }
        // Taken after the boundary block has loaded, since that load is meant to change the
        // machine.
        auto before = state_snapshot();
        EXPECT_EQ(nes_state_load(bad.data(), bad.size()), -1);
        EXPECT_TRUE(state_unchanged(*before)) << "a refused block changed the machine";
        // The next case starts from the same machine, and the load shows that a refusal does not
        // spoil the ones after it.
        ASSERT_EQ(nes_state_load(good.data(), good.size()), 0);
    }
}

TEST(State, StrobeAndWhatTheBlockLeavesAlone)
{
    state_start_machine(3);
    block_t b = state_save_block();
    // Unlike the other flags, a strobe of 2 is not refused: it loads as 1.
    b[0x5E1C] = 2;
    // Neither this mode nor the picture has a place in the block, so a load must leave both alone.
    // The values are set after the save, so they can come from nowhere else.
    sys.native_mode = 1;
    ppu.frame[100][100] = 0x2A;
    ppu.frame[0][0] = 0x15;
    ASSERT_EQ(nes_state_load(b.data(), b.size()), 0);
    EXPECT_EQ(sys.strobe, 1);
    EXPECT_EQ(sys.native_mode, 1);
    EXPECT_EQ(ppu.frame[100][100], 0x2A);
    EXPECT_EQ(ppu.frame[0][0], 0x15);
    // The load does not clear it, so the test has to, or the mode would carry over into later
    // tests.
    sys.native_mode = 0;
}

// A block saved with the CPU jammed loads jammed; one saved with an
// interrupt due takes it before the next instruction.
TEST(State, JamAndDueInterrupt)
{
    state_start_machine(2);
    // Step to the moment the vertical-blank NMI is due.
    int guard = 0;
    // The bound of 100000 steps ends the loop if the interrupt does not come, and the assertion
    // below then reports it. Stepping by instruction stops in the middle of a frame, so the block
    // is saved at a point where whole frames would not end.
    while (!cpu.int_pending && guard++ < 100000) {
        cpu_step();
    }
    ASSERT_TRUE(cpu.int_pending);
    block_t due = state_save_block();
    // The reference: the interrupt is taken and the frame finished without any load in between.
    nes_run_frame();
    block_t after_direct = state_save_block();
    ASSERT_EQ(nes_state_load(due.data(), due.size()), 0);
    // Checked by itself, as the flag is used up once the frame runs.
    EXPECT_EQ(cpu.int_pending, 1);
    nes_run_frame();
    EXPECT_EQ(state_save_block(), after_direct);
    // Loaded a second time, because the frame has already spent the interrupt.
    ASSERT_EQ(nes_state_load(due.data(), due.size()), 0);
    cpu_take_interrupt();
    EXPECT_EQ(cpu.pc, 0x8046) << "the NMI vector";
    // The cast keeps the stack pointer at 8 bits: from 0xFD it goes to 0xFA, and from 0x01 it
    // wraps to 0xFE.
    EXPECT_EQ(cpu.s, (u8)(due[0x000B] - 3)) << "PC and P pushed";

    // Jammed, with the NMI off so that nothing moves PC.
    block_t jam = after_direct;
    jam[0x0023] = 1;
    // Clears bit 7 of the PPU control byte, which enables the NMI. The line after it drops an
    // interrupt that is already due; either one could move PC.
    jam[0x0838] &= 0x7F;
    jam[0x0027] = 0;
    ASSERT_EQ(nes_state_load(jam.data(), jam.size()), 0);
    u16 pc = cpu.pc;
    u64 cycles = cpu.cycles;
    EXPECT_EQ(cpu.jammed, 1);
    nes_run_frame();
    EXPECT_EQ(cpu.jammed, 1);
    EXPECT_EQ(cpu.pc, pc);
    // Time goes on for a jammed CPU. A frame is 262 lines of 341 dots at three dots a cycle, about
    // 29780 cycles, so 29000 leaves some room.
    EXPECT_GT(cpu.cycles, cycles + 29000);
}

// 60 frames, save, 60 more: digest A. Load, 60 frames: digest A again. On
// a ca65 MMC3 cartridge with scanline IRQs and four public ROMs.
TEST(State, ContinuesFromALoadedBlockAsFromTheSavedOne)
{
    const char *roms[] = {
        "other/nestest.nes",
        "instr_test-v5/rom_singles/01-basics.nes",
        "apu_test/rom_singles/4-jitter.nes",
        "mmc3_test_2/rom_singles/4-scanline_timing.nes",
    };
    // The test's own cartridge is first in the list, but nothing runs until all paths are found:
    // one absent ROM skips the whole test.
    std::vector<std::string> paths = {std::string(CARTS_BINARY_DIR) + "/state_irq.nes"};
    for (const char *rel : roms) {
        std::string path = state_test_rom(rel);
        if (path.empty()) {
            GTEST_SKIP() << "test ROM folder missing";
        }
        paths.push_back(path);
    }
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        ASSERT_EQ(nes_load(path.c_str()), 0);
        for (int i = 0; i < 60; i++)
            nes_run_frame();
        // The block at frame 60, the point to which the second half returns.
        block_t saved = state_save_block();
        for (int i = 0; i < 60; i++)
            nes_run_frame();
        u64 a = state_fnv1a(state_save_block());
        // The program must still be changing the machine, or equal digests would say nothing about
        // how it continues.
        ASSERT_NE(a, state_fnv1a(saved));
        // The counter is not among the block's fields, so it is compared with its own later value
        // and not with a saved one.
        u64 irqs = sys.irqs_taken;
        // Leaves the machine unlike the saved one. Loading straight over the old run could hide a
        // field the block lacks, because its value might still be there.
        nes_power();   // somewhere else entirely
        nes_run_frame();
        ASSERT_EQ(nes_state_load(saved.data(), saved.size()), 0);
        // Checked before running on, to tell a faulty load from a run that drifts apart later.
        EXPECT_EQ(state_save_block(), saved);
        for (int i = 0; i < 60; i++)
            nes_run_frame();
        EXPECT_EQ(state_fnv1a(state_save_block()), a);
        // Asked of this cartridge alone, to be sure the comparison covered a run with interrupts.
        if (path.find("state_irq") != std::string::npos) {
            EXPECT_GT(sys.irqs_taken, irqs + 100) << "the MMC3 cartridge runs its IRQs";
        }
    }
}

// The same through the runner's files: --save-state, --load-state and
// --digest, whose value an outside FNV-1a over the saved file must match.
TEST(State, RunnerFilesAndDigest)
{
    std::string rom = state_test_rom("other/nestest.nes");
    if (rom.empty()) {
        GTEST_SKIP() << "test ROM folder missing";
    }
    std::string s60 = cart_test_path("60.state"), s120 = cart_test_path("120.state");
    // Runs a command and returns its output, with stderr mixed in so that a failure message shows
    // it. If popen fails, status becomes -1 and the check fails like one for a command that ends
    // with an error.
    auto shell = [](const std::string &command) {
        std::string cmd = command + " 2>&1";
        FILE *p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[256];
        // Testing p first keeps fgets away from a null stream.
        while (p && fgets(buf, sizeof buf, p))
            out += buf;
        int status = p ? pclose(p) : -1;
        EXPECT_EQ(status, 0) << cmd << "\n" << out;
        return out;
    };
    auto run = [&](const std::string &args) { return shell(std::string(RUNNER_PATH) + " " + args); };
    // The reference is 120 frames in one go. The two runs below split them as 60 and 60 in
    // separate processes, so nothing but the state file passes from one to the other. The ROM is
    // named each time because the block does not hold it. Quotes keep a path with spaces in one
    // piece.
    std::string a = run("'" + rom + "' --frames 120 --digest --save-state '" + s120 + "'");
    run("'" + rom + "' --frames 60 --save-state '" + s60 + "'");
    std::string b = run("'" + rom + "' --load-state '" + s60 + "' --frames 60 --digest");
    // Without this, two equal outputs that lack a digest would satisfy the comparison on the next
    // line.
    EXPECT_NE(a.find("digest: "), std::string::npos) << a;
    EXPECT_EQ(a, b);
    // The file is the bare block, with nothing before or after it.
    EXPECT_EQ(cart_read_file(s60).size(), 24096u);
    // No temporary file may stay behind next to the finished one.
    EXPECT_FALSE(cart_file_exists(s60 + ".tmp"));
    // The 64-bit FNV-1a sum, worked out without the emulator's code. Python's integers do not
    // wrap, so the mask cuts each product back to 64 bits. The \n escapes are real line breaks by
    // the time Python reads the program, which the for loop needs.
    std::string py = shell("python3 -c \"import sys\nh=0xcbf29ce484222325\nfor c in open(sys.argv[1],'rb').read(): "
                         "h=((h^c)*0x100000001b3)&0xffffffffffffffff\nprint('digest: %016x'%h)\" '" + s120 + "'");
    // The whole texts are compared, so with these options the runner may print the digest line and
    // nothing else.
    EXPECT_EQ(py, a);
}
