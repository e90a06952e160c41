// 6502 interpreter: cycle costs, dummy reads and double writes, the
// undocumented operations, and the interrupt rules.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "core/cpu_ops.h"
#include "core/cpu_table.h"
#include "test_cpu_machine.h"

namespace {

// ---- the opcode table ----

TEST(CpuTable, BaseCyclesOfTellingRows)
{
    // Each row pairs a base cycle count with the opcodes that share it. Base means without the
    // page-crossing extra: $BB stands at 4 here, while the LAS case in PerOpcodeCases crosses a
    // page and takes 5.
    struct row {
        int cycles;
        std::vector<int> ops;
    };
    // The NMOS counts, with 2 for every JAM.
    const row rows[] = {
        {7, {0x00}},
        {6, {0x20, 0x60, 0x40}},
        {3, {0x4C, 0x08, 0x48}},
        {5, {0x6C}},
        {4, {0x28, 0x68}},
        {7, {0x1E, 0x3E, 0x5E, 0x7E, 0xDE, 0xFE, 0x1B, 0x3B, 0x5B, 0x7B, 0xDB, 0xFB,
             0x1F, 0x3F, 0x5F, 0x7F, 0xDF, 0xFF}},
        {8, {0x03, 0x23, 0x43, 0x63, 0xC3, 0xE3, 0x13, 0x33, 0x53, 0x73, 0xD3, 0xF3}},
        {5, {0x9D, 0x99, 0x9F, 0x9E, 0x9C, 0x9B}},
        {6, {0x91, 0x93}},
        {4, {0xBB}},
        {3, {0x04, 0x44, 0x64}},
        {4, {0x14, 0x34, 0x54, 0x74, 0xD4, 0xF4, 0x0C, 0x1C, 0x3C, 0x5C, 0x7C, 0xDC, 0xFC}},
        {2, {0x1A, 0x3A, 0x5A, 0x7A, 0xDA, 0xFA, 0xEA, 0x80, 0x82, 0x89, 0xC2, 0xE2}},
        {2, {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2}},
    };
    for (const row &r : rows)
        for (int op : r.ops)
            EXPECT_EQ(cpu_ops[op].cycles, r.cycles) << "opcode $" << std::hex << op;
    int jams = 0, nops = 0;
    // These totals cover the whole table, so a wrong row that the list above does not name can
    // still show up. The NOPs listed there add up the same way: 3 at three cycles, 13 at four and
    // 12 at two make 28.
    for (const cpu_opinfo &o : cpu_ops) {
        jams += std::string(o.name) == "JAM";
        nops += std::string(o.name) == "NOP";
    }
    EXPECT_EQ(jams, 12);
    EXPECT_EQ(nops, 28);   // EA and the 27 undocumented ones
}

// Root folder of the external test ROMs. TESTROMS_DIR from the environment wins over the path
// relative to the test sources. TESTS_SOURCE_DIR has to be a string literal macro, because it is
// joined to the rest of the path at compile time.
std::string testroms_dir(void)
{
    const char *d = getenv("TESTROMS_DIR");
    return d ? d : TESTS_SOURCE_DIR "/../../shared/testroms";
}

// nestest's reference trace disassembles every instruction it runs: the
// table's operand lengths and the disassembler must agree with it.
TEST(CpuTable, DisassemblyAgreesWithNestestLog)
{
    std::string path = testroms_dir() + "/nes-test-roms/other/nestest.log";
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        // A missing log fails the test when CI is "true" and skips it elsewhere. FAIL returns from
        // the test, so the skip below is then not reached.
        const char *ci = getenv("CI");
        if (ci && std::string(ci) == "true")
            FAIL() << path << " is missing";
        GTEST_SKIP() << path << " is missing (set TESTROMS_DIR)";
    }
    char line[256];
    int n = 0, checked = 0;
    bool seen[256] = {};
    while (fgets(line, sizeof line, f)) {
        // Counted before any line is skipped, so the number in a failure message is the line
        // number in the log file.
        n++;
        unsigned pc, b[3] = {0, 0, 0};
        int len = 0;
        if (sscanf(line, "%4x", &pc) != 1)
            continue;
        // The opcode bytes sit in columns 6, 9 and 12. sscanf skips blanks, so for a one-byte DEX
        // the empty column 9 would read on into the mnemonic and accept "DE" as a byte. The test
        // for a space at the column itself stops that, and len counts just the real bytes.
        for (int i = 0; i < 3; i++) {
            if (sscanf(line + 6 + 3 * i, "%2x", &b[i]) != 1 || line[6 + 3 * i] == ' ')
                break;
            len++;
        }
        std::string text(line + 16);
        // When find has no match it returns npos and substr keeps the whole text, so each cut is
        // harmless on lines without that marker. For example "LDA ($80,X) @ 80 = 0200 = 5A
        // A:00" loses the registers, then everything from the first " = ", then " @ 80", and
        // leaves "LDA ($80,X)".
        text = text.substr(0, text.find("  "));   // up to the register columns
        text = text.substr(0, text.find(" = "));  // drop the memory annotations
        text = text.substr(0, text.find(" @ "));
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (text.rfind("ISB", 0) == 0)
            text = "ISC" + text.substr(3);        // the log's name for ISC
        char out[32];
        // The return value is the instruction length, compared with the number of bytes found in
        // the log.
        int got = cpu_disasm(out, sizeof out, (u16)pc, (u8)b[0], (u8)b[1], (u8)b[2]);
        EXPECT_EQ(got, len) << "line " << n << ": " << line;
        EXPECT_EQ(std::string(out), text) << "line " << n << ": " << line;
        seen[b[0]] = true;
        checked++;
    }
    fclose(f);
    // An exact count keeps the test from passing when the parser silently skips lines. The
    // distinct-opcode check below does the same for the variety of instructions reached.
    EXPECT_EQ(checked, 8991);
    int distinct = 0;
    for (bool s : seen)
        distinct += s;
    EXPECT_GT(distinct, 200);
}

