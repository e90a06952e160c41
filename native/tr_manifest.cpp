// Manifest check: compares the translation with a text file of expected
// units, routines and entries, and reports every difference.
//
// Format, one record a line ('#' starts a comment):
//   total ROUTINES ENTRIES              sums over all units; the manifest lists every unit
//   unit UNIT ROUTINES ENTRIES          e.g. "unit b31_E000 61 2355"
//   routine UNIT NO NAME ENTRIES        row NO of the routine table ("-": count not given)
//   name UNIT NAME                      a routine of that name exists
//   entry UNIT ADDR [NAME]              ADDR (hex) is an entry, of routine NAME if given
//   noentry UNIT ADDR                   ADDR is no entry
//   noentries UNIT FROM TO              no address FROM-TO (hex, inclusive) is an entry
#include "native/tr.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

// Reads the manifest text line by line, splits each line into fields at white space, and compares
// the record with the units, routines and entry tables held in tr. Mismatches and unreadable lines
// go through one reporting helper, so either makes the result -1, and reading carries on with the
// next line. Units are looked up by name and addresses through the entry cells, so tr_name must
// have numbered and named the routines first. Once the text is read, a manifest with a total line
// is also checked the other way, for translated units it does not list.
static const tr_unit *find_unit(const std::string &name)
{
    for (const tr_unit *u : tr.units)
        if (u->name == name)
            return u;
    return nullptr;
}

// Counts the non-zero cells. A cell holds one routine number, so an address counts once.
static int count_entries(const tr_unit *u)
{
    int n = 0;
    for (int i = 0; i < TR_BANK_SIZE; i++)
        n += u->entry[i] != 0;
    return n;
}

// Returns the routine whose number stands in the cell for address a, or null if a lies outside the
// unit's window or its cell is 0. Cells count from 1, so cell 3 means routines[2].
static const tr_routine *routine_at(const tr_unit *u, unsigned a)
{
    // The cast drops the high bits, so 0x1A000 would pass the window test as $A000; the second
    // test rejects it.
    if (!tr_in_window(u, (u16)a) || a > 0xFFFF)
        return nullptr;
    u16 k = u->entry[a - u->base];
    return k ? &u->routines[k - 1] : nullptr;
}

// Reads a whole field as a number and returns 1, or 0 if anything is left over. Commas and
// underscores may group digits, and hex may start with '$': "2,355" becomes "2_355", then "2355".
static int parse_num(const std::string &s, int base, long *out)
{
    if (s.empty())
        return 0;
    std::string t = s;
    if (base == 16 && t[0] == '$')
        t = t.substr(1);
    for (char &c : t)
        if (c == ',')
            c = '_';
    std::string d;
    for (char c : t)
        if (c != '_')
            d += c;
    char *end;
    *out = strtol(d.c_str(), &end, base);
    // With no digits left, as for a lone "$", strtol stops at the terminator and *end is 0 too, so
    // emptiness needs its own test.
    return *end == 0 && !d.empty();
}

