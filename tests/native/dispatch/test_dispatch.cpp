// Dispatch into the decoding cartridge's units (tests/carts/decode.s, whose
// layout decode.manifest writes out by hand): which program counters find a
// routine, what one routine call does, and that a routine entered at an
// address it has no case for changes nothing.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "core/cart.h"
#include "core/cpu.h"
#include "core/cpu_ops.h"
#include "core/ppu.h"
#include "core/mapper.h"
#include "core/mem.h"
#include "core/recomp.h"
#include "core/state.h"
#include "core/sys.h"

namespace {

void load(void)
{
    ASSERT_EQ(nes_load(CARTS_BINARY_DIR "/decode.nes"), 0);
    ASSERT_STREQ(cart.sha1_hex, recomp_rom_sha1);
}

void map_a000(int bank)
{
    mem_write_slow(0x8000, 0x67);
    mem_write_slow(0x8001, (u8)bank);
    ASSERT_EQ(mapper.prg_bank[1], bank);
}

}  // namespace

TEST(NativeDispatch, ProgramCountersWithoutARoutineAreInterpreted)
{
    load();
    u64 calls = sys.native_calls;
    struct { u16 pc; const char *why; } cases[] = {
        {0x0300, "RAM"},
        {0x7F00, "cartridge RAM"},
        {0xC000, "the $C000 window has no unit"},
        {0xE003, "the second byte of the JSR at $E002"},
        {0xE00F, "the table byte behind the RTS at $E00E"},
        {0xE860, "reached only through JMP (ind)"},
        {0x9FFE, "the JMP that runs past bank 30's window"},
    };
    for (auto &c : cases) {
        cpu.pc = c.pc;
        EXPECT_EQ(recomp_run(), 0) << c.why;
    }
    map_a000(2);   // bank 2 has no unit
    cpu.pc = 0xA002;
    EXPECT_EQ(recomp_run(), 0) << "bank 2 at $A000";
    cpu.pc = 0xE001;
    cpu.jammed = 1;
    EXPECT_EQ(recomp_run(), 0) << "a jammed CPU";
    EXPECT_EQ(sys.native_calls, calls);
}

TEST(NativeDispatch, SlotOfBank29RunsItsJsr)
{
    load();
    map_a000(29);
    cpu.pc = 0xA002;
    cpu.s = 0xFD;
    u64 cycles = cpu.cycles, instructions = sys.instructions, calls = sys.native_calls;
    EXPECT_EQ(recomp_run(), 1);
    // JSR $8010 at $A002: pushes $A004 high byte first, 6 cycles, then stops.
    EXPECT_EQ(cpu.pc, 0x8010);
    EXPECT_EQ(cpu.s, 0xFB);
    EXPECT_EQ(ram[0x1FD], 0xA0);
    EXPECT_EQ(ram[0x1FC], 0x04);
    EXPECT_EQ(cpu.cycles, cycles + 6);
    EXPECT_EQ(sys.instructions, instructions + 1);
    EXPECT_EQ(sys.native_calls, calls + 1);
    // The return point is a case of the same routine: JMP $E020, 3 cycles.
    cpu.pc = 0xA005;
    EXPECT_EQ(recomp_run(), 1);
    EXPECT_EQ(cpu.pc, 0xE020);
    EXPECT_EQ(cpu.cycles, cycles + 9);
}

TEST(NativeDispatch, RoutineEnteredOffItsCasesChangesNothing)
{
    load();
    const recomp_unit *u = recomp_units[31 * 4 + 3];
    ASSERT_TRUE(u);
    ASSERT_EQ(u->entry[0xE001 & 0x1FFF], 1);
    ASSERT_EQ(u->entry[0xE010 & 0x1FFF], 2);
    static u8 before[STATE_BLOCK_SIZE], after[STATE_BLOCK_SIZE];
    cpu.pc = 0xE010;   // an entry of routine 2, not of routine 1
    ASSERT_EQ(nes_state_save(before, sizeof before), 0);
    u64 instructions = sys.instructions;
    u->funcs[0]();
    ASSERT_EQ(nes_state_save(after, sizeof after), 0);
    EXPECT_EQ(memcmp(before, after, sizeof before), 0);
    EXPECT_EQ(sys.instructions, instructions);
    EXPECT_EQ(cpu.pc, 0xE010);
}

// The reset stub at $FFA0 is a case of routine 1: CLD, then its JMP to $E001
// goes on inside the routine until the JSR at $E002 stops it.
TEST(NativeDispatch, ResetStubContinuesInsideItsRoutine)
{
    load();
    cpu.pc = 0xFFA0;
    cpu.s = 0xFD;
    u64 cycles = cpu.cycles;
    ASSERT_EQ(recomp_run(), 1);
    EXPECT_EQ(cpu.pc, 0xE019);   // JSR sub
    EXPECT_EQ(cpu.cycles, cycles + 2 + 3 + 2 + 6);
    EXPECT_EQ(ram[0x1FD], 0xE0);
    EXPECT_EQ(ram[0x1FC], 0x04);
}

// The helper set the units share with the interpreter, at its edges.
namespace {
std::vector<u16> slow_reads;
void probe(u16 addr, int write, u8)
{
    if (!write)
        slow_reads.push_back(addr);
}
}  // namespace

TEST(NativeHelpers, StackWordsWrapInPageOne)
{
    load();
    cpu.s = 0x00;
    push16(0xBEEF);
    EXPECT_EQ(ram[0x100], 0xBE);
    EXPECT_EQ(ram[0x1FF], 0xEF);
    EXPECT_EQ(cpu.s, 0xFE);
    EXPECT_EQ(pop16(), 0xBEEF);   // reads $01FF, then $0100
    EXPECT_EQ(cpu.s, 0x00);
}

TEST(NativeHelpers, IndexedReadsCrossPagesByTheRules)
{
    load();
    struct { u16 base; u8 index; int cross; std::vector<u16> reads; } cases[] = {
        {0x20FF, 1, 1, {0x2000, 0x2100}},   // dummy read of the un-carried address, then the real one
        {0xE0FF, 1, 1, {}},                 // ROM: the cycle, no extra read
        {0x2080, 0x10, 0, {0x2090}},        // no cross
        {0xFFFF, 1, 1, {}},                 // wraps to $0000, RAM
    };
    for (auto &c : cases) {
        slow_reads.clear();
        mem_slow_probe = probe;
        u64 cycles = cpu.cycles;
        rd_idx(c.base, c.index);
        mem_slow_probe = nullptr;
        EXPECT_EQ(cpu.cycles, cycles + c.cross) << std::hex << c.base;
        EXPECT_EQ(slow_reads, c.reads) << std::hex << c.base;
    }
    ram[0] = 0x5C;
    EXPECT_EQ(rd_idx(0xFFFF, 1), 0x5C);
}

TEST(NativeHelpers, VectorsComeFromTheE000Window)
{
    load();
    // decode.s: NMI $E023, reset $FFA0, IRQ $E027.
    EXPECT_EQ(mem_read16(0xFFFA), 0xE023);
    EXPECT_EQ(mem_read16(0xFFFC), 0xFFA0);
    EXPECT_EQ(mem_read16(0xFFFE), 0xE027);
}

TEST(NativeHelpers, SyncStopsWhileTheFrameIsDone)
{
    load();
    ppu.frame_done = 1;
    cpu.int_pending = 0;
    EXPECT_NE(sys_sync(), 0);
    ppu.frame_done = 0;
}
