// Cartridge selection: loading a dump by path, refusing every dump that is
// not a known one, the search beside the program, and starting play.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include "core/cart.h"
#include "core/recomp.h"
#include "core/sys.h"
#include "host/host.h"

// Turns a path into a loaded game: it digests the PRG and CHR data, accepts only known hashes,
// loads the machine and resets what belongs to the previous game. choose_cartridge picks the path,
// and each attempt, also those of the folder search, goes through load_rom_file, which returns 1
// only for an accepted dump. A dump refused before nes_load leaves a running game alone; after
// that point the old game is gone and rom_ok stays 0. start_game relies on rom_ok and game_started
// to choose between menu, power-on and resuming.
int rom_ok;
int game_started;
int state;
char rom_status[240];
char rom_hashes[120];
int rom_native;

// Reads the dump's header as the loader does and digests PRG+CHR.
// 0: a dump; -1 cannot be read; -2 not an iNES file.
static int dump_digest(const char *path, char *sha1_hex, char *hashes, size_t cap)
{
    FILE *f = nes_fopen(path, "rb");
    if (!f)
        return -1;
    // Stays -2 until every step has passed, so a read error or a failed allocation is reported
    // like a bad header.
    int r = -2;
    u8 *buf = nullptr;
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        size = ftell(f);
    // 16,400 is the 16-byte header plus one PRG unit of 16,384. The test also catches the -1 left
    // by a failed seek or ftell.
    if (size >= 16400 && fseek(f, 0, SEEK_SET) == 0) {
        buf = (u8 *)malloc((size_t)size);
        if (buf && fread(buf, 1, (size_t)size, f) == (size_t)size &&
            memcmp(buf, "NES\x1A", 4) == 0) {
            int nes2 = (buf[7] & 0x0C) == 0x08;
            u64 prg_units = buf[4], chr_units = buf[5];
            if (nes2) {
                // In NES 2.0 headers byte 9 extends both counts by four bits: 0x10 in byte 4 with
                // a low nibble of 1 makes 0x110 PRG units.
                prg_units |= (u64)(buf[9] & 0x0F) << 8;
                chr_units |= (u64)(buf[9] & 0xF0) << 4;
            }
            // Bit 2 of byte 6 marks a 512-byte trainer between header and PRG, which the digests
            // leave out.
            u64 start = (buf[6] & 4) ? 528 : 16;
            u64 body = prg_units * 16384 + chr_units * 8192;
            // Two PRG units and one CHR unit need 40,960 bytes after the header. A longer file
            // passes too, and its extra bytes are not digested.
            if (start + body <= (u64)size) {
                u8 sha[20], md5[16];
                digest_sha1(buf + start, body, sha);
                digest_md5(buf + start, body, md5);
                u32 crc = digest_crc32(buf + start, body);
                char md5_hex[33];
                digest_hex(sha, 20, sha1_hex);
                digest_hex(md5, 16, md5_hex);
                snprintf(hashes, cap, "SHA-1 %s  MD5 %s  CRC32 %08X", sha1_hex, md5_hex, crc);
                r = 0;
            }
        }
    }
    free(buf);
    fclose(f);
    return r;
}

static const char *known_label(const char *sha1_hex)
{
    // The table ends at an entry with an empty hash. The comparison is case-sensitive, so its
    // hashes must use the letter case of digest_hex.
    for (int i = 0; known_roms[i][0]; i++)
        if (strcmp(known_roms[i][0], sha1_hex) == 0)
            return known_roms[i][1];
    return nullptr;
}

static int is_native(const char *sha1_hex)
{
    // The digest is NULL in a build without translated code, and then no dump counts as native.
    return recomp_rom_sha1 && strcmp(recomp_rom_sha1, sha1_hex) == 0;
}

int dump_check(const char *path, char *sha1_hex, char *hashes, size_t cap)
{
    int r = dump_digest(path, sha1_hex, hashes, cap);
    if (r != 0)
        return r;
    // By now the digests are filled in, so the caller can show them even when the answer is -3.
    return known_label(sha1_hex) || is_native(sha1_hex) ? 0 : -3;
}

static void set_title(void)
{
    if (window)
        SDL_SetWindowTitle(window, rom_ok && !rom_native ? "Corvanta (native port) [interpreter]"
                                                         : "Corvanta (native port)");
}

