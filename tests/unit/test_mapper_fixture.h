// Shared set-up for the mapper tests: a cartridge record built in memory.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "core/cart.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/sys.h"

struct cart_shape {
    u32 mapper_num;
    u32 prg_kb;
    u32 chr_kb;          // 0: 8 KB CHR RAM
    u32 mirroring = 1;   // header bit: 1 vertical, 0 horizontal
    u8 mmc6 = 0;
    u8 four_screen = 0;
};

class MapperTest : public ::testing::Test {
protected:
    std::vector<u8> prg, chr;

    void SetUp() override
    {
        memset(&cart, 0, sizeof cart);
        memset(&ppu, 0, sizeof ppu);
        cpu = cpu_regs{};
    }

    void TearDown() override
    {
        memset(&cart, 0, sizeof cart);   // the images belong to the fixture
        memset(&mapper, 0, sizeof mapper);
    }

    void load(const cart_shape &s)
    {
        memset(&cart, 0, sizeof cart);
        prg.assign(s.prg_kb * 1024, 0);
        chr.assign(s.chr_kb * 1024, 0);
        cart.prg = prg.data();
        cart.prg_size = (u32)prg.size();
        cart.chr = s.chr_kb ? chr.data() : nullptr;
        cart.chr_size = (u32)chr.size();
        cart.mapper_num = s.mapper_num;
        cart.mirroring = s.mirroring;
        cart.mmc6 = s.mmc6;
        cart.four_screen = s.four_screen;
        mapper_init();
    }

    // 8 KB bank shown in CPU window w, from the pointer itself.
    long prg_window(int w)
    {
        long off = mapper.prg_ptr[w] - cart.prg;
        EXPECT_GE(off, 0);
        EXPECT_LE(off + 8192, (long)cart.prg_size);
        EXPECT_EQ(off % 8192, 0);
        return off / 8192;
    }

    // 1 KB bank shown in pattern window k, from the pointer itself.
    long chr_window(int k)
    {
        const u8 *base = cart.chr_size ? cart.chr : cart.chr_ram;
        long size = cart.chr_size ? (long)cart.chr_size : (long)sizeof cart.chr_ram;
        long off = mapper.chr_ptr[k] - base;
        EXPECT_GE(off, 0);
        EXPECT_LE(off + 1024, size);
        EXPECT_EQ(off % 1024, 0);
        return off / 1024;
    }

    void expect_prg(long b0, long b1, long b2, long b3)
    {
        const long want[4] = {b0, b1, b2, b3};
        for (int w = 0; w < 4; w++) {
            EXPECT_EQ(prg_window(w), want[w]) << "window " << w;
            EXPECT_EQ(mapper.prg_bank[w], want[w]) << "prg_bank " << w;
        }
    }

    void expect_layout(u16 a, u16 b, u16 c, u16 d)
    {
        EXPECT_EQ(ppu.nt_offset[0], a);
        EXPECT_EQ(ppu.nt_offset[1], b);
        EXPECT_EQ(ppu.nt_offset[2], c);
        EXPECT_EQ(ppu.nt_offset[3], d);
    }

    // MMC1: five serial writes, bit 0 first.
    void mmc1_load(u16 addr, u8 value)
    {
        for (int i = 0; i < 5; i++)
            mapper_write_rom(addr, (value >> i) & 1);
    }
};
