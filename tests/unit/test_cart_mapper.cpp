// Mapper behaviour seen by 6502 code on assembled test cartridges.
#include <gtest/gtest.h>
#include <string>
#include "core/mem.h"
#include "core/sys.h"

namespace {

bool run_cart(const char *name, u16 done_addr, u8 done_value, int max_frames)
{
    std::string path = std::string(CARTS_BINARY_DIR) + "/" + name + ".nes";
    if (nes_load(path.c_str()) != 0)
        return false;
    for (int f = 0; f < max_frames; f++) {
        nes_run_frame();
        if (nes_peek(done_addr) == done_value)
            return true;
    }
    return false;
}

}  // namespace

TEST(CartMmc6, ProtectionMatrix)
{
    ASSERT_TRUE(run_cart("mmc6_protect", 0x02FF, 0xA5, 30));
    // Closed RAM after reset reads the bus latch.
    EXPECT_EQ(nes_peek(0x02F0), 0x00);
    EXPECT_EQ(nes_peek(0x02F1), 0x5A);

    struct row {
        u8 bank_select, protect;
        u8 read_lo, read_hi, wrote_lo, wrote_hi;
    };
    // Reads that get the bus latch give $44, the last value written.
    const row rows[] = {
        {0x00, 0xF0, 0x44, 0x44, 0x00, 0x00},  // bank select bit 5 clear: no access
        {0x20, 0xF0, 0x11, 0x22, 0x33, 0x44},  // all open
        {0x20, 0xB0, 0x11, 0x22, 0x33, 0x00},  // upper half read-only
        {0x20, 0x30, 0x11, 0x00, 0x33, 0x00},  // lower half only: upper reads 0
        {0x20, 0x20, 0x11, 0x00, 0x00, 0x00},  // lower half readable only
        {0x20, 0x00, 0x44, 0x44, 0x00, 0x00},  // both read enables clear: bus latch
        {0x20, 0xC0, 0x00, 0x22, 0x00, 0x44},  // upper half only
        {0x20, 0x50, 0x44, 0x44, 0x33, 0x44},  // write-only
        {0x60, 0xF0, 0x11, 0x22, 0x33, 0x44},  // the game's bank-select form
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        const row &r = rows[i];
        u16 a = (u16)(0x0300 + 4 * i);
        SCOPED_TRACE(testing::Message() << "bank select $" << std::hex << int(r.bank_select)
                                        << ", $A001 = $" << int(r.protect));
        EXPECT_EQ(nes_peek(a), r.read_lo);
        EXPECT_EQ(nes_peek(a + 1), r.read_hi);
        EXPECT_EQ(nes_peek(a + 2), r.wrote_lo);
        EXPECT_EQ(nes_peek(a + 3), r.wrote_hi);
    }
}

TEST(CartMmc6, MirrorAndSaveSequence)
{
    ASSERT_TRUE(run_cart("mmc6_protect", 0x02FF, 0xA5, 30));
    EXPECT_EQ(nes_peek(0x0340), 0x66);   // $7C05 seen at $7005
    EXPECT_EQ(nes_peek(0x0341), 0x66);   // ... at $7405
    EXPECT_EQ(nes_peek(0x0342), 0x66);   // ... at $7805
    EXPECT_EQ(nes_peek(0x0343), 0x66);   // a write to $6005 changed nothing
    EXPECT_EQ(nes_peek(0x0344), 0x77);   // $6005 reads the bus latch
    EXPECT_EQ(nes_peek(0x0345), 0x99);   // written under $F0, read under $B0
    EXPECT_EQ(nes_peek(0x0346), 0x00);   // the write under $30 did not land
    // The side-effect-free view sees the 1 KB at $7000-$7FFF whatever the
    // protection; $6000-$6FFF reads 0.
    EXPECT_EQ(nes_peek(0x7005), 0x66);
    EXPECT_EQ(nes_peek(0x7805), 0x66);
    EXPECT_EQ(nes_peek(0x6005), 0x00);
}

TEST(CartMmc1, SerialPortAndPrgModes)
{
    ASSERT_TRUE(run_cart("mmc1_serial", 0x02FF, 0xA5, 30));
    const u8 expected[] = {
        0x00, 0x07,   // reset layout: bank 0 at $8000, last bank at $C000
        0x05,         // 1, 0, 1, 0, 0 written to $E000: bank 5
        0x03,         // bits dropped by the reset write, then bank 3
        0x00, 0x07,   // mode 2: first bank fixed at $8000
        0x06,         // 32 KB mode with bank 7: the pair 6/7
        0x07,         // reset write forces mode 3 again
        0xC3,         // RAM disabled: bus latch
        0x5C,         // RAM enabled again: the byte written before
    };
    for (size_t i = 0; i < sizeof expected; i++)
        EXPECT_EQ(nes_peek((u16)(0x0300 + i)), expected[i]) << "result " << i;
}

TEST(CartMmc3, PrgAndChrModes)
{
    ASSERT_TRUE(run_cart("mmc3_modes", 0x02FF, 0xA5, 30));
    const u8 prg[] = {
        0x00, 0x01, 0x1E, 0x1F,   // reset: R6 = 0, R7 = 1, then banks 30 and 31
        0x05, 0x07,               // R6 = 5, R7 = $27 modulo 32
        0x1E, 0x05,               // PRG mode 1 swaps $8000 and $C000
    };
    for (size_t i = 0; i < sizeof prg; i++)
        EXPECT_EQ(nes_peek((u16)(0x0340 + i)), prg[i]) << "PRG result " << i;
    const u8 chr[] = {
        2, 3, 4, 5, 7, 6, 5, 0,   // 2 KB banks at $0000 (R0 = 3 uses 2 and 3)
        7, 6, 5, 0, 2, 3, 4, 5,   // inverted
    };
    for (size_t i = 0; i < sizeof chr; i++)
        EXPECT_EQ(nes_peek((u16)(0x0300 + i)), chr[i]) << "CHR window " << i % 8;
}
