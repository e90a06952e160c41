// Random and mutated save-state blocks: a load either refuses the block and
// leaves the machine as it was, or accepts it, saves it back unchanged (but
// for the fields a load recomputes) and then runs a frame that ends within
// two frames' worth of cycles. Meant for the sanitizer build, where any
// access outside a record fails the test. STATE_FUZZ_BLOCKS sets the count
// (tools/fuzz_state.sh runs 100,000).
#include <gtest/gtest.h>
#include <random>
#include "test_state_util.h"

namespace {

// Offsets of the small fields, where a mutation meets a range check.
bool in_small_fields(u32 off)
{
    return (off >= 0x0008 && off < 0x0038) || (off >= 0x0838 && off < 0x0844) || (off >= 0x0A44 && off < 0x0A64) ||
           (off >= 0x1A64 && off < 0x1E18) || off >= 0x5E18;
}

// Bytes a load recomputes or normalises (pointer words, bank numbers,
// chr_is_ram, the strobe) and the reserved bytes, which a save writes as 0.
bool not_kept(u32 off)
{
    static const u32 ranges[][2] = {
        {0x1D98, 0x1E11}, {0x5E1C, 0x5E20}, {0x0014, 0x0018}, {0x1A74, 0x1A78}, {0x1A8B, 0x1A8C},
        {0x1CCD, 0x1CCE}, {0x1CE3, 0x1CE4}, {0x1CED, 0x1CEE}, {0x1CFC, 0x1D00}, {0x1D15, 0x1D18},
        {0x1D1C, 0x1D20}, {0x1D34, 0x1D38}, {0x1D81, 0x1D88}, {0x1D96, 0x1D98}, {0x1E11, 0x1E18},
    };
    for (auto &r : ranges)
        if (off >= r[0] && off < r[1])
            return true;
    return false;
}

} // namespace

TEST(StateFuzz, RandomAndMutatedBlocks)
{
    long count = 12000;
    if (const char *env = getenv("STATE_FUZZ_BLOCKS"))
        count = atol(env);
    state_start_machine(10);
    block_t good = state_save_block();
    std::mt19937_64 rng(0x5EED1234u);
    auto below = [&](u64 n) { return (u64)(rng() % n); };
    const u8 edges[] = {0x00, 0x01, 0x02, 0x07, 0x08, 0x0F, 0x10, 0x1F, 0x3F, 0x40, 0x7F, 0x80, 0xFE, 0xFF};
    long accepted = 0;
    for (long n = 0; n < count; n++) {
        block_t b = good;
        switch (n % 4) {
        case 0:   // random bytes behind a good header
            for (u32 i = 8; i < STATE_BLOCK_SIZE; i++)
                b[i] = (u8)rng();
            break;
        case 1:   // a few bytes anywhere
            for (u64 k = 1 + below(4); k > 0; k--)
                b[below(STATE_BLOCK_SIZE)] = (u8)rng();
            break;
        default: {   // edge values in the small fields, sometimes the header
            for (u64 k = 1 + below(3); k > 0; k--) {
                u32 off;
                do
                    off = (u32)below(STATE_BLOCK_SIZE);
                while (!in_small_fields(off) && below(50) != 0);
                b[off] = edges[below(sizeof edges)];
            }
            break;
        }
        }
        SCOPED_TRACE("block " + std::to_string(n));
        auto before = state_snapshot();
        if (nes_state_load(b.data(), b.size()) != 0) {
            ASSERT_TRUE(state_unchanged(*before)) << "a refused block changed the machine";
            continue;
        }
        accepted++;
        block_t again = state_save_block();
        for (u32 i = 0; i < STATE_BLOCK_SIZE; i++) {
            if (!not_kept(i)) {
                ASSERT_EQ(again[i], b[i]) << "byte " << std::hex << i << " did not survive load and save";
            }
        }
        ASSERT_TRUE(state_run_bounded_frame()) << "the frame did not end";
        ASSERT_EQ(nes_state_load(good.data(), good.size()), 0);
    }
    RecordProperty("accepted", (int)accepted);
    EXPECT_GT(accepted, count / 4) << "too few blocks got past the checks to exercise the machine";
}
