// CPU bus: controller ports and strobe, the bus latch, OAM DMA and nes_peek.
#include <gtest/gtest.h>
#include "test_cpu_machine.h"

namespace {

struct pad_op {
    char kind;    // 'W' write $4016, 'R' read port, 'P' set pad bytes
    int port;     // R: 0 or 1
    u8 value;     // W: value written, R: value expected, P: pad[port]
};

struct pad_case {
    const char *name;
    std::vector<pad_op> ops;
};

TEST(MemPads, StrobeAndShiftSequences)
{
    // $A5 = A, Select, Down, Right.
    const pad_case cases[] = {
        {"eight buttons A first, then ones",
         {{'P', 0, 0xA5}, {'W', 0, 1}, {'W', 0, 0},
          {'R', 0, 0x41}, {'R', 0, 0x40}, {'R', 0, 0x41}, {'R', 0, 0x40},
          {'R', 0, 0x40}, {'R', 0, 0x41}, {'R', 0, 0x40}, {'R', 0, 0x41},
          {'R', 0, 0x41}, {'R', 0, 0x41}}},
        {"strobe high: A every time, no shift",
         {{'P', 0, 0x01}, {'W', 0, 1}, {'R', 0, 0x41}, {'R', 0, 0x41}, {'R', 0, 0x41},
          {'W', 0, 0}, {'R', 0, 0x41}, {'R', 0, 0x40}}},
        {"strobe high follows the pad byte",
         {{'P', 0, 0x01}, {'W', 0, 1}, {'R', 0, 0x41}, {'P', 0, 0x00}, {'R', 0, 0x40}}},
        {"a second 0 does not reload",
         {{'P', 0, 0x01}, {'W', 0, 1}, {'W', 0, 0}, {'R', 0, 0x41},
          {'P', 0, 0xFF}, {'W', 0, 0}, {'R', 0, 0x40}, {'R', 0, 0x40}}},
        {"the falling edge reloads",
         {{'P', 0, 0x00}, {'W', 0, 1}, {'P', 0, 0x03}, {'W', 0, 0}, {'R', 0, 0x41}, {'R', 0, 0x41},
          {'R', 0, 0x40}}},
        {"port 2 shifts on its own",
         {{'P', 0, 0x01}, {'P', 1, 0x02}, {'W', 0, 1}, {'W', 0, 0},
          {'R', 1, 0x40}, {'R', 1, 0x41}, {'R', 0, 0x41}, {'R', 1, 0x40}}},
        {"only bit 0 of the write counts, no bus latch in reads",
         {{'P', 0, 0x01}, {'W', 0, 0xFE}, {'W', 0, 0xFF}, {'W', 0, 0xFE},
          {'R', 0, 0x41}, {'R', 0, 0x40}}},
    };
    for (const pad_case &c : cases) {
        SCOPED_TRACE(c.name);
        machine_fixture m;
        int n = 0;
        for (const pad_op &o : c.ops) {
            n++;
            if (o.kind == 'P')
                nes_set_pad(o.port, o.value);
            else if (o.kind == 'W')
                mem_write(0x4016, o.value);
            else
                EXPECT_EQ(mem_read((u16)(0x4016 + o.port)), o.value) << "step " << n;
        }
    }
}

TEST(MemPads, ReadsThroughInstructions)
{
    machine_fixture m;
    nes_set_pad(0, 0x08);   // Start
    run_insn(0x300, {0xA9, 0x01, 0x8D, 0x16, 0x40});   // LDA #1; STA $4016
    cpu_step();
    run_insn(0x305, {0x8C, 0x16, 0x40});   // STY $4016 (Y = 0)
    u8 got = 0;
    for (int i = 0; i < 8; i++) {
        run_insn(0x308, {0xAD, 0x16, 0x40});   // LDA $4016
        got |= (u8)((cpu.a & 1) << i);
        EXPECT_EQ(cpu.a & 0xFE, 0x40);
    }
    EXPECT_EQ(got, 0x08);
}

TEST(MemBus, LatchHoldsTheLastWriteAboveRam)
{
    machine_fixture m;
    mem_write(0x4000, 0x5A);
    EXPECT_EQ(cpu.bus_latch, 0x5A);
    EXPECT_EQ(mem_read(0x4000), 0x5A);   // write-only APU register
    EXPECT_EQ(mem_read(0x4018), 0x5A);   // unmapped
    mem_write(0x0000, 0x11);             // RAM writes leave it
    mem_write_slow(0x0001, 0x22);
    EXPECT_EQ(ram[1], 0x22);
    (void)mem_read(0x0000);              // and so do reads
    (void)mem_read(0x8000);
    EXPECT_EQ(mem_read(0x4014), 0x5A);
    mem_write(0x6000, 0x77);
    EXPECT_EQ(cart.prg_ram[0], 0x77);
    EXPECT_EQ(mem_read(0x401F), 0x77);
    mem_write(0x4017, 0xC0);
    EXPECT_EQ(apu.last_4017, 0xC0);      // $4017 writes reach the frame counter
    EXPECT_EQ(mem_read(0x4001), 0xC0);
}

std::vector<u16> apu_writes;

void record_apu_write(u16 addr, u8) { apu_writes.push_back(addr); }

// $4014 and $4016 belong to OAM DMA and the pads; the rest of $4000-$401F,
// $4017 included, goes to the APU.
TEST(MemBus, WritesThatReachTheApu)
{
    machine_fixture m;
    apu_writes.clear();
    apu_write_hook = record_apu_write;
    for (u16 a : {0x4000, 0x4013, 0x4014, 0x4015, 0x4016, 0x4017, 0x4018, 0x401F, 0x4020})
        mem_write(a, 0x00);
    apu_write_hook = nullptr;
    const std::vector<u16> want = {0x4000, 0x4013, 0x4015, 0x4017, 0x4018, 0x401F};
    EXPECT_EQ(apu_writes, want);
}

TEST(MemBus, RamMirrorsAndRomWindows)
{
    machine_fixture m;
    mem_write(0x1801, 0x42);
    EXPECT_EQ(ram[1], 0x42);
    EXPECT_EQ(mem_read(0x0801), 0x42);
    EXPECT_EQ(mem_read(0x8123), test_prg[0x0123]);
    EXPECT_EQ(mem_read(0xFFFC), TEST_RESET & 0xFF);
    test_prg[0x0123] = 0x00;
    mem_write(0x8123, 0x55);   // to the mapper, not into ROM
    EXPECT_EQ(mem_read(0x8123), 0x00);
}

TEST(MemOamDma, CopyAndCycles)
{
    struct dma_case {
        const char *name;
        u64 start;    // cycles before STA $4014 (4 cycles)
        u64 cost;     // whole instruction
    };
    const dma_case cases[] = {
        {"even count after the STA: 513", 1000, 4 + 513},
        {"odd count after the STA: 514", 1001, 4 + 514},
    };
    for (const dma_case &c : cases) {
        SCOPED_TRACE(c.name);
        machine_fixture m;
        for (int i = 0; i < 256; i++)
            ram[0x200 + i] = (u8)(i ^ 0x5A);
        ppu.oam_addr = 0x10;
        cpu.cycles = c.start;
        cpu.a = 0x02;
        EXPECT_EQ(run_insn(0x300, {0x8D, 0x14, 0x40}), c.cost);
        for (int i = 0; i < 256; i++)
            ASSERT_EQ(ppu.oam[(0x10 + i) & 0xFF], (u8)(i ^ 0x5A)) << "byte " << i;
        EXPECT_EQ(ppu.oam_addr, 0x10);
        EXPECT_EQ(bus_log.size(), 1u);   // the $4014 write; RAM is read inline
    }
}

TEST(MemOamDma, SourcePagesThroughTheBus)
{
    machine_fixture m;
    for (int i = 0; i < 256; i++)
        cart.prg_ram[i] = (u8)~i;
    bus_log.clear();
    mem_write(0x4014, 0x60);
    ASSERT_EQ(bus_log.size(), 257u);
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(bus_log[1 + i].kind, 'R');
        EXPECT_EQ(bus_log[1 + i].addr, 0x6000 + i);
        EXPECT_EQ(ppu.oam[i], (u8)~i);
    }
    // Page $20: the PPU registers, 256 reads with their side effects.
    bus_log.clear();
    mem_write(0x4014, 0x20);
    ASSERT_EQ(bus_log.size(), 257u);
    EXPECT_EQ(bus_log[1].addr, 0x2000);
    EXPECT_EQ(bus_log[256].addr, 0x20FF);
    // A ROM page, inline.
    bus_log.clear();
    mem_write(0x4014, 0xC3);
    EXPECT_EQ(bus_log.size(), 1u);
    EXPECT_EQ(ppu.oam[7], test_prg[0x4307]);
}