// ---- bus shapes ----

struct shape_case {
    const char *name;
    // The opcode comes first, then the operand with its low byte first: $BD $F2 $20 is LDA
    // $20F2,X.
    std::vector<u8> code;   // at $0300
    // Register values loaded before the step.
    u8 a, x, y;
    u64 cycles;
    // A value of -1 in an entry leaves the data byte unchecked and still compares the kind and
    // address.
    std::vector<bus_access> accesses;   // of the slow layer, in order
    int expect_a;                       // -1: not checked
};

// Runs one instruction per case on a fresh machine and compares its cycles and logged accesses.
// RAM accesses and ROM reads leave no entry in the log, so such cases expect an empty list, but a
// store to ROM does: STA $8000,X expects one write.
TEST(CpuBusShape, PerOpcodeCases)
{
    // The dummy read goes to the address before the carry reaches the high byte. $20F2 + $10 is
    // $2102, and without the carry it is $2002, so a crossing indexed read can touch a PPU
    // register that the program never named.
    const bus_access R2002{0x2002, 'R', -1}, R2102{0x2102, 'R', -1};
    // SHY, SHX, SHA and TAS store a register value ANDed with the operand's high byte plus one,
    // and on a page crossing that result also replaces the high byte of the address. For SHA
    // $60F0,Y with A = $3F, X = $FF and Y = $20, the value is $3F AND $FF AND $61 = $21. The sum
    // $6110 crosses the page, so the write goes to $2110. The read-modify-write cases expect the
    // old value written back before the new one.
    const shape_case cases[] = {
        {"LDA $20F2,X crossing: dummy $2002, then $2102", {0xBD, 0xF2, 0x20}, 0, 0x10, 0, 5, {R2002, R2102}, -1},
        {"LDA $2002,X no cross: one read", {0xBD, 0x02, 0x20}, 0, 0x00, 0, 4, {R2002}, -1},
        {"LDA $80F0,X crossing in ROM: no dummy read", {0xBD, 0xF0, 0x80}, 0, 0x20, 0, 5, {}, 0xEA ^ 0x01},
        {"LDA $07F0,X crossing in RAM: no dummy read", {0xBD, 0xF0, 0x07}, 0, 0x20, 0, 5, {}, 0x99},
        {"LDA $60F0,Y crossing", {0xB9, 0xF0, 0x60}, 0, 0, 0x20, 5, {{0x6010, 'R', -1}, {0x6110, 'R', -1}}, 0x10},
        {"LDA ($F0),Y crossing", {0xB1, 0xF0}, 0, 0, 0x20, 6, {{0x6010, 'R', -1}, {0x6110, 'R', -1}}, 0x10},
        {"LDA ($F0),Y no cross", {0xB1, 0xF0}, 0, 0, 0x05, 5, {{0x60F5, 'R', -1}}, 0xF5},
        {"LDA ($E0,X)", {0xA1, 0xE0}, 0, 0x10, 0, 6, {{0x60F0, 'R', -1}}, 0xF0},
        {"STA $4000,Y reads $4016 first", {0x99, 0x00, 0x40}, 0x3C, 0, 0x16, 5,
         {{0x4016, 'R', -1}, {0x4016, 'W', 0x3C}}, -1},
        {"STA $8000,X: no dummy read", {0x9D, 0x00, 0x80}, 0x3C, 0x05, 0, 5, {{0x8005, 'W', 0x3C}}, -1},
        {"STA $6000,X no cross: dummy read all the same", {0x9D, 0x00, 0x60}, 0x3C, 0x05, 0, 5,
         {{0x6005, 'R', -1}, {0x6005, 'W', 0x3C}}, -1},
        {"STA ($F0),Y", {0x91, 0xF0}, 0x3C, 0, 0x05, 6, {{0x60F5, 'R', -1}, {0x60F5, 'W', 0x3C}}, -1},
        {"STA ($E0,X): no dummy read", {0x81, 0xE0}, 0x3C, 0x10, 0, 6, {{0x60F0, 'W', 0x3C}}, -1},
        {"INC $6000: old value, then new", {0xEE, 0x00, 0x60}, 0, 0, 0, 6,
         {{0x6000, 'R', -1}, {0x6000, 'W', 0x00}, {0x6000, 'W', 0x01}}, -1},
        {"INC $2007 writes PPUDATA twice", {0xEE, 0x07, 0x20}, 0, 0, 0, 6,
         {{0x2007, 'R', -1}, {0x2007, 'W', -1}, {0x2007, 'W', -1}}, -1},
        {"INC $0700: RAM, one write", {0xEE, 0x00, 0x07}, 0, 0, 0, 6, {}, -1},
        {"ASL $60F0,X crossing", {0x1E, 0xF0, 0x60}, 0, 0x20, 0, 7,
         {{0x6010, 'R', -1}, {0x6110, 'R', -1}, {0x6110, 'W', 0x10}, {0x6110, 'W', 0x20}}, -1},
        {"DEC $6005,X no cross", {0xDE, 0x05, 0x60}, 0, 0x01, 0, 7,
         {{0x6006, 'R', -1}, {0x6006, 'R', -1}, {0x6006, 'W', 0x06}, {0x6006, 'W', 0x05}}, -1},
        {"DCP ($F0),Y crossing", {0xD3, 0xF0}, 0, 0, 0x20, 8,
         {{0x6010, 'R', -1}, {0x6110, 'R', -1}, {0x6110, 'W', 0x10}, {0x6110, 'W', 0x0F}}, -1},
        {"ISC ($E0,X)", {0xE3, 0xE0}, 0, 0x10, 0, 8,
         {{0x60F0, 'R', -1}, {0x60F0, 'W', 0xF0}, {0x60F0, 'W', 0xF1}}, -1},
        {"SLO $6005,Y", {0x1B, 0x05, 0x60}, 0, 0, 0x01, 7,
         {{0x6006, 'R', -1}, {0x6006, 'R', -1}, {0x6006, 'W', 0x06}, {0x6006, 'W', 0x0C}}, 0x0C},
        {"NOP $4016 reads through the bus", {0x0C, 0x16, 0x40}, 0, 0, 0, 4, {{0x4016, 'R', -1}}, -1},
        {"NOP zp: operand not read", {0x04, 0xF0}, 0, 0, 0, 3, {}, -1},
        {"NOP zp,X: operand not read", {0x14, 0xF0}, 0, 0, 0, 4, {}, -1},
        {"NOP #imm", {0x80, 0x12}, 0, 0, 0, 2, {}, -1},
        {"NOP $60F0,X crossing: read form", {0x1C, 0xF0, 0x60}, 0, 0x20, 0, 5,
         {{0x6010, 'R', -1}, {0x6110, 'R', -1}}, -1},
        {"LAS $60F0,Y crossing", {0xBB, 0xF0, 0x60}, 0, 0, 0x20, 5,
         {{0x6010, 'R', -1}, {0x6110, 'R', -1}}, 0x10 & 0xFD},
        {"SHY $60F0,X crossing: high byte becomes the value", {0x9C, 0xF0, 0x60}, 0, 0x20, 0x40, 5,
         {{0x4010, 'W', 0x40}}, -1},
        {"SHX $6000,Y no cross", {0x9E, 0x00, 0x60}, 0, 0xFF, 0x01, 5, {{0x6001, 'W', 0x61}}, -1},
        {"SHA ($F0),Y crossing", {0x93, 0xF0}, 0xFF, 0xF3, 0x20, 6, {{0x6110, 'W', 0x61}}, -1},
        {"SHA $60F0,Y crossing", {0x9F, 0xF0, 0x60}, 0x3F, 0xFF, 0x20, 5, {{0x2110, 'W', 0x21}}, -1},
        {"TAS $60F0,Y crossing", {0x9B, 0xF0, 0x60}, 0xF0, 0x3F, 0x20, 5, {{0x2010, 'W', 0x20}}, -1},
        {"JMP ($60FF) does not carry into the high byte", {0x6C, 0xFF, 0x60}, 0, 0, 0, 5,
         {{0x60FF, 'R', -1}, {0x6000, 'R', -1}}, -1},
    };
    for (const shape_case &c : cases) {
        SCOPED_TRACE(c.name);
        machine_fixture m;
        // Addresses 256 bytes apart hold the same byte, so $6010 and $6110 both read $10. The
        // value cannot tell a dummy read from the real one; the logged address does.
        for (int i = 0; i < 0x2000; i++)
            cart.prg_ram[i] = (u8)i;   // $6xyz holds $yz
        // This fill has to come before the pointer and the code, which it would overwrite. LDA
        // $07F0,X with X = $20 reaches $0810, which mirrors $0010 and so returns this $99.
        for (int i = 0; i < 0x800; i++)
            ram[i] = 0x99;
        // Both indirect modes use this pointer: ($F0),Y directly, and ($E0,X) with X = $10.
        ram[0xF0] = 0xF0;   // the pointer ($F0) = $60F0
        ram[0xF1] = 0x60;
        cpu.a = c.a;
        cpu.x = c.x;
        cpu.y = c.y;
        // LAS ANDs the byte it reads with S, so its expected A of $10 AND $FD depends on this
        // value.
        cpu.s = 0xFD;
        std::vector<u8> code = c.code;
        u16 a = 0x300;
        for (u8 b : code)
            ram[a++] = b;
        cpu.pc = 0x300;
        u64 c0 = cpu.cycles;
        // Cleared right before the step so that the log holds this instruction alone.
        bus_log.clear();
        cpu_step();
        EXPECT_EQ(cpu.cycles - c0, c.cycles);
        // This must be an ASSERT: the loop below takes its bound from bus_log and uses it to index
        // the expected list.
        ASSERT_EQ(bus_log.size(), c.accesses.size());
        for (size_t i = 0; i < bus_log.size(); i++) {
            EXPECT_EQ(bus_log[i].kind, c.accesses[i].kind) << "access " << i;
            EXPECT_EQ(bus_log[i].addr, c.accesses[i].addr) << "access " << i;
            if (c.accesses[i].value >= 0) {
                EXPECT_EQ(bus_log[i].value, c.accesses[i].value) << "access " << i;
            }
        }
        if (c.expect_a >= 0) {
            EXPECT_EQ(cpu.a, c.expect_a);
        }
    }
}

