// Bank windows, nametable layouts, register ports and reset values.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include "test_mapper_fixture.h"

// ---- NROM and the fixed layout of unknown boards ----

TEST_F(MapperTest, NromWindows)
{
    // The load arguments read as mapper number, PRG KB, CHR KB, then flags for vertical mirroring,
    // MMC6 and four screens. expect_prg takes the 8 KB bank seen at $8000, $A000, $C000 and $E000,
    // so a 16 KB image has only banks 0 and 1 to show.
    load({0, 16, 8});
    expect_prg(0, 1, 0, 1);   // 16 KB shows at $8000 and $C000
    load({0, 32, 8});
    expect_prg(0, 1, 2, 3);
    for (int k = 0; k < 8; k++) {
        // chr_window gives the bank really reached, chr_bank the number kept in the record. They
        // agree here because 8 KB of CHR needs no wrapping; a larger bank number makes them
        // differ.
        EXPECT_EQ(chr_window(k), k);
        EXPECT_EQ(mapper.chr_bank[k], k);
    }
    EXPECT_EQ(mapper.chr_is_ram, 0);
    mapper_write_rom(0x8000, 0x03);   // no registers
    mapper_write_rom(0xE000, 0x81);
    expect_prg(0, 1, 2, 3);
}

TEST_F(MapperTest, NromChrRam)
{
    // A CHR size of 0 means the board has CHR RAM, whose eight 1 KB windows then lie in one
    // unbroken 8 KB run.
    load({0, 32, 0});
    EXPECT_EQ(mapper.chr_is_ram, 1);
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(mapper.chr_ptr[k], cart.chr_ram + k * 1024);
}

TEST_F(MapperTest, HeaderLayoutForNromAndMmc1)
{
    // The four numbers are byte offsets into nametable memory for $2000, $2400, $2800 and $2C00.
    // Two equal offsets are mirrors of one 1 KB table, and four screens need 4 KB, hence offsets
    // up to 3072.
    load({0, 32, 8, 1});
    expect_layout(0, 1024, 0, 1024);        // vertical
    load({0, 32, 8, 0});
    expect_layout(0, 0, 1024, 1024);        // horizontal
    load({0, 32, 8, 0, 0, 1});
    expect_layout(0, 1024, 2048, 3072);     // four screen
}

TEST_F(MapperTest, OtherMapperNumbersGetAFixedLayout)
{
    // 777 is no multiple of 1024, so no layout can produce it by chance. It has to be set before
    // the load to show that loading leaves it alone.
    ppu.nt_offset[1] = 777;   // not touched for an unknown board
    load({3, 16, 32});
    expect_prg(0, 1, 0, 1);
    EXPECT_EQ(ppu.nt_offset[1], 777);
    // Taken as a CHR bank number, 2 would move the windows to 16-23; the 32 KB of CHR is large
    // enough for such a switch to show.
    mapper_write_rom(0x8000, 0x02);
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(chr_window(k), k);
    // 64 KB is two 32 KB banks, so a 5 taken as a bank number would wrap to 1 and show 4, 5, 6, 7.
    load({7, 64, 8});
    expect_prg(0, 1, 2, 3);
    mapper_write_rom(0x8000, 0x05);
    expect_prg(0, 1, 2, 3);
}

// Plain 8 KB at $6000-$7FFF on NROM and unknown boards; below $6000 open bus.
TEST_F(MapperTest, PlainCartridgeRam)
{
    for (u32 num : {0u, 3u}) {
        load({num, 32, 8});
        mapper_write_wram(0x6000, 0x11);
        mapper_write_wram(0x7FFF, 0x22);
        EXPECT_EQ(cart.prg_ram[0x0000], 0x11);
        EXPECT_EQ(cart.prg_ram[0x1FFF], 0x22);
        EXPECT_EQ(mapper_read_wram(0x6000), 0x11);
        EXPECT_EQ(mapper_read_wram(0x7FFF), 0x22);
        // An address without RAM behind it returns the last value on the bus, so the latch gets a
        // value that differs from both bytes stored above.
        cpu.bus_latch = 0x5A;
        EXPECT_EQ(mapper_read_wram(0x5FFF), 0x5A);
        EXPECT_EQ(mapper_read_wram(0x4020), 0x5A);
        mapper_write_wram(0x5000, 0x99);
        // The whole RAM is searched, not one offset, because a badly masked $5000 could land
        // anywhere, for instance at $1000.
        for (u8 b : cart.prg_ram)
            ASSERT_NE(b, 0x99);
    }
}

