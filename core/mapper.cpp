// Cartridge mappers: bank windows, nametable layout, cartridge RAM and the
// MMC3 scanline counter.
//
// Readers never call in here: the bus, the native code and the PPU index
// prg_ptr and chr_ptr directly, so every register write that moves a window
// ends with mapper_update_pointers.
#include "core/mapper.h"
#include <cstring>
#include "core/cart.h"
#include "core/cpu.h"
#include "core/ppu.h"
#include "core/sys.h"

mapper_state mapper;

// Offsets into the PPU's 4 KB nametable RAM of $2000, $2400, $2800, $2C00.
static const u16 mirror_layouts[5][4] = {
    {0, 0, 1024, 1024},       // horizontal
    {0, 1024, 0, 1024},       // vertical
    {0, 0, 0, 0},             // single screen, lower
    {1024, 1024, 1024, 1024}, // single screen, upper
    {0, 1024, 2048, 3072},    // four screen
};

// Bank counts for the modulo rules. A dump without a whole bank must be
// refused by the loader; the floor of 1 only keeps the arithmetic defined.
static u32 prg_banks_8k(void)
{
    u32 n = cart.prg_size / 8192;
    return n ? n : 1;
}

static u32 prg_banks_16k(void)
{
    u32 n = cart.prg_size / 16384;
    return n ? n : 1;
}

static int header_layout(void)
{
    if (cart.four_screen)
        return MIRROR_FOUR_SCREEN;
    return cart.mirroring == 1 ? MIRROR_VERTICAL : MIRROR_HORIZONTAL;
}

void mapper_set_mirroring(int layout)
{
    if (layout < 0 || layout > 4)
        return;
    for (int i = 0; i < 4; i++)
        ppu.nt_offset[i] = mirror_layouts[layout][i];
}

u8 *mapper_chr_bank_ptr(u32 bank)
{
    if (cart.chr_size >= 1024)
        return cart.chr + (bank % (cart.chr_size / 1024)) * 1024;
    return cart.chr_ram + (bank & 7) * 1024;
}

void mapper_init(void)
{
    memset(&mapper, 0, sizeof mapper);
    mapper_reset();
}

void mapper_reset(void)
{
    static const u8 mmc3_regs_reset[8] = {0, 2, 4, 5, 6, 7, 0, 1};
    int is_mmc6 = cart.mapper_num == 4 && cart.mmc6;

    mapper.bank_select = 0;
    memcpy(mapper.mmc3_regs, mmc3_regs_reset, sizeof mapper.mmc3_regs);
    mapper.mmc3_mirroring = cart.mirroring == 0 ? 1 : 0;
    mapper.ram_protect = is_mmc6 ? 0x00 : 0x80;   // MMC6 RAM closed until opened
    mapper.irq_latch = 0;
    mapper.irq_counter = 0;
    mapper.irq_reload = 0;
    mapper.irq_enable = 0;
    mapper.irq_flag = 0;
    // A stamp from before the reset would be measured against the reset
    // clock; dropping it means the next low access stamps afresh.
    mapper.a12_low = 0;
    mapper.a12_low_dot = 0;
    mapper.mmc1_shift = 0;
    mapper.mmc1_count = 0;
    mapper.mmc1_control = 0x0C;
    mapper.mmc1_chr0 = 0;
    mapper.mmc1_chr1 = 0;
    mapper.mmc1_prg = 0;
    cpu_irq_clear(IRQ_MAPPER);
    if (cart.mapper_num == 0 || cart.mapper_num == 1)
        mapper_set_mirroring(header_layout());
    mapper_update_pointers();
}

static void map_mmc1(void)
{
    u32 n16 = prg_banks_16k();
    u32 p = mapper.mmc1_prg & 0x0F;
    u32 lo, hi;   // 16 KB banks at $8000 and $C000
    switch ((mapper.mmc1_control >> 2) & 3) {
    case 0:
    case 1:   // 32 KB
        lo = (p & 0x0E) % n16;
        hi = (lo + 1) % n16;
        break;
    case 2:   // first bank fixed at $8000
        lo = 0;
        hi = p % n16;
        break;
    default:  // last bank fixed at $C000
        lo = p % n16;
        hi = n16 - 1;
        break;
    }
    mapper.prg_bank[0] = (u16)(lo * 2);
    mapper.prg_bank[1] = (u16)(lo * 2 + 1);
    mapper.prg_bank[2] = (u16)(hi * 2);
    mapper.prg_bank[3] = (u16)(hi * 2 + 1);

    if (mapper.mmc1_control & 0x10) {   // two 4 KB banks
        for (int i = 0; i < 4; i++) {
            mapper.chr_bank[i] = (u16)(mapper.mmc1_chr0 * 4 + i);
            mapper.chr_bank[4 + i] = (u16)(mapper.mmc1_chr1 * 4 + i);
        }
    } else {                            // one 8 KB bank
        for (int i = 0; i < 8; i++)
            mapper.chr_bank[i] = (u16)((mapper.mmc1_chr0 & 0xFE) * 4 + i);
    }

    static const int mmc1_layouts[4] = {
        MIRROR_SINGLE_LOWER, MIRROR_SINGLE_UPPER, MIRROR_VERTICAL, MIRROR_HORIZONTAL,
    };
    mapper_set_mirroring(mmc1_layouts[mapper.mmc1_control & 3]);
}