TEST(CpuBusShape, RamTargetsOfSpecialStores)
{
    machine_fixture m;
    // INC $0700: one write into RAM, nothing through the bus.
    ram[0x700] = 0x41;
    run_insn(0x300, {0xEE, 0x00, 0x07});
    EXPECT_EQ(ram[0x700], 0x42);
    // SHX $10F0,Y with Y = $20, X = $0E: X AND $11 = $00 goes to $0010.
    ram[0x010] = 0xFF;
    ram[0x110] = 0xFF;   // $1110, where it would go without the page rule
    cpu.x = 0x0E;
    cpu.y = 0x20;
    EXPECT_EQ(run_insn(0x300, {0x9E, 0xF0, 0x10}), 5u);
    EXPECT_EQ(ram[0x010], 0x00);
    EXPECT_EQ(ram[0x110], 0xFF);
    EXPECT_TRUE(bus_log.empty());
    // TAS sets S to A AND X.
    cpu.a = 0xF0;
    cpu.x = 0x3F;
    cpu.y = 0;
    // S becomes $F0 AND $3F = $30, and the stored byte is $30 AND $10 = $10. $0F00 mirrors
    // ram[0x700], which still held $42 from the INC, so the new value proves the store.
    run_insn(0x300, {0x9B, 0x00, 0x0F});
    EXPECT_EQ(cpu.s, 0x30);
    EXPECT_EQ(ram[0x700], 0x10);   // S AND ($0F + 1), at $0F00
    // JMP ($10FF) takes the high byte from $1000, not $1100.
    ram[0x0FF] = 0x34;
    // Through the 2 KB mirrors ram[0x000] is $1000 and ram[0x100] is $1100. A carry into the
    // pointer's high byte would give $5634 in place of $1234.
    ram[0x000] = 0x12;
    ram[0x100] = 0x56;
    EXPECT_EQ(run_insn(0x300, {0x6C, 0xFF, 0x10}), 5u);
    EXPECT_EQ(cpu.pc, 0x1234);
}

