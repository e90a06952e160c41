#include "tools/runner_extras.h"
#include <cstdio>
#include "core/ppu.h"

u8 ppu_nametable_byte(int, int) { return 0; }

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
