// Dispatch from the program counter into translated code.
#include "core/recomp.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/sys.h"

int recomp_run(void)
{
    if (cpu.pc < 0x8000 || cpu.jammed)
        return 0;
    int w = (cpu.pc >> 13) & 3;
    int b = mapper.prg_bank[w];
    if (b >= 32)   // only a 32-bank dump is ever translated
        return 0;
    const recomp_unit *u = recomp_units[b * 4 + w];
    if (!u)
        return 0;
    u16 k = u->entry[cpu.pc & 0x1FFF];
    if (!k)
        return 0;
    sys.native_calls++;
    u->funcs[k - 1]();
    return 1;
}
