// Lockstep proof of the translated code: the cartridge runs twice from
// power-on with the same scripted pad input, first in native mode (every
// dispatch a native routine or one interpreter step), then interpreted only.
// The interpreted run is checked against the native one as it goes: every
// slow-bus access in order (address, value, direction, cycle count and the
// registers at the access), the cycle and instruction counts and a digest of
// the machine records at every native stop, and the picture at every frame
// end. The first difference is reported with the routine, the instruction,
// the nearest case label and the first differing byte, and the run fails.
//
//   lockstep_NAME CART [--frames N] [--labels FILE] [--expect-case LABEL]
// --expect-case: the run must fail, and in the case named LABEL (used by the
// deliberately broken translator variants).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "core/apu.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/cpu_ops.h"
#include "core/mapper.h"
#include "core/mem.h"
#include "core/ppu.h"
#include "core/recomp.h"
#include "core/state.h"
#include "core/sys.h"

namespace {

// One slow-bus access with the registers as they stood when it happened. make_access fills the
// fields one by one, so padding bytes stay undefined and two records must be compared field by
// field, as check_access does.
struct access {
    u64 cycles;
    u16 addr;
    u8 value;
    u8 write;
    u8 a, x, y, s, p;
};

// One pass of the dispatch loop in run_native. The counts and the digest are taken after the pass,
// while pc, first_access, cell and routine describe its start. A routine of 0 means the start
// address had no entry in a unit.
struct stop {
    u64 instructions;
    u64 cycles;
    u64 digest;
    u32 first_access;   // index of its first access
    u16 pc;             // where the dispatch began
    u8 native;          // 1: a native routine ran, 0: one interpreter step
    u8 cell;            // unit-table cell of the routine
    u16 routine;        // routine number in its unit
};

// Written once for each frame the native run completes. The stop count is cumulative, so the
// interpreted run can compare it directly with its own stop index.
struct frame_mark {
    u32 stops;          // stops before the frame end
    u64 picture;
    u64 digest;
};

// The native run appends to these three lists and the interpreted run reads them by index. They
// are swapped out while a failing stop is replayed, because run_native both appends to them and
// measures its limit by the size of stops.
std::vector<access> accesses;
std::vector<stop> stops;
std::vector<frame_mark> frames;

// Checking state of the interpreted run.
size_t next_access;
int failed;
std::string failure;
u16 interp_pc;          // address of the instruction being interpreted

// Hashes eight bytes at a time and then any tail bytewise. The result of one call can be the seed
// of the next, which is how digest_now joins two blocks. Words are read in host byte order, so
// digests are comparable only between runs on the same kind of host, as here within one process.
u64 mix(u64 h, const void *data, size_t n)
{
    const u8 *p = (const u8 *)data;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        u64 w;
        memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    for (; i < n; i++)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// The machine records that behaviour depends on; native_calls,
// fallback_steps and native_mode differ between the runs by design.
struct snapshot {
    cpu_regs c;
    u8 ram[2048];
    u8 prg_ram[8192];
    u8 mapper_regs[offsetof(mapper_state, prg_ptr)];
    u16 prg_bank[4];
    u8 ppu_span[offsetof(ppu_state, frame)];
    u64 sys_instructions, sys_irq_clocks, sys_irqs_taken, sys_frames;
    u8 pad_shift[2], strobe;
};

// Zeroes the record first and copies the CPU member by member, so the padding of the snapshot is
// the same in both runs and its raw bytes can be hashed. A CPU field left out here would be zero
// on both sides, and this record would not show a difference in it.
void take(snapshot *s)
{
    memset(s, 0, sizeof *s);
    s->c.a = cpu.a; s->c.x = cpu.x; s->c.y = cpu.y; s->c.s = cpu.s; s->c.pc = cpu.pc;
    s->c.flag_c = cpu.flag_c; s->c.flag_z = cpu.flag_z; s->c.flag_i = cpu.flag_i;
    s->c.flag_d = cpu.flag_d; s->c.flag_v = cpu.flag_v; s->c.flag_n = cpu.flag_n;
    s->c.cycles = cpu.cycles; s->c.nmi_pending = cpu.nmi_pending; s->c.nmi_line = cpu.nmi_line;
    s->c.irq_lines = cpu.irq_lines; s->c.jammed = cpu.jammed; s->c.bus_latch = cpu.bus_latch;
    s->c.i_prev = cpu.i_prev; s->c.i_changed = cpu.i_changed; s->c.int_pending = cpu.int_pending;
    s->c.nmi_cycle = cpu.nmi_cycle; s->c.irq_cycle = cpu.irq_cycle;
    memcpy(s->ram, ram, sizeof s->ram);
    memcpy(s->prg_ram, cart.prg_ram, sizeof s->prg_ram);
    memcpy(s->mapper_regs, &mapper, sizeof s->mapper_regs);
    memcpy(s->prg_bank, mapper.prg_bank, sizeof s->prg_bank);
    memcpy(s->ppu_span, &ppu, sizeof s->ppu_span);
    s->sys_instructions = sys.instructions;
    s->sys_irq_clocks = sys.irq_clocks;
    s->sys_irqs_taken = sys.irqs_taken;
    s->sys_frames = sys.frames;
    s->pad_shift[0] = sys.pad_shift[0];
    s->pad_shift[1] = sys.pad_shift[1];
    s->strobe = sys.strobe;
}

// The records above and the whole save-state block.
u8 state_block[STATE_BLOCK_SIZE];

// Hashes the snapshot and uses that result as the seed for the save-state block, so one number
// covers both. Each call overwrites state_block, which is why the replay in main saves its states
// into buffers of its own.
u64 digest_now(void)
{
    static snapshot s;
    take(&s);
    nes_state_save(state_block, sizeof state_block);
    return mix(mix(0xCBF29CE484222325ull, &s, sizeof s), state_block, sizeof state_block);
}

// Names the first byte in which two snapshots differ.
std::string first_difference(const snapshot &n, const snapshot &i)
{
    char b[200];
    struct field { const char *name; u64 nv, iv; };
    const field f[] = {
        {"a", n.c.a, i.c.a}, {"x", n.c.x, i.c.x}, {"y", n.c.y, i.c.y}, {"s", n.c.s, i.c.s},
        {"pc", n.c.pc, i.c.pc}, {"flag_c", n.c.flag_c, i.c.flag_c}, {"flag_z", n.c.flag_z, i.c.flag_z},
        {"flag_i", n.c.flag_i, i.c.flag_i}, {"flag_d", n.c.flag_d, i.c.flag_d},
        {"flag_v", n.c.flag_v, i.c.flag_v}, {"flag_n", n.c.flag_n, i.c.flag_n},
        {"cycles", n.c.cycles, i.c.cycles}, {"nmi_pending", n.c.nmi_pending, i.c.nmi_pending},
        {"nmi_line", n.c.nmi_line, i.c.nmi_line}, {"irq_lines", n.c.irq_lines, i.c.irq_lines},
        {"jammed", n.c.jammed, i.c.jammed}, {"bus_latch", n.c.bus_latch, i.c.bus_latch},
        {"i_prev", n.c.i_prev, i.c.i_prev}, {"i_changed", n.c.i_changed, i.c.i_changed},
        {"int_pending", n.c.int_pending, i.c.int_pending}, {"nmi_cycle", n.c.nmi_cycle, i.c.nmi_cycle},
        {"irq_cycle", n.c.irq_cycle, i.c.irq_cycle},
        {"sys.instructions", n.sys_instructions, i.sys_instructions},
        {"sys.irq_clocks", n.sys_irq_clocks, i.sys_irq_clocks},
        {"sys.irqs_taken", n.sys_irqs_taken, i.sys_irqs_taken},
        {"sys.strobe", n.strobe, i.strobe},
        {"sys.pad_shift[0]", n.pad_shift[0], i.pad_shift[0]},
    };
    for (const field &x : f)
        if (x.nv != x.iv) {
            snprintf(b, sizeof b, "cpu/sys field %s: native $%llX, interpreter $%llX", x.name,
                     (unsigned long long)x.nv, (unsigned long long)x.iv);
            return b;
        }
    // Returns an empty string when the ranges are equal, which lets the chain below stop at the
    // first range that has a difference.
    auto bytes = [&](const char *what, const u8 *p, const u8 *q, size_t len) -> std::string {
        for (size_t k = 0; k < len; k++)
            if (p[k] != q[k]) {
                snprintf(b, sizeof b, "%s byte $%04zX: native $%02X, interpreter $%02X", what, k, p[k], q[k]);
                return b;
            }
        return "";
    };
    std::string r;
    if (!(r = bytes("ram", n.ram, i.ram, sizeof n.ram)).empty()) return r;
    if (!(r = bytes("prg_ram", n.prg_ram, i.prg_ram, sizeof n.prg_ram)).empty()) return r;
    if (!(r = bytes("mapper", n.mapper_regs, i.mapper_regs, sizeof n.mapper_regs)).empty()) return r;
    if (!(r = bytes("mapper.prg_bank", (const u8 *)n.prg_bank, (const u8 *)i.prg_bank, sizeof n.prg_bank)).empty()) return r;
    if (!(r = bytes("ppu", n.ppu_span, i.ppu_span, sizeof n.ppu_span)).empty()) return r;
    // main tests whether the result starts with "no byte" to decide if it must search the
    // save-state blocks as well, so this wording and that test have to change together.
    return "no byte differs in the compared records";
}

// Region labels from ld65's VICE label file ("al 00E123 .case_cli"): case_*
// marks a case, code_* ordinary code after one.
struct label {
    u16 addr;
    std::string name;
};
std::vector<label> labels;

void read_labels(const char *path)
{
    FILE *f = fopen(path, "r");
    if (!f) {
        fprintf(stderr, "lockstep: cannot read labels %s\n", path);
        exit(2);
    }
    char line[256];
    while (fgets(line, sizeof line, f)) {
        unsigned a;
        char name[200];
        // The width 199 leaves room for the terminating zero in name. The address is cut to its
        // low 16 bits, so 00E123 becomes $E123 and can be compared with a program counter.
        if (sscanf(line, "al %x .%199s", &a, name) == 2 &&
            (!strncmp(name, "case_", 5) || !strncmp(name, "code_", 5)))
            labels.push_back({(u16)a, name});
    }
    fclose(f);
}

// Picks the label with the highest address that is not above pc, so the labels need no sorting.
// With labels at $E100 and $E123, pc $E130 gives the one at $E123. If two labels share an address,
// the first one read wins.
std::string case_of(u16 pc)
{
    const label *best = nullptr;
    for (const label &l : labels)
        if (l.addr <= pc && (!best || l.addr > best->addr))
            best = &l;
    return best ? best->name : "none";
}

// Builds the routine's name from the cell number, which is bank * 4 + window, and the lowest
// address whose entry holds the routine number. Cell 127 is bank 31 in window 3, base $E000; if
// offset 1 is the lowest entry, the name is r_b31_E000_E001.
std::string routine_name(const stop &st)
{
    char b[80];
    if (!st.native) {
        snprintf(b, sizeof b, "interpreter step at $%04X", st.pc);
        return b;
    }
    const recomp_unit *u = recomp_units[st.cell];
    unsigned lowest = 0;
    for (unsigned off = 0; off < 0x2000; off++)
        if (u->entry[off] == st.routine) {
            lowest = off;
            break;
        }
    unsigned base = 0x8000 + (st.cell & 3) * 0x2000;
    snprintf(b, sizeof b, "r_b%02u_%04X_%04X (routine %u, entered at $%04X)", st.cell / 4, base,
             base + lowest, st.routine, st.pc);
    return b;
}

// Binary search for the last stop whose first_access is not above k. Stops without accesses share
// their index with the following stop, so the last match is the one that made the access: with
// first_access 0, 3, 3, 5 and k = 3 the result is stop 2. An empty list gives 0, which fail checks
// against the size.
size_t stop_of_access(size_t k)
{
    size_t lo = 0, hi = stops.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (stops[mid].first_access <= k)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// Keeps only the first failure, since later differences may merely follow from it. The "case:
// NAME" part of the text is what main searches for under --expect-case, so both places must use
// the same form.
void fail(const std::string &what, size_t stop_index, u16 pc)
{
    if (failed)
        return;
    failed = 1;
    char b[160];
    snprintf(b, sizeof b, "; instruction $%04X; case: %s", pc, case_of(pc).c_str());
    failure = what + "; routine " +
              (stop_index < stops.size() ? routine_name(stops[stop_index]) : std::string("none")) + b;
}

access make_access(u16 addr, u8 value, int write)
{
    access e;
    e.cycles = cpu.cycles;
    e.addr = addr;
    e.value = value;
    e.write = (u8)write;
    e.a = cpu.a;
    e.x = cpu.x;
    e.y = cpu.y;
    e.s = cpu.s;
    e.p = cpu_get_p();
    return e;
}

void record_access(u16 addr, u8 value, int write)
{
    accesses.push_back(make_access(addr, value, write));
}

size_t current_stop;   // interpreted run: the native stop being replayed
u64 fallback_with_entry;   // native run: interpreter steps at an address with an entry

// Bus hook of the interpreted run: compares each access with the native one at the same index. It
// cannot stop the CPU, so it only sets failed, and the loop in main tests that after the step.
// Accesses that the interpreter leaves out show up here as a mismatch with a later one, or in the
// count check at the stop.
void check_access(u16 addr, u8 value, int write)
{
    if (failed)
        return;
    access got = make_access(addr, value, write);
    char b[400];
    if (next_access >= accesses.size()) {
        snprintf(b, sizeof b, "access %zu: the interpreter %s $%04X = $%02X, the native run made no more accesses",
                 next_access, write ? "writes" : "reads", addr, value);
        // There is no native record to look up for a surplus access, so the stop being replayed is
        // named instead.
        fail(b, current_stop, interp_pc);
        return;
    }
    const access &want = accesses[next_access];
    if (memcmp(&want.cycles, &got.cycles, sizeof got.cycles) != 0 || want.addr != got.addr ||
        want.value != got.value || want.write != got.write || want.a != got.a || want.x != got.x ||
        want.y != got.y || want.s != got.s || want.p != got.p) {
        snprintf(b, sizeof b,
                 "access %zu differs: native %s $%04X = $%02X at cycle %llu (A=%02X X=%02X Y=%02X S=%02X P=%02X), "
                 "interpreter %s $%04X = $%02X at cycle %llu (A=%02X X=%02X Y=%02X S=%02X P=%02X)",
                 next_access, want.write ? "write" : "read", want.addr, want.value,
                 (unsigned long long)want.cycles, want.a, want.x, want.y, want.s, want.p,
                 got.write ? "write" : "read", got.addr, got.value, (unsigned long long)got.cycles, got.a,
                 got.x, got.y, got.s, got.p);
        // The routine is found through the access index, which names the stop that recorded this
        // access in the native run.
        fail(b, stop_of_access(next_access), interp_pc);
    }
    next_access++;
}

// Depends on nothing but the frame number, so the native run, the interpreted run and a replay all
// get the same input. Frame 0 gives 0x08 | 0x10 | 0x01 = 0x19; frame 12 gives 0x10 | 0x02 = 0x12.
u8 pad_script(long f)
{
    // Start now and then, the directions in turn, A and B in bursts.
    u8 p = 0;
    if (f % 97 < 3)
        p |= 0x08;
    p |= (u8)(0x10 << ((f / 20) % 4));
    if ((f / 7) % 5 == 0)
        p |= 0x01;
    if ((f / 11) % 6 == 1)
        p |= 0x02;
    return p;
}

// The snapshot's PPU span ends where the frame buffer begins, so the picture gets a digest of its
// own, taken at frame ends.
u64 picture_digest(void)
{
    return mix(0xCBF29CE484222325ull, ppu.frame, sizeof ppu.frame);
}

// Clearing sys also resets native_mode, so the caller has to set the mode after this call, and
// must copy out any counters it still needs before the next one.
int load(const char *cart_path)
{
    // The counters survive a load; each run starts from zero.
    sys = sys_state{};
    if (nes_load(cart_path) != 0) {
        fprintf(stderr, "lockstep: cannot load %s\n", cart_path);
        return -1;
    }
    return 0;
}

// Native run: every dispatch is a stop.
void run_native(long nframes, size_t stop_limit)
{
    sys.native_mode = 1;
    for (long f = 0; f < nframes && stops.size() < stop_limit; f++) {
        nes_set_pad(0, pad_script(f));
        sys.frames++;
        ppu.frame_done = 0;
        do {
            // A pending interrupt is taken before the stop is filled in, so that pc and
            // first_access describe the dispatch that follows it. The interpreted loop takes
            // interrupts at the same place before its step.
            if (cpu.int_pending)
                cpu_take_interrupt();
            stop st;
            st.first_access = (u32)accesses.size();
            st.pc = cpu.pc;
            st.native = 0;
            st.cell = 0;
            st.routine = 0;
            // The entry is looked up before the routine runs, because the routine may switch
            // banks. For pc $E001 with bank 31 mapped there, w is 3, the cell is 127 and the
            // offset is 1. Addresses below $8000 must be kept out: $7F00 would also give window 3.
            if (cpu.pc >= 0x8000 && !cpu.jammed) {
                int w = (cpu.pc >> 13) & 3;
                const recomp_unit *u = recomp_units[mapper.prg_bank[w] * 4 + w];
                if (u && u->entry[cpu.pc & 0x1FFF]) {
                    st.cell = (u8)(mapper.prg_bank[w] * 4 + w);
                    st.routine = u->entry[cpu.pc & 0x1FFF];
                }
            }
            u64 c0 = cpu.cycles;
            u16 pc0 = cpu.pc;
            // A routine entered at an address it has no case for returns without changing
            // anything. Such a dispatch counts as not run and is interpreted instead; without the
            // test on pc and cycles the loop would repeat it without progress.
            if (recomp_run() && (cpu.pc != pc0 || cpu.cycles != c0)) {
                st.native = 1;
            } else {
                if (st.routine)
                    fallback_with_entry++;   // an entry that did not run natively
                cpu_step();
                sys.fallback_steps++;
            }
            st.instructions = sys.instructions;
            st.cycles = cpu.cycles;
            st.digest = digest_now();
            stops.push_back(st);
            // With a limit of si + 1 the function returns right after stop si, leaving the machine
            // in the state that stop's digest was taken from. The replay in main relies on this.
            if (stops.size() >= stop_limit)
                return;
        } while (!ppu.frame_done);
        frames.push_back({(u32)stops.size(), picture_digest(), digest_now()});
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: lockstep CART [--frames N] [--labels FILE] [--expect-case LABEL]\n");
        return 2;
    }
    const char *cart_path = argv[1];
    long nframes = 600;
    const char *expect = nullptr;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--frames"))
            nframes = atol(argv[i + 1]);
        else if (!strcmp(argv[i], "--labels"))
            read_labels(argv[i + 1]);
        else if (!strcmp(argv[i], "--expect-case"))
            expect = argv[i + 1];
        else {
            fprintf(stderr, "lockstep: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (load(cart_path) != 0)
        return 2;
    // The units are valid only for the exact image they were translated from, so a different hash
    // ends the program with status 2, which is kept apart from status 1 for a failed comparison.
    if (!recomp_rom_sha1 || strcmp(recomp_rom_sha1, cart.sha1_hex) != 0) {
        fprintf(stderr, "lockstep: %s is not the dump the units were translated from\n", cart_path);
        return 2;
    }
    if (!cart.mmc6) {
        fprintf(stderr, "lockstep: %s is not on the MMC6 board: is it listed as known?\n", cart_path);
        return 2;
    }

    // The hook is installed after the load in both runs, so accesses made while loading are not
    // counted and the two sequences start at the same index.
    mem_trace = record_access;
    run_native(nframes, (size_t)-1);
    mem_trace = nullptr;
    // Copied now because the second load clears sys.
    u64 native_instructions = sys.instructions, fallback = sys.fallback_steps, calls = sys.native_calls;

    // Interpreted run from the same power-on state.
    if (load(cart_path) != 0)
        return 2;
    sys.native_mode = 0;
    mem_trace = check_access;
    size_t si = 0, fi = 0;
    snapshot native_state, interp_state;
    for (long f = 0; f < nframes && !failed; f++) {
        nes_set_pad(0, pad_script(f));
        sys.frames++;
        ppu.frame_done = 0;
        do {
            if (cpu.int_pending)
                cpu_take_interrupt();
            current_stop = si;
            interp_pc = cpu.pc;
            cpu_step();
            if (failed)
                break;
            if (si >= stops.size()) {
                fail("the interpreted run goes on after the native run ended", si, interp_pc);
                break;
            }
            const stop &st = stops[si];
            // The interpreter advances one instruction at a time while a native stop may cover
            // several, so nothing is compared until the instruction counts meet. If the previous
            // stop ended at 100 and this one at 103, the steps to 101 and 102 are passed over. The
            // continue still evaluates the loop condition, so a frame that ends inside a stop
            // leaves si short and is caught below.
            if (sys.instructions < st.instructions)
                continue;
            char b[200];
            // The number of accesses so far must equal the start index of the next stop, or the
            // total at the last stop. This finds native accesses that the interpreter did not
            // make, which check_access alone cannot see at the end of a stop.
            if (cpu.cycles != st.cycles || next_access != (si + 1 < stops.size() ? stops[si + 1].first_access : accesses.size())) {
                snprintf(b, sizeof b, "stop %zu: cycles native %llu interpreter %llu, accesses native %u interpreter %zu",
                         si, (unsigned long long)st.cycles, (unsigned long long)cpu.cycles,
                         si + 1 < stops.size() ? stops[si + 1].first_access : (u32)accesses.size(), next_access);
                fail(b, si, interp_pc);
            } else if (digest_now() != st.digest) {
                // Replay the native run to this stop to name the first byte.
                take(&interp_state);
                static u8 interp_block[STATE_BLOCK_SIZE];
                nes_state_save(interp_block, sizeof interp_block);
                mem_trace = nullptr;
                std::vector<access> keep_a;
                keep_a.swap(accesses);
                std::vector<stop> keep_s;
                // Swapping vectors keeps references to their elements valid, so st still refers to
                // the original record and can be used in the message below.
                keep_s.swap(stops);
                std::vector<frame_mark> keep_f;
                keep_f.swap(frames);
                load(cart_path);
                mem_trace = record_access;
                run_native(nframes, si + 1);
                mem_trace = nullptr;
                take(&native_state);
                static u8 native_block[STATE_BLOCK_SIZE];
                nes_state_save(native_block, sizeof native_block);
                // The original lists must be back before fail is called, since it takes the
                // routine's name from stops.
                accesses.swap(keep_a);
                stops.swap(keep_s);
                frames.swap(keep_f);
                snprintf(b, sizeof b, "stop %zu (instruction %llu): machine state differs: ", si,
                         (unsigned long long)st.instructions);
                std::string what = first_difference(native_state, interp_state);
                // Runs only if the snapshots were equal. Setting what to a message with another
                // beginning also ends the loop, so the first differing byte is the one reported.
                for (size_t k = 0; k < STATE_BLOCK_SIZE && what.find("no byte") == 0; k++)
                    if (native_block[k] != interp_block[k]) {
                        char d[120];
                        snprintf(d, sizeof d, "save-state block byte $%04zX: native $%02X, interpreter $%02X", k,
                                 native_block[k], interp_block[k]);
                        what = d;
                    }
                fail(b + what, si, interp_pc);
                // The machine now holds the replayed native state, so the interpreted run cannot
                // go on from here.
                break;
            }
            si++;
        } while (!ppu.frame_done && !failed);
        if (failed)
            break;
        // At this point si is the number of stops fully matched. It has to equal the native count
        // at the same frame end, otherwise one run finished the frame earlier than the other.
        if (fi >= frames.size() || frames[fi].stops != si) {
            // Names the last matched stop; the test for zero keeps the unsigned index from
            // wrapping.
            fail("frame end: the runs end the frame at different stops", si ? si - 1 : 0, interp_pc);
            break;
        }
        if (frames[fi].picture != picture_digest()) {
            fail("frame end: the pictures differ", si ? si - 1 : 0, interp_pc);
            break;
        }
        fi++;
    }
    mem_trace = nullptr;

    printf("lockstep: %s: %ld frames, %zu native stops, %zu bus accesses, %llu instructions "
           "(%llu interpreted in native mode, %llu native calls)\n",
           cart_path, nframes, stops.size(), accesses.size(), (unsigned long long)native_instructions,
           (unsigned long long)fallback, (unsigned long long)calls);
    // Agreement proves nothing about a routine that was interpreted in both runs, so a skipped
    // entry fails the run even when no difference was found. This message names no case and
    // therefore cannot satisfy --expect-case.
    if (!failed && fallback_with_entry) {
        failed = 1;
        failure = std::to_string(fallback_with_entry) + " interpreter steps at addresses with a native entry";
    }
    if (failed) {
        printf("lockstep: FAILED: %s\n", failure.c_str());
        if (expect) {
            std::string c = "case: " + std::string(expect);
            if (failure.find(c) != std::string::npos) {
                printf("lockstep: the broken variant fails in %s, as expected\n", expect);
                return 0;
            }
            printf("lockstep: expected a failure in %s\n", expect);
        }
        return 1;
    }
    // A broken variant that goes unnoticed is itself a failure, because the comparison should have
    // caught it.
    if (expect) {
        printf("lockstep: expected a failure in %s, but the runs agree\n", expect);
        return 1;
    }
    printf("lockstep: native and interpreted runs agree\n");
    return 0;
}
