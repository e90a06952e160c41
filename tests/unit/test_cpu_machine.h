// A bare machine for the CPU and bus tests: a 32 KB NROM image in memory,
// powered on, with a probe that records every access of the bus's slow layer.
#pragma once
#include <cstring>
#include <vector>
#include "core/apu.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/mem.h"
#include "core/ppu.h"
#include "core/sys.h"

struct bus_access {
    u16 addr;
    char kind;   // 'R' or 'W'
    int value;   // -1: not checked (reads, and writes whose value comes from a unit)
};

inline std::vector<bus_access> bus_log;

inline void bus_probe(u16 addr, int write, u8 value)
{
    bus_log.push_back({addr, write ? 'W' : 'R', write ? value : -1});
}

// The vectors: NMI $9000, reset $8000, IRQ/BRK $A000.
enum { TEST_NMI = 0x9000, TEST_RESET = 0x8000, TEST_IRQ = 0xA000 };

inline u8 test_prg[0x8000];

inline void machine_power(u32 mapper_num = 0, u8 mmc6 = 0)
{
    static_assert(sizeof test_prg == 0x8000);
    for (u32 i = 0; i < sizeof test_prg; i++)
        test_prg[i] = (u8)(0xEA ^ (i >> 8));   // recognisable per page
    test_prg[0x7FFA] = TEST_NMI & 0xFF;
    test_prg[0x7FFB] = TEST_NMI >> 8;
    test_prg[0x7FFC] = TEST_RESET & 0xFF;
    test_prg[0x7FFD] = TEST_RESET >> 8;
    test_prg[0x7FFE] = TEST_IRQ & 0xFF;
    test_prg[0x7FFF] = TEST_IRQ >> 8;
    if (cart.prg && cart.prg != test_prg)
        cart_free();   // a cartridge another test loaded
    cart = cart_record{};
    cart.prg = test_prg;
    cart.prg_size = sizeof test_prg;
    cart.mapper_num = mapper_num;
    cart.mmc6 = mmc6;
    mem_slow_probe = nullptr;
    sys.pad[0] = sys.pad[1] = 0;
    nes_power();
    bus_log.clear();
    mem_slow_probe = bus_probe;
}

// Puts an instruction into RAM at pc and runs it; returns the cycles it took.
inline u64 run_insn(u16 pc, std::initializer_list<u8> bytes)
{
    u16 a = pc;
    for (u8 b : bytes)
        ram[a++ & 0x7FF] = b;
    cpu.pc = pc;
    u64 c0 = cpu.cycles;
    bus_log.clear();
    cpu_step();
    return cpu.cycles - c0;
}

struct machine_fixture {
    machine_fixture() { machine_power(); }
    ~machine_fixture() { mem_slow_probe = nullptr; cart = cart_record{}; }
};