static void map_mmc3(void)
{
    u32 n8 = prg_banks_8k();
    const u8 *r = mapper.mmc3_regs;
    u32 second_last = (n8 + n8 - 2) % n8;   // n8 - 2, also for a single bank
    if (mapper.bank_select & 0x40) {
        mapper.prg_bank[0] = (u16)second_last;
        mapper.prg_bank[2] = (u16)(r[6] % n8);
    } else {
        mapper.prg_bank[0] = (u16)(r[6] % n8);
        mapper.prg_bank[2] = (u16)second_last;
    }
    mapper.prg_bank[1] = (u16)(r[7] % n8);
    mapper.prg_bank[3] = (u16)(n8 - 1);

    // Two 2 KB banks (R0, R1) and four 1 KB banks (R2-R5); bit 7 swaps halves.
    int two_k = (mapper.bank_select & 0x80) ? 4 : 0;
    int one_k = 4 - two_k;
    mapper.chr_bank[two_k + 0] = (u16)(r[0] & 0xFE);
    mapper.chr_bank[two_k + 1] = (u16)((r[0] & 0xFE) + 1);
    mapper.chr_bank[two_k + 2] = (u16)(r[1] & 0xFE);
    mapper.chr_bank[two_k + 3] = (u16)((r[1] & 0xFE) + 1);
    for (int i = 0; i < 4; i++)
        mapper.chr_bank[one_k + i] = r[2 + i];

    if (cart.four_screen)
        mapper_set_mirroring(MIRROR_FOUR_SCREEN);
    else
        mapper_set_mirroring((mapper.mmc3_mirroring & 1) ? MIRROR_HORIZONTAL : MIRROR_VERTICAL);
}

void mapper_update_pointers(void)
{
    u32 n8 = prg_banks_8k();
    mapper.chr_is_ram = cart.chr_size == 0;

    switch (cart.mapper_num) {
    case 1:
        map_mmc1();
        break;
    case 4:
        map_mmc3();
        break;
    case 0:
        for (int w = 0; w < 4; w++)
            mapper.prg_bank[w] = (u16)(n8 < 4 ? (w & 1) : w);   // 16 KB mirrored
        for (int i = 0; i < 8; i++)
            mapper.chr_bank[i] = (u16)i;
        break;
    default:
        for (int w = 0; w < 4; w++)
            mapper.prg_bank[w] = (u16)w;
        for (int i = 0; i < 8; i++)
            mapper.chr_bank[i] = (u16)i;
        break;
    }

    for (int w = 0; w < 4; w++) {
        mapper.prg_bank[w] = (u16)(mapper.prg_bank[w] % n8);
        mapper.prg_ptr[w] = cart.prg + (u32)mapper.prg_bank[w] * 8192;
    }
    for (int i = 0; i < 8; i++)
        mapper.chr_ptr[i] = mapper_chr_bank_ptr(mapper.chr_bank[i]);
}

// $6000-$7FFF. Addresses below read the bus latch and ignore writes.
u8 mapper_read_wram(u16 addr)
{
    if (addr < 0x6000)
        return cpu.bus_latch;
    switch (cart.mapper_num) {
    case 4:
        if (cart.mmc6) {
            // 1 KB at $7000-$7FFF, mirrored; bit 9 picks the half, each with
            // its own read enable ($A001 bit 5 lower, bit 7 upper).
            if (addr < 0x7000 || !(mapper.bank_select & 0x20) || !(mapper.ram_protect & 0xA0))
                return cpu.bus_latch;
            u8 enable = (addr & 0x200) ? 0x80 : 0x20;
            return (mapper.ram_protect & enable) ? cart.prg_ram[addr & 0x3FF] : 0;
        }
        if (!(mapper.ram_protect & 0x80))
            return cpu.bus_latch;
        return cart.prg_ram[addr & 0x1FFF];
    case 1:
        if (mapper.mmc1_prg & 0x10)
            return cpu.bus_latch;
        return cart.prg_ram[addr & 0x1FFF];
    default:
        return cart.prg_ram[addr & 0x1FFF];
    }
}

