// The 6502 opcode table and a one-line disassembler over it.
#include "core/cpu_table.h"
#include <cstdio>

// Opcode order; four opcodes a line. The undocumented names follow the
// common NMOS usage (SLO RLA SRE RRA SAX LAX DCP ISC ANC ALR ARR ANE LXA SBX
// SHA SHX SHY TAS LAS JAM).
constexpr cpu_opinfo cpu_ops[256] = {
    /* 00 */ {"BRK", AM_IMP, 7}, {"ORA", AM_INX, 6}, {"JAM", AM_IMP, 2}, {"SLO", AM_INX, 8},
    /* 04 */ {"NOP", AM_ZP, 3}, {"ORA", AM_ZP, 3}, {"ASL", AM_ZP, 5}, {"SLO", AM_ZP, 5},
    /* 08 */ {"PHP", AM_IMP, 3}, {"ORA", AM_IMM, 2}, {"ASL", AM_ACC, 2}, {"ANC", AM_IMM, 2},
    /* 0C */ {"NOP", AM_ABS, 4}, {"ORA", AM_ABS, 4}, {"ASL", AM_ABS, 6}, {"SLO", AM_ABS, 6},
    /* 10 */ {"BPL", AM_REL, 2}, {"ORA", AM_INY, 5}, {"JAM", AM_IMP, 2}, {"SLO", AM_INY, 8},
    /* 14 */ {"NOP", AM_ZPX, 4}, {"ORA", AM_ZPX, 4}, {"ASL", AM_ZPX, 6}, {"SLO", AM_ZPX, 6},
    /* 18 */ {"CLC", AM_IMP, 2}, {"ORA", AM_ABY, 4}, {"NOP", AM_IMP, 2}, {"SLO", AM_ABY, 7},
    /* 1C */ {"NOP", AM_ABX, 4}, {"ORA", AM_ABX, 4}, {"ASL", AM_ABX, 7}, {"SLO", AM_ABX, 7},
    /* 20 */ {"JSR", AM_ABS, 6}, {"AND", AM_INX, 6}, {"JAM", AM_IMP, 2}, {"RLA", AM_INX, 8},
    /* 24 */ {"BIT", AM_ZP, 3}, {"AND", AM_ZP, 3}, {"ROL", AM_ZP, 5}, {"RLA", AM_ZP, 5},
    /* 28 */ {"PLP", AM_IMP, 4}, {"AND", AM_IMM, 2}, {"ROL", AM_ACC, 2}, {"ANC", AM_IMM, 2},
    /* 2C */ {"BIT", AM_ABS, 4}, {"AND", AM_ABS, 4}, {"ROL", AM_ABS, 6}, {"RLA", AM_ABS, 6},
    /* 30 */ {"BMI", AM_REL, 2}, {"AND", AM_INY, 5}, {"JAM", AM_IMP, 2}, {"RLA", AM_INY, 8},
    /* 34 */ {"NOP", AM_ZPX, 4}, {"AND", AM_ZPX, 4}, {"ROL", AM_ZPX, 6}, {"RLA", AM_ZPX, 6},
    /* 38 */ {"SEC", AM_IMP, 2}, {"AND", AM_ABY, 4}, {"NOP", AM_IMP, 2}, {"RLA", AM_ABY, 7},
    /* 3C */ {"NOP", AM_ABX, 4}, {"AND", AM_ABX, 4}, {"ROL", AM_ABX, 7}, {"RLA", AM_ABX, 7},
    /* 40 */ {"RTI", AM_IMP, 6}, {"EOR", AM_INX, 6}, {"JAM", AM_IMP, 2}, {"SRE", AM_INX, 8},
    /* 44 */ {"NOP", AM_ZP, 3}, {"EOR", AM_ZP, 3}, {"LSR", AM_ZP, 5}, {"SRE", AM_ZP, 5},
    /* 48 */ {"PHA", AM_IMP, 3}, {"EOR", AM_IMM, 2}, {"LSR", AM_ACC, 2}, {"ALR", AM_IMM, 2},
    /* 4C */ {"JMP", AM_ABS, 3}, {"EOR", AM_ABS, 4}, {"LSR", AM_ABS, 6}, {"SRE", AM_ABS, 6},
    /* 50 */ {"BVC", AM_REL, 2}, {"EOR", AM_INY, 5}, {"JAM", AM_IMP, 2}, {"SRE", AM_INY, 8},
    /* 54 */ {"NOP", AM_ZPX, 4}, {"EOR", AM_ZPX, 4}, {"LSR", AM_ZPX, 6}, {"SRE", AM_ZPX, 6},
    /* 58 */ {"CLI", AM_IMP, 2}, {"EOR", AM_ABY, 4}, {"NOP", AM_IMP, 2}, {"SRE", AM_ABY, 7},
    /* 5C */ {"NOP", AM_ABX, 4}, {"EOR", AM_ABX, 4}, {"LSR", AM_ABX, 7}, {"SRE", AM_ABX, 7},
    /* 60 */ {"RTS", AM_IMP, 6}, {"ADC", AM_INX, 6}, {"JAM", AM_IMP, 2}, {"RRA", AM_INX, 8},
    /* 64 */ {"NOP", AM_ZP, 3}, {"ADC", AM_ZP, 3}, {"ROR", AM_ZP, 5}, {"RRA", AM_ZP, 5},
    /* 68 */ {"PLA", AM_IMP, 4}, {"ADC", AM_IMM, 2}, {"ROR", AM_ACC, 2}, {"ARR", AM_IMM, 2},
    /* 6C */ {"JMP", AM_IND, 5}, {"ADC", AM_ABS, 4}, {"ROR", AM_ABS, 6}, {"RRA", AM_ABS, 6},
    /* 70 */ {"BVS", AM_REL, 2}, {"ADC", AM_INY, 5}, {"JAM", AM_IMP, 2}, {"RRA", AM_INY, 8},
    /* 74 */ {"NOP", AM_ZPX, 4}, {"ADC", AM_ZPX, 4}, {"ROR", AM_ZPX, 6}, {"RRA", AM_ZPX, 6},
    /* 78 */ {"SEI", AM_IMP, 2}, {"ADC", AM_ABY, 4}, {"NOP", AM_IMP, 2}, {"RRA", AM_ABY, 7},
    /* 7C */ {"NOP", AM_ABX, 4}, {"ADC", AM_ABX, 4}, {"ROR", AM_ABX, 7}, {"RRA", AM_ABX, 7},
    /* 80 */ {"NOP", AM_IMM, 2}, {"STA", AM_INX, 6}, {"NOP", AM_IMM, 2}, {"SAX", AM_INX, 6},
    /* 84 */ {"STY", AM_ZP, 3}, {"STA", AM_ZP, 3}, {"STX", AM_ZP, 3}, {"SAX", AM_ZP, 3},
    /* 88 */ {"DEY", AM_IMP, 2}, {"NOP", AM_IMM, 2}, {"TXA", AM_IMP, 2}, {"ANE", AM_IMM, 2},
    /* 8C */ {"STY", AM_ABS, 4}, {"STA", AM_ABS, 4}, {"STX", AM_ABS, 4}, {"SAX", AM_ABS, 4},
    /* 90 */ {"BCC", AM_REL, 2}, {"STA", AM_INY, 6}, {"JAM", AM_IMP, 2}, {"SHA", AM_INY, 6},
    /* 94 */ {"STY", AM_ZPX, 4}, {"STA", AM_ZPX, 4}, {"STX", AM_ZPY, 4}, {"SAX", AM_ZPY, 4},
    /* 98 */ {"TYA", AM_IMP, 2}, {"STA", AM_ABY, 5}, {"TXS", AM_IMP, 2}, {"TAS", AM_ABY, 5},
    /* 9C */ {"SHY", AM_ABX, 5}, {"STA", AM_ABX, 5}, {"SHX", AM_ABY, 5}, {"SHA", AM_ABY, 5},
    /* A0 */ {"LDY", AM_IMM, 2}, {"LDA", AM_INX, 6}, {"LDX", AM_IMM, 2}, {"LAX", AM_INX, 6},
    /* A4 */ {"LDY", AM_ZP, 3}, {"LDA", AM_ZP, 3}, {"LDX", AM_ZP, 3}, {"LAX", AM_ZP, 3},
    /* A8 */ {"TAY", AM_IMP, 2}, {"LDA", AM_IMM, 2}, {"TAX", AM_IMP, 2}, {"LXA", AM_IMM, 2},
    /* AC */ {"LDY", AM_ABS, 4}, {"LDA", AM_ABS, 4}, {"LDX", AM_ABS, 4}, {"LAX", AM_ABS, 4},
    /* B0 */ {"BCS", AM_REL, 2}, {"LDA", AM_INY, 5}, {"JAM", AM_IMP, 2}, {"LAX", AM_INY, 5},
    /* B4 */ {"LDY", AM_ZPX, 4}, {"LDA", AM_ZPX, 4}, {"LDX", AM_ZPY, 4}, {"LAX", AM_ZPY, 4},
    /* B8 */ {"CLV", AM_IMP, 2}, {"LDA", AM_ABY, 4}, {"TSX", AM_IMP, 2}, {"LAS", AM_ABY, 4},
    /* BC */ {"LDY", AM_ABX, 4}, {"LDA", AM_ABX, 4}, {"LDX", AM_ABY, 4}, {"LAX", AM_ABY, 4},
    /* C0 */ {"CPY", AM_IMM, 2}, {"CMP", AM_INX, 6}, {"NOP", AM_IMM, 2}, {"DCP", AM_INX, 8},
    /* C4 */ {"CPY", AM_ZP, 3}, {"CMP", AM_ZP, 3}, {"DEC", AM_ZP, 5}, {"DCP", AM_ZP, 5},
    /* C8 */ {"INY", AM_IMP, 2}, {"CMP", AM_IMM, 2}, {"DEX", AM_IMP, 2}, {"SBX", AM_IMM, 2},
    /* CC */ {"CPY", AM_ABS, 4}, {"CMP", AM_ABS, 4}, {"DEC", AM_ABS, 6}, {"DCP", AM_ABS, 6},
    /* D0 */ {"BNE", AM_REL, 2}, {"CMP", AM_INY, 5}, {"JAM", AM_IMP, 2}, {"DCP", AM_INY, 8},
    /* D4 */ {"NOP", AM_ZPX, 4}, {"CMP", AM_ZPX, 4}, {"DEC", AM_ZPX, 6}, {"DCP", AM_ZPX, 6},
    /* D8 */ {"CLD", AM_IMP, 2}, {"CMP", AM_ABY, 4}, {"NOP", AM_IMP, 2}, {"DCP", AM_ABY, 7},
    /* DC */ {"NOP", AM_ABX, 4}, {"CMP", AM_ABX, 4}, {"DEC", AM_ABX, 7}, {"DCP", AM_ABX, 7},
    /* E0 */ {"CPX", AM_IMM, 2}, {"SBC", AM_INX, 6}, {"NOP", AM_IMM, 2}, {"ISC", AM_INX, 8},
    /* E4 */ {"CPX", AM_ZP, 3}, {"SBC", AM_ZP, 3}, {"INC", AM_ZP, 5}, {"ISC", AM_ZP, 5},
    /* E8 */ {"INX", AM_IMP, 2}, {"SBC", AM_IMM, 2}, {"NOP", AM_IMP, 2}, {"SBC", AM_IMM, 2},
    /* EC */ {"CPX", AM_ABS, 4}, {"SBC", AM_ABS, 4}, {"INC", AM_ABS, 6}, {"ISC", AM_ABS, 6},
    /* F0 */ {"BEQ", AM_REL, 2}, {"SBC", AM_INY, 5}, {"JAM", AM_IMP, 2}, {"ISC", AM_INY, 8},
    /* F4 */ {"NOP", AM_ZPX, 4}, {"SBC", AM_ZPX, 4}, {"INC", AM_ZPX, 6}, {"ISC", AM_ZPX, 6},
    /* F8 */ {"SED", AM_IMP, 2}, {"SBC", AM_ABY, 4}, {"NOP", AM_IMP, 2}, {"ISC", AM_ABY, 7},
    /* FC */ {"NOP", AM_ABX, 4}, {"SBC", AM_ABX, 4}, {"INC", AM_ABX, 7}, {"ISC", AM_ABX, 7},
};

