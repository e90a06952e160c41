// Helpers of the save-state tests: a small running cartridge, block access,
// snapshots of the machine and a frame run with a cycle bound.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "core/apu.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/state.h"
#include "core/sys.h"
#include "test_cart_util.h"

typedef std::vector<u8> block_t;

// NROM program: NMI on, rendering on, four APU channels playing, then a loop
// counting in $10 while the NMI counts in $11.
static inline bytes state_test_prg(void)
{
    static const u8 code[] = {
        0x78, 0xD8, 0xA2, 0xFF, 0x9A,                   // SEI CLD LDX #$FF TXS
        0xA9, 0x80, 0x8D, 0x00, 0x20,                   // $2000 = $80
        0xA9, 0x1E, 0x8D, 0x01, 0x20,                   // $2001 = $1E
        0xA9, 0x0F, 0x8D, 0x15, 0x40,                   // $4015 = $0F
        0xA9, 0xBF, 0x8D, 0x00, 0x40,                   // pulse 1
        0xA9, 0x55, 0x8D, 0x02, 0x40,
        0xA9, 0x09, 0x8D, 0x03, 0x40,
        0xA9, 0xFF, 0x8D, 0x08, 0x40,                   // triangle
        0xA9, 0x40, 0x8D, 0x0A, 0x40,
        0xA9, 0x08, 0x8D, 0x0B, 0x40,
        0xA9, 0x3F, 0x8D, 0x0C, 0x40,                   // noise
        0xA9, 0x05, 0x8D, 0x0E, 0x40,
        0xA9, 0x08, 0x8D, 0x0F, 0x40,
        0xE6, 0x10, 0x4C, 0x41, 0x80,                   // $8041: INC $10; JMP $8041
        0xE6, 0x11, 0x40,                               // $8046: INC $11; RTI
    };
    bytes prg(16384, 0xEA);
    memcpy(prg.data(), code, sizeof code);
    const u8 vectors[] = {0x46, 0x80, 0x00, 0x80, 0x46, 0x80};
    memcpy(&prg[0x3FFA], vectors, sizeof vectors);
    return prg;
}

// Loads the program (with a battery, so PRG RAM is in play) and runs it.
static inline void state_start_machine(int frames)
{
    std::string path = cart_test_path("state_prog.nes");
    cart_write_file(path, cart_concat({cart_header(1, 1, 0x02, 0x00), state_test_prg(), cart_pattern(0x44, 8192)}));
    apu.sample_rate = 48000;   // power-on keeps the output rate; a test may have poked it
    ASSERT_EQ(nes_load(path.c_str()), 0);
    for (int i = 0; i < 2048; i++)
        cart.prg_ram[i * 4] = (u8)i;
    for (int i = 0; i < frames; i++)
        nes_run_frame();
}

static inline block_t state_save_block(void)
{
    block_t b(STATE_BLOCK_SIZE);
    EXPECT_EQ(nes_state_save(b.data(), b.size()), 0);
    return b;
}

static inline void block_put(block_t &b, u32 off, int width, u64 v)
{
    for (int i = 0; i < width; i++)
        b[off + i] = (u8)(v >> (8 * i));
}

static inline u64 block_get(const block_t &b, u32 off, int width)
{
    u64 v = 0;
    for (int i = width - 1; i >= 0; i--)
        v = v << 8 | b[off + i];
    return v;
}

// 64-bit FNV-1a.
static inline u64 state_fnv1a(const block_t &b)
{
    u64 h = 0xcbf29ce484222325ull;
    for (u8 c : b) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Every record a load may touch, whole.
struct machine_snapshot {
    cpu_regs cpu;
    u8 ram[2048];
    ppu_state ppu;
    apu_state apu;
    mapper_state mapper;
    cart_record cart;
    sys_state sys;
};

static inline std::unique_ptr<machine_snapshot> state_snapshot(void)
{
    auto s = std::make_unique<machine_snapshot>();
    memcpy(&s->cpu, &cpu, sizeof cpu);
    memcpy(s->ram, ram, sizeof ram);
    memcpy(&s->ppu, &ppu, sizeof ppu);
    memcpy(&s->apu, &apu, sizeof apu);
    memcpy(&s->mapper, &mapper, sizeof mapper);
    memcpy(&s->cart, &cart, sizeof cart);
    memcpy(&s->sys, &sys, sizeof sys);
    return s;
}

static inline bool state_unchanged(const machine_snapshot &s)
{
    return !memcmp(&s.cpu, &cpu, sizeof cpu) && !memcmp(s.ram, ram, sizeof ram) &&
           !memcmp(&s.ppu, &ppu, sizeof ppu) && !memcmp(&s.apu, &apu, sizeof apu) &&
           !memcmp(&s.mapper, &mapper, sizeof mapper) && !memcmp(&s.cart, &cart, sizeof cart) &&
           !memcmp(&s.sys, &sys, sizeof sys);
}

// The interpreter's frame loop with a bound of two frames' worth of cycles:
// true when the frame ended within it.
static inline bool state_run_bounded_frame(void)
{
    u64 limit = cpu.cycles + 2 * 29781;
    ppu.frame_done = 0;
    while (!ppu.frame_done && cpu.cycles < limit) {
        if (cpu.int_pending)
            cpu_take_interrupt();
        cpu_step();
    }
    return ppu.frame_done != 0;
}

// A public test ROM, or an empty string (the test is then skipped, or fails
// under CI) when the folder is missing.
static inline std::string state_test_rom(const char *rel)
{
    const char *env = getenv("TESTROMS_DIR");
    std::string dir = env ? env : std::string(TESTS_SOURCE_DIR) + "/../../shared/testroms";
    std::string path = dir + "/nes-test-roms/" + rel;
    if (cart_file_exists(path))
        return path;
    const char *ci = getenv("CI");
    if (ci && !strcmp(ci, "true"))
        ADD_FAILURE() << "test ROM " << path << " is missing (CI=true)";
    return "";
}
