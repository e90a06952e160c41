// Translator stages and native mode of the runner. Expected manifests are
// written by hand (tests/carts/*.manifest); expected report lines are typed
// from the manifest format.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "native/tr.h"
#include "tests/test_io.h"

namespace {

int file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string tmp_dir(const char *name)
{
    mkdir(NATIVE_TEST_TMP, 0755);
    std::string d = std::string(NATIVE_TEST_TMP) + "/" + name;
    mkdir(d.c_str(), 0755);
    return d;
}

// Runs a command; returns its exit status and its combined output.
int run(const std::string &cmd, std::string *out)
{
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    size_t n;
    out->clear();
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out->append(buf, n);
    int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

int translate(const char *cart)
{
    tr_free();
    tr_defaults();
    if (tr_read_dump((std::string(CARTS_BINARY_DIR) + "/" + cart).c_str()) != 0)
        return -1;
    return tr_translate();
}

std::string errors(void)
{
    std::string s;
    for (const std::string &e : tr.errors)
        s += e + "\n";
    return s;
}

const tr_unit *unit(const char *name)
{
    for (const tr_unit *u : tr.units)
        if (u->name == name)
            return u;
    return nullptr;
}

// The translator's records are global: freed once all tests have run.
class free_records : public ::testing::Environment {
public:
    void TearDown() override { tr_free(); }
};
const ::testing::Environment *const free_env = ::testing::AddGlobalTestEnvironment(new free_records);

}  // namespace

TEST(NativeManifest, HandWrittenManifestsPass)
{
    for (const char *cart : {"decode", "fill"}) {
        ASSERT_EQ(translate((std::string(cart) + ".nes").c_str()), 0) << errors();
        std::string report;
        EXPECT_EQ(tr_check_manifest(test_read_file(std::string(CARTS_SOURCE_DIR) + "/" + cart + ".manifest").c_str(),
                                    &report),
                  0)
            << cart << ":\n" << report;
    }
}

// One changed field in a copy of the hand-written manifest: the report is
// exactly one line naming that unit, routine and field.
TEST(NativeManifest, OneChangedFieldIsNamed)
{
    ASSERT_EQ(translate("decode.nes"), 0) << errors();
    const std::string base = test_read_file(std::string(CARTS_SOURCE_DIR) + "/decode.manifest");
    ASSERT_FALSE(base.empty());
    struct change {
        const char *from, *to, *report;
    } cases[] = {
        {"routine b31_E000 3 r_b31_E000_E019 4", "routine b31_E000 3 r_b31_E000_E018 4",
         "unit b31_E000 routine 3: name r_b31_E000_E019, manifest r_b31_E000_E018\n"},
        {"routine b30_8000 3 r_b30_8000_9FA0 2", "routine b30_8000 3 r_b30_8000_9FA0 3",
         "unit b30_8000 routine 3 r_b30_8000_9FA0: entries 2, manifest 3\n"},
        {"noentry b31_E000 E860", "noentry b31_E000 E01E",
         "unit b31_E000: $E01E is an entry of r_b31_E000_E01E, manifest: no entry\n"},
        {"entry b31_E000 E01B r_b31_E000_E019", "entry b31_E000 E01C r_b31_E000_E019",
         "unit b31_E000: $E01C is no entry, manifest: an entry of r_b31_E000_E019\n"},
        {"unit b00_A000 11 26", "unit b00_A000 12 26", "unit b00_A000: routines 11, manifest 12\n"},
        {"total 373 411", "total 373 412", "total: entries 411, manifest 412\n"},
    };
    for (const change &c : cases) {
        std::string text = base;
        size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, strlen(c.from), c.to);
        std::string report;
        EXPECT_NE(tr_check_manifest(text.c_str(), &report), 0) << c.to;
        EXPECT_EQ(report, c.report);
    }
}

