// Random and damaged dumps: the loader refuses or accepts them without
// touching memory it does not own, and whatever it accepts runs: random
// programs on every board, two frames each, under the sanitizers in CI.
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include "core/cart.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/sys.h"
#include "test_cart_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(FuzzDump, RandomHeadersAndSizes)
{
    std::mt19937 rng(20261231);
    std::string path = cart_test_path("fuzz.nes");
    const u8 mappers[] = {0, 1, 3, 4, 7, 66};
    int loaded = 0;
    for (int iter = 0; iter < 800; iter++) {
        bytes h = cart_header(0, 0, 0, 0);
        // Sizes mostly small and plausible, sometimes wild.
        h[4] = (u8)(rng() % 4 == 0 ? rng() : rng() % 9);
        h[5] = (u8)(rng() % 4 == 0 ? rng() : rng() % 5);
        u8 mapper = mappers[rng() % sizeof mappers];
        h[6] = (u8)((mapper << 4) | (rng() & 0x0F));
        h[7] = (u8)((mapper & 0xF0) | (rng() % 3 == 0 ? 0x08 : (rng() & 0x0C)));
        if (rng() % 3 == 0)
            for (int i = 8; i < 16; i++)
                h[i] = (u8)rng();
        size_t want = (h[6] & 4 ? 512 : 0) + h[4] * 16384u + h[5] * 8192u;
        size_t size = want;
        switch (rng() % 4) {
        case 0: size = want ? rng() % want : 0; break;   // truncated
        case 1: size = want + rng() % 100; break;         // trailing bytes
        default: break;
        }
        if (size > 600 * 1024)
            size = rng() % (600 * 1024);
        bytes file = h;
        bytes body(size);
        for (auto &b : body)
            b = (u8)rng();
        file.insert(file.end(), body.begin(), body.end());
        cart_write_file(path, file);

        CaptureStderr();
        int r = nes_load(path.c_str());
        GetCapturedStderr();
        if (r != 0)
            continue;
        loaded++;
        ASSERT_GT(cart.prg_size, 0u);
        ASSERT_NE(cart.prg, nullptr);
        for (int f = 0; f < 2; f++) {
            u64 before = cpu.cycles;
            nes_run_frame();
            // A frame is about 29,781 cycles whatever the program does.
            ASSERT_LT(cpu.cycles - before, 2u * 29781u + 600u) << "iteration " << iter;
        }
    }
    EXPECT_GT(loaded, 100);
}