TEST_F(MapperTest, LayoutTable)
{
    load({0, 32, 8});
    // Indexed by layout number: 0 horizontal, 1 vertical, 2 single screen lower, 3 single screen
    // upper, 4 four screen.
    static const u16 rows[5][4] = {
        {0, 0, 1024, 1024}, {0, 1024, 0, 1024}, {0, 0, 0, 0},
        {1024, 1024, 1024, 1024}, {0, 1024, 2048, 3072},
    };
    for (int l = 0; l < 5; l++) {
        mapper_set_mirroring(l);
        expect_layout(rows[l][0], rows[l][1], rows[l][2], rows[l][3]);
    }
    // The expected offsets are those left by the loop's last pass, layout 4.
    mapper_set_mirroring(5);   // out of range: ignored
    expect_layout(0, 1024, 2048, 3072);
}

TEST_F(MapperTest, ChrBankPointer)
{
    load({4, 32, 16});   // 16 banks of CHR ROM
    EXPECT_EQ(mapper_chr_bank_ptr(3), cart.chr + 3 * 1024);
    // Bank numbers are reduced modulo the number of 1 KB banks, never rejected: 17 mod 16 = 1, and
    // $FFFFFFFF mod 16 = 15. The 8 KB of CHR RAM below has 8 banks, so 9 becomes 1.
    EXPECT_EQ(mapper_chr_bank_ptr(17), cart.chr + 1 * 1024);
    EXPECT_EQ(mapper_chr_bank_ptr(0xFFFFFFFFu), cart.chr + 15 * 1024);
    load({4, 32, 0});    // CHR RAM
    EXPECT_EQ(mapper_chr_bank_ptr(9), cart.chr_ram + 1 * 1024);
    EXPECT_EQ(mapper_chr_bank_ptr(7), cart.chr_ram + 7 * 1024);
}

// ---- MMC1 ----

TEST_F(MapperTest, Mmc1SerialLoadSelectsPrgBank)
{
    load({1, 256, 0});
    // Bits 1, 0, 1, 0, 0 (first bit = bit 0) to $E000: PRG bank 5, mode 3.
    for (u8 bit : {1, 0, 1, 0, 0})
        mapper_write_rom(0xE000, bit | 0x1E);   // only bit 0 is taken
    // The bits arrive lowest first, so 1, 0, 1, 0, 0 make 1 + 4 = 5. PRG banks are 16 KB here:
    // bank 5 is the 8 KB pair 10 and 11, and the last one, 15, is 30 and 31.
    EXPECT_EQ(mapper.mmc1_prg, 5);
    expect_prg(10, 11, 30, 31);
    // The fifth write must leave the shift register empty, or the next load would start with stale
    // bits.
    EXPECT_EQ(mapper.mmc1_count, 0);
    EXPECT_EQ(mapper.mmc1_shift, 0);
}

TEST_F(MapperTest, Mmc1ResetBitDiscardsBitsAndForcesMode3)
{
    load({1, 256, 0});
    mmc1_load(0x8000, 0x00);          // mode 0 (32 KB), single screen lower
    // In 32 KB mode 6 selects the 16 KB banks 6 and 7, which are the 8 KB banks 12 to 15.
    mmc1_load(0xE000, 0x06);
    expect_prg(12, 13, 14, 15);
    // Two bits are left pending on purpose. If the reset kept them, the next load would complete
    // on its third write with 1, 1, 1, 0, 0 = 7 instead of the 1 expected below.
    mapper_write_rom(0xE000, 1);
    mapper_write_rom(0xE000, 1);
    mapper_write_rom(0xA000, 0x80);   // reset: the two bits are gone
    EXPECT_EQ(mapper.mmc1_count, 0);
    EXPECT_EQ(mapper.mmc1_control & 0x0C, 0x0C);
    // The windows must follow the forced mode without waiting for another register load.
    expect_prg(12, 13, 30, 31);        // mode 3 at once, bank 6 kept
    for (u8 bit : {1, 0, 0, 0, 0})
        mapper_write_rom(0xE000, bit);
    EXPECT_EQ(mapper.mmc1_prg, 1);
    expect_prg(2, 3, 30, 31);
}