// Returns 0 if nothing differs, otherwise -1. Messages are appended to *report, one a line, so
// text already there stays.
int tr_check_manifest(const char *text, std::string *report)
{
    std::istringstream in(text);
    std::string raw;
    int line = 0, diffs = 0;
    // One buffer serves every message; diff copies it into the report before the next use.
    char b[512];
    auto diff = [&](const std::string &s) {
        *report += s + "\n";
        diffs++;
    };
    std::vector<std::string> listed;
    int complete = 0;   // a total line: the manifest lists every unit
    while (std::getline(in, raw)) {
        // Blank and comment lines count too, so the number in a message matches the text file.
        line++;
        size_t h = raw.find('#');
        if (h != std::string::npos)
            raw.resize(h);
        std::istringstream ls(raw);
        std::vector<std::string> f;
        std::string w;
        while (ls >> w)
            f.push_back(w);
        if (f.empty())
            continue;
        // Quotes the line as it stands after the comment was cut off, and counts as a difference.
        auto bad = [&]() {
            snprintf(b, sizeof b, "manifest line %d: cannot read \"%s\"", line, raw.c_str());
            diff(b);
        };
        const std::string &kind = f[0];
        // A total or unit line with the wrong number of fields matches neither branch and ends up
        // in bad() further down.
        if (kind == "total" && f.size() == 3) {
            long r, e;
            if (!parse_num(f[1], 10, &r) || !parse_num(f[2], 10, &e)) {
                bad();
                continue;
            }
            complete = 1;
            long tr_r = 0, tr_e = 0;
            for (const tr_unit *u : tr.units) {
                tr_r += (long)u->routines.size();
                tr_e += count_entries(u);
            }
            if (tr_r != r) {
                snprintf(b, sizeof b, "total: routines %ld, manifest %ld", tr_r, r);
                diff(b);
            }
            if (tr_e != e) {
                snprintf(b, sizeof b, "total: entries %ld, manifest %ld", tr_e, e);
                diff(b);
            }
            continue;
        }
        if (f.size() < 2) {
            bad();
            continue;
        }
        const tr_unit *u = find_unit(f[1]);
        if (kind == "unit" && f.size() == 4) {
            long r, e;
            if (!parse_num(f[2], 10, &r) || !parse_num(f[3], 10, &e)) {
                bad();
                continue;
            }
            // Noted before the lookup result is tested. Only unit records list a unit; naming it
            // in a routine or entry record is not enough for the final check.
            listed.push_back(f[1]);
            if (!u) {
                snprintf(b, sizeof b, "unit %s: in the manifest, not translated", f[1].c_str());
                diff(b);
                continue;
            }
            if ((long)u->routines.size() != r) {
                snprintf(b, sizeof b, "unit %s: routines %zu, manifest %ld", f[1].c_str(), u->routines.size(), r);
                diff(b);
            }
            if (count_entries(u) != e) {
                snprintf(b, sizeof b, "unit %s: entries %d, manifest %ld", f[1].c_str(), count_entries(u), e);
                diff(b);
            }
            continue;
        }
        // Tested before the missing unit, so an unknown kind is reported as unreadable rather than
        // as an untranslated unit.
        if (kind != "routine" && kind != "name" && kind != "entry" && kind != "noentry" &&
            kind != "noentries") {
            bad();
            continue;
        }
        if (!u) {
            snprintf(b, sizeof b, "unit %s: in the manifest (line %d), not translated", f[1].c_str(), line);
            diff(b);
            continue;
        }
        if (kind == "routine" && f.size() == 5) {
            // A count of -1 stands for "-" and skips the comparison of entries below.
            long no, e = -1;
            if (!parse_num(f[2], 10, &no) || (f[4] != "-" && !parse_num(f[4], 10, &e))) {
                bad();
                continue;
            }
            // Row numbers start at 1; this guards the routines[no - 1] access.
            if (no < 1 || no > (long)u->routines.size()) {
                snprintf(b, sizeof b, "unit %s routine %ld %s: not translated (the unit has %zu routines)",
                         f[1].c_str(), no, f[3].c_str(), u->routines.size());
                diff(b);
                continue;
            }
            const tr_routine &r = u->routines[no - 1];
            if (r.name != f[3]) {
                snprintf(b, sizeof b, "unit %s routine %ld: name %s, manifest %s", f[1].c_str(), no,
                         r.name.c_str(), f[3].c_str());
                diff(b);
            }
            // Checked even when the name differs, so one record can give two messages.
            if (e >= 0 && (long)r.entries.size() != e) {
                snprintf(b, sizeof b, "unit %s routine %ld %s: entries %zu, manifest %ld", f[1].c_str(), no,
                         f[3].c_str(), r.entries.size(), e);
                diff(b);
            }
        } else if (kind == "name" && f.size() == 3) {
            int found = 0;
            // The full name must match, including an _nmi or _irq ending added by tr_name.
            for (const tr_routine &r : u->routines)
                found |= r.name == f[2];
            if (!found) {
                snprintf(b, sizeof b, "unit %s: no routine named %s", f[1].c_str(), f[2].c_str());
                diff(b);
            }
        } else if (kind == "entry" && (f.size() == 3 || f.size() == 4)) {
            long a;
            if (!parse_num(f[2], 16, &a)) {
                bad();
                continue;
            }
            // An address outside the unit's window also gives null and is reported as no entry.
            const tr_routine *r = routine_at(u, (unsigned)a);
            if (!r) {
                snprintf(b, sizeof b, "unit %s: $%04lX is no entry, manifest: an entry%s%s", f[1].c_str(), a,
                         f.size() == 4 ? " of " : "", f.size() == 4 ? f[3].c_str() : "");
                diff(b);
            } else if (f.size() == 4 && r->name != f[3]) {
                snprintf(b, sizeof b, "unit %s: $%04lX is an entry of %s, manifest: of %s", f[1].c_str(), a,
                         r->name.c_str(), f[3].c_str());
                diff(b);
            }
        } else if (kind == "noentry" && f.size() == 3) {
            long a;
            if (!parse_num(f[2], 16, &a)) {
                bad();
                continue;
            }
            const tr_routine *r = routine_at(u, (unsigned)a);
            // Here null is the expected result, so an address outside the window passes.
            if (r) {
                snprintf(b, sizeof b, "unit %s: $%04lX is an entry of %s, manifest: no entry", f[1].c_str(), a,
                         r->name.c_str());
                diff(b);
            }
        } else if (kind == "noentries" && f.size() == 4) {
            long a, z;
            if (!parse_num(f[2], 16, &a) || !parse_num(f[3], 16, &z) || a > z || z > 0xFFFF) {
                bad();
                continue;
            }
            // x is a long, so the loop can end after $FFFF, where a 16-bit counter would wrap to
            // 0.
            for (long x = a; x <= z; x++) {
                const tr_routine *r = routine_at(u, (unsigned)x);
                if (r) {
                    snprintf(b, sizeof b, "unit %s: $%04lX is an entry of %s, manifest: no entry in $%04lX-$%04lX",
                             f[1].c_str(), x, r->name.c_str(), a, z);
                    diff(b);
                    // Only the lowest entry in the range is reported, one message a record.
                    break;
                }
            }
        } else {
            bad();
        }
    }
    // Waits for the end of the text because unit lines may follow the total line. Without a total
    // line the manifest may cover just some units.
    if (complete)
        for (const tr_unit *u : tr.units) {
            int found = 0;
            for (const std::string &s : listed)
                found |= s == u->name;
            if (!found) {
                snprintf(b, sizeof b, "unit %s: translated, not in the manifest", u->name.c_str());
                diff(b);
            }
        }
    return diffs ? -1 : 0;
}
