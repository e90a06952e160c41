// Cartridge selection and loading, slots and the battery file, on the
// known test cartridge and on dumps the tests make.
#include <dirent.h>
#include <sys/stat.h>
#include "core/sys.h"
#include "host_fixture.h"

namespace {

// Drives the cartridge loader, the battery file and the save state slots through the program's
// globals, and checks what they leave in rom_status, osd_text and the files on disk. The tests
// write their own dumps into the fixture's folder: copies of the known cartridge, which load, or
// made-up bytes, which are refused. A successful load_rom_file derives the battery and slot file
// names from the dump's name, so the battery and slot tests start with one. battery_check and
// state_save then write under saves/, and a later load reads the result back.
static std::string known_dump(void) { return test_read_file(KNOWN_CART); }

// Output of a shell command (the digests of outside tools).
static std::string run(const std::string &cmd)
{
    std::string out = test_run_output(cmd);
    // The digests are spliced into an exact expected message, so the line end that the tools print
    // has to go. The test for empty comes first because back() on an empty string is undefined.
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

class Cart : public HostDir {
protected:
    void SetUp() override
    {
        HostDir::SetUp();
        // These globals outlive a test, so a name or path left by the previous one would otherwise
        // still be set before this test's first load.
        battery_checks = 0;
        rom_name[0] = sav_path[0] = state_dir[0] = 0;
    }
    void TearDown() override
    {
        // Leaves the flag at 0 for whichever test follows, since a load that succeeded here has
        // set it to 1.
        rom_ok = 0;
        HostDir::TearDown();
    }
    // The name matters as much as the bytes: its base becomes rom_name and names the battery and
    // slot files. Two copies under different names therefore act as two games, which the battery
    // tests rely on.
    std::string copy_known(const char *name)
    {
        std::string p = path(name);
        test_write_file(p, known_dump());
        return p;
    }
};

TEST_F(Cart, RefusalTexts)
{
    EXPECT_EQ(load_rom_file(""), 0);
    EXPECT_STREQ(rom_status, "No ROM selected");
    EXPECT_EQ(load_rom_file(path("missing.nes").c_str()), 0);
    EXPECT_STREQ(rom_status, "File not found");
    // 20,000 bytes exceed a 16-byte iNES header plus one 16 KB bank (16,400), so what this file
    // lacks is the magic, not length.
    test_write_file(path("text.nes"), std::string(20000, 'x'));
    EXPECT_EQ(load_rom_file(path("text.nes").c_str()), 0);
    EXPECT_STREQ(rom_status, "Not a valid .nes file");
    // Here the magic is right, but the header declares two 16 KB PRG banks and one 8 KB CHR bank:
    // 16 + 32,768 + 8,192 = 40,976 bytes, against 106 in the file.
    test_write_file(path("short.nes"), std::string("NES\x1a\x02\x01", 6) + std::string(100, 0));
    EXPECT_EQ(load_rom_file(path("short.nes").c_str()), 0);
    EXPECT_STREQ(rom_status, "Not a valid .nes file");

    // A well-formed dump of no known game: the message carries its digests,
    // taken here with sha1sum, md5sum and Python's zlib.
    std::string body(16384 + 8192, 0);
    // i * 7 alone repeats every 256 bytes; the i >> 8 term shifts each page, so byte 0 is 0 and
    // byte 256 is 1.
    for (size_t i = 0; i < body.size(); i++)
        body[i] = (char)(i * 7 + (i >> 8));
    // The outside tools hash this file, which has no header, so the loader's message matches only
    // if it too leaves the 16 header bytes out of its digests.
    test_write_file(path("body.bin"), body);
    // The explicit length 8 keeps the header's zero byte, at which a plain C string would end. One
    // PRG and one CHR bank match the 16,384 + 8,192 bytes of the body.
    test_write_file(path("other.nes"), std::string("NES\x1a\x01\x01\x40\x00", 8) +
                                           std::string(8, 0) + body);
    std::string b = "'" + path("body.bin") + "'";
    std::string sha = run("sha1sum " + b + " | cut -d' ' -f1");
    std::string md5 = run("md5sum " + b + " | cut -d' ' -f1");
    std::string crc = run("python3 -c \"import zlib,sys;print('%08X' % zlib.crc32(open(sys.argv[1],'rb').read()))\" " + b);
    // If sha1sum could not run, the string is empty; stopping here keeps that apart from a wrong
    // message of the loader.
    ASSERT_EQ(sha.size(), 40u);
    EXPECT_EQ(load_rom_file(path("other.nes").c_str()), 0);
    EXPECT_EQ(std::string(rom_status), "Hash check FAILED: not a known Corvanta dump (SHA-1 " + sha +
                                           "  MD5 " + md5 + "  CRC32 " + crc + ")");
    EXPECT_EQ(rom_ok, 0);
}

TEST_F(Cart, KnownDumpLoadsInInterpreterMode)
{
    SDL_Window *w = SDL_CreateWindow("x", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    window = w;
    std::string p = copy_known("My.Game.nes");
    ASSERT_EQ(load_rom_file(p.c_str()), 1);
    // The load sets the title through this global. It is cleared before the window is destroyed,
    // so it never points at a dead window.
    window = nullptr;
    EXPECT_STREQ(SDL_GetWindowTitle(w), "Corvanta (native port) [interpreter]");
    SDL_DestroyWindow(w);
    EXPECT_EQ(rom_ok, 1);
    // Only the last extension is cut off: the dot inside My.Game stays, here and in the battery
    // file's name.
    EXPECT_STREQ(rom_name, "My.Game");
    EXPECT_EQ(std::string(sav_path), dir + "/saves/My.Game.sav");
    EXPECT_STREQ(rom_status,
                 "Test cartridge: hash check passed, interpreter mode (native code is for the USA version)");
    // 46 characters are the 6 of the label and the 40 hex digits of a SHA-1.
    EXPECT_EQ(std::string(rom_hashes).substr(0, 46), std::string("SHA-1 ") + KNOWN_CART_SHA1);
    EXPECT_EQ(cart.mmc6, 1);
    EXPECT_EQ(cart.battery, 1);
    EXPECT_EQ(std::string(cfg.rom), p);
}

TEST_F(Cart, SameDumpTwiceLeavesSettingsUnwritten)
{
    std::string p = copy_known("a.nes");
    ASSERT_EQ(load_rom_file(p.c_str()), 1);
    EXPECT_TRUE(file_exists(ini_path));
    // The path is already in cfg.rom by now. With the file deleted, a needless rewrite by the
    // second load would show as a new file.
    remove(ini_path);
    ASSERT_EQ(load_rom_file(p.c_str()), 1);
    EXPECT_FALSE(file_exists(ini_path));
}

TEST_F(Cart, PathWithLineBreakIsNotRemembered)
{
    // The settings file holds one key=value per line, so a path with a line break could not be
    // read back. The load itself must still succeed; only cfg.rom keeps its old value.
    snprintf(cfg.rom, sizeof cfg.rom, "/before.nes");
    std::string p = copy_known("two\nlines.nes");
    ASSERT_EQ(load_rom_file(p.c_str()), 1);
    EXPECT_STREQ(cfg.rom, "/before.nes");
}

TEST_F(Cart, FoundInTheRomFolder)
{
    mkdir(path("rom").c_str(), 0777);
    // The search has to accept the extension in upper case, look into the rom subfolder and get
    // past the junk file above it.
    test_write_file(path("rom/Corvanta.NES"), known_dump());
    test_write_file(path("junk.nes"), "not a dump");
    EXPECT_EQ(find_rom_nearby(), 1);
    EXPECT_STREQ(rom_name, "Corvanta");
}

TEST_F(Cart, OnlyTheFirst32FilesAreTried)
{
    for (int i = 0; i < 40; i++) {
        char n[32];
        snprintf(n, sizeof n, "f%02d.nes", i);
        test_write_file(path(n), "not a dump");
    }
    // The order the folder lists its entries in, as the search sees it.
    std::vector<std::string> order;
    // readdir gives no sorted order, so f32.nes need not be the 33rd entry; the list is read
    // instead of assumed.
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    while (struct dirent *e = readdir(d))
        if (strstr(e->d_name, ".nes"))
            order.push_back(e->d_name);
    closedir(d);
    ASSERT_EQ(order.size(), 40u);
    // Index 32 counts from 0. A name already listed is reused, so the folder gains no entry that
    // could shift the others.
    test_write_file(path(order[32].c_str()), known_dump());   // the 33rd: never tried
    EXPECT_EQ(find_rom_nearby(), 0);
    test_write_file(path(order[32].c_str()), "not a dump");
    test_write_file(path(order[31].c_str()), known_dump());   // the 32nd
    EXPECT_EQ(find_rom_nearby(), 1);
}

TEST_F(Cart, RefusedDropKeepsTheRunningGame)
{
    ASSERT_EQ(load_rom_file(copy_known("a.nes").c_str()), 1);
    start_game();
    ASSERT_EQ(state, 1);
    test_write_file(path("bad.nes"), "nope");
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_DROPFILE;
    // SDL hands the path of a drop event to the receiver, who frees it with SDL_free. It must
    // therefore come from SDL_strdup, with a new copy for each event.
    e.drop.file = SDL_strdup(path("bad.nes").c_str());
    handle_event(&e);
    EXPECT_EQ(rom_ok, 1);
    EXPECT_EQ(game_started, 1);
    EXPECT_EQ(state, 1);
    EXPECT_STREQ(osd_text, "Not a valid .nes file");

    // A valid drop while playing plays on from power-on as a started game.
    e.drop.file = SDL_strdup(copy_known("b.nes").c_str());
    handle_event(&e);
    EXPECT_EQ(rom_ok, 1);
    EXPECT_EQ(game_started, 1);
    EXPECT_EQ(state, 1);
    EXPECT_STREQ(rom_name, "b");
}

TEST_F(Cart, BatteryWrittenOnlyOnChangeAndBeforeAnotherDump)
{
    ASSERT_EQ(load_rom_file(copy_known("a.nes").c_str()), 1);
    // Copied, because loading b.nes below points sav_path at another file.
    std::string sav = sav_path;
    battery_check(0);
    EXPECT_FALSE(file_exists(sav.c_str()));
    cart.prg_ram[5] = 0x42;
    battery_check(0);
    std::string got = test_read_file(sav);
    ASSERT_EQ(got.size(), 1024u);
    EXPECT_EQ((u8)got[5], 0x42);
    // No battery_check follows this change, so only the next load can bring it to disk, and it
    // must do so under the old path.
    cart.prg_ram[6] = 0x17;
    // Loading another dump writes this game's battery RAM first.
    ASSERT_EQ(load_rom_file(copy_known("b.nes").c_str()), 1);
    got = test_read_file(sav);
    ASSERT_EQ(got.size(), 1024u);
    EXPECT_EQ((u8)got[6], 0x17);
    // and the new game's file is read back on its next load
    cart.prg_ram[9] = 0x99;
    battery_check(1);
    ASSERT_EQ(load_rom_file(path("b.nes").c_str()), 1);
    EXPECT_EQ(cart.prg_ram[9], 0x99);
}

TEST_F(Cart, BatteryWriteFailureKeepsOldFileAndRetries)
{
    ASSERT_EQ(load_rom_file(copy_known("a.nes").c_str()), 1);
    std::string sav = sav_path;
    // Written after the load, so the RAM was not filled from these bytes and the old file is easy
    // to tell from a new one.
    test_write_file(sav, std::string(1024, 'o'));
    cart.prg_ram[0] = 1;
    file_write_fn = host_short_write;
    battery_check(0);
    // The pointer is global; left on the failing writer, it would break the retry below and later
    // tests.
    file_write_fn = fwrite;
    EXPECT_EQ(test_read_file(sav), std::string(1024, 'o'));
    battery_check(0);   // the snapshot was not taken: the next check writes
    EXPECT_EQ((u8)test_read_file(sav)[0], 1);
}

TEST_F(Cart, SlotFilesAndTheirFailures)
{
    ASSERT_EQ(load_rom_file(copy_known("a.nes").c_str()), 1);
    rom_ok = 1;
    cfg.state_slot = 1;
    state_save();
    EXPECT_STREQ(osd_text, "State saved to slot 1");
    char p[1600];
    slot_path(1, p, sizeof p);
    EXPECT_EQ(std::string(p), dir + "/saves/a.state1");
    // Kept as a valid sample; the cases below cut it short by one byte or lengthen it.
    std::string block = test_read_file(p);
    EXPECT_EQ(block.size(), 24096u);

    // a failed write keeps the old file and says so
    test_write_file(p, "old");
    file_write_fn = host_short_write;
    state_save();
    file_write_fn = fwrite;
    EXPECT_EQ(std::string(osd_text), std::string("Could not write ") + p);
    EXPECT_EQ(test_read_file(p), "old");

    // One byte less than 24,096 is enough for a refusal, while extra bytes at the end, tried
    // further down, are accepted.
    test_write_file(p, block.substr(0, 24095));
    EXPECT_EQ(state_load(), 0);
    EXPECT_STREQ(osd_text, "Slot 1: the save state is from another version of the program");
    cfg.state_slot = 4;
    EXPECT_EQ(state_load(), 0);
    EXPECT_STREQ(osd_text, "Slot 4 is empty");

    cfg.state_slot = 1;
    test_write_file(p, block + "trailing bytes");
    // Cleared so that the 1 checked after the load can only come from state_load.
    game_started = 0;
    EXPECT_EQ(state_load(), 1);
    EXPECT_STREQ(osd_text, "State loaded from slot 1");
    EXPECT_EQ(game_started, 1);
}

TEST_F(Cart, SlotSelectionWraps)
{
    ASSERT_EQ(load_rom_file(copy_known("a.nes").c_str()), 1);
    cfg.state_slot = 1;
    // Slots run from 1 to 9: 1 - 1 = 0 wraps to 9, and 9 + 1 = 10 wraps back to 1.
    select_slot(cfg.state_slot - 1);
    EXPECT_EQ(cfg.state_slot, 9);
    EXPECT_STREQ(osd_text, "Save state slot 9 (empty)");
    select_slot(cfg.state_slot + 1);
    EXPECT_EQ(cfg.state_slot, 1);
    state_save();
    select_slot(1);
    EXPECT_EQ(std::string(osd_text).substr(0, 26), "Save state slot 1 (saved 2");
    // The line break before the key and the space after the value make this match slot 1 exactly.
    // It also shows that choosing a slot saves the settings.
    EXPECT_NE(test_read_file(ini_path).find("\nstate_slot=1 "), std::string::npos);
}

TEST_F(Cart, LegacySlotFileMovesToSlotOne)
{
    mkdir(path("saves").c_str(), 0777);
    test_write_file(path("saves/g.state"), "legacy");
    ASSERT_EQ(load_rom_file(copy_known("g.nes").c_str()), 1);
    EXPECT_EQ(test_read_file(path("saves/g.state1")), "legacy");
    EXPECT_FALSE(file_exists(path("saves/g.state").c_str()));

    // Slot 1 now exists, so the move must not happen again: neither file may be overwritten or
    // deleted.
    test_write_file(path("saves/g.state"), "older");
    ASSERT_EQ(load_rom_file(path("g.nes").c_str()), 1);
    EXPECT_EQ(test_read_file(path("saves/g.state1")), "legacy");
    EXPECT_EQ(test_read_file(path("saves/g.state")), "older");
}

}  // namespace