int load_rom_file(const char *path)
{
    char sha1_hex[41] = "", hashes[120] = "";
    int refused = 0;
    if (!path || !*path) {
        snprintf(rom_status, sizeof rom_status, "No ROM selected");
        refused = 1;
    } else {
        int r = dump_check(path, sha1_hex, hashes, sizeof hashes);
        if (r == -1)
            snprintf(rom_status, sizeof rom_status, "File not found");
        else if (r == -2)
            snprintf(rom_status, sizeof rom_status, "Not a valid .nes file");
        else if (r == -3)
            snprintf(rom_status, sizeof rom_status,
                     "Hash check FAILED: not a known Corvanta dump (%s)", hashes);
        refused = r != 0;
    }
    if (refused) {
        // Nothing was loaded: a game that is running keeps running.
        if (!rom_ok)
            game_started = 0;
        refresh_rom_items();
        return 0;
    }
    // The running game's battery RAM is written before its machine goes.
    battery_check(1);
    // Cleared before the load replaces the machine, so each early return below leaves no game
    // marked as playable.
    rom_ok = 0;
    game_started = 0;
    if (nes_load(path) != 0) {
        snprintf(rom_status, sizeof rom_status, "Not a valid .nes file");
        refresh_rom_items();
        set_title();
        return 0;
    }
    // The loader's digests decide; the ones taken above stand in when the
    // loader leaves them empty.
    const char *sha = cart.sha1_hex[0] ? cart.sha1_hex : sha1_hex;
    const char *name = cart_known_name();
    if (!name)
        name = known_label(sha);
    int native = is_native(sha);
    if (cart.sha1_hex[0])
        snprintf(rom_hashes, sizeof rom_hashes, "SHA-1 %s  MD5 %s  CRC32 %08X", cart.sha1_hex,
                 cart.md5_hex, cart.crc32);
    else
        snprintf(rom_hashes, sizeof rom_hashes, "%s", hashes);
    // Checks again after loading, because the loader's own digest may differ from the one taken
    // here.
    if (!name && !native) {
        snprintf(rom_status, sizeof rom_status, "Hash check FAILED: not a known Corvanta dump (%s)",
                 rom_hashes);
        refresh_rom_items();
        set_title();
        return 0;
    }
    rom_ok = 1;
    rom_native = native;
    // Decides whether nes_run_frame dispatches to translated routines or runs the interpreter
    // alone.
    sys.native_mode = (u8)native;

    const char *base = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    snprintf(rom_name, sizeof rom_name, "%s", base);
    // Cuts at the last dot only, so "a.b.nes" becomes "a.b".
    char *dot = strrchr(rom_name, '.');
    if (dot)
        *dot = 0;
    slots_prepare();
    battery_after_load();

    const char *shown = name ? name : "Corvanta";
    if (native)
        snprintf(rom_status, sizeof rom_status, "%s: hash check passed, running native code", shown);
    else
        snprintf(rom_status, sizeof rom_status,
                 "%s: hash check passed, interpreter mode (native code is for the USA version)",
                 shown);

    char full[4096];
    const char *fp = realpath(path, full) ? full : path;
    // A path too long for the setting is not stored at all rather than cut short, and an unchanged
    // one does not cause a write.
    if (strlen(fp) < sizeof cfg.rom && strcmp(fp, cfg.rom) != 0) {
        // A path holding a line break would split the settings file.
        if (!strpbrk(fp, "\r\n")) {
            snprintf(cfg.rom, sizeof cfg.rom, "%s", fp);
            write_config();
        }
    }
    ach_load_game(fp, shown);
    rewind_clear();
    chord_clear();
    ach_reset();
    remaster_forget();
    host_ppu_switches();
    if (cfg.textures && !remaster_ready())
        setup_textures();
    snesmusic_enable(cfg.music == 1);
    printf("ROM: %s (%s) %s | mode: %s | data folder: %s\n", rom_name, name ? name : "unknown",
           rom_hashes, native ? "native (recompiled)" : "interpreter", data_dir);
    fflush(stdout);
    set_title();
    refresh_rom_items();
    audio_out_clear();
    return 1;
}

static int nes_name(const char *n)
{
    size_t len = strlen(n);
    // The name must be longer than the extension, so a file called just ".nes" is not taken.
    return len > 4 && strcasecmp(n + len - 4, ".nes") == 0;
}

