// Reading the dump: through the console's own cartridge loader, so the
// digest the units carry is the one the loader computes when the player
// loads the same dump (PRG + CHR, header and trainer left out).
#include "native/tr.h"
#include <cstdio>
#include <cstring>
#include "core/cart.h"

int tr_set_prg(const u8 *prg, size_t size, const char *sha1)
{
    tr.prg.assign(prg, prg + size);
    tr.banks = (int)(size / TR_BANK_SIZE);
    tr.sha1 = sha1 ? sha1 : "";
    if (size != (size_t)TR_BANKS * TR_BANK_SIZE) {
        tr_error("PRG ROM holds %zu bytes (%zu banks of 8 KB), not %d banks of 8 KB",
                 size, size / TR_BANK_SIZE, TR_BANKS);
        return -1;
    }
    return 0;
}

static int hex_digest(const char *s)
{
    if (strlen(s) != 40)
        return 0;
    for (const char *p = s; *p; p++)
        if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f')))
            return 0;
    return 1;
}

int tr_read_dump(const char *path)
{
    FILE *f = nes_fopen(path, "rb");
    if (!f) {
        tr_error("%s: cannot open the dump", path);
        return -1;
    }
    u8 h[16];
    size_t n = fread(h, 1, sizeof h, f);
    fclose(f);
    if (n != sizeof h || memcmp(h, "NES\x1A", 4) != 0) {
        tr_error("%s: not an iNES dump (no \"NES\\x1A\" header)", path);
        return -1;
    }
    if (cart_load(path) != 0) {
        tr_error("%s: the cartridge loader refused the dump (truncated or unsupported)", path);
        return -1;
    }
    if (!cart.prg || cart.prg_size == 0) {
        tr_error("%s: the dump holds no PRG ROM", path);
        cart_free();
        return -1;
    }
    if (!hex_digest(cart.sha1_hex)) {
        tr_error("%s: the cartridge loader gave no SHA-1 digest", path);
        cart_free();
        return -1;
    }
    int r = tr_set_prg(cart.prg, cart.prg_size, cart.sha1_hex);
    cart_free();
    if (r != 0)
        tr.errors.back() = std::string(path) + ": " + tr.errors.back();
    return r;
}
