// The MMC3 scanline counter: the A12 filter, reload and decrement, the IRQ.
#include "test_mapper_fixture.h"

class Mmc3IrqTest : public MapperTest {
protected:
    void SetUp() override
    {
        MapperTest::SetUp();
        load({4, 32, 8});
        ppu.dot_clock = 3000;
    }

    // A12 low at the current dot, then high `low_dots` dots later.
    void a12_pulse(u64 low_dots = 12)
    {
        mapper_ppu_addr(0x0FF0);
        ppu.dot_clock += low_dots;
        mapper_ppu_addr(0x1FF0);
        ppu.dot_clock += 8;
    }

    u64 clocks(void) { return sys.irq_clocks; }
};

TEST_F(Mmc3IrqTest, FilterNeedsTenLowDots)
{
    static const struct { u64 low; bool clocks; } rows[] = {
        {0, false}, {1, false}, {9, false}, {10, true}, {11, true}, {300, true},
    };
    for (const auto &r : rows) {
        u64 before = clocks();
        a12_pulse(r.low);
        EXPECT_EQ(clocks() - before, r.clocks ? 1u : 0u) << "low for " << r.low << " dots";
        EXPECT_EQ(mapper.a12_low, 0);
    }
}

TEST_F(Mmc3IrqTest, FirstLowAccessStartsTheLowPeriod)
{
    u64 before = clocks();
    mapper_ppu_addr(0x0000);
    ppu.dot_clock += 6;
    mapper_ppu_addr(0x0008);   // still low: does not restart the period
    ppu.dot_clock += 4;
    mapper_ppu_addr(0x1000);   // 10 dots after the first low access
    EXPECT_EQ(clocks() - before, 1u);
}

TEST_F(Mmc3IrqTest, HighWithoutLowDoesNothing)
{
    u64 before = clocks();
    a12_pulse(20);
    mapper_ppu_addr(0x1000);
    ppu.dot_clock += 40;
    mapper_ppu_addr(0x1FFF);
    EXPECT_EQ(clocks() - before, 1u);
    // A rise cut short still ends the low period.
    mapper_ppu_addr(0x0000);
    ppu.dot_clock += 5;
    mapper_ppu_addr(0x1000);
    ppu.dot_clock += 20;
    mapper_ppu_addr(0x1000);
    EXPECT_EQ(clocks() - before, 1u);
}

// Counter sequence with latch 3: reload, 2, 1, 0 (IRQ), reload, ...
TEST_F(Mmc3IrqTest, ReloadDecrementAndIrq)
{
    mapper_write_rom(0xC000, 3);
    mapper_write_rom(0xC001, 0);
    mapper_write_rom(0xE001, 0);
    static const u8 counter[] = {3, 2, 1, 0, 3, 2, 1, 0};
    static const bool irq[] = {false, false, false, true, true, true, true, true};
    for (int n = 0; n < 8; n++) {
        a12_pulse();
        EXPECT_EQ(mapper.irq_counter, counter[n]) << "clock " << n;
        EXPECT_EQ(mapper.irq_flag != 0, irq[n]) << "clock " << n;
        EXPECT_EQ((cpu.irq_lines & IRQ_MAPPER) != 0, irq[n]) << "clock " << n;
    }
}

TEST_F(Mmc3IrqTest, ReloadRequestWinsOverDecrement)
{
    mapper_write_rom(0xC000, 5);
    a12_pulse();               // counter 0 -> reload to 5
    a12_pulse();               // 4
    EXPECT_EQ(mapper.irq_counter, 4);
    mapper_write_rom(0xC000, 9);
    mapper_write_rom(0xC001, 0);
    EXPECT_EQ(mapper.irq_counter, 4);   // untouched until the next clock
    a12_pulse();
    EXPECT_EQ(mapper.irq_counter, 9);
    EXPECT_EQ(mapper.irq_reload, 0);
    a12_pulse();
    EXPECT_EQ(mapper.irq_counter, 8);
}

TEST_F(Mmc3IrqTest, LatchZeroRaisesOnEveryClock)
{
    mapper_write_rom(0xC000, 0);
    mapper_write_rom(0xE001, 0);
    for (int n = 0; n < 4; n++) {
        a12_pulse();
        EXPECT_EQ(mapper.irq_counter, 0);
        EXPECT_EQ(mapper.irq_flag, 1) << "clock " << n;
        EXPECT_EQ(cpu.irq_lines & IRQ_MAPPER, IRQ_MAPPER) << "clock " << n;
        mapper_write_rom(0xE000, 0);   // acknowledge, then enable again
        mapper_write_rom(0xE001, 0);
        EXPECT_EQ(cpu.irq_lines & IRQ_MAPPER, 0);
    }
}