int find_rom_nearby(void)
{
    char dirs[3][1200];
    int nd = 0;
    snprintf(dirs[nd++], 1200, "%s", base_dir);
    snprintf(dirs[nd++], 1200, "%srom", base_dir);
    // Added only when it differs, so the same folder is not searched twice.
    if (strcmp(data_dir, base_dir) != 0)
        snprintf(dirs[nd++], 1200, "%s", data_dir);
    for (int d = 0; d < nd; d++) {
        size_t len = strlen(dirs[d]);
        // Drops a trailing separator, as one is added when the paths are joined, but leaves a lone
        // "/" as it is.
        if (len > 1 && (dirs[d][len - 1] == '/' || dirs[d][len - 1] == '\\'))
            dirs[d][len - 1] = 0;
        DIR *dir = opendir(dirs[d]);
        if (!dir)
            continue;
        // The names are collected first, so the directory is closed before any load. At most 32
        // are kept, in the order readdir gives them.
        static char names[32][512];
        int n = 0;
        struct dirent *de;
        while (n < 32 && (de = readdir(dir)) != nullptr) {
            if (!nes_name(de->d_name) || strlen(de->d_name) >= 512)
                continue;
            char p[1800];
            snprintf(p, sizeof p, "%.1199s/%.511s", dirs[d], de->d_name);
            struct stat st;
            // Only a proven directory is skipped; if stat fails, the name stays and load_rom_file
            // decides.
            if (stat(p, &st) == 0 && S_ISDIR(st.st_mode))
                continue;
            snprintf(names[n++], 512, "%s", de->d_name);
        }
        closedir(dir);
        for (int i = 0; i < n; i++) {
            char p[1800];
            snprintf(p, sizeof p, "%.1199s/%.511s", dirs[d], names[i]);
            if (load_rom_file(p)) {
                printf("found the ROM: %s\n", p);
                return 1;
            }
        }
    }
    return 0;
}

void start_game(void)
{
    if (!rom_ok) {
        open_menu();
        return;
    }
    // A game already started is resumed as it stands; only a fresh one is powered on, with its
    // rewind and chord data cleared.
    if (!game_started) {
        nes_power();
        ach_reset();
        rewind_clear();
        chord_clear();
    }
    game_started = 1;
    state = 1;
    pad_suppress_held();
    audio_out_clear();
}

static void rom_cfg_path(char *out, size_t cap)
{
    out[0] = 0;
    char cfgfile[1200];
    snprintf(cfgfile, sizeof cfgfile, "%srom.cfg", base_dir);
    FILE *f = nes_fopen(cfgfile, "r");
    if (!f)
        return;
    char line[2048];
    // An empty file leaves an empty line, and out then stays the empty string that means no path.
    if (!fgets(line, sizeof line, f))
        line[0] = 0;
    fclose(f);
    char *s = line;
    while (*s == '\t' || *s == ' ' || *s == '"')
        s++;
    size_t n = strlen(s);
    while (n > 0 && strchr("\t\n\r \"", s[n - 1]))
        s[--n] = 0;
    if (!*s)
        return;
    // A leading slash or backslash, or a drive such as "C:", marks a full path. Anything else is
    // taken relative to base_dir.
    if (s[0] == '/' || s[0] == '\\' || (s[0] && s[1] == ':'))
        snprintf(out, cap, "%s", s);
    else
        snprintf(out, cap, "%s%s", base_dir, s);
}

void choose_cartridge(const char *cmdline_path)
{
    if (cmdline_path && *cmdline_path) {
        char p[2048];
        snprintf(p, sizeof p, "%s", cmdline_path);
        // A path from the command line is final: if it is refused, neither the settings nor the
        // nearby folders are tried.
        load_rom_file(p);
        return;
    }
    char p[4096];
    rom_cfg_path(p, sizeof p);
    // rom.cfg wins over the path remembered in the settings.
    if (!p[0] && cfg.rom[0])
        snprintf(p, sizeof p, "%s", cfg.rom);
    int named = p[0] != 0;
    if (named)
        load_rom_file(p);
    // If a named path failed and the search found nothing, the status keeps the reason of the last
    // refusal instead of "No ROM selected".
    if (!rom_ok && !find_rom_nearby() && !named) {
        snprintf(rom_status, sizeof rom_status, "No ROM selected");
        refresh_rom_items();
    }
}