TEST(CpuBranch, CyclesAndTargets)
{
    // A branch costs 2 cycles, one more when taken, and another when the target lies on a
    // different page from the next instruction. From $10FF, offset $02 reaches $1101 and costs 4,
    // while $FE is -2 and returns to the branch itself for 3.
    struct branch_case {
        u8 op;
        // BNE ($D0) is taken when this is 0, BEQ ($F0) when it is 1.
        u8 flag_z;
        u8 offset;
        u64 cycles;
        u16 target;
    };
    // BNE / BEQ at $10FD: the next instruction is at $10FF.
    const branch_case cases[] = {
        {0xD0, 0, 0x02, 4, 0x1101},   // taken onto the next page
        {0xD0, 0, 0xFE, 3, 0x10FD},   // taken, same page
        {0xD0, 1, 0x02, 2, 0x10FF},   // not taken
        {0xF0, 1, 0x00, 3, 0x10FF},   // taken, offset 0
        {0xF0, 1, 0x80, 3, 0x107F},   // $10FF - $80, same page
        {0xF0, 0, 0x80, 2, 0x10FF},
    };
    for (const branch_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << std::hex << (int)c.op << " offset " << (int)c.offset);
        machine_fixture m;
        cpu.flag_z = c.flag_z;
        EXPECT_EQ(run_insn(0x10FD, {c.op, c.offset}), c.cycles);
        EXPECT_EQ(cpu.pc, c.target);
    }
    // Across the 64 KB wrap in the other direction, from RAM at $0000.
    machine_fixture m;
    // The next instruction is at $0002 and $F0 is -16, so the target wraps to $FFF2. That is
    // another page, hence 4 cycles.
    cpu.flag_c = 0;
    EXPECT_EQ(run_insn(0x0000, {0x90, 0xF0}), 4u);   // BCC to $FFF2
    EXPECT_EQ(cpu.pc, 0xFFF2);
}

// ---- ALU ----

TEST(CpuAlu, SbcImmediateTwinsAgreeWithSubtraction)
{
    // Values on both sides of the unsigned and signed limits, where carry and overflow change.
    // With both opcodes and both carry inputs they make 196 combinations.
    const int vals[] = {0x00, 0x01, 0x7F, 0x80, 0x81, 0xFE, 0xFF};
    for (int op : {0xE9, 0xEB}) {
        for (int a : vals)
            for (int m : vals)
                for (int c = 0; c < 2; c++) {
                    machine_fixture f;
                    cpu.a = (u8)a;
                    cpu.flag_c = (u8)c;
                    cpu.flag_d = 1;   // never consulted
                    EXPECT_EQ(run_insn(0x300, {(u8)op, (u8)m}), 2u);
                    // Carry is an inverted borrow: clear, it subtracts one more. $80 - $01 with
                    // carry set gives $7F and no borrow, so C is 1. The operands differ in sign
                    // and the result's sign differs from A, so V is 1 as well.
                    int diff = a - m - (1 - c);
                    u8 r = (u8)diff;
                    SCOPED_TRACE(testing::Message() << std::hex << "op " << op << " a " << a << " m " << m << " c " << c);
                    EXPECT_EQ(cpu.a, r);
                    EXPECT_EQ(cpu.flag_c, diff >= 0);
                    EXPECT_EQ(cpu.flag_v, ((a ^ m) & (a ^ r) & 0x80) != 0);
                    EXPECT_EQ(cpu.flag_z, r == 0);
                    EXPECT_EQ(cpu.flag_n, r >> 7);
                }
    }
}