TEST_F(MapperTest, Mmc1RegisterChosenByFifthWriteAddress)
{
    load({1, 256, 128});
    // The first four writes may go anywhere; the fifth picks the register.
    mapper_write_rom(0x8000, 1);
    mapper_write_rom(0xE000, 1);
    mapper_write_rom(0xC000, 0);
    mapper_write_rom(0x8000, 1);
    mapper_write_rom(0xBFFF, 0);   // $A000-$BFFF: CHR bank 0
    // The bits 1, 1, 0, 1, 0 give 1 + 2 + 8 = $0B.
    EXPECT_EQ(mapper.mmc1_chr0, 0x0B);
    // The second write went to $E000, yet the PRG register keeps its reset value because that
    // write was not the fifth.
    EXPECT_EQ(mapper.mmc1_prg, 0);
}

// A record restored from a damaged save state holds any count.
TEST_F(MapperTest, Mmc1CountOutOfRangeCompletesTheRegister)
{
    load({1, 128, 0});
    // Between writes the count normally runs from 0 to 4. With 40 or 255, shifting an int by the
    // count would be undefined in C++, so any count of 4 or more has to end the load on the next
    // write.
    for (u8 count : {5, 31, 40, 255}) {
        mapper.mmc1_count = count;
        mapper.mmc1_shift = 0;
        mapper_write_rom(0xE000, 1);
        EXPECT_EQ(mapper.mmc1_count, 0) << (int)count;
        EXPECT_EQ(mapper.mmc1_shift, 0) << (int)count;
        for (int w = 0; w < 4; w++)
            prg_window(w);   // inside the image
    }
}

TEST_F(MapperTest, Mmc1PrgModes)
{
    // b lists the expected 8 KB banks from $8000 up, while prg counts in 16 KB units: bank n shows
    // as 2n and 2n + 1.
    struct row { u32 prg_kb; u8 control; u8 prg; long b[4]; };
    // Sizes such as 80 KB are no power of two, so banks need a true modulo, not a mask. In 32 KB
    // mode each half is reduced by itself: with 5 banks, value 4 gives 4 for the lower half and 5
    // mod 5 = 0 for the upper.
    static const row rows[] = {
        {256, 0x00, 5, {8, 9, 10, 11}},     // 32 KB: bit 0 of the bank ignored
        {256, 0x04, 5, {8, 9, 10, 11}},
        {256, 0x08, 5, {0, 1, 10, 11}},     // first bank fixed at $8000
        {256, 0x0C, 5, {10, 11, 30, 31}},   // last bank fixed at $C000
        {256, 0x0C, 0x15, {10, 11, 30, 31}},// bit 4 is RAM disable, not bank
        {128, 0x0C, 13, {10, 11, 14, 15}},  // 8 banks: 13 mod 8 = 5
        {80, 0x0C, 7, {4, 5, 8, 9}},        // 5 banks: 7 mod 5 = 2, last is 4
        {80, 0x0C, 0, {0, 1, 8, 9}},
        {80, 0x08, 6, {0, 1, 2, 3}},        // 6 mod 5 = 1
        {80, 0x00, 4, {8, 9, 0, 1}},        // 4 mod 5 = 4, next wraps to 0
        {32, 0x0C, 3, {2, 3, 2, 3}},        // 2 banks: 3 mod 2 = 1
        {32, 0x00, 0, {0, 1, 2, 3}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.prg_kb << " KB control $" << std::hex
                                        << (int)r.control << " prg $" << (int)r.prg);
        // A fresh load for each row keeps register values of the row before out of the result.
        load({1, r.prg_kb, 0});
        mmc1_load(0x8000, r.control);
        mmc1_load(0xE000, r.prg);
        expect_prg(r.b[0], r.b[1], r.b[2], r.b[3]);
    }
}

TEST_F(MapperTest, Mmc1ChrModes)
{
    load({1, 128, 128});   // 128 banks of 1 KB
    // Bit 4 splits CHR into two 4 KB windows; $0C keeps the PRG mode of the reset state. A 4 KB
    // bank n starts at 1 KB bank 4n, so 3 gives 12-15 and 5 gives 20-23.
    mmc1_load(0x8000, 0x10 | 0x0C);   // 4 KB mode
    mmc1_load(0xA000, 0x03);
    mmc1_load(0xC000, 0x05);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(chr_window(i), 12 + i);
        EXPECT_EQ(chr_window(4 + i), 20 + i);
    }
    // Only the control register is written, so the windows must be worked out again from the CHR
    // value already held: 3 without bit 0 is 2, and 2 * 4 = 8 is the first bank.
    mmc1_load(0x8000, 0x0C);          // 8 KB mode: bit 0 of CHR 0 ignored
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(chr_window(k), 8 + k);

    load({1, 128, 0});                // CHR RAM: banks wrap within 8 KB
    mmc1_load(0x8000, 0x10 | 0x0C);
    // CHR RAM has just two 4 KB halves, so the values 1 and 0 show them swapped.
    mmc1_load(0xA000, 0x01);
    mmc1_load(0xC000, 0x00);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(chr_window(i), 4 + i);
        EXPECT_EQ(chr_window(4 + i), i);
    }
}

