// Cartridge loader: header decoding, board rules, refusals and their
// standard-error lines, the record left by a refused file, the stored path.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstring>
#include <memory>
#include "core/apu.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/sys.h"
#include "test_cart_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Writes generated cartridge files to disk, passes them to cart_load or nes_load, and compares the
// return code, the standard-error text and the global `cart` record with expected values. Refusal
// checks follow a fixed order: a good cartridge is loaded and its RAM patterned, take_snapshot
// copies it, the refused load runs, and expect_unchanged compares. The snapshot has to come after
// the last successful load, because such a load replaces the images and clears the RAM. The tests
// share the one global cartridge, so each loads what it needs itself.
struct header_case {
    const char *name;
    bytes header;           // 16 bytes, or fewer for a file that is not a dump
    bool trainer_bytes;     // 512 bytes of 0xEE after the header
    u8 seed;                // PRG+CHR pattern
    size_t payload;         // PRG+CHR bytes in the file
    size_t extra;           // bytes after the payload
    const char *err;        // standard error; "" on success
    // expected record on success
    u32 mapper = 0, submapper = 0;
    // The zero defaults let a refused row end after `err`; HeaderTable does not read these fields
    // for such a row.
    u8 nes2 = 0, battery = 0, mmc6 = 0, four_screen = 0;
    u32 mirroring = 0, prg_size = 0, chr_size = 0;
    // The literal in known_second_row is split before `dition` because a hex escape takes in every
    // hex digit that follows, and `d` is one.
    const char *label = nullptr;   // cart_known_name()
};

// Overwrites header bytes 8 to 15 without a terminator, so text8 must supply at least 8
// characters. With b7 = 'D' (0x44) and "iskDude!", bytes 7 to 15 spell "DiskDude!". The row using
// it expects mapper 1, not 0x41: the upper nibble from byte 7 does not count when junk follows it.
bytes junk_header(u8 b4, u8 b5, u8 b6, u8 b7, const char *text8)
{
    bytes h = cart_header(b4, b5, b6, b7);
    memcpy(&h[8], text8, 8);
    return h;
}

bytes header_with(bytes h, int index, u8 value)
{
    h[index] = value;
    return h;
}

