// Cartridge dump loader (iNES and NES 2.0), digests and battery file.
#include "core/cart.h"
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include "core/digest.h"
#ifdef _WIN32
#include <windows.h>
#endif

cart_record cart;

// The dump being loaded: filled and checked here, copied into `cart` only
// when the whole file was accepted, so a refused file leaves the running
// cartridge as it was.
static cart_record cart_next;

// Header units of 16 KB and 8 KB go up to 0xFFF in NES 2.0; no dump is
// longer than the largest PRG and CHR with the header and a trainer.
static const long CART_MAX_FILE = 16 + 512 + 0xFFFL * 16384 + 0xFFFL * 8192;

// Converts UTF-8 to UTF-16 with a terminator. Returns the number of units
// before the terminator, or -1 for invalid text (overlong forms, surrogates,
// values past U+10FFFF, cut sequences) or when the result and its
// terminator do not fit in `capacity` units.
int nes_utf8_to_utf16(const char *text, u16 *out, int capacity)
{
    const u8 *p = (const u8 *)text;
    int n = 0;
    while (*p) {
        u32 c = p[0];
        int extra;
        u8 lo = 0x80, hi = 0xBF;   // allowed range of the second byte
        if (c < 0x80) {
            extra = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            c &= 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                lo = 0xA0;
            if (c == 0xED)
                hi = 0x9F;   // U+D800-U+DFFF are not characters
            c &= 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                lo = 0x90;
            if (c == 0xF4)
                hi = 0x8F;
            c &= 0x07;
        } else {
            return -1;
        }
        for (int i = 1; i <= extra; i++) {
            u8 b = p[i];
            if (i == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80)
                return -1;
            c = c << 6 | (b & 0x3F);
        }
        p += 1 + extra;
        int units = c >= 0x10000 ? 2 : 1;
        if (n + units + 1 > capacity)
            return -1;
        if (units == 2) {
            out[n++] = (u16)(0xD800 + ((c - 0x10000) >> 10));
            out[n++] = (u16)(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[n++] = (u16)c;
        }
    }
    if (n + 1 > capacity)
        return -1;
    out[n] = 0;
    return n;
}

FILE *nes_fopen(const char *path, const char *mode)
{
    u16 wpath[4096], wmode[16];
    if (nes_utf8_to_utf16(path, wpath, 4096) < 0 || nes_utf8_to_utf16(mode, wmode, 16) < 0)
        return nullptr;
#ifdef _WIN32
    return _wfopen((const wchar_t *)wpath, (const wchar_t *)wmode);
#else
    return fopen(path, mode);
#endif
}

static int cart_rename(const char *from, const char *to)
{
#ifdef _WIN32
    u16 wfrom[4096], wto[4096];
    if (nes_utf8_to_utf16(from, wfrom, 4096) < 0 || nes_utf8_to_utf16(to, wto, 4096) < 0)
        return -1;
    return MoveFileExW((const wchar_t *)wfrom, (const wchar_t *)wto, MOVEFILE_REPLACE_EXISTING) ? 0 : -1;
#else
    return rename(from, to);
#endif
}

static void cart_remove(const char *path)
{
#ifdef _WIN32
    u16 wpath[4096];
    if (nes_utf8_to_utf16(path, wpath, 4096) >= 0)
        _wremove((const wchar_t *)wpath);
#else
    remove(path);
#endif
}

cart_file_io cart_io = {fwrite, fclose, cart_rename};

static bool cart_is_regular(FILE *f)
{
#ifdef _WIN32
    struct _stat64 st;
    return _fstat64(_fileno(f), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat st;
    return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

// Copies at most 1,023 bytes of a UTF-8 path and never ends inside a
// multi-byte sequence.
static void cart_copy_path(char *dst, const char *src)
{
    size_t n = strlen(src);
    if (n > 1023) {
        n = 1023;
        while (n > 0 && ((u8)src[n] & 0xC0) == 0x80)
            n--;   // src[n] continues a sequence: cut before its lead byte
    }
    memcpy(dst, src, n);
    dst[n] = '\0';
}

static const char *cart_known_label(const char *sha1_hex)
{
    for (int i = 0; known_roms[i][0]; i++)
        if (!strcmp(known_roms[i][0], sha1_hex))
            return known_roms[i][1];
    return nullptr;
}

// Decodes header bytes 4-15 into `c`; returns the offset of the PRG data.
static long cart_decode_header(cart_record *c, const u8 *h)
{
    c->nes2 = (h[7] & 0x0C) == 0x08;
    c->mirroring = h[6] & 1;
    c->battery = (h[6] >> 1) & 1;
    c->four_screen = (h[6] >> 3) & 1;
    u32 prg_units, chr_units;
    if (c->nes2) {
        // The exponent-multiplier size form is not recognised: 0xF is an
        // ordinary high nibble.
        c->mapper_num = (h[7] & 0xF0) | (h[6] >> 4) | ((h[8] & 0x0F) << 8);
        c->submapper = h[8] >> 4;
        prg_units = h[4] | ((h[9] & 0x0F) << 8);
        chr_units = h[5] | ((h[9] & 0xF0) << 4);
    } else {
        bool junk = false;   // old dumpers wrote text into bytes 8-15
        for (int i = 8; i < 16; i++)
            junk |= h[i] != 0;
        c->mapper_num = junk ? (u32)(h[6] >> 4) : (u32)((h[7] & 0xF0) | (h[6] >> 4));
        prg_units = h[4];
        chr_units = h[5];
    }
    c->prg_size = prg_units * 16384;
    c->chr_size = chr_units * 8192;
    return (h[6] & 4) ? 16 + 512 : 16;   // the trainer is skipped
}

// Checks the file read into `buf` and builds the cartridge in `c`
// (images, digests, board rules). 0 on success, -1 after its message.
static int cart_build(cart_record *c, const u8 *buf, long size)
{
    if (memcmp(buf, "NES\x1a", 4) != 0) {
        fprintf(stderr, "cart: not an iNES file\n");
        return -1;
    }
    long offset = cart_decode_header(c, buf);
    if (c->prg_size == 0) {
        fprintf(stderr, "cart: the header gives no PRG ROM\n");
        return -1;
    }
    long data = (long)c->prg_size + (long)c->chr_size;
    if (size < offset + data) {
        fprintf(stderr, "cart: truncated ROM (expected %u bytes of PRG+CHR)\n", c->prg_size + c->chr_size);
        return -1;
    }
    c->prg = (u8 *)malloc(c->prg_size);
    c->chr = c->chr_size ? (u8 *)malloc(c->chr_size) : nullptr;
    if (!c->prg || (c->chr_size && !c->chr)) {
        fprintf(stderr, "cart: out of memory\n");
        return -1;
    }
    memcpy(c->prg, buf + offset, c->prg_size);
    if (c->chr_size)
        memcpy(c->chr, buf + offset + c->prg_size, c->chr_size);

    // PRG and CHR as they lie in the file; header and trainer excluded.
    digest_sha1(buf + offset, (size_t)data, c->sha1_bin);
    digest_hex(c->sha1_bin, 20, c->sha1_hex);
    digest_md5(buf + offset, (size_t)data, c->md5_bin);
    digest_hex(c->md5_bin, 16, c->md5_hex);
    c->crc32 = digest_crc32(buf + offset, (size_t)data);

    if (c->mapper_num == 4 && c->submapper == 1) {
        // NES 2.0 marks the MMC6 as MMC3 submapper 1
        c->battery = 1;
        c->mmc6 = 1;
    } else {
        c->mmc6 = 0;
        if (cart_known_label(c->sha1_hex)) {
            // The game's own board, whatever the header says.
            c->mapper_num = 4;
            c->battery = 1;
            c->mmc6 = 1;
        }
    }
    return 0;
}

int cart_load(const char *path)
{
    FILE *f = nes_fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "cart: cannot open %s\n", path);
        return -1;
    }
    if (!cart_is_regular(f)) {
        fclose(f);
        fprintf(stderr, "cart: %s is not a file\n", path);
        return -1;
    }
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        size = ftell(f);
    if (size < 0 || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        fprintf(stderr, "cart: cannot find the size of %s\n", path);
        return -1;
    }
    if (size < 16 + 16384) {
        fclose(f);
        fprintf(stderr, "cart: file too small\n");
        return -1;
    }
    if (size > CART_MAX_FILE) {
        fclose(f);
        fprintf(stderr, "cart: file too large\n");
        return -1;
    }
    u8 *buf = (u8 *)malloc((size_t)size);
    if (!buf) {
        fclose(f);
        fprintf(stderr, "cart: out of memory\n");
        return -1;
    }
    if (fread(buf, 1, (size_t)size, f) != (size_t)size) {
        fclose(f);
        free(buf);
        return -1;
    }
    fclose(f);

    memset(&cart_next, 0, sizeof cart_next);
    int result = cart_build(&cart_next, buf, size);
    free(buf);
    if (result != 0) {
        free(cart_next.prg);
        free(cart_next.chr);
        memset(&cart_next, 0, sizeof cart_next);
        return -1;
    }
    cart_copy_path(cart_next.path, path);

    // Accepted: the new cartridge replaces the old one, with its PRG RAM and
    // CHR RAM all zero.
    cart_free();
    memcpy(&cart, &cart_next, sizeof cart);
    memset(&cart_next, 0, sizeof cart_next);
    return 0;
}

const char *cart_known_name(void)
{
    return cart_known_label(cart.sha1_hex);
}

int cart_battery_size(void)
{
    return cart.mmc6 ? 1024 : 8192;
}

// A short file leaves the bytes it had in PRG RAM and gives -1.
int cart_load_battery(const char *path)
{
    FILE *f = nes_fopen(path, "rb");
    if (!f)
        return -1;
    size_t size = (size_t)cart_battery_size();
    size_t got = fread(cart.prg_ram, 1, size, f);
    fclose(f);
    return got == size ? 0 : -1;
}

// Written to "<path>.tmp" and renamed over the old file, so a failed write
// leaves the previous save as it was.
int cart_save_battery(const char *path)
{
    if (!cart.battery)
        return 0;
    size_t n = strlen(path);
    char *tmp = (char *)malloc(n + 5);
    if (!tmp)
        return -1;
    memcpy(tmp, path, n);
    memcpy(tmp + n, ".tmp", 5);
    FILE *f = nes_fopen(tmp, "wb");
    if (!f) {
        free(tmp);
        return -1;
    }
    size_t size = (size_t)cart_battery_size();
    bool ok = cart_io.write(cart.prg_ram, 1, size, f) == size;
    if (cart_io.close(f) != 0)
        ok = false;
    if (ok && cart_io.rename(tmp, path) != 0)
        ok = false;
    if (!ok)
        cart_remove(tmp);
    free(tmp);
    return ok ? 0 : -1;
}

void cart_free(void)
{
    free(cart.prg);
    free(cart.chr);
    cart.prg = nullptr;
    cart.chr = nullptr;
}
