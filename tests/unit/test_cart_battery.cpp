// Battery file: sizes, the no-battery case, loading, and failed saves that
// must leave the previous file as it was (failures injected through cart_io).
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include "core/cart.h"
#include "test_cart_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// b6: 0x02 sets the battery bit; the 0x5A pattern under mapper 4 is a known
// dump (MMC6, 1 KB).
void load_dump(const bytes &header, u8 seed, size_t payload)
{
    std::string path = cart_test_path("dump.nes");
    // The payload must match the sizes in the header, for example 16384 bytes for one PRG unit, or
    // the load is refused.
    cart_write_file(path, cart_concat({header, cart_pattern(seed, payload)}));
    CaptureStderr();
    ASSERT_EQ(cart_load(path.c_str()), 0);
    ASSERT_EQ(GetCapturedStderr(), "");
}

void fill_prg_ram(u8 seed)
{
    // The contents depend on the seed alone, so a second call with the same seed restores the same
    // 8192 bytes; the Load test relies on this.
    for (int i = 0; i < 8192; i++)
        cart.prg_ram[i] = (u8)(i * 13 + seed);
}

// Writes nothing and reports one item fewer than asked, which a caller can notice only by
// comparing the result with `count`.
size_t short_write(const void *, size_t, size_t count, FILE *) { return count - 1; }
size_t no_write(const void *, size_t, size_t, FILE *) { return 0; }
// Really closes the stream before reporting failure, so no handle leaks and only the result
// differs from fclose.
int failing_close(FILE *f) { fclose(f); return EOF; }
// Moves nothing, so a temporary file already written stays on disk until the save code removes it.
int failing_rename(const char *, const char *) { errno = EXDEV; return -1; }

// gtest builds a new fixture for each test, so `saved` takes the current functions before the body
// runs. TearDown puts them back even when an ASSERT ends the test early, so an injected failure
// cannot reach the next test.
struct CartBattery : testing::Test {
    cart_file_io saved = cart_io;
    void TearDown() override
    {
        cart_io = saved;
        cart_free();
    }
};

} // namespace

TEST_F(CartBattery, NoBatteryWritesNothing)
{
    load_dump(cart_header(1, 0, 0x00, 0x00), 1, 16384);
    ASSERT_EQ(cart.battery, 0);
    std::string path = cart_test_path("none.sav");
    // Having nothing to save counts as success, so the result is 0 and not -1.
    EXPECT_EQ(cart_save_battery(path.c_str()), 0);
    EXPECT_FALSE(cart_file_exists(path));
    EXPECT_FALSE(cart_file_exists(path + ".tmp"));
}

TEST_F(CartBattery, SaveWritesTheBatterySize)
{
    // The last header has no battery bit and plain mapper 4; the battery and the 1024 bytes come
    // from recognising the dump.
    struct {
        const char *name;
        bytes header;
        u8 seed;
        size_t payload, size;
    } cases[] = {
        {"battery_bit", cart_header(1, 0, 0x02, 0x00), 2, 16384, 8192},
        {"nes2_mmc6", cart_header(2, 1, 0x40, 0x08, 0x10), 3, 40960, 1024},
        {"known_dump_plain_mapper4", cart_header(2, 1, 0x40, 0x00), 0x5A, 40960, 1024},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        load_dump(c.header, c.seed, c.payload);
        ASSERT_EQ(cart.battery, 1);
        fill_prg_ram(c.seed);
        std::string path = cart_test_path(std::string(c.name) + ".sav");
        // 20000 bytes is longer than either save size, so any old tail would show in the
        // whole-file comparison below.
        cart_write_file(path, bytes(20000, 0xCC));   // an older, longer save is replaced
        EXPECT_EQ(cart_save_battery(path.c_str()), 0);
        EXPECT_EQ(cart_read_file(path), bytes(cart.prg_ram, cart.prg_ram + c.size));
        EXPECT_FALSE(cart_file_exists(path + ".tmp"));
    }
}