// Worked mapper numbers: bytes 6 and 7 of 0x43 and 0x10 give nibbles 4 and 1, so 0x14 = 20. For
// NES 2.0, 0x58, 0xA8 and 0x73 give 5, 0xA0 and 0x300, so 0x3A5 = 933, with submapper 7 from the
// upper nibble of 0x73. Sizes count 16384-byte PRG and 8192-byte CHR units; the nibble F row
// expects 0xF01 * 16384 + 0xF02 * 8192 = 94404608 bytes.
const header_case header_cases[] = {
    {"ines1_plain", cart_header(2, 1, 0x43, 0x10), false, 1, 40960, 0, "",
     20, 0, 0, 1, 0, 0, 1, 32768, 8192, nullptr},
    {"ines1_junk_in_bytes_8_15", junk_header(1, 1, 0x12, 'D', "iskDude!"), false, 2, 24576, 0, "",
     1, 0, 0, 1, 0, 0, 0, 16384, 8192, nullptr},
    {"ines1_one_junk_byte_15", header_with(cart_header(1, 0, 0x20, 0x30), 15, 1), false, 3, 16384, 0, "",
     2, 0, 0, 0, 0, 0, 0, 16384, 0, nullptr},
    {"ines1_byte7_bits_0C_is_not_nes2", cart_header(1, 0, 0x10, 0x4C), false, 4, 16384, 0, "",
     0x41, 0, 0, 0, 0, 0, 0, 16384, 0, nullptr},
    {"ines1_submapper_nibble_not_read", cart_header(2, 1, 0x40, 0x00, 0x10), false, 5, 40960, 0, "",
     4, 0, 0, 0, 0, 0, 0, 32768, 8192, nullptr},
    {"nes2_mapper_submapper_four_screen", cart_header(1, 0, 0x58, 0xA8, 0x73), false, 6, 16384, 0, "",
     933, 7, 1, 0, 0, 1, 0, 16384, 0, nullptr},
    {"nes2_prg_high_nibble", cart_header(0, 0, 0x00, 0x08, 0x00, 0x01), false, 7, 4194304, 0, "",
     0, 0, 1, 0, 0, 0, 0, 4194304, 0, nullptr},
    {"nes2_chr_high_nibble", cart_header(1, 0, 0x00, 0x08, 0x00, 0x10), false, 8, 16384 + 2097152, 0, "",
     0, 0, 1, 0, 0, 0, 0, 16384, 2097152, nullptr},
    {"nes2_size_nibble_F_is_plain", cart_header(1, 2, 0x00, 0x08, 0x00, 0xFF), false, 9, 16384, 0,
     "cart: truncated ROM (expected 94404608 bytes of PRG+CHR)\n"},
    {"nes2_mmc6_marking", cart_header(2, 1, 0x40, 0x08, 0x10), false, 10, 40960, 0, "",
     4, 1, 1, 1, 1, 0, 0, 32768, 8192, nullptr},
    {"nes2_mapper4_submapper0", cart_header(2, 1, 0x40, 0x08, 0x00), false, 11, 40960, 0, "",
     4, 0, 1, 0, 0, 0, 0, 32768, 8192, nullptr},
    {"known_plain_mapper4_forced_mmc6", cart_header(2, 1, 0x40, 0x00), false, 0x5A, 40960, 0, "",
     4, 0, 0, 1, 1, 0, 0, 32768, 8192, "Test edition A"},
    {"known_nes2_mapper0_forced", cart_header(2, 1, 0x01, 0x08, 0x30), false, 0x5A, 40960, 0, "",
     4, 3, 1, 1, 1, 0, 1, 32768, 8192, "Test edition A"},
    {"known_with_trainer", cart_header(2, 1, 0x44, 0x00), true, 0x5A, 40960, 0, "",
     4, 0, 0, 1, 1, 0, 0, 32768, 8192, "Test edition A"},
    {"known_second_row", cart_header(1, 0, 0x00, 0x00), false, 0xC3, 16384, 0, "",
     4, 0, 0, 1, 1, 0, 0, 16384, 0, "\xc3\x89" "dition B \xe2\x80\x94 test"},
    {"known_bytes_under_other_sizes", cart_header(1, 0, 0x00, 0x00), false, 0x5A, 40960, 0, "",
     0, 0, 0, 0, 0, 0, 0, 16384, 0, nullptr},
    {"trainer_skipped", cart_header(1, 1, 0x05, 0x00), true, 12, 24576, 0, "",
     0, 0, 0, 0, 0, 0, 1, 16384, 8192, nullptr},
    {"trailing_bytes_ignored", cart_header(1, 0, 0x00, 0x00), false, 13, 16384, 1000, "",
     0, 0, 0, 0, 0, 0, 0, 16384, 0, nullptr},
    {"exactly_16400_bytes", cart_header(1, 0, 0x00, 0x00), false, 14, 16384, 0, "",
     0, 0, 0, 0, 0, 0, 0, 16384, 0, nullptr},
    {"one_byte_below_16400", cart_header(1, 0, 0x00, 0x00), false, 15, 16383, 0, "cart: file too small\n"},
    {"small_file_header_not_looked_at", bytes{'X'}, false, 16, 99, 0, "cart: file too small\n"},
    {"not_ines", header_with(cart_header(1, 0, 0, 0), 3, 0x00), false, 17, 16384, 0, "cart: not an iNES file\n"},
    {"prg_size_zero", cart_header(0, 1, 0x00, 0x00), false, 18, 24576, 0, "cart: the header gives no PRG ROM\n"},
    {"prg_size_zero_nes2", cart_header(0, 1, 0x00, 0x08, 0x00, 0x00), false, 18, 24576, 0,
     "cart: the header gives no PRG ROM\n"},
    {"truncated", cart_header(2, 1, 0x00, 0x00), false, 19, 40959, 0,
     "cart: truncated ROM (expected 40960 bytes of PRG+CHR)\n"},
    {"truncated_by_trainer", cart_header(1, 0, 0x04, 0x00), false, 20, 16384, 0,
     "cart: truncated ROM (expected 16384 bytes of PRG+CHR)\n"},
};

// A loaded cartridge with non-zero battery RAM and CHR RAM, kept to check
// that a refused file changes nothing.
struct cart_snapshot {
    cart_record rec;
    // Copies of the image contents, because the pointers in `rec` still lead to the live buffers
    // and cannot reveal a write into them.
    bytes prg, chr;
};

void load_baseline(const std::string &path)
{
    bytes file = cart_concat({cart_header(1, 1, 0x02, 0x00), cart_pattern(0x77, 24576)});
    cart_write_file(path, file);
    CaptureStderr();
    ASSERT_EQ(cart_load(path.c_str()), 0);
    ASSERT_EQ(GetCapturedStderr(), "");
    for (int i = 0; i < 8192; i++) {
        cart.prg_ram[i] = (u8)(i * 7 + 1);
        cart.chr_ram[i] = (u8)(i * 5 + 3);
    }
}