TEST_F(MapperTest, Mmc1Mirroring)
{
    load({1, 128, 0, 1});
    // The control bits number the layouts differently from mapper_set_mirroring: 0, 1, 2, 3 here
    // are its layouts 2, 3, 1, 0.
    static const struct { u8 bits; u16 nt[4]; } rows[] = {
        {0, {0, 0, 0, 0}},
        {1, {1024, 1024, 1024, 1024}},
        {2, {0, 1024, 0, 1024}},
        {3, {0, 0, 1024, 1024}},
    };
    for (const auto &r : rows) {
        mmc1_load(0x8000, 0x0C | r.bits);
        expect_layout(r.nt[0], r.nt[1], r.nt[2], r.nt[3]);
    }
}

TEST_F(MapperTest, Mmc1RamDisable)
{
    load({1, 128, 0});
    mapper_write_wram(0x6123, 0x42);
    EXPECT_EQ(mapper_read_wram(0x6123), 0x42);
    mmc1_load(0xE000, 0x10);   // bit 4: RAM off
    cpu.bus_latch = 0x77;
    EXPECT_EQ(mapper_read_wram(0x6123), 0x77);
    mapper_write_wram(0x6123, 0x99);
    // Turning the RAM off drops writes but keeps the contents, which show again once bit 4 is
    // cleared.
    EXPECT_EQ(cart.prg_ram[0x123], 0x42);
    mmc1_load(0xE000, 0x00);
    EXPECT_EQ(mapper_read_wram(0x6123), 0x42);
}

// ---- MMC3 banking ----

TEST_F(MapperTest, Mmc3PrgModes)
{
    // A write to $8000 picks a register with its low three bits and $8001 fills it. R6 and R7 are
    // the movable PRG banks; the last two banks of the image, 30 and 31 here, are the fixed ones.
    load({4, 256, 128});   // 32 banks of 8 KB
    mapper_write_rom(0x8000, 0x06);
    mapper_write_rom(0x8001, 0x45);   // R6 = $45: bank 5 of 32
    mapper_write_rom(0x8000, 0x07);
    mapper_write_rom(0x8001, 0x09);   // R7
    expect_prg(5, 9, 30, 31);
    // Bit 6 swaps only the $8000 and $C000 windows and takes effect at once, with no new bank
    // data.
    mapper_write_rom(0x8000, 0x40);   // PRG mode 1: $8000 fixed, R6 at $C000
    expect_prg(30, 9, 5, 31);
    load({4, 32, 8});                 // 4 banks
    mapper_write_rom(0x8000, 0x06);
    // 7 mod 4 = 3, so the R6 window shows the same bank as the fixed window at $E000.
    mapper_write_rom(0x8001, 0x07);
    expect_prg(3, 1, 2, 3);
}

TEST_F(MapperTest, Mmc3ChrBanksAndInversion)
{
    load({4, 256, 256});   // 256 banks of 1 KB
    // R0 and R1 select 2 KB pairs and lose bit 0: $11 shows $10 and $11, $21 shows $20 and $21. R2
    // to R5 select 1 KB each.
    static const u8 values[6] = {0x11, 0x21, 0x30, 0x31, 0x32, 0x33};
    for (int r = 0; r < 6; r++) {
        mapper_write_rom(0x8000, (u8)r);
        mapper_write_rom(0x8001, values[r]);
    }
    const long normal[8] = {0x10, 0x11, 0x20, 0x21, 0x30, 0x31, 0x32, 0x33};
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(chr_window(k), normal[k]) << "window " << k;
    // Bit 7 exchanges the two 4 KB halves, so window k now shows what window k ^ 4 showed before.
    mapper_write_rom(0x8000, 0x80);
    const long inverted[8] = {0x30, 0x31, 0x32, 0x33, 0x10, 0x11, 0x20, 0x21};
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(chr_window(k), inverted[k]) << "window " << k;
}

