// PPU registers: the $2002 race with VBL start, the NMI line, $2005/$2006
// toggle and t layout, $2007 buffer and palette, OAM ports and DMA, frame timing.
#include "test_ppu_fixture.h"
#include "core/sys.h"

// Clock of line `line` dot `dot` in the first frame after reset.
static u64 clock_of(int line, int dot) { return (u64)line * 341 + (u64)dot; }

TEST_F(PpuTest, StatusReadRacesVblStart)
{
    static const struct {
        int next_dot;     // next dot to run on line 241 when $2002 is read
        u8 read_vbl;      // bit 7 of the value read
        u8 nmi_pending;   // after the line has run on to dot 10
    } rows[] = {
        {0, 0x00, 1},   // before: the flag comes at dot 1 and raises the NMI
        {1, 0x00, 0},   // just before: flag and NMI suppressed for the frame
        {2, 0x80, 0},   // 0 dots after: flag seen, NMI cancelled
        {3, 0x80, 0},   // 1 dot after: the same
        {4, 0x80, 1},   // later: the NMI stays latched
    };
    for (const auto &r : rows) {
        load(8);
        wr(0, 0x80);
        go(241, r.next_dot);
        EXPECT_EQ(rd(2) & 0x80, r.read_vbl) << "dot " << r.next_dot;
        go(241, 10);
        EXPECT_EQ(cpu.nmi_pending, r.nmi_pending) << "dot " << r.next_dot;
        if (r.next_dot == 0)
            EXPECT_EQ(ppu.status & 0x80, 0x80);
        else
            EXPECT_EQ(ppu.status & 0x80, 0) << "dot " << r.next_dot;
        EXPECT_EQ(ppu.vbl_suppress, 0);
    }
    // The suppressed flag stays clear for the whole vertical blank.
    load(8);
    go(241, 1);
    rd(2);
    go(260, 340);
    EXPECT_EQ(ppu.status & 0x80, 0);
}

TEST_F(PpuTest, VblFlagAndPreRenderClear)
{
    go(241, 1);
    EXPECT_EQ(ppu.status & 0x80, 0);
    step();
    EXPECT_EQ(ppu.status & 0x80, 0x80);
    ppu.status |= 0x60;   // hit and overflow, as a frame would leave them
    go(261, 1);
    EXPECT_EQ(ppu.status, 0xE0);
    step();
    EXPECT_EQ(ppu.status, 0x00);
}

// ppu_vbl_nmi 05-nmi_timing: the VBL NMI is stamped one dot before the flag's
// dot, so a flag set on the first dot of a CPU cycle counts for the cycle before.
TEST_F(PpuTest, VblNmiIsLatchedWithItsCycle)
{
    wr(0, 0x80);
    go(241, 2);
    EXPECT_EQ(cpu.nmi_pending, 1);
    EXPECT_EQ(cpu.nmi_line, 1);
    EXPECT_EQ(cpu.nmi_cycle, (clock_of(241, 1) - 1) / 3);
}

TEST_F(PpuTest, CtrlWriteLatchesNmiDuringVblank)
{
    go(241, 5);
    EXPECT_EQ(cpu.nmi_pending, 0);   // NMI off: flag only
    // At the end of a write instruction the PPU stands at cycles x 3.
    cpu.cycles = ppu.dot_clock / 3 + 2;
    wr(0, 0x80);
    EXPECT_EQ(ppu.dot_clock, cpu.cycles * 3);
    EXPECT_EQ(cpu.nmi_pending, 1);
    EXPECT_EQ(cpu.nmi_cycle, cpu.cycles);

    cpu.nmi_pending = 0;   // taken
    wr(0, 0x80);           // still high: no new edge
    EXPECT_EQ(cpu.nmi_pending, 0);
    wr(0, 0x00);
    EXPECT_EQ(cpu.nmi_line, 0);
    EXPECT_EQ(cpu.nmi_pending, 0);
    wr(0, 0x80);           // off and on again: a second NMI
    EXPECT_EQ(cpu.nmi_pending, 1);

    cpu.nmi_pending = 0;
    rd(2);                 // the read clears the flag and drops the line
    EXPECT_EQ(cpu.nmi_line, 0);
    wr(0, 0x00);
    wr(0, 0x80);           // flag now clear: no NMI
    EXPECT_EQ(cpu.nmi_pending, 0);
}