TEST(CpuAlu, ImmediateOperations)
{
    // The first group is the state before the instruction; the fields starting with r are the
    // expected results. Those are int where a flag may be left unchecked, since a u8 could not
    // hold -1.
    struct alu_case {
        const char *name;
        u8 op, imm, a, x, c, d;
        u8 ra, rx;
        int rc, rv, rn, rz;   // -1: not checked
    };
    // SBX computes (A AND X) - operand and ignores the incoming carry: $F0 AND $3C is $30, so $10
    // leaves $20 with C set, and $40 leaves $F0 with C clear. ARR ANDs, then rotates right through
    // carry. $80 becomes $40, C is bit 6 of the result, and V is bit 6 XOR bit 5, so both are 1.
    // For $FF those two bits are equal and V is 0.
    const alu_case cases[] = {
        {"ADC with D set is binary", 0x69, 0x01, 0x09, 0, 0, 1, 0x0A, 0, 0, 0, 0, 0},
        {"ADC $7F + 1 overflows", 0x69, 0x01, 0x7F, 0, 0, 0, 0x80, 0, 0, 1, 1, 0},
        {"ADC carry out", 0x69, 0x01, 0xFF, 0, 0, 0, 0x00, 0, 1, 0, 0, 1},
        {"ANE with A = 0, X = $FF", 0x8B, 0x5A, 0x00, 0xFF, 0, 0, 0x4A, 0xFF, -1, -1, 0, 0},
        {"ANE", 0x8B, 0xFF, 0x11, 0x0F, 0, 0, 0x0F, 0x0F, -1, -1, 0, 0},
        {"LXA mixes no constant", 0xAB, 0x56, 0x12, 0x34, 0, 0, 0x56, 0x56, -1, -1, 0, 0},
        {"SBX", 0xCB, 0x10, 0xF0, 0x3C, 0, 0, 0xF0, 0x20, 1, -1, 0, 0},
        {"SBX borrow", 0xCB, 0x40, 0xF0, 0x3C, 1, 0, 0xF0, 0xF0, 0, -1, 1, 0},
        {"ALR", 0x4B, 0x03, 0xFF, 0, 0, 0, 0x01, 0, 1, -1, 0, 0},
        {"ANC", 0x0B, 0x80, 0xFF, 0, 0, 0, 0x80, 0, 1, -1, 1, 0},
        {"ANC $2B", 0x2B, 0x7F, 0xFF, 0, 1, 0, 0x7F, 0, 0, -1, 0, 0},
        {"ARR all ones", 0x6B, 0xFF, 0xFF, 0, 1, 0, 0xFF, 0, 1, 0, 1, 0},
        {"ARR V from bits 6 and 5", 0x6B, 0xFF, 0x80, 0, 0, 0, 0x40, 0, 1, 1, 0, 0},
        {"ARR zero", 0x6B, 0x01, 0x01, 0, 0, 0, 0x00, 0, 0, 0, 0, 1},
        {"CMP equal", 0xC9, 0x40, 0x40, 0, 0, 0, 0x40, 0, 1, -1, 0, 1},
        {"CMP less", 0xC9, 0x41, 0x40, 0, 1, 0, 0x40, 0, 0, -1, 1, 0},
    };
    for (const alu_case &c : cases) {
        SCOPED_TRACE(c.name);
        machine_fixture m;
        cpu.a = c.a;
        cpu.x = c.x;
        cpu.flag_c = c.c;
        // With D set, $09 + $01 must still give $0A and not the decimal $10. The last check of the
        // loop confirms that D itself is left alone.
        cpu.flag_d = c.d;
        run_insn(0x300, {c.op, c.imm});
        EXPECT_EQ(cpu.a, c.ra);
        EXPECT_EQ(cpu.x, c.rx);
        if (c.rc >= 0) {
            EXPECT_EQ(cpu.flag_c, c.rc);
        }
        if (c.rv >= 0) {
            EXPECT_EQ(cpu.flag_v, c.rv);
        }
        EXPECT_EQ(cpu.flag_n, c.rn);
        EXPECT_EQ(cpu.flag_z, c.rz);
        EXPECT_EQ(cpu.flag_d, c.d);
    }
}

TEST(CpuAlu, StatusPacking)
{
    machine_fixture m;
    // Bits 4 and 5 are not stored as flags; cpu_get_p reads them as 1. That is why $00 comes back
    // as $30 and $41 as $71.
    cpu_set_p(0x00);
    EXPECT_EQ(cpu_get_p(), 0x30);
    cpu_set_p(0xFF);
    // Each flag has to be exactly 0 or 1, not merely nonzero, because code such as the DelayedI
    // test shifts it into its place in P.
    for (u8 f : {cpu.flag_c, cpu.flag_z, cpu.flag_i, cpu.flag_d, cpu.flag_v, cpu.flag_n})
        EXPECT_EQ(f, 1);
    cpu_set_p(0x41);   // V and C
    EXPECT_EQ(cpu_get_p(), 0x71);
}

// ---- stack ----

TEST(CpuStack, WrapsWithinPageOne)
{
    machine_fixture m;
    cpu.s = 0x00;
    // The high byte goes in first at $0100, S wraps from $00 to $FF, and the low byte lands at
    // $01FF.
    push16(0x1234);
    EXPECT_EQ(ram[0x100], 0x12);
    EXPECT_EQ(ram[0x1FF], 0x34);
    EXPECT_EQ(cpu.s, 0xFE);
    EXPECT_EQ(pop16(), 0x1234);
    EXPECT_EQ(cpu.s, 0x00);
    // JSR pushes its own last byte's address; RTS returns past it.
    cpu.s = 0xFD;
    // test_prg is mapped from $8000, so an index is the CPU address minus $8000.
    test_prg[0x0100] = 0x60;   // RTS at $8100
    EXPECT_EQ(run_insn(0x0300, {0x20, 0x00, 0x81}), 6u);
    EXPECT_EQ(cpu.pc, 0x8100);
    EXPECT_EQ(ram[0x1FD], 0x03);
    EXPECT_EQ(ram[0x1FC], 0x02);
    // RTS adds one to the pulled $0302, which gives the address after the three-byte JSR.
    cpu_step();
    EXPECT_EQ(cpu.pc, 0x0303);
    EXPECT_EQ(cpu.s, 0xFD);
    // PHP pushes bits 4 and 5 set; PLP drops them.
    cpu_set_p(0x00);
    run_insn(0x300, {0x08});
    EXPECT_EQ(ram[0x1FD], 0x30);
    // $CF has bits 4 and 5 clear, yet P reads back as $FF below because those two bits are not
    // taken from the stack.
    ram[0x1FD] = 0xCF;
    run_insn(0x300, {0x28});
    EXPECT_EQ(cpu_get_p(), 0xFF);
    EXPECT_EQ(cpu.s, 0xFD);
}

// ---- interrupts ----