TEST_F(MapperTest, Mmc3ChrBankNumbersKeptUnreducedPointersWrap)
{
    load({4, 32, 8});   // 8 banks of 1 KB
    mapper_write_rom(0x8000, 0x02);
    mapper_write_rom(0x8001, 0x33);
    // The record keeps the number as written and only the pointer is reduced: $33 is 51, and 51
    // mod 8 = 3.
    EXPECT_EQ(mapper.chr_bank[4], 0x33);
    EXPECT_EQ(chr_window(4), 0x33 % 8);
}

TEST_F(MapperTest, Mmc3AddressDecoding)
{
    load({4, 256, 8, 1});
    // Only the 8 KB range and the lowest address bit choose the register, so each port is tried at
    // an address away from its usual one.
    mapper_write_rom(0x9FFE, 0x06);   // even $8000-$9FFF: bank select
    mapper_write_rom(0x9FFF, 0x0C);   // odd: bank data
    EXPECT_EQ(mapper.mmc3_regs[6], 0x0C);
    EXPECT_EQ(prg_window(0), 12);
    mapper_write_rom(0xBFFE, 0x01);   // $A000: horizontal
    expect_layout(0, 0, 1024, 1024);
    mapper_write_rom(0xA002, 0x00);   // vertical
    expect_layout(0, 1024, 0, 1024);
    mapper_write_rom(0xBFFF, 0xC0);
    EXPECT_EQ(mapper.ram_protect, 0xC0);
    mapper_write_rom(0xDFFE, 0x21);
    EXPECT_EQ(mapper.irq_latch, 0x21);
    // For the reload and enable ports the address alone acts. The data is 0 in all three writes,
    // yet reload and enable become 1 and the last one clears enable.
    mapper_write_rom(0xC003, 0x00);
    EXPECT_EQ(mapper.irq_reload, 1);
    mapper_write_rom(0xFFFF, 0x00);
    EXPECT_EQ(mapper.irq_enable, 1);
    mapper_write_rom(0xFFFE, 0x00);
    EXPECT_EQ(mapper.irq_enable, 0);
}

TEST_F(MapperTest, Mmc3FourScreenOverridesMirroringRegister)
{
    load({4, 32, 8, 0, 0, 1});
    mapper_write_rom(0xA000, 0x01);
    expect_layout(0, 1024, 2048, 3072);
}

// ---- Reset values ----

TEST_F(MapperTest, Mmc3ResetValues)
{
    load({4, 256, 256, 0});   // header horizontal
    // R0 and R1 step by two because they cover 2 KB each, so all eight CHR windows start on their
    // own number.
    static const u8 regs[8] = {0, 2, 4, 5, 6, 7, 0, 1};
    for (int r = 0; r < 8; r++)
        EXPECT_EQ(mapper.mmc3_regs[r], regs[r]);
    EXPECT_EQ(mapper.bank_select, 0);
    // This field counts the other way from the header flag: 1 is horizontal, 0 vertical.
    EXPECT_EQ(mapper.mmc3_mirroring, 1);
    expect_layout(0, 0, 1024, 1024);
    EXPECT_EQ(mapper.ram_protect, 0x80);
    expect_prg(0, 1, 30, 31);
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(chr_window(k), k);
    load({4, 256, 256, 1});
    EXPECT_EQ(mapper.mmc3_mirroring, 0);
    load({4, 256, 256, 1, 1});
    EXPECT_EQ(mapper.ram_protect, 0x00);   // MMC6: RAM closed
}

TEST_F(MapperTest, Mmc1ResetValues)
{
    load({1, 128, 0});
    // $0C is PRG mode 3 with 8 KB CHR banks and layout bits 0. The last 16 KB bank of 128 KB is 7,
    // hence 14 and 15.
    EXPECT_EQ(mapper.mmc1_control, 0x0C);
    expect_prg(0, 1, 14, 15);
    // The control value's layout (single screen lower) replaces the header's.
    expect_layout(0, 0, 0, 0);
}