std::unique_ptr<cart_snapshot> take_snapshot()
{
    auto s = std::make_unique<cart_snapshot>();
    // A raw copy takes any padding bytes too, so the memcmp over the whole record in
    // expect_unchanged cannot fail on padding alone.
    memcpy(&s->rec, &cart, sizeof cart);
    s->prg.assign(cart.prg, cart.prg + cart.prg_size);
    if (cart.chr)
        s->chr.assign(cart.chr, cart.chr + cart.chr_size);
    return s;
}

void expect_unchanged(const cart_snapshot &s, const char *what)
{
    EXPECT_EQ(memcmp(&s.rec, &cart, sizeof cart), 0) << what << ": cartridge record changed";
    // Stops here if the image pointer moved: the saved length says nothing about another buffer,
    // and memcmp could read past its end.
    ASSERT_EQ(cart.prg, s.rec.prg) << what;
    EXPECT_EQ(memcmp(cart.prg, s.prg.data(), s.prg.size()), 0) << what << ": PRG image changed";
    if (cart.chr) {
        EXPECT_EQ(memcmp(cart.chr, s.chr.data(), s.chr.size()), 0) << what << ": CHR image changed";
    }
}

} // namespace

TEST(CartLoad, HeaderTable)
{
    load_baseline(cart_test_path("baseline.nes"));
    for (const header_case &c : header_cases) {
        SCOPED_TRACE(c.name);
        bytes payload = cart_pattern(c.seed, c.payload);
        bytes file = c.header;
        // The file order is header, trainer, payload, extra bytes. The 0xEE filler would show in
        // the PRG comparison if the loader did not skip it.
        if (c.trainer_bytes)
            file.insert(file.end(), 512, 0xEE);
        file.insert(file.end(), payload.begin(), payload.end());
        file.insert(file.end(), c.extra, 0xDD);
        std::string path = cart_test_path(std::string(c.name) + ".nes");
        cart_write_file(path, file);

        auto before = take_snapshot();
        CaptureStderr();
        int rc = cart_load(path.c_str());
        std::string err = GetCapturedStderr();
        EXPECT_EQ(err, c.err);
        if (*c.err) {
            EXPECT_EQ(rc, -1);
            expect_unchanged(*before, c.name);
            // No reload is needed: the refusal has just been checked to leave the baseline in
            // place.
            continue;
        }
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(cart.mapper_num, c.mapper);
        EXPECT_EQ(cart.submapper, c.submapper);
        EXPECT_EQ(cart.nes2, c.nes2);
        EXPECT_EQ(cart.battery, c.battery);
        EXPECT_EQ(cart.mmc6, c.mmc6);
        EXPECT_EQ(cart.four_screen, c.four_screen);
        EXPECT_EQ(cart.mirroring, c.mirroring);
        // Sizes are asserted before the image comparisons, which read c.prg_size and c.chr_size
        // bytes from the loaded images.
        ASSERT_EQ(cart.prg_size, c.prg_size);
        ASSERT_EQ(cart.chr_size, c.chr_size);
        EXPECT_EQ(cart_battery_size(), c.mmc6 ? 1024 : 8192);
        EXPECT_EQ(memcmp(cart.prg, payload.data(), c.prg_size), 0) << "PRG image";
        if (c.chr_size) {
            ASSERT_NE(cart.chr, nullptr);
            EXPECT_EQ(memcmp(cart.chr, payload.data() + c.prg_size, c.chr_size), 0) << "CHR image";
        } else {
            EXPECT_EQ(cart.chr, nullptr);
        }
        // Known dumps are expected to be recognised by their PRG+CHR bytes, not by the header's
        // mapper: the 0x5A pattern under mapper 0 still becomes mapper 4 with MMC6. The header's
        // sizes decide which bytes count, so the same 40960 bytes behind a header giving 16384 of
        // PRG get no label.
        const char *label = cart_known_name();
        if (c.label) {
            EXPECT_STREQ(label, c.label);
        } else {
            EXPECT_EQ(label, nullptr);
        }
        EXPECT_STREQ(cart.path, path.c_str());
        bool ram_zero = true;
        for (int i = 0; i < 8192; i++)
            ram_zero &= cart.prg_ram[i] == 0 && cart.chr_ram[i] == 0;
        EXPECT_TRUE(ram_zero) << "PRG RAM and CHR RAM are zero after a load";
        // A successful row has replaced the cartridge, so the baseline goes back in before the
        // next snapshot.
        load_baseline(cart_test_path("baseline.nes"));
    }
}

