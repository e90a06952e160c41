// The rewind history: its record encoding, stepping back and forward, and a
// randomised comparison against a plain list of whole states in a ring
// small enough to wrap many times.
#include <random>
#include "host_fixture.h"

namespace {

const u64 S = 24096;

struct History : ::testing::Test {
    void TearDown() override { rewind_shutdown(); }
};

static std::vector<u8> enc(const std::vector<u8> &a, const std::vector<u8> &b)
{
    std::vector<u8> out(a.size() + a.size() / 2 + 32);
    out.resize(rewind_encode(a.data(), b.data(), a.size(), out.data()));
    return out;
}

TEST_F(History, RecordEncoding)
{
    std::vector<u8> a(S, 0x55), b = a;
    EXPECT_EQ(enc(a, b), (std::vector<u8>{0xA0, 0xBC, 0x01, 0x00}));

    b[200] ^= 0x3C;
    // skip 200, length 1, the XOR byte, then the closing run {23,895, 0}
    EXPECT_EQ(enc(a, b), (std::vector<u8>{0xC8, 0x01, 0x01, 0x3C, 0xD7, 0xBA, 0x01, 0x00}));

    b = a;
    b[10] ^= 1;
    b[14] ^= 2;   // three equal bytes between: one run of 5
    EXPECT_EQ(enc(a, b), (std::vector<u8>{0x0A, 0x05, 0x01, 0, 0, 0, 0x02, 0x91, 0xBC, 0x01, 0x00}));

    b = a;
    b[10] ^= 1;
    b[15] ^= 2;   // four equal bytes between: two runs with a skip of 4
    EXPECT_EQ(enc(a, b), (std::vector<u8>{0x0A, 0x01, 0x01, 0x04, 0x01, 0x02, 0x90, 0xBC, 0x01, 0x00}));

    b = a;
    b[S - 1] ^= 7;   // ends inside a run: no closing run
    std::vector<u8> e = enc(a, b);
    EXPECT_EQ(e, (std::vector<u8>{0x9F, 0xBC, 0x01, 0x01, 0x07}));

    b = a;
    b[S - 3] ^= 1;   // the last two bytes equal: the run ends, a closing run of skip 2
    EXPECT_EQ(enc(a, b), (std::vector<u8>{0x9D, 0xBC, 0x01, 0x01, 0x01, 0x02, 0x00}));
}

TEST_F(History, PopRedoAndPush)
{
    ASSERT_EQ(rewind_init(S, 1 << 20), 1);
    std::vector<std::vector<u8>> st(5, std::vector<u8>(S));
    for (int i = 0; i < 5; i++) {
        for (u64 k = 0; k < S; k += 97)
            st[i][k] = (u8)(i * 31 + k);
        rewind_push(st[i].data());
    }
    EXPECT_EQ(rewind_count(), 4);
    std::vector<u8> out(S);
    for (int i = 3; i >= 0; i--) {
        ASSERT_EQ(rewind_pop(out.data()), 1);
        EXPECT_TRUE(out == st[i]) << i;
    }
    std::vector<u8> keep = out;
    EXPECT_EQ(rewind_pop(out.data()), 0);
    EXPECT_TRUE(out == keep);   // untouched
    EXPECT_EQ(rewind_redo_count(), 4);
    for (int i = 1; i <= 4; i++) {
        ASSERT_EQ(rewind_redo(out.data()), 1);
        EXPECT_TRUE(out == st[i]) << i;
    }
    EXPECT_EQ(rewind_redo(out.data()), 0);
    ASSERT_EQ(rewind_pop(out.data()), 1);
    rewind_push(st[0].data());
    EXPECT_EQ(rewind_redo(out.data()), 0);
    rewind_clear();
    EXPECT_EQ(rewind_count(), 0);
    EXPECT_EQ(rewind_bytes_used(), 0u);
    EXPECT_EQ(rewind_pop(out.data()), 0);
}

TEST_F(History, InitRefusesSizeZero)
{
    EXPECT_EQ(rewind_init(0, 1 << 20), 0);
    std::vector<u8> s(S);
    rewind_push(s.data());
    rewind_push(s.data());
    EXPECT_EQ(rewind_count(), 0);
    EXPECT_EQ(rewind_pop(s.data()), 0);
}

// A model of the history: every pushed state kept whole. The ring drops
// old records as it likes, so the model checks that every pop and redo
// gives exactly the state the model has at that place, and the phases
// walk back through the whole history again and again.
TEST_F(History, MatchesAListOfWholeStates)
{
    const u64 size = 3000;
    for (unsigned seed = 1; seed <= 4; seed++) {
        // The minimum ring: 4 x (size + size/2 + 32) bytes.
        ASSERT_EQ(rewind_init(size, 0), 1);
        std::mt19937 rng(seed);
        std::vector<std::vector<u8>> model(1, std::vector<u8>(size, 0));
        size_t pos = 0;   // index of the current state in model
        rewind_push(model[0].data());
        int pops = 0, redos = 0;
        for (int phase = 0; phase < 300; phase++) {
            int pushes = 1 + (int)(rng() % 120);
            for (int i = 0; i < pushes; i++) {
                // records of very different lengths: none, a few bytes,
                // a few hundred, nearly the whole state
                std::vector<u8> next = model[pos];
                int kind = (int)(rng() % 8);
                int runs = kind < 2 ? 0 : kind < 5 ? 1 + (int)(rng() % 3) : kind < 7 ? 30 : 700;
                for (int r = 0; r < runs; r++) {
                    u64 at = rng() % size, len = 1 + rng() % 12;
                    for (u64 k = at; k < at + len && k < size; k++)
                        next[k] = (u8)(rng() | 1) ^ next[k];
                }
                model.resize(pos + 1);
                model.push_back(next);
                pos++;
                rewind_push(next.data());
            }
            int back = (int)(rng() % 200);
            std::vector<u8> out(size);
            for (int i = 0; i < back && rewind_pop(out.data()); i++) {
                ASSERT_GT(pos, 0u) << "seed " << seed << " phase " << phase;
                pos--;
                ASSERT_TRUE(out == model[pos]) << "seed " << seed << " phase " << phase;
                pops++;
            }
            int fwd = (int)(rng() % 20);
            for (int i = 0; i < fwd && rewind_redo(out.data()); i++) {
                ASSERT_LT(pos + 1, model.size()) << "seed " << seed << " phase " << phase;
                pos++;
                ASSERT_TRUE(out == model[pos]) << "seed " << seed << " phase " << phase;
                redos++;
            }
            EXPECT_LE((size_t)rewind_count(), pos);
        }
        EXPECT_GT(pops, 1000);
        EXPECT_GT(redos, 100);
        rewind_shutdown();
    }
}

}  // namespace