TEST_F(MapperTest, ResetGivesThePowerOnState)
{
    for (u32 num : {1u, 4u}) {
        load({num, 256, 128, 0, (u8)(num == 4)});
        mapper_state fresh;
        // The comparison below is byte by byte, so it also takes in the bank pointers and the
        // padding of the record.
        memcpy(&fresh, &mapper, sizeof fresh);
        // The step visits $8000, $9FFF, $BFFE, $DFFD and $FFFC, alternating even and odd; then the
        // 16-bit sum wraps to $1FFB and ends the loop. Both values have bit 7 clear and bit 0 set,
        // so MMC1 sees ten 1 bits: $1F loaded into CHR 0 at $BFFE and into PRG at $FFFC.
        for (u16 a = 0x8000; a < 0xFFFF && a >= 0x8000; a = (u16)(a + 0x1FFF)) {
            mapper_write_rom(a, 0x5F);
            mapper_write_rom(a, 0x01);
        }
        // The register writes above do not set these fields directly, so they are dirtied by hand
        // for the reset to clear.
        mapper.a12_low = 1;
        mapper.a12_low_dot = 1234;
        mapper.irq_counter = 9;
        mapper.irq_flag = 1;
        mapper_reset();
        EXPECT_EQ(memcmp(&fresh, &mapper, sizeof fresh), 0) << "mapper " << num;
    }
}

TEST_F(MapperTest, ResetClearsOnlyTheMapperIrqLine)
{
    load({4, 32, 8});
    // The interrupt sources share one bit mask, so clearing it whole would lose a pending DMC
    // interrupt.
    cpu.irq_lines = IRQ_MAPPER | IRQ_DMC;
    mapper_reset();
    EXPECT_EQ(cpu.irq_lines, IRQ_DMC);
}

// ---- Cartridge RAM protection ----

TEST_F(MapperTest, Mmc3RamProtect)
{
    load({4, 32, 8});
    cart.prg_ram[0x0123] = 0x42;
    cart.prg_ram[0x1FFF] = 0x43;
    cpu.bus_latch = 0xEE;
    // ram_protect: bit 7 enable, bit 6 write protect.
    static const struct { u8 protect; bool readable, writable; } rows[] = {
        {0x80, true, true}, {0xC0, true, false}, {0x00, false, false},
        {0x40, false, false}, {0xBF, true, true},
    };
    // Reading needs bit 7; writing needs bit 7 set and bit 6 clear. Bits 0 to 5 do not matter, as
    // $BF shows.
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << "ram_protect $" << std::hex << (int)r.protect);
        mapper_write_rom(0xA001, r.protect);
        EXPECT_EQ(mapper_read_wram(0x6123), r.readable ? 0x42 : 0xEE);
        EXPECT_EQ(mapper_read_wram(0x7FFF), r.readable ? 0x43 : 0xEE);
        mapper_write_wram(0x6123, 0x99);
        EXPECT_EQ(cart.prg_ram[0x0123], r.writable ? 0x99 : 0x42);
        // Puts the byte back, since the next row expects $42 again.
        cart.prg_ram[0x0123] = 0x42;
    }
}

// Expected read of one address under MMC6 rules.
enum { RD_BYTE, RD_ZERO, RD_LATCH };

TEST_F(MapperTest, Mmc6ProtectionMatrix)
{
    load({4, 32, 8, 1, 1});
    // In protect, $10 and $20 allow writing and reading the lower half, $40 and $80 the upper. A
    // half closed to reads gives 0 while the other is readable, and the bus latch when neither is.
    // Bit 5 of select turns the whole RAM on.
    static const struct {
        u8 select, protect;
        int lower_read, upper_read;   // $7000, $7200
        bool lower_write, upper_write;
    } rows[] = {
        {0x20, 0x00, RD_LATCH, RD_LATCH, false, false},   // both read enables off
        {0x20, 0x20, RD_BYTE, RD_ZERO, false, false},     // lower readable only
        {0x20, 0x80, RD_ZERO, RD_BYTE, false, false},
        {0x20, 0x30, RD_BYTE, RD_ZERO, true, false},
        {0x20, 0xC0, RD_ZERO, RD_BYTE, false, true},
        {0x20, 0x10, RD_LATCH, RD_LATCH, true, false},    // write needs no read enable
        {0x20, 0x40, RD_LATCH, RD_LATCH, false, true},
        {0x20, 0xF0, RD_BYTE, RD_BYTE, true, true},
        {0x20, 0xB0, RD_BYTE, RD_BYTE, true, false},
        {0x00, 0xF0, RD_LATCH, RD_LATCH, false, false},   // RAM off in $8000
        {0x27, 0xA0, RD_BYTE, RD_BYTE, false, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "select $" << (int)r.select
                                        << " protect $" << (int)r.protect);
        cart.prg_ram[0x000] = 0x11;
        cart.prg_ram[0x200] = 0x22;
        cpu.bus_latch = 0xEE;
        mapper_write_rom(0x8000, r.select);
        mapper_write_rom(0xA001, r.protect);
        const int reads[2] = {r.lower_read, r.upper_read};
        const u8 bytes[2] = {0x11, 0x22};
        const u16 addrs[2] = {0x7000, 0x7200};
        for (int h = 0; h < 2; h++) {
            // The stored bytes, 0 and the latch's $EE all differ, so each of the three outcomes
            // can be told apart.
            u8 want = reads[h] == RD_BYTE ? bytes[h] : reads[h] == RD_ZERO ? 0 : 0xEE;
            EXPECT_EQ(mapper_read_wram(addrs[h]), want) << "half " << h;
        }
        mapper_write_wram(0x7000, 0x33);
        mapper_write_wram(0x7200, 0x44);
        EXPECT_EQ(cart.prg_ram[0x000], r.lower_write ? 0x33 : 0x11);
        EXPECT_EQ(cart.prg_ram[0x200], r.upper_write ? 0x44 : 0x22);
    }
}