TEST_F(PpuTest, StatusReadMixesTheLatchAndClearsToggle)
{
    go(241, 5);
    wr(5, 0x15);   // first $2005 write: w = 1, latch $15
    EXPECT_EQ(ppu.w, 1);
    EXPECT_EQ(rd(2), 0x95);
    EXPECT_EQ(ppu.w, 0);
    EXPECT_EQ(ppu.io_latch, 0x95);
    EXPECT_EQ(rd(2), 0x15);   // VBL cleared by the first read
}

TEST_F(PpuTest, WriteOnlyRegistersReadTheLatch)
{
    wr(5, 0x5A);
    for (int reg : {0, 1, 3, 5, 6})
        EXPECT_EQ(rd(reg), 0x5A) << "register " << reg;
    wr(3, 0x00);
    ppu.oam[0] = 0xC4;
    EXPECT_EQ(rd(4), 0xC4);
    EXPECT_EQ(rd(0), 0xC4);   // reads load the latch too
}

TEST_F(PpuTest, ScrollAndAddressWritesBuildT)
{
    wr(0, 0x03);
    EXPECT_EQ(ppu.t, 0x0C00);
    wr(5, 0x7D);   // fine X 5, coarse X 15
    EXPECT_EQ(ppu.fine_x, 5);
    EXPECT_EQ(ppu.t, 0x0C0F);
    EXPECT_EQ(ppu.w, 1);
    wr(5, 0x5E);   // fine Y 6, coarse Y 11
    EXPECT_EQ(ppu.t, 0x6D6F);
    EXPECT_EQ(ppu.w, 0);
    u16 v_before = ppu.v;
    wr(6, 0xFF);   // bit 14 cleared, only 6 bits kept
    EXPECT_EQ(ppu.t, 0x3F6F);
    EXPECT_EQ(ppu.v, v_before);
    EXPECT_EQ(ppu.w, 1);
    rd(2);
    EXPECT_EQ(ppu.w, 0);
    wr(6, 0x12);
    wr(6, 0x34);
    EXPECT_EQ(ppu.t, 0x1234);
    EXPECT_EQ(ppu.v, 0x1234);
    EXPECT_EQ(ppu.w, 0);
    // One $2005 write flips the toggle that $2006 shares.
    wr(5, 0xF0);
    wr(6, 0xDE);
    EXPECT_EQ(ppu.t & 0xFF, 0xDE);
    EXPECT_EQ(ppu.v, ppu.t);
}

TEST_F(PpuTest, DataReadsGoThroughTheBuffer)
{
    set_addr(0x2400);   // second table, at vram 1024 with the vertical layout
    wr(7, 0x11);
    wr(7, 0x22);
    wr(7, 0x33);
    EXPECT_EQ(ppu.vram[1024], 0x11);
    EXPECT_EQ(ppu.vram[1026], 0x33);
    set_addr(0x2C01);   // $2C00 mirrors $2400
    rd(7);
    EXPECT_EQ(rd(7), 0x22);
    EXPECT_EQ(rd(7), 0x33);

    chr[0x0123] = 0x5C;
    set_addr(0x0123);
    rd(7);
    EXPECT_EQ(rd(7), 0x5C);
    set_addr(0x0123);
    wr(7, 0x99);   // CHR ROM ignores writes
    EXPECT_EQ(chr[0x0123], 0x5C);

    // Palette reads answer at once and load the buffer from the table below.
    set_addr(0x2F05);
    wr(7, 0x77);
    ppu.palette[5] = 0x2A;
    set_addr(0x3F05);
    EXPECT_EQ(rd(7), 0x2A);
    EXPECT_EQ(ppu.read_buffer, 0x77);
    ppu.mask = 0x01;   // greyscale
    set_addr(0x3F05);
    EXPECT_EQ(rd(7), 0x20);
}

TEST_F(PpuTest, ChrRamTakesWrites)
{
    load(0);
    set_addr(0x1FFE);
    wr(7, 0xA5);
    EXPECT_EQ(cart.chr_ram[0x1FFE], 0xA5);
}

