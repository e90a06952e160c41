// The game's manifest checked against itself, with a parser of its own (not
// the translator's): the unit lines add up to the total line, each unit's
// routine rows to its unit line, the rows run in order of their names'
// addresses, and the entry records stay inside their unit and agree with one
// another. Mutated copies show that each check can fail.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef NATIVE_SOURCE_DIR
#error NATIVE_SOURCE_DIR must name the native source folder
#endif

namespace {

// One routine row of the manifest. gm_check keeps rows in file order and only later sorts them by
// number, so the file may list them in any order.
struct gm_routine {
    long no;
    std::string name;
    long entries;   // -1: not given
};

struct gm_unit {
    // -1 means that no unit line has been read yet. gm_check uses this to spot a second unit line
    // and a unit that has only other records.
    long routines = -1, entries = -1;
    unsigned base = 0;
    std::vector<gm_routine> rows;
    std::map<unsigned, std::string> entry;   // address -> routine ("" unnamed)
    // Address ranges declared free of entries, both ends included. A single address is stored as a
    // range whose ends are equal.
    std::vector<std::pair<unsigned, unsigned>> none;
};

// An unreadable file comes back as an empty string, which the tests assert against before they use
// the text.
std::string gm_read(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool gm_hex(const std::string &s, unsigned *out)
{
    // Four digits at most keep the value within $FFFF. The empty string needs its own test, since
    // strtoul would take it as 0 with nothing left over.
    if (s.empty() || s.size() > 4)
        return false;
    char *end;
    unsigned long v = strtoul(s.c_str(), &end, 16);
    *out = (unsigned)v;
    return *end == 0;
}

bool gm_dec(const std::string &s, long *out)
{
    if (s.empty())
        return false;
    char *end;
    *out = strtol(s.c_str(), &end, 10);
    // Text left after the digits or a negative value fails, but *out has been written by then, so
    // callers must go by the result.
    return *end == 0 && *out >= 0;
}

// "b30_8000" -> 0x8000; 0 when the unit name is malformed.
unsigned gm_window(const std::string &unit)
{
    unsigned w;
    if (unit.size() != 8 || unit[0] != 'b' || unit[3] != '_' || !gm_hex(unit.substr(4), &w))
        return 0;
    // No window starts at 0, which leaves 0 free to mean failure. For "b30_8000" the digits after
    // the underscore give 0x8000.
    return (w == 0x8000 || w == 0xA000 || w == 0xC000 || w == 0xE000) ? w : 0;
}

// Lowest entry encoded in a routine name r_UNIT_XXXX[_nmi|_irq]; 0 when the
// name does not belong to the unit.
unsigned gm_name_addr(const std::string &unit, const std::string &name)
{
    std::string pre = "r_" + unit + "_";
    // The length test demands four characters after the prefix. Without it a shorter address such
    // as "A0" would get through gm_hex.
    if (name.compare(0, pre.size(), pre) != 0 || name.size() < pre.size() + 4)
        return 0;
    std::string rest = name.substr(pre.size());
    std::string hex = rest.substr(0, 4);
    std::string tail = rest.substr(4);
    if (!tail.empty() && tail != "_nmi" && tail != "_irq")
        return 0;
    unsigned a;
    return gm_hex(hex, &a) ? a : 0;
}

// Every problem found, one line each; empty when the manifest is consistent.
std::vector<std::string> gm_check(const std::string &text)
{
    std::vector<std::string> bad;
    std::map<std::string, gm_unit> units;
    long total_r = -1, total_e = -1;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    // Captures the line counter by reference, so each problem carries the line being read at that
    // moment.
    auto say = [&](const std::string &s) { bad.push_back("line " + std::to_string(line) + ": " + s); };
    while (std::getline(in, raw)) {
        line++;
        // Comments are cut off before the split into fields. A line left blank is skipped but
        // still counted, which keeps reported numbers equal to those of the file.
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
        // Handled before the unit name test because the second field of a total line is a number,
        // not a unit.
        if (f[0] == "total") {
            if (f.size() != 3 || !gm_dec(f[1], &total_r) || !gm_dec(f[2], &total_e))
                say("malformed total");
            continue;
        }
        // Must come before the map access below, which creates missing units: a misspelt name
        // would otherwise add a unit and upset the count of 25.
        if (f.size() < 2 || !gm_window(f[1])) {
            say("malformed record");
            continue;
        }
        gm_unit &u = units[f[1]];
        u.base = gm_window(f[1]);
        unsigned a, z;
        if (f[0] == "unit" && f.size() == 4) {
            if (u.routines >= 0)
                say("unit " + f[1] + " listed twice");
            if (!gm_dec(f[2], &u.routines) || !gm_dec(f[3], &u.entries))
                say("malformed unit");
        } else if (f[0] == "routine" && f.size() == 5) {
            gm_routine r;
            r.name = f[3];
            r.entries = -1;
            if (!gm_dec(f[2], &r.no) || (f[4] != "-" && !gm_dec(f[4], &r.entries)))
                say("malformed routine");
            else
                u.rows.push_back(r);
        } else if (f[0] == "name" && f.size() == 3) {
            if (!gm_name_addr(f[1], f[2]))
                say("name " + f[2] + " is no routine of " + f[1]);
        } else if (f[0] == "entry" && (f.size() == 3 || f.size() == 4) && gm_hex(f[2], &a)) {
            std::string n = f.size() == 4 ? f[3] : "";
            // A window spans 0x2000 bytes, so a unit at A000 holds A000 to BFFF and an entry at
            // CA91 is reported.
            if (a < u.base || a >= u.base + 0x2000)
                say("entry outside the window of " + f[1]);
            auto it = u.entry.find(a);
            // Two records for one address conflict only when both name a routine and the names
            // differ. An unnamed record agrees with anything, and a later name fills it in.
            if (it != u.entry.end() && !it->second.empty() && !n.empty() && it->second != n)
                say("entry " + f[2] + " of two routines");
            if (it == u.entry.end() || it->second.empty())
                u.entry[a] = n;
        } else if (f[0] == "noentry" && f.size() == 3 && gm_hex(f[2], &a)) {
            u.none.push_back({a, a});
        } else if (f[0] == "noentries" && f.size() == 4 && gm_hex(f[2], &a) && gm_hex(f[3], &z) && a <= z) {
            u.none.push_back({a, z});
        } else {
            say("malformed record");
        }
    }
    line = 0;
    if (units.size() != 25)
        say("units: " + std::to_string(units.size()) + ", the game has 25");
    long sum_r = 0, sum_e = 0;
    for (auto &[name, u] : units) {
        if (u.routines < 0) {
            say(name + " has records but no unit line");
            continue;
        }
        sum_r += u.routines;
        sum_e += u.entries;
        std::map<long, const gm_routine *> byno;
        std::map<std::string, unsigned> heads;
        long row_e = 0;
        bool all_counts = true;
        for (const gm_routine &r : u.rows) {
            if (r.no < 1 || r.no > u.routines)
                say(name + " routine " + std::to_string(r.no) + " beyond its unit line");
            // emplace keeps the first row of a repeated number, so the row count further down
            // counts distinct numbers.
            if (!byno.emplace(r.no, &r).second)
                say(name + " routine " + std::to_string(r.no) + " listed twice");
            unsigned ha = gm_name_addr(name, r.name);
            if (!ha || ha < u.base || ha >= u.base + 0x2000)
                say(name + " routine " + r.name + " is not named after an address of the unit");
            heads[r.name] = ha;
            // A row with "-" for its count makes the sum incomplete, and the comparison with the
            // unit line is then left out.
            if (r.entries < 0)
                all_counts = false;
            else
                row_e += r.entries;
        }
        unsigned prev = 0;
        // The map runs by routine number, so addresses must rise strictly with the numbers. Equal
        // addresses are reported, as is a malformed name, whose address is 0.
        for (auto &[no, r] : byno) {
            unsigned ha = gm_name_addr(name, r->name);
            if (ha <= prev)
                say(name + " routine " + std::to_string(no) + " is out of address order");
            prev = ha;
        }
        // Entry sums are compared only if the number of rows is right, so a missing row is not
        // reported a second time as a wrong sum.
        if ((long)byno.size() != u.routines)
            say(name + ": " + std::to_string(byno.size()) + " routine rows, unit line " +
                std::to_string(u.routines));
        else if (all_counts && row_e != u.entries)
            say(name + ": routine rows add up to " + std::to_string(row_e) + " entries, unit line " +
                std::to_string(u.entries));
        // Only an upper limit: the manifest need not list every entry of a unit.
        if ((long)u.entry.size() > u.entries)
            say(name + ": more entry records than entries");
        for (auto &[a, n] : u.entry) {
            if (n.empty())
                continue;
            // A routine is named after its lowest entry, so AA91 may belong to r_b29_A000_AA88,
            // but an address below AA88 may not.
            auto hit = heads.find(n);
            if (hit == heads.end())
                say(name + ": entry of " + n + ", which has no routine row");
            else if (a < hit->second)
                say(name + ": entry below the lowest entry of " + n);
        }
        for (auto &[a, z] : u.none) {
            if (a < u.base || z >= u.base + 0x2000)
                say(name + ": range without entries outside the window");
            // Finds the first recorded entry at or above the start of the range. If that one lies
            // past the end, no other can be inside, so one comparison is enough.
            auto it = u.entry.lower_bound(a);
            if (it != u.entry.end() && it->first <= z)
                say(name + ": an entry inside a range without entries");
            // Heads are tested separately because a routine's lowest address need not have an
            // entry record of its own.
            for (auto &[n, ha] : heads)
                if (ha >= a && ha <= z)
                    say(name + ": the head of " + n + " inside a range without entries");
        }
    }
    // Without a total line both totals stay -1, which no sum of routines can equal, so its absence
    // is reported here too.
    if (total_r != sum_r || total_e != sum_e)
        say("total " + std::to_string(total_r) + " " + std::to_string(total_e) + ", units add up to " +
            std::to_string(sum_r) + " " + std::to_string(sum_e));
    return bad;
}

std::string gm_join(const std::vector<std::string> &v)
{
    std::string s;
    for (const std::string &x : v)
        s += x + "\n";
    return s;
}

const std::string gm_path = std::string(NATIVE_SOURCE_DIR) + "/manifest.txt";

}  // namespace

// Totals typed from the game's unit list: 25 units, 430 routines, 24,183
// entries.
TEST(GameManifest, AddsUp)
{
    const std::string text = gm_read(gm_path);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(gm_join(gm_check(text)), "");
    // gm_check proves only that the file agrees with itself. The literal line also catches a
    // change made consistently to rows, unit lines and total.
    EXPECT_NE(text.find("\ntotal 430 24183\n"), std::string::npos);
}

// Each check catches its fault in a copy of the file.
TEST(GameManifest, ChecksCanFail)
{
    const std::string base = gm_read(gm_path);
    ASSERT_FALSE(base.empty());
    // The expected problem is only a part of the report, since one change can trip several checks:
    // raising the entries of b26_A000 to 1344 also makes the units add up to 24184 against a total
    // of 24183.
    struct mutation {
        const char *from, *to, *problem;
    } cases[] = {
        {"total 430 24183", "total 430 24184", "units add up to 430 24183"},
        {"unit b26_A000 30 1343", "unit b26_A000 30 1344", "b26_A000: routine rows add up to 1343"},
        {"routine b27_A000 2 r_b27_A000_A005 119", "routine b27_A000 2 r_b27_A000_A005 118",
         "b27_A000: routine rows add up to 2973"},
        {"routine b29_A000 2 r_b29_A000_A005 6", "routine b29_A000 2 r_b29_A000_A008 6",
         "out of address order"},
        {"routine b30_8000 72 r_b30_8000_9FC4 31", "", "b30_8000: 71 routine rows"},
        {"entry b29_A000 AA91 r_b29_A000_AA88", "entry b29_A000 AA91 r_b29_A000_AA89",
         "entry of r_b29_A000_AA89, which has no routine row"},
        {"noentry b29_A000 B020", "noentries b29_A000 B010 B020", "an entry inside a range without entries"},
        {"entry b29_A000 AA91 r_b29_A000_AA88", "entry b29_A000 CA91 r_b29_A000_AA88", "outside the window"},
    };
    for (const mutation &m : cases) {
        std::string text = base;
        size_t at = text.find(m.from);
        // Stops the test when the manifest no longer holds the text to change, as nothing would be
        // mutated. An empty replacement drops the record, and the parser skips what is left of the
        // line.
        ASSERT_NE(at, std::string::npos) << m.from;
        text.replace(at, strlen(m.from), m.to);
        std::string report = gm_join(gm_check(text));
        EXPECT_NE(report.find(m.problem), std::string::npos) << m.from << " -> " << m.to << ":\n" << report;
    }
}