TEST_F(MapperTest, Mmc6MirrorAndLowerBlock)
{
    load({4, 32, 8, 1, 1});
    mapper_write_rom(0x8000, 0x20);
    mapper_write_rom(0xA001, 0xF0);
    // Only the low ten address bits count: $7C05 & $3FF = $005.
    mapper_write_wram(0x7C05, 0x5A);   // 1 KB mirrored four times
    EXPECT_EQ(cart.prg_ram[0x005], 0x5A);
    for (u16 a : {0x7005, 0x7405, 0x7805, 0x7C05})
        EXPECT_EQ(mapper_read_wram(a), 0x5A);
    mapper_write_wram(0x73FF, 0x6B);   // upper half of the first mirror
    EXPECT_EQ(cart.prg_ram[0x3FF], 0x6B);
    EXPECT_EQ(mapper_read_wram(0x7FFF), 0x6B);
    // $6000-$6FFF is not RAM on this board.
    cpu.bus_latch = 0xC3;
    EXPECT_EQ(mapper_read_wram(0x6005), 0xC3);
    EXPECT_EQ(mapper_read_wram(0x6FFF), 0xC3);
    mapper_write_wram(0x6005, 0x99);
    // Masked to 1 KB this would hit offset 0, unmasked $400; searching the full 8 KB finds either.
    mapper_write_wram(0x6400, 0x99);
    for (int k = 0; k < 8192; k++)
        ASSERT_NE(cart.prg_ram[k], 0x99) << k;
}

// The save area sits in the upper half: it is opened with $B0 (read) or
// $F0 (read and write) and closed again with $30.
TEST_F(MapperTest, Mmc6SaveAreaSequence)
{
    load({4, 32, 8, 1, 1});
    cpu.bus_latch = 0xEE;
    EXPECT_EQ(mapper_read_wram(0x7250), 0xEE);   // closed after reset
    mapper_write_wram(0x7250, 0x01);
    EXPECT_EQ(cart.prg_ram[0x250], 0x00);
    mapper_write_rom(0x8000, 0x20 | 0x06);       // game's bank select: RAM on
    mapper_write_rom(0xA001, 0xF0);
    mapper_write_wram(0x7250, 0x5C);
    mapper_write_wram(0x7010, 0x7D);
    EXPECT_EQ(mapper_read_wram(0x7250), 0x5C);
    // $B0 is both read enables plus the lower write enable, so the upper half can be read but not
    // changed.
    mapper_write_rom(0xA001, 0xB0);              // read only
    mapper_write_wram(0x7250, 0x00);
    EXPECT_EQ(mapper_read_wram(0x7250), 0x5C);
    mapper_write_rom(0xA001, 0x30);              // closed: reads give 0
    // The lower half is still readable, so the closed upper half gives 0 and not the latch's $EE.
    EXPECT_EQ(mapper_read_wram(0x7250), 0x00);
    mapper_write_wram(0x7250, 0x00);
    // A read would give 0 whether or not the write got through, so the RAM itself is checked.
    EXPECT_EQ(cart.prg_ram[0x250], 0x5C);
    EXPECT_EQ(mapper_read_wram(0x7010), 0x7D);   // lower half stays open
}