// A range without entries: the unused fill after the IRQ stub passes; a range
// over the operand byte of $E019's first instruction names the entry at $E01D
// (the LDA of "mid"), the first one in the range, and nothing after it.
TEST(NativeManifest, RangeWithoutEntries)
{
    ASSERT_EQ(translate("decode.nes"), 0) << errors();
    const std::string base = test_read_file(std::string(CARTS_SOURCE_DIR) + "/decode.manifest");
    ASSERT_FALSE(base.empty());
    struct range_case {
        const char *line, *report;
    } cases[] = {
        {"noentries b31_E000 E028 E85F", ""},
        {"noentries b31_E000 E00F E00F", ""},
        {"noentries b31_E000 E01C E01E",
         "unit b31_E000: $E01D is an entry of r_b31_E000_E019, manifest: no entry in $E01C-$E01E\n"},
        {"noentries b31_E000 E860 E861", ""},
        {"noentries b31_E000 E01E E01C", "manifest line 0: cannot read \"noentries b31_E000 E01E E01C\"\n"},
        {"noentries b31_E000 E01C 10000", "manifest line 0: cannot read \"noentries b31_E000 E01C 10000\"\n"},
    };
    int lines = 0;
    for (char c : base)
        lines += c == '\n';
    for (const range_case &c : cases) {
        std::string text = base + c.line + "\n";
        std::string want = c.report;
        size_t at = want.find("line 0");
        if (at != std::string::npos)
            want.replace(at, 6, "line " + std::to_string(lines + 1));
        std::string report;
        EXPECT_EQ(tr_check_manifest(text.c_str(), &report), want.empty() ? 0 : -1) << c.line;
        EXPECT_EQ(report, want);
    }
}

TEST(NativeManifest, GameManifestRejectsATestCartridge)
{
    ASSERT_EQ(translate("behave.nes"), 0) << errors();
    std::string report;
    EXPECT_NE(tr_check_manifest(test_read_file(std::string(NATIVE_SOURCE_DIR) + "/manifest.txt").c_str(), &report), 0);
    EXPECT_EQ(report.find("cannot read"), std::string::npos) << report;
    EXPECT_NE(report.find("total: routines"), std::string::npos) << report;
    EXPECT_NE(report.find("unit b31_E000: routines"), std::string::npos) << report;
    EXPECT_NE(report.find("unit b11_A000 routine 2 r_b11_A000_A017: entries"), std::string::npos) << report;
}

// Visiting $A017 before $B01D runs its continuation on past $B01E.
TEST(NativeManifest, FillSplitDependsOnTheVisitingOrder)
{
    tr_free();
    tr_defaults();
    tr_cfg.first = {0xA017, 0xB01D};
    ASSERT_EQ(tr_read_dump(CARTS_BINARY_DIR "/fill.nes"), 0);
    ASSERT_EQ(tr_translate(), 0) << errors();
    const tr_unit *u = unit("b11_A000");
    ASSERT_TRUE(u);
    // $A978's continuation now reaches $B01D's chain before $B01D is visited.
    EXPECT_EQ(u->entry[0xB020 - 0xA000], u->entry[0xA978 - 0xA000]);
    std::string report;
    EXPECT_NE(tr_check_manifest(test_read_file(CARTS_SOURCE_DIR "/fill.manifest").c_str(), &report), 0);
}

// With decoding resumed at BRK + 2 (the other setting), bank 0's run of
// $00 bytes splits into the even chain from $A002 (BRKs $A002-$A010, the JAM
// at $A012) and the odd one from slot $A005 (BRKs $A005-$A00F, JAM $A011).
TEST(NativeManifest, BrkResumeIsASetting)
{
    tr_free();
    tr_defaults();
    tr_cfg.brk_next = 2;
    ASSERT_EQ(tr_read_dump(CARTS_BINARY_DIR "/decode.nes"), 0);
    ASSERT_EQ(tr_translate(), 0) << errors();
    const tr_unit *u = unit("b00_A000");
    ASSERT_TRUE(u);
    ASSERT_GE(u->routines.size(), 2u);
    EXPECT_EQ(u->routines[0].name, "r_b00_A000_A002");
    EXPECT_EQ(u->routines[0].entries.size(), 9u);
    EXPECT_EQ(u->routines[1].name, "r_b00_A000_A005");
    EXPECT_EQ(u->routines[1].entries.size(), 7u);
    EXPECT_EQ(u->entry[0xA003 - 0xA000], 0);
    EXPECT_EQ(u->entry[0xA00B - 0xA000], 2);
    EXPECT_EQ(u->entry[0xA00E - 0xA000], 1);
}