TEST_F(CartBattery, FailedSaveKeepsThePreviousFile)
{
    load_dump(cart_header(1, 0, 0x02, 0x00), 4, 16384);
    fill_prg_ram(4);
    const bytes old = cart_pattern(0x99, 8192);
    // The first four cases each replace a single function and keep the real ones for the rest, so
    // each reaches a different step of the save.
    struct {
        const char *name;
        cart_file_io io;
        bool missing_folder;
    } cases[] = {
        {"short_write", {short_write, fclose, saved.rename}, false},
        {"no_write", {no_write, fclose, saved.rename}, false},
        {"close_fails", {fwrite, failing_close, saved.rename}, false},
        {"rename_fails", {fwrite, fclose, failing_rename}, false},
        {"missing_folder", saved, true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = cart_test_path(std::string(c.name) + ".sav");
        if (c.missing_folder)
            path = cart_test_path("no_such_folder") + "/game.sav";
        else
            cart_write_file(path, old);
        // Swapped in after the old save is written and taken out right after the call, so the
        // failure covers the save alone.
        cart_io = c.io;
        EXPECT_EQ(cart_save_battery(path.c_str()), -1);
        cart_io = saved;
        if (c.missing_folder)
            EXPECT_FALSE(cart_file_exists(path));
        else
            EXPECT_EQ(cart_read_file(path), old) << "the previous save changed";
        EXPECT_FALSE(cart_file_exists(path + ".tmp")) << "temporary file left behind";
    }
}

TEST_F(CartBattery, Load)
{
    load_dump(cart_header(2, 1, 0x40, 0x08, 0x10), 5, 40960);   // MMC6: 1 KB
    ASSERT_EQ(cart_battery_size(), 1024);
    std::string exact = cart_test_path("exact.sav"), shorter = cart_test_path("short.sav");
    std::string longer = cart_test_path("long.sav"), missing = cart_test_path("missing.sav");
    bytes save = cart_pattern(0x42, 1024), big = cart_pattern(0x43, 8192);
    cart_write_file(exact, save);
    cart_write_file(shorter, bytes(save.begin(), save.begin() + 100));
    cart_write_file(longer, big);

    fill_prg_ram(9);
    bytes before(cart.prg_ram, cart.prg_ram + 8192);
    EXPECT_EQ(cart_load_battery(exact.c_str()), 0);
    EXPECT_EQ(bytes(cart.prg_ram, cart.prg_ram + 1024), save);
    EXPECT_EQ(bytes(cart.prg_ram + 1024, cart.prg_ram + 8192), bytes(before.begin() + 1024, before.end()));

    // A file longer than the battery is accepted: its first 1024 bytes are used and the other 7168
    // ignored.
    EXPECT_EQ(cart_load_battery(longer.c_str()), 0);
    EXPECT_EQ(bytes(cart.prg_ram, cart.prg_ram + 1024), bytes(big.begin(), big.begin() + 1024));
    EXPECT_EQ(bytes(cart.prg_ram + 1024, cart.prg_ram + 8192), bytes(before.begin() + 1024, before.end()));

    // A short file: -1, its bytes read, the rest as it was.
    fill_prg_ram(9);
    EXPECT_EQ(cart_load_battery(shorter.c_str()), -1);
    EXPECT_EQ(bytes(cart.prg_ram, cart.prg_ram + 100), bytes(save.begin(), save.begin() + 100));
    EXPECT_EQ(bytes(cart.prg_ram + 100, cart.prg_ram + 8192), bytes(before.begin() + 100, before.end()));

    // The short load has changed the first 100 bytes, so the RAM is refilled to match `before`
    // again.
    fill_prg_ram(9);
    EXPECT_EQ(cart_load_battery(missing.c_str()), -1);
    EXPECT_EQ(bytes(cart.prg_ram, cart.prg_ram + 8192), before);
}