TEST(CpuInterrupt, BrkPushOrderAndReturn)
{
    machine_fixture m;
    test_prg[TEST_IRQ - 0x8000] = 0x40;   // RTI
    cpu_set_p(0x81);                        // N, C; I clear
    // BRK uses the IRQ vector but does not count as an IRQ taken, so the counter must be unchanged
    // afterwards.
    u64 taken = sys.irqs_taken;
    EXPECT_EQ(run_insn(0x0300, {0x00, 0xFF}), 7u);
    EXPECT_EQ(cpu.pc, TEST_IRQ);
    EXPECT_EQ(ram[0x1FD], 0x03);
    EXPECT_EQ(ram[0x1FC], 0x02);   // opcode + 2
    EXPECT_EQ(ram[0x1FB], 0xB1);   // bits 4 and 5 set
    EXPECT_EQ(cpu.s, 0xFA);
    EXPECT_EQ(cpu.flag_i, 1);
    EXPECT_EQ(sys.irqs_taken, taken);
    cpu_step();   // RTI
    EXPECT_EQ(cpu.pc, 0x0302);
    EXPECT_EQ(cpu.s, 0xFD);
    EXPECT_EQ(cpu.flag_i, 0);
}

TEST(CpuInterrupt, BrkWithLatchedNmiGoesToNmiVector)
{
    machine_fixture m;
    cpu.nmi_pending = 1;
    cpu.nmi_cycle = cpu.cycles + 100;   // whatever the stamp
    run_insn(0x0300, {0x00, 0x00});
    EXPECT_EQ(cpu.pc, TEST_NMI);
    EXPECT_EQ(cpu.nmi_pending, 0);
    // BRK did the pushing, so bit 4 stays set although the NMI vector was used. A plain NMI pushes
    // it clear, as IrqAndNmiPushAndVectors checks.
    EXPECT_EQ(ram[0x1FB] & 0x30, 0x30);
}

TEST(CpuInterrupt, IrqAndNmiPushAndVectors)
{
    machine_fixture m;
    cpu.flag_i = 0;
    cpu.flag_c = 1;
    cpu_irq_raise(IRQ_FRAME, 0);
    // The poll at the end of this NOP is what sets int_pending. cpu_take_interrupt acts on that
    // flag, not on the raised line.
    run_insn(0x0300, {0xEA});
    EXPECT_EQ(cpu.int_pending, 1);
    u64 taken = sys.irqs_taken, c0 = cpu.cycles;
    cpu_take_interrupt();
    EXPECT_EQ(cpu.pc, TEST_IRQ);
    EXPECT_EQ(ram[0x1FD], 0x03);
    EXPECT_EQ(ram[0x1FC], 0x01);
    EXPECT_EQ(ram[0x1FB], 0x21);   // bit 5 set, bit 4 clear
    EXPECT_EQ(cpu.s, 0xFA);
    EXPECT_EQ(cpu.flag_i, 1);
    EXPECT_EQ(cpu.cycles - c0, 7u);
    EXPECT_EQ(sys.irqs_taken, taken + 1);
    EXPECT_EQ(cpu.int_pending, 0);   // I is set now

    machine_fixture m2;
    cpu_nmi_update(1, 0);
    run_insn(0x0300, {0xEA});
    EXPECT_EQ(cpu.int_pending, 1);
    taken = sys.irqs_taken;
    cpu_take_interrupt();
    EXPECT_EQ(cpu.pc, TEST_NMI);
    EXPECT_EQ(cpu.nmi_pending, 0);
    EXPECT_EQ(ram[0x1FB] & 0x30, 0x20);
    EXPECT_EQ(sys.irqs_taken, taken);
}

TEST(CpuInterrupt, TakeWithoutPendingChangesNothing)
{
    machine_fixture m;
    cpu.flag_i = 0;
    cpu_irq_raise(IRQ_DMC, 0);   // asserted, but no poll has run
    cpu_regs before;
    // The bytes are copied with memcpy because memcmp also compares padding, which a plain
    // assignment need not preserve.
    memcpy(&before, &cpu, sizeof cpu);
    u8 ram_before[2048];
    // The size comes from ram, so ram_before must be at least that large.
    memcpy(ram_before, ram, sizeof ram);
    cpu_take_interrupt();
    EXPECT_EQ(memcmp(&before, &cpu, sizeof cpu), 0);
    EXPECT_EQ(memcmp(ram_before, ram, sizeof ram), 0);
}

TEST(CpuInterrupt, PushWrapsFromS01)
{
    machine_fixture m;
    cpu.s = 0x01;
    cpu.pc = 0x1234;
    cpu.flag_i = 0;
    cpu_irq_raise(IRQ_MAPPER, 0);
    // Polling directly instead of running an instruction leaves PC at $1234, the value expected on
    // the stack.
    cpu_poll();
    cpu_take_interrupt();
    EXPECT_EQ(ram[0x101], 0x12);
    EXPECT_EQ(ram[0x100], 0x34);
    // The third push wraps to the top of the page. With the other flags clear, P holds just bit 5.
    EXPECT_EQ(ram[0x1FF], 0x20);
    EXPECT_EQ(cpu.s, 0xFE);
}

// The poll's stamps: an interrupt raised during the last two cycles of an
// instruction waits for the next one.
TEST(CpuInterrupt, LateStampWaitsOneInstruction)
{
    for (int late = 0; late < 2; late++) {
        SCOPED_TRACE(late ? "stamped at cycles - 1" : "stamped at cycles - 2");
        machine_fixture m;
        u64 end = cpu.cycles + 2;   // after a NOP
        // NMI times are given in PPU dots, three to a CPU cycle, and are rounded down to a cycle.
        // From cycle 7 the NOP ends at 9: dot 23 gives cycle 7, which is early enough, while dot
        // 26 gives cycle 8 and waits. The added 2 picks the last dot of the cycle.
        cpu_nmi_update(1, (end - 2 + late) * 3 + 2);
        run_insn(0x0300, {0xEA});
        EXPECT_EQ(cpu.int_pending, late ? 0 : 1);
        run_insn(0x0301, {0xEA});
        EXPECT_EQ(cpu.int_pending, 1);
    }
    for (int late = 0; late < 2; late++) {
        SCOPED_TRACE(late ? "IRQ at cycles - 1" : "IRQ at cycles - 2");
        machine_fixture m;
        cpu.flag_i = 0;
        u64 end = cpu.cycles + 2;
        cpu_irq_raise(IRQ_FRAME, end - 2 + late);
        run_insn(0x0300, {0xEA});
        EXPECT_EQ(cpu.int_pending, late ? 0 : 1);
        run_insn(0x0301, {0xEA});
        EXPECT_EQ(cpu.int_pending, 1);
    }
}

