// Link fallbacks for console services the host calls that the core does
// not provide yet. This library is linked after the core, and every
// definition is weak, so the core's own definitions always win.
#include <cstring>
#include "core/apu.h"
#include "host/host.h"

__attribute__((weak)) u64 nes_state_size(void) { return 24096; }
__attribute__((weak)) int nes_state_save(void *buffer, u64 size)
{
    if (size < 24096)
        return -1;
    memset(buffer, 0, 24096);
    return 0;
}
__attribute__((weak)) int nes_state_load(const void *, u64) { return -1; }