TEST(NativeManifest, CapSplitsAStraightRun)
{
    tr_free();
    tr_defaults();
    ASSERT_EQ(tr_read_dump(CARTS_BINARY_DIR "/fill.nes"), 0);
    ASSERT_EQ(tr_translate(), 0) << errors();
    for (const tr_unit *u : tr.units)
        for (const tr_routine &r : u->routines)
            EXPECT_LE(r.entries.size(), 1200u) << r.name;
}

TEST(NativeManifest, ScaleCartridgeHasTheGamesSize)
{
    ASSERT_EQ(translate("scale.nes"), 0) << errors();
    size_t entries = 0;
    for (const tr_unit *u : tr.units)
        for (int i = 0; i < TR_BANK_SIZE; i++)
            entries += u->entry[i] != 0;
    EXPECT_EQ(tr.units.size(), 25u);
    EXPECT_GE(entries, 24183u);
}

TEST(NativeTables, BrokenEntryCellIsNamed)
{
    ASSERT_EQ(translate("decode.nes"), 0) << errors();
    const tr_unit *u = unit("b31_E000");
    ASSERT_TRUE(u);
    EXPECT_EQ(tr_check_tables(u, u->entry), 0) << errors();
    std::vector<u16> broken(u->entry, u->entry + TR_BANK_SIZE);
    broken[0xE002 - 0xE000] = 2;   // $E002 (JSR) belongs to routine 1
    tr.errors.clear();
    EXPECT_NE(tr_check_tables(u, broken.data()), 0);
    EXPECT_EQ(errors(), "bank 31 $E002: entry cell names routine 2 (r_b31_E000_E010), which has no case for it\n");
    broken = std::vector<u16>(u->entry, u->entry + TR_BANK_SIZE);
    broken[0xE001 - 0xE000] = 0;
    tr.errors.clear();
    EXPECT_NE(tr_check_tables(u, broken.data()), 0);
    EXPECT_EQ(errors(), "bank 31 $E001: translated instruction without an entry cell\n");
}

namespace {
int write_calls, fail_at;
size_t failing_fwrite(const void *p, size_t s, size_t n, FILE *f)
{
    if (++write_calls >= fail_at)
        return 0;
    return fwrite(p, s, n, f);
}
}  // namespace

// A failed write leaves no source behind, neither new nor old.
TEST(NativeWrite, FailedWriteLeavesNoSource)
{
    ASSERT_EQ(translate("decode.nes"), 0) << errors();
    std::string dir = tmp_dir("write_fail");
    test_write_file(dir + "/b31_E000.cpp", "// stale\n");
    for (int at : {1, 5, 26}) {
        write_calls = 0;
        fail_at = at;
        tr_fwrite = failing_fwrite;
        tr.errors.clear();
        EXPECT_NE(tr_write_outputs(dir.c_str()), 0);
        tr_fwrite = fwrite;
        EXPECT_NE(errors().find("write failed"), std::string::npos) << errors();
        for (const char *f : {"b31_E000.cpp", "b30_8000.cpp", "b00_A000.cpp", "recomp_units.cpp",
                              "b31_E000.cpp.tmp", "b00_A000.cpp.tmp", "recomp_units.cpp.tmp"})
            EXPECT_FALSE(file_exists(dir + "/" + f)) << f << " after a failure at write " << at;
    }
    tr.errors.clear();
    EXPECT_EQ(tr_write_outputs(dir.c_str()), 0) << errors();
    EXPECT_TRUE(file_exists(dir + "/b31_E000.cpp"));
    EXPECT_TRUE(file_exists(dir + "/recomp_units.cpp"));
    EXPECT_FALSE(file_exists(dir + "/b31_E000.cpp.tmp"));
}

