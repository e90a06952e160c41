// Static translator: turns the 8 KB PRG banks of one iNES dump into native
// units (C++ sources) for the dispatcher's unit table. One pipeline, one
// file per stage:
//   tr_read.cpp       read the dump through the cartridge loader, check it
//   tr_decode.cpp     decode every unit to a global fixpoint
//   tr_entries.cpp    seeds and their visiting order
//   tr_partition.cpp  group instructions into routines (1,200-instruction cap)
//   tr_name.cpp       number and name the routines, build the entry tables
//   tr_emit.cpp       emit one C++ source per unit
//   tr_table.cpp      emit the unit table and the dump's digest
//   tr_manifest.cpp   compare the result with a manifest file
//   tr_write.cpp      write the sources under temporary names, then rename
//   tr_util.cpp       settings, unit list, the run of all stages
//   tr_cli.cpp        command line, temporary names and the final renames
#pragma once
#include <cstdio>
#include <string>
#include <vector>
#include "core/common.h"

enum {
    TR_BANK_SIZE = 0x2000,
    TR_BANKS = 32,
    TR_MAX_UNITS = TR_BANKS * 4,
};

struct tr_routine {
    u16 lowest;                 // lowest entry address
    int number;                 // 1-based, in ascending order of lowest
    std::string name;           // r_bNN_WWWW_XXXX[_nmi][_irq]
    std::vector<u16> entries;   // ascending instruction addresses
};

struct tr_unit {
    int bank;
    int window;                 // 0 $8000, 1 $A000, 2 $C000, 3 $E000
    u16 base;                   // window base address
    std::string name;           // bNN_WWWW
    const u8 *rom;              // the bank's 8 KB
    u8 insn[TR_BANK_SIZE];      // 1: a translated instruction starts here
    u8 straddle[TR_BANK_SIZE];  // 1: reached, but the instruction runs past the window
    u8 seed[TR_BANK_SIZE];      // 1: a seed (slot, vector, transfer or JSR target)
    std::vector<u16> order;     // seeds in visiting order (set by tr_entries)
    int group[TR_BANK_SIZE];    // partition: group id of each instruction, -1 none
    std::vector<tr_routine> routines;
    u16 entry[TR_BANK_SIZE];    // entry table: 0 or routine number
};

// Translator settings; the defaults are the game's conventions.
struct tr_config {
    int brk_next;               // decoding goes on at BRK + brk_next (1 or 2)
    int cap;                    // instructions per routine at most
    std::vector<u16> first;     // $A000-window slots visited before the others
    std::vector<int> cells;     // unit list: bank * 4 + window
    std::string known_label;    // non-empty: also emit known_roms with the dump as first row
    std::string known_rows;     // further rows of known_roms (C initialisers)
    // Test-only faults of the emitted code, one per broken variant.
    int fault_branch_cycle;     // taken-branch page test on the branch's own address
    int fault_dummy_read;       // indexed stores and RMWs without their dummy read
    int fault_rom_stop;         // no stop after a write to $8000-$FFFF
    int fault_cli;              // CLI without i_prev/i_changed
    int fault_flags_late;       // flags of a read-modify-write stored after its writes
    int fault_double_sync;      // a second sync on a fall-through out of a routine
};

struct tr_state {
    std::vector<u8> prg;        // the whole PRG ROM
    int banks;
    std::string sha1;           // loader's digest of PRG + CHR
    std::vector<tr_unit *> units;
    tr_unit *fixed[4];          // unit of a fixed window (0 and 3), or NULL
    std::vector<std::string> errors;
};

extern tr_config tr_cfg;
extern tr_state tr;

void tr_defaults(void);
void tr_error(const char *fmt, ...);
int tr_parse_units(const char *text);   // "bank window" pairs, window as 8000/A000/C000/E000
std::string tr_hex4(unsigned v);

// tr_read.cpp
int tr_read_dump(const char *path);
int tr_set_prg(const u8 *prg, size_t size, const char *sha1);   // tests: a PRG image
void tr_free(void);

// tr_decode.cpp
enum { TR_FALL, TR_BRANCH, TR_JUMP, TR_CALL };
struct tr_flow {
    int n;
    u16 to[2];
    u8 kind[2];
};
int tr_insn_len(u8 op);
void tr_flow_of(const tr_unit *u, u16 addr, tr_flow *f);   // the edges leaving an instruction
int tr_in_window(const tr_unit *u, u16 addr);
void tr_visit(tr_unit *u, u16 addr);                        // queue an address for decoding
void tr_decode(void);

// tr_entries.cpp
void tr_seed(tr_unit *u, u16 addr);
void tr_transfer(u16 target);    // control leaves a window: seeds a fixed unit
void tr_initial_seeds(void);
void tr_order_seeds(void);
u16 tr_vector(int which);        // 0 NMI, 1 reset, 2 IRQ; 0 without an $E000 unit

// tr_partition.cpp
void tr_partition(void);

// tr_name.cpp
void tr_name(void);
int tr_check_tables(const tr_unit *u, const u16 *entry);   // every cell has its case

// tr_emit.cpp
std::string tr_emit_unit(const tr_unit *u);

// tr_table.cpp
std::string tr_emit_table(void);
std::string tr_emit_known(void);
std::string tr_emit_known_first(void);

// tr_manifest.cpp
int tr_check_manifest(const char *text, std::string *report);

// tr_write.cpp
int tr_write_outputs(const char *dir);
void tr_remove_outputs(const char *dir);
extern size_t (*tr_fwrite)(const void *, size_t, size_t, FILE *);   // seam for tests

// tr_util.cpp: the whole run, also used by tests.
int tr_translate(void);