TEST_F(PpuTest, PaletteMirrors)
{
    static const struct { u16 write, read; } same[] = {
        {0x3F10, 0x3F00}, {0x3F14, 0x3F04}, {0x3F18, 0x3F08}, {0x3F1C, 0x3F0C},
        {0x3F00, 0x3F10}, {0x3F25, 0x3F05}, {0x3FE1, 0x3F01},
    };
    u8 value = 0x01;
    for (const auto &p : same) {
        set_addr(p.write);
        wr(7, value);
        set_addr(p.read);
        EXPECT_EQ(rd(7), value) << std::hex << p.write << " -> " << p.read;
        value++;
    }
    set_addr(0x3F01);
    wr(7, 0x05);
    set_addr(0x3F11);
    wr(7, 0x06);   // $3F11 has its own entry
    set_addr(0x3F01);
    EXPECT_EQ(rd(7), 0x05);
    set_addr(0x3F02);
    wr(7, 0xFF);   // 6-bit entries
    EXPECT_EQ(ppu.palette[2], 0x3F);
}

TEST_F(PpuTest, AddressIncrement)
{
    set_addr(0x2000);
    wr(7, 0);
    EXPECT_EQ(ppu.v, 0x2001);
    wr(0, 0x04);
    wr(7, 0);
    EXPECT_EQ(ppu.v, 0x2021);
    ppu.v = 0x7FF0;
    rd(7);
    EXPECT_EQ(ppu.v, 0x0010);   // 15 bits
    wr(0, 0x00);
    set_addr(0x3FFF);
    rd(7);
    EXPECT_EQ(ppu.v, 0x4000);
    // While rendering, an access steps v as the fetches do: X, then Y.
    go(100, 5);
    ppu.mask = 0x08;
    ppu.v = 0x001F;   // coarse X 31: wraps into the next table
    rd(7);
    EXPECT_EQ(ppu.v, 0x1400);
}

TEST_F(PpuTest, HorizontalCopyAtDot257)
{
    ppu.mask = 0x08;
    ppu.v = 0;
    ppu.t = 0x7FFF;
    go(0, 257);
    // 32 coarse X steps (one wrap into table 1) and the Y step at dot 256
    EXPECT_EQ(ppu.v, 0x1400);
    step();
    EXPECT_EQ(ppu.v, 0x141F);
}

TEST_F(PpuTest, VerticalCopyOnThePreRenderLine)
{
    ppu.mask = 0x08;
    go(261, 279);
    ppu.t = 0x7FFF;
    ppu.v = 0x0000;
    step();   // dot 279: no copy
    EXPECT_EQ(ppu.v, 0);
    step();   // dot 280: vertical bits only
    EXPECT_EQ(ppu.v, 0x7BE0);
    ppu.t = 0x0000;
    go(261, 304);
    EXPECT_EQ(ppu.v & 0x7BE0, 0);   // copied on every dot
    ppu.t = 0x2AA0;
    step();   // dot 304, the last
    EXPECT_EQ(ppu.v & 0x7BE0, 0x2AA0);
    ppu.t = 0x7BE0;
    step();
    EXPECT_EQ(ppu.v & 0x7BE0, 0x2AA0);
}

// Lengths of four frames from reset, measured at each line 0 dot 0.
static void frame_lengths(u64 out[4])
{
    u64 start = ppu.dot_clock;
    u64 seen = ppu.frame_count;
    for (int f = 0; f < 4;) {
        ppu_run_to(ppu.dot_clock + 1);
        if (ppu.frame_count != seen) {
            seen = ppu.frame_count;
            out[f++] = ppu.dot_clock - start;
            start = ppu.dot_clock;
        }
    }
}