// ---- Trace ----

TEST_F(MapperTest, TraceLineForMmc3Writes)
{
    char *buf = nullptr;
    size_t len = 0;
    // buf and len are only dependable after a flush or close, so they are read after fclose; the
    // buffer then belongs to the caller and must be freed.
    FILE *f = open_memstream(&buf, &len);
    ASSERT_NE(f, nullptr);
    load({4, 32, 8});
    // Counter, latch, frame, scanline and dot all differ, so two fields printed in the wrong order
    // would show.
    mapper.irq_counter = 3;
    mapper.irq_latch = 5;
    mapper.irq_enable = 1;
    ppu.frame_count = 7;
    ppu.scanline = 12;
    ppu.dot = 34;
    nes_trace = f;
    mapper_write_rom(0xC001, 0x00);
    // The expected line still says latch 5 although this write sets it to $9A: the trace shows the
    // state before the write acts.
    mapper_write_rom(0xC000, 0x9A);
    nes_trace = nullptr;
    mapper_write_rom(0xC000, 0x01);   // trace off: nothing
    fclose(f);
    EXPECT_STREQ(buf,
                 "frame 7 sl 12 dot 34: mapper write $C001 = $00 (counter 3 latch 5 en 1)\n"
                 "frame 7 sl 12 dot 34: mapper write $C000 = $9A (counter 3 latch 5 en 1)\n");
    free(buf);
}

TEST_F(MapperTest, NoTraceForMmc1Writes)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    ASSERT_NE(f, nullptr);
    load({1, 128, 0});
    nes_trace = f;
    mmc1_load(0xE000, 0x03);
    // The trace pointer is global and has to be cleared before the stream it points to is closed.
    nes_trace = nullptr;
    fclose(f);
    EXPECT_EQ(len, 0u);
    free(buf);
}

// The save state copies the record raw: its layout is fixed.
TEST(MapperRecord, Layout)
{
    // The offsets assume 8-byte pointers: four PRG pointers fill $28 to $47 and eight CHR pointers
    // $48 to $87. The gap from $11 to $17 is padding that aligns a12_low_dot, and the one after
    // chr_is_ram rounds the size up to $A8.
    static const struct { size_t got, want; const char *name; } fields[] = {
        {offsetof(mapper_state, bank_select), 0x00, "bank_select"},
        {offsetof(mapper_state, mmc3_regs), 0x01, "mmc3_regs"},
        {offsetof(mapper_state, mmc3_mirroring), 0x09, "mmc3_mirroring"},
        {offsetof(mapper_state, ram_protect), 0x0A, "ram_protect"},
        {offsetof(mapper_state, irq_latch), 0x0B, "irq_latch"},
        {offsetof(mapper_state, irq_counter), 0x0C, "irq_counter"},
        {offsetof(mapper_state, irq_reload), 0x0D, "irq_reload"},
        {offsetof(mapper_state, irq_enable), 0x0E, "irq_enable"},
        {offsetof(mapper_state, irq_flag), 0x0F, "irq_flag"},
        {offsetof(mapper_state, a12_low), 0x10, "a12_low"},
        {offsetof(mapper_state, a12_low_dot), 0x18, "a12_low_dot"},
        {offsetof(mapper_state, mmc1_shift), 0x20, "mmc1_shift"},
        {offsetof(mapper_state, mmc1_count), 0x21, "mmc1_count"},
        {offsetof(mapper_state, mmc1_control), 0x22, "mmc1_control"},
        {offsetof(mapper_state, mmc1_chr0), 0x23, "mmc1_chr0"},
        {offsetof(mapper_state, mmc1_chr1), 0x24, "mmc1_chr1"},
        {offsetof(mapper_state, mmc1_prg), 0x25, "mmc1_prg"},
        {offsetof(mapper_state, prg_ptr), 0x28, "prg_ptr"},
        {offsetof(mapper_state, chr_ptr), 0x48, "chr_ptr"},
        {offsetof(mapper_state, prg_bank), 0x88, "prg_bank"},
        {offsetof(mapper_state, chr_bank), 0x90, "chr_bank"},
        {offsetof(mapper_state, chr_is_ram), 0xA0, "chr_is_ram"},
        {sizeof(mapper_state), 0xA8, "size"},
    };
    for (const auto &f : fields)
        EXPECT_EQ(f.got, f.want) << f.name;
}