// Enabling the NMI in PPUCTRL while the vertical-blank flag is set latches it
// at the end of the writing instruction, so one more instruction runs.
TEST(CpuInterrupt, PpuctrlEnableDuringVblankWaitsOneInstruction)
{
    machine_fixture m;
    // The flag rises at line 241, dot 1: dot 241 * 341 + 1 from power-on.
    cpu.cycles = (241 * 341 + 1) / 3 + 20;
    cpu_sync();
    ASSERT_EQ(ppu.scanline, 241);
    EXPECT_EQ(cpu.nmi_pending, 0);   // PPUCTRL bit 7 still clear
    cpu.a = 0x80;
    run_insn(0x0300, {0x8D, 0x00, 0x20});   // STA $2000
    EXPECT_EQ(cpu.nmi_pending, 1);
    // A stamp at the very end of the instruction falls within its last two cycles, so the poll
    // that ends the STA does not see it yet.
    EXPECT_EQ(cpu.nmi_cycle, cpu.cycles);
    EXPECT_EQ(cpu.int_pending, 0);
    run_insn(0x0303, {0xEA});
    EXPECT_EQ(cpu.int_pending, 1);
    cpu_take_interrupt();
    EXPECT_EQ(cpu.pc, TEST_NMI);
    EXPECT_EQ(ram[0x1FC], 0x04);   // returns to $0304
}

TEST(CpuInterrupt, NmiIsEdgeSensitive)
{
    machine_fixture m;
    // Dot 300 is CPU cycle 100. Further down, dot 1202 becomes cycle 400 because the division
    // drops the remainder.
    cpu_nmi_update(1, 300);
    EXPECT_EQ(cpu.nmi_pending, 1);
    EXPECT_EQ(cpu.nmi_cycle, 100u);
    // Clearing the latch by hand stands for the NMI having been taken while its line stays high.
    cpu.nmi_pending = 0;
    cpu_nmi_update(1, 600);   // still high: no new edge
    EXPECT_EQ(cpu.nmi_pending, 0);
    cpu_nmi_update(0, 900);
    EXPECT_EQ(cpu.nmi_pending, 0);
    cpu_nmi_update(1, 1202);
    EXPECT_EQ(cpu.nmi_pending, 1);
    EXPECT_EQ(cpu.nmi_cycle, 400u);
    cpu_nmi_update(0, 1500);   // the latch outlives the line
    EXPECT_EQ(cpu.nmi_pending, 1);
}

TEST(CpuInterrupt, IrqSourcesShareTheLine)
{
    machine_fixture m;
    cpu_irq_raise(IRQ_MAPPER, 100);
    // The line is already asserted, so the stamp of the first source is kept. Once every source is
    // cleared, the next raise sets a new stamp, as the DMC raise at the end shows.
    cpu_irq_raise(IRQ_FRAME, 200);
    EXPECT_EQ(cpu.irq_cycle, 100u);
    cpu_irq_clear(IRQ_MAPPER);
    EXPECT_EQ(cpu.irq_lines, IRQ_FRAME);
    cpu_irq_clear(IRQ_FRAME);
    EXPECT_EQ(cpu.irq_lines, 0);
    cpu_irq_raise(IRQ_DMC, 300);
    EXPECT_EQ(cpu.irq_cycle, 300u);
}

// CLI, SEI and PLP change I for the poll of the next instruction only.
TEST(CpuInterrupt, DelayedI)
{
    struct delayed_case {
        const char *name;
        u8 i_before;
        std::vector<u8> code;   // one instruction
        // The RTI case pulls this byte too.
        u8 pulled_p;            // for PLP
        int pending_after;      // the poll ending this instruction
        int pending_next;       // after a following NOP
    };
    const delayed_case cases[] = {
        {"CLI lets one more instruction run", 1, {0x58}, 0, 0, 1},
        {"SEI with an IRQ due still takes it", 0, {0x78}, 0, 1, 0},
        {"PLP clearing I acts as CLI", 1, {0x28}, 0x00, 0, 1},
        {"PLP setting I acts as SEI", 0, {0x28}, 0x04, 1, 0},
        {"RTI clearing I takes effect at once", 1, {0x40}, 0x00, 1, 1},
    };
    for (const delayed_case &c : cases) {
        SCOPED_TRACE(c.name);
        machine_fixture m;
        cpu.flag_i = c.i_before;
        // The prepared stack serves both PLP and RTI: P at $01FB, then the return address $0310
        // above it, which PLP does not read.
        cpu.s = 0xFA;
        ram[0x1FB] = c.pulled_p;
        ram[0x1FC] = 0x10;   // RTI returns to $0310
        ram[0x1FD] = 0x03;
        // A NOP waits at both places where execution can continue: $0310 after RTI and $0301 after
        // the other instructions.
        ram[0x310] = 0xEA;
        ram[0x301] = 0xEA;
        cpu_irq_raise(IRQ_FRAME, 0);
        std::vector<u8> code = c.code;
        ram[0x300] = code[0];
        cpu.pc = 0x300;
        cpu_step();
        EXPECT_EQ(cpu.int_pending, c.pending_after);
        if (c.pending_after) {
            // SEI's IRQ: the pushed P has I set.
            cpu_regs keep = cpu;
            cpu_take_interrupt();
            EXPECT_EQ(cpu.pc, TEST_IRQ);
            EXPECT_EQ(ram[0x100 + (u8)(cpu.s + 1)] & 0x04, keep.flag_i << 2);
            // The registers go back to the point before the interrupt so that the following NOP
            // can be checked. The bytes pushed to RAM remain, but a NOP does not read the stack.
            cpu = keep;
            cpu.int_pending = 1;
        }
        cpu_step();
        EXPECT_EQ(cpu.int_pending, c.pending_next);
    }
}

