// The machine facade: load, power, reset, pads and the frame loop.
#include "core/sys.h"
#include <cassert>
#include <cstring>
#include "core/apu.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/recomp.h"

sys_state sys;
FILE *nes_trace;

void nes_power(void)
{
    memset(ram, 0, sizeof ram);
    sys.pad_shift[0] = sys.pad_shift[1] = 0;
    sys.strobe = 0;
    mapper_init();
    ppu_reset();
    apu_reset();
    cpu_power();
    cpu_sync();   // PPU to dot 21, APU to cycle 7, then the poll
}

int nes_load(const char *path)
{
    if (cart_load(path) != 0)
        return -1;
    nes_power();
    return 0;
}

void nes_reset(void)
{
    mapper_reset();
    ppu_reset();
    // ppu_reset clears the dot clock, but cpu.cycles runs on: put the PPU
    // clock back on the CPU's time so the catch-up below runs the same 21
    // dots as at power-on, not every dot since power-on.
    ppu.dot_clock = cpu.cycles * 3;
    apu_console_reset();   // $4015 = 0, $4017 = its last value
    cpu_reset();
    cpu_sync();
}

void nes_set_pad(int port, u8 buttons)
{
    sys.pad[port & 1] = buttons;
}

void nes_run_frame(void)
{
    sys.frames++;
    ppu.frame_done = 0;
    apu_state_changed();   // the record may have been loaded since the last frame
    cpu_spin_forget();
    if (sys.native_mode) {
        do {
            if (cpu.int_pending)
                cpu_take_interrupt();
            u16 pc = cpu.pc;
            u64 cycles = cpu.cycles;
            int ran = recomp_run();
            // A routine entered at a pc it has no case for returns with
            // nothing changed; the next dispatch would find it again.
            assert(!ran || cpu.pc != pc || cpu.cycles != cycles);
            if (!ran || (cpu.pc == pc && cpu.cycles == cycles)) {
                cpu_step();
                sys.fallback_steps++;
            }
        } while (!ppu.frame_done);
    } else {
        cpu_run_frame();
    }
    apu_run_to(cpu.cycles);   // the frame's samples, and the clock the save state expects
}
