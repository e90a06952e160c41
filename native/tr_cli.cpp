// native_translate: translates one iNES dump into the units of the native
// build.
//   native_translate --dump FILE --out DIR [--units FILE] [--manifest FILE]
//                    [--first ADDR,ADDR...] [--brk-next 1|2] [--cap N] [--fault NAME]
//                    [--known LABEL [--known-rows FILE]]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "native/tr.h"

// Turns the command line into tr_cfg settings and input texts, then runs the translation stages in
// a fixed order: defaults, options, unit list, dump, translation, manifest check, writing. Stages
// report through tr.errors, which is tested before the dump is read, before translating and again
// afterwards, so a later stage does not start on a failed state. The sources are written only once
// the manifest, if given, has matched. The exit code is 0 for success, 1 for a failed run and 2
// for a bad command line.
static int read_text(const char *path, std::string *out)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out->append(buf, n);
    // fread returns 0 both at the end of the file and on an error; ferror tells the two apart and
    // has to be asked before fclose. After a failure the string may already hold part of the file.
    int err = ferror(f);
    fclose(f);
    return err ? -1 : 0;
}

static int usage(void)
{
    fprintf(stderr, "usage: native_translate --dump FILE --out DIR [--units FILE] [--manifest FILE]\n"
                    "       [--first ADDR,...] [--brk-next 1|2] [--cap N] [--fault NAME]\n"
                    "       [--known LABEL [--known-rows FILE]]\n");
    return 2;
}

// Looks the name up in a table of pointers into tr_cfg and sets that one flag, so repeated --fault
// options add up. An unknown name changes nothing and gives -1.
static int set_fault(const char *name)
{
    static const struct { const char *name; int *flag; } faults[] = {
        {"branch-cycle", &tr_cfg.fault_branch_cycle}, {"dummy-read", &tr_cfg.fault_dummy_read},
        {"rom-stop", &tr_cfg.fault_rom_stop},         {"cli", &tr_cfg.fault_cli},
        {"flags-late", &tr_cfg.fault_flags_late},     {"double-sync", &tr_cfg.fault_double_sync},
    };
    for (auto &f : faults)
        if (!strcmp(f.name, name)) {
            *f.flag = 1;
            return 0;
        }
    return -1;
}

static void print_errors(void)
{
    for (const std::string &e : tr.errors)
        fprintf(stderr, "native_translate: %s\n", e.c_str());
}

static int translate_main(int argc, char **argv)
{
    tr_defaults();
    const char *dump = nullptr, *out = nullptr, *units = nullptr, *manifest = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        // Options come in pairs, so a name in last place without a value is a usage error,
        // whatever the name is.
        if (!v)
            return usage();
        i++;
        if (!strcmp(a, "--dump"))
            dump = v;
        else if (!strcmp(a, "--out"))
            out = v;
        else if (!strcmp(a, "--units"))
            units = v;
        else if (!strcmp(a, "--manifest"))
            manifest = v;
        else if (!strcmp(a, "--known"))
            tr_cfg.known_label = v;
        else if (!strcmp(a, "--known-rows")) {
            if (read_text(v, &tr_cfg.known_rows) != 0) {
                fprintf(stderr, "native_translate: %s: cannot read the known-dump rows\n", v);
                return 1;
            }
        } else if (!strcmp(a, "--brk-next"))
            tr_cfg.brk_next = atoi(v) == 2 ? 2 : 1;
        else if (!strcmp(a, "--cap"))
            tr_cfg.cap = atoi(v) > 0 ? atoi(v) : 1200;
        else if (!strcmp(a, "--first")) {
            // A given list replaces the default one. The addresses are hexadecimal: "A000,A123"
            // stores 0xA000 and 0xA123. An item without digits, a value above FFFF or a separator
            // other than a comma ends in the usage text; one comma at the very end is accepted.
            tr_cfg.first.clear();
            for (const char *p = v; *p;) {
                char *end;
                unsigned long x = strtoul(p, &end, 16);
                if (end == p || x > 0xFFFF)
                    return usage();
                tr_cfg.first.push_back((u16)x);
                p = *end == ',' ? end + 1 : end;
                if (*end && *end != ',')
                    return usage();
            }
        } else if (!strcmp(a, "--fault")) {
            if (set_fault(v) != 0) {
                fprintf(stderr, "native_translate: unknown fault %s\n", v);
                return 2;
            }
        } else
            return usage();
    }
    if (!dump || !out)
        return usage();
    if (units) {
        std::string text;
        if (read_text(units, &text) != 0) {
            fprintf(stderr, "native_translate: %s: cannot read the unit list\n", units);
            return 1;
        }
        tr_parse_units(text.c_str());
    }
    // The manifest is read before the dump is translated, so an unreadable one stops the run
    // early.
    std::string mtext;
    if (manifest && read_text(manifest, &mtext) != 0) {
        fprintf(stderr, "native_translate: %s: cannot read the manifest\n", manifest);
        return 1;
    }
    if (tr.errors.empty())
        tr_read_dump(dump);
    if (tr.errors.empty())
        tr_translate();
    if (!tr.errors.empty()) {
        print_errors();
        tr_remove_outputs(out);
        fprintf(stderr, "native_translate: %s: nothing emitted\n", dump);
        return 1;
    }
    // The comparison needs the finished translation but comes before tr_write_outputs, so a
    // mismatch leaves no new sources behind.
    if (manifest) {
        std::string report;
        if (tr_check_manifest(mtext.c_str(), &report) != 0) {
            fprintf(stderr, "native_translate: %s differs from the manifest %s:\n%s", dump, manifest,
                    report.c_str());
            tr_remove_outputs(out);
            fprintf(stderr, "native_translate: %s: nothing emitted\n", dump);
            return 1;
        }
    }
    if (tr_write_outputs(out) != 0) {
        print_errors();
        return 1;
    }
    size_t routines = 0;
    for (const tr_unit *u : tr.units)
        routines += u->routines.size();
    printf("native_translate: %s: %zu units, %zu routines\n", dump, tr.units.size(), routines);
    return 0;
}

// translate_main returns from many places; freeing the translator state here covers every one of
// them.
int main(int argc, char **argv)
{
    int rc = translate_main(argc, argv);
    tr_free();
    return rc;
}