void mapper_write_wram(u16 addr, u8 value)
{
    if (addr < 0x6000)
        return;
    switch (cart.mapper_num) {
    case 4:
        if (cart.mmc6) {
            // The write enable alone ($A001 bit 4 lower, bit 6 upper) decides.
            if (addr < 0x7000 || !(mapper.bank_select & 0x20))
                return;
            u8 enable = (addr & 0x200) ? 0x40 : 0x10;
            if (mapper.ram_protect & enable)
                cart.prg_ram[addr & 0x3FF] = value;
            return;
        }
        if ((mapper.ram_protect & 0xC0) == 0x80)   // enabled, not write-protected
            cart.prg_ram[addr & 0x1FFF] = value;
        return;
    case 1:
        if (!(mapper.mmc1_prg & 0x10))
            cart.prg_ram[addr & 0x1FFF] = value;
        return;
    default:
        cart.prg_ram[addr & 0x1FFF] = value;
        return;
    }
}

// MMC1: one bit per write into a 5-bit shift register; bit 7 resets it.
// Writes on consecutive cycles all count.
static void mmc1_write(u16 addr, u8 value)
{
    if (value & 0x80) {
        mapper.mmc1_control |= 0x0C;
        mapper.mmc1_shift = 0;
        mapper.mmc1_count = 0;
        mapper_update_pointers();
        return;
    }
    // A count past 4 (only from a damaged save state) completes the register.
    u8 n = mapper.mmc1_count > 4 ? 4 : mapper.mmc1_count;
    mapper.mmc1_shift |= (u8)((value & 1) << n);
    mapper.mmc1_count = (u8)(n + 1);
    if (mapper.mmc1_count < 5)
        return;
    u8 v = mapper.mmc1_shift & 0x1F;
    switch ((addr >> 13) & 3) {
    case 0: mapper.mmc1_control = v; break;   // $8000-$9FFF
    case 1: mapper.mmc1_chr0 = v; break;      // $A000-$BFFF
    case 2: mapper.mmc1_chr1 = v; break;      // $C000-$DFFF
    default: mapper.mmc1_prg = v; break;      // $E000-$FFFF
    }
    mapper.mmc1_shift = 0;
    mapper.mmc1_count = 0;
    mapper_update_pointers();
}

static void mmc3_write(u16 addr, u8 value)
{
    if (nes_trace)
        fprintf(nes_trace,
                "frame %llu sl %d dot %d: mapper write $%04X = $%02X (counter %d latch %d en %d)\n",
                (unsigned long long)ppu.frame_count, (int)ppu.scanline, (int)ppu.dot,
                (unsigned)addr, (unsigned)value, (int)mapper.irq_counter,
                (int)mapper.irq_latch, (int)mapper.irq_enable);
    switch (addr & 0xE001) {
    case 0x8000:
        mapper.bank_select = value;
        mapper_update_pointers();
        break;
    case 0x8001:
        mapper.mmc3_regs[mapper.bank_select & 7] = value;
        mapper_update_pointers();
        break;
    case 0xA000:
        mapper.mmc3_mirroring = value;
        mapper_update_pointers();
        break;
    case 0xA001:
        mapper.ram_protect = value;
        break;
    case 0xC000:
        mapper.irq_latch = value;
        break;
    case 0xC001:
        mapper.irq_reload = 1;   // the counter reloads at its next clock
        break;
    case 0xE000:                 // disable and acknowledge
        mapper.irq_enable = 0;
        mapper.irq_flag = 0;
        cpu_irq_clear(IRQ_MAPPER);
        break;
    default:                     // $E001
        mapper.irq_enable = 1;
        break;
    }
    ppu_plan();   // the PPU's next event can move with the IRQ registers
}

void mapper_write_rom(u16 addr, u8 value)
{
    if (cart.mapper_num == 1)
        mmc1_write(addr, value);
    else if (cart.mapper_num == 4)
        mmc3_write(addr, value);
}

void mmc3_clock_counter(u64 dot_clock)
{
    sys.irq_clocks++;
    if (mapper.irq_counter == 0 || mapper.irq_reload) {
        mapper.irq_reload = 0;
        mapper.irq_counter = mapper.irq_latch;
    } else {
        mapper.irq_counter--;
    }
    if (mapper.irq_counter == 0 && mapper.irq_enable) {
        mapper.irq_flag = 1;
        cpu_irq_raise(IRQ_MAPPER, dot_clock / 3);
    }
}

// Every address the PPU drives outside its fetches (register accesses), at
// the PPU's clock; the fetches go to mmc3_a12 directly.
void mapper_ppu_addr(u16 addr)
{
    if (cart.mapper_num == 4)
        mmc3_a12(addr, ppu.dot_clock);
}
