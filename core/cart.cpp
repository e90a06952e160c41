// Placeholder loader (replaced by the real one): plain iNES 1, no checks.
#include "core/cart.h"
#include <cstdlib>
#include <cstring>

cart_record cart;

FILE *nes_fopen(const char *path, const char *mode) { return fopen(path, mode); }

int cart_load(const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return -1;
    u8 h[16];
    if (fread(h, 1, 16, f) != 16) { fclose(f); return -1; }
    memset(&cart, 0, sizeof cart);
    cart.prg_size = h[4] * 16384;
    cart.chr_size = h[5] * 8192;
    cart.mapper_num = (h[7] & 0xF0) | (h[6] >> 4);
    cart.mirroring = h[6] & 1;
    cart.prg = (u8 *)malloc(cart.prg_size);
    if (fread(cart.prg, 1, cart.prg_size, f) != cart.prg_size) { fclose(f); return -1; }
    if (cart.chr_size) {
        cart.chr = (u8 *)malloc(cart.chr_size);
        if (fread(cart.chr, 1, cart.chr_size, f) != cart.chr_size) { fclose(f); return -1; }
    }
    fclose(f);
    return 0;
}

const char *cart_known_name(void) { return nullptr; }
int cart_battery_size(void) { return cart.mmc6 ? 1024 : 8192; }
int cart_load_battery(const char *) { return -1; }
int cart_save_battery(const char *) { return 0; }
void cart_free(void) { free(cart.prg); free(cart.chr); cart.prg = cart.chr = nullptr; }