TEST(CartLoad, RefusedFilesThatAreNotDumps)
{
    load_baseline(cart_test_path("baseline.nes"));
    auto before = take_snapshot();

    std::string missing = cart_test_path("missing.nes");
    std::string dir = cart_test_path("folder.nes");
    // The result is not checked because mkdir fails on a folder left by an earlier run, which
    // serves just as well.
    mkdir(dir.c_str(), 0777);
    std::string big = cart_test_path("too_large.nes");
    cart_write_file(big, cart_concat({cart_header(0xFF, 0xFF, 0x04, 0x08, 0x00, 0xFF)}));
    ASSERT_EQ(truncate(big.c_str(), 100639249), 0);   // one byte past the largest dump
    const char *bad_utf8 = "\xff\xfe.nes";

    // /dev/null can be opened but is a device, not a regular file, so being able to open a path is
    // not enough to accept it.
    struct {
        std::string path, err;
    } cases[] = {
        {missing, "cart: cannot open " + missing + "\n"},
        {dir, "cart: " + dir + " is not a file\n"},
        {"/dev/null", "cart: /dev/null is not a file\n"},
        {big, "cart: file too large\n"},
        {bad_utf8, std::string("cart: cannot open ") + bad_utf8 + "\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.path);
        CaptureStderr();
        EXPECT_EQ(cart_load(c.path.c_str()), -1);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        expect_unchanged(*before, c.path.c_str());
    }
}

// The largest dump NES 2.0 can describe, with a trainer, still loads.
TEST(CartLoad, LargestDumpLoads)
{
    std::string path = cart_test_path("largest.nes");
    bytes file = cart_header(0xFF, 0xFF, 0x04, 0x08, 0x00, 0xFF);
    cart_write_file(path, file);
    // 16 header + 512 trainer + 4095 * 16384 PRG + 4095 * 8192 CHR = 100639248 bytes. truncate
    // fills everything after the header with zeros.
    ASSERT_EQ(truncate(path.c_str(), 100639248), 0);
    CaptureStderr();
    EXPECT_EQ(cart_load(path.c_str()), 0);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(cart.prg_size, 67092480u);
    EXPECT_EQ(cart.chr_size, 33546240u);
    cart_free();
}

// A refused file leaves the whole running machine as it was.
TEST(CartLoad, RefusedLoadLeavesMachineIntact)
{
    // NROM: $8000 LDA #$42; STA $10; INC $11; JMP $8004; reset vector $8000.
    bytes prg(16384, 0xEA);
    const u8 code[] = {0xA9, 0x42, 0x85, 0x10, 0xE6, 0x11, 0x4C, 0x04, 0x80};
    memcpy(prg.data(), code, sizeof code);
    // A single 16 KB bank appears at both $8000 and $C000, so offset 0x3FFC is read at $FFFC, the
    // reset vector, low byte first.
    prg[0x3FFC] = 0x00;
    prg[0x3FFD] = 0x80;
    std::string good = cart_test_path("good.nes");
    cart_write_file(good, cart_concat({cart_header(1, 1, 0x02, 0x00), prg, cart_pattern(0x31, 8192)}));
    ASSERT_EQ(nes_load(good.c_str()), 0);
    nes_run_frame();
    nes_run_frame();
    ASSERT_EQ(ram[0x10], 0x42);
    ASSERT_NE(ram[0x11], 0);
    for (int i = 0; i < 8192; i++)
        cart.prg_ram[i] = (u8)(i ^ 0x5C);

    // The copies belong to one moment of a machine that has already run. No frame may run until
    // the loop over the refused files ends, or the comparisons fail.
    auto cart_before = take_snapshot();
    auto cpu_before = std::make_unique<cpu_regs>(cpu);
    auto ram_before = std::make_unique<bytes>(ram, ram + sizeof ram);
    auto mapper_before = std::make_unique<mapper_state>(mapper);
    auto ppu_before = std::make_unique<ppu_state>(ppu);
    auto apu_before = std::make_unique<apu_state>(apu);
    auto sys_before = std::make_unique<sys_state>(sys);

    std::string dir = cart_test_path("folder.nes");
    mkdir(dir.c_str(), 0777);
    // `names` and `files` run in parallel. Entry 0 is a placeholder: its file is never written.
    const char *names[] = {"missing", "small", "not_ines", "prg_zero", "truncated", "trainer_cut"};
    // Sizes sit just under the limits: 16399 is one less than 16 + 16384, and 40959 one less than
    // 32768 + 8192. In the last file bit 0x04 announces a trainer, so 512 of the 16384 bytes go to
    // it and 15872 remain for PRG.
    bytes files[] = {
        {},
        bytes(16399, 0),
        cart_concat({header_with(cart_header(1, 0, 0, 0), 0, 'M'), bytes(16384, 1)}),
        cart_concat({cart_header(0, 1, 0, 0), bytes(24576, 2)}),
        cart_concat({cart_header(2, 1, 0x12, 0), bytes(40959, 3)}),
        cart_concat({cart_header(1, 0, 0x06, 0), bytes(16384, 4)}),
    };
    std::vector<std::string> paths = {dir};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; i++) {
        paths.push_back(cart_test_path(std::string(names[i]) + ".nes"));
        if (i > 0)
            cart_write_file(paths.back(), files[i]);
    }
    for (const std::string &p : paths) {
        SCOPED_TRACE(p);
        CaptureStderr();
        EXPECT_EQ(nes_load(p.c_str()), -1);
        EXPECT_NE(GetCapturedStderr(), "");
        expect_unchanged(*cart_before, p.c_str());
        EXPECT_EQ(memcmp(cpu_before.get(), &cpu, sizeof cpu), 0) << "CPU registers changed";
        EXPECT_EQ(memcmp(ram_before->data(), ram, sizeof ram), 0) << "RAM changed";
        EXPECT_EQ(memcmp(mapper_before.get(), &mapper, sizeof mapper), 0) << "mapper changed";
        EXPECT_EQ(memcmp(ppu_before.get(), &ppu, sizeof ppu), 0) << "PPU changed";
        EXPECT_EQ(memcmp(apu_before.get(), &apu, sizeof apu), 0) << "APU changed";
        EXPECT_EQ(memcmp(sys_before.get(), &sys, sizeof sys), 0) << "sys changed";
    }
    // And the machine still runs the old cartridge.
    u8 count = ram[0x11];
    nes_run_frame();
    EXPECT_NE(ram[0x11], count);
}