TEST(CpuInterrupt, NmiBeforeIrqThenIrqAfterRti)
{
    machine_fixture m;
    test_prg[TEST_NMI - 0x8000] = 0x40;   // RTI
    cpu.flag_i = 0;
    cpu_irq_raise(IRQ_FRAME, 0);
    // Both interrupts are now due at the same poll. The NMI goes first, and the IRQ line stays
    // asserted because nothing here clears it.
    cpu_nmi_update(1, 0);
    run_insn(0x0300, {0xEA});
    ASSERT_EQ(cpu.int_pending, 1);
    cpu_take_interrupt();
    EXPECT_EQ(cpu.pc, TEST_NMI);
    cpu_step();   // RTI restores I = 0 at once
    EXPECT_EQ(cpu.pc, 0x0301);
    EXPECT_EQ(cpu.int_pending, 1);
    cpu_take_interrupt();
    EXPECT_EQ(cpu.pc, TEST_IRQ);
}

// ---- JAM, power and reset ----

TEST(CpuJam, StaysOnTheOpcodeUntilReset)
{
    machine_fixture m;
    cpu.a = 0x11;
    cpu.x = 0x22;
    cpu.y = 0x33;
    u64 n0 = sys.instructions;
    EXPECT_EQ(run_insn(0x0300, {0x02}), 2u);
    EXPECT_EQ(cpu.pc, 0x0300);
    EXPECT_EQ(cpu.jammed, 1);
    for (int i = 0; i < 3; i++) {
        u64 c0 = cpu.cycles;
        cpu_step();
        EXPECT_EQ(cpu.cycles - c0, 2u);
        EXPECT_EQ(cpu.pc, 0x0300);
    }
    // The first JAM and the three repeated steps each count as an instruction.
    EXPECT_EQ(sys.instructions - n0, 4u);
    // A due interrupt is taken, and the CPU stays jammed.
    cpu.flag_i = 0;
    cpu_irq_raise(IRQ_FRAME, 0);
    cpu_step();
    ASSERT_EQ(cpu.int_pending, 1);
    cpu_take_interrupt();
    EXPECT_EQ(cpu.pc, TEST_IRQ);
    EXPECT_EQ(cpu.jammed, 1);
    // PC has moved away from the JAM opcode at $0300 and still does not advance, so the stopped
    // state does not depend on being at that address.
    cpu_step();
    EXPECT_EQ(cpu.pc, TEST_IRQ);
    // Reset: the reset vector, S three lower, A X Y kept.
    u8 s = cpu.s;
    nes_reset();
    EXPECT_EQ(cpu.jammed, 0);
    EXPECT_EQ(cpu.pc, TEST_RESET);
    // Taking the interrupt left S at $FA, so it is $F7 here. The cast keeps the expected value
    // within 8 bits should s be below 3.
    EXPECT_EQ(cpu.s, (u8)(s - 3));
    EXPECT_EQ(cpu.a, 0x11);
    EXPECT_EQ(cpu.x, 0x22);
    EXPECT_EQ(cpu.y, 0x33);
    EXPECT_EQ(cpu.flag_i, 1);
}

// A jammed CPU still advances 2 cycles a step, so frames keep ending on time
// (one NTSC frame is 29,780 or 29,781 CPU cycles).
TEST(CpuJam, FramesStillEnd)
{
    machine_fixture m;
    ram[0x300] = 0x02;
    cpu.pc = 0x300;
    nes_run_frame();
    EXPECT_EQ(cpu.jammed, 1);
    for (int i = 0; i < 3; i++) {
        u64 c0 = cpu.cycles;
        nes_run_frame();
        // The tolerance allows for the 2-cycle steps: a frame ends after the step that crosses its
        // boundary, so the overshoot varies from frame to frame.
        EXPECT_NEAR((double)(cpu.cycles - c0), 29780.5, 2.0);
        EXPECT_EQ(cpu.pc, 0x300);
    }
}

TEST(CpuPower, PowerOnState)
{
    machine_fixture m;
    EXPECT_EQ(cpu.pc, TEST_RESET);
    EXPECT_EQ(cpu.s, 0xFD);
    EXPECT_EQ(cpu.cycles, 7u);
    EXPECT_EQ(cpu_get_p(), 0x34);
    EXPECT_EQ(cpu.a | cpu.x | cpu.y, 0);
    // Three dots for each of the 7 cycles spent on the reset sequence.
    EXPECT_EQ(ppu.dot_clock, 21u);
    EXPECT_EQ(ppu.scanline, 0);
    EXPECT_EQ(ppu.dot, 21);
}

// A reset long after power-on runs the PPU 21 dots, not every dot since
// power-on (that catch-up would take minutes).
TEST(CpuPower, ResetAfterManyCyclesKeepsThePpuOnTime)
{
    machine_fixture m;
    cpu.cycles = 1000000000ull;
    cpu.nmi_pending = 1;
    cpu.irq_lines = IRQ_FRAME;
    nes_reset();
    EXPECT_EQ(cpu.cycles, 1000000007ull);
    EXPECT_EQ(ppu.dot_clock, 3000000021ull);
    EXPECT_EQ(ppu.scanline, 0);
    EXPECT_EQ(ppu.dot, 21);
    // Reset also drops the latched NMI and the asserted IRQ set above, so neither survives into
    // the restarted program.
    EXPECT_EQ(cpu.nmi_pending, 0);
    EXPECT_EQ(cpu.irq_lines, 0);
}

}  // namespace
