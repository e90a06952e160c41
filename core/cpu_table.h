// The 6502 opcode table: mnemonic, addressing mode and base cycles of all 256
// opcodes, read by the interpreter, the disassembler and the translator.
#pragma once
#include <cstddef>
#include "core/common.h"

enum cpu_addr_mode : u8 {
    AM_IMP,   // implied (BRK, JAM and the one-byte NOPs too)
    AM_ACC,   // accumulator
    AM_IMM,   // #$nn
    AM_ZP,    // $nn
    AM_ZPX,   // $nn,X
    AM_ZPY,   // $nn,Y
    AM_ABS,   // $nnnn
    AM_ABX,   // $nnnn,X
    AM_ABY,   // $nnnn,Y
    AM_IND,   // ($nnnn), JMP only
    AM_INX,   // ($nn,X)
    AM_INY,   // ($nn),Y
    AM_REL,   // branch offset
};

struct cpu_opinfo {
    const char *name;   // upper-case mnemonic ("LDA", "SLO", "JAM")
    u8 mode;            // cpu_addr_mode
    u8 cycles;          // base cycles: NMOS counts, 2 for JAM, before page-cross and branch extras
};

// cpu_table.cpp
int cpu_disasm(char *out, size_t size, u16 pc, u8 op, u8 lo, u8 hi);

extern const cpu_opinfo cpu_ops[256];

// Operand bytes after the opcode. BRK counts none here although it returns
// two bytes past itself (the byte after it is skipped, never read).
static inline int cpu_operand_len(u8 mode)
{
    switch (mode) {
    case AM_IMP:
    case AM_ACC:
        return 0;
    case AM_ABS:
    case AM_ABX:
    case AM_ABY:
    case AM_IND:
        return 2;
    default:
        return 1;
    }
}