// The stored path is cut to 1,023 bytes at the end of the last whole UTF-8
// sequence. The file is reached through a long run of slashes, so that the
// sequence under test starts at a chosen byte.
TEST(CartLoad, LongPathCutAtWholeSequence)
{
    std::string dir = std::string(TESTS_BINARY_DIR) + "/cart_files";
    bytes file = cart_concat({cart_header(1, 0, 0, 0), cart_pattern(0x21, 16384)});
    // The limit keeps bytes 0 to 1022. A sequence ending at byte 1022 stays, giving 1023; one that
    // reaches byte 1023 goes as a whole, so the kept length equals its start. The euro sign at
    // 1021 covers 1021 to 1023 and leaves 1021.
    struct {
        const char *ch;   // the repeated character of the file name
        size_t start;     // byte where the name starts
        size_t expect;    // bytes kept in `path`
    } cases[] = {
        {"a", 1015, 1023},
        {"\xc3\xa9", 1021, 1023},              // e-acute ends at byte 1022
        {"\xc3\xa9", 1022, 1022},              // bytes 1022-1023: cut before it
        {"\xe2\x82\xac", 1020, 1023},          // euro sign ends at byte 1022
        {"\xe2\x82\xac", 1021, 1021},
        {"\xe2\x82\xac", 1022, 1022},
        {"\xf0\x9f\x98\x80", 1019, 1023},      // U+1F600 ends at byte 1022
        {"\xf0\x9f\x98\x80", 1020, 1020},
        {"\xf0\x9f\x98\x80", 1022, 1022},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + c.ch);
        ASSERT_GT(c.start, dir.size());
        // Repeated slashes count as one in a POSIX path, so the folder is the same while the name
        // starts at exactly byte c.start.
        std::string path = dir + std::string(c.start - dir.size(), '/');
        // Ten copies carry even the shortest case past the limit: 1015 + 10 + 4 for `.nes` = 1029
        // bytes.
        for (int i = 0; i < 10; i++)
            path += c.ch;
        path += ".nes";
        ASSERT_GT(path.size(), 1023u);
        cart_write_file(path, file);
        CaptureStderr();
        ASSERT_EQ(cart_load(path.c_str()), 0);
        EXPECT_EQ(GetCapturedStderr(), "");
        EXPECT_EQ(std::string(cart.path), path.substr(0, c.expect));
        // Once the slashes collapse, cases with the same character name the same file, so each
        // case removes what it wrote.
        remove(path.c_str());
    }
}