TEST(MemPeek, WithoutSideEffects)
{
    machine_fixture m;
    nes_set_pad(0, 0x01);
    mem_write(0x4016, 1);
    mem_write(0x4016, 0);
    ram[0x123] = 0x99;
    memset(cart.prg_ram, 0xEE, sizeof cart.prg_ram);
    cart.prg_ram[0x1160] = 0x3C;
    mem_write(0x4000, 0xA7);
    bus_log.clear();
    u64 c0 = cpu.cycles, d0 = ppu.dot_clock;
    EXPECT_EQ(nes_peek(0x2002), 0);
    EXPECT_EQ(nes_peek(0x4016), 0);
    EXPECT_EQ(nes_peek(0x4015), 0);
    EXPECT_EQ(nes_peek(0x4000), 0);   // not the bus latch
    EXPECT_EQ(nes_peek(0x5FFF), 0);
    EXPECT_EQ(nes_peek(0x1923), 0x99);
    EXPECT_EQ(nes_peek(0x7160), 0x3C);
    EXPECT_EQ(nes_peek(0xC005), test_prg[0x4005]);
    EXPECT_TRUE(bus_log.empty());
    EXPECT_EQ(cpu.cycles, c0);
    EXPECT_EQ(ppu.dot_clock, d0);
    EXPECT_EQ(mem_read(0x4016), 0x41);   // the shift register did not move
    // The ROM as mapped now: follows the window pointer.
    mapper.prg_ptr[2] = test_prg + 0x6000;
    EXPECT_EQ(nes_peek(0xC005), test_prg[0x6005]);
}

TEST(MemPeek, Mmc6Board)
{
    machine_power(4, 1);
    cart.prg_ram[0x160] = 0x5E;
    cart.prg_ram[0x800] = 0x77;
    // After power-on the MMC6's RAM is disabled; peek ignores that.
    EXPECT_EQ(nes_peek(0x7160), 0x5E);
    EXPECT_EQ(nes_peek(0x7560), 0x5E);   // 1 KB mirrored
    EXPECT_EQ(nes_peek(0x7D60), 0x5E);
    EXPECT_EQ(nes_peek(0x6800), 0);
    EXPECT_EQ(nes_peek(0x6160), 0);
    // Mapper 4 without the MMC6 flag: the plain 8 KB.
    machine_power(4, 0);
    cart.prg_ram[0x800] = 0x77;
    EXPECT_EQ(nes_peek(0x6800), 0x77);
    mem_slow_probe = nullptr;
    cart = cart_record{};
}

}  // namespace
