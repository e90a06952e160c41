// Shared set-up of the PPU tests: an NROM cartridge built in memory, the PPU
// driven directly (cpu.cycles stays 0, so register accesses do not run it).
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "core/cart.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/ppu.h"

class PpuTest : public ::testing::Test {
protected:
    std::vector<u8> prg, chr;

    void SetUp() override { load(8); }

    void TearDown() override
    {
        ppu_no_sprite_limit = 0;
        ppu_hd_capture = 0;
        memset(&cart, 0, sizeof cart);
        memset(&mapper, 0, sizeof mapper);
    }

    // chr_kb 0: 8 KB CHR RAM. Vertical layout ($2000 = $2800).
    void load(u32 chr_kb, u32 mapper_num = 0)
    {
        memset(&cart, 0, sizeof cart);
        prg.assign(32 * 1024, 0xEA);
        chr.assign(chr_kb * 1024, 0);
        cart.prg = prg.data();
        cart.prg_size = (u32)prg.size();
        cart.chr = chr_kb ? chr.data() : nullptr;
        cart.chr_size = (u32)chr.size();
        cart.mapper_num = mapper_num;
        cart.mirroring = 1;
        cpu = cpu_regs{};
        mapper_init();
        ppu_reset();
    }

    void step(u64 dots = 1) { ppu_run_to(ppu.dot_clock + dots); }

    // Runs until the next dot to run is (line, dot), one dot per call.
    void go(int line, int dot)
    {
        for (int i = 0; i < 2 * 89342; i++) {
            if (ppu.scanline == line && ppu.dot == dot)
                return;
            step();
        }
        FAIL() << "never reached line " << line << " dot " << dot;
    }

    void wr(int reg, u8 v) { ppu_reg_write(reg, v); }
    u8 rd(int reg) { return ppu_reg_read(reg); }

    void set_addr(u16 a)
    {
        rd(2);
        wr(6, (u8)(a >> 8));
        wr(6, (u8)a);
    }

    // Pattern bytes of tile `tile` in table 0 ($0000) or 1 ($1000), rows 0-7.
    void set_tile(int table, int tile, const u8 lo[8], const u8 hi[8])
    {
        u8 *base = (cart.chr ? cart.chr : cart.chr_ram) + table * 0x1000 + tile * 16;
        for (int r = 0; r < 8; r++) {
            base[r] = lo[r];
            base[r + 8] = hi[r];
        }
    }

    void set_tile_rows(int table, int tile, u8 lo, u8 hi)
    {
        u8 l[8], h[8];
        memset(l, lo, 8);
        memset(h, hi, 8);
        set_tile(table, tile, l, h);
    }

    void sprite(int i, u8 y, u8 tile, u8 attr, u8 x)
    {
        ppu.oam[i * 4 + 0] = y;
        ppu.oam[i * 4 + 1] = tile;
        ppu.oam[i * 4 + 2] = attr;
        ppu.oam[i * 4 + 3] = x;
    }

    void hide_sprites(void) { memset(ppu.oam, 0xF0, sizeof ppu.oam); }
};