TEST_F(PpuTest, OddFramesSkipADotWithRendering)
{
    u64 len[4];
    for (u8 mask : {0x08, 0x10, 0x18}) {
        load(8);
        ppu.mask = mask;
        frame_lengths(len);
        EXPECT_EQ(len[0], 89342u) << "mask " << (int)mask;
        EXPECT_EQ(len[1], 89341u);
        EXPECT_EQ(len[2], 89342u);
        EXPECT_EQ(len[3], 89341u);
    }
    load(8);
    frame_lengths(len);
    for (u64 l : len)
        EXPECT_EQ(l, 89342u);
    // Big steps give the same frame boundaries.
    load(8);
    ppu.mask = 0x08;
    ppu_run_to(89342 + 89341 + 100);
    EXPECT_EQ(ppu.frame_count, 2u);
    EXPECT_EQ(ppu.scanline, 0);
    EXPECT_EQ(ppu.dot, 100);
    // Rendering switched on only for dot 339 of an odd frame still skips.
    load(8);
    go(0, 1);
    go(261, 339);
    go(0, 1);   // frame 1, odd
    go(261, 339);
    ppu.mask = 0x10;
    step();
    EXPECT_EQ(ppu.scanline, 0);
    EXPECT_EQ(ppu.dot, 0);
    EXPECT_EQ(ppu.odd_frame, 0);
}

TEST_F(PpuTest, FrameDoneAtLine240)
{
    go(239, 340);
    EXPECT_EQ(ppu.frame_done, 0);
    step();
    EXPECT_EQ(ppu.frame_done, 0);   // line 240 dot 0 not yet run
    step();
    EXPECT_EQ(ppu.frame_done, 1);
}

TEST_F(PpuTest, OamPorts)
{
    wr(3, 0xFE);
    wr(4, 0x11);
    wr(4, 0x22);
    wr(4, 0x33);
    EXPECT_EQ(ppu.oam[0xFE], 0x11);
    EXPECT_EQ(ppu.oam[0xFF], 0x22);
    EXPECT_EQ(ppu.oam[0x00], 0x33);
    EXPECT_EQ(ppu.oam_addr, 0x01);
    ppu.oam[0x02] = 0xFF;
    ppu.oam[0x03] = 0xFF;
    wr(3, 0x02);
    EXPECT_EQ(rd(4), 0xE3);   // attribute byte: bits 2-4 read 0
    EXPECT_EQ(ppu.oam_addr, 0x02);   // reads do not step
    wr(3, 0x03);
    EXPECT_EQ(rd(4), 0xFF);
}

TEST_F(PpuTest, OamDmaCopiesAndStalls)
{
    for (int i = 0; i < 256; i++)
        ram[0x200 + i] = (u8)(i ^ 0x5A);
    static const struct { u64 before, after; } rows[] = {{100, 613}, {101, 615}};
    for (const auto &r : rows) {
        memset(ppu.oam, 0, sizeof ppu.oam);
        ppu.oam_addr = 0x10;
        cpu.cycles = r.before;
        ppu_oam_dma(0x02);
        EXPECT_EQ(cpu.cycles, r.after);
        EXPECT_EQ(ppu.oam_addr, 0x10);
        for (int i = 0; i < 256; i++)
            ASSERT_EQ(ppu.oam[(0x10 + i) & 0xFF], (u8)(i ^ 0x5A)) << i;
    }
}

TEST_F(PpuTest, ResetSetsTheHeaderLayout)
{
    cart.mirroring = 0;
    ppu_reset();
    EXPECT_EQ(ppu.nt_offset[1], 0);
    EXPECT_EQ(ppu.nt_offset[2], 1024);
    cart.four_screen = 1;
    ppu_reset();
    EXPECT_EQ(ppu.nt_offset[3], 3072);
    EXPECT_EQ(ppu.dot_clock, 0u);
}

TEST_F(PpuTest, TraceLinesForChangedCtrlAndMask)
{
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    go(12, 34);
    nes_trace = f;
    wr(0, 0x80);
    wr(0, 0x80);   // unchanged: no line
    wr(1, 0x1E);
    wr(1, 0x1E);
    wr(5, 0x00);   // other registers never trace
    nes_trace = nullptr;
    rewind(f);
    char text[512] = {0};
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = 0;
    EXPECT_STREQ(text, "frame 0 sl 12 dot 34: $2000 = $80\n"
                       "frame 0 sl 12 dot 34: $2001 = $1E\n");
    wr(0, 0x00);   // trace off: nothing printed, nothing breaks
}