TEST(NativeUnits, UnknownCellsAreRefused)
{
    tr_free();
    tr_defaults();
    EXPECT_NE(tr_parse_units("31 E000\n32 A000\n"), 0);
    EXPECT_EQ(errors(), "unit list line 2: unknown cell: bank 32 window $A000\n");
    tr.errors.clear();
    EXPECT_NE(tr_parse_units("5 B000\n"), 0);
    EXPECT_EQ(errors(), "unit list line 1: unknown cell: bank 5 window $B000\n");
    tr.errors.clear();
    EXPECT_NE(tr_parse_units("30 8000\n29 8000\n"), 0);
    EXPECT_EQ(errors(), "unit list: two units in the fixed window $8000 (banks 30 and 29)\n");
}

// Bad dumps: the translator exits non-zero, names the problem and leaves
// no output (a stale one from an earlier run is removed).
TEST(NativeTranslator, BadDumpsAreRefused)
{
    std::string dir = tmp_dir("bad");
    auto header = [](int prg16, int flags6) {
        std::string h("NES\x1A", 4);
        h += (char)prg16;
        h += (char)1;
        h += (char)flags6;
        h += std::string(9, '\0');
        return h;
    };
    // 32 banks of NOPs whose NMI and IRQ vectors point at $FFFE, where an
    // INC abs,X would read its operand from beyond the window.
    std::string prg(32 * 8192, (char)0xEA);
    prg[prg.size() - 6] = (char)0xFE;
    prg[prg.size() - 5] = (char)0xFF;
    prg[prg.size() - 4] = (char)0x00;
    prg[prg.size() - 3] = (char)0xE0;
    prg[prg.size() - 2] = (char)0xFE;
    prg[prg.size() - 1] = (char)0xFF;
    struct bad {
        const char *name;
        std::string data;
        const char *message;
    } cases[] = {
        {"text.nes", "this is not a cartridge\n", "not an iNES dump"},
        {"short.nes", header(16, 0x40) + std::string(1000, '\0'), "the cartridge loader refused the dump"},
        {"prg16.nes", header(8, 0x40) + std::string(8 * 16384 + 8192, '\0'), "not 32 banks of 8 KB"},
        {"straddle.nes", header(16, 0x40) + prg + std::string(8192, '\0'),
         "bank 31 $FFFE: cannot be decoded"},
    };
    for (const bad &b : cases) {
        std::string path = dir + "/" + b.name;
        test_write_file(path, b.data);
        test_write_file(dir + "/b31_E000.cpp", "// stale\n");
        std::string out;
        int rc = run(std::string(TRANSLATOR_PATH) + " --dump " + path + " --out " + dir, &out);
        EXPECT_NE(rc, 0) << b.name;
        EXPECT_NE(out.find(b.message), std::string::npos) << b.name << ":\n" << out;
        EXPECT_NE(out.find("nothing emitted"), std::string::npos) << out;
        EXPECT_FALSE(file_exists(dir + "/b31_E000.cpp")) << b.name;
        EXPECT_FALSE(file_exists(dir + "/recomp_units.cpp")) << b.name;
    }
}

TEST(NativeTranslator, GameManifestFailsTheBuildOfATestCartridge)
{
    std::string dir = tmp_dir("manifest_on");
    std::string out;
    int rc = run(std::string(TRANSLATOR_PATH) + " --dump " CARTS_BINARY_DIR "/behave.nes --out " + dir +
                     " --manifest " NATIVE_SOURCE_DIR "/manifest.txt",
                 &out);
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("differs from the manifest"), std::string::npos) << out;
    EXPECT_NE(out.find("unit b29_A000: routines"), std::string::npos) << out;
    EXPECT_FALSE(file_exists(dir + "/recomp_units.cpp"));
}

namespace {

std::string behave_image(void)
{
    return test_read_file(CARTS_BINARY_DIR "/behave.nes");
}

}  // namespace

