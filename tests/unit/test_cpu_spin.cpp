// Spin loops counted at once (cpu_spin in cpu.cpp): every frame must end with
// the machine, the picture and the samples exactly as when every round runs,
// and only the loops that cannot see anything change are counted.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "core/apu.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "core/ppu.h"
#include "core/state.h"
#include "core/sys.h"
#include "test_cart_util.h"
#include "test_cpu_machine.h"
#include "test_state_util.h"

namespace {

struct frame_trace {
    std::vector<u64> frames;      // per frame: state block, picture and samples hashed
    std::vector<u32> slow_reads;  // slow-layer accesses seen by the probe
};

std::vector<u32> *probe_log;

void spin_probe(u16 addr, int write, u8 value)
{
    probe_log->push_back((u32)addr << 16 | (u32)write << 8 | value);
}

u64 fnv(u64 h, const void *p, size_t n)
{
    const u8 *b = (const u8 *)p;
    for (size_t i = 0; i < n; i++) {
        h ^= b[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// Runs the loaded cartridge for n frames, the spin rounds counted or not.
frame_trace run_frames(int n, bool probe)
{
    frame_trace t;
    probe_log = &t.slow_reads;
    mem_slow_probe = probe ? spin_probe : nullptr;
    static u8 block[STATE_BLOCK_SIZE];
    static s16 samples[8192];
    for (int f = 0; f < n; f++) {
        nes_set_pad(0, (f % 40) < 3 ? 0x08 : 0);   // Start now and then
        nes_run_frame();
        u64 h = 0xcbf29ce484222325ull;
        EXPECT_EQ(nes_state_save(block, sizeof block), 0);
        h = fnv(h, block, sizeof block);
        h = fnv(h, ppu.frame, sizeof ppu.frame);
        int got = apu_read_samples(samples, 8192);
        h = fnv(h, samples, (size_t)got * sizeof(s16));
        t.frames.push_back(h);
    }
    mem_slow_probe = nullptr;
    return t;
}

// Both runs from power-on; returns the rounds counted in the second.
u64 compare_runs(const std::string &path, int n, bool probe, const char *name)
{
    cpu_no_spin_skip = 1;
    apu.sample_rate = 48000;
    EXPECT_EQ(nes_load(path.c_str()), 0) << name;
    frame_trace every = run_frames(n, probe);
    cpu_no_spin_skip = 0;
    EXPECT_EQ(nes_load(path.c_str()), 0) << name;
    u64 r0 = cpu_spin_rounds;
    frame_trace counted = run_frames(n, probe);
    for (int f = 0; f < n; f++)
        EXPECT_EQ(every.frames[f], counted.frames[f]) << name << ": frame " << f;
    EXPECT_EQ(every.slow_reads, counted.slow_reads) << name;
    return cpu_spin_rounds - r0;
}

struct spin_case {
    const char *name;
    std::vector<u8> loop;   // at $8040, falls through to the exit path when it ends
    bool cli;               // I cleared: the APU's frame IRQ is taken every frame
    bool probe;             // a test hook watches the slow layer
    bool counted;
};

// NROM with PRG RAM. Reset: NMI and rendering on, the loop at $8040, then
// $10 and $6000 cleared and back to the loop. NMI: $10, $11 and $6000
// counted up. IRQ: $12 counted up, the frame flag read off.
std::string spin_cart(const spin_case &c)
{
    std::vector<u8> prg(16384, 0xEA);
    const u8 init[] = {
        0x78, 0xD8, 0xA2, 0xFF, 0x9A,   // SEI CLD LDX #$FF TXS
        0xA9, 0x80, 0x8D, 0x00, 0x20,   // $2000 = $80
        0xA9, 0x1E, 0x8D, 0x01, 0x20,   // $2001 = $1E
        0xA2, 0x00,                     // LDX #0
        (u8)(c.cli ? 0x58 : 0xEA),      // CLI or NOP
    };
    memcpy(&prg[0], init, sizeof init);
    prg[sizeof init] = 0x4C;            // JMP $8040
    prg[sizeof init + 1] = 0x40;
    prg[sizeof init + 2] = 0x80;
    memcpy(&prg[0x40], c.loop.data(), c.loop.size());
    const u8 exit_path[] = {
        0xA9, 0x00, 0x85, 0x10, 0x8D, 0x00, 0x60,   // $10 = $6000 = 0
        0x4C, 0x40, 0x80,                           // JMP $8040
    };
    memcpy(&prg[0x40 + c.loop.size()], exit_path, sizeof exit_path);
    const u8 nmi[] = {0xE6, 0x10, 0xE6, 0x11, 0xEE, 0x00, 0x60, 0x40};   // INC $10 INC $11 INC $6000 RTI
    memcpy(&prg[0x100], nmi, sizeof nmi);
    const u8 irq[] = {0xE6, 0x12, 0xAD, 0x15, 0x40, 0x40};   // INC $12 LDA $4015 RTI
    memcpy(&prg[0x110], irq, sizeof irq);
    const u8 vectors[] = {0x00, 0x81, 0x00, 0x80, 0x10, 0x81};
    memcpy(&prg[0x3FFA], vectors, sizeof vectors);
    std::string path = cart_test_path(std::string("spin_") + c.name + ".nes");
    cart_write_file(path, cart_concat({cart_header(1, 1, 0x02, 0x00), prg, cart_pattern(0x31, 8192)}));
    return path;
}

}  // namespace

TEST(CpuSpin, CountedLoopsLeaveTheMachineAsEveryRound)
{
    const spin_case cases[] = {
        {"ram_flag", {0xA5, 0x10, 0xF0, 0xFC}, false, false, true},                   // LDA $10; BEQ
        {"ram_compare", {0xA5, 0x10, 0xC9, 0x00, 0xF0, 0xFA}, false, false, true},    // LDA; CMP #; BEQ
        {"abs_ram", {0xAD, 0x10, 0x00, 0xC9, 0x00, 0xF0, 0xF9}, false, false, true},  // LDA $0010; CMP #; BEQ
        {"jmp_self", {0x4C, 0x40, 0x80}, false, false, true},
        {"branch_self", {0xA9, 0x00, 0xF0, 0xFE}, false, false, true},                // LDA #0; BEQ self
        {"irq_taken", {0xA5, 0x10, 0xF0, 0xFC}, true, false, true},
        {"cart_ram", {0xAD, 0x00, 0x60, 0xF0, 0xFB}, false, false, true},             // LDA $6000; BEQ
        {"cart_ram_probed", {0xAD, 0x00, 0x60, 0xF0, 0xFB}, false, true, false},
        {"ppu_status", {0x2C, 0x02, 0x20, 0x10, 0xFB}, false, false, false},          // BIT $2002; BPL
        {"apu_status", {0xAD, 0x15, 0x40, 0xF0, 0xFB}, false, false, false},          // LDA $4015; BEQ
        {"store_in_loop", {0x85, 0x20, 0xA5, 0x10, 0xF0, 0xFA}, false, false, false}, // STA $20; LDA; BEQ
        {"indexed_read", {0xB5, 0x10, 0xF0, 0xFC}, false, false, false},              // LDA $10,X; BEQ
        {"toggling_a", {0x49, 0x01, 0xD0, 0xFC}, false, false, false},               // EOR #1; BNE: same flags, A not
        {"counting_loop", {0xCA, 0xD0, 0xFD, 0xA5, 0x10, 0xF0, 0xF9}, false, false, false},   // DEX; BNE; ...
    };
    for (const spin_case &c : cases) {
        u64 rounds = compare_runs(spin_cart(c), 12, c.probe, c.name);
        if (c.counted)
            EXPECT_GT(rounds, 1000u) << c.name;
        else
            EXPECT_EQ(rounds, 0u) << c.name;
    }
}

// The public ROMs whose idle loops are of the three kinds: compare in zero
// page, read cartridge RAM, branch to itself.
TEST(CpuSpin, PublicRomsRunAsEveryRound)
{
    const char *roms[] = {"other/nestest.nes", "MMC1_A12/mmc1_a12.nes",
                          "mmc3_test_2/rom_singles/4-scanline_timing.nes"};
    for (const char *rel : roms) {
        std::string path = state_test_rom(rel);
        if (path.empty())
            GTEST_SKIP() << rel << " is missing";
        EXPECT_GT(compare_runs(path, 240, false, rel), 10000u) << rel;
    }
}

// A line asserted in the last cycles of the instruction before the branch is
// polled at the branch's end: the round must not be counted past it.
TEST(CpuSpin, LateInterruptIsTakenAtTheBranch)
{
    machine_fixture machine;   // gives the cartridge record back at the end
    struct late_case {
        const char *name;
        int line;   // 0 none, 1 IRQ, 2 NMI latch
        u8 flag_i;
    };
    const late_case cases[] = {
        {"none", 0, 0},
        {"irq", 1, 0},
        {"irq_masked", 1, 1},
        {"nmi", 2, 1},
    };
    for (const late_case &c : cases) {
        u64 end[2][3] = {};
        u64 rounds = 0;
        for (int skip = 0; skip < 2; skip++) {
            machine_power();
            mem_slow_probe = nullptr;
            const u8 loop[] = {0xA5, 0x10, 0xF0, 0xFC};   // $8000: LDA $10; BEQ $8000
            memcpy(test_prg, loop, sizeof loop);
            cpu_no_spin_skip = (u8)!skip;
            cpu.flag_i = c.flag_i;
            cpu_step();   // LDA
            cpu_step();   // BEQ: the first visit
            // stamped at the LDA's last cycle: polled at the end of the BEQ
            if (c.line == 1) {
                cpu.irq_lines = IRQ_MAPPER;
                cpu.irq_cycle = cpu.cycles + 2;
            } else if (c.line == 2) {
                cpu.nmi_pending = 1;
                cpu.nmi_cycle = cpu.cycles + 2;
            }
            u64 r0 = cpu_spin_rounds, n0 = sys.instructions;
            // to the interrupt's vector, or three instructions
            for (int i = 0; i < 3 && cpu.pc < TEST_NMI; i++) {
                if (cpu.int_pending)
                    cpu_take_interrupt();
                else
                    cpu_step();
            }
            rounds = cpu_spin_rounds - r0;
            end[skip][0] = cpu.cycles;
            end[skip][1] = cpu.pc;
            end[skip][2] = sys.instructions - n0;
        }
        cpu_no_spin_skip = 0;
        if (c.line == 0 || (c.line == 1 && c.flag_i)) {
            EXPECT_GT(rounds, 100u) << c.name << ": the loop is counted";
            continue;
        }
        EXPECT_EQ(rounds, 0u) << c.name;
        EXPECT_EQ(end[1][1], c.line == 1 ? TEST_IRQ : TEST_NMI) << c.name;
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(end[0][k], end[1][k]) << c.name << " field " << k;
    }
}
