#include "tools/runner_extras.h"
#include <cstdio>
#include "core/ppu.h"

// A byte of logical nametable `table` (0-3, $2000/$2400/$2800/$2C00) as the
// PPU sees it through the cartridge's layout; 0 outside the tables.
u8 ppu_nametable_byte(int table, int offset)
{
    if (table < 0 || table > 3 || offset < 0 || offset > 1023)
        return 0;
    return ppu.vram[(ppu.nt_offset[table] + offset) & 0xFFF];
}

int runner_write_png(const char *)
{
    fprintf(stderr, "nes_headless: --png is not available in this build\n");
    return -1;
}

int runner_save_state(const char *)
{
    fprintf(stderr, "nes_headless: --save-state is not available in this build\n");
    return -1;
}

int runner_load_state(const char *)
{
    fprintf(stderr, "nes_headless: --load-state is not available in this build\n");
    return -1;
}

int runner_print_digest(void)
{
    fprintf(stderr, "nes_headless: --digest is not available in this build\n");
    return -1;
}