// Native mode runs for the translated dump under an iNES 1 header, a NES 2.0
// header and with a trainer (the digest covers PRG and CHR only), and ends
// with the interpreter's picture, RAM and instruction count.
TEST(NativeRunner, NativeModeMatchesInterpreterForEveryHeader)
{
    std::string img = behave_image();
    ASSERT_EQ(img.size(), 16u + 32 * 8192 + 8192);
    std::string dir = tmp_dir("runner");
    std::string nes2 = img;
    nes2[7] = (char)((nes2[7] & 0xF3) | 0x08);
    std::string trainer = img.substr(0, 16) + std::string(512, '\x55') + img.substr(16);
    trainer[6] = (char)(trainer[6] | 0x04);
    test_write_file(dir + "/ines1.nes", img);
    test_write_file(dir + "/nes2.nes", nes2);
    test_write_file(dir + "/trainer.nes", trainer);
    // The summary: peeks, the save-state digest and the instruction count
    // (native_calls and fallback_steps differ by design).
    auto summary = [](const std::string &out) {
        std::string s = out;
        size_t at = s.find(" native_calls");
        if (at != std::string::npos)
            s.resize(at);
        return s;
    };
    const char *args = " --frames 240 --peek 0000:256 --peek 0300:256 --peek 7000:16 --digest --stats";
    std::string interp;
    ASSERT_EQ(run(std::string(RUNNER_BEHAVE) + " " + dir + "/ines1.nes" + args + " --png " + dir +
                      "/interp.png --mode interp",
                  &interp),
              0)
        << interp;
    for (const char *f : {"ines1", "nes2", "trainer"}) {
        std::string out;
        EXPECT_EQ(run(std::string(RUNNER_BEHAVE) + " " + dir + "/" + f + ".nes" + args + " --png " + dir + "/" + f +
                          ".png --mode native",
                      &out),
                  0)
            << f << ": " << out;
        EXPECT_EQ(summary(out), summary(interp)) << f;
        std::string a = test_read_file(dir + "/interp.png"), b = test_read_file(dir + "/" + f + ".png");
        EXPECT_FALSE(a.empty());
        EXPECT_TRUE(a == b) << f << ": the pictures differ";
    }
}

// Any other dump is refused in native mode: a 64-bank cartridge would index
// past the unit table, another 32-bank one has other code.
TEST(NativeRunner, NativeModeRefusedForAnotherDump)
{
    std::string img = behave_image();
    std::string dir = tmp_dir("runner_other");
    std::string big = img.substr(0, 16) + img.substr(16, 32 * 8192) + img.substr(16, 32 * 8192) +
                      img.substr(16 + 32 * 8192);
    big[4] = 32;   // 64 banks of 8 KB
    test_write_file(dir + "/big.nes", big);
    for (std::string path : {dir + "/big.nes", std::string(CARTS_BINARY_DIR "/decode.nes")}) {
        std::string out;
        EXPECT_EQ(run(std::string(RUNNER_BEHAVE) + " " + path + " --frames 5 --mode native", &out), 2) << out;
        EXPECT_NE(out.find("--mode native needs the dump this program was translated from"), std::string::npos)
            << out;
        EXPECT_EQ(run(std::string(RUNNER_BEHAVE) + " " + path + " --frames 5 --mode interp", &out), 0) << out;
    }
}

// The split of native and interpreted instructions: code in RAM, the $C000
// window and targets of JMP (ind) only run interpreted, everything else
// natively.
TEST(NativeRunner, StatsShowTheNativeShare)
{
    std::string out;
    ASSERT_EQ(run(std::string(RUNNER_BEHAVE) + " " CARTS_BINARY_DIR "/behave.nes --frames 120 --stats --mode native",
                  &out),
              0)
        << out;
    unsigned long long frames, instr, calls, fallback;
    const char *s = strstr(out.c_str(), "stats:");
    ASSERT_TRUE(s) << out;
    ASSERT_EQ(sscanf(s, "stats: frames %llu instructions %llu native_calls %llu fallback_steps %llu", &frames,
                     &instr, &calls, &fallback),
              4)
        << out;
    EXPECT_GT(calls, 0u);
    EXPECT_GT(fallback, 0u);             // the RAM routine and the JMP (ind) target
    EXPECT_LT(fallback * 50, instr);     // but nearly everything runs natively
}