TEST_F(Mmc3IrqTest, DisabledCounterRunsWithoutIrq)
{
    mapper_write_rom(0xC000, 1);
    a12_pulse();   // 1
    a12_pulse();   // 0, but disabled
    EXPECT_EQ(mapper.irq_counter, 0);
    EXPECT_EQ(mapper.irq_flag, 0);
    EXPECT_EQ(cpu.irq_lines, 0);
    mapper_write_rom(0xE001, 0);   // enabling alone raises nothing
    EXPECT_EQ(cpu.irq_lines, 0);
    a12_pulse();   // reload to 1
    a12_pulse();   // 0, enabled
    EXPECT_EQ(cpu.irq_lines & IRQ_MAPPER, IRQ_MAPPER);
}

TEST_F(Mmc3IrqTest, AcknowledgeClearsOnlyTheMapperLine)
{
    mapper_write_rom(0xC000, 0);
    mapper_write_rom(0xE001, 0);
    cpu.irq_lines = IRQ_FRAME;
    a12_pulse();
    EXPECT_EQ(cpu.irq_lines, IRQ_FRAME | IRQ_MAPPER);
    mapper_write_rom(0xE000, 0);
    EXPECT_EQ(cpu.irq_lines, IRQ_FRAME);
    EXPECT_EQ(mapper.irq_enable, 0);
    EXPECT_EQ(mapper.irq_flag, 0);
    a12_pulse();   // disabled now
    EXPECT_EQ(cpu.irq_lines, IRQ_FRAME);
}

TEST_F(Mmc3IrqTest, OtherBoardsIgnorePpuAddresses)
{
    for (u32 num : {0u, 1u, 3u}) {
        load({num, 32, 8});
        u64 before = clocks();
        a12_pulse(50);
        a12_pulse(50);
        EXPECT_EQ(clocks(), before) << "mapper " << num;
        EXPECT_EQ(mapper.a12_low, 0);
    }
}

// A low stamp taken on a later clock than the current one (a clock that was
// moved back) is not a long low period.
TEST_F(Mmc3IrqTest, StampAheadOfTheClockDoesNotClock)
{
    mapper_ppu_addr(0x0000);   // stamped at 3000
    ppu.dot_clock = 21;
    u64 before = clocks();
    mapper_ppu_addr(0x1000);
    EXPECT_EQ(clocks(), before);
    EXPECT_EQ(mapper.a12_low, 0);
}

// Console reset: the PPU clock is put back on three times the CPU's cycles;
// a low period begun before the reset must not clock the counter after it,
// and stamps taken after it are measured on the new clock.
TEST_F(Mmc3IrqTest, ConsoleResetDropsTheLowPeriod)
{
    nes_power();
    for (int n = 0; n < 500; n++)
        cpu_step();
    mapper_ppu_addr(0x0000);
    for (int n = 0; n < 500; n++)
        cpu_step();
    nes_reset();
    EXPECT_EQ(ppu.dot_clock, cpu.cycles * 3);
    u64 before = clocks();
    mapper_ppu_addr(0x1000);
    EXPECT_EQ(clocks(), before);
    mapper_ppu_addr(0x0000);
    EXPECT_EQ(mapper.a12_low_dot, ppu.dot_clock);
    ppu.dot_clock += 10;
    mapper_ppu_addr(0x1000);
    EXPECT_EQ(clocks(), before + 1);
}

// The raise is stamped with the PPU dot clock / 3; a raise while the line is
// already asserted keeps the first stamp.
TEST_F(Mmc3IrqTest, IrqStampedInCpuCycles)
{
    mapper_write_rom(0xC000, 0);
    mapper_write_rom(0xE001, 0);
    ppu.dot_clock = 30001;
    mapper_ppu_addr(0x0000);
    ppu.dot_clock = 30013;
    mapper_ppu_addr(0x1000);
    EXPECT_EQ(cpu.irq_lines & IRQ_MAPPER, IRQ_MAPPER);
    EXPECT_EQ(cpu.irq_cycle, 10004u);   // 30013 / 3
    a12_pulse(40);                      // raised again, line still high
    EXPECT_EQ(cpu.irq_cycle, 10004u);
}
