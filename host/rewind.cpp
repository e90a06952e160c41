// Rewind history: save states kept as XOR differences to the state before,
// in a byte ring. A record applied to either of its two states gives the
// other, so the same records serve stepping back and replaying forward.
#include <cstdlib>
#include <cstring>
#include "host/host.h"

struct idx_entry {
    u64 off;
    u64 len;
};

static u64 ssize;
static u8 *cur;
static int have_cur;
static u8 *enc;
static u8 *ring;
static u64 cap, head, used;
static idx_entry *idx;
static u64 idx_cap, idx_first, idx_count;
static int redo_count;

int rewind_init(u64 size, u64 ring_bytes)
{
    rewind_shutdown();
    if (size == 0)
        return 0;
    u64 min_ring = 4 * (size + size / 2 + 32);
    cap = ring_bytes > min_ring ? ring_bytes : min_ring;
    idx_cap = cap / 48 + 16;
    cur = (u8 *)malloc(size);
    enc = (u8 *)malloc(size + size / 2 + 32);
    ring = (u8 *)malloc(cap);
    idx = (idx_entry *)malloc(idx_cap * sizeof *idx);
    if (!cur || !enc || !ring || !idx) {
        rewind_shutdown();
        return 0;
    }
    ssize = size;
    rewind_clear();
    return 1;
}

void rewind_shutdown(void)
{
    free(cur);
    free(enc);
    free(ring);
    free(idx);
    cur = enc = ring = nullptr;
    idx = nullptr;
    ssize = cap = idx_cap = 0;
    head = used = idx_first = idx_count = 0;
    have_cur = redo_count = 0;
}

void rewind_clear(void)
{
    used = head = idx_count = idx_first = 0;
    have_cur = redo_count = 0;
}

static u8 *put_leb(u8 *p, u64 v)
{
    do {
        u8 b = v & 0x7F;
        v >>= 7;
        *p++ = v ? (u8)(b | 0x80) : b;
    } while (v);
    return p;
}

// True when the run that covers i may end here: four equal bytes from i,
// or every remaining byte equal when fewer than four are left.
static int run_ends(const u8 *a, const u8 *b, u64 i, u64 size)
{
    u64 n = size - i < 4 ? size - i : 4;
    for (u64 k = 0; k < n; k++)
        if (a[i + k] != b[i + k])
            return 0;
    return 1;
}

size_t rewind_encode(const u8 *a, const u8 *b, u64 size, u8 *out)
{
    u8 *p = out;
    u64 i = 0;
    while (i < size) {
        u64 start = i;
        while (i < size && a[i] == b[i])
            i++;
        if (i == size) {
            p = put_leb(p, i - start);
            p = put_leb(p, 0);
            break;
        }
        u64 skip = i - start, run = i;
        while (i < size && !run_ends(a, b, i, size))
            i++;
        p = put_leb(p, skip);
        p = put_leb(p, i - run);
        for (u64 k = run; k < i; k++)
            *p++ = a[k] ^ b[k];
    }
    return (size_t)(p - out);
}

static int get_leb(const u8 *rec, u64 len, u64 *pos, u64 *v)
{
    *v = 0;
    for (int shift = 0; *pos < len && shift < 64; shift += 7) {
        u8 b = rec[(*pos)++];
        *v |= (u64)(b & 0x7F) << shift;
        if (!(b & 0x80))
            return 1;
    }
    return 0;
}

static void apply(u8 *st, const u8 *rec, u64 len)
{
    u64 pos = 0, at = 0;
    while (pos < len && at < ssize) {
        u64 skip, n;
        if (!get_leb(rec, len, &pos, &skip) || !get_leb(rec, len, &pos, &n))
            return;
        at += skip;
#ifdef MUTATE_REWIND_APPLY
        if (n > 0 && pos < len) {   // test-only variant: a run's first byte skipped
            pos++;
            n--;
            at++;
        }
#endif
        for (u64 k = 0; k < n && pos < len; k++, pos++)
            if (at + k < ssize)
                st[at + k] ^= rec[pos];
        at += n;
    }
}

static void drop_oldest(void)
{
    if (idx_count == 0)
        return;
    idx_count--;
    used -= idx[idx_first].len;
    idx_first = (idx_first + 1) % idx_cap;
}

void rewind_push(const void *state)
{
    if (!ring)
        return;
    redo_count = 0;
    if (!have_cur) {
        memcpy(cur, state, ssize);
        have_cur = 1;
        return;
    }
    u64 c = rewind_encode(cur, (const u8 *)state, ssize, enc);
    u64 start = head, end = head + c;
    if (end > cap) {
        start = 0;
        end = c;
    }
    // Live records lie in the ring oldest first at rising offsets, with at
    // most one wrap back to 0. In place, only the oldest ones can lie in
    // [start, end). After a wrap to 0, the newest run of records starts at
    // 0 too: every record older than the last one in [0, end) goes, which
    // takes the whole older run above and a prefix of the run at 0.
    u64 drop = 0;
    if (start != 0 || head == 0) {
        while (drop < idx_count) {
            const idx_entry &e = idx[(idx_first + drop) % idx_cap];
            if (!(e.off < end && start < e.off + e.len))
                break;
            drop++;
        }
    } else {
        // A wrap lies among the live records when the newest one sits
        // below the oldest one.
        int wrap_ahead = idx_count > 1 &&
                         idx[(idx_first + idx_count - 1) % idx_cap].off < idx[idx_first].off;
        u64 prev = 0;
        for (u64 k = 0; k < idx_count; k++) {
            const idx_entry &e = idx[(idx_first + k) % idx_cap];
            if (k > 0 && e.off < prev)
                wrap_ahead = 0;   // this is the run that starts at 0
            prev = e.off;
            if (e.off < end)
                drop = k + 1;
            else if (!wrap_ahead)
                break;   // offsets only rise from here on
        }
    }
    for (u64 k = 0; k < drop; k++)
        drop_oldest();
    if (idx_count == idx_cap)
        drop_oldest();
    memcpy(ring + start, enc, c);
    used += c;
    head = end;
    idx[(idx_first + idx_count) % idx_cap] = {start, c};
    idx_count++;
    memcpy(cur, state, ssize);
}

int rewind_pop(void *out)
{
    if (!ring || !have_cur || idx_count == 0)
        return 0;
    const idx_entry e = idx[(idx_first + idx_count - 1) % idx_cap];
    apply(cur, ring + e.off, e.len);
    redo_count++;
    used -= e.len;
    idx_count--;
    head = e.off;
    memcpy(out, cur, ssize);
    return 1;
}

int rewind_redo(void *out)
{
    if (!ring || !have_cur || redo_count <= 0)
        return 0;
    const idx_entry e = idx[(idx_first + idx_count) % idx_cap];
    apply(cur, ring + e.off, e.len);
    used += e.len;
    head = e.off + e.len;
    idx_count++;
    redo_count--;
    memcpy(out, cur, ssize);
    return 1;
}

int rewind_count(void) { return (int)idx_count; }
int rewind_redo_count(void) { return redo_count; }
void rewind_forget_redo(void) { redo_count = 0; }
u64 rewind_bytes_used(void) { return used; }