// Formats one instruction ("LDA $20F2,X", "BNE $C0F4") into out; lo and hi are
// the bytes after the opcode (ignored where the mode has fewer). Returns the
// instruction's length in bytes.
int cpu_disasm(char *out, size_t size, u16 pc, u8 op, u8 lo, u8 hi)
{
    // The opcode is a u8, so it can't index outside the 256 entries and needs no range check.
    const cpu_opinfo &o = cpu_ops[op];
    // Operand words are stored low byte first: lo = $F2 and hi = $20 give $20F2. Two bytes can't
    // exceed $FFFF, so %04X below prints exactly four digits.
    unsigned w = (unsigned)(lo | hi << 8);
    // The mode alone picks the operand syntax. snprintf cuts the text off at size and its result
    // is dropped, so a short buffer shortens the text without changing the length returned.
    switch (o.mode) {
    // The A tells the register form from the memory forms of the same mnemonic: opcode $0A gives
    // "ASL A", $06 gives "ASL $nn".
    case AM_ACC: snprintf(out, size, "%s A", o.name); break;
    // Undocumented NOPs such as $80 come through here too. Their operand is shown because it takes
    // up a byte of the instruction.
    case AM_IMM: snprintf(out, size, "%s #$%02X", o.name, lo); break;
    // Two digits mark the zero-page encoding. The same location through an absolute opcode prints
    // four, "LDA $12" against "LDA $0012", so the text still shows which encoding and length was
    // used.
    case AM_ZP:  snprintf(out, size, "%s $%02X", o.name, lo); break;
    case AM_ZPX: snprintf(out, size, "%s $%02X,X", o.name, lo); break;
    // In the table only STX, LDX, SAX and LAX use this mode; they index by Y because X is the
    // register being stored or loaded.
    case AM_ZPY: snprintf(out, size, "%s $%02X,Y", o.name, lo); break;
    // JSR and the direct JMP land here as well, so for them the number is the jump target and not
    // a data address.
    case AM_ABS: snprintf(out, size, "%s $%04X", o.name, w); break;
    // The base address is printed as encoded. The index registers aren't known here, so the
    // effective address can't be shown.
    case AM_ABX: snprintf(out, size, "%s $%04X,X", o.name, w); break;
    case AM_ABY: snprintf(out, size, "%s $%04X,Y", o.name, w); break;
    // Shows where the pointer lies, not where the jump ends up, since no memory is read here.
    case AM_IND: snprintf(out, size, "%s ($%04X)", o.name, w); break;
    // X sits inside the parentheses because it is added to the zero-page address before the
    // pointer is fetched. In the next case Y sits outside because it is added to the fetched
    // pointer.
    case AM_INX: snprintf(out, size, "%s ($%02X,X)", o.name, lo); break;
    case AM_INY: snprintf(out, size, "%s ($%02X),Y", o.name, lo); break;
    // pc is the address of the opcode, and the signed offset counts from the next instruction, two
    // bytes on. With pc = $C100 and lo = $F2 (-14) the target is $C102 - 14 = $C0F4. The mask
    // wraps the sum to 16 bits: pc = $0000 with lo = $80 gives -126, which prints as $FF82 and not
    // as eight digits.
    case AM_REL: snprintf(out, size, "%s $%04X", o.name, (unsigned)((pc + 2 + (s8)lo) & 0xFFFF)); break;
    // Implied instructions are the bare mnemonic, and lo and hi are ignored. BRK is among them, so
    // its skipped byte doesn't appear in the text.
    default:     snprintf(out, size, "%s", o.name); break;
    }
    // One for the opcode plus zero to two operand bytes, so the result is 1 to 3. BRK yields 1: a
    // listing that advances by this value shows the byte after BRK as an instruction of its own.
    return 1 + cpu_operand_len(o.mode);
}
